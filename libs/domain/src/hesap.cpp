#include "tolva/domain/hesap.hpp"

#include <cstddef>
#include <string>
#include <vector>

#include "tolva/ortak/unicode.hpp"

namespace tolva::domain::hesap {
namespace {

constexpr char32_t kUstNokta = U'\u0307';  // combining dot above
constexpr char32_t kNoktaliBuyukI = U'\u0130';  // İ

// Code points of a text, with I/i followed by the combining dot above read as İ (the forms
// that generic lower- and upper-casing leave behind).
std::vector<char32_t> kod_karakterleri(std::string_view metin) {
    std::vector<char32_t> k;
    for (std::size_t i = 0; i < metin.size();) {
        const char32_t c = unicode::sonraki(metin, i);
        if (c == kUstNokta && !k.empty() && (k.back() == U'I' || k.back() == U'i')) {
            k.back() = kNoktaliBuyukI;
            continue;
        }
        k.push_back(c);
    }
    return k;
}

bool ayirac_mi(char32_t c) { return c == U'-' || c == U'.' || c == U'/' || c == U'_'; }
bool rakam(char32_t c) { return c >= U'0' && c <= U'9'; }
bool kod_karakteri_mi(char32_t c) {
    return rakam(c) || (c >= U'A' && c <= U'Z') || c == U'Ç' || c == U'Ğ' || c == U'İ' ||
           c == U'Ö' || c == U'Ş' || c == U'Ü';
}

// White space trimmed at both ends; with `ic_bosluk` every inner run becomes one space.
std::string bosluk_duzelt(std::string_view metin, bool ic_bosluk) {
    constexpr std::size_t yok = std::string_view::npos;
    std::string s;
    std::size_t bosluk_basi = yok;  // an inner run of white space waiting for more text
    for (std::size_t i = 0; i < metin.size();) {
        const std::size_t once = i;
        if (unicode::bosluk_mu(unicode::sonraki(metin, i))) {
            if (!s.empty() && bosluk_basi == yok) bosluk_basi = once;
            continue;
        }
        if (bosluk_basi != yok) {
            if (ic_bosluk) s.push_back(' ');
            else s.append(metin.substr(bosluk_basi, once - bosluk_basi));
            bosluk_basi = yok;
        }
        s.append(metin.substr(once, i - once));
    }
    return s;
}

// Digits after the main account, cut from the left into groups of two; a last three stay one
// group and a last single digit joins the group before it, or stands alone when `tek_ayri`.
void rakam_gruplari(std::string_view r, bool tek_ayri, std::string& s) {
    while (!r.empty()) {
        std::size_t n = r.size() == 3 ? 3 : (r.size() == 1 ? 1 : 2);
        if (n == 1 && !tek_ayri) {
            s.append(r);
            return;
        }
        s.push_back(' ');
        s.append(r.substr(0, n));
        r.remove_prefix(n);
    }
}

}  // namespace

char32_t turkce_buyuk_harf(char32_t c) {
    switch (c) {
        case U'i': return U'İ';
        case U'ı': return U'I';
        case U'ç': return U'Ç';
        case U'ö': return U'Ö';
        case U'ü': return U'Ü';
        case U'ğ': return U'Ğ';
        case U'ş': return U'Ş';
        default: break;
    }
    if (c >= U'a' && c <= U'z') return c - U'a' + U'A';
    return c;
}

std::string kod_normalle(std::string_view metin) {
    std::string s;
    for (char32_t c : kod_karakterleri(metin)) {
        if (unicode::bosluk_mu(c) || ayirac_mi(c)) continue;
        unicode::ekle(s, turkce_buyuk_harf(c));
    }
    return s;
}

Sonuc<HesapKodu, HesapKoduHatasi> kod_ayristir(std::string_view metin) {
    std::vector<char32_t> k;
    for (char32_t c : kod_karakterleri(metin))
        if (!unicode::bosluk_mu(c) && !ayirac_mi(c)) k.push_back(turkce_buyuk_harf(c));
    if (k.empty()) return hata(HesapKoduHatasi::Bos);
    if (k.size() > 14) return hata(HesapKoduHatasi::CokUzun);
    if (k.size() < 3) return hata(HesapKoduHatasi::Bicim);
    for (char32_t c : k)
        if (!kod_karakteri_mi(c)) return hata(HesapKoduHatasi::Bicim);
    if (!rakam(k[0]) || !rakam(k[1]) || !rakam(k[2]) || k[0] == U'0')
        return hata(HesapKoduHatasi::Bicim);

    HesapKodu kod;
    for (char32_t c : k) unicode::ekle(kod.kod, c);
    if (!unicode::ascii_rakamlar_mi(kod.kod)) {
        // The written form, blanks collapsed and upper-cased; other separators stay.
        std::string g;
        bool ara = false;
        for (char32_t c : kod_karakterleri(metin)) {
            if (unicode::bosluk_mu(c)) {
                ara = !g.empty();
                continue;
            }
            if (ara) g.push_back(' ');
            ara = false;
            unicode::ekle(g, turkce_buyuk_harf(c));
        }
        if (g != kod.kod) kod.gosterim = std::move(g);
    }
    return kod;
}

Sonuc<HesapKodu, HesapKoduHatasi> hesap_kaydi_olustur(std::string_view metin) {
    auto sonuc = kod_ayristir(metin);
    if (!sonuc) return sonuc;
    HesapKodu kod = std::move(sonuc).deger();
    std::string g = bosluk_duzelt(metin, unicode::ascii_rakamlar_mi(kod.kod));
    if (g == kod.kod) kod.gosterim.reset();
    else kod.gosterim = std::move(g);
    return kod;
}

std::string kod_gruplu_yaz(const HesapKodu& kod) {
    if (kod.gosterim) return *kod.gosterim;
    const std::string_view k = kod.kod;
    // Only a stored form begins with three ASCII digits; anything else is shown as it is.
    if (k.size() <= 3 || !unicode::ascii_rakamlar_mi(k.substr(0, 3))) return kod.kod;
    std::string s(k.substr(0, 3));
    std::string_view kalan = k.substr(3);
    if (unicode::ascii_rakamlar_mi(kalan)) {
        rakam_gruplari(kalan, false, s);
        return s;
    }
    std::size_t n = 0;
    while (n < kalan.size() && kalan[n] >= '0' && kalan[n] <= '9') ++n;
    rakam_gruplari(kalan.substr(0, n), true, s);
    s.push_back(' ');
    s.append(kalan.substr(n));
    return s;
}

std::string ana_hesap(std::string_view kod) {
    std::size_t i = 0;
    for (int n = 0; n < 3 && i < kod.size(); ++n) unicode::sonraki(kod, i);
    return std::string(kod.substr(0, i));
}

std::string ana_hesap(const HesapKodu& kod) { return ana_hesap(std::string_view(kod.kod)); }

Sonuc<HesapKodu, KuralHatasi> sabit_kod(std::string_view metin) {
    auto kod = kod_ayristir(metin);
    if (!kod) return hata(KuralHatasi::HesapKodu(kod.hata()));
    return std::move(kod).deger();
}

HesapKodu plandaki_gosterim(const HesapPlani& plan, const HesapKodu& kod) {
    if (auto k = plan.hesaplar.find(kod.kod); k != plan.hesaplar.end()) {
        if (!k->second.hesap.gosterim) return kod;
        return HesapKodu{kod.kod, k->second.hesap.gosterim};
    }
    if (auto g = plan.gosterimler.find(kod.kod); g != plan.gosterimler.end() && g->second.gosterim)
        return HesapKodu{kod.kod, g->second.gosterim};
    return kod;
}

}  // namespace tolva::domain::hesap

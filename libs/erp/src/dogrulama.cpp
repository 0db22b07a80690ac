/*
 * Turns a voucher preview into a plan that can be sent. plani_dogrula checks identity, date,
 * accounts and amounts and stops at the first fault; the parsers it calls answer nullopt for text
 * they do not take, which it turns into an ErpHatasi. Amounts are int64 kuruş throughout, so the
 * debit and credit sums compare exactly. Once the plan balances, its date, title and lines are
 * written out as text and hashed into two hex keys.
 */
#include "tolva/erp/dogrulama.hpp"

#include <limits>

#include <fmt/format.h>

#include "tolva/ortak/unicode.hpp"

namespace tolva::erp::dogrulama {

namespace {

// Separates the fields of the hashed text: without it "ab" + "c" and "a" + "bc" would give the
// same text and so the same key.
constexpr char US = '\x1f';

// `sira` counts from 0 here; gonderim_hatasi_metni adds 1 for display.
ErpHatasi satir_hatasi(std::size_t sira, SatirSorunu s) {
    ErpHatasi h = ErpHatasi::yap(ErpHataTuru::SatirGecersiz);
    h.sira = sira;
    h.sorun = s;
    return h;
}

// Brings an account code to its dotted form: "120 01.001" becomes "120.01.001". A leading,
// trailing or doubled separator leaves an empty group, which rakam_mi refuses. The 25 limit is in
// bytes of the raw text.
std::optional<std::string> hesap_kodu(std::string_view h) {
    if (h.empty() || h.size() > 25) return std::nullopt;
    std::string kod;
    std::size_t bas = 0;
    // Runs one step past the end so that the last group is closed by the same code as the others;
    // the size test must stay ahead of h[i].
    for (std::size_t i = 0; i <= h.size(); ++i) {
        if (i < h.size() && h[i] != ' ' && h[i] != '.') continue;
        const auto parca = h.substr(bas, i - bas);
        if (!rakam_mi(parca)) return std::nullopt;
        if (!kod.empty()) kod += '.';
        kod += parca;
        bas = i + 1;
    }
    return kod;
}

// Takes just the 4-2-2 digit form with dashes and a day that exists: "2024-02-29" passes,
// "2023-02-29" does not.
std::optional<ErpTarihi> tarih_oku(std::string_view t) {
    std::vector<std::string_view> p;
    std::size_t bas = 0;
    for (std::size_t i = 0; i <= t.size(); ++i)
        if (i == t.size() || t[i] == '-') p.push_back(t.substr(bas, i - bas)), bas = i + 1;
    if (p.size() != 3 || p[0].size() != 4 || p[1].size() != 2 || p[2].size() != 2) return std::nullopt;
    // Has to come before n(), which subtracts '0' without looking at the character.
    for (auto x : p)
        if (!rakam_mi(x)) return std::nullopt;
    auto n = [](std::string_view s) {
        unsigned v = 0;
        for (char c : s) v = v * 10 + static_cast<unsigned>(c - '0');
        return v;
    };
    const unsigned y = n(p[0]), a = n(p[1]), g = n(p[2]);
    static constexpr unsigned gunler[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is bounded here because it indexes `gunler` below.
    if (y < 1 || a < 1 || a > 12) return std::nullopt;
    const bool artik = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const unsigned son = a == 2 && artik ? 29 : gunler[a - 1];
    if (g < 1 || g > son) return std::nullopt;
    return ErpTarihi{static_cast<std::uint16_t>(y), static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(g)};
}

// Zero-padded to 16 digits, so a key has a fixed length and stays within the alphanumeric,
// 32-character limit that logo::fisi_gonder sets.
std::string onaltilik(std::uint64_t v) { return fmt::format("{:016x}", v); }

}  // namespace

bool rakam_mi(std::string_view m) {
    if (m.empty()) return false;
    for (char c : m)
        if (c < '0' || c > '9') return false;
    return true;
}

// Reads a decimal text into kuruş without rounding: "12" gives 1200, "12.5" and "12.50" give 1250.
// Signs, "12.", ".5" and a third decimal are refused.
std::optional<std::int64_t> tutar_metni_ayristir(std::string_view m) {
    const auto nokta = m.find('.');
    const auto tam = m.substr(0, nokta);
    if (!rakam_mi(tam)) return std::nullopt;
    std::int64_t kesir = 0;
    if (nokta != std::string_view::npos) {
        const auto k = m.substr(nokta + 1);
        if (k.empty() || k.size() > 2 || !rakam_mi(k)) return std::nullopt;
        kesir = k.size() == 1 ? (k[0] - '0') * 10 : (k[0] - '0') * 10 + (k[1] - '0');
    }
    constexpr auto kUst = std::numeric_limits<std::int64_t>::max();
    std::int64_t v = 0;
    for (char c : tam) {
        // Tests before multiplying, since signed overflow is undefined behaviour.
        if (v > (kUst - (c - '0')) / 10) return std::nullopt;
        v = v * 10 + (c - '0');
    }
    // The largest text accepted is "92233720368547758.07"; with .08 the limit drops by one and the
    // value is refused.
    if (v > (kUst - kesir) / 100) return std::nullopt;
    return v * 100 + kesir;
}

// Writes a debit of 1250 on 120.01 as the separator, then "120.01|B1250|" and the description.
// This layout is hashed: any change to it changes the keys, and vouchers already sent would no
// longer be found under them.
void satirlari_yaz(std::string& h, const std::vector<ErpSatiri>& satirlar) {
    for (const auto& s : satirlar) {
        h += US;
        h += s.hesap;
        h += '|';
        h += s.yon == Yon::Borc ? 'B' : 'A';
        h += std::to_string(s.tutar);
        h += '|';
        h += s.aciklama;
    }
}

// FNV-1a over the bytes, 64 bits wide. Unlike std::hash it gives the same value in each build and
// run, which a key looked up later depends on.
std::uint64_t ozet_hesapla(std::string_view m) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : m) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

Sonuc<DogrulanmisPlan, ErpHatasi> plani_dogrula(const domain::FisOnizleme& o, std::string_view fis_kimligi) {
    const std::string kimlik = unicode::kirp(fis_kimligi);
    if (kimlik.empty() || unicode::karakter_sayisi(kimlik) > 200) return hata(ErpHatasi::yap(ErpHataTuru::BelgeKimligiGecersiz));
    if (o.bilinmeyen_hesap) return hata(ErpHatasi::yap(ErpHataTuru::BilinmeyenHesap));
    if (o.satirlar.empty()) return hata(ErpHatasi::yap(ErpHataTuru::PlanSatirsiz));
    auto tarih = tarih_oku(o.tarih);
    if (!tarih) return hata(ErpHatasi::yap(ErpHataTuru::TarihGecersiz, o.tarih));
    DogrulanmisPlan p;
    std::int64_t borc = 0, alacak = 0;
    constexpr auto kUst = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < o.satirlar.size(); ++i) {
        const auto& s = o.satirlar[i];
        auto kod = hesap_kodu(s.hesap);
        if (!kod) return hata(satir_hatasi(i, SatirSorunu::HesapBicimi));
        // Refuses the exact code 999 even when the preview's own flag is not set; a sub-account
        // such as 999.01 gets through.
        if (*kod == "999") return hata(ErpHatasi::yap(ErpHataTuru::BilinmeyenHesap));
        auto b = tutar_metni_ayristir(s.borc), a = tutar_metni_ayristir(s.alacak);
        if (!b || !a) return hata(satir_hatasi(i, SatirSorunu::TutarBicimi));
        if (*b > 0 && *a > 0) return hata(satir_hatasi(i, SatirSorunu::IkisiDolu));
        if (*b == 0 && *a == 0) return hata(satir_hatasi(i, SatirSorunu::IkisiBos));
        ErpSatiri e{*kod, s.aciklama, *b > 0 ? *b : *a, *b > 0 ? Yon::Borc : Yon::Alacak};
        std::int64_t& toplam = e.yon == Yon::Borc ? borc : alacak;
        // A sum that would overflow is reported against the line that tips it over, as an amount
        // fault.
        if (toplam > kUst - e.tutar) return hata(satir_hatasi(i, SatirSorunu::TutarBicimi));
        toplam += e.tutar;
        p.satirlar.push_back(std::move(e));
    }
    if (borc != alacak) {
        ErpHatasi h = ErpHatasi::yap(ErpHataTuru::Dengesiz);
        h.a = borc;
        h.b = alacak;
        return hata(std::move(h));
    }
    auto bt = tutar_metni_ayristir(o.borc_toplam), at = tutar_metni_ayristir(o.alacak_toplam);
    // Comparing both with `borc` is enough, as `borc` equals `alacak` by now.
    if (!bt || !at || *bt != borc || *at != borc) return hata(ErpHatasi::yap(ErpHataTuru::ToplamUyusmuyor));

    std::string satirlar;
    satirlari_yaz(satirlar, p.satirlar);
    const std::string tarih_metni = tarihi_tireli_yaz(*tarih);
    // `metin1` holds the voucher identity and `metin2` does not: two vouchers with equal date,
    // title and lines share `eski_anahtar` but hash different texts for `anahtar`.
    const std::string metin1 = std::string("v2") + US + kimlik + US + tarih_metni + US + o.baslik + satirlar;
    const std::string metin2 = tarih_metni + US + o.baslik + satirlar;
    p.baslik = o.baslik;
    p.fis_kimligi = kimlik;
    p.anahtar = onaltilik(ozet_hesapla(metin1));
    p.eski_anahtar = onaltilik(ozet_hesapla(metin2));
    p.toplam = borc;
    p.tarih = *tarih;
    return p;
}

}  // namespace tolva::erp::dogrulama

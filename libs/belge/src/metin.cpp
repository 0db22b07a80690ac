/*
 * Reads invoice fields out of plain or OCR text. The text is decoded to code points and folded
 * into a search form of the same length; labels are looked up in that form with a few wrong
 * letters allowed, and the value is cut from the original text at the same position. Amounts,
 * dates and tax numbers then go through digit repair before they are parsed. metinden_alanlari_oku
 * ties this together and weighs the amounts against each other, metinden_fatura_kur turns its
 * result into an invoice, and the last functions work on lines or whole texts without labels.
 */
#include "tolva/belge/metin.hpp"

#include <algorithm>
#include <cstdio>

#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/unicode.hpp"
#include "utf8_ic.hpp"

namespace tolva::belge {

namespace {

constexpr std::size_t kAzamiDeger = 64;
// Code points read after a label at most, so a text without line breaks cannot yield a huge value.
constexpr std::size_t kDegerBoyu = 80;

// Invalid sequences come out as U+FFFD, one per maximal subpart.
std::u32string kodlar(std::string_view s) {
    std::u32string h;
    h.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) h.push_back(unicode::sonraki(s, i));
    return h;
}

std::string utf8(std::u32string_view s) {
    std::string h;
    h.reserve(s.size());
    for (char32_t c : s) unicode::ekle(h, c);
    return h;
}

std::u32string_view kirp32(std::u32string_view s) {
    while (!s.empty() && unicode::bosluk_mu(s.front())) s.remove_prefix(1);
    while (!s.empty() && unicode::bosluk_mu(s.back())) s.remove_suffix(1);
    return s;
}

// Lines split at LF, a CR before the LF dropped; a final LF ends the last line.
std::vector<std::string_view> satirlar(std::string_view s) {
    std::vector<std::string_view> h;
    std::size_t i = 0;
    // An empty line in the middle stays as an empty view, while a text ending in LF gets no extra
    // empty line after it. The views point into the argument, which must outlive them.
    while (i < s.size()) {
        auto lf = s.find('\n', i);
        if (lf == std::string_view::npos) lf = s.size();
        std::string_view satir = s.substr(i, lf - i);
        if (lf < s.size() && satir.ends_with('\r')) satir.remove_suffix(1);
        h.push_back(satir);
        i = lf + 1;
    }
    return h;
}

std::vector<std::u32string_view> sozcukler(std::u32string_view s) {
    std::vector<std::u32string_view> h;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && unicode::bosluk_mu(s[i])) ++i;
        const std::size_t bas = i;
        while (i < s.size() && !unicode::bosluk_mu(s[i])) ++i;
        if (i > bas) h.push_back(s.substr(bas, i - bas));
    }
    return h;
}

// Turns one code point into exactly one, which keeps positions in folded text equal to those in
// the input. Dotted and dotless I, large or small, all become i, so a label matches whichever of
// them was typed.
char32_t katla(char32_t c) {
    switch (c) {
        case U'û': case U'ü': case U'Û': case U'Ü': return U'u';
        case U'Ğ': case U'ğ': return U'g';
        case U'İ': case U'ı': case U'I': case U'Î': case U'î': return U'i';
        case U'Â': case U'á': case U'â': return U'a';
        case U'Ç': case U'ç': return U'c';
        case U'Ö': case U'ö': return U'o';
        case U'Ş': case U'ş': return U's';
        default: return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    }
}

// Digits that OCR confuses with letters become those letters, so "T0PLAM" and "TOPLAM" share the
// search form "toplam".
char32_t harfe(char32_t c) {
    switch (c) {
        case U'0': return U'o';
        case U'1': case U'|': return U'i';
        case U'5': return U's';
        case U'8': return U'b';
        default: return c;
    }
}

std::u32string hazirla(std::u32string_view s) {
    std::u32string h(s);
    for (char32_t& c : h) c = harfe(katla(c));
    return h;
}

bool ascii_harf(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// The characters taken for digits, in widening sets: kKarisan counts as evidence of a number,
// kRakamsi adds E, and kSayiDizisi adds the separators that may stand inside a number.
constexpr std::u32string_view kKarisan = U"OoQIl|iSsB";
constexpr std::u32string_view kRakamsi = U"OoQIl|iSsBeE";
constexpr std::u32string_view kSayiDizisi = U".,-/:OoQIl|iSsBeE";

bool sayi_dizisi_mi(char32_t c) { return ic::ascii_rakam(c) || kSayiDizisi.find(c) != std::u32string_view::npos; }

// Repairs one run of digit-like characters, or copies it unchanged when it looks like a word. An E
// counts as 0 only in a run of at least four characters with exactly two after the first comma:
// "1E0,00" becomes "100,00", while "E5" stays.
void diziyi_duzelt(std::u32string_view d, std::u32string& h) {
    const bool e_var = d.find_first_of(U"Ee") != std::u32string_view::npos;
    if (e_var) {
        const auto v = d.find(U',');
        if (d.size() < 4 || v == std::u32string_view::npos || d.size() - v - 1 != 2) {
            h.append(d);
            return;
        }
    }
    bool rakam = false, nokta = false, virgul = false;
    std::size_t karisan = 0;
    for (char32_t c : d) {
        rakam |= ic::ascii_rakam(c);
        nokta |= c == U'.';
        virgul |= c == U',';
        if (kKarisan.find(c) != std::u32string_view::npos) ++karisan;
    }
    // One real digit is enough; without one, the run needs a point or comma and two look-alikes.
    // So "SO,OO" becomes "50,00", but the "Bil" of "Bilgi" stays as it is.
    const bool duzelt = rakam || (nokta && karisan >= 2) || (!nokta && virgul && karisan >= 2);
    if (!duzelt) {
        h.append(d);
        return;
    }
    for (char32_t c : d) {
        switch (c) {
            case U'O': case U'o': case U'Q': case U'E': case U'e': h.push_back(U'0'); break;
            case U'I': case U'i': case U'l': case U'|': h.push_back(U'1'); break;
            case U'S': case U's': h.push_back(U'5'); break;
            case U'B': h.push_back(U'8'); break;
            // A slash is read as a bent comma, "120/50" becoming "120,50"; dates must therefore
            // lose their slashes before they come here, as tarih32 sees to.
            case U'/': h.push_back(U','); break;
            default: h.push_back(c);
        }
    }
}

std::u32string duzelt32(std::u32string_view s) {
    std::u32string h;
    h.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (!sayi_dizisi_mi(s[i])) {
            h.push_back(s[i++]);
            continue;
        }
        const std::size_t bas = i;
        while (i < s.size() && sayi_dizisi_mi(s[i])) ++i;
        diziyi_duzelt(s.substr(bas, i - bas), h);
    }
    return h;
}

std::optional<Kurus> tutar_ayir(std::u32string_view s) {
    auto t = domain::tutar::tutar_ayristir(utf8(s));
    if (!t) return std::nullopt;
    return *t;
}

std::optional<Kurus> tutar32(std::u32string_view s) {
    // A percentage is never an amount. Percentage groups "( ... % ... )" go first, and so do
    // short bracketed numbers without a decimal mark, which is what OCR makes of "(%20)" when
    // it bends the sign ("(9620)", "(520)"); then "%" with the number after it.
    std::u32string a;
    a.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == U'(') {
            const auto kapa = s.find(U')', i + 1);
            const std::u32string_view ic = kapa == std::u32string_view::npos ? std::u32string_view()
                                                                              : s.substr(i + 1, kapa - i - 1);
            const bool oran = ic.find(U'%') != std::u32string_view::npos ||
                              (ic.size() <= 5 && std::any_of(ic.begin(), ic.end(), ic::ascii_rakam) &&
                               ic.find_first_of(U".,") == std::u32string_view::npos);
            if (kapa != std::u32string_view::npos && oran) {
                i = kapa + 1;
                continue;
            }
        }
        a.push_back(s[i++]);
    }
    std::u32string b;
    b.reserve(a.size());
    // Drops the sign with the digits, points and commas directly after it: "%18 240,00" leaves "
    // 240,00".
    for (std::size_t i = 0; i < a.size();) {
        if (a[i] == U'%') {
            ++i;
            while (i < a.size() && (ic::ascii_rakam(a[i]) || a[i] == U'.' || a[i] == U',')) ++i;
            continue;
        }
        b.push_back(a[i++]);
    }
    const std::u32string d = duzelt32(b);
    std::size_t bas = 0;
    while (bas < d.size() && !ic::ascii_rakam(d[bas])) ++bas;
    // "-1.200,00" is a negative amount, which an invoice field never holds: no amount, rather
    // than the amount with its sign dropped.
    if (bas > 0 && bas < d.size() && d[bas - 1] == U'-') return std::nullopt;
    std::size_t son = bas;
    while (son < d.size() && (ic::ascii_rakam(d[son]) || d[son] == U'.' || d[son] == U',' || d[son] == U'-')) ++son;
    // A point or comma at the end belongs to the sentence, not the number: "1.200,00." is parsed
    // as "1.200,00".
    std::u32string_view dizi = std::u32string_view(d).substr(bas, son - bas);
    while (!dizi.empty() && (dizi.back() == U'.' || dizi.back() == U',')) dizi.remove_suffix(1);
    if (dizi.empty()) return std::nullopt;
    return tutar_ayir(dizi);
}

// The value after a label that ends at `i` of the input.
std::optional<std::u32string> deger_oku(std::u32string_view g, std::size_t i) {
    while (i < g.size() && (unicode::bosluk_mu(g[i]) || g[i] == U'=' || g[i] == U':')) ++i;
    if (i >= g.size()) return std::nullopt;
    std::size_t son = i;
    while (son < g.size() && son - i < kDegerBoyu && g[son] != U'\n' && g[son] != U'\r') ++son;
    return std::u32string(kirp32(g.substr(i, son - i)));
}

std::vector<std::u32string> degerler32(std::u32string_view girdi, std::u32string_view ara, std::string_view etiket) {
    std::vector<std::u32string> h;
    const std::u32string e = hazirla(kodlar(etiket));
    const std::size_t n = e.size();
    if (n == 0 || ara.size() < n) return h;
    // Labels of up to five characters tolerate one wrong letter, longer ones two; the first
    // character must match exactly, and only a letter may stand for a letter. "topiam tutar" thus
    // matches "toplam tutar" with one difference. No word boundary is asked for, so "kdv" is also
    // found inside "toplam kdv".
    const int sinir = n <= 5 ? 1 : 2;
    std::size_t p = 0;
    while (p + n <= ara.size()) {
        bool eslesti = ara[p] == e[0];
        int fark = 0;
        for (std::size_t k = 1; eslesti && k < n; ++k) {
            const char32_t a = ara[p + k], b = e[k];
            if (a == b) continue;
            if (!ascii_harf(a) || !ascii_harf(b) || ++fark > sinir) eslesti = false;
        }
        if (!eslesti) {
            ++p;
            continue;
        }
        if (auto d = deger_oku(girdi, p + n)) {
            h.push_back(std::move(*d));
            if (h.size() >= kAzamiDeger) break;
        }
        // Going on after the label, not after its value, lets a second label on the same line be
        // found too.
        p += n;
    }
    return h;
}

// The text and its prepared search form, made once per reading.
struct Arama {
    std::u32string girdi;
    std::u32string ara;
    // girdi must stay declared before ara, whose initialiser reads it.
    explicit Arama(std::string_view metin) : girdi(kodlar(metin)), ara(hazirla(girdi)) {}
    std::vector<std::u32string> degerler(std::string_view etiket) const { return degerler32(girdi, ara, etiket); }
    std::optional<std::u32string> ilk(std::string_view etiket) const {
        auto d = degerler(etiket);
        if (d.empty()) return std::nullopt;
        return std::move(d.front());
    }
    std::optional<std::u32string> son(std::string_view etiket) const {
        auto d = degerler(etiket);
        if (d.empty()) return std::nullopt;
        return std::move(d.back());
    }
    // Only the first occurrence is tried; if its value is no amount, later ones are not looked at.
    std::optional<Kurus> tutar(std::string_view etiket) const {
        auto d = ilk(etiket);
        return d ? tutar32(*d) : std::nullopt;
    }
    std::vector<Kurus> tutarlar(std::string_view etiket) const {
        std::vector<Kurus> h;
        for (const auto& d : degerler(etiket))
            if (auto t = tutar32(d)) h.push_back(*t);
        return h;
    }
};

std::optional<std::uint32_t> isaretsiz_oku(std::u32string_view s) {
    if (!s.empty() && s.front() == U'+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char32_t c : s) {
        if (!ic::ascii_rakam(c)) return std::nullopt;
        v = v * 10 + (c - U'0');
        // Testing after each digit keeps v small enough that the next multiplication cannot
        // overflow 64 bits.
        if (v > 0xFFFFFFFFULL) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

// ay must be 1 to 12, as it indexes the table; tarih32 tests that first in the same condition.
// 2024 gives 29 for February, 2100 gives 28.
std::uint32_t ayin_gunleri(std::uint64_t yil, std::uint32_t ay) {
    static constexpr std::uint32_t kGunler[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool artik = (yil % 4 == 0 && yil % 100 != 0) || yil % 400 == 0;
    return ay == 2 && artik ? 29 : kGunler[ay - 1];
}

std::optional<std::string> tarih32(std::u32string_view s) {
    std::u32string a(s);
    // Slashes become points because duzelt32 would turn them into commas, at which dates are not
    // split.
    std::replace(a.begin(), a.end(), U'/', U'.');
    const std::u32string d = duzelt32(a);
    for (std::u32string_view sozcuk : sozcukler(d)) {
        // Words with four digits or fewer, such as "12:30", are passed over; the first one with
        // more decides, and a failure there gives none without trying later words.
        if (std::count_if(sozcuk.begin(), sozcuk.end(), ic::ascii_rakam) <= 4) continue;
        std::vector<std::u32string_view> parcalar;
        std::size_t i = 0;
        while (i <= sozcuk.size()) {
            std::size_t j = i;
            while (j < sozcuk.size() && sozcuk[j] != U'.' && sozcuk[j] != U'/' && sozcuk[j] != U'-') ++j;
            if (j > i) parcalar.push_back(sozcuk.substr(i, j - i));
            i = j + 1;
        }
        if (parcalar.size() != 3) return std::nullopt;
        std::u32string_view yil_m = parcalar[2], ay_m = parcalar[1], gun_m = parcalar[0];
        bool iki_haneli = false;
        // Four characters in front mean year first, as in "2024-03-05". Otherwise the day comes
        // first: "05/03/24" splits into 05, 03 and 24, the two-digit year gains 2000, and the
        // result is "2024-03-05".
        if (parcalar[0].size() == 4) {
            yil_m = parcalar[0];
            gun_m = parcalar[2];
        } else {
            iki_haneli = yil_m.size() == 2;
        }
        auto yil = isaretsiz_oku(kirp32(yil_m));
        auto ay = isaretsiz_oku(kirp32(ay_m));
        auto gun = isaretsiz_oku(kirp32(gun_m));
        if (!yil || !ay || !gun) return std::nullopt;
        std::uint64_t y = *yil + (iki_haneli ? 2000u : 0u);
        if (y < 2000 || y > 2100 || *ay < 1 || *ay > 12 || *gun < 1 || *gun > ayin_gunleri(y, *ay)) return std::nullopt;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", static_cast<unsigned>(y), *ay, *gun);
        return std::string(buf);
    }
    return std::nullopt;
}

bool aday_mi(const std::vector<Kurus>& adaylar, __int128 deger) {
    return std::any_of(adaylar.begin(), adaylar.end(), [&](Kurus a) { return static_cast<__int128>(a) == deger; });
}

__int128 toplam128(const std::vector<Kurus>& v) {
    __int128 t = 0;
    for (Kurus k : v) t += k;
    return t;
}

}  // namespace

bool rakamsi_mi(char32_t c) { return ic::ascii_rakam(c) || kRakamsi.find(c) != std::u32string_view::npos; }
// Not the negation of rakamsi_mi: for e and E both are true, as kKarisan leaves them out.
bool rakamsi_degil(char32_t c) { return !ic::ascii_rakam(c) && kKarisan.find(c) == std::u32string_view::npos; }
bool ayrac_mi(char32_t c) {
    return c == U'.' || c == U'-' || c == U':' || c == U',' || c == U';' || unicode::bosluk_mu(c);
}

std::string ascii_katla(std::string_view metin) {
    std::u32string k = kodlar(metin);
    for (char32_t& c : k) c = katla(c);
    return utf8(k);
}

std::string rakamlari_harfe_cevir(std::string_view metin) {
    std::u32string k = kodlar(metin);
    for (char32_t& c : k) c = harfe(c);
    return utf8(k);
}

std::string rakamlari_duzelt(std::string_view metin) { return utf8(duzelt32(kodlar(metin))); }

std::optional<Kurus> metinden_tutar(std::string_view metin) { return tutar32(kodlar(metin)); }

std::optional<std::string> tarih_normallestir(std::string_view metin) { return tarih32(kodlar(metin)); }

std::vector<std::string> etiket_degerleri(std::string_view metin, std::string_view etiket) {
    std::vector<std::string> h;
    for (const auto& d : Arama(metin).degerler(etiket)) h.push_back(utf8(d));
    return h;
}

std::optional<std::string> etiket_degeri(std::string_view metin, std::string_view etiket, bool son) {
    const Arama a(metin);
    auto d = son ? a.son(etiket) : a.ilk(etiket);
    if (!d) return std::nullopt;
    return utf8(*d);
}

std::optional<Kurus> etiket_tutari(std::string_view metin, std::string_view etiket) {
    return Arama(metin).tutar(etiket);
}

std::vector<Kurus> etiket_tutarlari(std::string_view metin, std::string_view etiket) {
    return Arama(metin).tutarlar(etiket);
}

MetinAlanlari metinden_alanlari_oku(std::string_view metin) {
    static constexpr std::string_view kNo[] = {"fatura numarası", "fatura no", "belge no", "seri no"};
    static constexpr std::string_view kTarih[] = {"fatura tarihi", "düzenleme tarihi", "düzenlenme tarihi",
                                                  "belge tarihi", "tarih"};
    static constexpr std::string_view kMatrah[] = {"mal hizmet toplam tutarı", "mal hizmet toplam tutari",
                                                   "ara toplam", "toplam matrah", "matrah"};
    static constexpr std::string_view kToplam[] = {"vergiler dahil toplam tutar", "vergiler dahil toplam",
                                                   "genel toplam", "ödenecek tutar", "odenecek tutar",
                                                   "toplam tutar"};
    static constexpr std::string_view kKdv[] = {"toplam kdv", "kdv toplamı", "kdv toplami",
                                                "hesaplanan kdv toplamı", "toplam hesaplanan kdv"};
    static constexpr std::string_view kVkn[] = {"vkn", "vergi no", "tckn", "vergi kimlik no"};

    // One Arama serves all the labels below; the single-label functions above prepare the whole
    // text again on each call.
    const Arama a(metin);
    MetinAlanlari m;
    m.uzunluk = a.girdi.size();

    // The first label present decides, even when its value is too short to keep. Only the first
    // word counts, and the minimum of 3 is measured in UTF-8 bytes.
    for (auto e : kNo) {
        auto d = a.ilk(e);
        if (!d) continue;
        auto s = sozcukler(*d);
        std::u32string_view no = s.empty() ? std::u32string_view() : s.front();
        while (!no.empty() && (no.front() == U':' || no.front() == U'#')) no.remove_prefix(1);
        while (!no.empty() && (no.back() == U':' || no.back() == U'#')) no.remove_suffix(1);
        std::string no8 = utf8(no);
        if (no8.size() >= 3) m.fatura_no = std::move(no8);
        break;
    }

    // Here a label whose value is no date gives way to the next. The bare "tarih" must stay last,
    // since it is also found inside the longer labels.
    for (auto e : kTarih) {
        auto d = a.ilk(e);
        if (!d) continue;
        if (auto t = tarih32(*d)) {
            m.tarih = std::move(t);
            break;
        }
    }

    // Order matters: "matrah" also matches inside "toplam matrah", so the longer labels must be
    // tried first.
    for (auto e : kMatrah)
        if (auto t = a.tutar(e)) {
            m.matrah = t;
            break;
        }

    // Each total label may add a candidate, duplicates left out, in label order, so the front one
    // comes from the earliest label with a readable amount. Only when there is none does the last
    // "toplam" of the text stand in.
    std::vector<Kurus> adaylar;
    for (auto e : kToplam)
        if (auto t = a.tutar(e); t && std::find(adaylar.begin(), adaylar.end(), *t) == adaylar.end())
            adaylar.push_back(*t);
    if (adaylar.empty())
        if (auto d = a.son("toplam"))
            if (auto t = tutar32(*d)) adaylar.push_back(*t);

    for (auto e : kKdv)
        if (auto t = a.tutar(e)) {
            m.kdv = t;
            break;
        }
    if (!m.kdv) {
        const auto hesaplanan = a.tutarlar("hesaplanan kdv");
        if (hesaplanan.empty()) {
            m.kdv = a.tutar("kdv");
        } else if (hesaplanan.size() == 1) {
            m.kdv = hesaplanan.front();
        } else {
            // Several lines are tested against the candidates, the first line alone before their
            // sum. With matrah 100000, lines of 1000 and 2000 and a candidate of 103000, 101000 is
            // no candidate but 103000 is, so kdv becomes 3000. With no match the first line is
            // taken.
            const __int128 toplam = toplam128(hesaplanan);
            if (m.matrah && aday_mi(adaylar, static_cast<__int128>(*m.matrah) + hesaplanan.front())) {
                m.kdv = hesaplanan.front();
            } else if (m.matrah && aday_mi(adaylar, static_cast<__int128>(*m.matrah) + toplam)) {
                // The sum is one of the candidates, so it fits and is not negative.
                m.kdv = static_cast<Kurus>(toplam);
            } else {
                m.kdv = hesaplanan.front();
            }
        }
    }

    if (m.kdv) {
        // A "kdv matrahı" value replaces matrah when it and kdv add up to a candidate. With values
        // 50000 and 30000, kdv 13000 and a candidate of 93000, 63000 fails, but the sum 80000
        // gives 93000 and is taken.
        const auto km = a.tutarlar("kdv matrahı");
        std::vector<__int128> matrah_adaylari;
        if (!km.empty()) {
            matrah_adaylari.push_back(km.front());
            if (km.size() > 1 && toplam128(km) >= 0) matrah_adaylari.push_back(toplam128(km));
        }
        for (__int128 c : matrah_adaylari)
            if (aday_mi(adaylar, c + *m.kdv)) {
                m.matrah = static_cast<Kurus>(c);
                break;
            }
        // A candidate that equals matrah plus kdv wins over the order of the labels; failing that,
        // the first candidate is kept, and the amounts may then disagree.
        if (!m.matrah) {
            if (!adaylar.empty()) m.toplam = adaylar.front();
        } else if (const __int128 s = static_cast<__int128>(*m.matrah) + *m.kdv; aday_mi(adaylar, s)) {
            m.toplam = static_cast<Kurus>(s);
        } else if (!adaylar.empty()) {
            m.toplam = adaylar.front();
        }
    } else if (!adaylar.empty()) {
        m.toplam = adaylar.front();
    }

    for (auto e : kVkn) {
        auto d = a.ilk(e);
        if (!d) continue;
        // The repair restores digits that were read as letters. The first digit run must be
        // exactly 10 or 11 long; check digits are not tested here, and once a label is found later
        // ones are not tried.
        const std::u32string r = duzelt32(*d);
        std::size_t bas = 0;
        while (bas < r.size() && !ic::ascii_rakam(r[bas])) ++bas;
        std::size_t son = bas;
        while (son < r.size() && ic::ascii_rakam(r[son])) ++son;
        if (son - bas == 10 || son - bas == 11) m.vkn = utf8(std::u32string_view(r).substr(bas, son - bas));
        break;
    }
    return m;
}

std::optional<FaturaBilgisi> metinden_fatura_kur(const MetinAlanlari& a, std::string_view satici) {
    // A missing kdv or tax number does not stop the invoice: kdv becomes 0 and satici_vkn empty,
    // while the four fields tested here are required.
    if (!a.fatura_no || !a.tarih || !a.matrah || !a.toplam) return std::nullopt;
    FaturaBilgisi f;
    f.fatura_no = *a.fatura_no;
    f.tarih = *a.tarih;
    f.matrah = *a.matrah;
    f.toplam = *a.toplam;
    f.kdv = a.kdv.value_or(0);
    f.satici_vkn = a.vkn.value_or("");
    f.satici = std::string(satici);
    return f;
}

std::string ocr_metnini_duzenle(std::string_view metin) {
    std::vector<std::u32string> s;
    // Trailing white space goes first, or a colon followed by a space would not be seen as the
    // line's end below.
    for (std::string_view satir : satirlar(metin)) {
        std::u32string k = kodlar(satir);
        while (!k.empty() && unicode::bosluk_mu(k.back())) k.pop_back();
        s.push_back(std::move(k));
    }
    std::vector<std::u32string> birlesik;
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::u32string satir = std::move(s[i]);
        // A line ending in a colon takes in the next line unless that is blank: "Toplam:" and
        // "120,50" become "Toplam: 120,50". Only one line is taken in, and it is skipped
        // afterwards.
        if (!satir.empty() && satir.back() == U':' && i + 1 < s.size() && !kirp32(s[i + 1]).empty()) {
            satir.push_back(U' ');
            satir.append(kirp32(s[i + 1]));
            ++i;
        }
        birlesik.push_back(std::move(satir));
    }
    std::string h;
    for (std::size_t i = 0; i < birlesik.size(); ++i) {
        const std::u32string& l = birlesik[i];
        std::u32string c;
        c.reserve(l.size());
        for (std::size_t k = 0; k < l.size(); ++k) {
            c.push_back(l[k]);
            // Closes the gap in "120, 50" only when exactly two digit-like characters follow the
            // space; "12, 345" keeps its space.
            if (l[k] == U',' && k > 0 && rakamsi_mi(l[k - 1]) && k + 3 < l.size() && l[k + 1] == U' ' &&
                rakamsi_mi(l[k + 2]) && rakamsi_mi(l[k + 3]) && (k + 4 >= l.size() || !rakamsi_mi(l[k + 4])))
                ++k;  // drops the space
        }
        if (i > 0) h.push_back('\n');
        h += utf8(c);
    }
    return h;
}

namespace {
// Trims whatever stands around the amount, so "₺1.234,56TL" gives "1.234,56"; characters between
// the first and last fitting one stay.
std::u32string_view tutar_parcasi(std::u32string_view sozcuk) {
    auto uygun = [](char32_t c) { return ic::ascii_rakam(c) || c == U'.' || c == U','; };
    std::size_t bas = 0;
    while (bas < sozcuk.size() && !uygun(sozcuk[bas])) ++bas;
    if (bas == sozcuk.size()) return {};
    // A fitting character is known to exist here, so the backward loop stops before son reaches 0.
    std::size_t son = sozcuk.size();
    while (!uygun(sozcuk[son - 1])) --son;
    return sozcuk.substr(bas, son - bas);
}
// Callers demand a point or comma, so plain whole numbers such as counts and years are not taken
// for amounts.
bool isaretli(std::u32string_view p) { return p.find_first_of(U".,") != std::u32string_view::npos; }
}  // namespace

std::optional<std::string> tutar_sozcugu_bul(std::string_view satir) {
    const std::u32string k = kodlar(satir);
    for (auto s : sozcukler(k)) {
        // The digit test below drops words like "Tel.", whose trimmed part is a lone point.
        const auto p = tutar_parcasi(s);
        if (isaretli(p) && std::any_of(p.begin(), p.end(), ic::ascii_rakam)) return utf8(p);
    }
    return std::nullopt;
}

std::optional<Kurus> pozitif_tutar_bul(std::string_view satir) {
    const std::u32string k = kodlar(satir);
    for (auto s : sozcukler(k)) {
        const auto p = tutar_parcasi(s);
        if (!isaretli(p)) continue;
        if (auto t = tutar_ayir(p); t && *t > 0) return t;
    }
    return std::nullopt;
}

std::vector<std::string> dolu_satirlar(std::string_view metin) {
    std::vector<std::string> h;
    for (std::string_view s : satirlar(metin)) {
        std::string t = ic::kirpik(s);
        if (!t.empty()) h.push_back(std::move(t));
    }
    return h;
}

}  // namespace tolva::belge

#include "tolva/belge/okc.hpp"

#include <algorithm>
#include <array>
#include <map>

#include <fmt/format.h>

#include "tolva/belge/metin.hpp"
#include "tolva/belge/vergi_no.hpp"
#include "tolva/domain/eslesme.hpp"
#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/unicode.hpp"
#include "utf8_ic.hpp"

namespace tolva::belge::okc {

namespace {

using domain::eslesme::kalem_normalle;
using domain::tutar::tutar_yazi;

constexpr std::string_view kToplam[] = {"toplam", "genel toplam", "topkdv dahil", "odenecek"};
constexpr std::string_view kNakit[] = {"nakit", "nakit odeme"};
constexpr std::string_view kKart[] = {"kredi karti", "kart", "k.karti"};
constexpr std::string_view kFisNo[] = {"fis no", "fisno", "belge no", "fis numarasi"};
constexpr std::string_view kZNo[] = {"z no", "zno", "z raporu no", "z numarasi"};
constexpr std::string_view kVkn[] = {"vkn", "vergi no", "vergi kimlik no", "tckn", "vd"};

constexpr std::string_view kPosToplam[] = {"toplam", "islem toplami", "satis toplami", "genel toplam"};
constexpr std::string_view kPosKomisyon[] = {"komisyon", "kom."};
constexpr std::string_view kPosNet[] = {"net", "net tutar", "hesaba gecen", "yatacak"};
constexpr std::string_view kPosNakit[] = {"nakit"};
constexpr std::string_view kPosTerminal[] = {"terminal", "terminal no", "tid", "pos no", "merchant"};
constexpr std::string_view kPosAdet[] = {"islem adedi", "islem sayisi", "adet"};

// Matched as plain text in the normal form with one space after it.
constexpr std::string_view kKalemDisi[] = {
    "tarih",  "saat",     "fis",  "belge",  "z no",     "zno",        "kdv",        "toplam",
    "topkdv", "nakit",    "kart", "para ustu", "paraustu", "tel",     "adres",      "vergi",
    "vkn",    "vd ",      "mersis", "eku",  "mf ",      "tesekkur",   "iyi gunler", "bilgi fisi",
    "mali deg", "iskonto", "indirim", "odeme", "matrah", "ticaret"};

constexpr std::string_view kBirimler[] = {"x", "adt", "ad", "adet", "kg", "gr", "lt", "l"};

bool ascii_harf(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
using unicode::ascii_rakam;

// Words of a text split at White_Space.
std::vector<std::string_view> sozcukler(std::string_view s) {
    std::vector<std::string_view> h;
    std::size_t i = 0;
    std::size_t bas = std::string_view::npos;
    while (i < s.size()) {
        const std::size_t once = i;
        const char32_t c = unicode::sonraki(s, i);
        if (unicode::bosluk_mu(c)) {
            if (bas != std::string_view::npos) h.push_back(s.substr(bas, once - bas));
            bas = std::string_view::npos;
        } else if (bas == std::string_view::npos) {
            bas = once;
        }
    }
    if (bas != std::string_view::npos) h.push_back(s.substr(bas));
    return h;
}

std::size_t rakam_sonu(std::string_view s, std::size_t i) {
    while (i < s.size() && ascii_rakam(s[i])) ++i;
    return i;
}

// The normal form of a line and, for each of its characters, the byte offset in the line as
// read just past the character it came from, so that a label found in the normal form points
// into the printed text. None when the characters' own forms do not make up the line's
// (the folding works character by character, so they do).
struct IzliNormal {
    std::string n;
    std::vector<std::size_t> son;
};

std::optional<IzliNormal> izli_normalle(std::string_view satir) {
    IzliNormal h;
    bool ara = false;
    for (std::size_t i = 0; i < satir.size();) {
        const std::size_t once = i;
        unicode::sonraki(satir, i);
        const std::string k = kalem_normalle(satir.substr(once, i - once));
        if (k.empty()) ara = true;
        for (char c : k) {
            if (c == ' ') {
                ara = true;
                continue;
            }
            if (ara && !h.n.empty()) {
                h.n.push_back(' ');
                h.son.push_back(once);
            }
            ara = false;
            h.n.push_back(c);
            h.son.push_back(i);
        }
    }
    if (h.n != kalem_normalle(satir)) return std::nullopt;
    return h;
}

// Where the label matching at `i` of the normal form ends: as `konumda_eslesir_mi` says, or
// with one of its words of five letters or more split by a space, two letters or more on each
// side ("TOP LAM"), as OCR splits a widely set word.
std::optional<std::size_t> eslesme_sonu(std::string_view n, std::size_t i, std::string_view m) {
    if (konumda_eslesir_mi(n, i, m)) return i + m.size();
    if (i >= n.size() || n.size() - i < m.size() + 1) return std::nullopt;
    std::size_t bas = 0;  // start of the label's word holding `p`
    for (std::size_t p = 1; p < m.size(); ++p) {
        if (m[p - 1] == ' ') bas = p;
        if (n[i + p] != ' ' || !ascii_harf(m[p - 1]) || !ascii_harf(m[p]) || p - bas < 2) continue;
        std::size_t son = p;
        while (son < m.size() && ascii_harf(m[son])) ++son;
        if (son - bas < 5 || son - p < 2) continue;
        std::string birlesik(n.substr(0, i + p));
        birlesik += n.substr(i + p + 1);
        if (konumda_eslesir_mi(birlesik, i, m)) return i + m.size() + 1;
    }
    return std::nullopt;
}

// Where the first label of the list (in order, each at its first matching position) ends in
// the normal form.
std::optional<std::size_t> etiket_sonu(std::string_view n, Etiketler etiketler) {
    for (std::string_view e : etiketler)
        for (std::size_t i = 0; e.size() <= n.size() && i + e.size() <= n.size(); ++i)
            if (const auto son = eslesme_sonu(n, i, e)) return son;
    return std::nullopt;
}

// The date "GG.AA.YYYY" (with ".", "-" or "/") printed at byte `i`; with `bosluklu` one whose
// separators OCR set apart by spaces ("05 /04/2026", "05/ 04 /2026"), closed up, its digit runs
// whole.
std::optional<std::string> yazili_tarih(std::string_view s, std::size_t i, bool bosluklu) {
    auto ayrac = [](char c) { return c == '-' || c == '.' || c == '/'; };
    if (!bosluklu) {
        if (i + 10 > s.size()) return std::nullopt;
        for (std::size_t k = 0; k < 10; ++k)
            if ((k == 2 || k == 5) ? !ayrac(s[i + k]) : !ascii_rakam(s[i + k])) return std::nullopt;
        return std::string(s.substr(i, 10));
    }
    std::string t;
    std::size_t j = i;
    auto rakamlar = [&](std::size_t n) {
        if (rakam_sonu(s, j) - j != n) return false;
        t += s.substr(j, n);
        j += n;
        return true;
    };
    auto ayir = [&] {
        while (j < s.size() && s[j] == ' ') ++j;
        if (j >= s.size() || !ayrac(s[j])) return false;
        t.push_back(s[j++]);
        while (j < s.size() && s[j] == ' ') ++j;
        return true;
    };
    if (rakamlar(2) && ayir() && rakamlar(2) && ayir() && rakamlar(4)) return t;
    return std::nullopt;
}

// Whether the digit run at byte `i` opens a printed date: then it is no number of its own.
bool tarih_basi_mi(std::string_view s, std::size_t i) { return yazili_tarih(s, i, false) || yazili_tarih(s, i, true); }

// The run of ASCII digits that starts at the first digit at or after byte `i`; none when that
// run opens a date (a label's value that OCR joined with the date line).
std::optional<std::string> ilk_rakamlar(std::string_view s, std::size_t i) {
    while (i < s.size() && !ascii_rakam(s[i])) ++i;
    if (i >= s.size() || tarih_basi_mi(s, i)) return std::nullopt;
    return std::string(s.substr(i, rakam_sonu(s, i) - i));
}

// The digit run after a label, on each labelled line top to bottom, until `kabul` takes one.
template <class Kabul>
std::optional<std::string> etiketli_rakamlar(std::span<const std::string> satirlar, Etiketler etiketler,
                                             Kabul kabul) {
    for (const auto& satir : satirlar) {
        if (std::none_of(satir.begin(), satir.end(), ascii_rakam)) continue;
        const auto iz = izli_normalle(satir);
        if (!iz) continue;
        for (std::string_view e : etiketler) {
            const auto son = etiket_sonu(iz->n, std::span<const std::string_view>(&e, 1));
            if (!son) continue;
            auto r = ilk_rakamlar(satir, iz->son[*son - 1]);
            if (r && kabul(*r)) return r;
        }
    }
    return std::nullopt;
}

// The receipt number printed after the word "fiş" alone ("FİŞ : 0042", "FİŞ 0042"): the digit
// run that follows the word directly in the normal form.
std::optional<std::string> fis_kelimesinden_no(std::span<const std::string> satirlar) {
    for (const auto& satir : satirlar) {
        const auto iz = izli_normalle(satir);
        if (!iz) continue;
        const std::string& n = iz->n;
        for (std::size_t i = 0; i + 3 <= n.size(); ++i) {
            if (!konumda_eslesir_mi(n, i, "fis")) continue;
            std::size_t j = i + 3;
            if (j < n.size() && n[j] == ' ') ++j;
            if (j < n.size() && ascii_rakam(n[j]))
                if (auto r = ilk_rakamlar(satir, iz->son[i + 2])) return r;
        }
    }
    return std::nullopt;
}

// A POS terminal: the first word after its label that holds a digit, its part after a ":",
// ASCII letters and digits as printed ("TERMİNAL NO: PA123456"). Of labels matching at the
// same place the longest counts, so "NO" of "TERMİNAL NO:PA12" is no part of it.
std::optional<std::string> terminal_bul(std::span<const std::string> satirlar, Etiketler etiketler) {
    for (const auto& satir : satirlar) {
        if (std::none_of(satir.begin(), satir.end(), ascii_rakam)) continue;
        const auto iz = izli_normalle(satir);
        if (!iz) continue;
        std::optional<std::pair<std::size_t, std::size_t>> en_iyi;  // start, end
        for (std::string_view e : etiketler)
            for (std::size_t i = 0; e.size() <= iz->n.size() && i + e.size() <= iz->n.size(); ++i)
                if (const auto son = eslesme_sonu(iz->n, i, e)) {
                    if (!en_iyi || i < en_iyi->first || (i == en_iyi->first && *son > en_iyi->second))
                        en_iyi = {i, *son};
                    break;
                }
        if (!en_iyi) continue;
        for (auto w : sozcukler(std::string_view(satir).substr(iz->son[en_iyi->second - 1]))) {
            if (std::none_of(w.begin(), w.end(), ascii_rakam)) continue;
            if (const auto p = w.rfind(':'); p != std::string_view::npos) w.remove_prefix(p + 1);
            std::string t;
            for (char c : w)
                if (ascii_rakam(c) || ascii_harf(c)) t.push_back(c);
            if (std::any_of(t.begin(), t.end(), ascii_rakam)) return t;
        }
    }
    return std::nullopt;
}

bool herhangi_etiket(std::string_view normal, Etiketler etiketler) {
    return std::any_of(etiketler.begin(), etiketler.end(),
                       [&](std::string_view e) { return etiket_iceriyor_mu(normal, e); });
}

// A run of ASCII digits as an unsigned 32-bit number; none when empty, not all digits or too big.
std::optional<std::uint32_t> u32_oku(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (!ascii_rakam(c)) return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > 0xFFFFFFFFULL) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

bool harf_var(std::string_view s) {
    for (std::size_t i = 0; i < s.size();)
        if (harf_mi(unicode::sonraki(s, i))) return true;
    return false;
}

std::size_t harf_sayisi(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();)
        if (harf_mi(unicode::sonraki(s, i))) ++n;
    return n;
}

// The first `n` characters of a text.
std::string ilk_karakterler(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k) unicode::sonraki(s, i);
    return unicode::gecerli_metin(s.substr(0, i));
}

// Trims `ayrac_mi` characters at both ends.
std::string ayraclari_kirp(std::string_view s) {
    std::size_t bas = 0;
    while (bas < s.size()) {
        std::size_t i = bas;
        if (!ayrac_mi(unicode::sonraki(s, i))) break;
        bas = i;
    }
    std::size_t son = bas;
    for (std::size_t i = bas; i < s.size();) {
        if (!ayrac_mi(unicode::sonraki(s, i))) son = i;
    }
    return std::string(s.substr(bas, son - bas));
}

// 128-bit distance, so that no difference of two amounts overflows.
__int128 fark(__int128 a, __int128 b) { return a > b ? a - b : b - a; }

// Sum of amounts with the overflow and negative tests; the message on failure.
struct Toplam {
    Kurus deger = 0;
    std::optional<std::string> hata;
    void ekle(Kurus k) {
        if (hata) return;
        if (__builtin_add_overflow(deger, k, &deger)) hata = tutar_hatasi(true);
    }
    void bitir() {
        if (!hata && deger < 0) hata = tutar_hatasi(false);
    }
};

// OCR puts a space inside an amount ("*192 ,40"): digits, spaces, "," or ".", spaces and
// exactly two digits are one amount again, and a "*" standing apart before digits goes. Digits
// right after "%" are a rate and are never joined to what follows.
std::string bolunmus_tutarlari_birlestir(std::string_view s) {
    auto bosluk = [](char c) { return c == ' ' || c == '\t'; };
    std::string h;
    h.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '*') {
            std::size_t j = i + 1;
            while (j < s.size() && bosluk(s[j])) ++j;
            if (j > i + 1 && j < s.size() && ascii_rakam(s[j])) {
                i = i + 1;
                continue;
            }
        }
        if (!ascii_rakam(s[i])) {
            h.push_back(s[i++]);
            continue;
        }
        const std::size_t son = rakam_sonu(s, i);
        h.append(s.substr(i, son - i));
        const bool oran = i > 0 && s[i - 1] == '%';
        i = son;
        if (oran) continue;
        std::size_t j = i;
        while (j < s.size() && bosluk(s[j])) ++j;
        if (j >= s.size() || (s[j] != ',' && s[j] != '.')) continue;
        std::size_t k = j + 1;
        while (k < s.size() && bosluk(s[k])) ++k;
        const bool iki_hane = k + 2 <= s.size() && ascii_rakam(s[k]) && ascii_rakam(s[k + 1]) &&
                              (k + 2 == s.size() || !ascii_rakam(s[k + 2]));
        if (!iki_hane || (j == i && k == j + 1)) continue;
        h.push_back(s[j]);
        h.append(s.substr(k, 2));
        i = k + 2;
    }
    return h;
}

// A rate OCR bent, from the word before an item's amount: one or two ASCII digits at its end
// that name a legal rate today (0, 1, 10 or 20), bare ("10", "01") or after at most two
// characters of any kind, which is what "%" is read as ("*20" split at its star, "“10",
// "W20", "910", "9620", "310", "4001"). Two digits are tried first: "920" is 20, never 0.
std::optional<std::uint32_t> bukulmus_oran(std::string_view w) {
    for (std::size_t n : {std::size_t{2}, std::size_t{1}}) {
        if (w.size() < n) continue;
        const auto r = u32_oku(w.substr(w.size() - n));
        if (!r || (*r != 0 && *r != 1 && *r != 10 && *r != 20)) continue;
        const std::string_view isaret = w.substr(0, w.size() - n);
        if (unicode::karakter_sayisi(isaret) <= 2) return r;
    }
    return std::nullopt;
}

std::optional<OkcKdvSatiri> kdv_satiri_oku(const std::string& satir) {
    const std::string n = kalem_normalle(satir);
    if (!etiket_iceriyor_mu(n, "kdv")) return std::nullopt;
    auto p = metin_ara(n, "kdv");
    if (!p) p = metin_ara(n, "kdw");
    if (!p) return std::nullopt;

    std::optional<std::uint32_t> oran;
    bool sifir = false;
    const std::size_t bas = *p + 3;
    for (std::size_t j = bas; j < n.size(); ++j) {
        if (!ascii_rakam(n[j])) continue;
        const auto v = u32_oku(std::string_view(n).substr(j, rakam_sonu(n, j) - j));
        if (v && kdv_orani_gecerli_mi(*v)) {
            if (*v != 0) {
                oran = *v;
                break;
            }
            sifir = true;
        }
        if (j - bas >= 13) break;
    }
    if (!oran && sifir) oran = 0;
    if (!oran) {
        for (std::size_t j = 0; j < n.size() && !oran;) {
            if (!ascii_rakam(n[j])) {
                ++j;
                continue;
            }
            const std::size_t son = rakam_sonu(n, j);
            if (auto v = u32_oku(std::string_view(n).substr(j, son - j)); v && kdv_orani_gecerli_mi(*v)) oran = v;
            j = son;
        }
    }
    if (!oran) return std::nullopt;

    std::vector<Kurus> tutarlar;
    const std::string d = bolunmus_tutarlari_birlestir(rakamlari_duzelt(satir));
    for (auto s : sozcukler(d))
        if (auto t = pozitif_tutar_bul(s)) tutarlar.push_back(*t);
    if (tutarlar.size() < 2) return std::nullopt;
    OkcKdvSatiri k{tutarlar[0], tutarlar[1], *oran};

    std::int64_t carpim;
    if (!__builtin_mul_overflow(k.matrah, static_cast<std::int64_t>(k.oran) * 10, &carpim) &&
        !__builtin_add_overflow(carpim, 500, &carpim)) {
        const std::int64_t beklenen = carpim / 1000;
        if (fark(k.kdv, beklenen) > 3) return std::nullopt;
    }
    return k;
}

// An item line and, when its rate sign was misread, the rate its sign position suggests.
struct OkunanKalem {
    OkcKalemi kalem;
    std::optional<std::uint32_t> oran_adayi;
    bool miktar_sandi = false;           // the rate's word was taken for the quantity
    std::optional<std::string> adaysiz;  // the name without the rate's word, when it was a name word
    friend bool operator==(const OkunanKalem&, const OkunanKalem&) = default;
};

std::optional<OkunanKalem> kalem_oku(std::string_view satir) {
    std::string ayrik;
    ayrik.reserve(satir.size() + 8);
    for (char c : satir) {
        if (c == '*') ayrik += " * ";
        else if (c == '%') ayrik += " %";
        else ayrik.push_back(c);
    }
    const auto s = sozcukler(ayrik);

    std::optional<Kurus> tutar;
    std::size_t tutar_yeri = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (auto t = kuruslu_tutar_oku(s[i])) {
            tutar = t;
            tutar_yeri = i;
        }
    if (!tutar) return std::nullopt;

    OkcKalemi k;
    k.tutar = *tutar;
    std::size_t i = 0;
    if (s.size() >= 2 && sayi_gibi_mi(s[0]) && birim_mi(s[1])) {
        k.miktar = fmt::format("{} {}", s[0], s[1]);
        i = 2;
    }
    std::vector<std::size_t> ad;  // the name's words, by their place in the line
    for (; i < s.size(); ++i) {
        const auto w = s[i];
        if (w == "*" || w.starts_with('%') || kuruslu_tutar_oku(w)) break;
        if (!sayi_gibi_mi(w)) {
            ad.push_back(i);
            continue;
        }
        if (i + 1 < s.size() && birim_mi(s[i + 1])) {
            if (!k.miktar) k.miktar = fmt::format("{} {}", w, s[i + 1]);
            break;
        }
        if (harf_var(w)) ad.push_back(i);
        else if (!k.miktar) k.miktar = std::string(w);
    }
    // The name of the words before the place `son`.
    auto ad_kur = [&](std::size_t son) {
        std::string a;
        for (std::size_t j : ad) {
            if (j >= son) break;
            if (!a.empty()) a.push_back(' ');
            a += s[j];
        }
        return unicode::gecerli_metin(ayraclari_kirp(a));
    };
    k.ad = ad_kur(s.size());
    if (harf_sayisi(k.ad) < 2) return std::nullopt;
    if (k.miktar) k.miktar = unicode::gecerli_metin(*k.miktar);

    for (auto w : s) {
        if (!w.starts_with('%')) continue;
        const std::string r = rakamlari_duzelt(w.substr(1));
        if (auto v = u32_oku(r); v && kdv_orani_gecerli_mi(*v)) {
            k.oran = v;
            break;
        }
    }
    OkunanKalem o{std::move(k), std::nullopt, false, std::nullopt};
    if (o.kalem.oran) return o;
    // The rate stands before the amount, its star set apart ("SÜT 410 *33,00"), now and then
    // with a speck OCR made of nothing between them ("DETERJAN 9620 ( *120,00").
    std::size_t y = tutar_yeri;
    if (y > 0 && s[y - 1] == "*") --y;
    for (int leke = 0; leke < 2 && y >= 2; ++leke) {
        const auto w = s[y - 1];
        if (const auto r = bukulmus_oran(w)) {
            o.oran_adayi = r;
            o.miktar_sandi = o.kalem.miktar == w;
            // Neither the rate's word nor a speck after it is part of the name.
            if (const std::string kalan = ad_kur(y - 1); kalan != o.kalem.ad && harf_sayisi(kalan) >= 2)
                o.adaysiz = kalan;
            break;
        }
        if (unicode::karakter_sayisi(w) != 1 || std::any_of(w.begin(), w.end(), ascii_rakam)) break;
        --y;
    }
    return o;
}

// The rate an item is stored with: its own; else, with `adaylarla`, the one its sign position
// suggests; else the receipt's one VAT line's.
std::optional<std::uint32_t> gecen_oran(const OkunanKalem& k, bool adaylarla, std::span<const OkcKdvSatiri> kdv) {
    if (k.kalem.oran) return k.kalem.oran;
    if (adaylarla && k.oran_adayi) return k.oran_adayi;
    if (kdv.size() == 1) return kdv.front().oran;
    return std::nullopt;
}

// Whether a reading of the items holds: every item has a rate (suggestions taken), the items
// of each rate add up to that rate's VAT lines (base + VAT) rate for rate, and all items to
// the total, each within 2 kuruş.
bool oranlar_tutuyor_mu(std::span<const OkunanKalem> kalemler, std::span<const OkcKdvSatiri> kdv_satirlari,
                        std::optional<Kurus> toplam) {
    if (!toplam || kalemler.empty()) return false;
    std::map<std::uint32_t, __int128> kalem_toplami, satir_toplami;
    __int128 hepsi = 0;
    for (const auto& k : kalemler) {
        const auto oran = gecen_oran(k, true, kdv_satirlari);
        if (!oran) return false;
        kalem_toplami[*oran] += k.kalem.tutar;
        hepsi += k.kalem.tutar;
    }
    if (fark(hepsi, *toplam) > 2) return false;
    for (const auto& s : kdv_satirlari) satir_toplami[s.oran] += __int128(s.matrah) + s.kdv;
    if (kalem_toplami.size() != satir_toplami.size()) return false;
    for (const auto& [oran, t] : kalem_toplami) {
        const auto s = satir_toplami.find(oran);
        if (s == satir_toplami.end() || fark(t, s->second) > 2) return false;
    }
    return true;
}

bool kalem_disi_mi(const std::string& normal) {
    const std::string aralikli = normal + " ";
    return std::any_of(std::begin(kKalemDisi), std::end(kKalemDisi),
                       [&](std::string_view k) { return aralikli.find(k) != std::string::npos; });
}

std::optional<std::uint32_t> islem_adedi_bul(std::span<const std::string> satirlar) {
    for (const auto& satir : satirlar) {
        if (!herhangi_etiket(kalem_normalle(satir), kPosAdet)) continue;
        for (std::size_t j = 0; j < satir.size();) {
            if (!ascii_rakam(satir[j])) {
                ++j;
                continue;
            }
            const std::size_t son = rakam_sonu(satir, j);
            if (auto v = u32_oku(std::string_view(satir).substr(j, son - j)); v && *v != 0) return v;
            j = son;
        }
    }
    return std::nullopt;
}

}  // namespace

bool konumda_eslesir_mi(std::string_view n, std::size_t i, std::string_view m) {
    if (m.empty() || i > n.size() || n.size() - i < m.size()) return false;
    if (n[i] != m[0]) return false;
    // Whole words only: "tid" is no label inside "limited", nor "kart" inside "kartal".
    if ((i > 0 && ascii_harf(n[i - 1])) || (i + m.size() < n.size() && ascii_harf(n[i + m.size()]))) return false;
    int farkli = 0;
    for (std::size_t k = 1; k < m.size(); ++k) {
        const char a = n[i + k], b = m[k];
        if (a == b) continue;
        if (!ascii_harf(a) || !ascii_harf(b) || ++farkli > 1) return false;
    }
    return true;
}

bool etiket_iceriyor_mu(std::string_view n, std::string_view m) {
    if (m.empty() || m.size() > n.size()) return false;
    for (std::size_t i = 0; i + m.size() <= n.size(); ++i)
        if (eslesme_sonu(n, i, m)) return true;
    return false;
}

std::optional<Kurus> etiketli_tutar_bul(std::span<const std::string> satirlar, Etiketler etiketler,
                                       bool bolunmusu_birlestir) {
    for (const auto& satir : satirlar) {
        if (!herhangi_etiket(kalem_normalle(satir), etiketler)) continue;
        std::string d = rakamlari_duzelt(satir);
        if (bolunmusu_birlestir) d = bolunmus_tutarlari_birlestir(d);
        std::vector<std::string> parcalar;
        for (auto s : sozcukler(d))
            if (auto p = tutar_sozcugu_bul(s)) parcalar.push_back(std::move(*p));
        for (auto p = parcalar.rbegin(); p != parcalar.rend(); ++p)
            if (auto t = domain::tutar::tutar_ayristir(*p); t && *t > 0) return *t;
    }
    return std::nullopt;
}

std::optional<std::string> etiketli_deger_bul(std::span<const std::string> satirlar, Etiketler etiketler) {
    // The first run of digits after the label ("Z NO: 0123 EKÜ NO: 0001" is Z 0123); a line
    // whose label has no digit after it is passed over.
    for (const auto& satir : satirlar) {
        if (std::none_of(satir.begin(), satir.end(), ascii_rakam)) continue;
        const auto iz = izli_normalle(satir);
        if (!iz) continue;
        const auto son = etiket_sonu(iz->n, etiketler);
        if (!son) continue;
        if (auto r = ilk_rakamlar(satir, iz->son[*son - 1])) return r;
    }
    return std::nullopt;
}

namespace {

bool rapor_yazili_mi(std::span<const std::string> satirlar, std::string_view etiket) {
    return std::any_of(satirlar.begin(), satirlar.end(),
                       [&](const std::string& s) { return etiket_iceriyor_mu(kalem_normalle(s), etiket); });
}

}  // namespace

bool z_raporu_yazili_mi(std::span<const std::string> satirlar) { return rapor_yazili_mi(satirlar, "z raporu"); }

bool x_raporu_yazili_mi(std::span<const std::string> satirlar) { return rapor_yazili_mi(satirlar, "x raporu"); }

std::optional<std::string> tarih_bul(std::span<const std::string> satirlar) {
    for (const auto& s : satirlar) {
        for (std::size_t i = 0; i + 10 <= s.size(); ++i)
            if (auto t = yazili_tarih(s, i, false)) return t;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (auto t = yazili_tarih(s, i, true); t && (i == 0 || !ascii_rakam(s[i - 1]))) return t;
    }
    return std::nullopt;
}

std::optional<Kurus> kuruslu_tutar_oku(std::string_view sozcuk) {
    std::size_t bas = sozcuk.size();
    for (std::size_t i = 0; i < sozcuk.size();) {
        const std::size_t once = i;
        if (!rakamsi_degil(unicode::sonraki(sozcuk, i))) {
            bas = once;
            break;
        }
        bas = i;
    }
    std::size_t son = bas;
    for (std::size_t i = bas; i < sozcuk.size();) {
        if (!rakamsi_degil(unicode::sonraki(sozcuk, i))) son = i;
    }
    if (bas >= sozcuk.size() || son <= bas) return std::nullopt;
    const std::string d = rakamlari_duzelt(sozcuk.substr(bas, son - bas));
    const auto ilk = d.find_first_of("0123456789");
    if (ilk == std::string::npos) return std::nullopt;
    const auto sonr = d.find_last_of("0123456789");
    const std::string_view p = std::string_view(d).substr(ilk, sonr - ilk + 1);
    const auto isaret = p.find_last_of(".,");
    if (isaret == std::string_view::npos || isaret == 0 || p.size() - isaret - 1 != 2) return std::nullopt;
    if (!ascii_rakam(p[isaret + 1]) || !ascii_rakam(p[isaret + 2])) return std::nullopt;
    for (std::size_t k = 0; k < isaret; ++k)
        if (!ascii_rakam(p[k]) && p[k] != '.' && p[k] != ',') return std::nullopt;
    auto t = domain::tutar::tutar_ayristir(p);
    if (!t || *t <= 0) return std::nullopt;
    return *t;
}

bool sayi_gibi_mi(std::string_view s) {
    const auto ilk = s.find_first_of("0123456789");
    if (ilk == std::string_view::npos) return false;
    const auto son = s.find_last_of("0123456789");
    for (std::size_t i = ilk; i <= son; ++i)
        if (!ascii_rakam(s[i]) && s[i] != '.' && s[i] != ',') return false;
    return true;
}

bool birim_mi(std::string_view sozcuk) {
    const std::string n = kalem_normalle(sozcuk);
    return std::find(std::begin(kBirimler), std::end(kBirimler), n) != std::end(kBirimler);
}

bool harf_mi(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c > 0xA9 && unicode::harf_mi(c));
}

bool kdv_orani_gecerli_mi(std::uint32_t o) { return o == 0 || o == 1 || o == 8 || o == 10 || o == 18 || o == 20; }

std::optional<std::size_t> metin_ara(std::string_view metin, std::string_view aranan) {
    const auto p = metin.find(aranan);
    if (p == std::string_view::npos) return std::nullopt;
    return p;
}

OkcFisi fis_oku(std::span<const std::string> satirlar) {
    OkcFisi f;
    f.toplam = etiketli_tutar_bul(satirlar, kToplam, true);
    f.nakit = etiketli_tutar_bul(satirlar, kNakit);
    f.kart = etiketli_tutar_bul(satirlar, kKart);
    f.tarih = tarih_bul(satirlar);
    f.fis_no = etiketli_deger_bul(satirlar, kFisNo);
    if (!f.fis_no) f.fis_no = fis_kelimesinden_no(satirlar);
    f.z_no = etiketli_deger_bul(satirlar, kZNo);
    f.vkn = etiketli_rakamlar(satirlar, kVkn, [](const std::string& r) {
        return (r.size() == 10 || r.size() == 11) && vergi_no_gecerli(r);
    });

    for (std::size_t i = 0; i < satirlar.size() && i < 3; ++i) {
        const std::string n = kalem_normalle(satirlar[i]);
        if (n.size() < 4 || metin_ara(n, "tarih") || metin_ara(n, "fis") || !harf_var(satirlar[i])) continue;
        f.satici = ilk_karakterler(satirlar[i], 80);
        break;
    }

    for (const auto& s : satirlar)
        if (auto k = kdv_satiri_oku(s)) f.kdv_satirlari.push_back(*k);

    // The items as printed, and with the amounts OCR split joined again.
    auto kalemleri_oku = [&](bool birlestir) {
        std::vector<OkunanKalem> v;
        for (const auto& s : satirlar) {
            const std::string n = kalem_normalle(s);
            if (etiket_iceriyor_mu(n, "toplam") || etiket_iceriyor_mu(n, "topkdv")) break;
            if (kalem_disi_mi(n)) continue;
            if (auto k = birlestir ? kalem_oku(bolunmus_tutarlari_birlestir(s)) : kalem_oku(s)) v.push_back(std::move(*k));
        }
        return v;
    };
    std::vector<OkunanKalem> kalemler = kalemleri_oku(false);
    bool adaylarla = oranlar_tutuyor_mu(kalemler, f.kdv_satirlari, f.toplam);
    if (!adaylarla) {
        auto birlesik = kalemleri_oku(true);
        if (birlesik != kalemler && oranlar_tutuyor_mu(birlesik, f.kdv_satirlari, f.toplam)) {
            kalemler = std::move(birlesik);
            adaylarla = true;
        }
    }
    for (auto& k : kalemler) {
        if (adaylarla && !k.kalem.oran && k.oran_adayi) {
            k.kalem.oran = k.oran_adayi;
            if (k.miktar_sandi) k.kalem.miktar.reset();
            if (k.adaysiz) k.kalem.ad = std::move(*k.adaysiz);
        }
        f.kalemler.push_back(std::move(k.kalem));
    }
    return f;
}

PosGunSonu pos_gun_sonu_oku(std::span<const std::string> satirlar) {
    PosGunSonu p;
    p.toplam = etiketli_tutar_bul(satirlar, kPosToplam, true);
    p.komisyon = etiketli_tutar_bul(satirlar, kPosKomisyon);
    p.net = etiketli_tutar_bul(satirlar, kPosNet);
    p.nakit = etiketli_tutar_bul(satirlar, kPosNakit);
    p.kart = etiketli_tutar_bul(satirlar, kKart);
    p.terminal = terminal_bul(satirlar, kPosTerminal);
    p.tarih = tarih_bul(satirlar);
    p.islem_adedi = islem_adedi_bul(satirlar);
    return p;
}

bool kalem_oranlari_tutuyor_mu(const OkcFisi& fis) {
    std::vector<OkunanKalem> kalemler;
    for (const auto& k : fis.kalemler) kalemler.push_back({k, std::nullopt, false, std::nullopt});
    return oranlar_tutuyor_mu(kalemler, fis.kdv_satirlari, fis.toplam);
}

std::string fis_ozeti_yaz(const OkcFisi& f) {
    return fmt::format("{}{} · {} KDV satırı", f.z_no ? fmt::format("Z {} · ", *f.z_no) : std::string(),
                       f.toplam ? tutar_yazi(*f.toplam) : std::string("—"), f.kdv_satirlari.size());
}

std::string pos_satiri_yaz(const PosGunSonu& p) {
    std::string h;
    if (p.terminal) h += fmt::format("terminal {} · ", *p.terminal);
    if (p.islem_adedi) h += fmt::format("{} işlem · ", *p.islem_adedi);
    h += p.toplam ? tutar_yazi(*p.toplam) : std::string("—");
    if (p.komisyon) h += fmt::format(" · komisyon {}", tutar_yazi(*p.komisyon));
    return h;
}

std::optional<std::string> fisi_denetle(const OkcFisi& f) {
    if (!f.toplam) return "fişte toplam tutar yok";
    if (*f.toplam == 0) return "toplam tutar sıfır";
    if (!f.kdv_satirlari.empty()) {
        Toplam s;
        for (const auto& k : f.kdv_satirlari) {
            s.ekle(k.matrah);
            s.ekle(k.kdv);
        }
        s.bitir();
        if (s.hata) return s.hata;
        if (fark(*f.toplam, s.deger) > 2)
            return fmt::format("KDV satırları toplamı {} ≠ fiş toplamı {}", tutar_yazi(s.deger), tutar_yazi(*f.toplam));
    }
    if (f.nakit && f.kart) {
        Toplam c;
        c.ekle(*f.nakit);
        c.ekle(*f.kart);
        c.bitir();
        if (c.hata) return c.hata;
        if (fark(*f.toplam, c.deger) > 2)
            return fmt::format("ödeme toplamı {} ≠ fiş toplamı {}", tutar_yazi(c.deger), tutar_yazi(*f.toplam));
    }
    return std::nullopt;
}

Kurus kalem_toplami(std::span<const OkcKalemi> kalemler) {
    Kurus s = 0;
    for (const auto& k : kalemler) {
        Kurus y;
        if (__builtin_add_overflow(s, k.tutar, &y) || y < 0) continue;
        s = y;
    }
    return s;
}

std::string tutar_hatasi(bool tasma) {
    return domain::tutar::tutar_hatasi_yaz(tasma ? domain::TutarHatasi::Aralik : domain::TutarHatasi::Negatif);
}

}  // namespace tolva::belge::okc

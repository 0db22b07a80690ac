/*
 * Derives an account pair, a decision and a category for a bank movement from the words of its
 * text, its direction and its amount. siniflandir normalises the text once, then tries its rules
 * in a fixed order and returns at the first that fits, so moving a rule can change results. The
 * word searches depend on the normal form, where each word has one space on both sides. The raw
 * text is used where digits and punctuation matter. What fits no rule is returned as Siniflanmadi
 * without accounts.
 */
#include "tolva/banka/siniflandirma.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "ic.hpp"
#include "tolva/banka/ekstre.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::banka::siniflandirma {

namespace {

using namespace std::string_view_literals;

// Entries in these tables must be written in normal form, lowercase with Turkish letters folded,
// or they could never be found in normalised text. Stems such as "faiz gelir" are meant to match
// longer endings.
constexpr std::array kFaizGeliri{"mevduat faiz"sv, "repo gelir"sv, "faiz tahakkuk"sv,
                                 "brut faiz"sv,    "faiz gelir"sv, "nema"sv};
constexpr std::array kVergiKodlari{"0015"sv, "0003"sv, "1046"sv, "1047"sv, "1048"sv, "0033"sv, "0032"sv};
constexpr std::array kHavaleMasrafi{"havale masraf"sv, "havale ucret"sv, "eft masraf"sv,   "eft ucret"sv,
                                    "fast masraf"sv,   "fast ucret"sv,   "our masraf"sv,   "our ucret"sv,
                                    "swift masraf"sv,  "swift ucret"sv};
constexpr std::array kMasrafKelimeleri{"masraf"sv, "komisyon"sv, "hesap isletim"sv, "uyelik ucret"sv,
                                       "islem ucret"sv};
constexpr std::array kBordroKelimeleri{"maas"sv, "personel"sv, "huzur hakki"sv, "bordro"sv, "aylik odeme"sv};

// In kuruş and inclusive: a fee of exactly 5000 still counts as small.
constexpr std::int64_t kKucukMasrafSiniri = 5000;

SiniflandirmaSonucu hesapli(std::string_view kural, std::string_view borc, std::string_view alacak,
                            Karar karar, Kategori kategori) {
    return {std::string(kural), std::string(borc), std::string(alacak), karar, kategori};
}

SiniflandirmaSonucu hesapsiz(std::string_view kural, Kategori kategori) {
    return {std::string(kural), {}, {}, Karar::HesapYok, kategori};
}

SiniflandirmaSonucu siniflanmadi() { return hesapsiz("B-032", Kategori::Siniflanmadi); }

// Knows lowercase letters only, so it must run after lowercasing; a capital would pass through
// unfolded.
char32_t katla(char32_t c) {
    switch (c) {
        case U'â': return U'a';
        case U'ç': return U'c';
        case U'î':
        case U'ı': return U'i';
        case U'ö': return U'o';
        case U'û':
        case U'ü': return U'u';
        case U'ğ': return U'g';
        case U'ş': return U's';
        default: return c;
    }
}

using unicode::ascii_rakam;

// A social-security registration number: ASCII digits with "-", "." or "/", 20 to 26 digits.
bool uzun_sayi_var_mi(std::string_view metin) {
    for (const auto p : ic::bosluk_parcalari(metin)) {
        if (p.size() >= 2 && (p[0] == 'T' || p[0] == 't') && (p[1] == 'R' || p[1] == 'r')) continue;
        // Counted afresh for each whitespace-separated part, so a number broken up by spaces is
        // not joined.
        std::size_t rakam = 0;
        bool uygun = true;
        for (const char c : p) {
            if (ascii_rakam(c))
                ++rakam;
            else if (c != '-' && c != '.' && c != '/') {
                uygun = false;
                break;
            }
        }
        if (uygun && rakam >= 20 && rakam <= 26) return true;
    }
    return false;
}

bool faiz_geliri_var_mi(std::string_view t) {
    // "nema" must be a whole word, as a prefix search would also accept longer words that merely
    // begin with it.
    for (const auto k : kFaizGeliri)
        if (k == "nema" ? kelime_var_mi(t, k) : parca_var_mi(t, k)) return true;
    return false;
}

std::string sil(std::string_view s, char c) {
    std::string k;
    for (const char x : s)
        if (x != c) k += x;
    return k;
}

// Works out which mark is the decimal one. With a comma present, dots are thousands marks:
// "10.000,00" is read as "10000,00". A single dot with fewer than three digits behind it is
// decimal, as in "12.50"; otherwise dots are dropped, so "10.000" is read as "10000". Marks at
// either end are trimmed first.
std::optional<domain::Kurus> sayi_oku(std::string_view ham) {
    const auto bas = ham.find_first_not_of(",.");
    if (bas == std::string_view::npos) return std::nullopt;
    const auto son = ham.find_last_not_of(",.");
    const std::string_view r = ham.substr(bas, son - bas + 1);
    if (r.find(',') != std::string_view::npos) return tutar_coz(sil(r, '.'), ",");
    const auto nokta = r.find('.');
    if (nokta == std::string_view::npos) return tutar_coz(r, ",");
    if (r.find('.', nokta + 1) == std::string_view::npos && r.size() - nokta - 1 < 3) return tutar_coz(r, ".");
    return tutar_coz(sil(r, '.'), ",");
}

}  // namespace

// Produces the form the word searches need: "EFT Ücreti-No:5" becomes " eft ucreti no 5 ". A run
// of other characters yields one space, and text without letters or digits yields a single space.
std::string metni_normalle(std::string_view metin) {
    const std::string kucuk = unicode::tr_kucuk(metin);
    std::string sonuc = " ";
    bool kelimede = false;
    for (std::size_t i = 0; i < kucuk.size();) {
        const char32_t c = unicode::sonraki(kucuk, i);
        // The combining dot is dropped before the letter test so that it cannot split a word.
        if (c == U'\u0307') continue;
        const char32_t k = katla(c);
        if (unicode::harf_rakam_mi(k)) {
            unicode::ekle(sonuc, k);
            kelimede = true;
        } else if (kelimede) {
            sonuc += ' ';
            kelimede = false;
        }
    }
    if (kelimede) sonuc += ' ';
    return sonuc;
}

// Takes one whitespace-separated part off the front of kalan and returns it normalised. No value
// means the text is used up, while an empty string means a part without letters or digits. A part
// such as "a-b" comes back as "a b", with a space inside.
std::optional<std::string> ilk_kelime(std::string_view& kalan) {
    std::size_t i = 0;
    while (i < kalan.size()) {
        if (const auto n = ic::bosluk_boyu(kalan, i))
            i += n;
        else
            break;
    }
    if (i >= kalan.size()) {
        kalan = {};
        return std::nullopt;
    }
    const std::size_t bas = i;
    while (i < kalan.size() && ic::bosluk_boyu(kalan, i) == 0) ++i;
    const std::string n = metni_normalle(kalan.substr(bas, i - bas));
    kalan.remove_prefix(i);
    if (n.size() <= 2) return std::string();
    return n.substr(1, n.size() - 2);
}

// The spaces around the word make this a whole-word search; t must be in normal form, or words at
// its ends would be missed.
bool kelime_var_mi(std::string_view t, std::string_view kelime) {
    std::string aranan = " ";
    aranan += kelime;
    aranan += ' ';
    return t.find(aranan) != std::string_view::npos;
}

// With only the leading space, the text must start at a word but may end inside one: "kredi" also
// finds "kredisi".
bool parca_var_mi(std::string_view t, std::string_view parca) {
    std::string aranan = " ";
    aranan += parca;
    return t.find(aranan) != std::string_view::npos;
}

bool pos_mu(std::string_view t) {
    return kelime_var_mi(t, "pos") || parca_var_mi(t, "uye isyeri") || parca_var_mi(t, "isyeri no");
}

// Writes sonuc only when it returns true, so the caller can go on to the next rule with the same
// variable.
bool kmh_kurali(SiniflandirmaSonucu& sonuc, std::string_view t) {
    if (!(kelime_var_mi(t, "kmh") || parca_var_mi(t, "kredili mevduat") ||
          parca_var_mi(t, "otomatik ticari kurtaran") || parca_var_mi(t, "ek hesap")))
        return false;
    sonuc = hesapsiz("B-024", Kategori::Kmh);
    return true;
}

bool kredi_kurali(SiniflandirmaSonucu& sonuc, std::string_view t, bool giris) {
    // For incoming money "kredi" alone is not enough; it needs "kullan" beside it, or "rotatif".
    // The accounts are the reverse of a repayment: 102 is debited and 300 credited.
    if (giris) {
        if (!(parca_var_mi(t, "rotatif") || (parca_var_mi(t, "kredi") && parca_var_mi(t, "kullan"))))
            return false;
        sonuc = hesapli("B-023", "102", "300", Karar::OnayBekler, Kategori::KrediAnapara);
        return true;
    }
    if (!(parca_var_mi(t, "kredi") || parca_var_mi(t, "rotatif") || parca_var_mi(t, "bch kapatma") ||
          parca_var_mi(t, "anapara")))
        return false;
    sonuc = hesapli("B-023", "300", "102", Karar::OnayBekler, Kategori::KrediAnapara);
    return true;
}

// Looks for three parts in a row: a number, "TL" or "TRY", and a word starting with "uz".
// "10.000,00 TL üzerinden" gives 1000000 kuruş. Of several such amounts the largest positive one
// is returned.
std::optional<domain::Kurus> belirtilen_tutar(std::string_view metin) {
    const auto ham = ic::bosluk_parcalari(metin);
    std::vector<std::string> normal;
    normal.reserve(ham.size());
    // Keeps one entry for each raw part, empty ones included, so both lists share their indexes.
    for (std::string_view p : ham) normal.push_back(ilk_kelime(p).value_or(""));
    std::optional<domain::Kurus> enbuyuk;
    // Written as i + 2 because subtracting 2 from an unsigned size would wrap for texts of fewer
    // than three parts.
    for (std::size_t i = 0; i + 2 < ham.size(); ++i) {
        const auto r = ham[i];
        if (r.size() < 4 || r.size() > 20) continue;
        if (!std::all_of(r.begin(), r.end(), [](char c) { return ascii_rakam(c) || c == ',' || c == '.'; }))
            continue;
        if (normal[i + 1] != "try" && normal[i + 1] != "tl") continue;
        if (!normal[i + 2].starts_with("uz")) continue;
        const auto x = sayi_oku(r);
        if (x && *x > 0 && (!enbuyuk || *x > *enbuyuk)) enbuyuk = x;
    }
    return enbuyuk;
}

SiniflandirmaSonucu siniflandir(std::string_view metin, std::int64_t kurus, bool giris) {
    if (kurus < 1) return siniflanmadi();
    const std::string t = metni_normalle(metin);
    // Credit-card payments are never classified.
    if (kelime_var_mi(t, "kkh") || parca_var_mi(t, "kredi kart")) return siniflanmadi();
    // Tested before the direction is looked at, because a transfer has 102 on both sides either
    // way.
    if (parca_var_mi(t, "virman")) return hesapli("B-012", "102", "102", Karar::OnayBekler, Kategori::Virman);

    SiniflandirmaSonucu sonuc;
    // Each path for incoming money returns inside this block, so the rules below see outgoing
    // money only.
    if (giris) {
        if (faiz_geliri_var_mi(t)) return hesapli("B-021", "102", "642", Karar::Uygulandi, Kategori::FaizGeliri);
        if (kmh_kurali(sonuc, t) || kredi_kurali(sonuc, t, true)) return sonuc;
        return siniflanmadi();
    }

    // The long number is sought in the raw text, since normalising turns its separators into
    // spaces. The number alone is not enough: a social-security word must be present and the 4b
    // and bag kur words absent.
    if (uzun_sayi_var_mi(metin) && !kelime_var_mi(t, "4b") && !parca_var_mi(t, "bag kur") &&
        !parca_var_mi(t, "bagkur") &&
        (kelime_var_mi(t, "sgk") || parca_var_mi(t, "sicil") || parca_var_mi(t, "sosyal guvenlik") ||
         parca_var_mi(t, "prim") || kelime_var_mi(t, "mosip") || kelime_var_mi(t, "4a")))
        return hesapli("B-026", "361", "102", Karar::OnayBekler, Kategori::Sgk);

    // The first two terms suffice alone, while the broader words need one of the listed codes as a
    // whole word. A "stopaj" text with such a code therefore ends here and does not reach the next
    // rule.
    if (kelime_var_mi(t, "thn") || parca_var_mi(t, "vergi dairesi") ||
        ((parca_var_mi(t, "vergi") || parca_var_mi(t, "stopaj") || parca_var_mi(t, "tahsilat") ||
          kelime_var_mi(t, "kdv")) &&
         std::any_of(kVergiKodlari.begin(), kVergiKodlari.end(), [&](auto k) { return kelime_var_mi(t, k); })))
        return hesapli("B-025", "360", "102", Karar::OnayBekler, Kategori::Vergi);

    if ((parca_var_mi(t, "stopaj") || kelime_var_mi(t, "stpj") || parca_var_mi(t, "gelir vergisi kesinti")) &&
        (parca_var_mi(t, "faiz") || parca_var_mi(t, "mevduat") || parca_var_mi(t, "repo") ||
         kelime_var_mi(t, "nema")))
        return hesapli("B-021", "193", "102", Karar::Uygulandi, Kategori::FaizStopaji);

    const bool pos = pos_mu(t);
    const auto kucuk_masraf = [&](Kategori kategori) {
        return hesapli("B-022", pos ? "760" : "770", "102", Karar::Uygulandi, kategori);
    };
    // Next to an interest or loan word the tax goes to 780 whatever the amount. Otherwise only a
    // small amount is settled here, and a larger one continues through the rules below.
    if (kelime_var_mi(t, "bsmv")) {
        if (parca_var_mi(t, "faiz") || parca_var_mi(t, "kredi") || kelime_var_mi(t, "kmh") ||
            parca_var_mi(t, "anapara"))
            return hesapli("B-023", "780", "102", Karar::Uygulandi, Kategori::Bsmv);
        if (kurus <= kKucukMasrafSiniri) return kucuk_masraf(Kategori::Bsmv);
    }

    // Stands before the loan rule so that "kredi faizi" is booked as interest on 780 and not as
    // principal on 300.
    if (parca_var_mi(t, "faiz") && !tablodan_biri_var_mi(t, kFaizGeliri))
        return hesapli("B-023", "780", "102", Karar::Uygulandi, Kategori::FaizGideri);
    if (kmh_kurali(sonuc, t) || kredi_kurali(sonuc, t, false)) return sonuc;

    // Comes before the general fee words because it has no amount limit: a large "eft masraf" is
    // still classified, which the next rule would refuse.
    if (tablodan_biri_var_mi(t, kHavaleMasrafi))
        return hesapli("B-070", "770", "102", Karar::Uygulandi, Kategori::BankaMasrafi);
    // "ucreti" can also mean wages, so it counts as a fee only when no payroll word is present.
    if (tablodan_biri_var_mi(t, kMasrafKelimeleri) ||
        (kelime_var_mi(t, "ucreti") && !tablodan_biri_var_mi(t, kBordroKelimeleri))) {
        if (kurus <= kKucukMasrafSiniri) return kucuk_masraf(Kategori::BankaMasrafi);
        return siniflanmadi();
    }
    // A fee stated as a share of an amount the text names ("10.000,00 TL üzerinden").
    if (kurus <= kKucukMasrafSiniri) {
        const auto x = belirtilen_tutar(metin);
        // The fee may be at most 5 percent of the named amount: for 10000 kuruş, 500 passes (50000
        // >= 50000) and 501 does not (50000 < 50100). The wide type keeps the product from
        // overflowing.
        if (x && static_cast<__int128>(*x) * 5 >= static_cast<__int128>(kurus) * 100)
            return hesapli("B-096", "770", "102", Karar::Uygulandi, Kategori::BankaMasrafi);
    }
    return siniflanmadi();
}

}  // namespace tolva::banka::siniflandirma

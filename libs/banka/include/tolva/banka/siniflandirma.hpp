#pragma once
// Bank rules: from a movement's text, amount and direction, which rule applies, the account
// pair of its voucher line (the bank side is always "102") and a category. Pure: no settings,
// no chart, no store.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tolva/domain/tutar.hpp"

namespace tolva::banka::siniflandirma {

// What becomes of the rule's account pair.
enum class Karar : std::uint8_t {
    Uygulandi = 0,  // applied
    OnayBekler = 1, // a proposal awaiting approval
    HesapYok = 2,   // no account
};

enum class Kategori : std::uint8_t {
    BankaMasrafi = 0,  // bank charge
    Bsmv = 1,          // BSMV charge
    FaizGeliri = 2,    // interest income
    FaizGideri = 3,    // interest expense
    FaizStopaji = 4,   // withholding on interest
    Virman = 5,        // own-account transfer
    Vergi = 6,         // tax
    Sgk = 7,           // social security
    KrediAnapara = 8,  // loan principal
    Kmh = 9,           // overdraft
    Siniflanmadi = 10, // not classified
};

struct SiniflandirmaSonucu {
    std::string kural;  // five characters: "B-012", "B-021", ...
    std::string borc_hesap;
    std::string alacak_hesap;  // both accounts empty for Karar::HesapYok
    Karar karar = Karar::HesapYok;
    Kategori kategori = Kategori::Siniflanmadi;
    friend bool operator==(const SiniflandirmaSonucu&, const SiniflandirmaSonucu&) = default;
};

// Turkish lower case for I, Turkish letters folded to ASCII, words (runs of letters and
// digits) joined by single blanks with one blank before and after: " eft ucreti 102 ".
// A text without words is " ".
std::string metni_normalle(std::string_view metin);

// The next whitespace-separated token of `kalan`, normalised, without the surrounding blanks;
// `kalan` moves past it. None at the end.
std::optional<std::string> ilk_kelime(std::string_view& kalan);

// Keyword tests on a normalised text: whole word, word prefix, some word prefix of a table,
// and the POS test ("pos", "uye isyeri", "isyeri no").
bool kelime_var_mi(std::string_view t, std::string_view kelime);
bool parca_var_mi(std::string_view t, std::string_view parca);
template <class Tablo>
bool tablodan_biri_var_mi(std::string_view t, const Tablo& tablo) {
    for (std::string_view k : tablo)
        if (parca_var_mi(t, k)) return true;
    return false;
}
bool pos_mu(std::string_view t);

// The overdraft and loan rules: fill the result and return true when they match.
bool kmh_kurali(SiniflandirmaSonucu& sonuc, std::string_view t);
bool kredi_kurali(SiniflandirmaSonucu& sonuc, std::string_view t, bool giris);

// The largest amount the raw text states before "TL/TRY üzerinden", if any.
std::optional<domain::Kurus> belirtilen_tutar(std::string_view metin);

SiniflandirmaSonucu siniflandir(std::string_view metin, std::int64_t kurus, bool giris);

}  // namespace tolva::banka::siniflandirma

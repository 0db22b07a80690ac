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

struct SiniflandirmaSonucu {
    std::string kural;  // five characters: "B-012", "B-021", ...
    std::string borc_hesap;
    std::string alacak_hesap;  // both accounts empty when karar is 2
    std::uint8_t karar = 2;    // 0 applied, 1 proposal awaiting approval, 2 no account
    // 0 bank charge, 1 BSMV charge, 2 interest income, 3 interest expense, 4 withholding on
    // interest, 5 own-account transfer, 6 tax, 7 social security, 8 loan principal,
    // 9 overdraft, 10 not classified.
    std::uint8_t kategori = 10;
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

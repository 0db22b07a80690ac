#pragma once
// The small exact pieces a Zirve write exchanges values with: column readers that turn SQL
// Server values into kuruş, text and integers; the plan's amount texts; text normalising; and
// the read-back comparisons with their difference texts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cerceve/sql.hpp"
#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/sonuc.hpp"
#include "zirve/yazma_hatasi.hpp"

namespace tolva::zirve_yaz {

using domain::Kurus;

// A planned line as the comparison sees it: the simplified account code and both sides.
struct PlanlananSatir {
    std::string hesap_sade;
    Kurus borc = 0;
    Kurus alacak = 0;
};

// A journal line of dbo.yevmiye read back.
struct GeriOkunanSatir {
    std::int64_t refno2 = 0;
    std::string gmkod;  // simplified (`kodu_sadelestir`)
    Kurus borc = 0;     // a NULL amount reads as 0
    Kurus alacak = 0;
    friend bool operator==(const GeriOkunanSatir&, const GeriOkunanSatir&) = default;
};

// Btop and Atop of dbo.fisbil; a NULL total is absent and not compared.
struct BaslikToplamlari {
    std::optional<Kurus> btop;
    std::optional<Kurus> atop;
    friend bool operator==(const BaslikToplamlari&, const BaslikToplamlari&) = default;
};

// A voucher read back: its lines ordered by Refno2 and, when dbo.fisbil has its row, the
// header totals.
struct GeriOkuma {
    std::string fis_no;
    std::vector<GeriOkunanSatir> satirlar;
    std::optional<BaslikToplamlari> baslik_toplamlari;
    friend bool operator==(const GeriOkuma&, const GeriOkuma&) = default;
};

namespace mssql {

// mantissa × 10^(−scale) to the nearest kuruş, halves away from zero (12.345 → 1235);
// none when any step overflows or the result leaves the signed 64-bit range.
std::optional<Kurus> ondalik_kurusa(const zirve::Ondalik& d);

// A line amount: float (double or single precision) rounded to kuruş with saturation (NaN
// gives 0), decimal through `ondalik_kurusa` ("tutar aralık dışında" when it does not fit);
// NULL gives 0; any other type gives ZIRVE-SQL "tutar kolonu okunamadı (tür doğrulanmadı)".
Sonuc<Kurus, ZirveYazmaHatasi> tutar_sutunu_oku(const zirve::SqlSatiri& satir, std::size_t kolon);
// A header total: double precision or decimal; NULL gives none; anything else, single
// precision included, gives ZIRVE-SQL "başlık toplam kolonu okunamadı (tür doğrulanmadı)".
Sonuc<std::optional<Kurus>, ZirveYazmaHatasi> toplam_sutunu_oku(const zirve::SqlSatiri& satir, std::size_t kolon);
// Text trimmed; NULL, a missing column or a value that is not text gives "".
std::string metin_sutunu_oku(const zirve::SqlSatiri& satir, std::size_t kolon);
// The first column as a 64-bit integer from bigint, int, smallint or tinyint; none for NULL,
// another type or a row without columns.
std::optional<std::int64_t> tamsayi_sutunu_oku(const zirve::SqlSatiri& satir);

}  // namespace mssql

// A plan amount text to kuruş: digits, optionally "." and at most two digits; PLAN "tutar
// boş", "tutar biçimi geçersiz: {}" or "tutar aralık dışında: {}" (with the trimmed text).
Sonuc<Kurus, ZirveYazmaHatasi> tutar_coz(std::string_view metin);
// "-0.05", "123.45", "0.00".
std::string kurus_yaz(Kurus k);
// The text without any White_Space character.
std::string bosluklari_sil(std::string_view metin);
// Trimmed, then its first 50 characters (scalar values).
std::string elli_karaktere_kes(std::string_view metin);
// Only the alphabetic and numeric characters, each upper-cased by Turkish rules ("120.a" →
// "120A", "i" → "İ").
std::string kodu_sadelestir(std::string_view metin);

// The first difference of the header totals, or none; an absent total is not compared.
std::optional<std::string> baslik_toplamlarini_denetle(Kurus borc_toplam, Kurus alacak_toplam,
                                                       const std::optional<BaslikToplamlari>& okunan);
// The first difference of the lines (count, then in Refno2 order account, debit, credit per
// line), or none.
std::optional<std::string> satirlari_karsilastir(const std::vector<PlanlananSatir>& planlanan,
                                                 std::vector<GeriOkunanSatir> okunan);

namespace istek {

// The first text unless it is blank after trimming, else the second.
std::string dolu_olani_sec(std::string_view ilk, std::string_view ikinci);
// True only when the member is JSON true.
bool json_mantiksal_alan(const nlohmann::json& govde, std::string_view anahtar);
// The string member trimmed; "" when missing or not a string.
std::string json_metin_alani(const nlohmann::json& govde, std::string_view anahtar);
// The variable's value; none when unset or not valid UTF-8.
std::optional<std::string> ortam_degiskeni_oku(const char* ad);

}  // namespace istek

}  // namespace tolva::zirve_yaz

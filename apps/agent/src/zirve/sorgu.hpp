#pragma once
// Reading from Zirve for a person at the console: one statement typed by the user, shown as
// text, and the column list of one table. Nothing here writes to Zirve or to the store. Every
// call blocks on the connection: run it on the blocking pool.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cerceve/sql.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::zirve {

inline constexpr std::size_t kSorguSatirSiniri = 200;
inline constexpr std::chrono::seconds kSorguSuresi{60};

// A result as the console shows it: "{position}:{name}" per column (none when there are no
// rows) and every cell as text.
struct SorguTablosu {
    std::vector<std::string> basliklar;
    std::vector<std::vector<std::string>> satirlar;
    friend bool operator==(const SorguTablosu&, const SorguTablosu&) = default;
};

// Runs a statement the read-only guard accepted: under a 60 s command time-out, between
// "SET LOCK_TIMEOUT 5000; BEGIN TRANSACTION" and "IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION"
// (the rollback is sent whatever happened, so a write that got past the guard changes
// nothing), reading at most 200 rows of the first result. A cell is its text when the value
// is text, else "" (NULL, numbers, dates, bytes). The client's text on failure, "sorgu 60
// saniyede bitmedi" when the time-out passed.
Sonuc<SorguTablosu, std::string> salt_okunur_calistir(SqlBaglantisi& b, std::string_view sql);

// "schema.table" split at the first "." (the rest, dots included, is the table); a text
// without "." is a table of "dbo". Nothing is trimmed.
struct TabloAdi {
    std::string sema;
    std::string tablo;
    friend bool operator==(const TabloAdi&, const TabloAdi&) = default;
};
TabloAdi tablo_adi_coz(std::string_view metin);

struct KolonBilgisi {
    std::string ad;
    std::string tur;
    std::string nullable;  // "YES" or "NO" as the catalogue gives it
    friend bool operator==(const KolonBilgisi&, const KolonBilgisi&) = default;
};

// The table's columns from information_schema.columns in their order, schema and table passed
// as statement parameters; a table that does not exist gives none. The client's text on
// failure.
Sonuc<std::vector<KolonBilgisi>, std::string> kolonlari_oku(SqlBaglantisi& b, const TabloAdi& tablo);

}  // namespace tolva::zirve

#pragma once
// The chart of accounts in the store: table hesap (one row per account of a firm, firm '' for
// the chart all firms share) and hesap_gosterim (one display text per stored code). Nothing
// here takes a lock or begins a transaction.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/baglanti.hpp"
#include "tolva/domain/hesap.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::db {

// The firm's chart merged with the shared one (a firm's row replaces a shared row of the same
// code) and the display-text table; rows whose code does not parse are left out, and a display
// text for "999" is never loaded. The store's text when a statement or a row read fails: no
// partial chart is returned.
Sonuc<domain::HesapPlani, std::string> hesap_gosterimleri(Baglanti& b, std::string_view firma);

// The chart's generation as the connection sees it now: every write that changes a row of
// hesap or hesap_gosterim, of any firm, gives it a new value in the same transaction.
Sonuc<std::int64_t, std::string> hesap_nesli(Baglanti& b);

// Rows of hesap over every firm and the shared chart.
Sonuc<std::int64_t, std::string> hesap_sayisi(Baglanti& b);

// (code as shown, name) of the firm's and the shared accounts whose stored code, display text
// or name contains `arama` (lower-cased; "%" and "_" act as wildcards; the store folds only
// A-Z), ordered by code, at most `sinir` rows.
Sonuc<std::vector<std::pair<std::string, std::string>>, std::string> hesap_ara(Baglanti& b, std::string_view firma,
                                                                              std::string_view arama,
                                                                              std::int64_t sinir);

// Stores the code's display text (nothing when it has none).
DbSonuc hesap_gosterimi_yaz(Baglanti& b, const domain::HesapKodu& kod);

struct HesapYuklemesi {
    std::int64_t yazilan = 0;
    std::int64_t atlanan = 0;
    friend bool operator==(const HesapYuklemesi&, const HesapYuklemesi&) = default;
};

// Imports chart rows ([code, name, ...]) for the firm (trimmed, upper-cased; '' the shared
// chart), each row its own statement: a row with fewer than two cells, an empty or invalid
// code or a failing write is counted as skipped and the import goes on. Nothing is deleted.
// Appends the activity-log row "{} hesap yüklendi, {} atlandı".
HesapYuklemesi hesap_plani_yukle(Baglanti& b, std::string_view firma,
                                 const std::vector<std::vector<std::string>>& satirlar);

}  // namespace tolva::db

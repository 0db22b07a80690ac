#pragma once
// The rule library's rows in the store.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::db {

// A library row.
struct KutuphaneSatiri {
    std::string kalem_normal;
    std::string hesap;
    std::int64_t guven = 0;
    friend bool operator==(const KutuphaneSatiri&, const KutuphaneSatiri&) = default;
};

// The best row of confidence 70 or more for an item: its exact normal form, else the row
// with the most words all of which the item has (then the higher confidence, then the first
// read). None for an empty normal form or without a candidate; the store's text when the
// word search cannot run.
Sonuc<std::optional<KutuphaneSatiri>, std::string> kutuphane_eslesmeleri(Baglanti& b, std::string_view kalem);

// "select count(*) from kutuphane".
Sonuc<std::int64_t, std::string> kutuphane_sayisi(Baglanti& b);

}  // namespace tolva::db

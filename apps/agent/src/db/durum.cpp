#include <array>

#include "db/db.hpp"

namespace tolva::db {

namespace {

// In the order of the enumeration; the texts are what belge.durum stores.
const std::array<std::string, 9> kAdlar = {
    "Yüklendi",        "Mükerrer",  "Okundu",      "Hazır",     "Kontrol gerekli",
    "Zirve'ye yazıldı", "Onaylandı", "Reddedildi", "Aktarıldı",
};

}  // namespace

const std::string& durum_adi(BelgeDurumu d) { return kAdlar.at(static_cast<std::size_t>(d)); }

std::optional<BelgeDurumu> durum_coz(std::string_view ad) {
    for (std::size_t i = 0; i < kAdlar.size(); ++i)
        if (kAdlar[i] == ad) return static_cast<BelgeDurumu>(i);
    return std::nullopt;
}

}  // namespace tolva::db

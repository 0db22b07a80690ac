#pragma once
// The counts and activity-log rows the status endpoints read.
#include <cstdint>
#include <string>
#include <vector>

#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::db {

// Document counts of the status reply; `yazildi` counts only "Zirve'ye yazıldı", `kalem` the
// learned item dictionary.
struct Sayimlar {
    std::int64_t belge = 0;
    std::int64_t yazildi = 0;
    std::int64_t kontrol = 0;
    std::int64_t kalem = 0;
};

// The four counts, read from one committed state, or the store's error text.
Sonuc<Sayimlar, std::string> sayimlar(Baglanti& b);

struct GunlukSatiri {
    std::string zaman;
    std::string tur;
    std::string mesaj;
};

// The newest `sinir` rows of gunluk, highest id first. Any failure, a column that is not text
// included, is the store's error text.
Sonuc<std::vector<GunlukSatiri>, std::string> gunluk_son_kayitlar(Baglanti& b, std::int64_t sinir);

}  // namespace tolva::db

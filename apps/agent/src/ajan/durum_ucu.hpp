#pragma once
// The two read-only endpoints the web console polls: GET /api/durum (a summary of the
// agent's state) and GET /api/gunluk (the newest activity-log rows).
#include <cstdint>
#include <string>
#include <vector>

#include "ajan/http.hpp"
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

// The four counts, or the error of the first query that fails (the rest are not run).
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

namespace tolva::ajan {

// GET /api/durum. Takes the Zirve lock, then the folder lock (each released before the next),
// then the store lock until the reply is built; 500 "kilit" when one is poisoned. The Zirve
// password is never part of the reply, only whether one is held.
Yanit durum_ucu(AjanDurumu& durum, const Istek& istek);

// GET /api/gunluk: {"kayitlar":[{"mesaj","tur","zaman"}]}, the newest 100 rows first; 500
// "kilit" or the store's error text.
Yanit gunluk_ucu(AjanDurumu& durum, const Istek& istek);

}  // namespace tolva::ajan

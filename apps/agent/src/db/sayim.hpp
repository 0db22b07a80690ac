#pragma once
// The counts and activity-log rows the status endpoints read.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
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

// The counts of one store as last read, for the status polls: the counter rows change only at a
// commit, so a reading stays current until `yazim_sayaci` (ac.hpp) moves. A reading older than
// a second is not handed out either, so that a commit of another process, or of a connection
// not opened through the doors, shows within that second. Safe from any thread; `taze` takes
// no lock and runs no statement.
class SayimKopyasi {
public:
    using An = std::chrono::steady_clock::time_point;

    // The kept reading when it is current at `simdi`.
    std::optional<Sayimlar> taze(An simdi) const;
    // Reads the counts on `b` and keeps them as read at `simdi` (unless `b` is inside a
    // transaction, whose rows other connections may never see); the store's error text.
    Sonuc<Sayimlar, std::string> oku(Baglanti& b, An simdi);

private:
    void koy(const Sayimlar& s, std::uint64_t yazim, An an);

    // Even while the fields hold a whole reading; written by one writer at a time.
    std::atomic<std::uint64_t> sira_{0};
    std::atomic<bool> dolu_{false};
    std::atomic<std::uint64_t> yazim_{0};
    std::atomic<An::rep> an_{0};
    std::atomic<std::int64_t> belge_{0}, yazildi_{0}, kontrol_{0}, kalem_{0};
};

struct GunlukSatiri {
    std::string zaman;
    std::string tur;
    std::string mesaj;
};

// The newest `sinir` rows of gunluk, highest id first. Any failure, a column that is not text
// included, is the store's error text.
Sonuc<std::vector<GunlukSatiri>, std::string> gunluk_son_kayitlar(Baglanti& b, std::int64_t sinir);

}  // namespace tolva::db

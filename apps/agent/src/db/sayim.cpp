/*
 * Reads the status counters and the newest log rows, and keeps the last counters in memory for
 * cheap polling. A caller asks `taze` first and falls back to `oku`, which queries the store and
 * publishes the result through `koy`. The copy is guarded by a sequence number instead of a lock:
 * readers retry when it moved, and a writer that finds another at work gives up.
 */
#include "db/sayim.hpp"

#include <tuple>

#include <fmt/format.h>

#include "db/ac.hpp"
#include "db/db.hpp"

namespace tolva::db {

Sonuc<Sayimlar, std::string> sayimlar(Baglanti& b) {
    // Kept current by triggers (db/ac.cpp), so no table is scanned; one statement reads all four
    // from the same committed state.
    auto k = b.hazirla(
        "select coalesce((select sayi from sayim where ad = 'belge'), 0), "
        "coalesce((select sayi from sayim where ad = 'durum:Zirve''ye yazıldı'), 0), "
        "coalesce((select sayi from sayim where ad = 'durum:Kontrol gerekli'), 0), "
        "coalesce((select sayi from sayim where ad = 'kalem'), 0)");
    if (!k) return hata(std::move(k).hata());
    auto adim = k->adim();
    if (!adim) return hata(std::move(adim).hata());
    auto satir = *adim ? k->satir<std::int64_t, std::int64_t, std::int64_t, std::int64_t>() : std::nullopt;
    if (!satir) return hata(std::string("sayım okunamadı"));
    Sayimlar s;
    std::tie(s.belge, s.yazildi, s.kontrol, s.kalem) = *satir;
    return s;
}

// The write counter is read once, before the fields, and must equal the one stored with the
// reading.
std::optional<Sayimlar> SayimKopyasi::taze(An simdi) const {
    const std::uint64_t yazim = yazim_sayaci();
    for (;;) {
        const std::uint64_t once = sira_.load(std::memory_order_acquire);
        if (once & 1) return std::nullopt;  // a reading is being written: read it again instead
        const bool dolu = dolu_.load(std::memory_order_relaxed);
        const std::uint64_t kendi = yazim_.load(std::memory_order_relaxed);
        const An an{An::duration(an_.load(std::memory_order_relaxed))};
        const Sayimlar s{belge_.load(std::memory_order_relaxed), yazildi_.load(std::memory_order_relaxed),
                         kontrol_.load(std::memory_order_relaxed), kalem_.load(std::memory_order_relaxed)};
        // Keeps the relaxed field loads above ahead of the second load of sira_; a changed number
        // means the fields may mix two readings.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sira_.load(std::memory_order_relaxed) != once) continue;
        // A reading stamped later than `simdi` is refused too: its negative age would otherwise
        // pass the one-second test.
        if (!dolu || kendi != yazim || simdi < an || simdi - an >= std::chrono::seconds(1)) return std::nullopt;
        return s;
    }
}

Sonuc<Sayimlar, std::string> SayimKopyasi::oku(Baglanti& b, An simdi) {
    // Taken before the read: a commit meanwhile leaves the reading marked older than it may be.
    const std::uint64_t yazim = yazim_sayaci();
    auto s = sayimlar(b);
    // Rows seen inside an open transaction may still be rolled back, so they are returned but not
    // shared.
    if (s && !b.islem_icinde()) koy(*s, yazim, simdi);
    return s;
}

void SayimKopyasi::koy(const Sayimlar& s, std::uint64_t yazim, An an) {
    // The exchange to an odd number claims the fields for this writer: 4 becomes 5 while writing
    // and 6 when done.
    std::uint64_t once = sira_.load(std::memory_order_relaxed);
    // Another writer at work: its reading is as good as this one.
    if ((once & 1) || !sira_.compare_exchange_strong(once, once + 1, std::memory_order_acquire)) return;
    // A reader that sees one of the new values below then also sees the odd number at its second
    // check, and discards what it loaded.
    std::atomic_thread_fence(std::memory_order_release);
    yazim_.store(yazim, std::memory_order_relaxed);
    an_.store(an.time_since_epoch().count(), std::memory_order_relaxed);
    belge_.store(s.belge, std::memory_order_relaxed);
    yazildi_.store(s.yazildi, std::memory_order_relaxed);
    kontrol_.store(s.kontrol, std::memory_order_relaxed);
    kalem_.store(s.kalem, std::memory_order_relaxed);
    dolu_.store(true, std::memory_order_relaxed);
    sira_.store(once + 2, std::memory_order_release);
}

Sonuc<std::vector<GunlukSatiri>, std::string> gunluk_son_kayitlar(Baglanti& b, std::int64_t sinir) {
    auto komut = b.hazirla("select zaman, tur, mesaj from gunluk order by id desc limit ?1");
    if (!komut) return hata(std::move(komut).hata());
    komut->bagla(1, sinir);
    std::vector<GunlukSatiri> satirlar;
    for (;;) {
        auto satir = komut->adim();
        if (!satir) return hata(std::move(satir).hata());
        if (!*satir) break;
        // One column that is not text fails the whole call, dropping the rows already collected.
        // The message counts columns from 1.
        for (int k = 0; k < 3; ++k)
            if (!komut->metin_mi(k)) return hata(fmt::format("gunluk satırının {}. kolonu metin değil", k + 1));
        satirlar.push_back({komut->metin(0), komut->metin(1), komut->metin(2)});
    }
    return satirlar;
}

}  // namespace tolva::db

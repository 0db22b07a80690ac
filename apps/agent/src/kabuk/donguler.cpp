/*
 * Runs the agent's background jobs at fixed intervals, each on its own detached thread. The start
 * function reads the periods and hands every thread its own copies of the state and the shared
 * clock. Each thread then sits in one common timing loop that waits on the clock and calls a
 * single-run function. Those functions log failures or drop them and return, so the next due time
 * still comes. The library and backup threads share the store with the rest of the agent through
 * the copied shared pointers.
 */
#include "kabuk/donguler.hpp"

#include <charconv>
#include <cstdlib>
#include <thread>

#include "bakim/guncelleme.hpp"
#include "cerceve/kayit.hpp"
#include "db/yedek.hpp"
#include "bakim/yedek_ucu.hpp"
#include "muhasebe/kutuphane.hpp"
#include "tolva/ortak/ortam.hpp"

namespace tolva::ajan {

namespace {

class GercekSaat final : public DonguSaati {
public:
    An simdi() override { return std::chrono::steady_clock::now(); }
    // A time already past returns at once, which lets overdue runs follow each other without a
    // pause.
    bool bekle(An an) override {
        std::this_thread::sleep_until(an);
        return true;
    }
};

}  // namespace

std::shared_ptr<DonguSaati> gercek_dongu_saati() {
    static auto saat = std::make_shared<GercekSaat>();
    return saat;
}

// The period must not be 0: every due time would then equal the start and the loop would spin.
// With 900 s and a first run lasting 2000 s, that run ends at 2900, the runs due at 1800 and 2700
// follow at once if short, and the next waits for 3600.
void periyodik_calis(DonguSaati& saat, std::uint64_t periyot_sn, const std::function<void()>& calistir) {
    // The cap keeps the sum below from overflowing when seconds become the clock's finer ticks.
    const auto periyot = std::chrono::seconds(std::min(periyot_sn, kEnUzunPeriyotSn));
    const auto baslangic = saat.simdi();
    // Due times stay at whole periods from the start; a late run is not moved.
    for (std::uint64_t k = 1;; ++k) {
        if (!saat.bekle(baslangic + periyot * static_cast<std::int64_t>(k))) return;
        calistir();
    }
}

void yedek_calistir(Kilitli<db::Baglanti>& db, const std::filesystem::path& klasor) {
    // Held until the function returns, so other users of this connection wait for the whole
    // backup.
    auto baglanti = db.kilitle();
    if (!baglanti) return;
    auto sonuc = db::yedekle(**baglanti, klasor);
    if (sonuc)
        olay().info("otomatik yedek alindi dosya={} boyut={}", sonuc->yol.string(), sonuc->boyut);
    else
        olay().warn("otomatik yedek alinamadi hata={}", sonuc.hata());
}

void kutuphane_senkron_calistir(const AjanDurumu& durum) { kutuphane::arka_plan_senkronu(durum); }

void guncelleme_kontrol_calistir(const std::filesystem::path& db_yolu) {
    auto m = guncelleme::manifest_al(guncelleme::manifest_adresi());
    if (!m) {
        olay().debug("guncelleme kontrolu atlandi hata={}", m.hata());
        return;
    }
    if (!guncelleme::guncelleme_durumu(*m).yeni) return;
    // Only downloaded: installing waits for a person.
    auto s = guncelleme::paket_indir(guncelleme::indirme_istegi(*m, db_yolu));
    if (s)
        olay().info("guncelleme indirildi (arka plan) surum={} boyut={}", s->surum, s->boyut);
    else
        olay().warn("guncelleme indirilemedi hata={}", s.hata());
}

void kutuphane_senkron_dongusu(AjanDurumu durum, std::uint64_t periyot_sn, std::shared_ptr<DonguSaati> saat) {
    periyodik_calis(*saat, periyot_sn, [&] { kutuphane_senkron_calistir(durum); });
}

void guncelleme_dongusu(std::filesystem::path db_yolu, std::uint64_t periyot_sn, std::shared_ptr<DonguSaati> saat) {
    periyodik_calis(*saat, periyot_sn, [&] { guncelleme_kontrol_calistir(db_yolu); });
}

void yedek_dongusu(std::shared_ptr<Kilitli<db::Baglanti>> db, std::filesystem::path klasor,
                   std::uint64_t periyot_sn, std::shared_ptr<DonguSaati> saat) {
    periyodik_calis(*saat, periyot_sn, [&] { yedek_calistir(*db, klasor); });
}

BaslayanDongular donguleri_baslat(const AjanDurumu& durum, std::shared_ptr<DonguSaati> saat) {
    BaslayanDongular b;
    const auto senkron = periyot_oku("TOLVA_SENKRON_SN", 900);
    if (senkron == 0) {
        olay().info("arka plan kutuphane senkronu kapali (TOLVA_SENKRON_SN=0)");
    } else {
        std::thread(kutuphane_senkron_dongusu, durum, senkron, saat).detach();
        b.kutuphane = true;
    }
    const auto guncelleme = periyot_oku("TOLVA_GUNCELLEME_SN", 21600);
    // Only the key's presence is tested here; without it no update thread starts, whatever the
    // period.
    if (guncelleme != 0 && ortam::oku("TOLVA_ACIK_ANAHTAR")) {
        std::thread(guncelleme_dongusu, durum.db_yolu, guncelleme, saat).detach();
        b.guncelleme = true;
    }
    auto klasor = yedek_klasoru(durum.db_yolu);
    const auto yedek = periyot_oku("TOLVA_YEDEK_SN", 86400);
    if (yedek != 0) {
        std::thread(yedek_dongusu, durum.db, klasor, yedek, saat).detach();
        b.yedek = true;
    }
    return b;
}

}  // namespace tolva::ajan

#pragma once
// The interval loops: rule-library sync, update check and backup. Each runs first one period
// after it starts, then at every further whole period; runs that fell due while one was
// still going are made up one after another without waiting. No failure stops a loop.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cerceve/cikis.hpp"
#include "cerceve/durum.hpp"
#include "cerceve/periyot.hpp"

namespace tolva::ajan {

// Periods above this count as this (about 30 years).
inline constexpr std::uint64_t kEnUzunPeriyotSn = 946'080'000;

// The clock of the loops; tests give one that they move by hand.
class DonguSaati {
public:
    using An = std::chrono::steady_clock::time_point;
    virtual ~DonguSaati() = default;
    virtual An simdi() = 0;
    // Returns once `an` has come; false when the loop is to end (never for the real clock).
    virtual bool bekle(An an) = 0;
};
std::shared_ptr<DonguSaati> gercek_dongu_saati();


// Calls `calistir` at start + k·periyot for k = 1, 2, ... until the clock says to end.
void periyodik_calis(DonguSaati& saat, std::uint64_t periyot_sn, const std::function<void()>& calistir);

// One backup run: takes the store lock (poisoned: ends silently), backs up into `klasor`
// and logs the outcome.
void yedek_calistir(Kilitli<db::Baglanti>& db, const std::filesystem::path& klasor);
// One rule-library sync run.
void kutuphane_senkron_calistir(const AjanDurumu& durum);
// One update-check run (takes no lock; the download folder is beside the store).
void guncelleme_kontrol_calistir(const std::filesystem::path& db_yolu);

// The three loops; each returns only when its clock ends it.
void kutuphane_senkron_dongusu(AjanDurumu durum, std::uint64_t periyot_sn, std::shared_ptr<DonguSaati> saat);
void guncelleme_dongusu(std::filesystem::path db_yolu, std::uint64_t periyot_sn, std::shared_ptr<DonguSaati> saat);
void yedek_dongusu(std::shared_ptr<Kilitli<db::Baglanti>> db, std::filesystem::path klasor,
                   std::uint64_t periyot_sn, std::shared_ptr<DonguSaati> saat);

struct BaslayanDongular {
    bool kutuphane = false;
    bool guncelleme = false;
    bool yedek = false;
};
// Reads TOLVA_SENKRON_SN (900), TOLVA_GUNCELLEME_SN (21600, only with TOLVA_ACIK_ANAHTAR
// set) and TOLVA_YEDEK_SN (86400) and starts each loop that is not switched off (0) on a
// detached thread of its own, in that order.
BaslayanDongular donguleri_baslat(const AjanDurumu& durum,
                                  std::shared_ptr<DonguSaati> saat = gercek_dongu_saati());

}  // namespace tolva::ajan

#pragma once
// The declaration calendar's update and listing jobs. Both run on the blocking pool on their
// own connection; neither takes the shared connection's lock.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kontrol/rapor.hpp"
#include "tolva/kontrol/girdi.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::kontrol_uclari {

using kontrol::girdi::TakvimAnahtari;
using kontrol::girdi::TakvimDegisikligi;
using kontrol::girdi::TakvimGirdisi;
using kontrol::girdi::TatilGirdisi;

// Checks every row and brings it into its stored form; the first failure's message.
Sonuc<TakvimDegisikligi, std::string> takvim_degisikligi_dogrula(const TakvimDegisikligi& ham);

struct TakvimKaydi {
    std::int64_t silinen_takvim = 0;
    std::int64_t silinen_tatil = 0;
    std::int64_t yazilan_takvim = 0;
    std::int64_t yazilan_tatil = 0;
};
// Deletes then upserts, in one transaction; the store's message after a rollback.
Sonuc<TakvimKaydi, std::string> takvim_kaydet(const std::filesystem::path& db_yolu, const TakvimDegisikligi& d);

struct TakvimSorgusu {
    std::string firma;
    std::string arama;
    std::string sirala;
    std::string yon;
    std::int64_t sayfa = 1;   // 1 or more
    std::int64_t boyut = 50;  // 1 to 200
    std::optional<std::string> bugun;
};
// {boyut, kayitlar, sayfa, tatiller, toplam}.
Sonuc<json::Json, KontrolUcuHatasi> takvim_listele(const std::filesystem::path& db_yolu, const TakvimSorgusu& s);

}  // namespace tolva::kontrol_uclari

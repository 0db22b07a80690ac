#pragma once
// Balance reconciliation of statements: does opening plus movements give closing, were rows
// skipped, does the header period make sense and hold the movements, and does each account's
// chain of statements run on without gaps, overlaps or carry-over differences. Pure.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/banka/ekstre.hpp"

namespace tolva::banka::mutabakat {

// Days since 1970-01-01 (proleptic Gregorian) of a text that begins with a valid
// "YYYY-MM-DD" (as `iso_tarih_coz` reads it); none otherwise.
std::optional<std::int64_t> gun_sayisi(std::string_view metin);

enum class DonemTesti : std::uint8_t { Kullanilamaz, Icinde, Disinda };

// Unusable when either end of the period has no day number.
DonemTesti donem_icinde_mi(std::int64_t gun, const Donem& donem);

enum class BulguTuru : std::uint8_t {
    BakiyeYok,
    NetTasma,
    AcilisTasma,
    BakiyeFarki,
    AtlananSatir,
    DonemKullanilamaz,
    SifirTutar,
    GecersizTarih,
    BaslikYanlis,
    DonemDisi,
    HesapNoYok,
    TarihEksik,
    Bosluk,
    Cakisma,
    DevirBakiyesiEksik,
    DevirFarki,
};

struct MutabakatBulgusu {
    std::size_t ekstre = 0;  // index of the statement in the set
    std::string hesap_no;
    BulguTuru tur = BulguTuru::BakiyeYok;
    std::string kural;
    std::uint8_t onem = 0;  // 0 bilgi, 1 uyari, 2 yuksek
    std::string mesaj;
    friend bool operator==(const MutabakatBulgusu&, const MutabakatBulgusu&) = default;
};

MutabakatBulgusu bulgu_olustur(std::size_t ekstre, std::string_view hesap_no, BulguTuru tur, std::string_view kural,
                               std::uint8_t onem, std::string mesaj);

// The checks of one statement (index `ekstre` of its set), in their fixed order.
std::vector<MutabakatBulgusu> ekstre_denetle(const EkstreOzeti& ozet, std::size_t ekstre);

// The carry-over chains over the whole set; only the findings about statements from index
// `yeni_bas` on are kept. An overlap says the same movements are taken once ("…; aynı
// hareketler tek kez alınır") unless `iki_kez` marks its statement: one that kept a movement
// another document holds too (by statement index; missing entries count as false).
std::vector<MutabakatBulgusu> devir_zinciri(const std::vector<EkstreOzeti>& set, std::size_t yeni_bas,
                                            const std::vector<bool>& iki_kez = {});

// The checks of every new statement (index `yeni_bas` on), then the kept chain findings.
std::vector<MutabakatBulgusu> mutabakat_denetle(const std::vector<EkstreOzeti>& set, std::size_t yeni_bas,
                                                const std::vector<bool>& iki_kez = {});

}  // namespace tolva::banka::mutabakat

#pragma once
// The tables that the compliance checks own (beyanname_takvimi, resmi_tatil, kontrol_girdi; the
// store's schema makes them), with their opener, readers and writers. Each report, calendar
// listing and calendar update runs on its own connection opened here; no lock of the agent is
// taken.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/baglanti.hpp"
#include "tolva/kontrol/takvim.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::kontrol_uclari {

using kontrol::takvim::HamTakvimSatiri;
using kontrol::takvim::TatilSatiri;

// A new connection through the store's door (db::baglan); the store's message on failure.
Sonuc<db::Baglanti, std::string> kontrol_veritabani_ac(const std::string& yol);

// Every holiday row ordered by date; a NULL or non-text column is an error too.
Sonuc<std::vector<TatilSatiri>, std::string> tatilleri_oku(db::Baglanti& b);

// The next raw row of a running select of the five calendar columns; none at the end.
Sonuc<std::optional<HamTakvimSatiri>, std::string> takvim_satiri_oku(db::Komut& k);

// The rows of a firm (empty: all) and period text (empty: all), ordered by firma, tur, donem.
Sonuc<std::vector<HamTakvimSatiri>, std::string> rapor_takvim_satirlari(db::Baglanti& b, std::string_view firma,
                                                                       std::string_view donem);

// Whether the calendar holds any row at all.
Sonuc<bool, std::string> takvimde_satir_var_mi(db::Baglanti& b);

// The kept input text; none when there is no row or the read fails.
std::optional<std::string> kayitli_girdi_oku(db::Baglanti& b, std::string_view firma, std::string_view donem,
                                             std::string_view anahtar);
// Inserts or replaces the kept input with the local time now ("%Y-%m-%d %H:%M:%S").
db::DbSonuc kayitli_girdi_yaz(db::Baglanti& b, std::string_view firma, std::string_view donem,
                              std::string_view anahtar, std::string_view govde);

}  // namespace tolva::kontrol_uclari

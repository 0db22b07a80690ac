#pragma once
// The declaration calendar: a stored row evaluated against the official holidays (kind,
// period, due date moved to a working day, follow-up state), its JSON form, and the report's
// section "beyanname".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/kontrol/kontrol.hpp"
#include "tolva/kontrol/rapor.hpp"
#include "tolva/kontrol/tarih_donem.hpp"
#include "tolva/ortak/json.hpp"

namespace tolva::kontrol::takvim {

// The five text columns of a `beyanname_takvimi` row, as stored.
struct HamTakvimSatiri {
    std::string firma, tur, donem, son_gun, durum;
};
// The three texts of a `resmi_tatil` row.
struct TatilSatiri {
    std::string tarih, tur, ad;
};

// The stored follow-up texts of a calendar row; exact match only.
enum class SaklananTakipDurumu : std::uint8_t { Bekliyor, BeyannameVar, TahakkukVar, Tamam, Beklenmiyor, Okunamadi };
std::optional<SaklananTakipDurumu> saklanan_durum_coz(std::string_view metin);

struct TakvimSatiri {
    std::string firma;
    BeyannameTuru tur;
    tarih_donem::Donem donem;
    std::optional<KontrolTarihi> son_gun;  // the row's own due date
    KontrolTarihi etkin_son_gun;
    bool bekleniyor = true;
    bool beyanname_var = false;
    bool tahakkuk_var = false;
    bool okunamadi = false;
};

// The legal due date of a kind and period (before the move to a working day).
Sonuc<KontrolTarihi, KontrolHatasi> yasal_son_gun(BeyannameTuru tur, const tarih_donem::Donem& donem);

// Rows whose date does not read are left out; a later row for a date replaces an earlier one.
TatilHaritasi tatil_haritasi(const std::vector<TatilSatiri>& tatiller);
// The evaluated row, or the text of the first failure.
Sonuc<TakvimSatiri, std::string> takvim_satiri_coz(const HamTakvimSatiri& ham, const TatilHaritasi& tatiller);
// {durum, donem, etkin_son_gun, firma, hata, kaydirildi, son_gun, takip, tur}; never fails.
json::Json takvim_degerlendir(const HamTakvimSatiri& ham, const TatilHaritasi& tatiller, const KontrolTarihi& bugun);

// The section from the rows the report selected and all holiday rows. An empty row list gives
// the section with nothing to check; `baska_satir_var` says the calendar holds rows of other
// firms or periods only, so its text names this firm and period instead of an empty table.
rapor::RaporBolumu beyanname_bolumu(const std::vector<HamTakvimSatiri>& satirlar,
                                    const std::vector<TatilSatiri>& tatiller, const KontrolTarihi& bugun,
                                    std::uint8_t saat, bool baska_satir_var = false);

}  // namespace tolva::kontrol::takvim

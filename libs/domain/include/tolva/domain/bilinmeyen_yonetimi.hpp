#pragma once
// The placeholder account "999" (an account not yet known) and the counter-account check.
#include <string_view>

#include "tolva/domain/hata.hpp"
#include "tolva/domain/hesap.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::domain::bilinmeyen_yonetimi {

// True when the stored form is exactly "999" (99901 is an ordinary account).
bool bilinmeyen_mi(std::string_view kod);
// The account "999" without display text.
HesapKodu bilinmeyen_hesap();
// `HesapBelirsiz` when the stored form is exactly "999".
Sonuc<void, KuralHatasi> bilinmeyen_hatasi(std::string_view kod);
// A counter account: main account 320 gives `HesapTuruGecersiz`, main account 999 (any code
// beginning with 999) `HesapBelirsiz`.
Sonuc<void, KuralHatasi> karsi_hesap_denetle(const HesapKodu& kod);

}  // namespace tolva::domain::bilinmeyen_yonetimi

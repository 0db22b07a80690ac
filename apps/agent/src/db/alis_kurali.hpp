#pragma once
// The store statements of the purchase rules that the document records do not cover.
#include <cstdint>
#include <string_view>
#include <vector>

#include "db/baglanti.hpp"
#include "tolva/domain/fis_yapisi.hpp"
#include "tolva/domain/tutar.hpp"

namespace tolva::db {

// Sets the currency columns of one planned line; no such line changes nothing.
DbSonuc satir_dovizi_yaz(Baglanti& b, std::string_view belge_id, std::int64_t sira, std::int64_t doviz_kodu,
                         domain::Kurus doviz_kurus);

// Removes the document's lines that the purchase rules wrote (rule ids K-025..., K-021...,
// K-043...); lines of other rules and lines without a rule id stay.
DbSonuc kurallu_satirlari_sil(Baglanti& b, std::string_view belge_id);

// Dates of the full-day official holidays (resmi_tatil.tur 'tam') in date order; a date that
// does not parse is skipped, a failed read gives an empty list.
std::vector<domain::Tarih> tam_gun_tatilleri(Baglanti& b);

}  // namespace tolva::db

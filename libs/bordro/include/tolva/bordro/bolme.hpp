#pragma once
// Division of one amount over day counts in whole kuruş.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tolva/bordro/hata.hpp"
#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::bordro::bolme {

// The split error: "bölme girdisi geçersiz: {metin}" ("gün dağılımı boş", ...).
BordroHatasi bolme_hatasi(std::string metin);

// One share per day count, each ≥ 0, adding up to `tutar` exactly. All but the last share
// are rounded half up and the last takes the rest; when that rest would be negative, every
// share is floored and the missing kuruş go one each to the largest remainders (lowest index
// first on a tie). Products are exact in 128 bits.
Sonuc<std::vector<domain::Kurus>, BordroHatasi> gune_bol(domain::Kurus tutar,
                                                          std::span<const std::int64_t> gunler);

}  // namespace tolva::bordro::bolme

/*
 * Marks an account's origin: rule code K-025 gives "kural:K-025".
 */
#include "muhasebe/baglama_banka.hpp"

namespace tolva::baglama_banka {

std::string kural_kaynagi(std::string_view kod) { return "kural:" + std::string(kod); }

}  // namespace tolva::baglama_banka

#pragma once
// The approval routes: approve/reject/undo, history, bulk approval, approval settings.
#include <vector>

#include "cerceve/rota.hpp"

namespace tolva::ajan {

std::vector<Rota> onay_rotalari();

}  // namespace tolva::ajan

#pragma once
// The compliance routes: the check report and the declaration calendar.
#include <vector>

#include "cerceve/rota.hpp"

namespace tolva::ajan {

std::vector<Rota> kontrol_rotalari();

}  // namespace tolva::ajan

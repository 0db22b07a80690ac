#pragma once
// The routes of the maintenance folder (update; diagnostics and support).
#include <vector>

#include "cerceve/rota.hpp"

namespace tolva::ajan {

std::vector<Rota> bakim_rotalari();

}  // namespace tolva::ajan

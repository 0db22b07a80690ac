#pragma once
// The shell's own routes: the console page, status, firms and firm locks, activity log, backup.
#include <vector>

#include "cerceve/rota.hpp"

namespace tolva::ajan {

std::vector<Rota> kabuk_rotalari();

}  // namespace tolva::ajan

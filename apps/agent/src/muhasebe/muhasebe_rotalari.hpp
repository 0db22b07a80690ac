#pragma once
// The accounting side's routes: dictionary, rule settings, rate table, chart, rule library, plans, export, default accounts.
#include <vector>

#include "cerceve/rota.hpp"

namespace tolva::ajan {

std::vector<Rota> muhasebe_rotalari();

}  // namespace tolva::ajan

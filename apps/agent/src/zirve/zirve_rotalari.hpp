#pragma once
// The Zirve routes: connection settings, connection test, databases, tables.
#include <vector>

#include "cerceve/rota.hpp"

namespace tolva::ajan {

std::vector<Rota> zirve_rotalari();

}  // namespace tolva::ajan

#pragma once
// The intake's routes: document lists and records, the scan and re-reading.
#include <vector>

#include "cerceve/rota.hpp"

namespace tolva::ajan {

std::vector<Rota> belge_isle_rotalari();

}  // namespace tolva::ajan

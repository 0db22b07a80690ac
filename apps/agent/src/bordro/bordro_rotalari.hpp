#pragma once
// The payroll routes: gross to net, and the month's accrual vouchers in their own route group.
#include <vector>

#include "cerceve/rota.hpp"

namespace tolva::ajan {

std::vector<Rota> bordro_rotalari();

}  // namespace tolva::ajan

#pragma once
// The routes of the integrations group that are written so far: the catalogue, the credentials, the
// e-invoice fetch, the ERP send and the MASAK check.
#include <vector>

#include "cerceve/rota.hpp"

namespace tolva::ajan {

std::vector<Rota> entegrasyon_rotalari();

}  // namespace tolva::ajan

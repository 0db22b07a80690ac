#pragma once
// POST /api/entegrasyon/entegrator/cek: checks the request and the integrator record, builds
// the connector, takes the one-fetch flag and starts the run; answers 202 at once.
#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"

namespace tolva::entegrasyon::cekim {

ajan::Yanit cekimi_baslat(ajan::AjanDurumu& durum, const ajan::Istek& istek);

}  // namespace tolva::entegrasyon::cekim

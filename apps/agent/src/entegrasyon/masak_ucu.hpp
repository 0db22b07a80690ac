#pragma once
// POST /api/masak/kontrol: the MASAK check of one customer, answered with the findings and the
// report draft, or with the draft alone as a file to download.
#include "cerceve/http.hpp"

namespace tolva::entegrasyon::masak {

ajan::Yanit masak_kontrol_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);

}  // namespace tolva::entegrasyon::masak

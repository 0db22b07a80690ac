#pragma once
// The update endpoints: GET /api/guncelleme, POST /api/guncelleme/indir and /kur.
#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"

namespace tolva::ajan {

Yanit guncelleme_ucu(AjanDurumu& durum, const Istek& istek);
Yanit guncelleme_indir_ucu(AjanDurumu& durum, const Istek& istek);
Yanit guncelleme_kur_ucu(AjanDurumu& durum, const Istek& istek);

}  // namespace tolva::ajan

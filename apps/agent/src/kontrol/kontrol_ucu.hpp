#pragma once
// Handlers of the compliance routes: the report (GET and POST /api/kontrol/rapor) and the
// declaration calendar (GET and PUT /api/kontrol/takvim).
#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"
#include "kontrol/rapor.hpp"

namespace tolva::kontrol_uclari {

// 400 with the message for bad input, the shared 500 reply for an internal failure.
ajan::Yanit hata_yaniti(const KontrolUcuHatasi& h);

ajan::Yanit rapor_getir_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);
ajan::Yanit rapor_olustur_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);
ajan::Yanit takvim_listele_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);
ajan::Yanit takvim_guncelle_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);

}  // namespace tolva::kontrol_uclari

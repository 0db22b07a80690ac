#pragma once
// GET, PUT and DELETE /api/entegrasyon/{ad}/kimlik, and the catalogue GET /api/entegrasyon.
#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"

namespace tolva::entegrasyon {

ajan::Yanit kimlik_durumu_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);
ajan::Yanit kimlik_kaydet_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);
ajan::Yanit kimlik_sil_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);
ajan::Yanit entegrasyonlari_listele(ajan::AjanDurumu& durum, const ajan::Istek& istek);

}  // namespace tolva::entegrasyon

#pragma once
// Handlers of the console's Zirve reading and of learning supplier accounts from Zirve's
// ledger. All three run SQL on Zirve, so they answer only this computer.
#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"

namespace tolva::ajan {

// POST /api/zirve/sorgu {sql}: {basliklar, satirlar} or, refused or failed, both empty with
// `hata`.
Yanit zirve_sorgu_ucu(AjanDurumu& durum, const Istek& istek);
// POST /api/zirve/kolonlar {tablo}: {kolonlar: [{ad, tur, nullable}]} or empty with `hata`.
Yanit zirve_kolonlar_ucu(AjanDurumu& durum, const Istek& istek);
// POST /api/zirve/gecmis-ogren {firma?}: {durum "ogrenildi", okunan, yazilan}, or {durum
// "hata", mesaj} when Zirve cannot be used; 500 with the store's text when the replacement
// fails (the earlier rows kept).
Yanit zirve_gecmis_ogren_ucu(AjanDurumu& durum, const Istek& istek);

}  // namespace tolva::ajan

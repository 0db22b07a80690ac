#pragma once
// The chart-of-accounts endpoints. The chart itself (loading `HesapPlani`, search, display
// texts, import) is in db/hesap.hpp.
#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"
#include "db/hesap.hpp"

namespace tolva::ajan {

// GET /api/hesap and /api/hesap-plani: {adet, kayitlar: [{ad, kod}]} with `adet` every row of
// the store's charts and at most 200 accounts of the firm `firma` and the shared chart that
// match `arama`. Other list-query keys are accepted and ignored. Holds the store lock.
Yanit hesap_plani_ucu(AjanDurumu& durum, const Istek& istek);

// POST /api/hesap and /api/hesap-plani, body {satirlar: [[kod, ad, ...], ...], firma?}:
// {atlanan, yazilan}. Holds the store lock for the whole import.
Yanit hesap_plani_yukle_ucu(AjanDurumu& durum, const Istek& istek);

}  // namespace tolva::ajan

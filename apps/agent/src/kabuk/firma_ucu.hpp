#pragma once
// The firm endpoints: the firm list, adding a firm, and the firm locks.
#include <string>

#include "cerceve/ajan_adi.hpp"
#include "cerceve/http.hpp"

namespace tolva::ajan {


// GET /api/firma: {"kayitlar":[{"ad","kod"}]}; 500 with the store's text.
Yanit firmalar_ucu(AjanDurumu& durum, const Istek& istek);
// POST /api/firma {kod, ad?}: {"durum":"eklendi","kod"}; 400 "firma kodu 2-20 karakter olmalı"
// or the store's text.
Yanit firma_ekle_ucu(AjanDurumu& durum, const Istek& istek);
// POST /api/kilit {firma, dakika?}: {"dakika","durum":"kilitli","firma","sahip"}; 409 with
// the refusal or the store's text.
Yanit kilit_al_ucu(AjanDurumu& durum, const Istek& istek);
// GET /api/kilit/{firma}: {"kilitli":false} or {"bitis","kilitli":true,"sahip"}.
Yanit kilit_durumu_ucu(AjanDurumu& durum, const Istek& istek);
// DELETE /api/kilit/{firma}: {"durum":"birakildi","firma"} once no lock stands (none was
// there, it had expired, or it was this agent's); 409 with the lock's refusal while another
// owner's lock runs; 500 with the store's text.
Yanit kilit_birak_ucu(AjanDurumu& durum, const Istek& istek);

}  // namespace tolva::ajan

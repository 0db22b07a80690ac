#pragma once
// POST /api/zirve/yaz-onizle and /api/zirve/yaz, from this computer only: thin frames around
// the write request. The write passes the transfer gate for "zirve" first and, once the
// voucher is in Zirve, records the transfer.
#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"

namespace tolva::ajan {

Yanit zirve_yaz_onizle_ucu(AjanDurumu& durum, const Istek& istek);
Yanit zirve_yaz_ucu(AjanDurumu& durum, const Istek& istek);

}  // namespace tolva::ajan

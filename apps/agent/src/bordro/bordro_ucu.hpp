#pragma once
// The payroll endpoints: gross to net for the console, and the month's accrual vouchers for
// local clients.
#include <vector>

#include "cerceve/http.hpp"
#include "cerceve/durum.hpp"

namespace tolva::bordro_uclari {

// POST /api/bordro: one employee's month from the gross wage; stores nothing.
ajan::Yanit bordro_hesapla_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);

// POST /api/bordro/mahsup: the builder's JSON, or with `bicim` and ready vouchers the export
// file. Only from this computer; stores nothing.
ajan::Yanit mahsup_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);

}  // namespace tolva::bordro_uclari

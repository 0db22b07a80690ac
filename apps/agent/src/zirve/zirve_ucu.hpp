#pragma once
// Handlers of the Zirve read endpoints (connection test, database list, table list) and of
// the connection settings endpoint.
#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"

namespace tolva::ajan {

// POST /api/zirve/test: {bagli, surum} or {bagli: false, hata}.
Yanit zirve_test_ucu(AjanDurumu& durum, const Istek& istek);
// POST /api/zirve/veritabanlari: {veritabanlari} (empty with `hata` on failure).
Yanit zirve_veritabanlari_ucu(AjanDurumu& durum, const Istek& istek);
// POST /api/zirve/sema: {tablolar: [{tablo, kolon}]} (empty with `hata` on failure).
Yanit zirve_sema_ucu(AjanDurumu& durum, const Istek& istek);
// POST /api/zirve/ayar, from this computer only: replaces the given settings in memory and
// stores server, database and login; the password is kept in memory only.
Yanit zirve_ayar_ucu(AjanDurumu& durum, const Istek& istek);

}  // namespace tolva::ajan

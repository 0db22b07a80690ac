#pragma once
// The schema fingerprint endpoints, from this computer only: GET /api/zirve/parmak-izi shows
// whether the live schema is the approved one (with the differences, the last 10 approvals and
// the watched tables); POST /api/zirve/parmak-izi/onayla approves the live schema the person
// was shown. Their errors are {durum: "hata", kod, hata}.
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"
#include "tolva/ortak/sonuc.hpp"
#include "zirve/parmak_izi.hpp"

namespace tolva::zirve_parmak_izi::uclar {

// The fixed note every GET reply carries.
extern const std::string_view kDogrulamaNotu;

// ["dbo.fisbil", "dbo.yevmiye", "dbo.hesplan", "ExpressAktarim.Fatura"]
nlohmann::json izlenen_tablolar_json();
// [{iz, onaylayan, zaman}] in the list's order.
nlohmann::json gecmis_json(const std::vector<OnayliSemaKaydi>& kayitlar);
// {durum: "hata", kod, hata} with the status.
ajan::Yanit hata_yaniti(int durum, std::string_view kod, std::string_view mesaj);
// A copy of the Zirve settings taken under their lock; 500 "kilit" when it is unusable.
Sonuc<ajan::ZirveAyar, ajan::Yanit> zirve_ayarini_al(ajan::AjanDurumu& durum);

ajan::Yanit parmak_izi_getir(ajan::AjanDurumu& durum, const ajan::Istek& istek);
ajan::Yanit parmak_izi_onayla(ajan::AjanDurumu& durum, const ajan::Istek& istek);

}  // namespace tolva::zirve_parmak_izi::uclar

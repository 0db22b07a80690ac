#pragma once
// The voucher plan preview of a stored document and the check of a hand-written voucher.
// Both answer 200 with `durum` ("hazir", "yok", "gecersiz") for every outcome of the
// accounting rules; other statuses serve only bad requests and internal failures.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"
#include "muhasebe/fis_plani.hpp"

namespace tolva::ajan {

// GET /api/belge/{id}/plan. Holds the store lock while the plan is built (500 "kilit" when it
// is unusable); at most 100 vouchers' lines and item records go into the reply, while the
// counts, the placeholder flag and the totals cover every voucher. `fis_no` is the first
// voucher's code and every line carries its voucher's. Never 404: an unknown id answers
// {durum "yok"} with the missing-amounts message.
Yanit belge_plani_ucu(AjanDurumu& durum, const Istek& istek);

// POST /api/zirve/yazim-plani, any JSON body read loosely: {tarih, aciklama, satirlar: [{hesap,
// borc, alacak, aciklama}]}. Reads and writes nothing stored and takes no lock. 400 for a line
// without a text `hesap`, an account code or an amount text that does not parse.
Yanit yazim_plani_ucu(AjanDurumu& durum, const Istek& istek);

// The debit (`borc` true) or credit total of every line of every voucher, each amount text read
// as kuruş with its dots removed (a text that does not read adds 0), in preview form.
std::string plan_toplami_yaz(const std::vector<FisPlani>& fisler, bool borc);

// One preview line as {aciklama, alacak, borc, hesap}.
nlohmann::json yevmiye_satiri_yaz(const domain::OnizlemeSatiri& satir);
// One item record as {hesap, kalem, kaynak}, the account in display form when it parses.
nlohmann::json kalem_hesap_yaz(const KalemHesabi& kalem);

}  // namespace tolva::ajan

#pragma once
// The approval endpoints: approve, reject or take back one document with a reason, approve
// many at once (all or nothing), and read a document's status history, corrections and
// transfer records. They answer only callers on this computer (koruma::onay_yerel_denetle)
// and run on the shared store connection under its lock; the changing ones apply the state
// machine of onay_akisi.hpp inside one "begin immediate" transaction.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cerceve/http.hpp"
#include "db/baglanti.hpp"
#include "onay/onay_akisi.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::onay_akisi {

// 1 to 80 characters, each an ASCII letter or digit, "-" or "_". Not trimmed.
bool belge_kimligi_gecerli_mi(std::string_view id);

// The reason as stored: white space trimmed at both ends, then every control character
// (U+0000-001F, U+007F-009F) dropped wherever it stands, then the first 500 characters.
std::string neden_temizle(std::string_view neden);

// Applies one person's action in a transaction of its own (the caller holds the store lock and
// has none open): commits on success, rolls everything back on error. A change appends the
// activity-log row "{id} {islem}: {onceki} -> {durum}" (kind "onay"); nothing changed, nothing
// logged. A failing commit is `Ic` with the store's message. `kur_onayi` lets a person confirm
// a rate-table booking (see durum_gecisi_uygula); the bulk approval below never does.
Sonuc<OnaySonucu, OnayHatasi> onay_islemi_uygula(db::Baglanti& b, std::string_view belge_id, KisiIslemi islem,
                                                 std::string_view neden, const db::HazirEngeli& engel = {},
                                                 const db::KurOnayiSorgusu& kur_onayi = {});

struct TopluRed {
    std::string belge_id;
    std::string mesaj;
};

struct TopluOnaySonucu {
    bool uygulandi = false;
    std::size_t onaylanan = 0;     // "Hazır" -> "Onaylandı"
    std::size_t zaten_onayli = 0;  // already "Onaylandı"
    std::vector<TopluRed> reddedilen;  // in request order; empty when applied
};

// Approves every id (duplicates dropped, first occurrence kept) with an empty reason in one
// transaction. Any refused id (missing, a refused transition, an unknown status) rolls the
// whole list back and is reported with its message; otherwise commits and logs
// "toplu onay: {n} belge onaylandı". A store error is returned (rolled back) instead.
Sonuc<TopluOnaySonucu, OnayHatasi> toplu_onayla(db::Baglanti& b, const std::vector<std::string>& idler,
                                                const db::HazirEngeli& engel = {});

// The history reply of a document: {"aktarimlar", "belge_id", "durum", "duzeltmeler",
// "gecmis"}, each list oldest first. `BelgeYok` for a missing document; store errors `Ic`.
Sonuc<nlohmann::json, OnayHatasi> belge_gecmisi_oku(db::Baglanti& b, std::string_view belge_id);

// POST /api/belge/{id}/onay {islem, neden?}:
//   {"belge_id","degisti","durum","islem","onaylayan","onceki"}.
ajan::Yanit onay_islemi_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);
// POST /api/belgeler/toplu-onay {idler}: {"mesaj","onaylanan","reddedilen","uygulandi",
// "zaten_onayli"}, 200 when applied, 409 when any id was refused.
ajan::Yanit toplu_onay_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);
// GET /api/belge/{id}/gecmis: the history reply above.
ajan::Yanit gecmis_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);

}  // namespace tolva::onay_akisi

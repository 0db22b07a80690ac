/*
 * Handles the two HTTP requests by preparing them in hazirla and passing body and settings to
 * yazim_istegi_isle. The preview only converts the reply. The write asks aktarim_kapisi first and
 * calls aktarim_kaydet after a "yazildi" reply, using the same document id and voucher unit for
 * both calls.
 */
#include "zirve/yaz_ucu.hpp"

#include <cstdint>

#include "cerceve/kilit_al.hpp"
#include "kimlik/koruma.hpp"
#include "muhasebe/fis_plani.hpp"
#include "onay/onay_akisi.hpp"
#include "tolva/ortak/unicode.hpp"
#include "zirve/parmak_izi_ucu.hpp"
#include "zirve/yaz_istegi.hpp"

namespace tolva::ajan {
namespace {

constexpr std::string_view kHedef = "zirve";

// A status outside 100 to 999 is not a three-digit HTTP code and is sent as 500.
Yanit cevap(const zirve_yaz::istek::IstekYaniti& y) {
    return Yanit::json(y.durum >= 100 && y.durum <= 999 ? y.durum : 500, y.govde);
}

// The request as far as the frame reads it: the body, the guard and the settings copy.
struct Hazirlik {
    nlohmann::json govde;
    ZirveAyar ayar;
};
// The steps run in order and the first refusal is returned as the reply: body, local-access guard,
// settings.
Sonuc<Hazirlik, Yanit> hazirla(AjanDurumu& durum, const Istek& istek) {
    auto govde = json_govdesi(istek);
    if (!govde) return hata(std::move(govde).hata());
    if (auto y = koruma::entegrasyon_yerel_denetle(istek); !y) return hata(std::move(y).hata());
    auto ayar = zirve_parmak_izi::uclar::zirve_ayarini_al(durum);
    if (!ayar) return hata(std::move(ayar).hata());
    return Hazirlik{std::move(govde).deger(), std::move(ayar).deger()};
}

}  // namespace

Yanit zirve_yaz_onizle_ucu(AjanDurumu& durum, const Istek& istek) {
    auto h = hazirla(durum, istek);
    if (!h) return std::move(h).hata();
    return cevap(zirve_yaz::istek::yazim_istegi_isle(durum, h->ayar, h->govde, true));
}

Yanit zirve_yaz_ucu(AjanDurumu& durum, const Istek& istek) {
    auto h = hazirla(durum, istek);
    if (!h) return std::move(h).hata();
    const nlohmann::json& govde = h->govde;

    std::string belge_id;
    std::uint64_t fis = 0;
    if (govde.is_object()) {
        if (auto it = govde.find("belge_id"); it != govde.end() && it->is_string())
            belge_id = unicode::kirp(it->get<std::string>());
        if (auto it = govde.find("fis"); it != govde.end() && it->is_number_unsigned()) fis = it->get<std::uint64_t>();
    }
    const std::string birim = onay_akisi::fis_birimi(fis);
    // Without a document id there is nothing to gate or record. The request still goes on, and
    // plan_kur answers with its own error.
    if (!belge_id.empty()) {
        // The shared store is locked for the gate only; the block ends before the write, which may
        // take long and uses its own connection.
        auto b = kilit_al(*durum.db);
        if (!b) return std::move(b).hata();
        if (auto red = onay_akisi::aktarim_kapisi(**b, belge_id, kHedef, birim)) return std::move(*red);
    }

    const auto y = zirve_yaz::istek::yazim_istegi_isle(durum, h->ayar, govde, false);
    // value() with a null default makes a reply without "durum" compare unequal instead of
    // throwing.
    if (!belge_id.empty() && y.govde.is_object() && y.govde.value("durum", nlohmann::json()) == "yazildi") {
        const auto it = y.govde.find("fis_no");
        const std::string referans = it != y.govde.end() && it->is_string() ? it->get<std::string>() : std::string();
        // The voucher is in Zirve whatever happens here; the recorder logs its own failures.
        if (auto b = durum.db->kilitle())
            (void)onay_akisi::aktarim_kaydet(**b, belge_id, kHedef, birim, referans, planli_fis_sayisi);
    }
    return cevap(y);
}

}  // namespace tolva::ajan

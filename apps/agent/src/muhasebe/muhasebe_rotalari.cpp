/*
 * Builds the table that ties each accounting address and HTTP method to its handler. The handlers
 * live in the headers included here, and this code only lists them, so a new endpoint needs both
 * its handler declared in one of those headers and a row in the table.
 */
#include "muhasebe/muhasebe_rotalari.hpp"

#include "muhasebe/baglama_ayar.hpp"
#include "muhasebe/disa_aktar.hpp"
#include "muhasebe/hesap_ayarlari.hpp"
#include "muhasebe/hesap_plani.hpp"
#include "muhasebe/kur_cetveli.hpp"
#include "muhasebe/kutuphane.hpp"
#include "muhasebe/plan_ucu.hpp"
#include "muhasebe/sozluk.hpp"

namespace tolva::ajan {

// Returns a fresh vector on each call and keeps no state. Every row is in the group G::Ana.
// /api/hesap and /api/hesap-plani are two addresses for the same pair of handlers, so a change to
// either handler shows up under both.
std::vector<Rota> muhasebe_rotalari() {
    using G = RotaGrubu;
    return {
        {"POST", "/api/kalem", G::Ana, kalem_ogret_ucu},
        {"GET", "/api/bekleyen-kalemler", G::Ana, bekleyen_kalemler_ucu},
        {"POST", "/api/kural-ayari", G::Ana, baglama_ayar::kural_ayari_kaydet_ucu},
        {"GET", "/api/kural-ayari/{firma}", G::Ana, baglama_ayar::kural_ayari_ucu},
        {"GET", "/api/kur-cetveli", G::Ana, kur_cetveli::cetvel_ucu},
        {"PUT", "/api/kur-cetveli", G::Ana, kur_cetveli::cetvel_guncelle_ucu},
        {"GET", "/api/hesap", G::Ana, hesap_plani_ucu},
        {"POST", "/api/hesap", G::Ana, hesap_plani_yukle_ucu},
        {"GET", "/api/hesap-plani", G::Ana, hesap_plani_ucu},
        {"POST", "/api/hesap-plani", G::Ana, hesap_plani_yukle_ucu},
        {"POST", "/api/kutuphane/senkron", G::Ana, kutuphane_senkron_ucu},
        {"POST", "/api/oneri", G::Ana, oneri_gonder_ucu},
        {"POST", "/api/kalem/toplu", G::Ana, toplu_ogret_ucu},
        {"POST", "/api/zirve/yazim-plani", G::Ana, yazim_plani_ucu},
        {"GET", "/api/belge/{id}/plan", G::Ana, belge_plani_ucu},
        {"GET", "/api/fis-disa-aktar", G::Ana, fis_disa_aktar_ucu},
        {"GET", "/api/hesap-ayarlari", G::Ana, hesap_ayarlari_ucu},
        {"POST", "/api/hesap-ayarlari", G::Ana, hesap_ayarlari_kaydet_ucu},
    };
}

}  // namespace tolva::ajan

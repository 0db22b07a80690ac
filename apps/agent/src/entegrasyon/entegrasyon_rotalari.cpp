/*
 * Builds the table that ties each HTTP method and path of the integrations to the function that
 * answers it. It holds no logic or state: a caller gets a fresh vector, and the checks of a
 * request happen in the handlers. The MASAK check belongs to the same group although its path lies
 * outside /api/entegrasyon.
 */
#include "entegrasyon/entegrasyon_rotalari.hpp"

#include "entegrasyon/cekim_ucu.hpp"
#include "entegrasyon/erp_gonderim.hpp"
#include "entegrasyon/kimlik_ucu.hpp"
#include "entegrasyon/masak_ucu.hpp"

namespace tolva::ajan {

std::vector<Rota> entegrasyon_rotalari() {
    using G = RotaGrubu;
    // No request fits two rows: the {ad} rows differ by method, and their path ends in kimlik,
    // unlike the fixed ones.
    return {
        {"GET", "/api/entegrasyon", G::Entegrasyon, entegrasyon::entegrasyonlari_listele},
        {"GET", "/api/entegrasyon/{ad}/kimlik", G::Entegrasyon, entegrasyon::kimlik_durumu_ucu},
        {"PUT", "/api/entegrasyon/{ad}/kimlik", G::Entegrasyon, entegrasyon::kimlik_kaydet_ucu},
        {"DELETE", "/api/entegrasyon/{ad}/kimlik", G::Entegrasyon, entegrasyon::kimlik_sil_ucu},
        {"POST", "/api/entegrasyon/entegrator/cek", G::Entegrasyon, entegrasyon::cekim::cekimi_baslat},
        {"POST", "/api/entegrasyon/erp/onizle", G::Entegrasyon, entegrasyon::erp::onizle_ucu},
        {"POST", "/api/entegrasyon/erp/gonder", G::Entegrasyon, entegrasyon::erp::gonder_ucu},
        {"POST", "/api/entegrasyon/erp/belirsizi-temizle", G::Entegrasyon, entegrasyon::erp::belirsizi_temizle_ucu},
        {"POST", "/api/masak/kontrol", G::Entegrasyon, entegrasyon::masak::masak_kontrol_ucu},
    };
}

}  // namespace tolva::ajan

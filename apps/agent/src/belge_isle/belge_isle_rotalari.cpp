/*
 * Ties each intake address and HTTP method to the handler that answers it; the table holds no
 * logic of its own.
 */
#include "belge_isle/belge_isle_rotalari.hpp"

#include "belge_isle/belge_ucu.hpp"
#include "belge_isle/tarama.hpp"
#include "belge_isle/yukleme_ucu.hpp"

namespace tolva::ajan {

std::vector<Rota> belge_isle_rotalari() {
    using G = RotaGrubu;
    // The upload is the one row outside the main group and the one that names a second function,
    // `yukleme_oncesi`, beside its handler.
    return {
        {"GET", "/api/belgeler", G::Ana, belgeleri_listele},
        {"GET", "/api/belge/{id}", G::Ana, belge_bilgisi},
        {"POST", "/api/tara", G::Ana, klasor_tara},
        {"POST", "/api/belgeler/yeniden-isle", G::Ana, yeniden_isle_ucu},
        {"GET", "/api/kalemler", G::Ana, kalemleri_listele},
        {"GET", "/api/belge/{id}/kalemler", G::Ana, belge_kalemleri},
        {"POST", "/api/belge/{id}/firma", G::Ana, belge_firmasi_ata},
        {"GET", "/api/belgeler/degerler", G::Ana, suzgec_degerleri},
        {"POST", "/api/eslesme", G::Ana, eslesme_jetonu_ver},
        {"POST", "/api/yukle", G::Yukleme, goruntu_yukle, yukleme_oncesi},
    };
}

}  // namespace tolva::ajan

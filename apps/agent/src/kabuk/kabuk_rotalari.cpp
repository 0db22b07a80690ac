/*
 * Builds the table that ties each method and path of the shell to its handler.
 */
#include "kabuk/kabuk_rotalari.hpp"

#include "kabuk/arayuz.hpp"
#include "kabuk/durum_ucu.hpp"
#include "kabuk/firma_ucu.hpp"
#include "bakim/yedek_ucu.hpp"

namespace tolva::ajan {

std::vector<Rota> kabuk_rotalari() {
    using G = RotaGrubu;
    // The group decides the largest body the server accepts for a route; `{firma}` reaches the
    // handler percent-decoded, through istek.parametre().
    return {
        {"GET", "/", G::Ana, arayuz_ucu},
        {"GET", "/api/durum", G::Ana, durum_ucu},
        {"GET", "/api/firma", G::Ana, firmalar_ucu},
        {"POST", "/api/firma", G::Ana, firma_ekle_ucu},
        {"POST", "/api/kilit", G::Ana, kilit_al_ucu},
        {"GET", "/api/kilit/{firma}", G::Ana, kilit_durumu_ucu},
        {"DELETE", "/api/kilit/{firma}", G::Ana, kilit_birak_ucu},
        {"GET", "/api/gunluk", G::Ana, gunluk_ucu},
        {"POST", "/api/yedek", G::Ana, yedek_ucu},
    };
}

}  // namespace tolva::ajan

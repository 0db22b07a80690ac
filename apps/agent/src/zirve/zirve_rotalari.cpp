/*
 * Builds the table that ties each Zirve path and HTTP method to its route group and to the handler
 * that answers it.
 */
#include "zirve/zirve_rotalari.hpp"

#include "zirve/parmak_izi_ucu.hpp"
#include "zirve/sorgu_ucu.hpp"
#include "zirve/yaz_ucu.hpp"
#include "zirve/zirve_ucu.hpp"

namespace tolva::ajan {

// The two fingerprint routes are in group `G::ParmakIzi` and the other nine in `G::Ana`; a new
// endpoint needs a row here with the group chosen to match.
std::vector<Rota> zirve_rotalari() {
    using G = RotaGrubu;
    return {
        {"POST", "/api/zirve/ayar", G::Ana, zirve_ayar_ucu},
        {"POST", "/api/zirve/test", G::Ana, zirve_test_ucu},
        {"POST", "/api/zirve/veritabanlari", G::Ana, zirve_veritabanlari_ucu},
        {"POST", "/api/zirve/sema", G::Ana, zirve_sema_ucu},
        {"POST", "/api/zirve/yaz-onizle", G::Ana, zirve_yaz_onizle_ucu},
        {"POST", "/api/zirve/yaz", G::Ana, zirve_yaz_ucu},
        {"POST", "/api/zirve/gecmis-ogren", G::Ana, zirve_gecmis_ogren_ucu},
        {"POST", "/api/zirve/kolonlar", G::Ana, zirve_kolonlar_ucu},
        {"POST", "/api/zirve/sorgu", G::Ana, zirve_sorgu_ucu},
        {"GET", "/api/zirve/parmak-izi", G::ParmakIzi, zirve_parmak_izi::uclar::parmak_izi_getir},
        {"POST", "/api/zirve/parmak-izi/onayla", G::ParmakIzi, zirve_parmak_izi::uclar::parmak_izi_onayla},
    };
}

}  // namespace tolva::ajan

/*
 * Binds the report's GET and POST and the calendar's GET and PUT to their handlers, all in the
 * group Kontrol; no access check happens at this level.
 */
#include "kontrol/kontrol_rotalari.hpp"

#include "kontrol/kontrol_ucu.hpp"

namespace tolva::ajan {

std::vector<Rota> kontrol_rotalari() {
    using G = RotaGrubu;
    return {
        {"GET", "/api/kontrol/rapor", G::Kontrol, kontrol_uclari::rapor_getir_ucu},
        {"POST", "/api/kontrol/rapor", G::Kontrol, kontrol_uclari::rapor_olustur_ucu},
        {"GET", "/api/kontrol/takvim", G::Kontrol, kontrol_uclari::takvim_listele_ucu},
        {"PUT", "/api/kontrol/takvim", G::Kontrol, kontrol_uclari::takvim_guncelle_ucu},
    };
}

}  // namespace tolva::ajan

/*
 * Builds the table that binds each approval path and HTTP method to its handler. Every row carries
 * the same route group, and the settings path appears twice, told apart by its method.
 */
#include "onay/onay_rotalari.hpp"

#include "onay/onay_ayari.hpp"
#include "onay/onay_ucu.hpp"

namespace tolva::ajan {

std::vector<Rota> onay_rotalari() {
    using G = RotaGrubu;
    return {
        {"POST", "/api/belge/{id}/onay", G::Onay, onay_akisi::onay_islemi_ucu},
        {"GET", "/api/belge/{id}/gecmis", G::Onay, onay_akisi::gecmis_ucu},
        {"POST", "/api/belgeler/toplu-onay", G::Onay, onay_akisi::toplu_onay_ucu},
        {"GET", "/api/onay-ayari", G::Onay, onay_akisi::onay_ayari_oku_ucu},
        {"PUT", "/api/onay-ayari", G::Onay, onay_akisi::onay_ayari_yaz_ucu},
    };
}

}  // namespace tolva::ajan

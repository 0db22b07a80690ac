/*
 * Returns a fresh table pairing two POST paths with the handlers in bordro_ucu.cpp, each tagged
 * with its route group.
 */
#include "bordro/bordro_rotalari.hpp"

#include "bordro/bordro_ucu.hpp"

namespace tolva::ajan {

std::vector<Rota> bordro_rotalari() {
    using G = RotaGrubu;
    return {
        {"POST", "/api/bordro", G::Ana, bordro_uclari::bordro_hesapla_ucu},
        {"POST", "/api/bordro/mahsup", G::BordroMahsup, bordro_uclari::mahsup_ucu},
    };
}

}  // namespace tolva::ajan

#include "entegrasyon/entegrasyon_rotalari.hpp"

#include "entegrasyon/masak_ucu.hpp"

namespace tolva::ajan {

std::vector<Rota> entegrasyon_rotalari() {
    using G = RotaGrubu;
    return {
        {"POST", "/api/masak/kontrol", G::Entegrasyon, entegrasyon::masak::masak_kontrol_ucu},
    };
}

}  // namespace tolva::ajan

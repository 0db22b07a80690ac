#include "bakim/bakim_rotalari.hpp"

#include "bakim/guncelleme_ucu.hpp"

namespace tolva::ajan {

std::vector<Rota> bakim_rotalari() {
    using G = RotaGrubu;
    return {
        {"GET", "/api/guncelleme", G::Ana, guncelleme_ucu},
        {"POST", "/api/guncelleme/indir", G::Ana, guncelleme_indir_ucu},
        {"POST", "/api/guncelleme/kur", G::Ana, guncelleme_kur_ucu},
    };
}

}  // namespace tolva::ajan

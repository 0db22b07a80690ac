/*
 * Lists the update and support routes with their handlers, all in group Ana. rota_tablosu holds
 * the same methods and paths with hazir_degil, and bul takes the first entry for a repeated pair,
 * so in a joined list these would have to come first.
 */
#include "bakim/bakim_rotalari.hpp"

#include "bakim/destek_ucu.hpp"
#include "bakim/guncelleme_ucu.hpp"

namespace tolva::ajan {

std::vector<Rota> bakim_rotalari() {
    using G = RotaGrubu;
    return {
        {"GET", "/api/tanilama", G::Ana, destek::tanilama_ucu},
        {"GET", "/api/destek/tani", G::Ana, destek::tani_ucu},
        {"POST", "/api/destek/duzelt", G::Ana, destek::duzelt_ucu},
        {"POST", "/api/destek/gonder", G::Ana, destek::gonder_ucu},
        {"GET", "/api/destek/yanit", G::Ana, destek::yanit_ucu},
        {"GET", "/api/guncelleme", G::Ana, guncelleme_ucu},
        {"POST", "/api/guncelleme/indir", G::Ana, guncelleme_indir_ucu},
        {"POST", "/api/guncelleme/kur", G::Ana, guncelleme_kur_ucu},
    };
}

}  // namespace tolva::ajan

/*
 * Gives each route group its request-body ceiling in bytes, so 64 KiB is 65,536.
 */
#include "cerceve/rota.hpp"

namespace tolva::ajan {

std::size_t grup_siniri(RotaGrubu grup) {
    switch (grup) {
        case RotaGrubu::Ana: return 262'144;
        case RotaGrubu::Yukleme: return 20'971'520;
        case RotaGrubu::Entegrasyon: return 262'144;
        case RotaGrubu::Onay: return 65'536;
        case RotaGrubu::ParmakIzi: return 16'384;
        case RotaGrubu::Kontrol: return 262'144;
        case RotaGrubu::BordroMahsup: return 4'194'304;
    }
    // Reached only by a value that matches no enumerator.
    return 262'144;
}

}  // namespace tolva::ajan

#pragma once
// The route table: method-and-path routes in seven groups, each group with its own body
// limit, matched exactly (no trailing slash, no prefix); a segment written {ad} matches one
// non-empty segment and reaches the handler percent-decoded.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"
#include "cerceve/rota.hpp"

namespace tolva::ajan {

// Every route of the agent in registration order: the shell's own, each subsystem's
// (<folder>_rotalari()); those that only read the store are marked `salt_okunur`.
std::vector<Rota> rota_tablosu();

struct RotaEslesmesi {
    enum class Tur { Bulundu, YontemYok, YolYok } tur = Tur::YolYok;
    const Rota* rota = nullptr;                 // Bulundu
    std::vector<std::string> ham_parametreler;  // Bulundu: matched segments, still encoded
    std::vector<std::string> parametre_adlari;  // Bulundu: names from the pattern
    std::string izinli;                         // YontemYok: the Allow header value
};

class Yonlendirici {
public:
    // `durum` is handed (as a copy) to every handler; a route marked `salt_okunur` gets it with a
    // borrowed read-only connection as `db` (salt_okunur_isleyici).
    Yonlendirici(std::vector<Rota> rotalar, AjanDurumu durum);

    // HEAD finds the GET handler of the path.
    RotaEslesmesi bul(std::string_view yontem, std::string_view yol) const;

    const std::vector<Rota>& rotalar() const { return rotalar_; }
    const AjanDurumu& durum() const { return durum_; }

private:
    struct YolKaydi {
        std::string kalip;
        std::vector<std::string> parcalar;  // "{ad}" marks a parameter
        std::vector<std::size_t> rotalar;   // indexes into rotalar_, registration order
    };
    std::vector<Rota> rotalar_;
    std::vector<YolKaydi> yollar_;
    AjanDurumu durum_;
};

// The router of the agent: the whole table with the state attached.
std::shared_ptr<const Yonlendirici> yonlendirici_kur(const AjanDurumu& durum);

}  // namespace tolva::ajan

#pragma once
// Pairs of movements that look like the same movement seen twice, like each other, or like
// the two halves of a transfer between two accounts of the firm. Nothing is merged or
// dropped: the matches only become findings.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/banka/ekstre.hpp"
#include "tolva/banka/siniflandirma.hpp"
#include "tolva/domain/tutar.hpp"

namespace tolva::banka::mukerrer {

// Fixed scan limits.
struct TaramaSiniri {
    static constexpr domain::Kurus tutar_toleransi = 1;
    static constexpr std::int64_t ayni_gun = 0;
    static constexpr std::int64_t virman_gunu = 1;
    static constexpr std::int64_t pencere = 3;
    static constexpr std::size_t sonuc_siniri = 10'000;
    static constexpr std::size_t karsilastirma_butcesi = 2'000'000;
};

struct TaramaHareketi {
    std::optional<std::int64_t> gun;  // day number of the date, none when unreadable
    std::string hesap_anahtari;       // the statement's account number, `anahtar_normalle`d
    std::string normal_metin;         // `siniflandirma::metni_normalle` of the description
    std::string aciklama;             // as read
    std::size_t ekstre = 0;           // statement's position in the statement set
    std::size_t sira = 0;             // movement's position in its statement
    domain::Kurus kurus = 0;
    bool giris = false;
    siniflandirma::Kategori kategori = siniflandirma::Kategori::Siniflanmadi;  // `siniflandir`'s
};

enum class EslesmeTuru : std::uint8_t {
    IkiEkstredeAyni,   // same movement in two statements
    EkstredeTekrar,    // repeat within one statement
    Benzer,            // similar
    Virman,            // transfer pair
    GecVirman,         // late transfer pair
    BelirsizVirman,    // ambiguous transfer
};

struct HareketKonumu {
    std::size_t ekstre = 0, sira = 0;
    friend auto operator<=>(const HareketKonumu&, const HareketKonumu&) = default;
};

struct HareketEslesmesi {
    EslesmeTuru tur = EslesmeTuru::Benzer;
    std::string kural;
    bool guclu = false;
    HareketKonumu ilk, ikinci;  // ilk comes first by ekstre, then sira
    friend bool operator==(const HareketEslesmesi&, const HareketEslesmesi&) = default;
};

// One scan's state: its movements, the matches kept, the comparisons made and whether a
// limit was reached.
struct TaramaDurumu {
    std::vector<TaramaHareketi> hareketler;
    std::vector<HareketEslesmesi> eslesmeler;
    std::size_t karsilastirma = 0;
    bool sinira_ulasti = false;
};

// Letters and digits only, each in Unicode upper case (no Turkish rule: "i" becomes "I").
std::string anahtar_normalle(std::string_view metin);

// Whether some whitespace-separated token of the text, reduced by `anahtar_normalle`, is at
// least 10 bytes long and contains the key or lies within it. A key under 10 bytes never
// matches.
bool ortak_parca_var_mi(std::string_view metin, std::string_view anahtar);

HareketEslesmesi eslesme_kaydi(EslesmeTuru tur, std::string_view kural, bool guclu, HareketKonumu a,
                               HareketKonumu b);

// Compares movements a and b of the state, may append a match; true when the scan must stop
// (comparison budget spent or result cap reached).
bool cift_karsilastir(TaramaDurumu& durum, std::size_t a, std::size_t b);

// The scan of a statement set: every movement of at least 1 kuruş, the pairs within 1 kuruş
// and 3 days compared once (in the order of (kurus, gun, ekstre, sira)), transfer pairs
// sharing a movement made ambiguous, and the matches sorted by (ilk, ikinci).
TaramaDurumu tara(const std::vector<EkstreOzeti>& ekstreler);

}  // namespace tolva::banka::mukerrer

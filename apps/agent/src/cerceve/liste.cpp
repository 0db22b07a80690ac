/*
 * Turns the list query string into a ListeSorgusu and derives the page to serve from it.
 * liste_sorgusu_al refuses malformed or repeated fields, while sayfalama never fails and pulls
 * numbers that are out of range back into it.
 */
#include "cerceve/liste.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace tolva::ajan {

namespace {

// The order is fixed: the switch in liste_sorgusu_al selects fields by these positions, so a name
// moved here must move there too.
constexpr std::array<std::string_view, 8> kAlanlar = {"arama", "durum", "tur",   "firma",
                                                      "sirala", "yon",  "sayfa", "boyut"};

constexpr std::int64_t kVarsayilanBoyut = 50;
constexpr std::int64_t kEnBuyukBoyut = 200;

}  // namespace

std::optional<std::size_t> liste_sorgusu_alani(std::string_view ad) {
    for (std::size_t i = 0; i < kAlanlar.size(); ++i)
        if (kAlanlar[i] == ad) return i;
    return std::nullopt;
}

Sonuc<ListeSorgusu, Yanit> liste_sorgusu_al(const Istek& istek) {
    auto ciftler = sorgu_ciftleri(istek);
    if (!ciftler) return hata(std::move(ciftler).hata());
    ListeSorgusu sorgu;
    std::array<bool, kAlanlar.size()> gorulen{};
    for (auto& [anahtar, deger] : *ciftler) {
        const auto alan = liste_sorgusu_alani(anahtar);
        if (!alan) continue;
        // Marked by position, so a repeat is caught even when the first value was empty.
        if (gorulen[*alan]) return hata(sorgu_hatasi("duplicate field `" + anahtar + "`"));
        gorulen[*alan] = true;
        switch (*alan) {
            case 0: sorgu.arama = std::move(deger); break;
            case 1: sorgu.durum = std::move(deger); break;
            case 2: sorgu.tur = std::move(deger); break;
            case 3: sorgu.firma = std::move(deger); break;
            case 4: sorgu.sirala = std::move(deger); break;
            case 5: sorgu.yon = std::move(deger); break;
            // Positions 6 and 7, the two numeric fields, end up here.
            default: {
                auto sayi = sorgu_tam(deger);
                if (!sayi) return hata(std::move(sayi).hata());
                (*alan == 6 ? sorgu.sayfa : sorgu.boyut) = *sayi;
            }
        }
    }
    return sorgu;
}

Sayfalama sayfalama(const ListeSorgusu& sorgu) {
    Sayfalama s;
    s.sayfa = std::max<std::int64_t>(sorgu.sayfa.value_or(1), 1);
    // Page 3 with size 500 is held to 200 and starts at 2 * 200 = 400. The lower bound of 1 also
    // keeps the division below from dividing by zero.
    s.boyut = sorgu.boyut ? std::clamp<std::int64_t>(*sorgu.boyut, 1, kEnBuyukBoyut) : kVarsayilanBoyut;
    const std::int64_t onceki = s.sayfa - 1;
    // Tested by division before multiplying, because signed overflow is undefined behaviour.
    s.ofset = onceki > std::numeric_limits<std::int64_t>::max() / s.boyut ? std::numeric_limits<std::int64_t>::max()
                                                                          : onceki * s.boyut;
    return s;
}

}  // namespace tolva::ajan

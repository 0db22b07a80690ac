/*
 * Drops repeated invoices from a list: the first entry for each ettn, compared trimmed and
 * lower-cased, is kept, and the order is preserved.
 */
#include "tolva/eentegrator/baglayici.hpp"

#include <set>

#include "tolva/ortak/unicode.hpp"

namespace tolva::eentegrator::baglayici {

std::vector<FaturaOzeti> tekillestir(std::vector<FaturaOzeti> ozetler) {
    std::set<std::string> gorulen;
    std::vector<FaturaOzeti> kalan;
    for (auto& o : ozetler)
        if (gorulen.insert(unicode::kucuk(unicode::kirp(o.ettn))).second) kalan.push_back(std::move(o));
    return kalan;
}

}  // namespace tolva::eentegrator::baglayici

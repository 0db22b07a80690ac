/*
 * Builds the text of a where clause from separately collected conditions, while the values go into
 * a parallel parameter list.
 */
#include "db/liste.hpp"

#include "tolva/ortak/unicode.hpp"

namespace tolva::db {

void icinde_kosulu_ekle(std::vector<std::string>& kosullar, std::vector<std::string>& parametreler,
                        std::string_view kolon, const std::vector<std::string>& degerler, bool buyut) {
    if (degerler.empty()) return;
    std::string kosul(kolon);
    kosul += " in (";
    for (std::size_t i = 0; i < degerler.size(); ++i) {
        if (i) kosul += ',';
        kosul += '?';
        // Pushed in placeholder order: two values give "in (?,?)" and two parameters, so
        // conditions must be joined in the order they were added.
        parametreler.push_back(buyut ? unicode::buyuk(degerler[i]) : degerler[i]);
    }
    kosul += ')';
    kosullar.push_back(std::move(kosul));
}

std::string kosullari_birlestir(const std::vector<std::string>& kosullar) {
    if (kosullar.empty()) return "1 = 1";
    std::string sonuc;
    for (std::size_t i = 0; i < kosullar.size(); ++i) {
        if (i) sonuc += " and ";
        sonuc += kosullar[i];
    }
    return sonuc;
}

}  // namespace tolva::db

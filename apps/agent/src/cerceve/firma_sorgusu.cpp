#include "cerceve/firma_sorgusu.hpp"

namespace tolva::ajan {

Sonuc<FirmaSorgusu, Yanit> firma_sorgusu(const Istek& istek) {
    auto alanlar = sorgu_alanlari(istek, {"firma"});
    if (!alanlar) return hata(std::move(alanlar).hata());
    FirmaSorgusu sorgu;
    if (auto it = alanlar->find("firma"); it != alanlar->end()) sorgu.firma = std::move(it->second);
    return sorgu;
}

}  // namespace tolva::ajan

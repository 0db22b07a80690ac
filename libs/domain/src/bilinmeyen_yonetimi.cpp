/*
 * Recognises the placeholder account "999", hands it out and turns it into an error; a stricter
 * check also refuses main account 320.
 */
#include "tolva/domain/bilinmeyen_yonetimi.hpp"

namespace tolva::domain::bilinmeyen_yonetimi {

bool bilinmeyen_mi(std::string_view kod) { return kod == "999"; }

HesapKodu bilinmeyen_hesap() { return HesapKodu{"999", std::nullopt}; }

Sonuc<void, KuralHatasi> bilinmeyen_hatasi(std::string_view kod) {
    if (bilinmeyen_mi(kod)) return hata(KuralHatasi::HesapBelirsiz);
    return Tamam{};
}

Sonuc<void, KuralHatasi> karsi_hesap_denetle(const HesapKodu& kod) {
    // Judged by main account, so the sub-accounts are refused as well.
    const std::string ana = hesap::ana_hesap(kod);
    if (ana == "320") return hata(KuralHatasi::HesapTuruGecersiz);
    if (ana == "999") return hata(KuralHatasi::HesapBelirsiz);
    return Tamam{};
}

}  // namespace tolva::domain::bilinmeyen_yonetimi

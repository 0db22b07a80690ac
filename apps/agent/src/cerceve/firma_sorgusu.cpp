/*
 * Takes the optional firm from the query string and, as a separate step, checks a firm text
 * against the store. Either step hands back its value or a finished reply.
 */
#include "cerceve/firma_sorgusu.hpp"

namespace tolva::ajan {

Sonuc<FirmaSorgusu, Yanit> firma_sorgusu(const Istek& istek) {
    auto alanlar = sorgu_alanlari(istek, {"firma"});
    if (!alanlar) return hata(std::move(alanlar).hata());
    FirmaSorgusu sorgu;
    if (auto it = alanlar->find("firma"); it != alanlar->end()) sorgu.firma = std::move(it->second);
    return sorgu;
}

Sonuc<std::string, Yanit> bilinen_firma(db::Baglanti& b, std::string_view metin) {
    auto kod = db::bilinen_firma_kodu(b, metin);
    if (kod) return std::move(kod).deger();
    using T = db::FirmaKoduHatasi::Tur;
    switch (kod.hata().tur) {
        case T::Gecersiz: return hata(hata_yaniti(400, kod.hata().metin()));
        case T::Yok: return hata(hata_yaniti(404, kod.hata().metin()));
        // Leaves the switch for the shared reply below, which becomes a 503 when the text is the
        // busy store's.
        case T::Depo: break;
    }
    return hata(ic_hata_yaniti(kod.hata().metin()));
}

}  // namespace tolva::ajan

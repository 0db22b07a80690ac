#include "entegrasyon/masak_ucu.hpp"

#include "entegrasyon/masak.hpp"
#include "kimlik/koruma.hpp"
#include "tolva/ortak/json.hpp"

namespace tolva::entegrasyon::masak {

ajan::Yanit masak_kontrol_ucu(ajan::AjanDurumu&, const ajan::Istek& istek) {
    // The frame's own replies (content type, size, malformed JSON) come before the guard; a
    // repeated member is this check's shape error, answered only after it.
    if (auto govde = ajan::gevsek_json_govdesi(istek); !govde) return std::move(govde).hata();
    if (auto yerel = koruma::entegrasyon_yerel_denetle(istek); !yerel) return std::move(yerel).hata();
    auto govde = json::kati_oku_ayrintili(istek.govde);
    if (!govde) return ajan::hata_yaniti(400, "MASAK kontrol girdisi geçersiz: " + govde.hata().mesaj);

    auto sonuc = masak_kontrol(*govde);
    if (!sonuc) return ajan::hata_yaniti(sonuc.hata().durum, sonuc.hata().mesaj);
    if (!sonuc->indir) return ajan::Yanit::json(200, yanit_json(*sonuc));
    ajan::Yanit y;
    y.icerik_turu = sonuc->taslak.icerik_turu;
    y.govde = std::move(sonuc->taslak.icerik);
    y.basliklar = {{"content-disposition", "attachment; filename=\"" + sonuc->taslak.dosya_adi + "\""},
                   {"x-tolva-taslak", "gonderilmedi"}};
    return y;
}

}  // namespace tolva::entegrasyon::masak

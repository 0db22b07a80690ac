/*
 * Lists and loads the chart of accounts over HTTP. Both handlers parse the request before they
 * lock the shared connection, and hold it until the reply is built. A load passes the rows of
 * texts on as they came, leaving it to the store to decide which are written or skipped.
 */
#include "muhasebe/hesap_plani.hpp"

#include "cerceve/firma_sorgusu.hpp"
#include "cerceve/kilit_al.hpp"
#include "cerceve/liste.hpp"
#include "tolva/ortak/json.hpp"

namespace tolva::ajan {

namespace {

// Caps the records of one reply, not the count sent beside them.
constexpr std::int64_t kListeSiniri = 200;

// `satirlar` as a list of rows of texts; the frame's 422 text otherwise.
Sonuc<std::vector<std::vector<std::string>>, std::string> satirlari_oku(const nlohmann::json& govde) {
    if (!govde.is_object()) return hata(json::tur_hatasi(govde, "struct HesapGirdi"));
    auto it = govde.find("satirlar");
    if (it == govde.end()) return hata(std::string("missing field `satirlar`"));
    if (!it->is_array()) return hata(json::tur_hatasi(*it, "a sequence"));
    std::vector<std::vector<std::string>> satirlar;
    satirlar.reserve(it->size());
    // One malformed row refuses the whole body, so no part of a chart is loaded from it.
    for (const auto& satir : *it) {
        auto hucreler = json::metin_listesi(satir);
        if (!hucreler) return hata(std::move(hucreler).hata());
        satirlar.push_back(std::move(hucreler).deger());
    }
    return satirlar;
}

}  // namespace

Yanit hesap_plani_ucu(AjanDurumu& durum, const Istek& istek) {
    auto sorgu = liste_sorgusu_al(istek);
    if (!sorgu) return std::move(sorgu).hata();
    auto b = kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    // The count takes neither the firm nor the search text, so "adet" can be larger than the
    // number of records returned.
    auto adet = db::hesap_sayisi(**b);
    if (!adet) return ic_hata_yaniti(std::move(adet).hata());
    auto bulunan = db::hesap_ara(**b, sorgu->firma.value_or(""), sorgu->arama.value_or(""), kListeSiniri);
    if (!bulunan) return ic_hata_yaniti(std::move(bulunan).hata());
    nlohmann::json kayitlar = nlohmann::json::array();
    for (auto& [kod, ad] : *bulunan) kayitlar.push_back({{"ad", std::move(ad)}, {"kod", std::move(kod)}});
    return Yanit::json(200, {{"adet", *adet}, {"kayitlar", std::move(kayitlar)}});
}

Yanit hesap_plani_yukle_ucu(AjanDurumu& durum, const Istek& istek) {
    auto govde = json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto satirlar = satirlari_oku(*govde);
    if (!satirlar) return govde_tur_hatasi(satirlar.hata());
    auto firma = json::secimli_metin(*govde, "firma");
    if (!firma) return govde_tur_hatasi(firma.hata());

    auto b = kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    // Without a firm the chart goes to the pool of every firm.
    auto kod = bilinen_firma(**b, firma->value_or(""));
    // An error from the firm lookup ends the request before any row is written.
    if (!kod) return std::move(kod).hata();
    // The result is a pair of counts with no error branch, so the reply is 200 even when rows were
    // skipped; the caller has to read "atlanan".
    const auto sonuc = db::hesap_plani_yukle(**b, *kod, *satirlar);
    return Yanit::json(200, {{"atlanan", sonuc.atlanan}, {"yazilan", sonuc.yazilan}});
}

}  // namespace tolva::ajan

/*
 * Builds Yanit values for handlers: json serializes the body and keeps the default JSON content
 * type, while duz replaces that type. Both error helpers go through json, so their replies share
 * one shape.
 */
#include "ajan/http.hpp"

#include "tolva/ortak/json.hpp"

namespace tolva::ajan {

Yanit Yanit::json(int durum, const nlohmann::json& j) {
    Yanit y;
    y.durum = durum;
    y.govde = tolva::json::yaz(j);
    return y;
}

Yanit Yanit::duz(int durum, std::string metin) {
    Yanit y;
    y.durum = durum;
    y.icerik_turu = "text/plain; charset=utf-8";
    y.govde = std::move(metin);
    return y;
}

Yanit hata_yaniti(int durum, std::string_view mesaj) {
    return Yanit::json(durum, nlohmann::json{{"hata", std::string(mesaj)}});
}

Yanit ic_hata_yaniti(std::string mesaj) { return hata_yaniti(500, mesaj); }

}  // namespace tolva::ajan

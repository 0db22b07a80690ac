#pragma once
// The Elpo connector: REST with JSON bodies, an OAuth 2.0 password grant for the token. Paths,
// bodies and replies are the service's; paging, sessions and retries are baglayici's and
// http's. Every call blocks.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tolva/eentegrator/baglayici.hpp"
#include "tolva/eentegrator/http.hpp"

namespace tolva::eentegrator::elpo {

struct ElpoAyari {
    std::string kullanici;
    std::string parola;
    std::optional<std::string> musteri_kimligi;  // customer_id at log-in, gibUserIdentifier on download
    std::string api_adresi;
    std::string token_adresi;
    http::HttpAyari ayar = http::varsayilan_ayar();
    std::uint32_t sayfa_boyutu = 100;  // 25, 50, 100 or 250
};

class ElpoIstemcisi {
public:
    // Both addresses through the guard, the page size checked, the client built.
    static EntegratorSonucu<ElpoIstemcisi> kur(ElpoAyari ayar);

    // token_al: the access token.
    EntegratorSonucu<std::string> oturum_ac();
    // fatura_listesi_al: one page of the list.
    EntegratorSonucu<FaturaSayfasi> sayfa(const std::string& token, std::uint32_t sayfa, FaturaYonu yon,
                                          const EntegratorTarihi& bas, const EntegratorTarihi& bit);
    // belge_indir: the document's XML text.
    EntegratorSonucu<std::string> indir(const std::string& token, std::string_view ettn, FaturaYonu yon);
    // One page with session handling.
    EntegratorSonucu<FaturaSayfasi> sayfa_getir(std::uint32_t sayfa, FaturaYonu yon, const EntegratorTarihi& bas,
                                                const EntegratorTarihi& bit) {
        return baglayici::sayfa_getir(*this, sayfa, yon, bas, bit);
    }
    // One authorised API call: the status and body of a 2xx reply.
    EntegratorSonucu<http::HamYanit> istek_gonder(const std::string& token, std::string_view yol,
                                               const nlohmann::json& govde);

    baglayici::OturumOnbellegi& onbellek() { return *onbellek_; }
    const ElpoAyari& ayar() const { return ayar_; }

private:
    ElpoIstemcisi(ElpoAyari a, http_istemci::Istemci i)
        : ayar_(std::move(a)), istemci_(std::move(i)), onbellek_(std::make_shared<baglayici::OturumOnbellegi>()) {}
    ElpoAyari ayar_;
    http_istemci::Istemci istemci_;
    std::shared_ptr<baglayici::OturumOnbellegi> onbellek_;
};

// One entry of externalParameters: the value in both `data` and `objectData`.
nlohmann::json parametre_olustur(std::string_view ad, std::string_view deger);

}  // namespace tolva::eentegrator::elpo

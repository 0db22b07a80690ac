#pragma once
// The izibiz connector: SOAP 1.1 at an authentication service and an e-invoice service. The
// service has no paging: the first page lists the whole range once (headers only) and keeps it
// in the listing cache; later pages of the same range are slices of it. Every call blocks.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/belge/xml.hpp"
#include "tolva/eentegrator/baglayici.hpp"
#include "tolva/eentegrator/http.hpp"

namespace tolva::eentegrator::izibiz {

// The service namespace bound to the prefix `wsdl` in every envelope.
inline constexpr std::string_view kWsdlAdAlani = "http://schemas.i2i.com/ei/wsdl";

struct IzibizAyari {
    std::string kullanici;
    std::string parola;
    std::string kimlik_adresi;
    std::string fatura_adresi;
    http::HttpAyari ayar = http::varsayilan_ayar();
    std::uint32_t sayfa_boyutu = 100;    // 1 to 1000
    std::uint32_t baslik_siniri = 5000;  // 1 to 25000
    bool sikistirma = true;
};

// One GetInvoice request.
struct FaturaSorgusu {
    std::optional<std::string> ettn;
    std::optional<std::pair<EntegratorTarihi, EntegratorTarihi>> tarihler;
    std::uint32_t sinir = 1;
    FaturaYonu yon = FaturaYonu::Gelen;
    bool yalniz_baslik = false;
    bool sikistirilmis = false;
};

// A fault of a reply: a SOAP fault (`hizmet` false) or the service's own error.
struct SoapHatasi {
    bool hizmet = false;
    std::string kod;
    std::string metin;
    std::string uzun_metin;
};

class IzibizIstemcisi {
public:
    // Both addresses through the guard, the bounds checked, the client built.
    static EntegratorSonucu<IzibizIstemcisi> kur(IzibizAyari ayar);

    // The session id.
    EntegratorSonucu<std::string> oturum_ac();
    // The sorted summaries of the whole range.
    EntegratorSonucu<std::vector<FaturaOzeti>> fatura_listesi_al(const std::string& oturum, FaturaYonu yon,
                                                                 const EntegratorTarihi& bas,
                                                                 const EntegratorTarihi& bit);
    // A page: page 1 (or another range) lists anew, later pages come from the cache.
    EntegratorSonucu<FaturaSayfasi> sayfa_getir(std::uint32_t sayfa, FaturaYonu yon, const EntegratorTarihi& bas,
                                                const EntegratorTarihi& bit);
    // The XML text of one invoice.
    EntegratorSonucu<std::string> indir(const std::string& oturum, std::string_view ettn, FaturaYonu yon);
    // One GetInvoice request: the reply document, or none for code 10013.
    EntegratorSonucu<std::optional<belge::xml::XmlDugumu>> fatura_sorgula(const std::string& oturum,
                                                                        const FaturaSorgusu& sorgu);

    baglayici::OturumOnbellegi& onbellek() { return *onbellek_; }

private:
    struct Liste {
        FaturaYonu yon;
        EntegratorTarihi bas, bit;
        std::vector<FaturaOzeti> ozetler;
    };
    struct ListeOnbellegi {
        std::mutex m;
        std::optional<Liste> liste;
    };
    IzibizIstemcisi(IzibizAyari a, http_istemci::Istemci i)
        : ayar_(std::move(a)),
          istemci_(std::move(i)),
          onbellek_(std::make_shared<baglayici::OturumOnbellegi>()),
          liste_(std::make_shared<ListeOnbellegi>()) {}
    EntegratorSonucu<http::HamYanit> soap_gonder(const std::string& adres, std::string zarf, bool yeniden);

    IzibizAyari ayar_;
    http_istemci::Istemci istemci_;
    std::shared_ptr<baglayici::OturumOnbellegi> onbellek_;
    std::shared_ptr<ListeOnbellegi> liste_;
};

// The envelope around one operation element, on one line, no XML declaration.
std::string zarfla(std::string_view islem);
// & < > " ' as entities, nothing else changed.
std::string xml_kacis(std::string_view deger);
// UTF-8 and XML check; an unparsable body is sunucu-hatasi from status 500 up.
EntegratorSonucu<belge::xml::XmlDugumu> soap_yanitini_ayristir(std::string_view govde, int durum);
std::optional<SoapHatasi> soap_hatasi_oku(const belge::xml::XmlDugumu& kok);
// A fault naming the session ("session", "oturum" in any case) is oturum-suresi-doldu;
// otherwise sunucu-hatasi "{kod}: {metin}" cut to 300 characters.
EntegratorHatasi soap_hatasini_siniflandir(const SoapHatasi& h, int durum);
// The text of the named child; none when missing or empty.
std::optional<std::string> oge_metni(const belge::xml::XmlDugumu& d, std::string_view ad);
// The text of the named descendant; "" when missing.
std::string alt_oge_metni(const belge::xml::XmlDugumu& d, std::string_view ad);

}  // namespace tolva::eentegrator::izibiz

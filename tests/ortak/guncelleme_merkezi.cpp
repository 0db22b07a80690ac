/*
 * Sets up a local update service and points the update module at it through guncelleme::araclar()
 * and two environment variables. paket() registers an archive on the TLS server and returns its
 * manifest, which yayinla() signs and serves from the plain server. hazir_paket_koy() builds the
 * same kind of manifest but writes package, token and digest to disk. SahteKurulum swaps the
 * process-start and exit hooks in that same shared tool set and puts the defaults back when
 * destroyed.
 */
#include "ortak/guncelleme_merkezi.hpp"

#include <fstream>

#include "bakim/guncelleme.hpp"
#include "cerceve/cikis.hpp"
#include "ortak/test_sertifika.hpp"
#include "tolva/ortak/ozet.hpp"

namespace tolva::test {

GuncellemeMerkezi::GuncellemeMerkezi() {
    auto s = test_sertifikasi_uret();
    paket_sunucusu = std::make_unique<TestSunucu>(TlsAyari{s.sertifika_pem, s.anahtar_pem});
    const auto ca = klasor_.yol() / "ca.pem";
    std::ofstream(ca) << s.ca_pem;
    guncelleme::araclar().ek_ca_dosyasi = ca;
    anahtar_ortami_ = std::make_unique<OrtamDegiskeni>("TOLVA_ACIK_ANAHTAR", anahtar.acik_anahtar());
    adres_ortami_ = std::make_unique<OrtamDegiskeni>("TOLVA_GUNCELLEME_URL",
                                                      manifest_sunucusu.adres() + "/v1/ajan/manifest");
}

// The body runs before klasor_ is destroyed, so the setting is cleared while the CA file still
// exists.
GuncellemeMerkezi::~GuncellemeMerkezi() { guncelleme::araclar().ek_ca_dosyasi.reset(); }

nlohmann::json GuncellemeMerkezi::paket(const std::string& surum, const std::string& bayt) {
    const std::string yol = "/paket/" + surum + ".zip";
    BetikYanit y;
    y.govde = bayt;
    paket_sunucusu->yanitla("GET", yol, y);
    return {{"surum", surum},
            {"platform", "windows-x64"},
            {"url", paket_sunucusu->adres() + yol},
            {"sha256", ozet::sha256_onaltilik(bayt)},
            {"boyut", bayt.size()},
            {"yayin", 0}};
}

void GuncellemeMerkezi::yayinla(const nlohmann::json& manifest) {
    manifest_sunucusu.yanitla("GET", "/v1/ajan/manifest",
                              BetikYanit::json(200, nlohmann::json{{"token", anahtar.belirtec(manifest)}}.dump()));
}

void GuncellemeMerkezi::hazir_paket_koy(const std::filesystem::path& klasor, const std::string& surum,
                                        const std::string& bayt) {
    std::filesystem::create_directories(klasor);
    const auto paket = klasor / guncelleme::paket_adi(surum);
    std::ofstream(paket, std::ios::binary) << bayt;
    // this-> is needed because the local `paket` hides the method; the call also registers the
    // bytes on the TLS server.
    std::ofstream(paket.string() + ".token") << anahtar.belirtec(this->paket(surum, bayt));
    std::ofstream(paket.string() + ".sha256") << ozet::sha256_onaltilik(bayt) << "  " << paket.string() << "\n";
}

SahteKurulum::SahteKurulum() {
    auto& a = guncelleme::araclar();
    // Both hooks capture this, so the destructor must replace them before the object goes.
    a.baslat = [this](const surec::Istek& i) -> Sonuc<pid_t, surec::SurecHatasi> {
        baslatilan.push_back(i);
        return pid_t{4242};
    };
    a.cikis = [this] { ++cikis; };
}

SahteKurulum::~SahteKurulum() {
    auto& a = guncelleme::araclar();
    a.baslat = surec::beklemeden_baslat;
    a.cikis = ajan::gecikmeli_cikis;
}

}  // namespace tolva::test

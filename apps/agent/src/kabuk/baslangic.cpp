#include "kabuk/baslangic.hpp"

#include <cstdio>

#include <fmt/core.h>

#include "cerceve/kayit.hpp"
#include "db/db.hpp"
#include "kabuk/donguler.hpp"
#include "kabuk/sunucu.hpp"
#include "kabuk/yonlendirici.hpp"
#include "kimlik/kimlik_deposu.hpp"
#include "tolva/ortak/ortam.hpp"
#include "zirve/freetds.hpp"

namespace tolva::ajan {

std::filesystem::path ajan_klasoru() {
    if (auto d = ortam::oku("TOLVA_AJAN_KLASOR")) return std::filesystem::path(*d);
    return std::filesystem::path(ortam::oku("LOCALAPPDATA").value_or(".") + "/tolva-ajan");
}

std::string dinleme_adresi() { return ortam::oku("TOLVA_AJAN_ADRES").value_or("127.0.0.1:8770"); }

Sonuc<AjanDurumu, std::string> durum_kur(const std::filesystem::path& klasor) {
    auto baglanti = db::ac(klasor / "ajan.db");
    if (!baglanti) return hata(std::move(baglanti).hata());
    auto& b = *baglanti;

    ZirveAyar zirve;
    zirve.sunucu = db::ayar_oku(b, "zirve_sunucu").value_or("");
    zirve.veritabani = db::ayar_oku(b, "zirve_veritabani").value_or("");
    zirve.kullanici = db::ayar_oku(b, "zirve_kullanici").value_or("");
    std::optional<std::filesystem::path> tarama;
    if (auto k = db::ayar_oku(b, "klasor")) tarama = std::filesystem::path(*k);

    auto koruyucu = kimlik_deposu::varsayilan_koruyucu();
    // The maker's access token from the environment; not being able to store it does not
    // stop the agent (the library sync then finds no token).
    (void)kimlik_deposu::merkez_anahtari_ice_al(b, *koruyucu);

    AjanDurumu durum;
    durum.db_yolu = klasor / "ajan.db";
    durum.db = std::make_shared<Kilitli<db::Baglanti>>(std::move(b));
    durum.zirve = std::make_shared<Kilitli<ZirveAyar>>(std::move(zirve));
    durum.klasor = std::make_shared<Kilitli<std::optional<std::filesystem::path>>>(std::move(tarama));
    durum.kimlik = std::make_shared<kimlik_deposu::KimlikDeposu>(klasor / "kimlik" / "kimlik.json", koruyucu);
    durum.zirve_baglanti = zirve::freetds::fabrika();
    return durum;
}

int ana_govde(const std::function<void(AjanDurumu&)>& hazirla) {
    if (auto k = kayit_kur(); !k) {
        std::fprintf(stderr, "%s\n", k.hata().c_str());
        return 101;
    }
    const auto klasor = ajan_klasoru();
    // FreeTDS's configuration path goes into the environment before any thread starts; when
    // its folder cannot be written every Zirve connection answers so.
    if (auto f = zirve::freetds::hazirla(klasor / "freetds"); !f) olay().warn("FreeTDS hazırlanamadı: {}", f.hata());
    auto durum = durum_kur(klasor);
    if (!durum) {
        fmt::print(stderr, "ajan veritabanı açılamadı: {}\n", durum.hata());
        return 1;
    }
    if (hazirla) hazirla(*durum);
    ortak_durum_ayarla(*durum);
    donguleri_baslat(*durum);
    auto yonlendirici = yonlendirici_kur(*durum);

    const auto adres = dinleme_adresi();
    Sunucu sunucu(yonlendirici);
    if (auto d = sunucu.dinle(adres); !d) {
        fmt::print(stderr, "adres dinlenemedi {}: {}\n", adres, d.hata());
        return 1;
    }
    olay().info("tolva ajan hazir adres={}", adres);
    if (auto h = sunucu.calis()) fmt::print(stderr, "sunucu hatası: {}\n", *h);
    return 0;
}

}  // namespace tolva::ajan

#include "kabuk/baslangic.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>

#include <csignal>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <fmt/core.h>
#include <fmt/ranges.h>

#include "cerceve/cikis.hpp"
#include "cerceve/kayit.hpp"
#include "cerceve/okuma_havuzu.hpp"
#include "db/belge.hpp"
#include "db/db.hpp"
#include "db/firma.hpp"
#include "db/yedek.hpp"
#include "belge_isle/tarama.hpp"
#include "kabuk/donguler.hpp"
#include "muhasebe/fis_plani.hpp"
#include "muhasebe/kur_cetveli.hpp"
#include "kabuk/sunucu.hpp"
#include "kabuk/yonlendirici.hpp"
#include "kimlik/kimlik_deposu.hpp"
#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/surec.hpp"
#include "zirve/freetds.hpp"

namespace tolva::ajan {

std::filesystem::path ajan_klasoru() {
    if (auto d = ortam::oku("TOLVA_AJAN_KLASOR")) return std::filesystem::path(*d);
    return std::filesystem::path(ortam::oku("LOCALAPPDATA").value_or(".") + "/tolva-ajan");
}

std::string dinleme_adresi() { return ortam::oku("TOLVA_AJAN_ADRES").value_or("127.0.0.1:8770"); }

namespace {

// What holds the store or secrets, when it already exists readable by others, becomes
// owner-only (links are left alone).
void izinleri_daralt(const std::filesystem::path& klasor) {
    namespace fs = std::filesystem;
    const std::pair<fs::path, fs::perms> hedefler[] = {
        {klasor, fs::perms::owner_all},
        {klasor / "yedek", fs::perms::owner_all},
        {klasor / "kimlik", fs::perms::owner_all},
        {klasor / "ajan.db", fs::perms::owner_read | fs::perms::owner_write},
        {klasor / "ajan.db-wal", fs::perms::owner_read | fs::perms::owner_write},
        {klasor / "ajan.db-shm", fs::perms::owner_read | fs::perms::owner_write},
    };
    for (const auto& [yol, izin] : hedefler) {
        std::error_code ec;
        const auto st = fs::symlink_status(yol, ec);
        if (ec || !fs::exists(st) || fs::is_symlink(st)) continue;
        const auto baskalari = fs::perms::group_all | fs::perms::others_all;
        if ((st.permissions() & baskalari) == fs::perms::none) continue;
        fs::permissions(yol, izin, fs::perm_options::replace, ec);
        if (ec)
            olay().warn("izinler daraltilamadi yol={} hata={}", yol.string(), ec.message());
        else
            olay().warn("izinler yalniz sahibine daraltildi yol={}", yol.string());
    }
}

// The locks of agents that have ended without releasing them (a crash, a kill): their
// owner name holds a process id that runs no longer, or runs another program.
void biten_ajanlarin_kilitleri(AjanDurumu& durum) {
    auto b = durum.db->kilitle();
    if (!b) return;
    auto birakilan = db::biten_ajanlarin_kilitlerini_birak(**b, surec::bu_program_mi);
    if (!birakilan)
        olay().warn("eski firma kilitleri birakilamadi hata={}", birakilan.hata());
    else if (!birakilan->empty())
        olay().info("biten ajanlarin firma kilitleri birakildi firmalar={}", fmt::join(*birakilan, ","));
}

// Every connection holds a descriptor: the soft limit goes up to the hard one.
void dosya_sinirini_yukselt() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= r.rlim_max) return;
    r.rlim_cur = r.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &r) != 0) olay().warn("acik dosya siniri yukseltilemedi");
}

}  // namespace

std::size_t okuma_baglantisi_siniri() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 4, 16); }

Sonuc<AjanDurumu, std::string> durum_kur(const std::filesystem::path& klasor) {
    izinleri_daralt(klasor);
    if (auto y = db::yarim_yedekleri_temizle(klasor / "yedek"); y.silinen + y.ayrilan > 0)
        olay().warn("yarim kalan yedekler temizlendi silinen={} bozuk={}", y.silinen, y.ayrilan);
    auto baglanti = db::ac(klasor / "ajan.db");
    if (!baglanti) return hata(std::move(baglanti).hata());
    auto& b = *baglanti;
    // Once: documents made "Hazır" before a voucher line on "999" held a document back. A
    // failure leaves it to the next start.
    FirmaPlanlari planlar;
    if (auto n = db::eski_hazirlari_denetle(b, planlarla_engel(planlar)); !n)
        olay().warn("hazir belgelerin 999 denetimi yapilamadi hata={}", n.hata());
    else if (*n > 0)
        olay().info("999 satirli hazir belgeler kontrol gerekli oldu adet={}", *n);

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
    // Without it the status reads its counts through the store lock.
    if (auto o = db::salt_okunur_baglan(durum.db_yolu))
        durum.sayim_okuyucu = std::make_shared<Kilitli<db::Baglanti>>(std::move(o).deger());
    durum.okuma_havuzu = std::make_shared<OkumaHavuzu>(durum.db_yolu, okuma_baglantisi_siniri());
    durum.zirve = std::make_shared<Kilitli<ZirveAyar>>(std::move(zirve));
    durum.klasor = std::make_shared<Kilitli<std::optional<std::filesystem::path>>>(std::move(tarama));
    durum.kimlik = std::make_shared<kimlik_deposu::KimlikDeposu>(klasor / "kimlik" / "kimlik.json", koruyucu);
    durum.zirve_baglanti = zirve::freetds::fabrika();
    durum.hazir_engeli = hazir_engeli;
    durum.kur_onayi = kur_cetveli::kur_onayi;
    return durum;
}

int ana_govde(const std::function<void(AjanDurumu&)>& hazirla) {
    if (auto k = kayit_kur(); !k) {
        std::fprintf(stderr, "%s\n", k.hata().c_str());
        return 101;
    }
    dosya_sinirini_yukselt();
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
    biten_ajanlarin_kilitleri(*durum);
    ortak_durum_ayarla(*durum);
    donguleri_baslat(*durum);
    if (auto n = yuklenenleri_kuyruga_al(*durum); !n)
        olay().error("yarım kalan okumalar kuyruğa alınamadı hata={}", n.hata());
    else if (*n > 0)
        olay().info("yarım kalan okumalar kuyruğa alındı adet={}", *n);
    auto yonlendirici = yonlendirici_kur(*durum);

    const auto adres = dinleme_adresi();
    Sunucu sunucu(yonlendirici);
    if (auto d = sunucu.dinle(adres); !d) {
        fmt::print(stderr, "adres dinlenemedi {}: {}\n", adres, d.hata());
        return 1;
    }
    // An orderly stop (Ctrl+C, a service manager's SIGTERM) ends serving and releases this
    // agent's firm locks; a kill or a crash leaves them to the next start-up. The stop may wait
    // for a running request (a Zirve query takes up to a minute): the signals go back to their
    // default at once, so that a second one ends the process.
    boost::asio::io_context sinyal_io;
    boost::asio::signal_set sinyaller(sinyal_io, SIGINT, SIGTERM);
    sinyaller.async_wait([&](const boost::system::error_code& ec, int) {
        if (ec) return;
        boost::system::error_code yok;
        sinyaller.clear(yok);
        sunucu.durdur();
    });
    std::thread sinyal_isi([&] { sinyal_io.run(); });
    olay().info("tolva ajan hazir adres={}", adres);
    if (auto h = sunucu.calis()) fmt::print(stderr, "sunucu hatası: {}\n", *h);
    sinyal_io.stop();
    sinyal_isi.join();
    kendi_kilitlerini_birak(*durum);
    olay().info("tolva ajan durdu");
    return 0;
}

}  // namespace tolva::ajan

/*
 * Builds the two polled replies from the store and the shared agent state. sayimlar and
 * gunluk_son_kayitlar run on a connection their caller has already locked; durum_ucu and
 * gunluk_ucu take the locks, call them and shape the JSON. The two endpoints differ when the store
 * fails: the summary falls back to zero counts, while the log request fails with the error text.
 */
#include "ajan/durum_ucu.hpp"

#include <filesystem>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ajan/donguler.hpp"
#include "ajan/durum.hpp"
#include "ajan/surum.hpp"
#include "db/db.hpp"
#include "entegrasyon/durum.hpp"
#include "guncelleme.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"
#include "yedek.hpp"

namespace fs = std::filesystem;

namespace tolva::db {

Sonuc<Sayimlar, std::string> sayimlar(Baglanti& b) {
    Sayimlar s;
    // Each pair ties a member of s to its query, so a new count needs a member and one row here.
    // The doubled quote inside the SQL literal stands for one apostrophe.
    const std::pair<std::int64_t*, const char*> sorgular[] = {
        {&s.belge, "select count(*) from belge"},
        {&s.yazildi, "select count(*) from belge where durum = 'Zirve''ye yazıldı'"},
        {&s.kontrol, "select count(*) from belge where durum = 'Kontrol gerekli'"},
        {&s.kalem, "select count(*) from kalem"},
    };
    for (const auto& [alan, sql] : sorgular) {
        auto sayi = tek_sayi_sorgula(b, sql);
        if (!sayi) return hata(std::move(sayi).hata());
        *alan = *sayi;
    }
    return s;
}

Sonuc<std::vector<GunlukSatiri>, std::string> gunluk_son_kayitlar(Baglanti& b, std::int64_t sinir) {
    auto komut = b.hazirla("select zaman, tur, mesaj from gunluk order by id desc limit ?1");
    if (!komut) return hata(std::move(komut).hata());
    komut->bagla(1, sinir);
    std::vector<GunlukSatiri> satirlar;
    for (;;) {
        auto satir = komut->adim();
        if (!satir) return hata(std::move(satir).hata());
        // adim gives an error, true for a row or false at the end, hence the two separate tests.
        if (!*satir) break;
        // All three columns are checked before any is read, so one value that is not text fails
        // the whole call and drops the rows gathered so far. The message counts columns from 1.
        for (int k = 0; k < 3; ++k)
            if (!komut->metin_mi(k)) return hata(fmt::format("gunluk satırının {}. kolonu metin değil", k + 1));
        satirlar.push_back({komut->metin(0), komut->metin(1), komut->metin(2)});
    }
    return satirlar;
}

}  // namespace tolva::db

namespace tolva::ajan {

namespace {

constexpr std::int64_t GUNLUK_SINIRI = 100;
constexpr std::uint64_t VARSAYILAN_GUNCELLEME_SN = 21600;

}  // namespace

Yanit durum_ucu(AjanDurumu& durum, const Istek&) {
    // Copied out under the lock so that the lock is not held during the store work below.
    ZirveAyar zirve;
    {
        auto z = durum.zirve->kilitle();
        if (!z) return ic_hata_yaniti("kilit");
        zirve = **z;
    }
    std::optional<fs::path> klasor;
    {
        auto k = durum.klasor->kilitle();
        if (!k) return ic_hata_yaniti("kilit");
        klasor = **k;
    }
    auto baglanti = durum.db->kilitle();
    if (!baglanti) return ic_hata_yaniti("kilit");
    // A failed count gives an all-zero Sayimlar, so the page still gets its other fields; zeros
    // here need not mean an empty store.
    const db::Sayimlar sayim = db::sayimlar(**baglanti).deger_veya(db::Sayimlar{});

    // Both stay JSON null when no backup or prepared update is found.
    nlohmann::json yedek = nullptr;
    nlohmann::json hazir = nullptr;
    // A store path without a folder (empty or a root) has neither backups nor updates beside it.
    if (durum.db_yolu.has_relative_path()) {
        // For a store at data/ajan.db, updates are looked for in data/guncelleme.
        const fs::path ust = durum.db_yolu.parent_path();
        if (auto son = db::son_yedek(yedek_klasoru(durum.db_yolu))) yedek = {{"boyut", son->boyut}, {"son", son->ad}};
        if (auto surum = guncelleme::hazir_surum(ust / "guncelleme")) hazir = *surum;
    }

    nlohmann::json j = {
        {"entegrasyon",
         {{"cekim", entegrasyon::cekim::cekim_durumu_json(entegrasyon::cekim::cekim_durumu_kopyala(durum))},
          {"erp_gonderim_acik", entegrasyon::erp::gonderim_acik_mi()}}},
        {"guncelleme", {{"hazir", hazir}, {"kontrol_sn", periyot_oku("TOLVA_GUNCELLEME_SN", VARSAYILAN_GUNCELLEME_SN)}}},
        {"isleniyor", durum.isleniyor->load()},
        {"klasor", klasor ? nlohmann::json(unicode::gecerli_metin(klasor->string())) : nlohmann::json(nullptr)},
        {"sayim", {{"belge", sayim.belge}, {"kalem", sayim.kalem}, {"kontrol", sayim.kontrol}, {"yazildi", sayim.yazildi}}},
        {"surum", std::string(SURUM)},
        {"yedek", std::move(yedek)},
        {"zaman", zaman::simdi_rfc3339()},
        {"zirve",
         {{"kullanici", zirve.kullanici},
          {"parola_var", !zirve.parola.empty()},
          {"sunucu", zirve.sunucu},
          {"veritabani", zirve.veritabani}}},
    };
    return Yanit::json(200, j);
}

Yanit gunluk_ucu(AjanDurumu& durum, const Istek&) {
    auto baglanti = durum.db->kilitle();
    if (!baglanti) return ic_hata_yaniti("kilit");
    auto satirlar = db::gunluk_son_kayitlar(**baglanti, GUNLUK_SINIRI);
    if (!satirlar) return ic_hata_yaniti(std::move(satirlar).hata());
    nlohmann::json kayitlar = nlohmann::json::array();
    for (const auto& s : *satirlar) kayitlar.push_back({{"mesaj", s.mesaj}, {"tur", s.tur}, {"zaman", s.zaman}});
    return Yanit::json(200, {{"kayitlar", std::move(kayitlar)}});
}

}  // namespace tolva::ajan

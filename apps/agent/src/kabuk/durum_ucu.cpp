#include "kabuk/durum_ucu.hpp"

#include <filesystem>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bakim/guncelleme.hpp"
#include "cerceve/durum.hpp"
#include "cerceve/kilit_al.hpp"
#include "cerceve/surum.hpp"
#include "db/db.hpp"
#include "db/yedek.hpp"
#include "entegrasyon/durum.hpp"
#include "kabuk/donguler.hpp"
#include "bakim/yedek_ucu.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace fs = std::filesystem;

namespace tolva::ajan {

namespace {

constexpr std::int64_t GUNLUK_SINIRI = 100;
constexpr std::uint64_t VARSAYILAN_GUNCELLEME_SN = 21600;

}  // namespace

Yanit durum_ucu(AjanDurumu& durum, const Istek&) {
    ZirveAyar zirve;
    {
        auto z = kilit_al(*durum.zirve);
        if (!z) return std::move(z).hata();
        zirve = **z;
    }
    std::optional<fs::path> klasor;
    {
        auto k = kilit_al(*durum.klasor);
        if (!k) return std::move(k).hata();
        klasor = **k;
    }
    db::Sayimlar sayim;
    {
        // Only the counts need the store; the folder checks below run without its lock.
        auto baglanti = kilit_al(*durum.db);
        if (!baglanti) return std::move(baglanti).hata();
        sayim = db::sayimlar(**baglanti).deger_veya(db::Sayimlar{});
    }

    nlohmann::json yedek = nullptr;
    nlohmann::json hazir = nullptr;
    // A store path without a folder (empty or a root) has neither backups nor updates beside it.
    if (durum.db_yolu.has_relative_path()) {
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
    auto baglanti = kilit_al(*durum.db);
    if (!baglanti) return std::move(baglanti).hata();
    auto satirlar = db::gunluk_son_kayitlar(**baglanti, GUNLUK_SINIRI);
    if (!satirlar) return ic_hata_yaniti(std::move(satirlar).hata());
    nlohmann::json kayitlar = nlohmann::json::array();
    for (const auto& s : *satirlar) kayitlar.push_back({{"mesaj", s.mesaj}, {"tur", s.tur}, {"zaman", s.zaman}});
    return Yanit::json(200, {{"kayitlar", std::move(kayitlar)}});
}

}  // namespace tolva::ajan

/*
 * Answers the console's three Zirve requests: run a typed statement, list a table's columns, and
 * learn account relations from past journal entries. The first two check the caller and the body,
 * copy the settings, connect and read; a Zirve failure comes back as 200 with empty lists and a
 * "hata" text. The learning request works in three stages, checking the firm under the store lock,
 * reading Zirve with no lock, then locking again to save.
 */
#include "zirve/sorgu_ucu.hpp"

#include <fmt/format.h>

#include "cerceve/firma_sorgusu.hpp"
#include "cerceve/kilit_al.hpp"
#include "db/db.hpp"
#include "db/firma.hpp"
#include "kimlik/koruma.hpp"
#include "tolva/ortak/json.hpp"
#include "zirve/baglanti.hpp"
#include "zirve/parmak_izi_ucu.hpp"
#include "zirve/kapi.hpp"
#include "zirve/ogrenme.hpp"
#include "zirve/sorgu.hpp"

namespace tolva::ajan {
namespace {

using Json = nlohmann::json;

// The body's one text member, after the local-only guard.
Sonuc<std::string, Yanit> metin_girdisi(const Istek& istek, const char* ad) {
    // The caller is checked before the body is parsed, so a refused request gets no hint about
    // what its body should hold.
    if (auto y = koruma::entegrasyon_yerel_denetle(istek); !y) return hata(std::move(y).hata());
    auto govde = json_govdesi(istek);
    if (!govde) return hata(std::move(govde).hata());
    auto m = json::metin_alani(*govde, ad);
    if (!m) return hata(govde_tur_hatasi(m.hata()));
    return std::move(m).deger();
}

// Failures keep the shape of a success, with both lists empty, so the console can draw the same
// table and show the text beside it.
Yanit bos_sorgu(std::string metin) {
    return Yanit::json(200, {{"basliklar", Json::array()}, {"satirlar", Json::array()}, {"hata", std::move(metin)}});
}

}  // namespace

Yanit zirve_sorgu_ucu(AjanDurumu& durum, const Istek& istek) {
    auto sql = metin_girdisi(istek, "sql");
    if (!sql) return std::move(sql).hata();
    auto ayar = zirve_parmak_izi::uclar::zirve_ayarini_al(durum);
    if (!ayar) return std::move(ayar).hata();
    // The guard runs before the connection is made, so a refused statement does not reach the
    // server.
    auto kabul = zirve::salt_okuma_kapisi(*sql);
    if (!kabul) return bos_sorgu(std::move(kabul).hata());
    auto b = zirve::baglan(durum, *ayar);
    if (!b) return bos_sorgu(std::move(b).hata());
    // The guard's own output is executed, not the text from the request.
    auto t = zirve::salt_okunur_calistir(**b, *kabul);
    if (!t) return bos_sorgu(std::move(t).hata());
    return Yanit::json(200, {{"basliklar", std::move(t->basliklar)}, {"satirlar", std::move(t->satirlar)}});
}

Yanit zirve_kolonlar_ucu(AjanDurumu& durum, const Istek& istek) {
    auto tablo = metin_girdisi(istek, "tablo");
    if (!tablo) return std::move(tablo).hata();
    auto ayar = zirve_parmak_izi::uclar::zirve_ayarini_al(durum);
    if (!ayar) return std::move(ayar).hata();
    const auto bos = [](std::string metin) {
        return Yanit::json(200, {{"kolonlar", Json::array()}, {"hata", std::move(metin)}});
    };
    auto b = zirve::baglan(durum, *ayar);
    if (!b) return bos(std::move(b).hata());
    // The typed name needs no statement guard because it reaches the server only as parameter
    // values of a fixed query.
    auto kolonlar = zirve::kolonlari_oku(**b, zirve::tablo_adi_coz(*tablo));
    if (!kolonlar) return bos(std::move(kolonlar).hata());
    Json liste = Json::array();
    for (auto& k : *kolonlar)
        liste.push_back({{"ad", std::move(k.ad)}, {"tur", std::move(k.tur)}, {"nullable", std::move(k.nullable)}});
    return Yanit::json(200, {{"kolonlar", std::move(liste)}});
}

Yanit zirve_gecmis_ogren_ucu(AjanDurumu& durum, const Istek& istek) {
    if (auto y = koruma::entegrasyon_yerel_denetle(istek); !y) return std::move(y).hata();
    auto govde = json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto firma = json::secimli_metin(*govde, "firma");
    if (!firma) return govde_tur_hatasi(firma.hata());
    // The history is the firm's: only one that was added, before Zirve is read.
    std::string anahtar;
    {
        // The lock is held just long enough to resolve the firm to its key, which is kept for the
        // save further down.
        auto b = kilit_al(*durum.db);
        if (!b) return std::move(b).hata();
        auto kod = bilinen_firma(**b, firma->value_or(""));
        if (!kod) return std::move(kod).hata();
        anahtar = std::move(kod).deger();
    }
    auto ayar = zirve_parmak_izi::uclar::zirve_ayarini_al(durum);
    if (!ayar) return std::move(ayar).hata();

    // Zirve is read with no lock held; the store is touched only once everything is read.
    auto gecmis = [&]() -> Sonuc<zirve::YevmiyeGecmisi, std::string> {
        // The connection belongs to the lambda and is closed when it returns, before the store is
        // locked again.
        auto b = zirve::baglan(durum, *ayar);
        if (!b) return hata(std::move(b).hata());
        return zirve::yevmiye_gecmisini_oku(**b);
    }();
    // Returning here leaves the history already stored as it was, because the replacement happens
    // only after a complete read.
    if (!gecmis) return Yanit::json(200, {{"durum", "hata"}, {"mesaj", std::move(gecmis).hata()}});

    // This counts the learned relations, while `okunan` counts the rows read, so the two numbers
    // in the reply can differ.
    const auto yazilan = static_cast<std::int64_t>(gecmis->hesaplar.size());
    auto b = kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    // A failed save returns before the log entry, so the log does not report learning that was not
    // stored.
    if (auto s = db::zirve_gecmisini_degistir(**b, anahtar, gecmis->hesaplar); !s) return ic_hata_yaniti(s.hata());
    db::gunluk_ekle(**b, "ogrenme",
                    fmt::format("Zirve geçmişi: {} satır okundu, {} tedarikçi-hesap ilişkisi öğrenildi", gecmis->okunan,
                                yazilan));
    return Yanit::json(200, {{"durum", "ogrenildi"}, {"okunan", gecmis->okunan}, {"yazilan", yazilan}});
}

}  // namespace tolva::ajan

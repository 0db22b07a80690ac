/*
 * Answers the requests that test the Zirve connection, list its databases and tables, and change
 * its settings. The three reading handlers share one path: fetch the settings, let `oku` run a
 * constant query, then pick cells by position through `kolon` and `metin`. A failed connection or
 * query is answered with status 200 and a `hata` text, so the client must look at the body. The
 * settings handler updates the shared settings in memory and then writes three of them to the
 * agent's database.
 */
#include "zirve/zirve_ucu.hpp"

#include <optional>
#include <string>

#include "db/db.hpp"
#include "kimlik/koruma.hpp"
#include "tolva/ortak/json.hpp"
#include "zirve/baglanti.hpp"
#include "zirve/parmak_izi_ucu.hpp"

namespace tolva::ajan {
namespace {

constexpr const char* kSurum = "select @@version as v";
// In SQL Server the ids 1 to 4 belong to the system databases master, tempdb, model and msdb, so
// this leaves them out.
constexpr const char* kVeritabanlari = "select name from sys.databases where database_id > 4 order by name";
// `zirve_sema_ucu` reads the result by position: 0 schema, 1 table name, 2 column count. Changing
// the select order means changing those indexes too.
constexpr const char* kTablolar =
    "select table_schema, table_name, (select count(*) from information_schema.columns c where c.table_schema = "
    "t.table_schema and c.table_name = t.table_name) as kolon from information_schema.tables t where table_type = "
    "'BASE TABLE' order by table_name";

// Connects with the copied settings and sends one plain batch; the first result set, or the
// connection's or the client's failure text.
Sonuc<zirve::SqlSonucu, std::string> oku(AjanDurumu& durum, const ZirveAyar& ayar, const char* sql) {
    auto b = zirve::baglan(durum, ayar);
    if (!b) return hata(std::move(b).hata());
    auto y = (*b)->toplu(sql);
    if (!y) return hata(std::move(y).hata().mesaj);
    // A batch without a result set counts as success with no rows, and this check keeps `front()`
    // off an empty list.
    if (y->sonuclar.empty()) return zirve::SqlSonucu{};
    return std::move(y->sonuclar.front());
}

const zirve::SqlDeger* kolon(const zirve::SqlSatiri& s, std::size_t i) { return i < s.size() ? &s[i] : nullptr; }

// None for a missing column, an SQL NULL or a value that is not text, so callers can skip the cell
// or use a default.
std::optional<std::string> metin(const zirve::SqlSatiri& s, std::size_t i) {
    const auto* d = kolon(s, i);
    if (!d || d->bos || d->tur != zirve::SqlTuru::Metin) return std::nullopt;
    return d->metin;
}

}  // namespace

Yanit zirve_test_ucu(AjanDurumu& durum, const Istek&) {
    auto ayar = zirve_parmak_izi::uclar::zirve_ayarini_al(durum);
    if (!ayar) return std::move(ayar).hata();
    auto s = oku(durum, *ayar, kSurum);
    if (!s) return Yanit::json(200, {{"bagli", false}, {"hata", s.hata()}});
    for (const auto& satir : s->satirlar)
        if (auto v = metin(satir, 0)) return Yanit::json(200, {{"bagli", true}, {"surum", *v}});
    return Yanit::json(200, {{"bagli", false}, {"hata", "sürüm okunamadı"}});
}

Yanit zirve_veritabanlari_ucu(AjanDurumu& durum, const Istek&) {
    auto ayar = zirve_parmak_izi::uclar::zirve_ayarini_al(durum);
    if (!ayar) return std::move(ayar).hata();
    auto s = oku(durum, *ayar, kVeritabanlari);
    // The list is present but empty on failure; `hata` is what tells this apart from a server with
    // no user databases.
    if (!s) return Yanit::json(200, {{"veritabanlari", nlohmann::json::array()}, {"hata", s.hata()}});
    nlohmann::json adlar = nlohmann::json::array();
    for (const auto& satir : s->satirlar)
        if (auto ad = metin(satir, 0)) adlar.push_back(*ad);
    return Yanit::json(200, {{"veritabanlari", std::move(adlar)}});
}

Yanit zirve_sema_ucu(AjanDurumu& durum, const Istek&) {
    auto ayar = zirve_parmak_izi::uclar::zirve_ayarini_al(durum);
    if (!ayar) return std::move(ayar).hata();
    auto s = oku(durum, *ayar, kTablolar);
    if (!s) return Yanit::json(200, {{"tablolar", nlohmann::json::array()}, {"hata", s.hata()}});
    nlohmann::json tablolar = nlohmann::json::array();
    for (const auto& satir : s->satirlar) {
        std::int64_t sayi = 0;
        // A missing, NULL or non-integer count stays 0. The count is sent as text: ("dbo", "FIS",
        // 42) becomes "dbo.FIS" with `kolon` "42".
        if (const auto* k = kolon(satir, 2); k && !k->bos && k->tur == zirve::SqlTuru::Int) sayi = k->tam;
        tablolar.push_back({{"tablo", metin(satir, 0).value_or("dbo") + "." + metin(satir, 1).value_or("")},
                            {"kolon", std::to_string(sayi)}});
    }
    return Yanit::json(200, {{"tablolar", std::move(tablolar)}});
}

// Fields without a value keep their current setting. Parsing and the local-computer check both
// come before the first change, so a refused request alters nothing.
Yanit zirve_ayar_ucu(AjanDurumu& durum, const Istek& istek) {
    auto govde = json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    std::optional<std::string> alanlar[4];
    const char* adlar[4] = {"sunucu", "veritabani", "kullanici", "parola"};
    for (int i = 0; i < 4; ++i) {
        auto a = json::secimli_metin(*govde, adlar[i]);
        if (!a) return govde_tur_hatasi(a.hata());
        alanlar[i] = std::move(a).deger();
    }
    // Changing the connection decides where the SQL password goes: only from this computer.
    if (auto y = koruma::entegrasyon_yerel_denetle(istek); !y) return std::move(y).hata();

    // The copy lets the settings lock go at the end of the block, before the database lock is
    // taken, so the two are not held together.
    ZirveAyar kopya;
    {
        auto z = durum.zirve->kilitle();
        if (!z) return ic_hata_yaniti("kilit");
        ZirveAyar& a = **z;
        if (alanlar[0]) a.sunucu = *alanlar[0];
        if (alanlar[1]) a.veritabani = *alanlar[1];
        if (alanlar[2]) a.kullanici = *alanlar[2];
        if (alanlar[3]) a.parola = *alanlar[3];
        kopya = a;
    }
    auto b = durum.db->kilitle();
    if (!b) return ic_hata_yaniti("kilit");
    // The password is not among the stored keys: it stays in the settings in memory, and the reply
    // says so with `parola_saklanmadi`.
    const std::pair<const char*, const std::string*> yazilacak[] = {
        {"zirve_sunucu", &kopya.sunucu}, {"zirve_veritabani", &kopya.veritabani}, {"zirve_kullanici", &kopya.kullanici}};
    for (const auto& [anahtar, deger] : yazilacak)
        if (auto s = db::ayar_yaz(**b, anahtar, *deger); !s) return ic_hata_yaniti(s.hata());
    return Yanit::json(200, {{"durum", "kaydedildi"}, {"parola_saklanmadi", true}});
}

}  // namespace tolva::ajan

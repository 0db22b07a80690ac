// The Zirve read endpoints and the connection settings endpoint over HTTP, against the agent
// with the in-memory Zirve database in its connection seam.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "ortak/test_ajan.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::test {
namespace {

using zirve::BaglantiHatasi;
using T = BaglantiHatasi::Tur;

// The default address carries a port after the comma, in SQL Server's notation. The first test
// checks that it is split into host sql01 and port 1500.
void ayarla(TestAjani& ajan, std::string sunucu = "sql01,1500") {
    auto z = ajan.durum().zirve->kilitle();
    **z = ajan::ZirveAyar{std::move(sunucu), "ZIRVE2024", "okur", "gizli"};
}

TEST(ZirveUclari, OkumaUclariYanitlar) {
    TestAjani ajan;
    ayarla(ajan);
    auto c = ajan.istemci();

    auto t = c.post_json("/api/zirve/test", "{}");
    EXPECT_EQ(t.durum, 200);
    EXPECT_EQ(t.json(), (nlohmann::json{{"bagli", true}, {"surum", ajan.zirve().surum}}));

    // An empty body is accepted here just like the "{}" sent to the other endpoints.
    auto v = c.post_json("/api/zirve/veritabanlari", "");
    EXPECT_EQ(v.json(), (nlohmann::json{{"veritabanlari", {"ZIRVE2023", "ZIRVE2024"}}}));

    auto s = c.post_json("/api/zirve/sema", "{}");
    const auto tablolar = s.json()["tablolar"];
    ASSERT_EQ(tablolar.size(), 4u);
    // Column counts arrive as text, not numbers. ExpressAktarim sorts before dbo because capitals
    // precede small letters in byte order; a sort that ignores case would swap the two.
    EXPECT_EQ(tablolar[0], (nlohmann::json{{"kolon", "2"}, {"tablo", "ExpressAktarim.Fatura"}}));
    EXPECT_EQ(tablolar[1], (nlohmann::json{{"kolon", "6"}, {"tablo", "dbo.fisbil"}}));
    EXPECT_FALSE(s.json().contains("hata"));

    // The last recorded connection request is the one made by the schema call above.
    const auto istek = ajan.zirve().istekler().back();
    EXPECT_EQ(istek.sunucu, "sql01");
    EXPECT_EQ(istek.port, 1500);
    EXPECT_EQ(istek.seviye, zirve::Sifreleme::Kapali);
}

TEST(ZirveUclari, BosVeritabaniVeSurumsuzSunucu) {
    TestAjani ajan;
    ayarla(ajan);
    // With every catalog table marked absent, the schema call returns an empty list and no "hata":
    // an empty database is not an error.
    for (auto& [ad, t] : ajan.zirve().katalog) t.var = false;
    // The connection and the query both succeed here, yet a null version still makes the test
    // endpoint answer "bagli": false.
    ajan.zirve().kaydet("select @@version as v", zirve::SqlYaniti{{zirve::SqlSonucu{{"v"}, {{zirve::SqlDeger::null(zirve::SqlTuru::Metin)}}}}});
    auto c = ajan.istemci();
    EXPECT_EQ(c.post_json("/api/zirve/sema", "{}").json(), (nlohmann::json{{"tablolar", nlohmann::json::array()}}));
    EXPECT_EQ(c.post_json("/api/zirve/test", "{}").json(), (nlohmann::json{{"bagli", false}, {"hata", "sürüm okunamadı"}}));
    // The canned answer is looked up by statement text, so this must match the agent's SQL
    // exactly. Ids 1 to 4 are SQL Server's system databases, which the filter leaves out.
    ajan.zirve().kaydet("select name from sys.databases where database_id > 4 order by name",
                        zirve::SqlHatasi{"'Permission denied' sunucu sql01", true});
    EXPECT_EQ(c.post_json("/api/zirve/veritabanlari", "{}").json(),
              (nlohmann::json{{"hata", "'Permission denied' sunucu sql01"}, {"veritabanlari", nlohmann::json::array()}}));
}

TEST(ZirveUclari, HerBaglantiHatasiYanittaGorunur) {
    // Each row is a different kind of connection failure, and its message must reach the reply
    // unchanged, codes and addresses included.
    const BaglantiHatasi hatalar[] = {
        {T::Ag, "sunucuya ulaşılamadı (sql01:1500): Connection refused"},
        {T::Sunucu, "SQL bağlantısı kurulamadı: 'Login failed for user' sunucu sql01, yordam -, satır 1 (kod: 18456, durum: 1, sınıf: 14)"},
        {T::ZamanAsimi, "bağlantı zaman aşımına uğradı"},
        {T::ElSikisma, "SQL bağlantısı kurulamadı: Adaptive Server connection failed (sql01:1500)"},
        {T::Sertifika, "SQL bağlantısı kurulamadı: sertifika dosyası okunamadı (/yok.pem)"},
    };
    TestAjani ajan;
    ayarla(ajan);
    auto c = ajan.istemci();
    // Five failures through three endpoints make the 15 connection requests counted at the end; a
    // hidden second attempt would raise that number. Each endpoint keeps its own empty value next
    // to "hata", either false or an empty list.
    for (const auto& h : hatalar) {
        ajan.zirve().ariza.baglanti = h;
        EXPECT_EQ(c.post_json("/api/zirve/test", "{}").json(), (nlohmann::json{{"bagli", false}, {"hata", h.mesaj}}));
        EXPECT_EQ(c.post_json("/api/zirve/veritabanlari", "{}").json(),
                  (nlohmann::json{{"hata", h.mesaj}, {"veritabanlari", nlohmann::json::array()}}));
        EXPECT_EQ(c.post_json("/api/zirve/sema", "{}").json(),
                  (nlohmann::json{{"hata", h.mesaj}, {"tablolar", nlohmann::json::array()}}));
    }
    // One attempt each: the retry without encryption needs TOLVA_ZIRVE_SIFRESIZ.
    EXPECT_EQ(ajan.zirve().istekler().size(), 15u);
}

TEST(ZirveUclari, SunucuYokkenAgaCikilmaz) {
    TestAjani ajan;
    // Only the server is empty; database, user and password are filled in, so the message can only
    // be about the address.
    ayarla(ajan, "");
    auto c = ajan.istemci();
    EXPECT_EQ(c.post_json("/api/zirve/test", "{}").json(), (nlohmann::json{{"bagli", false}, {"hata", "Zirve sunucu adresi boş"}}));
    EXPECT_TRUE(ajan.zirve().istekler().empty());
}

TEST(ZirveUclari, KilitBozuksa500) {
    TestAjani ajan;
    // A poisoned lock makes every one of these endpoints fail, the settings endpoint included.
    // Unlike a database error, which is reported inside a 200 reply, this one is a 500.
    ajan.durum().zirve->zehirle();
    auto c = ajan.istemci();
    for (const char* yol : {"/api/zirve/test", "/api/zirve/veritabanlari", "/api/zirve/sema", "/api/zirve/ayar"}) {
        auto y = c.post_json(yol, "{}");
        EXPECT_EQ(y.durum, 500) << yol;
        EXPECT_EQ(y.hata(), "kilit") << yol;
    }
}

TEST(ZirveUclari, AyarParolayiSaklamaz) {
    TestAjani ajan;
    auto c = ajan.istemci();
    auto y = c.post_json("/api/zirve/ayar",
                         R"({"sunucu": "sql01\\ZIRVE", "veritabani": "ZIRVE2024", "kullanici": "okur", "parola": "Çok-Gizli-42", "port": 1})");
    EXPECT_EQ(y.durum, 200);
    EXPECT_EQ(y.json(), (nlohmann::json{{"durum", "kaydedildi"}, {"parola_saklanmadi", true}}));
    // Only the plain ASCII part of the password is searched for, so an escaped Ç in the reply
    // could not hide a match.
    EXPECT_EQ(y.govde.find("Gizli"), std::string::npos);
    {
        // The lock is held just for this block. Keeping it longer would block the settings
        // requests that follow, since their handler needs the same lock.
        auto z = ajan.durum().zirve->kilitle();
        EXPECT_EQ((*z)->parola, "Çok-Gizli-42");
        EXPECT_EQ((*z)->sunucu, "sql01\\ZIRVE");
    }
    // Only the password, then null and empty values.
    EXPECT_EQ(c.post_json("/api/zirve/ayar", R"({"parola": "yeni"})").durum, 200);
    // Null and empty differ: null leaves the stored database name alone, while the empty string
    // overwrites the server. The rows read below show ZIRVE2024 kept and zirve_sunucu empty.
    EXPECT_EQ(c.post_json("/api/zirve/ayar", R"({"veritabani": null, "sunucu": ""})").durum, 200);
    EXPECT_EQ(c.post_json("/api/zirve/ayar", "{}").durum, 200);
    ajan.depoda([](db::Baglanti& b) {
        // The expected list is complete, so a password stored under any key starting with "zirve"
        // would appear as a fourth row.
        auto k = b.hazirla("select anahtar, deger from ayar where anahtar like 'zirve%' order by anahtar");
        std::vector<std::pair<std::string, std::string>> satirlar;
        while (*k->adim()) satirlar.emplace_back(k->metin(0), k->metin(1));
        EXPECT_EQ(satirlar, (std::vector<std::pair<std::string, std::string>>{
                                {"zirve_kullanici", "okur"}, {"zirve_sunucu", ""}, {"zirve_veritabani", "ZIRVE2024"}}));
        // This second search goes by value across all settings, so it also catches either password
        // under an unrelated key.
        auto p = b.hazirla("select count(*) from ayar where deger like '%Gizli%' or deger like '%yeni%'");
        // count(*) yields one row even when nothing matches, so the step must succeed before the
        // column is read.
        EXPECT_TRUE(*p->adim());
        EXPECT_EQ(p->tam(0), 0);
        return 0;
    });
    // Nor is it anywhere in the store file.
    std::ifstream f(ajan.klasor() / "ajan.db", std::ios::binary);
    // Searching the raw bytes of the file also covers content that no select would return.
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str().find("Çok-Gizli-42"), std::string::npos);
    auto z = ajan.durum().zirve->kilitle();
    // The password from the second request replaced the first one in memory, and neither the null
    // and empty values nor the empty object cleared it.
    EXPECT_EQ((*z)->parola, "yeni");
    EXPECT_EQ((*z)->veritabani, "ZIRVE2024");
}

TEST(ZirveUclari, AyarYalnizBuBilgisayardan) {
    TestAjani ajan;
    auto c = ajan.istemci();
    auto tur = c.post_json("/api/zirve/ayar", R"({"sunucu": 5})");
    EXPECT_EQ(tur.durum, 422);
    // A repeated key is rejected outright instead of letting one of the two values win.
    auto cift = c.post_json("/api/zirve/ayar", R"({"sunucu": "a", "sunucu": "b"})");
    EXPECT_EQ(cift.durum, 422);
    // The address changes only now, because the two 422 cases above must get past the local-only
    // check to reach the body check.
    ajan.es_adresi("192.168.1.20");
    {
        auto slot = ajan.durum().eslesme->kilitle();
        **slot = ajan::EslesmeJetonu{"000042", zaman::saat().simdi() + std::chrono::minutes(30)};
    }
    auto uzak = ajan.istemci().post_json("/api/zirve/ayar", R"({"sunucu": "kotu", "parola": "x"})",
                                         {{"x-tolva-jeton", "000042"}});
    EXPECT_EQ(uzak.durum, 403);
    EXPECT_EQ(uzak.hata(), "entegrasyon işlemleri yalnız bu bilgisayardan yapılabilir");
    // No server was ever configured in this test, so the empty value proves that none of the three
    // refused requests stored anything.
    auto z = ajan.durum().zirve->kilitle();
    EXPECT_EQ((*z)->sunucu, "");
}

}  // namespace
}  // namespace tolva::test

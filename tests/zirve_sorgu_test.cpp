// The console's read-only Zirve query and column list over HTTP, against the agent with the
// in-memory Zirve database in its connection seam.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ortak/test_ajan.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::test {
namespace {

using nlohmann::json;
using zirve::SqlDeger;
using zirve::SqlTuru;

// The query tests compare this text verbatim with what the fake database recorded. SQL Server
// counts LOCK_TIMEOUT in milliseconds, so a blocked read gives up after 5 seconds.
const std::string kBasla = "SET LOCK_TIMEOUT 5000; BEGIN TRANSACTION";
// A bare ROLLBACK is an error in SQL Server when no transaction is open. The @@TRANCOUNT guard
// lets this statement go out even after a begin that failed.
const std::string kGeriAl = "IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION";

// GoogleTest builds a new fixture for each test, so canned answers and recorded statements start
// empty there. Within one test they pile up.
class ZirveSorgu : public ::testing::Test {
protected:
    // The settings go straight into the agent's state under its lock, without the settings
    // endpoint. The guard z releases the lock when the constructor ends, before a test sends its
    // first request.
    ZirveSorgu() {
        auto z = ajan.durum().zirve->kilitle();
        **z = ajan::ZirveAyar{"sql01", "ZIRVE2024", "okur", "gizli"};
    }
    // Refused queries and SQL errors also come back with status 200 and carry their text in the
    // "hata" field. A request the framework itself rejects must therefore be posted directly, not
    // through this helper.
    json sorgu(const std::string& sql) {
        auto y = c.post_json("/api/zirve/sorgu", json{{"sql", sql}}.dump());
        EXPECT_EQ(y.durum, 200) << y.govde;
        return y.json();
    }
    std::vector<std::string> gonderilen() {
        std::vector<std::string> h;
        for (const auto& [sql, p] : ajan.zirve().ifadeler()) h.push_back(sql);
        return h;
    }
    // The whole object is compared, so a failed query must return both lists empty and no further
    // field.
    static json hatali(const std::string& metin) {
        return {{"basliklar", json::array()}, {"hata", metin}, {"satirlar", json::array()}};
    }

    // The client is made from the agent, so ajan has to be declared before c.
    TestAjani ajan;
    HttpIstemci c = ajan.istemci();
};

TEST_F(ZirveSorgu, KayitliSelectEnCok200SatirMetinOlarak) {
    // Kod is selected twice on purpose; the position prefix in the headers keeps 0:Kod and 2:Kod
    // apart.
    const std::string sql = "SELECT Kod, Detay, Kod FROM dbo.hesplan";
    zirve::SqlSonucu s{{"Kod", "Detay", "Kod"}, {}};
    // 250 rows overshoot the limit of 200, so the last row returned is K199. The null and the
    // integer in each row are expected as empty strings.
    for (int i = 0; i < 250; ++i)
        s.satirlar.push_back({SqlDeger::metin_("K" + std::to_string(i)), SqlDeger::null(SqlTuru::Metin), SqlDeger::int32(i)});
    // Row 1 holds a decimal and a date where the other rows hold text and null. Both are expected
    // as empty strings: values that are not text are blanked, not formatted.
    s.satirlar[1] = {SqlDeger::ondalik_(1234, 2), SqlDeger::tarih("2024-03-05"), SqlDeger::metin_("")};
    ajan.zirve().kaydet(sql, zirve::SqlYaniti{{s}});

    // Trailing semicolons go, the case stays as typed.
    const json y = sorgu("  " + sql + " ;;  ");
    EXPECT_FALSE(y.contains("hata")) << y.dump();
    EXPECT_EQ(y["basliklar"], (json{"0:Kod", "1:Detay", "2:Kod"}));
    // An assertion that stops the test, because the checks below index up to row 199.
    ASSERT_EQ(y["satirlar"].size(), 200u);
    EXPECT_EQ(y["satirlar"][0], (json{"K0", "", ""}));
    EXPECT_EQ(y["satirlar"][1], (json{"", "", ""}));
    EXPECT_EQ(y["satirlar"][199], (json{"K199", "", ""}));
    // The trimmed query runs between the begin and the rollback, and no commit is ever sent.
    EXPECT_EQ(gonderilen(), (std::vector<std::string>{kBasla, sql, kGeriAl}));
    // Three statements were sent but one command time is recorded: 60 seconds, the limit that the
    // timeout message in the error test names.
    EXPECT_EQ(ajan.zirve().komut_sureleri(), (std::vector<std::chrono::seconds>{std::chrono::seconds(60)}));

    // No rows: no headers either, and no error.
    ajan.zirve().kaydet("select Kod from dbo.hesplan where 1 = 0", zirve::SqlYaniti{{zirve::SqlSonucu{{"Kod"}, {}}}});
    EXPECT_EQ(sorgu("select Kod from dbo.hesplan where 1 = 0"),
              (json{{"basliklar", json::array()}, {"satirlar", json::array()}}));
}

TEST_F(ZirveSorgu, KapininReddettigiHicGonderilmez) {
    struct Durum { const char* sql; const char* hata; };
    // A query must start with select or with, so a leading comment or parenthesis is refused. A
    // semicolon is refused only when more text follows it. Write keywords are found after a line
    // break and even inside a longer name such as created_at. "with t as (x) y" passes the first
    // rule and fails for having no select.
    const Durum durumlar[] = {
        {"select 1; select 2", "noktalı virgülle ayrılmış çoklu ifade reddedildi"},
        {"exec sp_who", "yalnız select/with sorguları çalıştırılabilir"},
        {"/* x */ select 1", "yalnız select/with sorguları çalıştırılabilir"},
        {"(select 1)", "yalnız select/with sorguları çalıştırılabilir"},
        {"select * into kopya from dbo.hesplan", "yazma/yonetim ifadesi içeren sorgu reddedildi"},
        {"select Kod into\nkopya from dbo.hesplan", "yazma/yonetim ifadesi içeren sorgu reddedildi"},
        {"select Kod from dbo.hesplan delete from dbo.hesplan", "yazma/yonetim ifadesi içeren sorgu reddedildi"},
        {"select created_at from t", "yazma/yonetim ifadesi içeren sorgu reddedildi"},
        {"with t as (x) y", "sorguda select bulunmuyor"},
        {"", "yalnız select/with sorguları çalıştırılabilir"},
    };
    for (const auto& d : durumlar) EXPECT_EQ(sorgu(d.sql), hatali(d.hata)) << d.sql;
    // The refusal comes before any connection is requested, so not even the begin statement goes
    // out.
    EXPECT_TRUE(ajan.zirve().istekler().empty());
    EXPECT_TRUE(gonderilen().empty());
}

TEST_F(ZirveSorgu, HatalarMetniyleVeHerSeferindeGeriAlinir) {
    const std::string yavas = "select count(*) from dbo.yevmiye";
    // With zaman_asimi set, the database's own message is replaced by one that names the 60
    // seconds. Other SQL errors, like the one below, pass through word for word.
    ajan.zirve().kaydet(yavas, zirve::SqlHatasi{.mesaj = "sorgu zaman aşımına uğradı", .zaman_asimi = true});
    EXPECT_EQ(sorgu(yavas), hatali("sorgu 60 saniyede bitmedi"));
    EXPECT_EQ(gonderilen(), (std::vector<std::string>{kBasla, yavas, kGeriAl}));

    const std::string bozuk = "select Yok from dbo.hesplan";
    ajan.zirve().kaydet(bozuk, zirve::SqlHatasi{"'Invalid column name 'Yok'.' sunucu sql01", true});
    EXPECT_EQ(sorgu(bozuk), hatali("'Invalid column name 'Yok'.' sunucu sql01"));
    EXPECT_EQ(gonderilen().back(), kGeriAl);

    // A transaction that cannot begin runs nothing, and still ends with the rollback.
    ajan.zirve().kaydet(kBasla, zirve::SqlHatasi{"'Lock request time out period exceeded.'", true});
    EXPECT_EQ(sorgu(bozuk), hatali("'Lock request time out period exceeded.'"));
    // The list still holds the statements of the earlier queries, so only its last two entries
    // belong to this one.
    const auto son = gonderilen();
    EXPECT_EQ(std::vector<std::string>(son.end() - 2, son.end()), (std::vector<std::string>{kBasla, kGeriAl}));

    // The failing begin statement is still configured here, but the connection error is the one
    // reported, since connecting comes first.
    ajan.zirve().ariza.baglanti = zirve::BaglantiHatasi{zirve::BaglantiHatasi::Tur::Ag, "sunucuya ulaşılamadı (sql01:1433): Connection refused"};
    EXPECT_EQ(sorgu(bozuk), hatali("sunucuya ulaşılamadı (sql01:1433): Connection refused"));
}

TEST_F(ZirveSorgu, KolonlarSemaVeTabloParametreOlarak) {
    const json hesplan = {{"kolonlar",
                           {{{"ad", "Kod"}, {"nullable", "NO"}, {"tur", "varchar"}},
                            {{"ad", "Detay"}, {"nullable", "YES"}, {"tur", "char"}}}}};
    auto kolonlar = [&](const std::string& tablo) { return c.post_json("/api/zirve/kolonlar", json{{"tablo", tablo}}.dump()).json(); };
    EXPECT_EQ(kolonlar("dbo.hesplan"), hesplan);
    EXPECT_EQ(kolonlar("hesplan"), hesplan);
    EXPECT_EQ(kolonlar("ExpressAktarim.Fatura")["kolonlar"].size(), 2u);
    EXPECT_EQ(kolonlar("yok.tablo"), (json{{"kolonlar", json::array()}}));
    // The name is split at the first dot only: schema "a", table "b.c'; drop table x --". The
    // quote and the drop travel as a parameter value, and the answer is simply an empty list.
    EXPECT_EQ(kolonlar("a.b.c'; drop table x --"), (json{{"kolonlar", json::array()}}));

    std::vector<std::pair<std::string, std::string>> parametreler;
    for (const auto& [sql, p] : ajan.zirve().ifadeler()) {
        // Five calls must leave exactly five statements with two parameters each, so the column
        // list runs without the begin and rollback that surround a console query.
        ASSERT_EQ(p.size(), 2u) << sql;
        parametreler.emplace_back(p[0].metin, p[1].metin);
    }
    EXPECT_EQ(parametreler, (std::vector<std::pair<std::string, std::string>>{{"dbo", "hesplan"},
                                                                             {"dbo", "hesplan"},
                                                                             {"ExpressAktarim", "Fatura"},
                                                                             {"yok", "tablo"},
                                                                             {"a", "b.c'; drop table x --"}}));

    ajan.zirve().ariza.sql_hatasi = "'Permission denied' sunucu sql01";
    EXPECT_EQ(kolonlar("dbo.hesplan"), (json{{"hata", "'Permission denied' sunucu sql01"}, {"kolonlar", json::array()}}));
    // A body without the table is the framework's body error.
    EXPECT_EQ(c.post_json("/api/zirve/kolonlar", "{}").durum, 422);
    EXPECT_EQ(c.post_json("/api/zirve/sorgu", R"({"sql": 1})").durum, 422);
}

TEST_F(ZirveSorgu, BaskaBilgisayaraKapali) {
    ajan.es_adresi("192.168.1.20");
    {
        // The pairing token is valid for another 30 minutes and is sent with each request, so the
        // 403 can only come from the peer address. The inner block frees the lock before the
        // requests start.
        auto slot = ajan.durum().eslesme->kilitle();
        **slot = ajan::EslesmeJetonu{"000042", zaman::saat().simdi() + std::chrono::minutes(30)};
    }
    const std::pair<const char*, const char*> istekler[] = {
        {"/api/zirve/sorgu", R"({"sql": "select 1"})"},
        {"/api/zirve/kolonlar", R"({"tablo": "hesplan"})"},
        {"/api/zirve/gecmis-ogren", "{}"},
    };
    for (const auto& [yol, govde] : istekler) {
        auto y = ajan.istemci().post_json(yol, govde, {{"x-tolva-jeton", "000042"}});
        EXPECT_EQ(y.durum, 403) << yol;
        EXPECT_EQ(y.hata(), "entegrasyon işlemleri yalnız bu bilgisayardan yapılabilir") << yol;
    }
    EXPECT_TRUE(ajan.zirve().istekler().empty());
}

}  // namespace
}  // namespace tolva::test

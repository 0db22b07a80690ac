/*
 * Exercises the read and save endpoints for the default account settings against a temporary agent
 * and its database. Saves are judged by the response, by a fresh read and by the rows in the ayar
 * table. Steps within a test build on the state left by earlier ones, while gtest gives each test
 * a new fixture.
 */
#include "muhasebe/hesap_ayarlari.hpp"

#include <gtest/gtest.h>

#include <string>

#include "db/db.hpp"
#include "ortak/gecici_ajan.hpp"

using namespace tolva;
using nlohmann::json;

namespace {

class HesapAyarlari : public ::testing::Test {
protected:
    ajan::Yanit kaydet(const std::string& g) {
        return ajan::hesap_ayarlari_kaydet_ucu(ajan.durum, test::istek("POST", g));
    }
    json oku() { return test::govde(ajan::hesap_ayarlari_ucu(ajan.durum, test::istek("GET"))); }
    // Counts the stored rows, which oku() can't reveal because it fills in defaults for settings
    // without a row.
    std::int64_t ayar_sayisi() {
        auto b = ajan.durum.db->kilitle();
        return *db::tek_sayi_sorgula(**b, "select count(*) from ayar");
    }

    test::GeciciAjan ajan;
};

const json kVarsayilan = json::parse(R"({"banka_hesabi":"102","hesap_hesaplanan_kdv":"391","hesap_kasa":"100",
    "hesap_komisyon":"653","hesap_pos":"108","hesap_satis":"600"})");

TEST_F(HesapAyarlari, KontrolHerSeyiYazmadanOnce) {
    EXPECT_EQ(oku(), kVarsayilan);

    struct Ret {
        const char* govde;
        const char* hata;
    };
    // Some rows pair a valid setting with a bad one, such as hesap_kasa 100 beside an unknown key,
    // so the zero count below also rules out a partial save.
    const Ret retler[] = {
        {R"({"hesap_pos":"101"})", "hesap_pos için uygun olmayan hesap grubu: 101"},
        {R"({"hesap_komisyon":"800 01"})", "hesap_komisyon için uygun olmayan hesap grubu: 800 01"},
        {R"({"hesap_kasa":" 999 "})", "hesap_kasa: 999 hesap olarak seçilemez"},
        {R"({"hesap_kasa":"1"})", "hesap_kasa: hesap kodu biçimi geçersiz"},
        {R"({"hesap_kasa":"100","hesap_kredi":"100"})", "bilinmeyen ayar: hesap_kredi"},
        // Key order decides: banka_hesabi is checked before hesap_satis.
        {R"({"hesap_satis":"700","banka_hesabi":"100"})", "banka_hesabi için uygun olmayan hesap grubu: 100"},
        {R"({"banka_hesabi":"102 01","hesap_satis":"700"})", "hesap_satis için uygun olmayan hesap grubu: 700"},
    };
    for (const auto& r : retler) {
        const auto y = kaydet(r.govde);
        EXPECT_EQ(y.durum, 400) << r.govde;
        EXPECT_EQ(test::govde(y), (json{{"hata", r.hata}})) << r.govde;
    }
    EXPECT_EQ(ayar_sayisi(), 0);
    EXPECT_EQ(oku(), kVarsayilan);

    // Well-formed JSON of the wrong shape or value type gives 422; text that does not parse gives
    // 400.
    for (const char* g : {R"({"hesap_kasa":100})", "[]", R"({"hesap_kasa":null})"}) EXPECT_EQ(kaydet(g).durum, 422) << g;
    EXPECT_EQ(kaydet("{").durum, 400);
}

TEST_F(HesapAyarlari, GecerliDegerlerNormalBicimdeSaklanir) {
    // Blank members are skipped, unknown ones too when blank; a repeated key keeps its last value.
    const auto y = kaydet(R"({"hesap_pos":"108","hesap_pos":"102.01","hesap_komisyon":"760 10","hesap_satis":"649",
        "banka_hesabi":" 102-01-001 ","hesap_kasa":"  ","baska":" "})");
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(test::govde(y), json::parse(R"({"banka_hesabi":"102 01 001","hesap_hesaplanan_kdv":"391",
        "hesap_kasa":"100","hesap_komisyon":"760 10","hesap_pos":"102 01","hesap_satis":"649"})"));
    {
        auto b = ajan.durum.db->kilitle();
        // Codes come back without separators: 102-01-001 is answered as 102 01 001 but read here
        // as 10201001.
        EXPECT_EQ(ajan::varsayilan_hesaplar_oku(**b),
                  (ajan::VarsayilanHesaplar{"100", "10201", "649", "391", "76010", "10201001"}));
        // Written past the endpoint, which skips blanks: a blank stored row must read as the
        // default 600.
        ASSERT_TRUE(db::ayar_yaz(**b, "hesap_satis", "   "));
        ASSERT_TRUE(db::ayar_yaz(**b, "hesap_komisyon", "eski değer"));
    }
    const auto sonra = oku();
    EXPECT_EQ(sonra["hesap_satis"], "600");
    EXPECT_EQ(sonra["hesap_komisyon"], "eski değer");  // an unparsable value is shown as stored

    EXPECT_EQ(test::govde(kaydet(R"({"hesap_kasa":"","hesap_pos":" "})")), sonra);
}

TEST_F(HesapAyarlari, YazmaHatasiHicbirAyariBirakmaz) {
    // hesap_pos sorts last of the three keys, so a save in key order has already inserted two rows
    // when the trigger aborts, and the zero count requires their rollback.
    ajan.sql("create trigger bozuk before insert on ayar when new.anahtar = 'hesap_pos' "
             "begin select raise(abort, 'yazılamadı'); end");
    const auto y = kaydet(R"({"banka_hesabi":"102","hesap_kasa":"100","hesap_pos":"108"})");
    EXPECT_EQ(y.durum, 500);
    EXPECT_EQ(test::govde(y), json::parse(R"({"hata":"yazılamadı"})"));
    EXPECT_EQ(ayar_sayisi(), 0);

    // Poisoning comes last because ayar_sayisi() dereferences the lock result unchecked.
    ajan.durum.db->zehirle();
    EXPECT_EQ(test::govde(ajan::hesap_ayarlari_ucu(ajan.durum, test::istek("GET"))), json::parse(R"({"hata":"kilit"})"));
}

}  // namespace

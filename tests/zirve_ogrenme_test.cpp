// Learning supplier accounts from Zirve's ledger over HTTP: the in-memory Zirve database
// answers the ledger query, the real store keeps what was learned, and a purchase invoice
// read afterwards gets the learned account.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ortak/test_ajan.hpp"
#include "ortak/ubl_uret.hpp"
#include "ortak/yardimci.hpp"
#include "zirve/ogrenme.hpp"

namespace tolva::test {
namespace {

using nlohmann::json;
using zirve::SqlDeger;
using zirve::SqlTuru;

const std::string A = gecerli_vkn("123456789");
const std::string B = gecerli_vkn("987654321");

SqlDeger m(const char* s) { return s ? SqlDeger::metin_(s) : SqlDeger::null(SqlTuru::Metin); }

class ZirveOgrenme : public ::testing::Test {
protected:
    ZirveOgrenme() {
        auto z = ajan.durum().zirve->kilitle();
        **z = ajan::ZirveAyar{"sql01", "ZIRVE2024", "okur", "gizli"};
    }
    // The ledger query answers these rows (tax number, account, count).
    void yevmiye(std::vector<std::vector<SqlDeger>> satirlar) {
        ajan.zirve().kaydet(std::string(zirve::kGecmisSorgusu),
                            zirve::SqlYaniti{{zirve::SqlSonucu{{"", "", ""}, std::move(satirlar)}}});
    }
    HttpYaniti ogren(const std::string& govde) { return c.post_json("/api/zirve/gecmis-ogren", govde); }
    using Satirlar = std::vector<std::string>;
    Satirlar satirlar(const std::string& sql) {
        return ajan.depoda([&](db::Baglanti& b) { return sorgu_satirlari(b, sql); });
    }
    Satirlar gecmis() {
        return satirlar("select firma, vkn, hesap, adet, kaynak from tedarikci_gecmis order by kaynak, firma, vkn, hesap");
    }

    TestAjani ajan;
    HttpIstemci c = ajan.istemci();
};

TEST_F(ZirveOgrenme, SatirlarAyiklanirFirmaninZirveSatirlariDegisir) {
    ASSERT_EQ(c.post_json("/api/firma", R"({"kod": "ABC"})").durum, 200);
    ajan.sql("insert into tedarikci_gecmis (firma, vkn, hesap, adet, kaynak) values "
             "('ABC', '" + A + "', '770', 9, 'tolva'), ('ABC', '" + A + "', '760', 1, 'zirve'), "
             "('', '" + A + "', '760', 3, 'zirve')");
    yevmiye({
        {m(A.c_str()), m("770.01"), m("2")},
        {m(A.c_str()), m("770 01"), m("3")},      // parses like the row above: counts add up
        {m(A.c_str()), m("153"), m("1")},         // inventory account
        {m("123"), m("770"), m("4")},             // three digits: read, not learned
        {m(B.c_str()), m("770#01"), m("2")},      // no account code
        {m(B.c_str()), m("760"), m("on")},        // count not a number
        {m(B.c_str()), m("760"), m("0")},
        {m(B.c_str()), m("600"), m("3")},         // another main account
        {m(nullptr), m("770"), m("5")},           // no tax number: not even read
        {m("   "), m("770"), m("5")},
        {m(A.c_str()), m(nullptr), m("5")},
        {m((" " + B + " ").c_str()), m("740"), m(" 2 ")},
    });
    auto y = ogren(R"({"firma": "abc "})");
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.json(), (json{{"durum", "ogrenildi"}, {"okunan", 9}, {"yazilan", 4}}));
    EXPECT_EQ(gecmis(), (Satirlar{"ABC|" + A + "|770|9|tolva", "|" + A + "|760|3|zirve", "ABC|" + A + "|153|1|zirve",
                                  "ABC|" + A + "|77001|5|zirve", "ABC|" + B + "|740|2|zirve"}));
    EXPECT_EQ(satirlar("select mesaj from gunluk where tur = 'ogrenme'"),
              (Satirlar{"Zirve geçmişi: 9 satır okundu, 4 tedarikçi-hesap ilişkisi öğrenildi"}));
    EXPECT_EQ(ajan.zirve().ifadeler().back().first, std::string(zirve::kGecmisSorgusu));

    // Without a firm the shared rows are replaced; the firm's stay.
    yevmiye({{m(B.c_str()), m("770"), m("7")}});
    EXPECT_EQ(ogren("{}").json(), (json{{"durum", "ogrenildi"}, {"okunan", 1}, {"yazilan", 1}}));
    EXPECT_EQ(satirlar("select vkn, hesap from tedarikci_gecmis where firma = '' and kaynak = 'zirve'"),
              (Satirlar{B + "|770"}));
    EXPECT_EQ(satirlar("select count(*) from tedarikci_gecmis where firma = 'ABC' and kaynak = 'zirve'"), (Satirlar{"3"}));
}

TEST_F(ZirveOgrenme, YarimKalanDegisimEskiSatirlariBirakir) {
    yevmiye({{m(A.c_str()), m("770"), m("4")}, {m(A.c_str()), m("153"), m("2")}});
    ASSERT_EQ(ogren("{}").durum, 200);
    const Satirlar once = gecmis();
    ASSERT_EQ(once, (Satirlar{"|" + A + "|153|2|zirve", "|" + A + "|770|4|zirve"}));

    // The second insert of the next run fails.
    ajan.sql("create trigger deneme_tetigi before insert on tedarikci_gecmis "
             "when (select count(*) from tedarikci_gecmis where kaynak = 'zirve') >= 1 "
             "begin select raise(abort, 'deneme: ikinci satır reddedildi'); end");
    yevmiye({{m(B.c_str()), m("770"), m("5")}, {m(B.c_str()), m("760"), m("3")}, {m(B.c_str()), m("740"), m("1")}});
    auto y = ogren("{}");
    EXPECT_EQ(y.durum, 500);
    EXPECT_EQ(y.hata(), "deneme: ikinci satır reddedildi");
    EXPECT_EQ(gecmis(), once);
    EXPECT_EQ(satirlar("select count(*) from gunluk where tur = 'ogrenme'"), (Satirlar{"1"}));

    // Zirve unreachable or the query refused by the server: the store is not touched.
    ajan.sql("drop trigger deneme_tetigi");
    ajan.zirve().kaydet(std::string(zirve::kGecmisSorgusu), zirve::SqlHatasi{"'Invalid object name 'dbo.yevmiye'.'", true});
    EXPECT_EQ(ogren("{}").json(), (json{{"durum", "hata"}, {"mesaj", "'Invalid object name 'dbo.yevmiye'.'"}}));
    ajan.zirve().ariza.baglanti = zirve::BaglantiHatasi{zirve::BaglantiHatasi::Tur::ZamanAsimi, "bağlantı zaman aşımına uğradı"};
    EXPECT_EQ(ogren("{}").json(), (json{{"durum", "hata"}, {"mesaj", "bağlantı zaman aşımına uğradı"}}));
    EXPECT_EQ(gecmis(), once);
    EXPECT_EQ(ogren(R"({"firma": 5})").durum, 422);
}

// The history is learned only for a firm that was added, and Zirve is not read otherwise.
TEST_F(ZirveOgrenme, BilinmeyenFirmaOgrenmez) {
    ASSERT_EQ(c.post_json("/api/firma", R"({"kod": "DENIZ"})").durum, 200);
    yevmiye({{m(A.c_str()), m("770"), m("4")}});
    const std::size_t sorgular = ajan.zirve().ifadeler().size();
    struct Durum { const char* firma; int durum; const char* hata; };
    const Durum durumlar[] = {
        {"DENİZ", 404, "firma bulunamadı: DENİZ"},
        {"YOK", 404, "firma bulunamadı: YOK"},
        {"DEN\nIZ", 400, "firma kodu geçersiz"},
    };
    for (const auto& d : durumlar) {
        auto y = ogren(json{{"firma", d.firma}}.dump());
        EXPECT_EQ(y.durum, d.durum) << d.firma;
        EXPECT_EQ(y.hata(), d.hata) << d.firma;
    }
    EXPECT_EQ(ajan.zirve().ifadeler().size(), sorgular);
    EXPECT_EQ(gecmis(), Satirlar{});
    ASSERT_EQ(ogren(R"({"firma": "deniz"})").durum, 200);
    EXPECT_EQ(gecmis(), (Satirlar{"DENIZ|" + A + "|770|4|zirve"}));
}

TEST_F(ZirveOgrenme, SonrakiAlisFaturasiOgrenilenHesabiAlir) {
    // The stand-in's own ledger: the supplier's lines grouped by the query itself.
    {
        std::lock_guard<std::mutex> l(ajan.zirve().kilit());
        for (const char* kod : {"770.01.005", "770.01.005", "770.01.005", "770.01.005", "760"})
            ajan.zirve().yevmiye.push_back(YevmiyeSatiri{.gmkod = kod, .vergino = A});
    }
    auto y = ogren("{}");
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.json()["yazilan"], 2);

    GeciciKlasor kaynak;
    UblFaturasi f;
    f.no = "TDR2024000000001";
    f.satici_vkn = A;
    f.satirlar = {{"Hiç görülmemiş kalem", 10000, 20}};
    dosya_yaz(kaynak.yol() / "alis.xml", ubl_metni(f));
    ASSERT_EQ(c.post_json("/api/tara", json{{"klasor", kaynak.yol().string()}}.dump()).durum, 200);
    Satirlar kalem;
    ASSERT_TRUE(kosul_bekle([&] {
        if (ajan.durum().isleniyor->load() == 0) kalem = satirlar("select hesap, kaynak from belge_kalem");
        return !kalem.empty();
    }));
    // 4 of 5 journal lines of this supplier went to 770.01.005.
    EXPECT_EQ(kalem, (Satirlar{"77001005|tedarikci"}));
}

}  // namespace
}  // namespace tolva::test

/*
 * Checks how account charts are imported, listed, loaded as display texts and tracked by a
 * generation value. The first two tests go through the endpoints, with firm-specific rows stored
 * beside shared rows whose firm is empty. The last two hold the database lock and call the db
 * functions directly, using raw SQL where they need rows or changes that bypass those functions.
 * Within a test the data accumulates, so later expectations depend on the earlier writes.
 */
#include "muhasebe/hesap_plani.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "db/firma.hpp"
#include "db/hesap.hpp"
#include "db/kalem.hpp"
#include "ortak/gecici_ajan.hpp"

using namespace tolva;
using nlohmann::json;

namespace {

class HesapPlani : public ::testing::Test {
protected:
    // Registers ABC because an import naming an unknown firm is refused with 404. The lock ends
    // with this scope, leaving the tests free to take it again.
    void SetUp() override {
        auto b = ajan.durum.db->kilitle();
        ASSERT_TRUE(db::firma_kaydet(**b, "ABC", "Abc", "2024-01-01T00:00:00Z"));
    }
    ajan::Yanit yukle(const std::string& g) { return ajan::hesap_plani_yukle_ucu(ajan.durum, test::istek("POST", g)); }
    ajan::Yanit listele(const std::string& sorgu) {
        auto i = test::istek("GET");
        i.sorgu = sorgu;
        return ajan::hesap_plani_ucu(ajan.durum, i);
    }
    // Returns the first column of each result row, so callers join several fields into one with
    // ||. A failed prepare throws because gtest's fatal assertions can't be used in a function
    // that returns a value.
    std::vector<std::string> metinler(const std::string& sql) {
        auto b = ajan.durum.db->kilitle();
        auto k = (*b)->hazirla(sql);
        if (!k) throw std::runtime_error(k.hata());
        std::vector<std::string> sonuc;
        while (*k->adim()) sonuc.push_back(k->metin(0));
        return sonuc;
    }

    test::GeciciAjan ajan;
};

TEST_F(HesapPlani, IceAktarmaBozukSatirlariAtlar) {
    // Two of the six rows are written: a short or empty row and the codes "-" and "07" are skipped
    // without stopping the import, while the extra third cell is ignored.
    const auto y = yukle(R"({"satirlar":[["100","Kasa"],["100"],[],["-","x"],["07","y"],["102.01"," Banka ","fazla"]]})");
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(test::govde(y), json::parse(R"({"atlanan":4,"yazilan":2})"));
    EXPECT_EQ(metinler("select mesaj from gunluk where tur = 'plan'"),
              std::vector<std::string>{"2 hesap yüklendi, 4 atlandı"});

    // A second import for a firm updates only its own rows and deletes nothing.
    ASSERT_EQ(yukle(R"({"firma":" abc ","satirlar":[["100","Merkez Kasa"],["770 ab","Gider"]]})").durum, 200);
    ASSERT_EQ(yukle(R"({"satirlar":[["100","Ana Kasa"]]})").durum, 200);
    // The code is stored compact and in upper case, and metin keeps the typed form only when it
    // differs: "770 ab" becomes 770AB with its text, while 100 has an empty one. Firm " abc " is
    // likewise matched as ABC.
    EXPECT_EQ(metinler("select firma || '|' || kod || '|' || ad || '|' || metin from hesap order by firma, kod"),
              (std::vector<std::string>{"|100|Ana Kasa|", "|10201|Banka|102.01", "ABC|100|Merkez Kasa|",
                                        "ABC|770AB|Gider|770 ab"}));

    struct Ret {
        const char* govde;
        int durum;
    };
    // A row that is too short is merely skipped, but a cell that is not a string rejects the whole
    // request, as does a repeated satirlar key.
    const Ret retler[] = {
        {R"({"firma":"x"})", 422},
        {R"({"satirlar":[["100",5]]})", 422},
        {R"({"satirlar":"100"})", 422},
        {R"({"satirlar":[],"satirlar":[]})", 422},
        {R"({"satirlar":[)", 400},
        // A chart for a firm never added, or for a code no field can type, is not stored.
        {R"({"firma":"xyz","satirlar":[["600","Satış"]]})", 404},
        {R"({"firma":"A\nBC","satirlar":[["600","Satış"]]})", 400},
    };
    for (const auto& r : retler) EXPECT_EQ(yukle(r.govde).durum, r.durum) << r.govde;
    // The firm is checked even when there are no rows to write, and the message carries its
    // normalised code.
    EXPECT_EQ(test::govde(yukle(R"({"firma":"xyz","satirlar":[]})")), json::parse(R"({"hata":"firma bulunamadı: XYZ"})"));
    EXPECT_TRUE(metinler("select kod from hesap where kod = '600'").empty());

    // Must stay last, since metinler() needs a working lock.
    ajan.durum.db->zehirle();
    const auto kilit = yukle(R"({"satirlar":[]})");
    EXPECT_EQ(kilit.durum, 500);
    EXPECT_EQ(test::govde(kilit), json::parse(R"({"hata":"kilit"})"));
}

TEST_F(HesapPlani, ListeAramaVeSinir) {
    json satirlar = json::array();
    for (int i = 0; i < 205; ++i) satirlar.push_back({"770 01 " + std::to_string(100 + i), "Gider " + std::to_string(i)});
    // Matches 770 only through its name, which shows that the search covers names as well as
    // codes.
    satirlar.push_back({"100", "Kasa 770"});
    satirlar.push_back({"102", "Banka"});
    ASSERT_EQ(yukle(json{{"satirlar", satirlar}}.dump()).durum, 200);
    ASSERT_EQ(yukle(R"({"firma":"abc","satirlar":[["102","Firma Bankası"],["153","Mal"]]})").durum, 200);

    // The count 209 ignores the search and includes both firms' rows: 205 + 2 shared and 2 of ABC.
    // The search itself matches 206, cut to 200 and sorted by code. The paging parameters are
    // accepted but neither move the start nor shrink the list.
    const auto hepsi = test::govde(listele("arama=770&sayfa=3&boyut=1&durum=x&yon=artan"));
    EXPECT_EQ(hepsi["adet"], 209);
    ASSERT_EQ(hepsi["kayitlar"].size(), 200u);
    EXPECT_EQ(hepsi["kayitlar"][0], json::parse(R"({"ad":"Kasa 770","kod":"100"})"));
    EXPECT_EQ(hepsi["kayitlar"][1], json::parse(R"({"ad":"Gider 0","kod":"770 01 100"})"));

    // The firm sees its own rows beside the shared ones; a code in both is listed twice.
    const auto firma = test::govde(listele("firma=abc&arama=ban"));
    ASSERT_EQ(firma["kayitlar"].size(), 2u);
    for (const char* ad : {"Banka", "Firma Bankası"})
        EXPECT_NE(std::find(firma["kayitlar"].begin(), firma["kayitlar"].end(), json{{"ad", ad}, {"kod", "102"}}),
                  firma["kayitlar"].end())
            << ad;
    EXPECT_EQ(test::govde(listele("arama=ban"))["kayitlar"].size(), 1u);

    // A repeated parameter is refused, and so is a sayfa that is not a number, although its value
    // has no effect on the list.
    for (const char* bozuk : {"arama=a&arama=b", "sayfa=x"}) EXPECT_EQ(listele(bozuk).durum, 400) << bozuk;
}

TEST_F(HesapPlani, PlanYuklemeVeGosterimler) {
    // Raw SQL plants rows an import would normalise or skip: an untrimmed name, the malformed code
    // x1, and a display text that belongs to a different code.
    ajan.sql("insert into hesap (firma, kod, ad, metin) values ('', '100', 'Kasa', ''), ('ABC', '100', ' Merkez Kasa ', ''), "
             "('', 'x1', 'bozuk', ''), ('', '77008001', 'Gider', '770 08 001'), ('', '153', 'Mal', '770 08 001'), "
             "('XYZ', '600', 'Başka firma', '')");
    auto b = ajan.durum.db->kilitle();
    ASSERT_TRUE(db::hesap_gosterimi_yaz(**b, {"770AB", "770 ab"}));
    // Accepted without a display text, yet it adds no entry to the gosterimler map checked below.
    ASSERT_TRUE(db::hesap_gosterimi_yaz(**b, {"100", std::nullopt}));
    ASSERT_TRUE((*b)->calistir("insert into hesap_gosterim values ('999', '9 9 9', ''), ('7A', 'bozuk', '')"));

    const auto plan = db::hesap_gosterimleri(**b, " abc");
    ASSERT_TRUE(plan) << plan.hata();
    std::vector<std::string> kodlar;
    for (const auto& [kod, kayit] : plan->hesaplar) kodlar.push_back(kod + "=" + kayit.ad);
    // ABC's own 100 replaces the shared Kasa, with its name trimmed. The shared 153 and 77008001
    // remain, while x1 and the row of firm XYZ are left out.
    EXPECT_EQ(kodlar, (std::vector<std::string>{"100=Merkez Kasa", "153=Mal", "77008001=Gider"}));
    EXPECT_EQ(plan->hesaplar.at("77008001").hesap.gosterim, "770 08 001");
    EXPECT_EQ(plan->hesaplar.at("153").hesap.gosterim, std::nullopt);  // display text of another code
    ASSERT_EQ(plan->gosterimler.size(), 1u);
    EXPECT_EQ(plan->gosterimler.at("770AB").gosterim, "770 ab");
}

// The chart's generation moves with every write that changes a firm's chart or a display
// text, and only then: a teaching writes its account's display text again each time.
TEST_F(HesapPlani, NesilYalnizPlanDegisinceDegisir) {
    auto b = ajan.durum.db->kilitle();
    db::Baglanti& d = **b;
    // One write and whether it should move the generation. An ASSERT inside a lambda leaves only
    // that lambda, so the loop still goes on to compare the generations.
    struct Adim {
        const char* ad;
        std::function<void()> yaz;
        bool degisir;
    };
    // The order matters, because each step runs on the data left by those before it. The repeated
    // plan is unchanged only after the first import, the second teaching reuses the text 770 ab
    // stored by the first, and the final update has kalem rows to touch only because of both
    // teachings. The deletes use plain SQL, so the generation must follow writes made outside the
    // db functions too.
    const Adim adimlar[] = {
        {"plan yüklendi", [&] { db::hesap_plani_yukle(d, "ABC", {{"100", "Kasa"}, {"770.01", "Genel"}}); }, true},
        {"aynı plan yeniden", [&] { db::hesap_plani_yukle(d, "ABC", {{"100", "Kasa"}, {"770.01", "Genel"}}); }, false},
        {"hesabın adı değişti", [&] { db::hesap_plani_yukle(d, "ABC", {{"100", "Merkez Kasa"}}); }, true},
        {"başka firmanın planı", [&] { db::hesap_plani_yukle(d, "", {{"153", "Mal"}}); }, true},
        {"öğretim, yeni gösterim", [&] { ASSERT_TRUE(db::kalem_ogret(d, "Toner", "770 ab")); }, true},
        {"öğretim, aynı gösterim", [&] { ASSERT_TRUE(db::kalem_ogret(d, "Kağıt", "770 ab")); }, false},
        {"hesap silindi", [&] { ASSERT_TRUE(d.calistir("delete from hesap where kod = '100'")); }, true},
        {"gösterim silindi", [&] { ASSERT_TRUE(d.calistir("delete from hesap_gosterim")); }, true},
        {"sözlük yazıldı", [&] { ASSERT_TRUE(d.calistir("update kalem set sayi = sayi + 1")); }, false},
    };
    for (const auto& a : adimlar) {
        const auto once = db::hesap_nesli(d);
        ASSERT_TRUE(once) << once.hata();
        a.yaz();
        const auto sonra = db::hesap_nesli(d);
        ASSERT_TRUE(sonra) << sonra.hata();
        // Only a difference is tested, so nothing here relies on the generation growing or on the
        // size of its step.
        EXPECT_EQ(*sonra != *once, a.degisir) << a.ad;
    }
}

}  // namespace

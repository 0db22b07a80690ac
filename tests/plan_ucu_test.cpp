// The voucher plan preview and the hand-written voucher check over HTTP on loopback.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "ortak/test_ajan.hpp"

using namespace tolva;
using nlohmann::json;

namespace {

// Seeds rows straight into the agent's store with SQL, then asks the HTTP endpoints for a voucher
// plan and compares the JSON that comes back. The stored-document tests insert amounts, items or
// statement movements first and then read the plan by document id. The hand-written voucher test
// stores nothing and posts its lines in the request body. Document ids are the only link between
// the seeding helpers and the plan request, so a test must use the same id in both.
class PlanUcu : public ::testing::Test {
protected:
    // Throws on failure instead of using ASSERT, which would only leave this helper and let the
    // test go on with half its rows. The store handle is local, so it is gone before the test
    // sends its next request.
    void sql(const std::string& metin) {
        auto b = ajan.durum().db->kilitle();
        if (auto s = (*b)->calistir(metin); !s) throw std::runtime_error(metin + ": " + s.hata());
    }
    // A statement of `n` inflows of 1,00 (the movement at `bilinmeyen_sira` matches no item).
    void ekstre(const std::string& id, int n, int bilinmeyen_sira) {
        // One item row serves all the movements: its lower-case name still matches the upper-case
        // "EFT GELEN" below and gives them account 120.
        sql("insert into belge_kalem (belge_id, kalem, hesap, kaynak) values ('" + id +
            "', 'eft gelen', '120', 'sozluk')");
        // The recursion starts at 0 and stops at n - 1, so n = 250 gives sira 0 to 249. The first
        // row is always produced, so n must be at least 1. A bilinmeyen_sira at or beyond n leaves
        // every movement known.
        sql("with recursive n(i) as (select 0 union all select i + 1 from n where i < " + std::to_string(n - 1) +
            ") insert into ekstre_hareket (belge_id, sira, tarih, aciklama, kurus, giris) select '" + id +
            "', i, '2024-04-01', case when i = " + std::to_string(bilinmeyen_sira) +
            " then 'BILINMEYEN' else 'EFT GELEN' end, 100, 1 from n");
    }
    // Status 200 is expected even when no plan can be made; the outcome is in "durum". The check
    // doesn't stop the test, so the body is parsed after a wrong status too.
    json plan(const std::string& id) {
        auto y = ajan.istemci().get("/api/belge/" + id + "/plan");
        EXPECT_EQ(y.durum, 200) << y.govde;
        return y.json();
    }

    // The test framework builds a new fixture for each test, so each one has its own agent and ids
    // can't clash between tests.
    test::TestAjani ajan;
};

TEST_F(PlanUcu, EkstreIlkYuzFisiGosterirToplamlarHepsini) {
    ekstre("e250", 250, 200);
    const auto j = plan("e250");
    EXPECT_EQ(j["durum"], "hazir");
    EXPECT_EQ(j["fis_sayisi"], 250);
    EXPECT_EQ(j["kisaltildi"], true);
    EXPECT_EQ(j["gosterilen_fis"], 100);
    // Two lines per voucher: 100 shown vouchers give 200 lines.
    EXPECT_EQ(j["satirlar"].size(), 200u);
    EXPECT_EQ(j["kalemler"].size(), 100u);
    EXPECT_EQ(j["tarih"], "2024-04-01");
    EXPECT_EQ(j["karsi_hesap"], "102");
    EXPECT_EQ(j["evrak_no"], "");
    // 250 movements of 100 kurus make 250.00; summing just the shown vouchers would give 100.00.
    EXPECT_EQ(j["borc_toplam"], "250.00");
    EXPECT_EQ(j["alacak_toplam"], "250.00");
    // Only voucher 201, which is not shown, is on "999".
    EXPECT_EQ(j["bilinmeyen_hesap"], true);
    // Each line names its voucher, as the export's refusals do.
    EXPECT_EQ(j["fis_no"], "TLV-E250-0001");
    EXPECT_EQ(j["satirlar"][0], (json{{"aciklama", "EFT GELEN"}, {"alacak", "0.00"}, {"borc", "1.00"},
                                      {"fis_no", "TLV-E250-0001"}, {"hesap", "102"}}));
    // Index 199 is the second line of the hundredth voucher, the last one shown.
    EXPECT_EQ(j["satirlar"][199]["fis_no"], "TLV-E250-0100");
    EXPECT_EQ(j["kalemler"][0], (json{{"hesap", "120"}, {"kalem", "EFT GELEN"}, {"kaynak", "sozluk"}}));

    // Exactly 100 vouchers is the boundary: all are shown and nothing is cut. Position 500 lies
    // outside the statement, so no movement is unknown.
    ekstre("e100", 100, 500);
    const auto k = plan("e100");
    EXPECT_EQ(k["kisaltildi"], false);
    EXPECT_EQ(k["gosterilen_fis"], 100);
    EXPECT_EQ(k["bilinmeyen_hesap"], false);
}

TEST_F(PlanUcu, TekFisVeYokGecersiz) {
    sql("insert into belge_tutar (belge_id, matrah_kurus, kdv_kurus, toplam_kurus, tarih, satici, evrak_no) values "
        "('f1', 10000, 2000, 12000, '2024-03-05', 'Satıcı', 'E-1')");
    // The items add up to the document's amounts: net 6000 + 4000 = 10000 and KDV 1200 + 800 =
    // 2000.
    sql("insert into belge_kalem (belge_id, kalem, hesap, net_kurus, kdv_kurus, kaynak) values "
        "('f1', 'a', '77008002', 6000, 1200, 'sozluk'), ('f1', 'b', 'x!', 4000, 800, 'yok')");
    // The two KDV shares become one line of 20.00 on 191, so debits 60 + 40 + 20 equal the 120.00
    // credit on 320. The code "x!" stays as stored among the items, but its line goes to 999,
    // which sets bilinmeyen_hesap.
    EXPECT_EQ(plan("f1"), json::parse(R"({
        "alacak_toplam": "120.00", "bilinmeyen_hesap": true, "borc_toplam": "120.00", "durum": "hazir",
        "evrak_no": "E-1", "fis_no": "TLV-F1", "fis_sayisi": 1, "gosterilen_fis": 1, "karsi_hesap": "320",
        "kisaltildi": false,
        "kalemler": [{"hesap": "770 08 002", "kalem": "a", "kaynak": "sozluk"},
                     {"hesap": "x!", "kalem": "b", "kaynak": "yok"}],
        "satirlar": [{"aciklama": "Satıcı", "alacak": "0.00", "borc": "60.00", "fis_no": "TLV-F1", "hesap": "770 08 002"},
                     {"aciklama": "Satıcı", "alacak": "0.00", "borc": "40.00", "fis_no": "TLV-F1", "hesap": "999"},
                     {"aciklama": "KDV", "alacak": "0.00", "borc": "20.00", "fis_no": "TLV-F1", "hesap": "191"},
                     {"aciklama": "Satıcı", "alacak": "120.00", "borc": "0.00", "fis_no": "TLV-F1", "hesap": "320"}],
        "tarih": "2024-03-05"})"));

    const std::string tutar_yok =
        "Bu belge için tutar bilgisi yok. Fatura XML'i veya okunabilir PDF taranmamış olabilir.";
    EXPECT_EQ(plan("yok-boyle-bir-belge"), (json{{"durum", "yok"}, {"mesaj", tutar_yok}}));
    // 10000 + 0 differs from 10500, so the sums alone rule this document out.
    sql("insert into belge_tutar (belge_id, matrah_kurus, kdv_kurus, toplam_kurus) values ('g', 10000, 0, 10500)");
    EXPECT_EQ(plan("g"), (json{{"durum", "gecersiz"}, {"mesaj", "matrah + KDV - tevkifat toplamla tutmuyor"}}));

    // Comes last because the plans above need a working store. The same f1 that gave a full plan
    // now answers 500.
    ajan.durum().db->zehirle();
    auto y = ajan.istemci().get("/api/belge/f1/plan");
    EXPECT_EQ(y.durum, 500);
    EXPECT_EQ(y.hata(), "kilit");
}

TEST_F(PlanUcu, ElleYazilanFis) {
    struct Durum {
        const char* govde;
        int durum;
        // The whole body is compared, so an extra or missing member fails the row; member order
        // doesn't matter.
        json beklenen;
    };
    // A voucher that can be read but not booked, being empty or unbalanced, answers 200 with
    // "gecersiz", while a line with a missing or malformed field answers 400. The first bad line
    // decides the message: a missing account in line two is reported before the bad code in line
    // three. "100,00" and "100" are the same amount, but "1.500" is refused. The date is passed
    // through unchecked if it is text and becomes empty otherwise.
    const Durum durumlar[] = {
        {R"({"tarih": "herhangi", "aciklama": "Elle", "satirlar": [
              {"hesap": "770 01", "borc": "100,00", "aciklama": "gider"}, {"hesap": "320", "alacak": "100"}]})",
         200, json::parse(R"({"aciklama": "Elle", "alacak_toplam": "100.00", "bilinmeyen_hesap": false,
              "borc_toplam": "100.00", "durum": "hazir", "tarih": "herhangi", "satirlar": [
              {"aciklama": "gider", "alacak": "0.00", "borc": "100.00", "hesap": "770 01"},
              {"aciklama": "", "alacak": "100.00", "borc": "0.00", "hesap": "320"}]})")},
        // A JSON number is no amount text: that side counts as zero.
        {R"({"satirlar": [{"hesap": "770 01", "borc": 100}, {"hesap": "320", "alacak": "100"}]})", 200,
         {{"durum", "gecersiz"}, {"mesaj", "Dengesiz"}}},
        {R"({"satirlar": [{"hesap": "999", "borc": "5"}, {"hesap": "320", "alacak": "5"}], "tarih": 7})", 200,
         json::parse(R"({"aciklama": "", "alacak_toplam": "5.00", "bilinmeyen_hesap": true, "borc_toplam": "5.00",
              "durum": "hazir", "tarih": "", "satirlar": [
              {"aciklama": "", "alacak": "0.00", "borc": "5.00", "hesap": "999"},
              {"aciklama": "", "alacak": "5.00", "borc": "0.00", "hesap": "320"}]})")},
        {R"({})", 200, {{"durum", "gecersiz"}, {"mesaj", "BosFis"}}},
        {R"({"satirlar": {"hesap": "320"}})", 200, {{"durum", "gecersiz"}, {"mesaj", "BosFis"}}},
        {R"({"satirlar": [{"hesap": "320", "alacak": "1"}, {"borc": "1"}, {"hesap": "yok!"}]})", 400,
         {{"hata", "her satırda hesap gerekli"}}},
        {R"({"satirlar": ["320"]})", 400, {{"hata", "her satırda hesap gerekli"}}},
        {R"({"satirlar": [{"hesap": "7-7"}]})", 400, {{"hata", "hesap kodu biçimi geçersiz"}}},
        {R"({"satirlar": [{"hesap": "320", "borc": ""}]})", 400, {{"hata", "tutar boş"}}},
        {R"({"satirlar": [{"hesap": "320", "alacak": "1.500"}]})", 400, {{"hata", "tutar biçimi geçersiz"}}},
        // Read loosely: a repeated member keeps its last value.
        {R"({"satirlar": [],
             "satirlar": [{"hesap": "320", "borc": "1", "borc": "2"}, {"hesap": "100", "alacak": "2"}]})",
         200, json::parse(R"({"aciklama": "", "alacak_toplam": "2.00", "bilinmeyen_hesap": false,
              "borc_toplam": "2.00", "durum": "hazir", "tarih": "", "satirlar": [
              {"aciklama": "", "alacak": "0.00", "borc": "2.00", "hesap": "320"},
              {"aciklama": "", "alacak": "2.00", "borc": "0.00", "hesap": "100"}]})")},
    };
    auto istemci = ajan.istemci();
    for (const auto& d : durumlar) {
        auto y = istemci.post_json("/api/zirve/yazim-plani", d.govde);
        EXPECT_EQ(y.durum, d.durum) << d.govde << "\n" << y.govde;
        EXPECT_EQ(y.json(), d.beklenen) << d.govde;
    }
    // Broken JSON stands outside the table because only its status is checked, not its body.
    EXPECT_EQ(istemci.post_json("/api/zirve/yazim-plani", "{").durum, 400);
}

}  // namespace

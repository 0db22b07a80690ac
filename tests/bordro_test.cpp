// The payroll endpoints over loopback: gross to net with the year's figures, and the month's
// accrual vouchers as JSON and as export files, only from this computer.
#include <gtest/gtest.h>

#include <chrono>

#include "cerceve/durum.hpp"
#include "ortak/test_ajan.hpp"
#include "tolva/belge/xlsx.hpp"
#include "tolva/ortak/zaman.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Posts one calculation and checks its status. On 200 it returns the whole result, otherwise an
// object holding only the error text under "hata", so the same helper serves the golden values and
// the refusals. A wrong status is recorded without stopping the test, and the request body goes
// into the failure message.
json hesapla(tolva::test::HttpIstemci& istemci, const json& govde, int beklenen = 200) {
    auto y = istemci.post_json("/api/bordro", govde.dump());
    EXPECT_EQ(y.durum, beklenen) << govde.dump() << " → " << y.govde;
    return y.durum == 200 ? y.json() : json{{"hata", y.hata()}};
}

TEST(BordroUcu, AltinDegerler) {
    tolva::test::TestAjani ajan;
    auto i = ajan.istemci();

    auto y = hesapla(i, {{"brut", "50.000,00"}, {"ay", 1}});
    // The figures hang together: 14% and 1% employee shares leave a tax base of 42.500,00, whose
    // 15% is 6.375,00. Less the exemption of 4.211,32 that gives 2.163,68 to pay, and 50.000,00 −
    // 7.000,00 − 500,00 − 2.163,68 − 128,80 = 40.207,52 net. Comparing the whole object also fails
    // the test when a field is added or dropped.
    EXPECT_EQ(y, (json{{"yil", 2026},
                       {"brut", "50.000,00"},
                       {"sgk_matrahi", "50.000,00"},
                       {"isci_prim", "7.000,00"},
                       {"isci_issizlik", "500,00"},
                       {"isveren_prim", "10.875,00"},
                       {"isveren_issizlik", "1.000,00"},
                       {"gelir_vergisi_matrahi", "42.500,00"},
                       {"gelir_vergisi", "6.375,00"},
                       {"asgari_ucret_istisnasi", "4.211,32"},
                       {"odenecek_vergi", "2.163,68"},
                       {"damga", "128,80"},
                       {"net", "40.207,52"},
                       {"isveren_maliyeti", "61.875,00"},
                       {"tesvik", {{"gelir_vergisi_terkini", "0,00"}, {"isveren_prim_destegi", "0,00"}, {"toplam", "0,00"}}}}));

    // With a doctorate, 95% of the payable tax is written off (2.163,68 → 2.055,50), and half of
    // the employer premium is supported (10.875,00 → 5.437,50).
    y = hesapla(i, {{"brut", "50.000,00"}, {"tesvik", "5746"}, {"egitim", "doktora"}, {"ay", 1}});
    EXPECT_EQ(y["tesvik"], (json{{"gelir_vergisi_terkini", "2.055,50"}, {"isveren_prim_destegi", "5.437,50"},
                                 {"toplam", "7.493,00"}}));
    // The incentive lowers what the employer owes, so the employee's net must equal the one
    // without it.
    EXPECT_EQ(y["net"], "40.207,52");

    // At this gross the exemptions consume both income tax and stamp duty, leaving 85% of the
    // gross as net. A null `onceki_matrah` is accepted. The employer premium of 7.184,025 rounds
    // up to 7.184,03, which gives the cost its last kuruş.
    y = hesapla(i, {{"brut", "33.030,00"}, {"ay", 3}, {"onceki_matrah", nullptr}});
    EXPECT_EQ(y["odenecek_vergi"], "0,00");
    EXPECT_EQ(y["damga"], "0,00");
    EXPECT_EQ(y["net"], "28.075,50");
    EXPECT_EQ(y["isveren_issizlik"], "660,60");
    EXPECT_EQ(y["isveren_maliyeti"], "40.874,63");

    // Above the premium ceiling: 5.945,40 is 2% of 297.270,00, not of 400.000,00, while stamp duty
    // is still reckoned on the full gross. Here the whole payable tax is written off, not a share
    // of it. Half of the premium 64.656,23 rounds up to 32.328,12.
    y = hesapla(i, {{"brut", "400.000,00"}, {"onceki_matrah", "100.000,00"}, {"tesvik", "ARGE4691"}, {"ay", 1}});
    EXPECT_EQ(y["damga"], "2.785,30");
    EXPECT_EQ(y["net"], "286.374,96");
    EXPECT_EQ(y["isveren_issizlik"], "5.945,40");
    EXPECT_EQ(y["isveren_maliyeti"], "470.601,63");
    EXPECT_EQ(y["tesvik"]["gelir_vergisi_terkini"], "66.249,24");
    EXPECT_EQ(y["tesvik"]["isveren_prim_destegi"], "32.328,12");
    EXPECT_EQ(y["tesvik"]["toplam"], "98.577,36");

    // The exemption depends on the month: by July the running total of earlier months pushes part
    // of it into the next tax bracket.
    EXPECT_EQ(hesapla(i, {{"brut", "50.000,00"}, {"ay", 7}})["asgari_ucret_istisnasi"], "4.537,75");
    // One month is worth 4.211,325. January shows 4.211,32 and February 4.211,33, so the two
    // together keep the exact 8.422,65.
    EXPECT_EQ(hesapla(i, {{"brut", "50.000,00"}, {"ay", 2}})["asgari_ucret_istisnasi"], "4.211,33");
}

TEST(BordroUcu, AySaattenGelir) {
    struct SabitSaat : tolva::zaman::Saat {
        tolva::zaman::SistemAni simdi() const override {
            // Noon in the middle of the month stays in August whatever the local time zone.
            return std::chrono::sys_days{std::chrono::year{2026} / 8 / 15} + 12h;
        }
        // Only the calendar is frozen; the monotonic clock keeps running, so waits measured with
        // it can still end.
        std::chrono::steady_clock::time_point tekduze() const override { return std::chrono::steady_clock::now(); }
    };
    tolva::zaman::saat_degistir(std::make_shared<SabitSaat>());
    tolva::test::TestAjani ajan;
    auto i = ajan.istemci();
    const auto y = hesapla(i, {{"brut", "50.000,00"}});
    // The clock is shared by the whole process, so it is reset before the check and later tests
    // don't inherit August.
    tolva::zaman::saat_degistir(nullptr);
    EXPECT_EQ(y["asgari_ucret_istisnasi"], "5.615,10");
}

TEST(BordroUcu, Retler) {
    tolva::test::TestAjani ajan;
    auto i = ajan.istemci();
    const std::pair<json, const char*> retler[] = {
        {{{"brut", "0,00"}}, "brüt ücret sıfır olamaz"},
        {{{"brut", "-5"}}, "brüt tutar okunamadı (ör. 50.000,00)"},
        {{{"brut", "50.000,00"}, {"onceki_matrah", "abc"}}, "önceki matrah okunamadı"},
        {{{"brut", "20.000.000.000.000,00"}}, "oran taştı"},
        {{{"brut", "50.000,00"}, {"ay", 13}}, "ay 1 ile 12 arasında olmalı"},
        {{{"brut", "50.000,00"}, {"ay", -1}}, "ay 1 ile 12 arasında olmalı"},
        {{{"brut", "50.000,00"}, {"ay", 18446744073709551615ull}}, "ay 1 ile 12 arasında olmalı"},
    };
    // These bodies have the right shape but a bad value, hence 400 with a message. The huge gross
    // is readable as an amount and fails only when a rate is applied; the largest unsigned 64-bit
    // month must be refused like 13, not wrapped into range.
    for (const auto& [g, m] : retler) EXPECT_EQ(hesapla(i, g, 400)["hata"], m);
    // From here the body itself does not fit: an incomplete request, numbers and strings swapped,
    // or a repeated key. Those give 422 instead of 400.
    EXPECT_EQ(i.post_json("/api/bordro", R"({"tesvik":"yok"})").durum, 422);
    EXPECT_EQ(i.post_json("/api/bordro", R"({"brut":50000})").durum, 422);
    EXPECT_EQ(i.post_json("/api/bordro", R"({"brut":"1","ay":"3"})").durum, 422);
    EXPECT_EQ(i.post_json("/api/bordro", R"({"brut":"1","brut":"2"})").durum, 422);
}

json kart() {
    return {{"mek1", "770 01 01"}, {"mek2", "770 01 02"},  {"mek3", "770 01 03"}, {"mek4", "335 01"},
            {"mek5", "360 02 002"}, {"mek6", "360 02 001"}, {"mek7", "361 01"},    {"mek8", "361 02"},
            {"mek9", "196 01 001"}};
}

// The fixed deductions add up to 257,59, so a gross of 1.000,00 balances at a net of 742,41.
// Callers pick `net` to balance or to miss by a known amount.
json kisi(const char* no, unsigned sube, const char* net) {
    return {{"personel_no", no},          {"ad_soyad", "Kişi"},         {"sube_no", sube},
            {"kart", kart()},             {"brut", "1.000,00"},         {"isci_sgk", "140,00"},
            {"isci_issizlik", "10,00"},   {"isveren_sgk", "217,50"},    {"isveren_issizlik", "20,00"},
            {"gelir_vergisi", "100,00"},  {"damga_vergisi", "7,59"},    {"net", net}};
}

// Three branches: cost centres of 10 and 20 days, a deduction, a 37-kuruş rounding line.
json uc_sube(const char* net1 = "742,41") {
    auto gider = kisi("P1", 1, net1);
    gider["prim_gunu"] = 30;
    // The days of the two cost centres, 10 and 20, add up to the 30 premium days.
    gider["gider_yerleri"] = json::array({{{"tur", "genel770"}, {"gun", 10}, {"hesaplar", {{"brut", "770 01 01"}, {"sgk_isveren", "770 01 02"}, {"issizlik_isveren", "770 01 03"}}}},
                                          {{"tur", "maliyet740"}, {"gun", 20}, {"hesaplar", {{"brut", "740 01 01"}, {"sgk_isveren", "740 01 02"}, {"issizlik_isveren", "740 01 03"}}}}});
    // 692,41 net plus the 50,00 advance is again 742,41, so this person balances.
    auto kesinti = kisi("P2", 2, "692,41");
    kesinti["kesintiler"] = json::array({{{"ad", "Avans"}, {"tutar", "50,00"}}});
    return {{"yil", 2026},
            {"ay", 3},
            {"subeler", json::array({{{"no", 1}, {"ad", "Merkez"}}, {{"no", 2}, {"ad", "Ankara"}}, {{"no", 3}, {"ad", "İzmir"}}})},
            {"kusurat", {{"gelir_679", "679 01"}, {"gider_689", "689 01"}}},
            {"personeller", json::array({gider, kesinti, kisi("P3", 3, "742,04")})}};
}

TEST(BordroMahsupUcu, UcSubeJsonVeDosyalar) {
    tolva::test::TestAjani ajan;
    auto i = ajan.istemci();
    auto y = i.post_json("/api/bordro/mahsup", uc_sube().dump());
    ASSERT_EQ(y.durum, 200) << y.govde;
    auto j = y.json();
    ASSERT_EQ(j["durum"], "hazir");
    ASSERT_EQ(j["fisler"].size(), 3u);
    for (int k = 0; k < 3; ++k) {
        // One voucher per branch, in branch order, with year, month and branch number in its name.
        EXPECT_EQ(j["fisler"][k]["fis_no"], "BRD-202603-S00" + std::to_string(k + 1));
        EXPECT_EQ(j["fisler"][k]["borc_toplam"], j["fisler"][k]["alacak_toplam"]);
    }
    // P3's net of 742,04 is 37 kuruş short of 742,41; the difference becomes a closing credit
    // line. Amounts come back with a decimal point, though they are sent with a comma.
    EXPECT_EQ(j["fisler"][2]["satirlar"].back()["alacak"], "0.37");

    // Blank `bicim`: JSON.
    auto g = uc_sube();
    g["bicim"] = "   ";
    y = i.post_json("/api/bordro/mahsup", g.dump());
    EXPECT_EQ(y.json()["durum"], "hazir");

    // The format name is accepted with surrounding spaces and in any letter case.
    g["bicim"] = " Excel ";
    y = i.post_json("/api/bordro/mahsup", g.dump());
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.baslik("x-tolva-fis"), "3");
    const auto ad = y.baslik("content-disposition").value_or("");
    EXPECT_TRUE(ad.starts_with("attachment; filename=\"tolva-bordro-mahsup-")) << ad;
    EXPECT_TRUE(ad.ends_with(".xlsx\"")) << ad;
    // An xlsx file is a zip archive, so opening it shows that the body is a real workbook and not
    // just named like one.
    auto zip = tolva::belge::xlsx::zip_ac(y.govde);
    ASSERT_TRUE(zip) << zip.hata();
    EXPECT_TRUE(zip->count("xl/workbook.xml"));

    g["bicim"] = "notr-csv";
    y = i.post_json("/api/bordro/mahsup", g.dump());
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_TRUE(y.baslik("content-disposition").value_or("").ends_with(".csv\""));
    EXPECT_NE(y.govde.find("BRD-202603-S002"), std::string::npos);

    g["bicim"] = "logo";
    y = i.post_json("/api/bordro/mahsup", g.dump());
    EXPECT_EQ(y.durum, 400);
    EXPECT_TRUE(y.hata().starts_with("biçim desteklenmiyor: logo")) << y.govde;

    // A list failing BR-005 stays JSON whatever the format.
    auto hatali = uc_sube("741,40");
    // The same format was refused with 400 above; here the list's own error wins. 742,41 − 741,40
    // is the 101 kuruş in the message.
    hatali["bicim"] = "logo";
    y = i.post_json("/api/bordro/mahsup", hatali.dump());
    ASSERT_EQ(y.durum, 200);
    EXPECT_EQ(y.json()["durum"], "gecersiz");
    EXPECT_EQ(y.json()["mesaj"], "Kişi (P1): brüt = net + kesintiler denklemi 101 kuruş sapıyor (BR-005)");
}

TEST(BordroMahsupUcu, RetlerVeKorumalar) {
    tolva::test::TestAjani ajan;
    auto i = ajan.istemci();
    auto g = uc_sube();
    g["personeller"][0]["brut"] = "-1";
    auto y = i.post_json("/api/bordro/mahsup", g.dump());
    EXPECT_EQ(y.durum, 400);
    EXPECT_EQ(y.hata(), "brüt: tutar okunamadı (-1)");

    y = i.post_json("/api/bordro/mahsup", R"({"ay":3})");
    EXPECT_EQ(y.durum, 422);
    EXPECT_NE(y.govde.find("missing field `yil`"), std::string::npos) << y.govde;

    // Over 4 MiB: refused by the body limit before reading.
    y = i.gonder({"POST", "/api/bordro/mahsup",
                  {{"Content-Type", "application/json"}, {"Content-Length", std::to_string(5 * 1024 * 1024)}}});
    // Only the header announces 5 MiB and no body is given, so the refusal rests on the declared
    // length.
    EXPECT_EQ(y.durum, 413);

    // Requests after this count as coming from another machine on the network.
    ajan.es_adresi("192.168.1.20");
    {
        // The block releases the slot's lock before the requests below, which need the pairing
        // token.
        auto slot = ajan.durum().eslesme->kilitle();
        **slot = tolva::ajan::EslesmeJetonu{"000042", tolva::zaman::saat().simdi() + 30min};
    }
    auto uzak = ajan.istemci();
    y = uzak.post_json("/api/bordro/mahsup", uc_sube().dump(), {{"x-tolva-jeton", "000042"}});
    // The token is valid, as the 200 at the end shows, so this refusal comes from the endpoint
    // being local-only and not from pairing.
    EXPECT_EQ(y.durum, 403);
    EXPECT_EQ(y.hata(), "bu işlem yalnız bu bilgisayardan yapılabilir");
    y = uzak.post_json("/api/bordro/mahsup", R"({"ay":3})", {{"x-tolva-jeton", "000042"}});
    EXPECT_EQ(y.durum, 422);  // the reader answers first
    // The gross-to-net calculation is not local-only.
    y = uzak.post_json("/api/bordro", R"({"brut":"50.000,00","ay":1})", {{"x-tolva-jeton", "000042"}});
    EXPECT_EQ(y.durum, 200) << y.govde;
}

}  // namespace

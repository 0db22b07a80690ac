/*
 * Feeds JSON payroll requests through the reader and the voucher preparer and checks the vouchers,
 * totals and Turkish messages that come out. `kart` supplies the accounts for `kisi`, and `govde`
 * wraps a list of such people into a March 2026 request; tests then change single fields of these
 * balanced defaults. `hazirla` runs reading before preparing and stops at the first failure, and
 * `mesaj` flattens its outcome into one text so that whole tables of cases can be compared. The
 * last test calls the reader alone to pin its defaults and type errors.
 */
#include "tolva/bordro/hazirla.hpp"

#include <gtest/gtest.h>

#include "tolva/bordro/girdi.hpp"
#include "tolva/ortak/json.hpp"

namespace tolva::bordro {
namespace {

using nlohmann::json;

// The nine accounts differ, so postings of one person never merge with each other by accident.
// mek9 is used only when a person has a deduction, which is why an ordinary person gives eight
// voucher lines and not nine.
json kart() {
    return {{"mek1", "770 01 01"}, {"mek2", "770 01 02"},  {"mek3", "770 01 03"}, {"mek4", "335 01"},
            {"mek5", "360 02 002"}, {"mek6", "360 02 001"}, {"mek7", "361 01"},    {"mek8", "361 02"},
            {"mek9", "196 01 001"}};
}

// 1000.00 gross; balances with net 742.41 less the deductions and the rounding gap.
json kisi(const char* no, unsigned sube, const char* net = "742,41") {
    // In the default, 140.00 + 10.00 + 100.00 + 7.59 + 742.41 = 1000.00, so the gap is zero. The
    // employer shares add 217.50 and 20.00, making the debit side 1237.50 per person. Tests that
    // pass another `net` create a gap of exactly the difference.
    return {{"personel_no", no},         {"ad_soyad", std::string("Kişi ") + no},
            {"sube_no", sube},           {"kart", kart()},
            {"brut", "1.000,00"},        {"isci_sgk", "140,00"},
            {"isci_issizlik", "10,00"},  {"isveren_sgk", "217,50"},
            {"isveren_issizlik", "20,00"}, {"gelir_vergisi", "100,00"},
            {"damga_vergisi", "7,59"},   {"net", net}};
}

// Branch 3 has no name on purpose, so the name is shown to be optional. `belge_turu` is left out
// too, which makes the reader's default of 8 visible in the results.
json govde(json personeller) {
    return {{"yil", 2026},
            {"ay", 3},
            {"subeler", json::array({{{"no", 1}, {"ad", "Merkez"}}, {{"no", 2}, {"ad", "Ankara"}}, {{"no", 3}}})},
            {"kusurat", {{"gelir_679", "679 01"}, {"gider_689", "689 01"}}},
            {"personeller", std::move(personeller)}};
}

// The "okuma: " prefix marks failures of the reader. A refusal without it was therefore raised by
// `mahsup_hazirla`, after the JSON had been read successfully.
Sonuc<MahsupSonucu, std::string> hazirla(const json& j) {
    auto g = mahsup_girdisi_oku(j);
    if (!g) return hata("okuma: " + g.hata());
    return mahsup_hazirla(*g);
}

// Keeps two kinds of failure apart: "red: " means no response was produced at all, while
// "gecersiz: " is a status inside a response. A response without a message gives just its status,
// as in "hazir: ".
std::string mesaj(const json& j) {
    auto s = hazirla(j);
    if (!s) return "red: " + s.hata();
    return s->yanit.value("durum", "") + ": " + s->yanit.value("mesaj", "");
}

TEST(MahsupHazirla, UcSubeDengeliFis) {
    auto gider = kisi("P1", 1);
    gider["prim_gunu"] = 30;
    // The days 10 + 20 + 0 add up to `prim_gunu`; another sum would be stopped by BR-039. The
    // zero-day entry names no accounts, which does no harm because it is dropped before any
    // posting.
    gider["gider_yerleri"] = json::array(
        {{{"tur", "genel770"}, {"gun", 10}, {"etiket", "Ofis"},
          {"hesaplar", {{"brut", "770 01 01"}, {"sgk_isveren", "770 01 02"}, {"issizlik_isveren", "770 01 03"}}}},
         {{"tur", "Maliyet740"}, {"gun", 20},
          {"hesaplar", {{"brut", "740 01 01"}, {"sgk_isveren", "740 01 02"}, {"issizlik_isveren", "740 01 03"}}}},
         {{"tur", "arge4691"}, {"gun", 0}}});
    // The net is lowered by the 50.00 advance (742.41 - 50.00 = 692.41). Without that, the person
    // would be 5000 kuruş out and fail BR-005 before the deduction could be posted.
    auto kesinti = kisi("P2", 2, "692,41");
    kesinti["kesintiler"] = json::array({{{"ad", "Avans"}, {"tutar", "50,00"}}, {{"ad", "Sıfır"}, {"tutar", "0"}}});
    auto kusurat = kisi("P3", 3, "742,04");  // 37 kuruş short: debit larger

    // The people are passed in the order of branches 3, 2, 1, while the vouchers are expected as
    // 1, 2, 3. Voucher order thus does not follow the order of the people.
    auto s = hazirla(govde(json::array({kusurat, kesinti, gider})));
    ASSERT_TRUE(s) << s.hata();
    const auto& y = s->yanit;
    ASSERT_EQ(y["durum"], "hazir") << y.dump();
    EXPECT_EQ(y["fis_sayisi"], 3);
    EXPECT_EQ(y["kisaltildi"], false);
    EXPECT_EQ(y["tarih"], "2026-03-31");
    EXPECT_EQ(y["dengeli"], true);
    ASSERT_EQ(s->fisler.size(), 3u);
    // The voucher number is the year and month plus the branch padded to three digits, so the
    // literal "S00" works only for branches below 10. The last check ties the typed vouchers to
    // the JSON ones, position by position.
    for (int i = 0; i < 3; ++i) {
        const auto& f = y["fisler"][i];
        EXPECT_EQ(f["fis_no"], "BRD-202603-S00" + std::to_string(i + 1));
        EXPECT_EQ(f["sube_no"], i + 1);
        EXPECT_EQ(f["borc_toplam"], f["alacak_toplam"]);
        EXPECT_EQ(f["fis_turu"], 3);
        EXPECT_EQ(f["belge_turu"], 8);
        EXPECT_EQ(s->fisler[i].fis_no, f["fis_no"]);
    }
    EXPECT_EQ(y["fisler"][0]["aciklama"], "MART 2026  Merkez e ait Ücret Bordroları");

    // Branch 1: gross split 333.33 / 666.67 over the two kept cost centres.
    const auto& s1 = y["fisler"][0]["satirlar"];
    EXPECT_EQ(s1[0], (json{{"hesap", "770 01 01"}, {"borc", "333.33"}, {"alacak", "0.00"},
                           {"aciklama", "MART 2026  ÜCRET TAHAKKUK"}, {"kural_idleri", {"BR-006 BR-011"}}}));
    EXPECT_EQ(s1[1]["hesap"], "740 01 01");  // debit lines by role, then merge order
    EXPECT_EQ(s1[1]["borc"], "666.67");

    // Branch 2: the deduction goes on the card's mek9; the zero deduction adds nothing.
    const auto& s2 = y["fisler"][1]["satirlar"];
    // The deduction has the highest role number among this voucher's credit lines, so it must come
    // last.
    EXPECT_EQ(s2.back()["hesap"], "196 01 001");
    EXPECT_EQ(s2.back()["alacak"], "50.00");
    EXPECT_EQ(s2.back()["kural_idleri"], json({"BR-006 BR-011 BR-017"}));

    // Branch 3: 37 kuruş on 679 after the other credit lines.
    const auto& s3 = y["fisler"][2]["satirlar"];
    EXPECT_EQ(s3.back(), (json{{"hesap", "679 01"}, {"borc", "0.00"}, {"alacak", "0.37"},
                               {"aciklama", "MART 2026  ÜCRET TAHAKKUK"}, {"kural_idleri", {"BR-012"}}}));
    EXPECT_EQ(y["kalemler"].back(), (json{{"kalem", "küsurat"}, {"hesap", "679 01"}, {"kaynak", "kural:BR-012"}}));
    // The top-level `satirlar` is the flat list of the vouchers' lines. The sizes add up like this
    // only while no voucher is cut from the list; the test with 101 branches shows the limit.
    EXPECT_EQ(y["satirlar"].size(), s1.size() + s2.size() + s3.size());
    EXPECT_EQ(y["borc_toplam"], y["alacak_toplam"]);
}

TEST(MahsupHazirla, AyniHesaplarBirlesir) {
    auto s = hazirla(govde(json::array({kisi("A", 1), kisi("B", 1)})));
    ASSERT_TRUE(s);
    const auto& satirlar = s->yanit["fisler"][0]["satirlar"];
    // Sixteen postings collapse into three debit and five credit lines, since both people use the
    // same accounts in branch 1.
    ASSERT_EQ(satirlar.size(), 8u);
    EXPECT_EQ(satirlar[0]["borc"], "2000.00");
    // Both people bring the same rule text, yet it is listed once after merging.
    EXPECT_EQ(satirlar[0]["kural_idleri"], json({"BR-006 BR-011"}));
    // Debit first, then by first role: net (6) before gelir vergisi (7).
    EXPECT_EQ(satirlar[3]["hesap"], "335 01");
    EXPECT_EQ(satirlar[4]["hesap"], "360 02 001");
}

TEST(MahsupHazirla, KuralHatalari) {
    auto br005 = [](const char* net) { return govde(json::array({kisi("P", 1, net)})); };
    // BR-045 is tried by two routes. Here the 750 account comes from a cost centre and the message
    // shows it as typed; below it comes from the card and the message shows it without separators,
    // as 750180101.
    auto k5510 = kisi("P", 1);
    k5510["kanun"] = "5510";
    k5510["prim_gunu"] = 30;
    k5510["gider_yerleri"] = json::array({{{"tur", "arge5746"}, {"gun", 30}, {"hesaplar", {{"brut", "750 18 01 01"}}}}});
    auto k5510_kart = kisi("P", 1);
    k5510_kart["kanun"] = "5510";
    k5510_kart["kart"]["mek1"] = "750.18.01.01";
    auto br039 = kisi("P", 1);
    br039["prim_gunu"] = 30;
    // The days give 10 + 15 = 25 against 30. Neither centre names accounts, and still the day sum
    // is what gets reported.
    br039["gider_yerleri"] = json::array({{{"tur", "genel770"}, {"gun", 10}}, {{"tur", "genel770"}, {"gun", 15}}});
    // The net already allows for the 50.00, so BR-005 passes and the missing mek9 is the only
    // thing left to fail.
    auto br017 = kisi("P", 1, "692,41");
    br017["kart"].erase("mek9");
    br017["kesintiler"] = json::array({{{"ad", "Avans"}, {"tutar", "50,00"}}});
    auto br084 = kisi("P", 1);
    // `prim_gunu` is not given and counts as 0, so 5 exempt days already exceed it.
    br084["arge_gunu"] = 5;
    auto sube_yok = kisi("P", 9);
    // A gap of 37 kuruş is small enough for BR-005 and for rounding, but with the accounts erased
    // there is nowhere to book it.
    auto kusuratsiz = govde(json::array({kisi("P", 1, "742,04")}));
    kusuratsiz.erase("kusurat");
    auto ay13 = govde(json::array({kisi("P", 1)}));
    // The reader accepts 13 because it fits the integer type; the month range is checked later, so
    // the result is a "gecersiz" status and not a reading error.
    ay13["ay"] = 13;
    auto bos_hesap = kisi("P", 1);
    bos_hesap["kart"]["mek4"] = "  ";

    // The first four rows pin BR-005 on both sides: a gap of 100 kuruş passes and 101 does not.
    // With net 741.41 the gap is 742.41 - 741.41 = 1.00, and with 741.40 it is 1.01.
    const std::pair<json, std::string> durumlar[] = {
        {br005("741,41"), "hazir: "},  // +100: kuruş gap booked on 679
        {br005("743,41"), "hazir: "},  // −100: on 689
        {br005("741,40"), "gecersiz: Kişi P (P): brüt = net + kesintiler denklemi 101 kuruş sapıyor (BR-005)"},
        {br005("743,42"), "gecersiz: Kişi P (P): brüt = net + kesintiler denklemi -101 kuruş sapıyor (BR-005)"},
        {govde(json::array({k5510})), "gecersiz: Kişi P (P): 5510 personeli 750 hesabına (750 18 01 01) yazılamaz (BR-045)"},
        {govde(json::array({k5510_kart})), "gecersiz: Kişi P (P): 5510 personeli 750 hesabına (750180101) yazılamaz (BR-045)"},
        {govde(json::array({br039})), "gecersiz: Kişi P (P): gider yeri günleri toplamı 25, prim günü 30 (BR-039)"},
        {govde(json::array({br017})), "gecersiz: Kişi P (P): 'Avans' kesintisinin hesabı bulunamadı (BR-017)"},
        {govde(json::array({br084})), "gecersiz: Kişi P (P): 4691 muafiyet günü 5 prim gününü 0 aşıyor (BR-084)"},
        {govde(json::array({sube_yok})), "gecersiz: Kişi P (P): şube 9 firma şube listesinde yok"},
        {kusuratsiz, "gecersiz: şube 1: 37 kuruş küsurat var ama küsurat hesabı tanımlı değil (BR-012)"},
        {ay13, "gecersiz: ay geçersiz: 13"},
        {govde(json::array({bos_hesap})), "gecersiz: Kişi P (P): net ücret için personel kartında hesap kodu boş (BR-020)"},
        {govde(json::array()), "yok: Fiş üretilmedi: personel listesi boş."},
    };
    for (const auto& [g, beklenen] : durumlar) EXPECT_EQ(mesaj(g), beklenen);
}

TEST(MahsupHazirla, KusuratEsigi) {
    // Each person within BR-005 (100 and 1 kuruş), together 101 over the rounding limit.
    auto q = kisi("Q", 1, "741,41");
    // Both people must be in the same branch, because the rounding limit applies to the voucher's
    // summed gap and not to one person.
    auto r = hazirla(govde(json::array({q, kisi("R", 1, "742,40")})));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->yanit.value("mesaj", ""), "şube 1: fiş 101 kuruş dengesiz, küsurat eşiği aşıldı (BR-012)");
}

TEST(MahsupHazirla, RetMetinleri) {
    auto eksi = kisi("P", 1);
    eksi["brut"] = "-1.000,00";
    auto kesinti = kisi("P", 1);
    kesinti["kesintiler"] = json::array({{{"ad", "A"}, {"tutar", "x"}}});
    auto kanun = kisi("P", 1);
    kanun["kanun"] = "5511";
    EXPECT_EQ(mesaj(govde(json::array({eksi}))), "red: brüt: tutar okunamadı (-1.000,00)");
    EXPECT_EQ(mesaj(govde(json::array({kesinti}))), "red: kesinti: tutar okunamadı (x)");
    EXPECT_EQ(mesaj(govde(json::array({kanun}))), "red: kanun türü bilinmiyor: 5511");
    json cok = json::array();
    // 5001 people is one over the limit. They carry no card, which is acceptable because zero
    // amounts need no account.
    for (int i = 0; i < 5001; ++i) cok.push_back({{"personel_no", "x"}, {"sube_no", 1}, {"brut", "0"}, {"net", "0"}});
    EXPECT_EQ(mesaj(govde(cok)), "red: tek istekte en çok 5000 personel işlenebilir");
    // Now exactly 5000 remain and the request is accepted. Zero amounts leave no lines and so no
    // voucher, and the text is the same as for an empty list.
    cok.erase(cok.begin());
    EXPECT_EQ(mesaj(govde(cok)), "yok: Fiş üretilmedi: personel listesi boş.");
}

TEST(MahsupHazirla, YuzdenFazlaFis) {
    json subeler = json::array(), kisiler = json::array();
    for (unsigned i = 1; i <= 101; ++i) {
        subeler.push_back({{"no", i}});
        kisiler.push_back(kisi("P", i));
    }
    auto g = govde(kisiler);
    g["subeler"] = subeler;
    g["belge_turu"] = 5;
    auto s = hazirla(g);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->yanit["kisaltildi"], true);
    // The shown count stops at 100, and so does the flat line list with 100 x 8 = 800 lines.
    // `fisler` still holds 101 entries, and the total covers them too: 101 x 1237.50 = 124987.50.
    EXPECT_EQ(s->yanit["gosterilen_fis"], 100);
    EXPECT_EQ(s->yanit["fisler"].size(), 101u);
    EXPECT_EQ(s->yanit["fisler"][100]["belge_turu"], 5);
    EXPECT_EQ(s->yanit["satirlar"].size(), 800u);
    EXPECT_EQ(s->yanit["borc_toplam"], "124987.50");
}

TEST(MahsupHazirla, TesvikSatirlariVeUyari) {
    auto p = kisi("P", 1);
    p["kart"]["mek11"] = "360 02 001";
    p["kart"]["mek12"] = "602 07 002";
    p["gv_tesviki"] = "100,00";
    p["arge_gunu"] = 10;
    p["prim_gunu"] = 30;
    // Only the account for the part outside 4691 is given. With 10 exempt days there is also a
    // 4691 part, which falls back to the card account and causes the single warning.
    p["tesvik_hesaplari"] = {{"gv_diger", "602 99"}};
    auto s = hazirla(govde(json::array({p})));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->yanit["uyarilar"].size(), 1u);
    EXPECT_NE(s->yanit["uyarilar"][0].get<std::string>().find("teknokent 602 hesabı tanımlı değil"), std::string::npos);
    // Without the separate accounts the card account is the normal choice, so the same person
    // gives no warning.
    p.erase("tesvik_hesaplari");
    s = hazirla(govde(json::array({p})));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->yanit["uyarilar"].empty());
}

TEST(MahsupGirdisiOku, Alanlar) {
    // A null `kusurat` reads as absent, whereas null for `subeler` or `kart` is refused below.
    // Absent amounts become the text "0", since the reader keeps amounts as text and leaves
    // parsing to the preparer.
    auto g = mahsup_girdisi_oku({{"yil", 2026}, {"ay", 3}, {"kusurat", nullptr},
                                 {"personeller", json::array({{{"personel_no", "1"}, {"sube_no", 1},
                                                               {"brut", "5"}, {"net", "5"}}})}});
    ASSERT_TRUE(g) << g.hata();
    EXPECT_EQ(g->belge_turu, 8);
    EXPECT_FALSE(g->kusurat);
    const auto& p = g->personeller[0];
    EXPECT_EQ(p.isci_sgk, "0");
    EXPECT_EQ(p.sgk_tesviki_5510, "0");
    EXPECT_TRUE(p.kart.hesaplar[0].empty());
    EXPECT_FALSE(p.tesvik_hesaplari);

    const std::pair<json, std::string> retler[] = {
        {{{"ay", 3}}, "missing field `yil`"},
        {{{"yil", 2026}, {"ay", -1}}, "invalid value: integer `-1`, expected u32"},
        {{{"yil", 2026}, {"ay", 1}, {"belge_turu", 256}}, "invalid value: integer `256`, expected u8"},
        {{{"yil", 2026}, {"ay", 1}, {"subeler", nullptr}}, "invalid type: null, expected a sequence"},
        {{{"yil", 2026}, {"ay", 1}, {"personeller", json::array({{{"personel_no", "1"}, {"sube_no", 1}, {"net", "1"}}})}},
         "missing field `brut`"},
        {{{"yil", 2026}, {"ay", 1}, {"personeller", json::array({{{"personel_no", "1"}, {"sube_no", 1}, {"brut", 5}, {"net", "1"}}})}},
         "invalid type: integer `5`, expected a string"},
        {{{"yil", 2026}, {"ay", 1}, {"personeller", json::array({{{"personel_no", "1"}, {"sube_no", 1}, {"brut", "1"}, {"net", "1"}, {"kart", nullptr}}})}},
         "invalid type: null, expected a map"},
    };
    for (const auto& [j, m] : retler) EXPECT_EQ(mahsup_girdisi_oku(j).hata(), m) << j.dump();
    // A repeated key never gets here: the strict parser refuses it.
    EXPECT_EQ(tolva::json::kati_oku(R"({"yil":1,"yil":2})").hata(), "duplicate field `yil`");
}

}  // namespace
}  // namespace tolva::bordro

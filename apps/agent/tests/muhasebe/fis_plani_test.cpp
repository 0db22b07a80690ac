// The voucher plan of stored documents on a real store: statements, stored lines and vouchers
// computed from amounts and items.
#include "muhasebe/fis_plani.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/ac.hpp"
#include "ortak/depo.hpp"
#include "ortak/gecici_ajan.hpp"
#include "tolva/bordro/girdi.hpp"
#include "tolva/bordro/hazirla.hpp"
#include "zirve/degerler.hpp"

using namespace tolva;
using ajan::PlanSonucu;

namespace {

// A stored item as the tests describe it, amounts in kuruş. The defaults make an ordinary
// dictionary item without amounts, so a test names only what it is about.
struct Kalem {
    std::string kalem;
    std::string hesap;
    domain::Kurus net = 0;
    domain::Kurus kdv = 0;
    std::string kaynak = "sozluk";
    std::string kkeg = "";  // learned KKEG kind, "" for no dictionary row
};

// One line of a preview as "hesap | borc | alacak | aciklama".
std::vector<std::string> satirlar(const domain::FisOnizleme& o) {
    // Amounts stay the texts of the preview, so the comparisons also check their format, and a
    // failure prints the whole line.
    std::vector<std::string> v;
    for (const auto& s : o.satirlar)
        v.push_back(fmt::format("{} | {} | {} | {}", s.hesap, s.borc, s.alacak, s.aciklama));
    return v;
}

// Shows the account as the item carries it, not as the preview prints it: "77002" here can stand
// beside "770 02" there.
std::vector<std::string> kaynaklar(const ajan::FisPlani& f) {
    std::vector<std::string> v;
    for (const auto& k : f.kalemler) v.push_back(fmt::format("{} | {} | {}", k.kalem, k.hesap, k.kaynak));
    return v;
}

// A voucher's planned lines against its preview read back the way a hand-written plan is read
// (account letters and digits, amounts "1234.56"): same count, accounts, amounts and texts.
void planli_satirlar_onizlemeyle_ayni(const std::vector<domain::FisSatiri>& planli, const domain::FisOnizleme& o,
                                      const std::string& ad) {
    // The loop indexes both lists by the planned count, so a difference has to stop here.
    ASSERT_EQ(planli.size(), o.satirlar.size()) << ad;
    for (std::size_t i = 0; i < planli.size(); ++i) {
        const auto& s = o.satirlar[i];
        // Both sides must be readable, "0.00" included, because each line carries a debit and a
        // credit.
        const auto borc = zirve_yaz::tutar_coz(s.borc);
        const auto alacak = zirve_yaz::tutar_coz(s.alacak);
        ASSERT_TRUE(borc && alacak) << ad << " " << i;
        // The planned line holds the bare code and the preview the display text, so "153.01" has
        // to come down to "15301" before the two are compared.
        EXPECT_EQ(planli[i].hesap.kod, zirve_yaz::kodu_sadelestir(s.hesap)) << ad << " " << i;
        EXPECT_EQ(planli[i].borc, *borc) << ad << " " << i;
        EXPECT_EQ(planli[i].alacak, *alacak) << ad << " " << i;
        EXPECT_EQ(planli[i].aciklama, s.aciklama) << ad << " " << i;
    }
}

// Shares its name with ajan::FisPlani, so inside these tests the result type is always written
// with its namespace.
class FisPlani : public ::testing::Test {
protected:
    // Stores the header amounts of a document, all in kuruş. The amount to pay is net of
    // withholding: 100000 + 20000 - 10000 gives a toplam of 110000. The texts go into the SQL
    // unescaped, so an id or a seller with an apostrophe would break the statement.
    void tutar(const std::string& id, domain::Kurus matrah, domain::Kurus kdv, domain::Kurus toplam,
               domain::Kurus tevkifat = 0, const std::string& satici = "Satıcı") {
        a.sql(fmt::format("insert into belge_tutar (belge_id, matrah_kurus, kdv_kurus, toplam_kurus, tevkifat_kurus, "
                          "tarih, satici) values ('{}', {}, {}, {}, {}, '2024-03-05', '{}')",
                          id, matrah, kdv, toplam, tevkifat, satici));
    }
    // Stores the items of a document and, where a KKEG kind is given, a dictionary row for the
    // item text. That row carries no document id, so it also concerns later documents of the same
    // test with the same item text, and storing the text again replaces it.
    void kalemler(const std::string& id, const std::vector<Kalem>& ks) {
        for (const auto& k : ks) {
            a.sql(fmt::format("insert into belge_kalem (belge_id, kalem, hesap, net_kurus, kdv_kurus, kaynak) values "
                              "('{}', '{}', '{}', {}, {}, '{}')",
                              id, k.kalem, k.hesap, k.net, k.kdv, k.kaynak));
            if (!k.kkeg.empty())
                a.sql(fmt::format("insert or replace into kalem (kalem, hesap, sayi, guncelleme, kkeg_kural) values "
                                  "('{}', '{}', 1, '', '{}')",
                                  k.kalem, k.hesap, k.kkeg));
        }
    }
    // The day is derived from the position and stays within 1 to 28, valid in April: position 0 is
    // 2024-04-01 and position 12344 is 2024-04-25 (12344 % 28 = 24).
    void hareket(const std::string& id, int sira, const std::string& aciklama, domain::Kurus kurus, bool giris) {
        a.sql(fmt::format("insert into ekstre_hareket (belge_id, sira, tarih, aciklama, kurus, giris) values "
                          "('{}', {}, '2024-04-{:02}', '{}', {}, {})",
                          id, sira, sira % 28 + 1, aciklama, kurus, giris ? 1 : 0));
    }
    // Stores a finished line as it is. Nothing here compares debit with credit, which lets a test
    // store an unbalanced voucher.
    void satir(const std::string& id, int sira, const std::string& hesap, domain::Kurus borc, domain::Kurus alacak,
               const std::string& aciklama, const std::string& kural) {
        a.sql(fmt::format("insert into belge_satir (belge_id, sira, hesap, borc_kurus, alacak_kurus, aciklama, kural) "
                          "values ('{}', {}, '{}', {}, {}, '{}', '{}')",
                          id, sira, hesap, borc, alacak, aciklama, kural));
    }
    // Every plan is built twice: on the writer, which must not count a change, and on a read-only
    // connection, which refuses any write, so that a plan writing anything fails or differs there.
    PlanSonucu plan(const std::string& id) {
        PlanSonucu p;
        {
            // The lock lasts for this block only; the second plan then runs on a connection of its
            // own.
            auto b = a.durum.db->kilitle();
            // SQLite counts the rows changed over the life of the connection, so the value has to
            // be read before planning and compared afterwards. The inserts of the test are already
            // in it.
            const auto degisiklik = sqlite3_total_changes64((*b)->ham());
            p = ajan::fis_plani_olustur(**b, id);
            EXPECT_EQ(sqlite3_total_changes64((*b)->ham()), degisiklik) << id;
        }
        auto o = db::salt_okunur_baglan(a.durum.db_yolu);
        EXPECT_TRUE(o) << o.hata();
        // Compares the whole result, kind, message and vouchers. The id is the only clue to the
        // failing case in tests that loop over a table.
        if (o) EXPECT_EQ(ajan::fis_plani_olustur(*o, id), p) << id;
        return p;
    }
    // The single voucher of a plan that must have one.
    ajan::FisPlani tek_fis(const std::string& id) {
        // Failures are recorded without stopping, and an empty voucher stands in when there is
        // none. Callers that index into its lines or sources depend on the plan having succeeded.
        auto p = plan(id);
        EXPECT_EQ(p.tur, PlanSonucu::Tur::Planlar) << id << ": " << p.mesaj;
        EXPECT_EQ(p.planlar.size(), 1u) << id;
        return p.planlar.empty() ? ajan::FisPlani{} : p.planlar.front();
    }

    // GoogleTest builds the fixture anew for each test, so document ids and dictionary rows of one
    // test do not reach another.
    test::GeciciAjan a;
};

// The plain computed voucher: item accounts on the debit side, then VAT on 191, then the whole
// amount on the account that the header names. The items add up exactly, 60000 + 40000 to the base
// and 12000 + 4000 to the VAT, so nothing has to be rounded.
TEST_F(FisPlani, HesaplananFisKalemHesaplariVeKdv) {
    tutar("f1", 100000, 16000, 116000);
    // The account and its rule come from the header here; without them the tests below get the
    // plain "320" and no source entry for it.
    a.sql("update belge_tutar set evrak_no = 'ABC2024000001', vergi_no = '1234567890', karsi_hesap = '320 01', "
          "karsi_kural = 'K-031' where belge_id = 'f1'");
    // The second code is stored without its space. The preview prints it as "770 02", while the
    // source list keeps "77002".
    kalemler("f1", {{"kagit", "770 01", 60000, 12000}, {"toner", "77002", 40000, 4000, "tedarikci"}});

    const auto f = tek_fis("f1");
    EXPECT_EQ(f.fis_no, "TLV-F1");
    EXPECT_EQ(f.karsi_hesap, "320 01");
    EXPECT_EQ(f.evrak_no, "ABC2024000001");
    EXPECT_EQ(f.vergi_no, "1234567890");
    EXPECT_EQ(f.aciklama, "Satıcı");
    EXPECT_EQ(f.onizleme.baslik, "TOLVA fiş önizleme");
    EXPECT_EQ(f.onizleme.tarih, "2024-03-05");
    EXPECT_EQ(satirlar(f.onizleme), (std::vector<std::string>{
                                        "770 01 | 600.00 | 0.00 | Satıcı",
                                        "770 02 | 400.00 | 0.00 | Satıcı",
                                        "191 | 160.00 | 0.00 | KDV",
                                        "320 01 | 0.00 | 1160.00 | Satıcı",
                                    }));
    EXPECT_EQ(f.onizleme.borc_toplam, "1160.00");
    EXPECT_FALSE(f.onizleme.bilinmeyen_hesap);
    // Besides the items, the payment account gets an entry of its own, because the header says
    // which rule chose it.
    EXPECT_EQ(kaynaklar(f), (std::vector<std::string>{
                                "kagit | 770 01 | sozluk",
                                "toner | 77002 | tedarikci",
                                "Ödeme hesabı | 320 01 | kural:K-031",
                            }));
}

// How the base is spread when the items do not add up to it, and where withholding goes. A
// difference of 2 kuruş is rounding and is put on one line; 1000 kuruş is too much to be rounding,
// so the item amounts are given up.
TEST_F(FisPlani, YuvarlamaTekHesapVeTevkifat) {
    struct Durum {
        const char* ad;
        domain::Kurus matrah, kdv, toplam, tevkifat;
        std::vector<Kalem> kalemler;
        std::vector<std::string> beklenen;
    };
    // The items carry no VAT of their own here, yet 191 gets its full amount: that line comes from
    // the header. In the first row 49999 + 49999 is 99998, and the missing 2 turn the second line
    // into 500.01. In the withholding row the credits 1100.00 and 100.00 together meet the debits
    // of 1200.00.
    const Durum durumlar[] = {
        // 2 kuruş short: the larger of two equal lines, the one with the greater code, takes them.
        {"yuvarlama", 100000, 20000, 120000, 0,
         {{"a", "770 01", 49999}, {"b", "770 02", 49999}},
         {"770 01 | 499.99 | 0.00 | Satıcı", "770 02 | 500.01 | 0.00 | Satıcı", "191 | 200.00 | 0.00 | KDV",
          "320 | 0.00 | 1200.00 | Satıcı"}},
        // Items 10,00 short of the base: the whole base on their one account ...
        {"tek-hesap", 100000, 0, 100000, 0,
         {{"a", "770 01", 50000}, {"b", "770 01", 49000}},
         {"770 01 | 1000.00 | 0.00 | Satıcı", "320 | 0.00 | 1000.00 | Satıcı"}},
        // ... or on "999" when they have several.
        {"iki-hesap", 100000, 0, 100000, 0,
         {{"a", "770 01", 50000}, {"b", "770 02", 49000}},
         {"999 | 1000.00 | 0.00 | Satıcı", "320 | 0.00 | 1000.00 | Satıcı"}},
        {"tevkifat", 100000, 20000, 110000, 10000,
         {{"a", "770 01", 100000}},
         {"770 01 | 1000.00 | 0.00 | Satıcı", "191 | 200.00 | 0.00 | KDV", "320 | 0.00 | 1100.00 | Satıcı",
          "360 | 0.00 | 100.00 | KDV tevkifatı"}},
        {"kalemsiz", 5000, 1000, 6000, 0, {}, {"999 | 50.00 | 0.00 | Satıcı", "191 | 10.00 | 0.00 | KDV",
                                                "320 | 0.00 | 60.00 | Satıcı"}},
    };
    // The case name is also the document id, and all rows stay in the one store, so names must be
    // unique.
    for (const auto& d : durumlar) {
        tutar(d.ad, d.matrah, d.kdv, d.toplam, d.tevkifat);
        kalemler(d.ad, d.kalemler);
        EXPECT_EQ(satirlar(tek_fis(d.ad).onizleme), d.beklenen) << d.ad;
    }
}

// Taxes other than VAT never stand on 191 or 360: they go to "999" lines of their own, so the
// voucher balances and stays until a person books them.
TEST_F(FisPlani, KdvDisiVergiBilinmeyeneYazilir) {
    // The other taxes are contained in the header figures, not added to them: `diger` is part of
    // kdv and `stopaj` part of tevkifat. Each is taken out first, and what is left goes to 191 or
    // 360.
    struct Durum {
        const char* ad;
        domain::Kurus kdv, toplam, tevkifat;
        const char* kodlar;
        domain::Kurus diger, stopaj;
        std::vector<std::string> beklenen;  // empty: refused with `red`
        const char* red = "";
    };
    // In the first row, 2750 less 750 leaves 20.00 for 191 and 7.50 for "999". In the third, 3000
    // withheld less 2000 leaves 10.00 for 360 and 20.00 for "999"; in the second nothing is left,
    // so there is no 360 line. The last two rows would leave a negative rest, 500 - 750 and 0 -
    // 100, and are refused.
    const Durum durumlar[] = {
        {"oiv", 2750, 12750, 0, "4080", 750, 0,
         {"770 | 100.00 | 0.00 | Satıcı", "191 | 20.00 | 0.00 | KDV", "999 | 7.50 | 0.00 | KDV dışı vergi (4080)",
          "320 | 0.00 | 127.50 | Satıcı"}},
        {"stopaj", 2000, 10000, 2000, "", 0, 2000,
         {"770 | 100.00 | 0.00 | Satıcı", "191 | 20.00 | 0.00 | KDV", "320 | 0.00 | 100.00 | Satıcı",
          "999 | 0.00 | 20.00 | KDV dışı vergi (0003)"}},
        {"stopaj ve KDV tevkifatı", 2000, 9000, 3000, "", 0, 2000,
         {"770 | 100.00 | 0.00 | Satıcı", "191 | 20.00 | 0.00 | KDV", "320 | 0.00 | 90.00 | Satıcı",
          "360 | 0.00 | 10.00 | KDV tevkifatı", "999 | 0.00 | 20.00 | KDV dışı vergi (0003)"}},
        {"vergi toplamı aşılır", 500, 10500, 0, "4080", 750, 0, {}, "KDV dışı vergi tutarı geçersiz"},
        {"stopaj tevkifatı aşar", 2000, 12000, 0, "", 0, 100, {}, "KDV dışı vergi tutarı geçersiz"},
    };
    for (const auto& d : durumlar) {
        tutar(d.ad, 10000, d.kdv, d.toplam, d.tevkifat);
        a.sql(fmt::format("update belge_tutar set diger_vergi_kodu = '{}', diger_vergi_kurus = {}, stopaj_kurus = {} "
                          "where belge_id = '{}'",
                          d.kodlar, d.diger, d.stopaj, d.ad));
        // One item with a known account covers the whole base, so a "999" in the result can come
        // only from the other taxes.
        kalemler(d.ad, {{"hizmet", "770", 10000}});
        if (d.beklenen.empty()) {
            const auto p = plan(d.ad);
            EXPECT_EQ(p.tur, PlanSonucu::Tur::Gecersiz) << d.ad;
            EXPECT_EQ(p.mesaj, d.red) << d.ad;
            continue;
        }
        const auto f = tek_fis(d.ad);
        EXPECT_EQ(satirlar(f.onizleme), d.beklenen) << d.ad;
        // Holds even though the item's account is known: the tax line alone marks the voucher, on
        // the credit side as well as on the debit side.
        EXPECT_TRUE(f.onizleme.bilinmeyen_hesap) << d.ad;
    }
}

// Items without a usable account are kept apart by VAT rate, so that a person can still tell them
// apart on the voucher. The rate is worked out from the item amounts: 2000 of 10000 is %20, 1500
// of 15000 is %10.
TEST_F(FisPlani, BilinmeyenKalemlerKdvOranlarinaGoreGruplanir) {
    tutar("g", 45000, 5500, 50500);
    kalemler("g", {{"a", "999", 10000, 2000, "yok"},
                   {"b", "999", 10000, 2000, "yok"},
                   {"c", "hesap?", 15000, 1500, "yok"},  // does not parse: planned as "999"
                   {"d", "770 01", 10000, 0}});
    // The two %20 items merge into one line of 200.00. The rate lines follow the known accounts,
    // the higher rate first, and the rate is appended to the description.
    const auto g = tek_fis("g");
    EXPECT_EQ(satirlar(g.onizleme), (std::vector<std::string>{
                                        "770 01 | 100.00 | 0.00 | Satıcı",
                                        "999 | 200.00 | 0.00 | Satıcı %20",
                                        "999 | 150.00 | 0.00 | Satıcı %10",
                                        "191 | 55.00 | 0.00 | KDV",
                                        "320 | 0.00 | 505.00 | Satıcı",
                                    }));
    EXPECT_TRUE(g.onizleme.bilinmeyen_hesap);
    // The grouping rule replaces the source of the unknown items only; "d" keeps its own. The
    // unreadable code stays visible as it was stored.
    EXPECT_EQ(kaynaklar(g), (std::vector<std::string>{"a | 999 | kural:K-160", "b | 999 | kural:K-160",
                                                      "c | hesap? | kural:K-160", "d | 770 01 | sozluk"}));

    // One rate only: one "999" line among the accounts in code order, no rule source.
    tutar("t", 20000, 2000, 22000);
    kalemler("t", {{"a", "999", 10000, 1000, "yok"}, {"d", "770 01", 10000, 1000}});
    const auto t = tek_fis("t");
    EXPECT_EQ(satirlar(t.onizleme), (std::vector<std::string>{"770 01 | 100.00 | 0.00 | Satıcı",
                                                              "999 | 100.00 | 0.00 | Satıcı",
                                                              "191 | 20.00 | 0.00 | KDV",
                                                              "320 | 0.00 | 220.00 | Satıcı"}));
    EXPECT_EQ(kaynaklar(t)[0], "a | 999 | yok");

    // A long seller name is cut so that the rate still fits into 50 characters.
    const std::string uzun(60, 'S');
    // The suffix " %20" takes 4 of the 50 characters, which leaves 46 for the name. Two rates are
    // needed, since with one there is no suffix.
    tutar("u", 20000, 3000, 23000, 0, uzun);
    kalemler("u", {{"a", "999", 10000, 2000}, {"b", "999", 10000, 1000}});
    const auto u = tek_fis("u");
    // Stops before the two indexed reads below if the plan has fewer lines.
    ASSERT_GE(u.onizleme.satirlar.size(), 2u);
    EXPECT_EQ(u.onizleme.satirlar[0].aciklama, std::string(46, 'S') + " %20");
    EXPECT_EQ(u.onizleme.satirlar[1].aciklama, std::string(46, 'S') + " %10");
}

// One document with every KKEG kind and an ordinary item. The base is 10001 + 5000 + 12000 + 10000
// = 37001 and the VAT 2000 + 1000 + 0 + 2000 = 5000. "TEKEL" shows that the learned kind ignores
// case, and "none" that a dictionary row can also say there is no rule.
TEST_F(FisPlani, KkegKurallari) {
    tutar("k", 37001, 5000, 42001);
    kalemler("k", {{"a binek", "770 01", 10001, 2000, "sozluk", "binek"},
                   {"b tekel", "999", 5000, 1000, "yok", "TEKEL"},
                   {"c taksi", "770 03", 12000, 0, "sozluk", "taksi"},
                   {"d kirtasiye", "770 02", 10000, 2000, "sozluk", "none"}});
    const auto f = tek_fis("k");
    // Ordinary accounts come first, then the split lines in item order, then the remaining VAT. Of
    // the car's 10001, 30% rounds to 3000 and the rest, 7001, is the other part, so the parts
    // always meet the item; its VAT splits into 1400 and 600. The taxi's 12000 has no VAT of its
    // own and is read as VAT-inclusive: 10000 and 2000. The last 191 line is the stationery's 2000
    // alone, because the split items have already placed theirs.
    EXPECT_EQ(satirlar(f.onizleme), (std::vector<std::string>{
                                        "770 02 | 100.00 | 0.00 | Satıcı",
                                        "770 01 | 70.01 | 0.00 | binek araç gideri %70",
                                        "770 08 002 | 30.00 | 0.00 | binek araç gideri %30 KKEG",
                                        "191 | 14.00 | 0.00 | indirilecek KDV %70",
                                        "770 08 003 | 6.00 | 0.00 | indirilemeyen KDV %30 KKEG",
                                        "770 08 099 | 50.00 | 0.00 | tekel KKEG",
                                        "770 08 003 | 10.00 | 0.00 | tekel KDV KKEG",
                                        "770 03 | 100.00 | 0.00 | taksi gideri matrah",
                                        "191 | 20.00 | 0.00 | taksi indirilecek KDV %20",
                                        "191 | 20.00 | 0.00 | KDV",
                                        "320 | 0.00 | 420.01 | Satıcı",
                                    }));
    EXPECT_FALSE(f.onizleme.bilinmeyen_hesap);  // the tobacco item's own "999" plays no part
    // A split item names the rule that split it in place of its dictionary or "yok" source, while
    // its account stays as stored.
    EXPECT_EQ(kaynaklar(f), (std::vector<std::string>{"a binek | 770 01 | kural:K-028", "b tekel | 999 | kural:OK-062",
                                                      "c taksi | 770 03 | kural:OK-137",
                                                      "d kirtasiye | 770 02 | sozluk"}));

    // 0,05 of a passenger car: 1,5 kuruş rounds away from zero to 2; a taxi item with VAT is
    // booked like any other item.
    tutar("k2", 10005, 2000, 12005);
    // The other car part is the remainder, 5 - 2 = 3 kuruş, and not a second rounding, so no kuruş
    // is gained or lost. An item VAT of zero adds no split VAT lines.
    kalemler("k2", {{"binek", "770 01", 5, 0, "sozluk", "binek"}, {"taksi", "770 03", 10000, 2000, "sozluk", "taksi"}});
    EXPECT_EQ(satirlar(tek_fis("k2").onizleme),
              (std::vector<std::string>{"770 03 | 100.00 | 0.00 | Satıcı",
                                        "770 01 | 0.03 | 0.00 | binek araç gideri %70",
                                        "770 08 002 | 0.02 | 0.00 | binek araç gideri %30 KKEG",
                                        "191 | 20.00 | 0.00 | KDV", "320 | 0.00 | 120.05 | Satıcı"}));
}

// The documents that get no voucher, with their exact messages, next to the borderline ones that
// still do. "Yok" means there is nothing to plan, "Gecersiz" that the figures contradict each
// other or a rule cannot be applied.
TEST_F(FisPlani, Retler) {
    const std::string tutar_yok =
        "Bu belge için tutar bilgisi yok. Fatura XML'i veya okunabilir PDF taranmamış olabilir.";
    struct Durum {
        const char* ad;
        // Without a value no header row is stored at all, which is a different refusal from a
        // header of zeros.
        std::optional<std::vector<domain::Kurus>> tutarlar;  // matrah, kdv, toplam, tevkifat
        std::vector<Kalem> kalemler;
        PlanSonucu::Tur tur;
        std::string mesaj;
    };
    // Shared by several rows; each varies the header around it so that a single check fails.
    const Kalem binek{"binek", "770 01", 100000, 20000, "sozluk", "binek"};
    // The pairs mark the limits: withholding may equal the VAT (20000) but not pass it (20001),
    // and the header may be off by 2 kuruş but not by 3. In "tasma" the equation holds on paper,
    // since 10 is added and taken away again; it is the sum in between that has no room. A KKEG
    // item makes a mismatch final: 100000 of items against a base of 200000 is refused, where
    // ordinary items would fall back to one account or to "999".
    const Durum durumlar[] = {
        {"tutarsiz", std::nullopt, {}, PlanSonucu::Tur::Yok, tutar_yok},
        {"sifir", std::vector<domain::Kurus>{0, 0, 0, 0}, {}, PlanSonucu::Tur::Yok, "Tutar sıfır; plan üretilmedi."},
        {"matrahsiz", std::vector<domain::Kurus>{0, 100, 100, 0}, {}, PlanSonucu::Tur::Gecersiz,
         "matrah sıfır veya negatif"},
        {"tevkifat-kdv", std::vector<domain::Kurus>{100000, 20000, 100000, 20000}, {}, PlanSonucu::Tur::Planlar, ""},
        {"tevkifat-fazla", std::vector<domain::Kurus>{100000, 20000, 99999, 20001}, {}, PlanSonucu::Tur::Gecersiz,
         "tevkifat tutarı geçersiz"},
        {"fark-2", std::vector<domain::Kurus>{100000, 20000, 120002, 0}, {}, PlanSonucu::Tur::Planlar, ""},
        {"fark-3", std::vector<domain::Kurus>{100000, 20000, 120003, 0}, {}, PlanSonucu::Tur::Gecersiz,
         "matrah + KDV - tevkifat toplamla tutmuyor"},
        // The debit total would not fit 64 bits.
        {"tasma", std::vector<domain::Kurus>{INT64_MAX, 10, INT64_MAX, 10}, {}, PlanSonucu::Tur::Gecersiz,
         "matrah + KDV - tevkifat toplamla tutmuyor"},
        {"kkeg-tutmuyor", std::vector<domain::Kurus>{200000, 20000, 220000, 0}, {binek}, PlanSonucu::Tur::Gecersiz,
         "KKEG kalemi var ama kalem tutarları belge matrahıyla tutmuyor"},
        {"kkeg-tevkifat", std::vector<domain::Kurus>{100000, 20000, 110000, 10000}, {binek},
         PlanSonucu::Tur::Gecersiz, "KKEG kalemi olan tevkifatlı belge için kural tanımlı değil"},
        {"kkeg-999", std::vector<domain::Kurus>{100000, 20000, 120000, 0},
         {{"binek", "999", 100000, 20000, "yok", "binek"}},
         PlanSonucu::Tur::Gecersiz, "KKEG kuralı uygulanamadı (binek): hesap belirsiz (999), onaya düşer"},
        {"kkeg-kdv", std::vector<domain::Kurus>{100000, 10000, 110000, 0}, {binek}, PlanSonucu::Tur::Gecersiz,
         "KKEG kalemlerinin KDV'si belge KDV'sini aşıyor"},
        // A negative VAT would become a negative debit line.
        {"tekel-eksi", std::vector<domain::Kurus>{5000, 0, 5000, 0}, {{"tekel", "999", 5000, -100, "yok", "tekel"}},
         PlanSonucu::Tur::Gecersiz, "KKEG kuralı kalem tutarını dağıtamadı (tekel)"},
    };
    for (const auto& d : durumlar) {
        // The list order is base, VAT, total, withholding, the same as the parameters of tutar.
        if (d.tutarlar) tutar(d.ad, (*d.tutarlar)[0], (*d.tutarlar)[1], (*d.tutarlar)[2], (*d.tutarlar)[3]);
        kalemler(d.ad, d.kalemler);
        const auto p = plan(d.ad);
        EXPECT_EQ(p.tur, d.tur) << d.ad << ": " << p.mesaj;
        // The accepted rows expect an empty message, so a plan carrying a warning text would fail
        // as well.
        EXPECT_EQ(p.mesaj, d.mesaj) << d.ad;
    }
}

// A statement yields a voucher per movement, each between the bank account and the account found
// for its text. Its header total, 17600, is the sum of the three movements 15000, 2500 and 100.
TEST_F(FisPlani, EkstreHerHareketIcinBirFis) {
    a.sql("insert into ayar (anahtar, deger) values ('banka_hesabi', '102 01')");
    tutar("e-1", 17600, 0, 17600, 0, "Banka ekstresi");
    // On a statement an item has no amounts; it only ties a movement text to an account. It is
    // stored in lower case and still has to match "EFT GELEN ACME".
    kalemler("e-1", {{"eft gelen acme", "120 01", 0, 0, "kural:B-001"}});
    hareket("e-1", 0, "EFT GELEN ACME", 15000, true);
    hareket("e-1", 1, "  ", 2500, false);
    // The high position checks the numbering: it counts from 1 and is padded to four digits, but a
    // fifth digit is kept, so 12344 becomes 12345.
    hareket("e-1", 12344, "KOMISYON", 100, false);

    const auto p = plan("e-1");
    ASSERT_EQ(p.tur, PlanSonucu::Tur::Planlar) << p.mesaj;
    ASSERT_EQ(p.planlar.size(), 3u);
    // std::tie holds references, so the three names refer to the vouchers inside `p`, which has to
    // outlive them.
    const auto& [gelen, bos, komisyon] = std::tie(p.planlar[0], p.planlar[1], p.planlar[2]);
    EXPECT_EQ(gelen.fis_no, "TLV-E1-0001");
    EXPECT_EQ(bos.fis_no, "TLV-E1-0002");
    EXPECT_EQ(komisyon.fis_no, "TLV-E1-12345");
    EXPECT_EQ(gelen.onizleme.baslik, "TOLVA banka hareketi");
    EXPECT_EQ(gelen.onizleme.tarih, "2024-04-01");
    EXPECT_EQ(gelen.karsi_hesap, "102 01");
    EXPECT_EQ(gelen.evrak_no, "");
    EXPECT_EQ(gelen.aciklama, "EFT GELEN ACME");
    // Money coming in debits the bank and credits the other account. The outgoing movement below
    // swaps the sides, with the debit line still first.
    EXPECT_EQ(satirlar(gelen.onizleme), (std::vector<std::string>{"102 01 | 150.00 | 0.00 | EFT GELEN ACME",
                                                                  "120 01 | 0.00 | 150.00 | EFT GELEN ACME"}));
    EXPECT_EQ(kaynaklar(gelen), (std::vector<std::string>{"EFT GELEN ACME | 120 01 | kural:B-001"}));
    EXPECT_FALSE(gelen.onizleme.bilinmeyen_hesap);
    // A blank text is looked up under its label and keeps its empty description.
    EXPECT_EQ(satirlar(bos.onizleme),
              (std::vector<std::string>{"999 | 25.00 | 0.00 |   ", "102 01 | 0.00 | 25.00 |   "}));
    EXPECT_EQ(kaynaklar(bos), (std::vector<std::string>{"banka hareketi aciklamasiz | 999 | yok"}));
    EXPECT_TRUE(bos.onizleme.bilinmeyen_hesap);

    // A bank setting that is no account code plans the bank side on "999".
    a.sql("update ayar set deger = '102!' where anahtar = 'banka_hesabi'");
    const auto p2 = plan("e-1");
    ASSERT_EQ(p2.planlar.size(), 3u);
    // The line falls back to "999", but karsi_hesap keeps the setting as it was typed, so the bad
    // value can be seen.
    EXPECT_EQ(p2.planlar[0].onizleme.satirlar[0].hesap, "999");
    EXPECT_EQ(p2.planlar[0].karsi_hesap, "102!");
}

TEST_F(FisPlani, KayitliSatirlar) {
    // The firm's chart gives the display text of its accounts.
    {
        auto b = a.durum.db->kilitle();
        // The chart is kept per firm, so the document has to belong to ACME for its display texts
        // to apply.
        test::belge_yaz(**b, {.id = "s1", .firma = "ACME", .dosya_adi = "s1", .dosya = "/x/s1", .olusturma = "", .ozet_hash = "h1"});
    }
    // The bare code 15301 is what lines refer to; '153.01' is the text the preview prints for it.
    // 191 and 320 have no chart row and appear as they are.
    a.sql("insert into hesap (firma, kod, ad, metin) values ('ACME', '15301', 'Ticari mallar', '153.01')");
    tutar("s1", 10000, 2000, 12000);
    a.sql("update belge_tutar set evrak_no = 'E1', vergi_no = 'V1' where belge_id = 's1'");
    // Once a document has stored lines they are the voucher, taken in order. The header still
    // gives the document number and the tax number.
    satir("s1", 0, "15301", 10000, 0, "mal", "K-021");
    satir("s1", 1, "191", 2000, 0, "KDV", "");
    satir("s1", 2, "320", 0, 12000, "satıcı", "K-021");
    const auto f = tek_fis("s1");
    EXPECT_EQ(satirlar(f.onizleme), (std::vector<std::string>{"153.01 | 100.00 | 0.00 | mal",
                                                              "191 | 20.00 | 0.00 | KDV",
                                                              "320 | 0.00 | 120.00 | satıcı"}));
    // A line names its own rule as the source. One stored without a rule says just "kural".
    EXPECT_EQ(kaynaklar(f), (std::vector<std::string>{"mal | 15301 | kural:K-021", "KDV | 191 | kural",
                                                      "satıcı | 320 | kural:K-021"}));
    EXPECT_EQ(f.fis_no, "TLV-S1");
    // Stored lines do not say which of them is the payment side, so the field stays empty.
    EXPECT_EQ(f.karsi_hesap, "");
    EXPECT_EQ(f.evrak_no, "E1");
    EXPECT_EQ(f.vergi_no, "V1");

    tutar("s2", 10000, 0, 10000);
    satir("s2", 0, "770 01", 10000, 0, "", "");
    // One kuruş off is enough here. The tolerance of 2 kuruş belongs to the header equation, not
    // to stored lines.
    satir("s2", 1, "320", 0, 9999, "", "");
    EXPECT_EQ(plan("s2"), PlanSonucu::gecersiz("Dengesiz"));

    // Stored lines without header amounts are not a voucher.
    satir("s3", 0, "770 01", 100, 0, "", "");
    satir("s3", 1, "320", 0, 100, "", "");
    EXPECT_EQ(plan("s3"), PlanSonucu::yok("Bu belge için tutar bilgisi yok. Fatura XML'i veya okunabilir PDF "
                                          "taranmamış olabilir."));
}

// The compliance report plans each document on its own read-only connection, loading each
// firm's chart once: the plans must be those of the shared connection, firm by firm, and
// planning must write nothing.
TEST_F(FisPlani, SaltOkunurBaglantidaFirmaPlanlariAyniPlaniVerir) {
    {
        // The firms are set up so that a mix-up would show: two documents for ACME, one for BETA
        // between them in the planning order, and one without a firm.
        auto b = a.durum.db->kilitle();
        for (const char* id : {"acme-1", "acme-2", "beta-1", "ekstre"})
            test::belge_yaz(**b, {.id = id, .firma = std::string(id).starts_with("beta") ? "BETA" : "ACME"});
        test::belge_yaz(**b, {.id = "firmasiz"});
    }
    // The same code has a different display text in each firm, so a chart used for the wrong firm
    // changes the preview. The third row belongs to the empty firm name.
    a.sql("insert into hesap (firma, kod, ad, metin) values ('ACME', '15301', 'Ticari mallar', '153.01'), "
          "('BETA', '15301', 'Mallar', '153-01'), ('', '32001', 'Satıcılar', '320.01')");
    tutar("acme-1", 10000, 2000, 12000);
    kalemler("acme-1", {{"kagit", "15301", 10000, 2000}});
    tutar("beta-1", 10000, 2000, 12000);
    satir("beta-1", 0, "15301", 10000, 0, "mal", "");
    satir("beta-1", 1, "191", 2000, 0, "KDV", "");
    satir("beta-1", 2, "32001", 0, 12000, "satıcı", "");
    tutar("acme-2", 5000, 0, 5000);
    kalemler("acme-2", {{"toner", "15301", 5000, 0}});
    tutar("firmasiz", 5000, 0, 5000);
    kalemler("firmasiz", {{"toner", "15301", 5000, 0}});
    hareket("ekstre", 0, "EFT", 700, true);
    kalemler("ekstre", {{"eft", "15301"}});
    // 5000 does not match a total of 4000, so this document is refused. With "yok", which has no
    // rows at all, it checks that refusals come out the same too.
    tutar("gecersiz", 5000, 0, 4000);
    // ACME, BETA, then ACME again: the charts already loaded must be found again by firm, not by
    // whichever came last.
    const std::vector<std::string> idler = {"acme-1", "beta-1", "acme-2", "firmasiz", "ekstre", "gecersiz", "yok"};

    auto ortak = a.durum.db->kilitle();
    const int yazilan = sqlite3_total_changes((*ortak)->ham());
    std::vector<PlanSonucu> beklenen;
    // The call without a chart store gives the reference results.
    for (const auto& id : idler) beklenen.push_back(ajan::fis_plani_olustur(**ortak, id));
    EXPECT_EQ(sqlite3_total_changes((*ortak)->ham()), yazilan);
    // Pins two results to literal texts; otherwise both ways of planning could agree on the same
    // wrong chart.
    EXPECT_EQ(satirlar(beklenen[0].planlar.at(0).onizleme).front(), "153.01 | 100.00 | 0.00 | Satıcı");
    EXPECT_EQ(satirlar(beklenen[1].planlar.at(0).onizleme).front(), "153-01 | 100.00 | 0.00 | mal");

    auto okur = db::salt_okunur_baglan(a.durum.db_yolu);
    ASSERT_TRUE(okur) << okur.hata();
    // In one transaction the plans of the loop all see the same state of the database from its
    // first read on.
    ASSERT_TRUE(okur->calistir("begin"));
    // Lives across the loop on purpose: created inside it, each document would start without
    // loaded charts and the reuse would go untested.
    ajan::FirmaPlanlari planlar;
    for (std::size_t i = 0; i < idler.size(); ++i)
        EXPECT_EQ(ajan::fis_plani_olustur(*okur, idler[i], planlar), beklenen[i]) << idler[i];
}

TEST(FisNumarasi, VeTutarMetni) {
    // The number is made of the first eight ASCII letters and digits of the id in upper case.
    // Hyphens and letters such as ç are skipped before counting, so "ab-c" gives ABC. Ids that
    // agree in those eight characters get the same number.
    EXPECT_EQ(ajan::fis_numarasi("8f3a2c01-5d7e-4a1b"), "TLV-8F3A2C01");
    EXPECT_EQ(ajan::fis_numarasi("ab-c"), "TLV-ABC");
    EXPECT_EQ(ajan::fis_numarasi("abcdefghij-k"), "TLV-ABCDEFGH");
    EXPECT_EQ(ajan::fis_numarasi("ç-1"), "TLV-1");

    struct Durum {
        const char* metin;
        std::optional<double> sayi;
    };
    // Zero gives no number, just like an unreadable text, so a caller cannot tell the two apart
    // from the result. The decimal sign must be a point; "12,50" is refused.
    const Durum durumlar[] = {{"1234.56", 1234.56}, {"-12.30", -12.3}, {"0.00", std::nullopt},
                              {"12,50", std::nullopt}, {"", std::nullopt}};
    // Doubles are compared exactly, so the parsed value must be the very double the literal stands
    // for.
    for (const auto& d : durumlar) EXPECT_EQ(ajan::tutar_metni_sayi(d.metin), d.sayi) << d.metin;
}

TEST_F(FisPlani, PlanliSatirlarOnizlemeyleAyni) {
    // Computed: several accounts, rounding, withholding, KKEG splits, the unknown account.
    tutar("h", 100000, 20000, 110000, 10000);
    kalemler("h", {{"a", "770 01", 49999}, {"b", "770 02", 49999}});
    tutar("k", 37001, 5000, 42001);
    kalemler("k", {{"a binek", "770 01", 10001, 2000, "sozluk", "binek"},
                   {"b tekel", "999", 5000, 1000, "yok", "TEKEL"},
                   {"c taksi", "770 03", 12000, 0, "sozluk", "taksi"},
                   {"d kirtasiye", "770 02", 10000, 2000}});
    // No items are stored, so the base goes to "999".
    tutar("u", 5000, 1000, 6000);
    // Stored lines shown with the firm chart's display text.
    {
        auto b = a.durum.db->kilitle();
        // Without the firm the chart row below would not apply, and the case of a display text
        // that differs from the planned code would be lost.
        test::belge_yaz(**b, {.id = "s", .firma = "ACME", .dosya_adi = "s", .dosya = "/x/s", .olusturma = "", .ozet_hash = "h"});
    }
    a.sql("insert into hesap (firma, kod, ad, metin) values ('ACME', '15301', 'Ticari mallar', '153.01')");
    tutar("s", 10000, 2000, 12000);
    satir("s", 0, "15301", 10000, 0, "mal", "");
    satir("s", 1, "191", 2000, 0, "KDV", "");
    satir("s", 2, "320", 0, 12000, "satıcı", "");
    // A statement: one voucher per movement, in and out.
    a.sql("insert into ayar (anahtar, deger) values ('banka_hesabi', '102 01')");
    // The two movements, 15000 in and 2600 out, add up to this total.
    tutar("e", 17600, 0, 17600, 0, "Banka ekstresi");
    kalemler("e", {{"eft gelen acme", "120 01", 0, 0, "kural:B-001"}});
    hareket("e", 0, "EFT GELEN ACME", 15000, true);
    hareket("e", 1, "KOMISYON", 2600, false);

    std::size_t fisler = 0;
    for (const char* id : {"h", "k", "u", "s", "e"}) {
        const auto p = plan(id);
        // Stops at the first document without a plan, since an empty list would pass the
        // comparison loop unnoticed.
        ASSERT_EQ(p.tur, PlanSonucu::Tur::Planlar) << id << ": " << p.mesaj;
        for (const auto& f : p.planlar) planli_satirlar_onizlemeyle_ayni(f.satirlar, f.onizleme, f.fis_no);
        fisler += p.planlar.size();
    }
    // One voucher each for "h", "k", "u" and "s" and two for the statement; the count guards
    // against a loop that compared too little.
    EXPECT_EQ(fisler, 6u);

    // The payroll export's vouchers carry theirs too.
    const nlohmann::json kart = {{"mek1", "770 01 01"}, {"mek2", "770 01 02"},  {"mek3", "770 01 03"},
                                 {"mek4", "335 01"},    {"mek5", "360 02 002"}, {"mek6", "360 02 001"},
                                 {"mek7", "361 01"},    {"mek8", "361 02"},     {"mek9", "196 01 001"}};
    // The smallest payroll body that makes a voucher: one branch, one employee, amounts written as
    // "1.000,00". The deductions of 140,00, 10,00, 100,00 and 7,59 leave 742,41, while the net is
    // given as 742,04, so 0,37 remains over; the body also names two accounts under `kusurat`.
    const nlohmann::json govde = {
        {"yil", 2026},
        {"ay", 3},
        {"subeler", nlohmann::json::array({{{"no", 1}, {"ad", "Merkez"}}})},
        {"kusurat", {{"gelir_679", "679 01"}, {"gider_689", "689 01"}}},
        {"personeller", nlohmann::json::array({{{"personel_no", "P1"}, {"ad_soyad", "Kişi"}, {"sube_no", 1},
                                                {"kart", kart}, {"brut", "1.000,00"}, {"isci_sgk", "140,00"},
                                                {"isci_issizlik", "10,00"}, {"isveren_sgk", "217,50"},
                                                {"isveren_issizlik", "20,00"}, {"gelir_vergisi", "100,00"},
                                                {"damga_vergisi", "7,59"}, {"net", "742,04"}}})}};
    auto girdi = bordro::mahsup_girdisi_oku(govde);
    ASSERT_TRUE(girdi) << girdi.hata();
    auto bordro_fisleri = bordro::mahsup_hazirla(*girdi);
    ASSERT_TRUE(bordro_fisleri) << bordro_fisleri.hata();
    // Prints the whole answer on failure, since the count alone would not tell why a voucher is
    // missing or extra.
    ASSERT_EQ(bordro_fisleri->fisler.size(), 1u) << bordro_fisleri->yanit.dump();
    // The same comparison as for documents, so both sources of vouchers must keep planned lines
    // and preview in step.
    for (const auto& f : bordro_fisleri->fisler) planli_satirlar_onizlemeyle_ayni(f.satirlar, f.onizleme, f.fis_no);
}

}  // namespace

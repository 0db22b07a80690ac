// Receipts, POS end-of-day slips and Z reports read from OCR-like text, stored by the intake
// into a real store on the worker's own connection, and planned through GET /api/belge/{id}/plan.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "belge_isle/gun_sonu.hpp"
#include "belge_isle/okc_kaydi.hpp"
#include "db/belge.hpp"
#include "db/db.hpp"
#include "db/firma.hpp"
#include "ortak/test_ajan.hpp"
#include "ortak/yardimci.hpp"
#include "tolva/belge/metin.hpp"
#include "tolva/belge/okc.hpp"

using namespace tolva;
using nlohmann::json;
using belge_isle::IslemeSonucu;
using db::BelgeDurumu;

namespace {

// Runs raw text through the same two steps a receipt needs before parsing: the OCR clean-up, then
// the split into non-empty lines. Z reports go through this reader as well, since z() below hands
// its result to z_raporunu_kaydet.
belge::okc::OkcFisi fis(std::string_view metin) {
    return belge::okc::fis_oku(belge::dolu_satirlar(belge::ocr_metnini_duzenle(metin)));
}
// The slip counterpart of fis(): same clean-up and line split, but another parser, so a text must
// be sent through the helper that matches the kind being stored.
belge::okc::PosGunSonu pos(std::string_view metin) {
    return belge::okc::pos_gun_sonu_oku(belge::dolu_satirlar(belge::ocr_metnini_duzenle(metin)));
}

constexpr const char* kMarket =
    "MİGROS TİCARET A.Ş.\n"
    "TEL: 0216 555 44 33\n"
    "TARİH: 14.03.2026   SAAT: 18:42\n"
    "FİŞ NO: 0042\n"
    "EKMEK %1 *10,00\n"
    "SÜT 1 LT %1 *50,00\n"
    "DETERJAN %20 *120,00\n"
    "TOPKDV *20,59\n"
    "TOPLAM *180,00\n"
    "NAKİT *200,00\n"
    "KDV %1 59,41 0,59\n"
    "KDV %20 100,00 20,00\n"
    "Z NO: 0123\n";

// A consistent slip: 1.000,00 less the commission of 25,00 is the net of 975,00. Terminal, date
// and total together form its duplicate key, so a test that needs a second, unrelated slip changes
// the terminal number.
constexpr const char* kPos =
    "AKBANK POS GÜN SONU\n"
    "TERMİNAL NO: 00123456\n"
    "14.03.2026 23:59\n"
    "İŞLEM ADEDİ: 42\n"
    "İŞLEM TOPLAMI: 1.000,00\n"
    "KOMİSYON: 25,00\n"
    "NET TUTAR: 975,00\n";

// Builds a report whose VAT line adds up to its total, 1.000,00 + 180,00 = 1.180,00. The last
// argument is the whole payment part, so it can be replaced by a card line or left empty. The
// default names only 500,00 in cash, which leaves 680,00 to be worked out as card. The date is
// fixed, so two reports with the same number share a key.
std::string z_raporu(const std::string& z_no, const std::string& nakit = "NAKİT *500,00\n") {
    return "ÖRNEK GIDA LTD\nZ RAPORU\nTARİH: 14.03.2026\nZ NO: " + z_no +
           "\nKDV %18 1.000,00 180,00\nTOPKDV *180,00\nTOPLAM *1.180,00\n" + nakit;
}

// Each test gets its own agent and database, plus a second connection to that database for the
// intake calls. Writes under test go through isci, while seeding, queries and plans go through
// ajan, so a check sees what the worker's connection has left in the store for others to read.
class FisKaydi : public ::testing::Test {
protected:
    // Throws instead of asserting because a fatal GoogleTest assertion returns from the function
    // it is in, which a constructor does not allow. The exception fails the test before its body
    // runs with an empty isci.
    FisKaydi() {
        auto b = db::ac(ajan.durum().db_yolu);
        if (!b) throw std::runtime_error(b.hata());
        isci.emplace(std::move(b).deger());
    }

    // A registered document of the firm (its id starts with the given eight characters).
    std::string belge(const std::string& bas, const std::string& firma = "F1") {
        // The eight characters serve as the id's first block, the file name and the content hash,
        // so they must be new for each document in a test. They are also what the duplicate
        // messages print in brackets.
        const std::string id = bas + "-0000-4000-8000-000000000000";
        ajan.sql("insert into belge (id, dosya, dosya_adi, tur, firma, ozet, durum, ozet_hash, olusturma) values ('" +
                 id + "', '/x/" + bas + ".jpg', '" + bas + ".jpg', 'Görsel', '" + firma + "', '', 'Yüklendi', '" +
                 bas + "', '2026-03-14T00:00:00Z')");
        return id;
    }
    // Returns a query's result as one string, with columns joined by a bar and rows by a line
    // break. An empty column leaves nothing beside its bar, and a query without rows gives an
    // empty string, which several tests use to say that nothing was stored.
    std::string metin(const std::string& sql) {
        return ajan.depoda([&](db::Baglanti& b) { return test::sorgu_metni(b, sql); });
    }
    // The document's plan; a stored kind must always balance.
    json plan(const std::string& id) {
        // Goes through the HTTP route, so the plan is built from the stored rows and not from the
        // parsed text. The checks are non-fatal and run on each call, which is why some tests call
        // this and drop the result.
        auto y = ajan.istemci().get("/api/belge/" + id + "/plan");
        EXPECT_EQ(y.durum, 200) << y.govde;
        const json j = y.json();
        EXPECT_EQ(j.value("durum", ""), "hazir") << j.dump();
        // The two fallbacks differ on purpose: if both totals were missing, equal defaults would
        // let the comparison pass.
        EXPECT_EQ(j.value("borc_toplam", "?"), j.value("alacak_toplam", "!")) << j.dump();
        return j;
    }
    // Keeps just account, debit, credit and description of each plan line, in plan order, so a
    // whole entry can be compared with a JSON literal. Amounts are strings with two decimals and
    // are compared as text.
    static json satirlar(const json& j) {
        json h = json::array();
        for (const auto& s : j["satirlar"])
            h.push_back(json::array({s["hesap"], s["borc"], s["alacak"], s["aciklama"]}));
        return h;
    }
    // Replaces an existing value, so a test can change a setting between two readings.
    void ayar(const std::string& anahtar, const std::string& deger) {
        ajan.sql("insert or replace into ayar (anahtar, deger) values ('" + anahtar + "', '" + deger + "')");
    }

    // Stores a text as a receipt. The fixed 850 ms and confidence of 88 come back in the summaries
    // the tests expect, and the last part of the path in the log. The firm is passed apart from
    // the one in the document's row, so both must be given when a test wants a document without a
    // firm. A storage error throws; a document that waits for a person is an ordinary result.
    IslemeSonucu okc(const std::string& id, std::string_view metin_, std::string_view firma = "F1") {
        auto s = belge_isle::okc_fisini_kaydet(*isci, id, "/x/fis.jpg", firma, fis(metin_), 850, 88);
        if (!s) throw std::runtime_error(s.hata());
        return *s;
    }
    // Stores a text as a POS slip, always for F1. Its 900 ms and confidence of 80 differ from the
    // receipt's values, so a summary or log line shows which path wrote it.
    IslemeSonucu pos_kaydet(const std::string& id, std::string_view metin_) {
        auto s = belge_isle::pos_gun_sonunu_kaydet(*isci, id, "/x/pos.jpg", "F1", pos(metin_), 900, 80);
        if (!s) throw std::runtime_error(s.hata());
        return *s;
    }
    // Stores a text as a Z report, using the receipt parser's result. An empty firm is allowed and
    // leads to the refusal of the sequence check.
    IslemeSonucu z(const std::string& id, std::string_view metin_, std::string_view firma = "F1") {
        auto s = belge_isle::z_raporunu_kaydet(*isci, id, "/x/z.jpg", firma, fis(metin_), 700, 90);
        if (!s) throw std::runtime_error(s.hata());
        return *s;
    }

    // Declared before isci so that it is built first and destroyed last: the database path comes
    // from it, and the worker's connection closes before the agent goes away.
    test::TestAjani ajan;
    std::optional<db::Baglanti> isci;  // the reading worker's own connection
};

TEST_F(FisKaydi, OkcFisiKalemlerToplamlarAnahtarVePlan) {
    // Two of the three items have a known account and DETERJAN has none, so one receipt shows both
    // outcomes. The stored names are folded: SÜT 1 LT is found as 'sut'.
    ajan.sql("insert into kalem (kalem, hesap, sayi, guncelleme) values ('ekmek', '770', 3, 'x'), ('sut', '770', 1, 'x')");
    const auto id = belge("a1000000");
    const auto s = okc(id, kMarket);
    EXPECT_EQ(s, (IslemeSonucu{"ÖKC fişi · Z 0123 · 180,00 · 2 KDV satırı · 3 kalem · OCR 850 ms güven 88", {},
                               BelgeDurumu::Hazir}));
    EXPECT_EQ(metin("select durum, ozet from belge where id = '" + id + "'"), "Hazır|" + s.ozet);
    // Gross prices are split by their rate with the net rounded to the kuruş and the VAT as the
    // rest: 50,00 at %1 is 5000 × 100 / 101 = 4950,5 kuruş, stored as 4950 and 50. The unknown
    // item gets account 999 with source 'yok', and that does not keep the receipt from being
    // ready.
    EXPECT_EQ(metin("select kalem, hesap, net_kurus, kdv_kurus, kaynak from belge_kalem order by kalem"),
              "deterjan|999|10000|2000|yok\nekmek|770|990|10|sozluk\nsut|770|4950|50|sozluk");
    // The amounts are sums of the split items, not of the printed VAT lines: 990 + 4950 + 10000 =
    // 15940 and 10 + 50 + 2000 = 2060. The receipt prints 159,41 and 20,59, one kuruş apart, but
    // both pairs add up to 180,00, so the entry balances.
    EXPECT_EQ(metin("select matrah_kurus, kdv_kurus, toplam_kurus, tarih, satici, karsi_hesap, karsi_kural, evrak_no, "
                    "vergi_no from belge_tutar"),
              "15940|2060|18000|2026-03-14|MİGROS TİCARET A.Ş.|100||0042|");
    // The key without a tax number has three parts and keeps the date as printed. With a tax
    // number it has four, starting with that number, and an ISO date, so the two forms never match
    // each other.
    EXPECT_EQ(metin("select anahtar from belge_anahtar"), "O:0042|14.03.2026|18000");
    EXPECT_EQ(metin("select mesaj from gunluk where tur = 'ocr'"), "fis.jpg · ÖKC · 850 ms");
    // The Z number of a receipt is no Z report's: the counter stays empty.
    EXPECT_EQ(metin("select count(*) from z_sayac"), "0");

    const json p = plan(id);
    EXPECT_EQ(p["borc_toplam"], "180.00");
    EXPECT_EQ(p["karsi_hesap"], "100");

    // The same receipt photographed again: without the shop's tax number the match is no
    // proof (another shop may print the same number, date and total), so it waits for a person.
    const auto ikinci = belge("a2000000");
    EXPECT_EQ(okc(ikinci, kMarket),
              (IslemeSonucu{"ÖKC fişi · Z 0123 · 180,00 · 2 KDV satırı · 3 kalem · kontrol: aynı fiş no, tarih ve "
                            "toplamla başka fiş var (a1000000)",
                            {}, BelgeDurumu::KontrolGerekli}));
    // The last column marks the finding as blocking, in line with the document waiting for a
    // person.
    EXPECT_EQ(metin("select tur, onem, engeller from baglama_bulgu where belge_id = '" + ikinci + "'"),
              "mukerrer|yuksek|1");

    // With the shop's tax number read, the copy is a duplicate and stores nothing.
    std::string vknli = kMarket;
    vknli.insert(vknli.find("TARİH"), "VKN: 6220529513\n");
    EXPECT_EQ(okc(belge("a3000000"), vknli).durum, BelgeDurumu::KontrolGerekli);  // the first holds only today's key
    const auto dorduncu = belge("a4000000");
    // The duplicate names a3000000 and not a1000000, because only the third document registered
    // the four-part key. It did so although it was itself waiting for a check.
    EXPECT_EQ(okc(dorduncu, vknli), (IslemeSonucu{"Mükerrer ÖKC fişi (a3000000)", {}, BelgeDurumu::Mukerrer}));
    EXPECT_EQ(metin("select anahtar from belge_anahtar where belge_id like 'a3%'"), "O:6220529513|0042|2026-03-14|18000");
    // Three entries for four readings: the duplicate ends before the OCR log line is written.
    EXPECT_EQ(metin("select count(*) from gunluk where tur = 'ocr'"), "3");
    EXPECT_EQ(metin("select count(*) from belge_kalem where belge_id = '" + dorduncu + "'"), "0");
}

TEST_F(FisKaydi, YenidenOkumaEskiKalemleriBirakmaz) {
    const auto id = belge("b1000000");
    EXPECT_EQ(okc(id, kMarket).durum, BelgeDurumu::Hazir);
    std::string ikinci = kMarket;
    // Replaces the first occurrence only. The old text must be there: for a missing one find gives
    // npos, and replace throws.
    auto degistir = [&](const std::string& eski, const std::string& yeni) {
        ikinci.replace(ikinci.find(eski), eski.size(), yeni);
    };
    // The three edits leave the total alone: 10,00 + 10,00 + 40,00 + 120,00 is still 180,00, and
    // the %1 items still add up to 60,00. The renamed item is the real probe, since a leftover
    // 'deterjan' row would show up beside 'deterjen'.
    degistir("DETERJAN", "DETERJEN");
    degistir("EKMEK %1 *10,00", "EKMEK %1 *10,00\nEKMEK %1 *10,00");
    degistir("SÜT 1 LT %1 *50,00", "SÜT 1 LT %1 *40,00");
    const auto s2 = okc(id, ikinci);
    EXPECT_EQ(s2.durum, BelgeDurumu::Hazir) << s2.ozet;  // its own key does not make it a duplicate
    // An item printed twice is one item with both amounts.
    EXPECT_EQ(metin("select kalem, net_kurus, kdv_kurus from belge_kalem order by kalem"),
              "deterjen|10000|2000\nekmek|1980|20\nsut|3960|40");
    EXPECT_EQ(plan(id)["borc_toplam"], "180.00");
}

TEST_F(FisKaydi, KdvAyrimiVeNotlar) {
    ajan.sql("insert into kalem (kalem, hesap, sayi, guncelleme) values ('su', '770', 1, 'x'), ('cay', '770', 1, 'x'), "
             "('elma', '770', 1, 'x')");
    // One receipt text with the item rows and the summary it must lead to. The expected state is
    // not listed, because the loop reads it off the summary.
    struct Durum {
        const char* ad;
        std::string metin;
        std::string kalemler;  // stored (kalem, net, VAT)
        std::string ozet;
    };
    // In kuruş this is 9223372036854775807, the largest signed 64-bit value. Multiplying it by 100
    // before dividing by 120 would overflow 64 bits, yet the split must be exact:
    // 7686143364045646506 + 1537228672809129301 gives the amount back.
    const std::string en_buyuk = "92.233.720.368.547.758,07";
    // Items may miss the total by 2 kuruş and are still stored; at 3 none are. An item without a
    // rate takes the rate of the only VAT line, so ÇAY at 10,00 and %8 becomes 926 + 74, but with
    // two VAT lines the rate stays open and that item alone is left out. In the last case the
    // items match the total while the VAT lines do not, 90,00 + 16,20 = 106,20, so the items are
    // kept and the receipt waits.
    const Durum durumlar[] = {
        {"118,00 %18 ve 10,00 %8", "SU %18 *118,00\nÇAY %8 *10,00\nTOPLAM *128,00\n", "cay|926|74\nsu|10000|1800",
         "ÖKC fişi · 128,00 · 0 KDV satırı · 2 kalem · OCR 850 ms güven 88"},
        {"64 bit sınırında tutar", "ELMA %20 *" + en_buyuk + "\nTOPLAM *" + en_buyuk + "\n",
         "elma|7686143364045646506|1537228672809129301",
         "ÖKC fişi · " + en_buyuk + " · 0 KDV satırı · 1 kalem · OCR 850 ms güven 88"},
        {"2 kuruş eksik saklanır", "SU %18 *118,00\nTOPLAM *118,02\n", "su|10000|1800",
         "ÖKC fişi · 118,02 · 0 KDV satırı · 1 kalem · OCR 850 ms güven 88"},
        {"3 kuruş eksik saklanmaz", "SU %18 *118,00\nTOPLAM *118,03\n", "",
         "ÖKC fişi · 118,03 · 0 KDV satırı · kalemler: kalem toplamı 118,00 ≠ fiş toplamı 118,03"},
        {"iki KDV satırında oransız kalem", "SU %18 *118,00\nÇAY *10,00\nTOPLAM *128,00\nKDV %18 100,00 18,00\nKDV %8 9,26 0,74\n",
         "su|10000|1800",
         "ÖKC fişi · 128,00 · 2 KDV satırı · kalemler: 'ÇAY' için KDV oranı okunamadı"},
        {"tek KDV satırının oranı", "ÇAY *10,00\nTOPLAM *10,00\nKDV %8 9,26 0,74\n", "cay|926|74",
         "ÖKC fişi · 10,00 · 1 KDV satırı · 1 kalem · OCR 850 ms güven 88"},
        {"kalemsiz fiş gider satırı vermez", "TOPLAM *10,00\n", "",
         "ÖKC fişi · 10,00 · 0 KDV satırı · kalemler: fiş kalemleri okunamadı; gider satırı yok"},
        {"tutmayan fiş", "SU %18 *118,00\nTOPLAM *118,00\nKDV %18 90,00 16,20\n", "su|10000|1800",
         "ÖKC fişi okundu ama tutmuyor: KDV satırları toplamı 106,20 ≠ fiş toplamı 118,00 · güven 88"},
    };
    int n = 0;
    for (const auto& d : durumlar) {
        const auto id = belge("c" + std::to_string(1000000 + n++));
        // The receipt number differs per case, so cases with equal totals, such as the two of
        // 10,00, are not taken for copies of one receipt.
        const auto s = okc(id, fmt::format("FİŞ NO: {}\n{}", n, d.metin));
        EXPECT_EQ(s.ozet, d.ozet) << d.ad;
        // The OCR time appears in a summary only when the document is ready, so its presence tells
        // which state to expect.
        EXPECT_EQ(s.durum, d.ozet.find("OCR 850") != std::string::npos ? BelgeDurumu::Hazir : BelgeDurumu::KontrolGerekli)
            << d.ad;
        EXPECT_EQ(metin("select kalem, net_kurus, kdv_kurus from belge_kalem where belge_id = '" + id + "' order by kalem"),
                  d.kalemler)
            << d.ad;
    }
}

TEST_F(FisKaydi, OdemeHesabiKurallari) {
    // Settings and payment lines go in; the contra account, the rule recorded for it and the text
    // of its finding come out. An empty finding means that no finding at all may be stored.
    struct Durum {
        const char* ad;
        std::vector<std::pair<std::string, std::string>> ayarlar;
        const char* odeme;  // the payment lines of the receipt
        const char* hesap;
        const char* kural;
        const char* bulgu;
    };
    // Without a rule set a card payment goes to 102 and anything else, even an unread payment, to
    // 100, with no rule recorded. Under nuvar the configured accounts are used with their spaces
    // removed, so '100 01' is stored as 10001. A card without an account, or cash and card
    // together, falls back to the shared account, 331 unless set. A shared account under 320 is
    // rejected, and the old rule decides again: 102, with an empty rule but a finding.
    const Durum durumlar[] = {
        {"eski, kart", {}, "KREDİ KARTI *10,00\n", "102", "", ""},
        {"eski, nakit", {}, "NAKİT *10,00\n", "100", "", ""},
        {"eski, ödeme okunmadı", {}, "", "100", "", ""},
        {"nuvar, nakit", {{"kural_seti.F1", "nuvar"}, {"hesap_kasa", "100 01"}}, "NAKİT *10,00\n", "10001", "OK-059", ""},
        {"nuvar, kart hesabı var", {{"kural_seti.F1", "nuvar"}, {"hesap_kredi_karti", "300 05"}}, "KREDİ KARTI *10,00\n",
         "30005", "OK-059", ""},
        {"nuvar, kart hesabı yok", {{"kural_seti.F1", "nuvar"}}, "KREDİ KARTI *10,00\n", "331", "OK-059",
         "kartla ödeme: firma kredi kartı hesabı tanımlı değil, ortak cari kullanıldı"},
        {"nuvar, ikisi de", {{"kural_seti.F1", "nuvar"}, {"hesap_ortak_cari", "331 02"}},
         "NAKİT *5,00\nKREDİ KARTI *5,00\n", "33102", "OK-059", "ödeme şekli belirsiz: ortak cari kullanıldı"},
        {"nuvar, ortak cari 320", {{"kural_seti.F1", "nuvar"}, {"hesap_ortak_cari", "320 01"}}, "KREDİ KARTI *10,00\n",
         "102", "",
         "ÖKC ödeme hesabı ayarı geçersiz (kasa, kart ya da ortak cari; 320 ve 999 olamaz); eski kural kullanıldı"},
    };
    ajan.sql("insert into kalem (kalem, hesap, sayi, guncelleme) values ('su', '770', 1, 'x')");
    int n = 0;
    for (const auto& d : durumlar) {
        // The cases share one database, so the settings of the case before must go first or its
        // rule set would carry over.
        ajan.sql("delete from ayar");
        for (const auto& [a, v] : d.ayarlar) ayar(a, v);
        const auto id = belge("d" + std::to_string(1000000 + n++));
        const auto s = okc(id, fmt::format("FİŞ NO: {}\nSU %18 *10,00\nTOPLAM *10,00\n{}", n, d.odeme));
        EXPECT_EQ(s.durum, BelgeDurumu::Hazir) << d.ad << ": " << s.ozet;
        EXPECT_EQ(metin("select karsi_hesap, karsi_kural from belge_tutar where belge_id = '" + id + "'"),
                  std::string(d.hesap) + "|" + d.kural)
            << d.ad;
        // These findings are warnings with the blocking flag at 0, which is why the document is
        // expected to be ready in each case.
        EXPECT_EQ(metin("select kural, onem, engeller, mesaj from baglama_bulgu where belge_id = '" + id + "'"),
                  *d.bulgu ? std::string("OK-059|uyari|0|") + d.bulgu : std::string())
            << d.ad;
        plan(id);
    }
}

TEST_F(FisKaydi, PosGunSonu) {
    const auto id = belge("e1000000");
    EXPECT_EQ(pos_kaydet(id, kPos),
              (IslemeSonucu{"POS gün sonu · terminal 00123456 · 42 işlem · 1.000,00 · komisyon 25,00 · OCR 900 ms güven 80",
                            {}, BelgeDurumu::Hazir}));
    // The net and the commission are debited and the full total credited: 975,00 + 25,00 =
    // 1.000,00. The commission line sits between the two others.
    EXPECT_EQ(satirlar(plan(id)), json::parse(R"([["102", "975.00", "0.00", "POS gün sonu 00123456"],
                                                ["653", "25.00", "0.00", "POS komisyonu"],
                                                ["108", "0.00", "1000.00", "POS gün sonu 00123456"]])"));
    // A slip has no VAT split: the base holds the full total with zero VAT, and the terminal
    // number stands in as the document number.
    EXPECT_EQ(metin("select matrah_kurus, kdv_kurus, toplam_kurus, tarih, satici, evrak_no, vergi_no from belge_tutar"),
              "100000|0|100000|2026-03-14|POS gün sonu|00123456|");
    EXPECT_EQ(metin("select anahtar from belge_anahtar"), "P:00123456|2026-03-14|100000");
    EXPECT_EQ(metin("select mesaj from gunluk where tur = 'ocr'"), "pos.jpg · POS · 900 ms");

    // Read again: its lines are replaced, not added to, and its own key is no duplicate.
    EXPECT_EQ(pos_kaydet(id, kPos).durum, BelgeDurumu::Hazir);
    EXPECT_EQ(metin("select count(*) from belge_satir"), "3");
    EXPECT_EQ(pos_kaydet(belge("e2000000"), kPos), (IslemeSonucu{"Mükerrer POS gün sonu (e1000000)", {}, BelgeDurumu::Mukerrer}));

    // Without a commission: two lines of the total.
    const auto kom_yok = belge("e3000000");
    // Neither a date nor a net is printed here, and the slip is still ready: the net is then taken
    // as the total.
    EXPECT_EQ(pos_kaydet(kom_yok, "TERMİNAL NO: 9\nİŞLEM TOPLAMI: 500,00\n").durum, BelgeDurumu::Hazir);
    EXPECT_EQ(satirlar(plan(kom_yok)), json::parse(R"([["102", "500.00", "0.00", "POS gün sonu 9"],
                                                     ["108", "0.00", "500.00", "POS gün sonu 9"]])"));

    // Without its terminal a slip has no key: it waits for a person, and so does its copy.
    for (const char* bas : {"e4000000", "e5000000"}) {
        const auto t = belge(bas);
        // Same date and amounts as kPos, whose slip is already stored, but without a terminal that
        // match is not reported as a duplicate.
        EXPECT_EQ(pos_kaydet(t, "14.03.2026 23:59\nİŞLEM TOPLAMI: 1.000,00\nKOMİSYON: 25,00\nNET TUTAR: 975,00\n"),
                  (IslemeSonucu{"POS gün sonu · 1.000,00 · komisyon 25,00 · kontrol: terminal okunamadı; mükerrer "
                                "denetimi yapılamadı",
                                {}, BelgeDurumu::KontrolGerekli}))
            << bas;
        EXPECT_EQ(metin("select tur, engeller, mesaj from baglama_bulgu where belge_id = '" + t + "'"),
                  "mukerrer|1|terminal okunamadı; mükerrer denetimi yapılamadı");
        EXPECT_EQ(metin("select count(*) from belge_satir where belge_id = '" + t + "'"), "3");  // a proposal to check
    }
}

TEST_F(FisKaydi, PosKomisyonHesabiNuvar) {
    ayar("kural_seti.F1", "nuvar");
    // The account is picked by name among those under 760: only 760 01 mentions POS, so it is
    // chosen over the parent and over the advertising account, and stored without its space.
    ajan.sql("insert into hesap (firma, kod, ad) values ('F1', '760', 'Pazarlama Satış ve Dağıtım Giderleri'), "
             "('F1', '760 01', 'POS Komisyon Giderleri'), ('F1', '760 02', 'Reklam Giderleri')");
    const auto bir = belge("f1000000");
    EXPECT_EQ(pos_kaydet(bir, kPos).durum, BelgeDurumu::Hazir);
    EXPECT_EQ(metin("select hesap, kural from belge_satir where belge_id = '" + bir + "' order by sira"),
              "102|\n76001|PS-024\n108|");
    plan(bir);

    // A second POS account under 760 makes the choice ambiguous. The line then stays on 760
    // itself, still marked with the rule, and a blocking finding asks for a selection.
    ajan.sql("insert into hesap (firma, kod, ad) values ('F1', '760 03', 'Banka POS Masrafı')");
    const auto iki = belge("f2000000");
    std::string metin2 = kPos;
    // A new terminal number of the same length gives this slip its own key; with the old one it
    // would end as a duplicate of the first before the account is looked at.
    metin2.replace(metin2.find("00123456"), 8, "00123457");
    EXPECT_EQ(pos_kaydet(iki, metin2),
              (IslemeSonucu{"POS gün sonu · terminal 00123457 · 42 işlem · 1.000,00 · komisyon 25,00 · kontrol: [PS-024] "
                            "POS komisyon hesabı: 760 altında birden çok POS hesabı var, seçim gerekli",
                            {}, BelgeDurumu::KontrolGerekli}));
    EXPECT_EQ(metin("select hesap, kural from belge_satir where belge_id = '" + iki + "' order by sira"),
              "102|\n760|PS-024\n108|");
    EXPECT_EQ(metin("select tur, kural, onem, engeller from baglama_bulgu where belge_id = '" + iki + "'"),
              "pos|PS-024|uyari|1");
    // Waiting for a person does not empty the plan: the lines on 760 are a proposal and must
    // balance too.
    plan(iki);

    // Read again as a receipt, the slip's lines and its rule's finding go.
    EXPECT_EQ(okc(iki, kMarket).durum, BelgeDurumu::Hazir);
    EXPECT_EQ(metin("select count(*) from belge_satir where belge_id = '" + iki + "'"), "0");
    EXPECT_EQ(metin("select count(*) from baglama_bulgu where belge_id = '" + iki + "' and tur = 'pos'"), "0");
    EXPECT_EQ(plan(iki)["karsi_hesap"], "100");

    // A set commission account wins over the chart.
    ayar("hesap_komisyon", "653 01");
    const auto uc = belge("f3000000");
    // Looks for the number set by the earlier replacement, so the order of the two edits matters.
    metin2.replace(metin2.find("00123457"), 8, "00123458");
    EXPECT_EQ(pos_kaydet(uc, metin2).durum, BelgeDurumu::Hazir);
    // Line numbers start at 0, so 1 is the commission line. The configured account is stored as
    // written, with its space, unlike the 76001 found in the chart.
    EXPECT_EQ(metin("select hesap from belge_satir where belge_id = '" + uc + "' and sira = 1"), "653 01");
}

TEST_F(FisKaydi, PosDenetimleri) {
    struct Durum {
        const char* metin;
        const char* ozet;
    };
    // Two stages can stop a slip. Reading checks the printed figures against each other, as in
    // 1.000,00 − 25,00 = 975,00 against a net of 970,00, and reports the OCR confidence. Building
    // the entry rejects what passes that stage, such as a commission above the total, or a net of
    // 990,00 with no commission to explain the missing 10,00.
    const Durum durumlar[] = {
        {"TERMİNAL 1\nTOPLAM 1.000,00\nKOMİSYON 25,00\nNET 970,00\n",
         "POS gün sonu okundu ama tutmuyor: net 970,00 ≠ toplam − komisyon 975,00 · güven 80"},
        {"TERMİNAL 1\nTOPLAM 1.000,00\nNAKİT 200,00\nKREDİ KARTI 700,00\n",
         "POS gün sonu okundu ama tutmuyor: nakit+kart 900,00 ≠ toplam 1.000,00 · güven 80"},
        {"TERMİNAL 1\nTOPLAM 100,00\nKOMİSYON 200,00\n", "POS gün sonu · fiş kurulamadı: POS komisyon tutarı geçersiz"},
        {"TERMİNAL 1\nTOPLAM 1.000,00\nNET 990,00\n", "POS gün sonu · fiş kurulamadı: POS: net, toplam − komisyon ile tutmuyor"},
        {"TERMİNAL 1\nKOMİSYON 2,00\n", "POS gün sonu okundu ama tutmuyor: fişte toplam tutar yok · güven 80"},
    };
    int n = 0;
    for (const auto& d : durumlar) {
        const auto id = belge("g" + std::to_string(1000000 + n++));
        EXPECT_EQ(pos_kaydet(id, d.metin), (IslemeSonucu{d.ozet, {}, BelgeDurumu::KontrolGerekli})) << d.metin;
        // In neither stage may a part of the entry be left behind, in contrast to the slip without
        // a terminal, which keeps its proposed lines.
        EXPECT_EQ(metin("select count(*) from belge_satir where belge_id = '" + id + "'"), "0") << d.metin;
    }
}

TEST_F(FisKaydi, ZRaporu) {
    const auto id = belge("h1000000");
    EXPECT_EQ(z(id, z_raporu("0012")),
              (IslemeSonucu{"Z raporu · Z 0012 · 1.180,00 · 1 KDV satırı · satış fişi hazır · OCR 700 ms güven 90", {},
                            BelgeDurumu::Hazir}));
    // The card part is derived: 1.180,00 − 500,00 in cash leaves 680,00 on 108. Against it stand
    // the sales of 1.000,00 and the VAT of 180,00.
    EXPECT_EQ(satirlar(plan(id)), json::parse(R"([["100", "500.00", "0.00", "Z 0012 satış"],
                                                ["108", "680.00", "0.00", "Z 0012 satış"],
                                                ["600", "0.00", "1000.00", "Z 0012 satış"],
                                                ["391", "0.00", "180.00", "Hesaplanan KDV"]])"));
    // The amounts row carries the gross total as its base with zero VAT; the split into sales and
    // VAT exists only in the entry lines.
    EXPECT_EQ(metin("select matrah_kurus, kdv_kurus, toplam_kurus, tarih, satici, evrak_no from belge_tutar"),
              "118000|0|118000|2026-03-14|Z raporu 0012|Z0012");
    // The counter holds the number as an integer, so the leading zeros of 0012 are gone. The same
    // form is used in the report's key.
    EXPECT_EQ(metin("select firma, son_z from z_sayac"), "F1|12");
    EXPECT_EQ(metin("select mesaj from gunluk where tur = 'ocr'"), "z.jpg · Z raporu · 700 ms");

    // Card only: the cash is what the card leaves.
    const auto kart = belge("h2000000");
    // The card covers the whole 1.180,00, so the cash part is zero and no line for account 100 is
    // written.
    EXPECT_EQ(z(kart, z_raporu("0013", "KREDİ KARTI *1.180,00\n")).durum, BelgeDurumu::Hazir);
    EXPECT_EQ(satirlar(plan(kart)), json::parse(R"([["108", "1180.00", "0.00", "Z 0013 satış"],
                                                  ["600", "0.00", "1000.00", "Z 0013 satış"],
                                                  ["391", "0.00", "180.00", "Hesaplanan KDV"]])"));

    struct Durum {
        std::string metin;
        const char* ozet;
    };
    // The numbers 20 to 22 lie above the counter, which stands at 13, so the sequence check cannot
    // be what stops these reports. They fail on a missing payment part, on cash above the total,
    // and on VAT lines of 1.180,00 against a total of 1.190,00.
    const Durum durumlar[] = {
        {z_raporu("0020", ""), "Z raporu okundu ama fiş kurulamadı: Z raporunda nakit/kart dağılımı okunamadı · güven 90"},
        {z_raporu("0021", "NAKİT *1.200,00\n"),
         "Z raporu okundu ama fiş kurulamadı: Z raporu: nakit + kart toplamla tutmuyor · güven 90"},
        {"Z NO: 0022\nKDV %18 1.000,00 180,00\nTOPLAM *1.190,00\nNAKİT *1.190,00\n",
         "Z raporu okundu ama fiş kurulamadı: KDV satırları toplamı 1.180,00 ≠ fiş toplamı 1.190,00 · güven 90"},
    };
    int n = 0;
    for (const auto& d : durumlar) {
        const auto b = belge("i" + std::to_string(1000000 + n++));
        EXPECT_EQ(z(b, d.metin), (IslemeSonucu{d.ozet, {}, BelgeDurumu::KontrolGerekli}));
        EXPECT_EQ(metin("select count(*) from belge_satir where belge_id = '" + b + "'"), "0");
    }
    // A report that fails its checks leaves the counter where it was and holds no key.
    EXPECT_EQ(metin("select son_z from z_sayac"), "13");
    EXPECT_EQ(metin("select count(*) from belge_anahtar where belge_id like 'i%'"), "0");
    EXPECT_EQ(metin("select anahtar from belge_anahtar order by anahtar"), "Z:F1|12|2026-03-14\nZ:F1|13|2026-03-14");
}

// A report that is refused, or is an X report, books nothing: what an earlier reading of the
// document planned goes, and neither a key nor the counter moves.
TEST_F(FisKaydi, ReddedilenZVeXRaporuFisBirakmaz) {
    // The firm's own tax number is what the one on the report is compared with.
    ayar("firma_vkn.F1", "1234567890");
    const auto id = belge("l1000000");
    EXPECT_EQ(z(id, "VKN: 1234567890\n" + z_raporu("0012")).durum, BelgeDurumu::Hazir);
    EXPECT_EQ(metin("select count(*) from belge_satir where belge_id = '" + id + "'"), "4");

    // The same document read again as another business's report.
    EXPECT_EQ(z(id, "VKN: 9876543217\n" + z_raporu("0013")),
              (IslemeSonucu{"Z raporu başka bir işletmenin (VKN 9876543217)", {}, BelgeDurumu::KontrolGerekli}));
    EXPECT_EQ(metin("select count(*) from belge_satir where belge_id = '" + id + "'"), "0");
    EXPECT_EQ(metin("select count(*) from belge_tutar where belge_id = '" + id + "'"), "0");
    EXPECT_EQ(metin("select son_z from z_sayac"), "12");
    EXPECT_EQ(metin("select count(*) from belge_anahtar"), "0");  // the key it registered before goes too

    // An unreadable tax number is no other business's.
    const auto ikinci = belge("l2000000");
    // The number differs from the refused one only in its last digit, which is the check digit of
    // a Turkish tax number: 7 fits the other nine digits and 0 does not. Number 13 is still free,
    // because the refused reading left the counter at 12.
    EXPECT_EQ(z(ikinci, "VKN: 9876543210\n" + z_raporu("0013")).durum, BelgeDurumu::Hazir);

    // A report that prints no tax number is accepted although the firm has one set. This gives the
    // document lines and a key again, so that the X report has something to clear.
    EXPECT_EQ(z(id, z_raporu("0014")).durum, BelgeDurumu::Hazir);
    // An X report is stored without any parsed text or firm: nothing on it can lead to an entry.
    auto s = belge_isle::x_raporunu_kaydet(*isci, id, "/x/x.jpg", 600);
    ASSERT_TRUE(s) << s.hata();
    EXPECT_EQ(*s, (IslemeSonucu{"X raporu: mali değeri yok, fişe girmez", {}, BelgeDurumu::KontrolGerekli}));
    EXPECT_EQ(metin("select count(*) from belge_satir where belge_id = '" + id + "'"), "0");
    EXPECT_EQ(metin("select son_z from z_sayac"), "14");
    EXPECT_EQ(metin("select count(*) from belge_anahtar where belge_id = '" + id + "'"), "0");
    EXPECT_EQ(metin("select mesaj from gunluk where tur = 'ocr' order by rowid desc limit 1"), "x.jpg · X raporu · 600 ms");
}

// A document booked as a Z report and read again, refused or as another kind, gives up the key
// it registered: the firm's real report of that number and date is no duplicate of it. The
// counter that reading moved is not lowered, so the real report waits on the sequence check.
TEST_F(FisKaydi, YenidenOkunanZRaporuAnahtariniBirakir) {
    ayar("firma_vkn.F1", "1234567890");
    // The second reading is a function, because the cases differ in the intake call they make and
    // not just in the text. A null summary means that its result is not compared, only its effect
    // on the key and the counter.
    struct Durum {
        const char* ne;
        std::function<IslemeSonucu(const std::string& id, const std::string& z_no)> oku;
        const char* ozet;
    };
    // Twenty nines do not fit a 64-bit integer, so that number counts as unreadable. The uncertain
    // case passes its doubt as an extra list after the confidence, with a text that is otherwise
    // in order.
    const Durum durumlar[] = {
        {"başka işletmenin",
         [&](const std::string& id, const std::string& no) { return z(id, "VKN: 9876543217\n" + z_raporu(no)); },
         "Z raporu başka bir işletmenin (VKN 9876543217)"},
        {"firmasız", [&](const std::string& id, const std::string& no) { return z(id, z_raporu(no), ""); },
         "Z no kontrolü: firma yok: Z sırası denetlenemedi"},
        {"numarası sayı değil",
         [&](const std::string& id, const std::string&) { return z(id, z_raporu("99999999999999999999")); },
         "Z no kontrolü: Z no sayı değil"},
        {"OCR'ın emin olmadığı",
         [&](const std::string& id, const std::string& no) {
             auto s = belge_isle::z_raporunu_kaydet(*isci, id, "/x/z.jpg", "F1", fis(z_raporu(no)), 700, 90,
                                                    {"OCR okuması belirsiz: Z no " + no + " (güven 40)"});
             if (!s) throw std::runtime_error(s.hata());
             return *s;
         },
         nullptr},
        {"X raporu",
         [&](const std::string& id, const std::string&) {
             auto s = belge_isle::x_raporunu_kaydet(*isci, id, "/x/x.jpg", 600);
             if (!s) throw std::runtime_error(s.hata());
             return *s;
         },
         "X raporu: mali değeri yok, fişe girmez"},
        {"ÖKC fişi", [&](const std::string& id, const std::string&) { return okc(id, kMarket); }, nullptr},
        {"POS gün sonu", [&](const std::string& id, const std::string&) { return pos_kaydet(id, kPos); }, nullptr},
    };
    int n = 0;
    for (const auto& d : durumlar) {
        // Each case needs a number above the last one, since they share the firm's counter: 20 for
        // the first, 21 for the second and so on.
        const std::string no = std::to_string(20 + n);
        const std::string id = belge("n" + std::to_string(1000000 + n));
        EXPECT_EQ(z(id, z_raporu(no)).durum, BelgeDurumu::Hazir) << d.ne;
        const auto s = d.oku(id, no);
        if (d.ozet) EXPECT_EQ(s, (IslemeSonucu{d.ozet, {}, BelgeDurumu::KontrolGerekli})) << d.ne;
        // Only Z keys are counted, because a second reading as a receipt or a slip may register a
        // key of its own kind.
        EXPECT_EQ(metin("select count(*) from belge_anahtar where belge_id = '" + id + "' and anahtar like 'Z:%'"), "0")
            << d.ne;
        EXPECT_EQ(metin("select son_z from z_sayac"), no) << d.ne;
        // The firm's real report: never "Mükerrer" for the reading that gave the key up.
        EXPECT_EQ(z(belge("o" + std::to_string(1000000 + n)), z_raporu(no)),
                  (IslemeSonucu{"Z no kontrolü: Z no sırası bozuk: " + no + " → " + no, {}, BelgeDurumu::KontrolGerekli}))
            << d.ne;
        ++n;
    }
}

// A document read again as another kind gives up the keys of the earlier kind: the real
// receipt or slip it was once taken for is no duplicate of it.
TEST_F(FisKaydi, BaskaTurOlarakOkunanBelgeAnahtarlariniBirakir) {
    const auto fis_iken_pos = belge("r1000000");
    EXPECT_EQ(okc(fis_iken_pos, kMarket).durum, BelgeDurumu::Hazir);
    EXPECT_EQ(pos_kaydet(fis_iken_pos, kPos).durum, BelgeDurumu::Hazir);
    EXPECT_EQ(metin("select count(*) from belge_anahtar where belge_id = '" + fis_iken_pos + "' and anahtar like 'O:%'"),
              "0");
    // The same receipt under another document is ready, which it could not be if the first had
    // kept its key.
    EXPECT_EQ(okc(belge("r2000000"), kMarket).durum, BelgeDurumu::Hazir);

    // Read as a receipt once more, it gives the slip's key up in turn.
    okc(fis_iken_pos, kMarket);
    EXPECT_EQ(metin("select count(*) from belge_anahtar where belge_id = '" + fis_iken_pos + "' and anahtar like 'P:%'"),
              "0");
    EXPECT_EQ(pos_kaydet(belge("r3000000"), kPos).durum, BelgeDurumu::Hazir);
}

// A duplicate Z report keeps nothing an earlier reading of its document stored.
TEST_F(FisKaydi, MukerrerZRaporuOncekiOkumayiBirakmaz) {
    EXPECT_EQ(z(belge("p1000000"), z_raporu("0012")).durum, BelgeDurumu::Hazir);
    const auto id = belge("p2000000");
    // Read as a receipt first, so that there are item and amount rows for the duplicate to clear.
    EXPECT_EQ(okc(id, kMarket).durum, BelgeDurumu::Hazir);
    // Number and date match the first report, so the duplicate is found before the sequence check,
    // which would have complained about 12 → 12.
    EXPECT_EQ(z(id, z_raporu("0012")), (IslemeSonucu{"Mükerrer Z raporu (p1000000)", {}, BelgeDurumu::Mukerrer}));
    for (const char* tablo : {"belge_satir", "belge_kalem", "belge_tutar"})
        EXPECT_EQ(metin(fmt::format("select count(*) from {} where belge_id = '{}'", tablo, id)), "0") << tablo;
}

TEST_F(FisKaydi, ZNoSirasi) {
    // Receipts of two shops with falling Z numbers: no Z report, no check.
    std::string dukkan = kMarket;
    // The second receipt gets a lower Z number, 50 after 123, and also its own receipt number.
    // With the old one it would match the first by number, date and total and wait for that
    // reason.
    dukkan.replace(dukkan.find("0123"), 4, "0050");
    dukkan.replace(dukkan.find("0042"), 4, "0043");
    EXPECT_EQ(okc(belge("j1000000"), kMarket).durum, BelgeDurumu::Hazir);
    EXPECT_EQ(okc(belge("j2000000"), dukkan).durum, BelgeDurumu::Hazir);
    EXPECT_EQ(metin("select count(*) from z_sayac"), "0");

    const auto ilk = belge("k1000000");
    EXPECT_EQ(z(ilk, z_raporu("0012")).durum, BelgeDurumu::Hazir);
    // Read again: its own number is no step back.
    EXPECT_EQ(z(ilk, z_raporu("0012")).durum, BelgeDurumu::Hazir);

    const auto geri = belge("k2000000");
    EXPECT_EQ(z(geri, z_raporu("0011", "NAKİT *1.180,00\n")),
              (IslemeSonucu{"Z no kontrolü: Z no sırası bozuk: 12 → 11", {}, BelgeDurumu::KontrolGerekli}));
    // A sequence refusal is logged under its own kind, with the file name in front of the summary.
    EXPECT_EQ(metin("select mesaj from gunluk where tur = 'zno'"), "z.jpg · Z no kontrolü: Z no sırası bozuk: 12 → 11");
    EXPECT_EQ(metin("select count(*) from belge_satir where belge_id = '" + geri + "'"), "0");
    EXPECT_EQ(metin("select count(*) from belge_anahtar where belge_id = '" + geri + "'"), "0");
    // The next day's date gives this report a different key, so it is no duplicate and reaches the
    // sequence check. There '12' and '0012' are the same number, and a repeated number is refused
    // like a falling one.
    std::string ertesi_gun = z_raporu("12", "NAKİT *1.180,00\n");
    ertesi_gun.replace(ertesi_gun.find("14.03.2026"), 10, "15.03.2026");
    EXPECT_EQ(z(belge("k3000000"), ertesi_gun).ozet, "Z no kontrolü: Z no sırası bozuk: 12 → 12");
    EXPECT_EQ(metin("select son_z from z_sayac"), "12");

    // An earlier report read again after a later one keeps the counter at the later one.
    EXPECT_EQ(z(belge("k4000000"), z_raporu("0014")).durum, BelgeDurumu::Hazir);
    // Accepted although the counter is at 14, because the document is read again with the number
    // it already holds; the counter keeps the higher value.
    EXPECT_EQ(z(ilk, z_raporu("0012")).durum, BelgeDurumu::Hazir);
    EXPECT_EQ(metin("select son_z from z_sayac"), "14");

    EXPECT_EQ(z(belge("k5000000"), z_raporu("99999999999999999999")).ozet, "Z no kontrolü: Z no sayı değil");
    // A document without a firm cannot be checked: it waits, and leaves the counters alone.
    EXPECT_EQ(z(belge("k6000000", ""), z_raporu("0001"), ""),
              (IslemeSonucu{"Z no kontrolü: firma yok: Z sırası denetlenemedi", {}, BelgeDurumu::KontrolGerekli}));
    EXPECT_EQ(metin("select firma, son_z from z_sayac"), "F1|14");
    EXPECT_EQ(metin("select count(*) from belge_anahtar where belge_id like 'k6%'"), "0");
}

}  // namespace

// The compliance report and the declaration calendar through the real frame on loopback,
// against the agent's real store.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "db/belge.hpp"
#include "db/db.hpp"
#include "db/hesap.hpp"
#include "ortak/test_ajan.hpp"
#include "ortak/yardimci.hpp"
#include "tolva/ortak/zaman.hpp"

using namespace tolva;
using nlohmann::json;

namespace {

// Fixture for the tests below. The framework builds a fresh object for each test, so each one
// starts with its own agent, store and client. Requests go through the HTTP client, while checks
// read both the answer and, through satirlar, the tables the request left behind.
class KontrolUclari : public ::testing::Test {
protected:
    KontrolUclari() {
        // This body runs after the members are initialised, so the agent and the first client
        // already exist when the clock is swapped. Requests sent by a test body come later and
        // meet the fixed time.
        zaman::rfc3339_oku("2025-07-15T12:00:00Z", an);
        zaman::saat_degistir(std::make_shared<test::SabitSaat>(an));  // no test depends on the real date
    }
    // The clock is set through a free function and would outlive this object, so it is given up
    // here. A destructor body runs before the members are destroyed, so the agent is still alive
    // at this point.
    ~KontrolUclari() override { zaman::saat_degistir(nullptr); }

    zaman::SistemAni an;
    test::TestAjani ajan;
    test::HttpIstemci istemci = ajan.istemci();

    // Reads the agent's own store through depoda, so a check sees what the endpoint really wrote.
    // A row becomes one string with its columns joined by "|"; a column without a value leaves
    // nothing between the bars, as in "AB1|kdv1|2025-05||bekliyor".
    std::vector<std::string> satirlar(const std::string& sql) {
        return ajan.depoda([&](db::Baglanti& b) { return test::sorgu_satirlari(b, sql); });
    }
    // Finds a section by its "alan" value and returns a copy, so a caller may pass the temporary
    // of y.json(). A missing section throws with its name instead of yielding a null that later
    // comparisons would blur. The report must hold "alanlar", since the const operator[] of the
    // json library does not create a missing key.
    static json bolum(const json& rapor, const std::string& alan) {
        for (const auto& b : rapor["alanlar"])
            if (b["alan"] == alan) return b;
        throw std::runtime_error("bölüm yok: " + alan);
    }
    // "KOD siddet" of each finding of a section, in order.
    static std::vector<std::string> bulgular(const json& b) {
        // The order of the report is kept, so comparing this list also pins how findings are
        // sorted: in the expected lists warnings come before kontrol_edilemedi, and that before
        // bilgi.
        std::vector<std::string> v;
        for (const auto& f : b["bulgular"]) v.push_back(f["kural_id"].get<std::string>() + " " + f["siddet"].get<std::string>());
        return v;
    }
};

// S1 to S3 add up by themselves: S2 withholds 3/10 of 2.000,00, which is 600,00, and leaves
// 12.000,00 - 600,00 = 11.400,00; S3 withholds 5/10 of 200,00. S4 does not add up but is
// cancelled. In the payroll part the tax (3.000,00 - 1.000,00) and the stamp (227,70 - 100,00 =
// 127,70) match the summary, while the gross of 30.010,00 is 10,00 above the payroll's 30.000,00.
constexpr const char* kSatisVeMuhsgk = R"({"firma":" ab1 ","donem":"2025-03","bugun":"2025-04-01","saat":9,
  "kaydet":true,
  "satis":[
    {"fatura_no":"S1","tarih":"2025-03-05","matrah":"1.000,00","kdv":"200,00","toplam":"1.200,00",
     "odenecek":"1.200,00","kdv_satirlari":[{"yuzde":20,"matrah":"1.000,00","kdv":"200,00"}]},
    {"fatura_no":"S2","tarih":"2025-03-06","tipi":"tevkifat","matrah":"10.000,00","kdv":"2.000,00",
     "toplam":"12.000,00","tevkifat":"600,00","tevkifat_ubl_kodu":650,"tevkifat_pay_ondalik":3,"odenecek":"11.400,00"},
    {"fatura_no":"S3","tarih":"2025-03-07","tipi":"tevkifat","matrah":"1.000,00","kdv":"200,00","toplam":"1.200,00",
     "tevkifat":"100,00","tevkifat_ubl_kodu":603,"tevkifat_pay_ondalik":5,"odenecek":"1.100,00"},
    {"fatura_no":"S4","tarih":"2025-03-08","matrah":"1","toplam":"9","odenecek":"0","iptal":true}
  ],
  "muhsgk":{
    "bordro":[{"tc":"11111111110","brut":"30.000,00","gelir_vergisi":"3.000,00","asgari_ucret_istisnasi":"1.000,00",
               "damga":"227,70","damga_istisnasi":"100,00"}],
    "ozet":{"satirlar":[{"kod":"012","gayrisafi":"30.010,00","kesinti":"2.000,00"},
                        {"kod":"302","gayrisafi":"30.000,00","kesinti":"127,70"}],
            "toplam_gayrisafi_17g":"30.010,00","toplam_kesinti_17v":"2.000,00","damga_kesintisi_19":"127,70",
            "odenecek_23":"2.000,00"},
    "tahakkuk":{"kod_0003_odenecek":"2.000,00","kod_1046":"127,70","donem_yil":2025,"donem_ay":3,
                "vkn":"1234567890"}}})";

TEST_F(KontrolUclari, KaydedilenGirdilerleRapor) {
    // One POST both evaluates the inputs and, because of "kaydet", stores them. The body holds two
    // inputs, satis and muhsgk, hence the count of 2 below.
    auto y = istemci.post_json("/api/kontrol/rapor", kSatisVeMuhsgk);
    ASSERT_EQ(y.durum, 200) << y.govde;
    const auto post = y.json();
    EXPECT_EQ(post["kaydedilen_girdi"], 2);
    // The source tells the two paths apart: "govde" when the input came with this request,
    // "kayitli" when the later GET reads it back from kontrol_girdi.
    EXPECT_EQ(bolum(post, "kdv1")["kaynak"], "govde");
    // The key is stored with the firm trimmed and upper-cased, so " ab1 " becomes AB1. Later
    // requests find the row whatever the case or padding of the firm they send.
    EXPECT_EQ(satirlar("select firma, donem, anahtar from kontrol_girdi order by anahtar"),
              (std::vector<std::string>{"AB1|2025-03|muhsgk", "AB1|2025-03|satis"}));
    // The log keeps the firm as it was typed. The two spaces after ab1 are the trailing space of "
    // ab1 " and the one that separates it from the message.
    EXPECT_EQ(satirlar("select mesaj from gunluk where tur = 'kontrol'"),
              (std::vector<std::string>{" ab1  kontrol girdisi kaydedildi"}));

    // A "+" in a query string stands for a space, so this sends " ab1 " again and checks that
    // reading normalises the firm the same way as saving did.
    y = istemci.get("/api/kontrol/rapor?firma=+ab1+&donem=2025-03&bugun=2025-04-01&saat=9");
    ASSERT_EQ(y.durum, 200) << y.govde;
    const auto r = y.json();
    EXPECT_EQ(r["firma"], "AB1");
    EXPECT_EQ(r["donem"], "2025-03");
    EXPECT_EQ(r["bugun"], "2025-04-01");
    EXPECT_EQ(r["saat"], 9);
    EXPECT_FALSE(r.contains("kaydedilen_girdi"));
    // The four sections come in a fixed order even when two of them have no input; those report
    // durum "girdi_yok" instead of being left out.
    ASSERT_EQ(r["alanlar"].size(), 4u);
    std::vector<std::string> alanlar;
    for (const auto& b : r["alanlar"]) alanlar.push_back(b["alan"]);
    EXPECT_EQ(alanlar, (std::vector<std::string>{"kdv1", "kdv2", "muhsgk", "beyanname"}));

    const auto kdv1 = bolum(r, "kdv1");
    EXPECT_EQ(kdv1["kaynak"], "kayitli");
    // The count covers the invoices received, so the cancelled S4 is among the 4.
    EXPECT_EQ(kdv1["aciklama"], "4 satış faturası kontrol edildi.");
    EXPECT_EQ(bulgular(kdv1), (std::vector<std::string>{"KD-107 uyari", "KD-108 uyari", "KD-107 kontrol_edilemedi",
                                                        "KD-100 bilgi"}));
    EXPECT_EQ(kdv1["bulgular"][0]["kanit"][0], (json{{"alan", "fatura_no"}, {"deger", "S3"}}));
    EXPECT_EQ(kdv1["bulgular"][0]["siddet_etiketi"], "UYARI");
    const auto muhsgk = bolum(r, "muhsgk");
    EXPECT_EQ(muhsgk["kaynak"], "kayitli");
    EXPECT_EQ(bulgular(muhsgk), (std::vector<std::string>{"MS-111 hata"}));
    EXPECT_EQ(bolum(r, "kdv2")["durum"], "girdi_yok");
    EXPECT_EQ(bolum(r, "beyanname")["durum"], "girdi_yok");
    EXPECT_EQ(bolum(r, "beyanname")["aciklama"], "Takvim tablosunda satır yok. Takvim sekmesinden beyanname satırı ekleyin.");
    // The summary adds up all sections: four findings of kdv1 and one of muhsgk give 5. The single
    // hata comes from muhsgk and decides en_agir for the whole report.
    EXPECT_EQ(r["ozet"], (json{{"toplam", 5}, {"hata", 1}, {"uyari", 2}, {"onay_gerekli", 0},
                               {"kontrol_edilemedi", 1}, {"bilgi", 1}, {"en_agir", "hata"}}));
    // GET never writes the log.
    EXPECT_EQ(satirlar("select count(*) from gunluk where tur = 'kontrol'"), (std::vector<std::string>{"1"}));

    // Another period text finds nothing kept.
    y = istemci.get("/api/kontrol/rapor?firma=AB1&donem=2025-3&bugun=2025-04-01");
    ASSERT_EQ(y.durum, 200) << y.govde;
    // Stored inputs are looked up by the period text as sent: "2025-3" is an accepted period, yet
    // it does not match the row kept under "2025-03". The scan of documents differs, as it
    // compares the month itself.
    EXPECT_EQ(bolum(y.json(), "kdv1")["durum"], "girdi_yok");

    // Spoils the stored row behind the endpoint's back by making fatura_no a number where text is
    // expected. The fault lies in kept data and not in the request, so the answer is 500; the same
    // kind of mismatch in a request body gives 422.
    ajan.sql("update kontrol_girdi set govde = '[{\"fatura_no\":1}]' where anahtar = 'satis'");
    y = istemci.get("/api/kontrol/rapor?firma=ab1&donem=2025-03");
    EXPECT_EQ(y.durum, 500);
    // rfind with position 0 matches only at the start, so this is a prefix test. The rest of the
    // message comes from the parser and is left unpinned.
    EXPECT_EQ(y.hata().rfind("kayıtlı satis girdisi okunamadı: ", 0), 0u) << y.hata();
}

// A sales finding names its invoice; a VAT-free return to a Turkish buyer is no exemption.
TEST_F(KontrolUclari, SatisBulgusuFaturasiniAdlandirir) {
    // S2 should withhold 3/10 of 2.000,00 = 600,00 but states 500,00, which gives KD-104. I1 and
    // Z1 both carry no VAT and a Turkish buyer; Z1 has an exemption code and is a plain sale, so
    // KD-117 is expected for it and not for the return I1.
    auto y = istemci.post_json("/api/kontrol/rapor", R"({"firma":"AB1","donem":"2025-03","satis":[
        {"fatura_no":"S2","tarih":"2025-03-06","tipi":"tevkifat","matrah":"10.000,00","kdv":"2.000,00",
         "toplam":"12.000,00","tevkifat":"500,00","tevkifat_ubl_kodu":650,"tevkifat_pay_ondalik":3,"odenecek":"11.500,00"},
        {"fatura_no":"I1","tarih":"2025-03-09","tipi":"iade","matrah":"1.000,00","kdv":"0","toplam":"1.000,00",
         "odenecek":"1.000,00","alici_ulke":"TR"},
        {"fatura_no":"Z1","tarih":"2025-03-10","matrah":"1.000,00","kdv":"0","toplam":"1.000,00",
         "odenecek":"1.000,00","alici_ulke":"TR","istisna_kodu":"301"}]})");
    ASSERT_EQ(y.durum, 200) << y.govde;
    const auto kdv1 = bolum(y.json(), "kdv1");
    std::vector<std::string> v;
    for (const auto& f : kdv1["bulgular"]) {
        const std::string kod = f["kural_id"];
        // Other rules may also fire on these invoices. Skipping them keeps the test tied to the
        // two codes it is about.
        if (kod != "KD-104" && kod != "KD-117") continue;
        // The first two evidence entries must be the invoice number and the date, in that order.
        // The date is shown as day.month.year, so 2025-03-06 reads 06.03.2025.
        v.push_back(kod + " " + f["kanit"][0]["alan"].get<std::string>() + "=" + f["kanit"][0]["deger"].get<std::string>() +
                    " " + f["kanit"][1]["alan"].get<std::string>() + "=" + f["kanit"][1]["deger"].get<std::string>());
    }
    // Sorting makes the check independent of the order in which the report lists its findings.
    std::sort(v.begin(), v.end());
    EXPECT_EQ(v, (std::vector<std::string>{"KD-104 fatura_no=S2 tarih=06.03.2025", "KD-117 fatura_no=Z1 tarih=10.03.2025"}));
}

TEST_F(KontrolUclari, ParametreVeKayitHatalari) {
    struct Durum {
        const char* yol;
        int durum;
        const char* hata;
    };
    // An empty hata means that only the status is checked. The cases cover different refusals: 24
    // is a number but out of range, 2025-02-30 is well formed but no such day exists, and a
    // repeated donem is refused rather than one of the two being picked.
    const Durum durumlar[] = {
        {"/api/kontrol/rapor?saat=24", 400, "saat 0 ile 23 arasında olmalı"},
        {"/api/kontrol/rapor?saat=256", 400, ""},
        {"/api/kontrol/rapor?saat=-1", 400, ""},
        {"/api/kontrol/rapor?donem=2025-03-01", 400, "dönem YYYY-AA biçiminde olmalı: 2025-03-01"},
        {"/api/kontrol/rapor?bugun=2025-02-30", 400, "tarih geçersiz: 2025-02-30"},
        {"/api/kontrol/rapor?donem=2025-03&donem=2025-04", 400, ""},
    };
    for (const auto& d : durumlar) {
        const auto y = istemci.get(d.yol);
        EXPECT_EQ(y.durum, d.durum) << d.yol;
        if (*d.hata) {
            EXPECT_EQ(y.hata(), d.hata) << d.yol;
        }
    }
    auto y = istemci.get("/api/kontrol/rapor");
    ASSERT_EQ(y.durum, 200);
    // With no parameters the day and hour come from the clock. The expected values are computed
    // with the same local-time helpers, not written as literals, so the test holds in any time
    // zone.
    EXPECT_EQ(y.json()["bugun"], zaman::yerel_tarih(an));  // the clock's local day and hour
    EXPECT_EQ(y.json()["saat"], std::stoi(zaman::yerel_bicimle(an, "%H")));
    // With no findings there is no heaviest severity, and the field is null rather than an empty
    // text or a default level.
    EXPECT_EQ(y.json()["ozet"]["en_agir"], nullptr);

    // Saving needs both parts of the storage key, and donem is missing here. The request is
    // refused as a whole; the log count below shows that it left no entry either.
    y = istemci.post_json("/api/kontrol/rapor", R"({"firma":"AB1","kaydet":true,"satis":[]})");
    EXPECT_EQ(y.durum, 400);
    EXPECT_EQ(y.hata(), "kaydetmek için firma ve dönem gerekli");
    // Asking to save without giving any input is not an error: nothing is stored and the count is
    // 0, but the request is still logged. That is the single log row counted below.
    y = istemci.post_json("/api/kontrol/rapor", R"({"firma":"AB1","donem":"2025-03","kaydet":true})");
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.json()["kaydedilen_girdi"], 0);
    EXPECT_EQ(satirlar("select count(*) from kontrol_girdi"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(satirlar("select count(*) from gunluk where tur = 'kontrol'"), (std::vector<std::string>{"1"}));

    // Here matrah is a JSON number where text is expected, so the shape of the body is wrong and
    // the answer is 422. The next request has the right shape but an unknown value for tipi, which
    // is 400.
    y = istemci.post_json("/api/kontrol/rapor", R"({"satis":[{"fatura_no":"F","tarih":"2025-01-01","matrah":100,
        "toplam":"1","odenecek":"1"}]})");
    EXPECT_EQ(y.durum, 422);
    y = istemci.post_json("/api/kontrol/rapor", R"({"satis":[{"fatura_no":"F","tarih":"2025-01-01","matrah":"1",
        "toplam":"1","odenecek":"1","tipi":"SATIŞ"}]})");
    EXPECT_EQ(y.durum, 400);
    EXPECT_EQ(y.hata(), "fatura tipi bilinmiyor: SATIŞ");

    // Makes the agent see the peer under another address, so that a request over loopback counts
    // as coming from another computer. The client used for it is created after the change.
    ajan.es_adresi("192.168.1.20");
    auto uzak = ajan.istemci();
    y = uzak.post_json("/api/kontrol/rapor", "{}");
    EXPECT_EQ(y.durum, 401);  // the pairing-token guard answers first
}

// Documents written by the store's writers, as the intake leaves them.
class TevkifatTaramasi : public KontrolUclari {
protected:
    // Inserts a bare row and then fills it through the store's own writers, which address it by
    // id, so the insert must come first. The id also serves as file name and hash, which keeps
    // rows distinct. Amounts are in kuruş: the default 120000 is 1.200,00, made of 100000 and
    // 20000. A total of 0 sets those two parts to 0 as well.
    void belge(const std::string& id, const std::string& tur, const std::string& durum, const std::string& tarih,
               db::Kurus tevkifat, const std::string& evrak_no, std::vector<db::PlanliSatir> satirlar = {},
               db::Kurus toplam = 120000) {
        ajan.depoda([&](db::Baglanti& b) {
            auto k = b.hazirla(
                "insert into belge (id, dosya, dosya_adi, tur, firma, durum, ozet_hash, olusturma) "
                "values (?1, ?1, ?1 || '.xml', ?2, '', ?3, ?1, '2025-01-01T00:00:00Z')");
            k->bagla(1, id).bagla(2, tur).bagla(3, durum);
            // Turns a failed store result into an exception, so a broken setup stops the test at
            // once instead of showing up later as a wrong count.
            auto kontrol = [](db::DbSonuc s) {
                if (!s) throw std::runtime_error(s.hata());
            };
            kontrol(k->calistir());
            // The row was inserted with an empty firm; the writer gets " ab1 " and the tests query
            // for AB1 or ab1, so they rely on the same normalisation as the report's parameters.
            kontrol(db::belge_firmasi_yaz(b, id, " ab1 "));
            kontrol(db::belge_tutari_yaz(b, id, toplam ? 100000 : 0, toplam ? 20000 : 0, toplam, tarih, "Satıcı A.Ş."));
            kontrol(db::evrak_vergi_no_yaz(b, id, evrak_no, "1234567890"));
            kontrol(db::tevkifat_yaz(b, id, tevkifat));
            if (!satirlar.empty()) kontrol(db::belge_satirlarini_yaz(b, id, satirlar));
            return 0;
        });
    }
};

TEST_F(TevkifatTaramasi, IzlerVeDonem) {
    // The account names let the scan tell a VAT withholding account from other 360 accounts. Both
    // 360 lines of document "a" credit 500,00, yet only one ledger warning is expected; the 770 01
    // line, whose text mentions tevkifat, gives just a bilgi finding.
    ajan.depoda([](db::Baglanti& b) {
        return db::hesap_plani_yukle(b, "AB1", {{"360 01", "Sorumlu Sıfatıyla Ödenecek KDV"},
                                                {"360 02", "Damga Vergisi Tevkifatı"},
                                                {"770 01", "Genel Yönetim Giderleri"}});
    });
    // The smallest possible withholding, 1 kuruş, must already count; it is shown as 0,01 in the
    // evidence below. The three lines balance: 100000 debit against 50000 + 50000 credit.
    belge("a", "e-Fatura", "Hazır", "2025-01-15", 1, "A-1",
          {{"770 01", "GV tevkifatı", 100000, 0, ""},
           {"360 01", "KDV2", 0, 50000, ""},
           {"360 02", "damga", 0, 50000, ""}});
    belge("b", "PDF", "Okundu", "2025-01-31", 0, " ", {}, 0);  // nothing to plan
    belge("c", "e-Fatura", "Hazır", "2025-10-05", 500, "C-1");    // another month beginning with "2025-1"
    belge("d", "e-Fatura", "Hazır", "2025-13-01", 500, "D-1");    // an unreadable date
    belge("e", "e-Fatura", "Mükerrer", "2025-01-10", 500, "E-1");

    auto y = istemci.get("/api/kontrol/rapor?firma=ab1&donem=2025-1&bugun=2025-02-01&saat=8");
    ASSERT_EQ(y.durum, 200) << y.govde;
    const auto kdv2 = bolum(y.json(), "kdv2");
    EXPECT_EQ(kdv2["kaynak"], "ajan");
    // All five documents are listed. "a" and "b" are the invoices of January, and the three ledger
    // lines all belong to "a". Skipped are "c" (October), "d" (month 13) and "e" (a duplicate).
    // "d" is also named in a finding, since nobody can tell whether it belongs to the period.
    EXPECT_EQ(kdv2["ek"], (json{{"belge", 5}, {"fatura", 2}, {"yevmiye_satiri", 3}, {"atlanan", 3}}));
    EXPECT_EQ(kdv2["aciklama"],
              "2 alış faturası ve 3 yevmiye satırı tarandı. Kaynak XML ve PDF'tir; Zirve e-fatura açısı çalışmadı.");
    std::vector<std::string> v;
    for (const auto& f : kdv2["bulgular"]) v.push_back(f["kural_id"].get<std::string>() + " " + f["siddet"].get<std::string>() + " " + f["mesaj"].get<std::string>());
    EXPECT_EQ(v, (std::vector<std::string>{
                     "KV-130 uyari Tevkifatlı alış faturası var",
                     "KV-130 uyari Yevmiyede KDV2 hesabında tevkifat izi var",
                     "AJ-KDV2-01 kontrol_edilemedi Belge tarihi geçerli değil, KDV2 taramasına alınmadı",
                     "KV-130 bilgi Açıklamada tevkifat geçiyor ama KDV2 hesabı değil (ör. GV stopajı)",
                 }));
    // Evidence is checked by position, so the order of its entries is part of what is pinned here:
    // source, number and date first, then the gross total and the withholding at 5 and 6.
    const auto& fatura = kdv2["bulgular"][0]["kanit"];
    EXPECT_EQ(fatura[0]["deger"], "C Fatura XML");
    EXPECT_EQ(fatura[1]["deger"], "A-1");
    EXPECT_EQ(fatura[2]["deger"], "15.01.2025");
    EXPECT_EQ(fatura[5], (json{{"alan", "kdv_dahil"}, {"deger", "1.200,00"}}));
    EXPECT_EQ(fatura[6], (json{{"alan", "tevkifat"}, {"deger", "0,01"}}));

    // Without a period every readable month is scanned; the PDF without a number goes by its file.
    y = istemci.get("/api/kontrol/rapor?firma=AB1");
    ASSERT_EQ(y.durum, 200) << y.govde;
    const auto hepsi = bolum(y.json(), "kdv2");
    // "c" now joins "a" and "b". "d" and "e" stay skipped, because an unreadable date and a
    // duplicate status do not depend on the chosen period.
    EXPECT_EQ(hepsi["ek"]["fatura"], 3);
    EXPECT_EQ(hepsi["ek"]["atlanan"], 2);

    // Another firm has no purchase invoices.
    y = istemci.get("/api/kontrol/rapor?firma=XY");
    EXPECT_EQ(bolum(y.json(), "kdv2")["aciklama"], "Seçilen firma ve dönemde okunmuş alış faturası yok.");
}

// Of more than 20,000 listed documents the newest 20,000 are scanned and the rest are named in
// a finding, also when the scanned ones hold no invoice of the period. The report reads on its
// own connection, so it is answered while the shared connection is held (as a teaching holds it).
TEST_F(TevkifatTaramasi, SinirOtesiBelgelerBildirilir) {
    // One recursive statement creates n1 to n20005. The counter is written into the fraction of
    // the creation time, padded to five digits, so that text order equals numeric order: n20005 is
    // the newest and n1 to n5 are the five oldest, which fall beyond the limit.
    ajan.sql("with recursive n(i) as (select 1 union all select i + 1 from n where i < 20005) "
             "insert into belge (id, dosya, dosya_adi, tur, firma, durum, ozet_hash, olusturma) "
             "select 'n' || i, 'n' || i, 'n' || i || '.xml', 'e-Fatura', 'AB1', 'Hazır', 'n' || i, "
             "printf('2025-02-01T00:00:00.%05dZ', i) from n");
    // Only the newest and the oldest document get a date, amounts and a number. One lies inside
    // the scanned range and the other outside it; the rest stay without a date and merely fill the
    // limit.
    ajan.depoda([](db::Baglanti& b) {
        for (const auto& [id, tarih, evrak] : {std::tuple{"n20005", "2025-01-20", "YENI-1"},
                                               std::tuple{"n1", "2024-06-01", "ESKI-1"}}) {
            if (!db::belge_tutari_yaz(b, id, 100000, 20000, 119999, tarih, "Satıcı") ||
                !db::evrak_vergi_no_yaz(b, id, evrak, "1234567890") || !db::tevkifat_yaz(b, id, 1))
                throw std::runtime_error("yazılamadı");
        }
        return 0;
    });

    // launch::async forces a separate thread. A deferred task would not start until get() and
    // wait_for would never report it as ready.
    auto rapor = std::async(std::launch::async, [&] {
        return istemci.get("/api/kontrol/rapor?firma=AB1&donem=2025-01&bugun=2025-02-01&saat=8");
    });
    // The shared connection stays held while this callback waits. A report that needed it would
    // not be ready within 60 seconds; the callback then returns and releases the connection, so
    // the get() below can still finish and the test fails instead of hanging.
    const bool yanitlandi = ajan.depoda([&](db::Baglanti&) {
        return rapor.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    });
    EXPECT_TRUE(yanitlandi) << "the report waited for the shared connection";
    auto y = rapor.get();
    ASSERT_EQ(y.durum, 200) << y.govde;
    const auto kdv2 = bolum(y.json(), "kdv2");
    // 20000 scanned and 5 not scanned make the 20005 rows. One scanned document is an invoice of
    // the period, so 19999 are skipped. No ledger lines were stored for n20005, yet 4 are counted:
    // the scan plans them from the invoice's amounts.
    EXPECT_EQ(kdv2["ek"], (json{{"belge", 20000}, {"fatura", 1}, {"yevmiye_satiri", 4}, {"atlanan", 19999},
                                {"taranmayan", 5}}));
    // The documents without a date are skipped silently: no AJ-KDV2-01 is expected for them,
    // unlike the impossible date in the test above.
    EXPECT_EQ(bulgular(kdv2), (std::vector<std::string>{"KV-130 uyari", "AJ-KDV2-02 kontrol_edilemedi", "KV-130 bilgi"}));
    EXPECT_EQ(kdv2["bulgular"][0]["kanit"][1]["deger"], "YENI-1");
    EXPECT_EQ(kdv2["bulgular"][1]["mesaj"], "5 belge taranmadı: tarama en yeni 20.000 belgeyle sınırlı");
    EXPECT_EQ(y.json()["ozet"]["kontrol_edilemedi"], 1);

    // Only an unscanned document is of this period.
    y = istemci.get("/api/kontrol/rapor?firma=AB1&donem=2024-06&bugun=2025-02-01&saat=8");
    ASSERT_EQ(y.durum, 200) << y.govde;
    const auto eski = bolum(y.json(), "kdv2");
    EXPECT_EQ(eski["durum"], "girdi_yok");
    EXPECT_EQ(eski["aciklama"], "Seçilen firma ve dönemde okunmuş alış faturası yok.");
    // The section has no input and still carries a finding. Without it, the period of n1 would
    // look empty although its invoice was just not reached.
    EXPECT_EQ(bulgular(eski), (std::vector<std::string>{"AJ-KDV2-02 kontrol_edilemedi"}));
    EXPECT_EQ(eski["ek"], (json{{"taranmayan", 5}}));
}

// Sales carry withholding too, but only a purchase owes KDV2: a sale recorded so, a sale read
// before directions were kept (known by its lines' sale rule) and a refused document are skipped.
TEST_F(TevkifatTaramasi, YalnizAlislar) {
    // All four documents carry the same withholding of 5,00, so what separates them is the
    // direction, the rule of the lines or the status, and not the amount.
    belge("alis", "e-Fatura", "Hazır", "2025-02-10", 500, "A-1");
    belge("satis", "e-Fatura", "Hazır", "2025-02-11", 500, "S-1");
    belge("eski-satis", "e-Fatura", "Hazır", "2025-02-12", 500, "S-2",
          {{"120", "Satış S-2", 120000, 0, "K-092"}, {"600", "satış geliri", 0, 100000, "K-092"},
           {"391", "hesaplanan kdv", 0, 20000, "K-092"}});
    belge("red", "e-Fatura", "Reddedildi", "2025-02-13", 500, "R-1");
    // "eski-satis" is left without a recorded direction on purpose, so that it can be recognised
    // by the K-092 rule of its lines alone.
    ajan.depoda([](db::Baglanti& b) {
        if (auto s = db::fatura_yonu_yaz(b, "alis", "alis"); !s) throw std::runtime_error(s.hata());
        if (auto s = db::fatura_yonu_yaz(b, "satis", "satis"); !s) throw std::runtime_error(s.hata());
        return 0;
    });
    auto y = istemci.get("/api/kontrol/rapor?firma=AB1&donem=2025-02");
    ASSERT_EQ(y.durum, 200) << y.govde;
    const auto kdv2 = bolum(y.json(), "kdv2");
    EXPECT_EQ(kdv2["ek"]["fatura"], 1);
    EXPECT_EQ(kdv2["ek"]["atlanan"], 3);
    std::vector<std::string> faturalar;
    // Findings about ledger lines may be present too. Filtering by the message keeps the invoice
    // findings, and the entry at index 1 is the invoice number.
    for (const auto& f : kdv2["bulgular"])
        if (f["mesaj"] == "Tevkifatlı alış faturası var") faturalar.push_back(f["kanit"][1]["deger"]);
    EXPECT_EQ(faturalar, std::vector<std::string>{"A-1"});
}

// The blocks below work on one store in sequence: each relies on the rows and holidays the earlier
// ones left, so moving a block changes the expected counts and dates.
TEST_F(KontrolUclari, Takvim) {
    // kdv1 of 2025-05 is due on Saturday 28.06.2025; Monday 30.06 is a full holiday, so it moves
    // to Tuesday 01.07. A half-day holiday on 25.06 leaves the kdv2 row where it is.
    auto y = istemci.json_gonder("PUT", "/api/kontrol/takvim", R"({
        "takvim":[{"firma":" ab1 ","tur":" KDV1 ","donem":"2025-05"},
                  {"firma":"ab1","tur":"kdv2","donem":"2025-05","durum":null},
                  {"firma":"ab1","tur":"kdv1","donem":"2025-04","son_gun":"2025-05-31","durum":"tamam"},
                  {"firma":"ab1","tur":"gecici","donem":"2025-q1","durum":"  "}],
        "tatiller":[{"tarih":"2025-6-30","ad":" Bayram "},{"tarih":"2025-06-25","tur":"YARIM"}]})");
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.json(), (json{{"durum", "kaydedildi"}, {"silinen_takvim", 0}, {"silinen_tatil", 0},
                              {"yazilan_takvim", 4}, {"yazilan_tatil", 2}}));
    // A missing, null or blank durum becomes bekliyor, and the quarter is upper-cased to Q1. A row
    // without its own son_gun is stored without one; the legal date is worked out when it is read,
    // so a holiday added later still moves it.
    EXPECT_EQ(satirlar("select firma, tur, donem, son_gun, durum from beyanname_takvimi order by tur, donem"),
              (std::vector<std::string>{"AB1|gecici|2025-Q1||bekliyor", "AB1|kdv1|2025-04|2025-05-31|tamam",
                                        "AB1|kdv1|2025-05||bekliyor", "AB1|kdv2|2025-05||bekliyor"}));
    // The day is stored with leading zeros, a missing tur means a full day, and YARIM is
    // lower-cased.
    EXPECT_EQ(satirlar("select tarih, tur, ad from resmi_tatil order by tarih"),
              (std::vector<std::string>{"2025-06-25|yarim|", "2025-06-30|tam|Bayram"}));

    y = istemci.get("/api/kontrol/takvim?firma=+ab1+&bugun=2025-07-01&sirala=son_gun&yon=azalan");
    ASSERT_EQ(y.durum, 200) << y.govde;
    auto j = y.json();
    EXPECT_EQ(j["toplam"], 4);
    EXPECT_EQ(j["sayfa"], 1);
    EXPECT_EQ(j["boyut"], 50);
    EXPECT_EQ(j["tatiller"].size(), 2u);
    // etkin_son_gun is the date after moving past weekends and full holidays. The own date
    // 2025-05-31 is a Saturday and becomes Monday 2025-06-02, marked k. The legal date that moved
    // to 2025-07-01 shows "-", so the mark is for a shifted own date. With today at 2025-07-01, a
    // row due that very day is still bekliyor, and earlier open ones are eksik.
    std::vector<std::string> v;
    for (const auto& k : j["kayitlar"])
        v.push_back(k["tur"].get<std::string>() + " " + k["donem"].get<std::string>() + " " +
                    k["etkin_son_gun"].get<std::string>() + " " + (k["kaydirildi"].get<bool>() ? "k" : "-") + " " +
                    k["takip"].get<std::string>());
    // son_gun descending: the own date first, then the three legal ones by donem (ties by firma, tur, donem).
    EXPECT_EQ(v, (std::vector<std::string>{"kdv1 2025-04 2025-06-02 k tamam", "gecici 2025-Q1 2025-05-19 - eksik",
                                           "kdv1 2025-05 2025-07-01 - bekliyor", "kdv2 2025-05 2025-06-25 - eksik"}));

    // The report's section for the same firm and period.
    y = istemci.get("/api/kontrol/rapor?firma=ab1&donem=2025-05&bugun=2025-07-01&saat=10");
    ASSERT_EQ(y.durum, 200) << y.govde;
    const auto beyan = bolum(y.json(), "beyanname");
    // Of the four stored rows, two have the period 2025-05. The holidays belong to no firm or
    // period, so both are counted below.
    EXPECT_EQ(beyan["aciklama"], "2 takvim satırı değerlendirildi.");
    EXPECT_EQ(beyan["ek"]["tatil_sayisi"], 2);
    EXPECT_EQ(bulgular(beyan), (std::vector<std::string>{"BY-030 uyari", "BY-062 uyari"}));
    // Another firm, and another period, find only other rows: the text says so.
    for (const char* yol : {"/api/kontrol/rapor?firma=ZZ9&donem=2025-05", "/api/kontrol/rapor?firma=AB1&donem=2024-12"}) {
        y = istemci.get(yol);
        ASSERT_EQ(y.durum, 200) << y.govde;
        const auto bos = bolum(y.json(), "beyanname");
        EXPECT_EQ(bos["durum"], "girdi_yok") << yol;
        EXPECT_EQ(bos["aciklama"], "Bu firma ve dönem için takvim satırı yok. Takvim sekmesinden beyanname satırı ekleyin.")
            << yol;
    }

    // Deletes run before upserts in one request; a delete of a missing key counts nothing.
    y = istemci.json_gonder("PUT", "/api/kontrol/takvim", R"({
        "sil_takvim":[{"firma":"AB1","tur":"kdv1","donem":"2025-05"},{"firma":"AB1","tur":"kdv1","donem":"2024-01"}],
        "takvim":[{"firma":"AB1","tur":"kdv1","donem":"2025-05","son_gun":"2025-06-28"}],
        "sil_tatil":["2025-6-30","2025-01-01"]})");
    ASSERT_EQ(y.durum, 200) << y.govde;
    // Two keys were sent and one existed. The same request writes the deleted kdv1 row again with
    // its own date; were the delete run last, that row would be lost.
    EXPECT_EQ(y.json()["silinen_takvim"], 1);
    // "2025-6-30" is padded before the lookup, otherwise it would not match the stored 2025-06-30.
    // 2025-01-01 is not in the table and adds nothing.
    EXPECT_EQ(y.json()["silinen_tatil"], 1);
    y = istemci.get("/api/kontrol/takvim?firma=AB1&arama=2025-06-28&bugun=2025-07-01");
    j = y.json();
    ASSERT_EQ(j["kayitlar"].size(), 1u);
    // With the holiday of 30.06 gone, Saturday 28.06 moves just to Monday 30.06. As the row now
    // has its own date, the shift is flagged.
    EXPECT_EQ(j["kayitlar"][0]["etkin_son_gun"], "2025-06-30");
    EXPECT_EQ(j["kayitlar"][0]["kaydirildi"], true);
    // One log entry per successful PUT, however many rows it changed.
    EXPECT_EQ(satirlar("select count(*) from gunluk where mesaj = 'beyanname takvimi güncellendi'"),
              (std::vector<std::string>{"2"}));

    // A failing row writes nothing.
    y = istemci.json_gonder("PUT", "/api/kontrol/takvim", R"({"takvim":[{"firma":"AB1","tur":"kdv1","donem":"2025-07"},
        {"firma":"AB1","tur":"kdv3","donem":"2025-07"}]})");
    EXPECT_EQ(y.durum, 400);
    EXPECT_EQ(y.hata(), "beyanname türü bilinmiyor: kdv3");
    // The first row of the request is valid, yet it must not remain: the request is applied as a
    // whole or not at all.
    EXPECT_EQ(satirlar("select count(*) from beyanname_takvimi where donem = '2025-07'"), (std::vector<std::string>{"0"}));

    // Paging: beyond the last page, and a page whose offset overflows, answer an empty page.
    for (const char* yol : {"/api/kontrol/takvim?sayfa=9&boyut=1000", "/api/kontrol/takvim?sayfa=9223372036854775807&boyut=200"}) {
        y = istemci.get(yol);
        ASSERT_EQ(y.durum, 200) << yol << y.govde;
        EXPECT_TRUE(y.json()["kayitlar"].empty()) << yol;
        EXPECT_EQ(y.json()["toplam"], 4) << yol;
    }
    // Sizes above 200 are cut to 200, and a page below 1 becomes 1; out-of-range paging values are
    // adjusted, not refused.
    EXPECT_EQ(istemci.get("/api/kontrol/takvim?boyut=1000").json()["boyut"], 200);
    EXPECT_EQ(istemci.get("/api/kontrol/takvim?sayfa=-3&boyut=0").json()["sayfa"], 1);
}

// A due date typed without leading zeros, and a row stored so before, come back as YYYY-AA-GG, so
// that an edit through the console's date field keeps the row's own date.
TEST_F(KontrolUclari, TakvimSonGunuBicimi) {
    auto y = istemci.json_gonder("PUT", "/api/kontrol/takvim",
                                 R"({"takvim":[{"firma":"ab1","tur":"kdv1","donem":"2025-02","son_gun":"2025-3-5"}]})");
    ASSERT_EQ(y.durum, 200) << y.govde;
    // Written straight to the table, because the PUT endpoint would pad the date and could not
    // leave a row in this form.
    ajan.sql("insert into beyanname_takvimi (firma, tur, donem, son_gun, durum) values "
             "('AB1', 'kdv2', '2025-02', '2025-3-7', 'bekliyor')");
    EXPECT_EQ(satirlar("select son_gun from beyanname_takvimi order by tur"),
              (std::vector<std::string>{"2025-03-05", "2025-3-7"}));
    // Each call fetches the listing anew, so the same lambda shows the state before and after the
    // edit. Neither due date falls on a weekend, so the effective date must equal the own one.
    const auto liste = [&] {
        auto g = istemci.get("/api/kontrol/takvim?firma=AB1&bugun=2025-03-01&sirala=tur");
        EXPECT_EQ(g.durum, 200) << g.govde;
        const auto j = g.json();
        std::vector<std::string> v;
        for (const auto& k : j["kayitlar"])
            v.push_back(k["tur"].get<std::string>() + " " + k["son_gun"].get<std::string>() + " " +
                        k["etkin_son_gun"].get<std::string>() + " " + k["durum"].get<std::string>());
        return v;
    };
    EXPECT_EQ(liste(), (std::vector<std::string>{"kdv1 2025-03-05 2025-03-05 bekliyor", "kdv2 2025-03-07 2025-03-07 bekliyor"}));

    // Saved again with the date the listing gave, as the console does after an edit.
    y = istemci.json_gonder("PUT", "/api/kontrol/takvim",
                            R"({"takvim":[{"firma":"AB1","tur":"kdv2","donem":"2025-02","son_gun":"2025-03-07","durum":"tamam"}]})");
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(liste(), (std::vector<std::string>{"kdv1 2025-03-05 2025-03-05 bekliyor", "kdv2 2025-03-07 2025-03-07 tamam"}));
    // Saving matched the existing row by firm, tur and period, so there is still one kdv2 row, and
    // its stored text is now padded as well.
    EXPECT_EQ(satirlar("select son_gun from beyanname_takvimi where tur = 'kdv2'"), std::vector<std::string>{"2025-03-07"});
}

TEST_F(KontrolUclari, TakvimDogrulamaVeKoruma) {
    struct Durum {
        const char* govde;
        const char* hata;
    };
    // Each body breaks one rule. The long firm code has 26 letters and 7 digits, 33 characters
    // against a limit of 32. "Tamam" is refused because durum is compared with its case, while a
    // holiday's tur is not; "yarım" fails there because of its dotless ı.
    const Durum durumlar[] = {
        {R"({"takvim":[{"firma":"  ","tur":"kdv1","donem":"2025-01"}]})", "firma boş olamaz"},
        {R"({"takvim":[{"firma":"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456","tur":"kdv1","donem":"2025-01"}]})",
         "firma kodu 32 karakteri aşamaz"},
        {R"({"takvim":[{"firma":"A","tur":"gecici","donem":"2025-Q5"}]})", "çeyrek 1 ile 4 arasında olmalı: 2025-Q5"},
        {R"({"takvim":[{"firma":"A","tur":"kdv1","donem":"2025-1","son_gun":"2025-02-30"}]})", "tarih geçersiz: 2025-02-30"},
        {R"({"takvim":[{"firma":"A","tur":"kdv1","donem":"2025-1","durum":"Tamam"}]})", "durum bilinmiyor: Tamam"},
        {R"({"tatiller":[{"tarih":"2025-01-01","tur":"yarım"}]})", "tatil türü tam ya da yarim olmalı: yarım"},
    };
    for (const auto& d : durumlar) {
        const auto y = istemci.json_gonder("PUT", "/api/kontrol/takvim", d.govde);
        EXPECT_EQ(y.durum, 400) << d.govde;
        EXPECT_EQ(y.hata(), d.hata) << d.govde;
    }
    std::string cok = R"({"sil_tatil":[)";
    // Builds 501 entries, one above the limit. "x" is no date at all, yet the expected message is
    // about the count, so the limit is checked before the entries are read.
    for (int i = 0; i < 501; ++i) cok += std::string(i ? "," : "") + "\"x\"";
    auto y = istemci.json_gonder("PUT", "/api/kontrol/takvim", cok + "]}");
    EXPECT_EQ(y.hata(), "tek istekte en çok 500 tatil satırı değiştirilebilir");
    EXPECT_EQ(istemci.json_gonder("PUT", "/api/kontrol/takvim", R"({"takvim":{}})").durum, 422);

    // From another computer, even with the pairing token: 403.
    ajan.depoda([](db::Baglanti&) { return 0; });
    {
        // The lock lasts until the end of this block, so it is released before the requests below,
        // which are checked against this token.
        auto e = ajan.durum().eslesme->kilitle();
        ajan::EslesmeJetonu j;
        j.jeton = "123456";
        // The end is counted from the replaced clock, one hour past the fixture's fixed time, so
        // the token does not run out during the test.
        j.bitis = zaman::saat().simdi() + std::chrono::hours(1);
        **e = j;
    }
    ajan.es_adresi("192.168.1.20");
    auto uzak = ajan.istemci();
    y = uzak.json_gonder("PUT", "/api/kontrol/takvim", "{}", {{"x-tolva-jeton", "123456"}});
    // With a token the request gets past the guard that answers 401 and meets a second rule, that
    // the calendar may be changed only from this computer.
    EXPECT_EQ(y.durum, 403);
    EXPECT_EQ(y.hata(), "bu işlem yalnız bu bilgisayardan yapılabilir");
    // The same token reads the calendar, which shows that it is valid and that the refusal above
    // concerned the writing.
    EXPECT_EQ(uzak.get("/api/kontrol/takvim", {{"x-tolva-jeton", "123456"}}).durum, 200);
}

}  // namespace

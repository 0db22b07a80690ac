// Document intake end to end over loopback: a folder of generated UBL-TR files scanned through
// POST /api/tara into a real store, read in the background, re-processed by status, listed
// and inspected through the document endpoints.
#include <cstdlib>
#include <tuple>
#include <chrono>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "db/db.hpp"
#include "ortak/test_ajan.hpp"
#include "ortak/ubl_uret.hpp"
#include "ortak/yardimci.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tolva::test::GeciciKlasor;
using tolva::test::TestAjani;
using tolva::test::UblFaturasi;
using tolva::test::dosya_yaz;
using tolva::test::kosul_bekle;

// The tax number of the tests' own firm. Stored under firma_vkn.ACME and written into invoices as
// buyer or seller, it lets the reading tell a purchase from a sale.
const std::string kFirmaVkn = tolva::test::gecerli_vkn("314159265");


// Percent-encodes a query value byte by byte, so a letter outside ASCII becomes several groups:
// "(firmasız)" turns into "%28firmas%C4%B1z%29". The comma stays as it is, since it separates the
// values of a list filter.
std::string kodla(const std::string& s) {
    std::string h;
    // Unsigned, because isalnum is undefined for negative values and the bytes of UTF-8 letters
    // would be negative in a signed char.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == ',' || c == '-' || c == '_' || c == '.') h.push_back(static_cast<char>(c));
        else h += fmt::format("%{:02X}", c);
    }
    return h;
}


// Fixture for the intake tests: an agent with its own store, a source folder and an HTTP client. A
// new one is built for each test, so rows and files do not carry over. Tests usually fill the
// folder, call tara, wait with okumalar_bitsin and then look at the result through the endpoints
// or directly in the tables.
class Alim : public ::testing::Test {
protected:
    // The firms the scans below name.
    void SetUp() override {
        // A scan that names an unknown firm is answered with 404, so the firms must exist first. A
        // fatal failure here keeps the test body from running.
        for (const char* kod : {"ACME", "RAKIP", "DENIZ"})
            ASSERT_EQ(c.post_json("/api/firma", json{{"kod", kod}}.dump()).durum, 200) << kod;
    }

    // Must stand before c, whose initializer asks the agent for its client; members are built in
    // declaration order.
    TestAjani ajan;
    GeciciKlasor kaynak;
    tolva::test::HttpIstemci c = ajan.istemci();

    // Returns the first column of the first row, or "(yok)" when there is no row, which keeps a
    // missing row apart from an empty text. The statement is declared after the lock and so is
    // destroyed before the lock is released. EXPECT is used because ASSERT needs a function that
    // returns void.
    std::string tek(const std::string& sql) {
        auto b = ajan.durum().db->kilitle();
        auto k = (*b)->hazirla(sql);
        EXPECT_TRUE(k) << sql;
        if (!k) return {};
        auto r = k->adim();
        return r && *r ? k->metin(0) : std::string("(yok)");
    }
    // Runs one or more statements through the agent's own database handle. The lock lasts for this
    // call, but a transaction opened here stays open until a later call ends it. A failed ASSERT
    // leaves this helper and not the calling test.
    void sql(const std::string& s) {
        auto b = ajan.durum().db->kilitle();
        ASSERT_TRUE((*b)->calistir(s)) << s;
    }
    // Leaves "firma" out of the body when no firm is given. The answer reports what was registered
    // and queued; the reading goes on in the background, so statuses are settled only after
    // okumalar_bitsin. A refused scan returns a null value, which then fails the caller's
    // comparison.
    json tara(const fs::path& klasor, const std::string& firma = "") {
        json g = {{"klasor", klasor.string()}};
        if (!firma.empty()) g["firma"] = firma;
        auto y = c.post_json("/api/tara", g.dump());
        EXPECT_EQ(y.durum, 200) << y.govde;
        return y.durum == 200 ? y.json() : json();
    }
    // Waits until no reading is in progress and the log holds exactly this many rows with the
    // message. The number counts from the start of the test, not from the last request: a second
    // re-read waits for "2". A counter at zero alone would not show that the round had been
    // logged. The message goes into the SQL unescaped, so it must not hold a quote.
    void okumalar_bitsin(const std::string& satir, const std::string& adet) {
        ASSERT_TRUE(kosul_bekle([&] { return ajan.durum().isleniyor->load() == 0 && tek("select count(*) from gunluk where mesaj = '" + satir + "'") == adet; }));
    }
    // dosya_adi → (durum, id) of every document.
    std::map<std::string, std::pair<std::string, std::string>> belgeler() {
        std::map<std::string, std::pair<std::string, std::string>> h;
        // 200 is the largest page the endpoint gives, so a test with more documents would need
        // further pages.
        const json j = c.get("/api/belgeler?boyut=200").json();
        for (const auto& k : j["kayitlar"])
            h[k["dosya_adi"]] = {k["durum"], k["id"]};
        return h;
    }
    // Keeps the order of the answer, which the map from belgeler loses, so sorting and paging can
    // be checked.
    std::vector<std::string> adlar(const std::string& sorgu) {
        std::vector<std::string> h;
        const json j = c.get("/api/belgeler?" + sorgu).json();
        for (const auto& k : j["kayitlar"]) h.push_back(k["dosya_adi"]);
        return h;
    }

    // Purchases (one matched through the dictionary), an export sale, a copy under another
    // name, identical bytes, an unreadable file, an XML that is no invoice, files three and
    // four levels down and a file that is not collected.
    void klasoru_hazirla() {
        // The tax number and the taught item have to be in place before the scan, because the
        // reading uses them to settle direction and account.
        sql("insert into ayar (anahtar, deger) values ('firma_vkn.ACME', '" + kFirmaVkn + "')");
        ASSERT_EQ(c.post_json("/api/kalem", R"({"kalem":"A4 Kağıt","hesap":"770"})").durum, 200);
        UblFaturasi alis1;
        alis1.no = "ALS2024000000001";
        alis1.alici_vkn = kFirmaVkn;
        alis1.satirlar = {{"A4 Kağıt", 25000, 20}};
        // Differs from the first purchase in its number and in an item nobody has taught, so it
        // ends as "Kontrol gerekli".
        UblFaturasi alis2 = alis1;
        alis2.no = "ALS2024000000002";
        alis2.satirlar = {{"Bilinmez Kalem", 1000, 20}};
        // Same seller and same number in lower case: the bytes differ, so it is registered as a
        // new document, and the reading then marks it "Mükerrer". The number is therefore compared
        // without regard to case.
        UblFaturasi kopya = alis1;
        kopya.no = "als2024000000001";
        UblFaturasi satis;
        satis.no = "STS2024000000001";
        satis.satici_vkn = kFirmaVkn;
        satis.alici_vkn = "2222222222";
        satis.satirlar = {{"Danışmanlık", 100000, 20}};
        // Carries totals but no item lines: with nothing to look up in the dictionary, the base of
        // 1000 has no certain account.
        UblFaturasi derin = alis1;
        derin.no = "DRN2024000000003";
        derin.satirlar.clear();
        derin.matrah = 1000;
        derin.kdv = 200;
        const fs::path k = kaynak.yol();
        dosya_yaz(k / "alis1.xml", tolva::test::ubl_metni(alis1));
        dosya_yaz(k / "alis2.xml", tolva::test::ubl_metni(alis2));
        // The capital extension checks that collecting ignores case.
        dosya_yaz(k / "satis.XML", tolva::test::ubl_metni(satis));
        dosya_yaz(k / "kopya" / "alis1-yeni-ad.xml", tolva::test::ubl_metni(kopya));
        // The content of alis1.xml under another name: it counts as "ayni" and gets no document.
        dosya_yaz(k / "ayni-bayt.xml", tolva::test::ubl_metni(alis1));
        // A link to a missing file is listed in the folder but cannot be opened by any user, even
        // one whom file permissions would not stop.
        fs::create_symlink(k / "yok.xml", k / "okunamaz.xml");
        dosya_yaz(k / "notlar.xml", "<?xml version=\"1.0\"?><Notlar><Not>toplantı</Not></Notlar>");
        dosya_yaz(k / "benioku.txt", "x");
        dosya_yaz(k / "a" / "b" / "c" / "derin3.xml", tolva::test::ubl_metni(derin));
        // One folder deeper than the scan goes. Its own number keeps it from passing as a
        // duplicate if it were collected after all.
        derin.no = "DRN2024000000004";
        dosya_yaz(k / "a" / "b" / "c" / "d" / "derin4.xml", tolva::test::ubl_metni(derin));
    }
};

TEST_F(Alim, TaramaOkumaVeYenidenIsleme) {
    klasoru_hazirla();
    // The firm is trimmed and put in capitals, " acme " to ACME. Of the ten entries benioku.txt
    // and derin4.xml are not collected, which leaves 8: six new ones, plus ayni-bayt.xml and the
    // unreadable link, both counted under "ayni".
    EXPECT_EQ(tara(kaynak.yol(), " acme "), (json{{"yeni", 6}, {"ayni", 2}, {"toplam", 8}, {"islenecek", 6}}));
    okumalar_bitsin("arka plan okuması bitti", "1");

    auto b = belgeler();
    const std::map<std::string, std::string> beklenen = {
        {"alis1.xml", "Hazır"},           {"alis2.xml", "Kontrol gerekli"}, {"satis.XML", "Kontrol gerekli"},
        {"alis1-yeni-ad.xml", "Mükerrer"}, {"notlar.xml", "Kontrol gerekli"}, {"derin3.xml", "Kontrol gerekli"},
    };
    ASSERT_EQ(b.size(), beklenen.size());
    for (const auto& [ad, durum] : beklenen) EXPECT_EQ(b[ad].first, durum) << ad;
    EXPECT_EQ(tek("select count(*) from belge where firma = 'ACME'"), "6");
    EXPECT_EQ(tek("select mesaj from gunluk where tur = 'tarama' order by id limit 1"), "6 yeni, 2 aynı, 6 kuyruğa alındı");
    // One log row for each document read.
    EXPECT_EQ(tek("select count(*) from gunluk where tur = 'belge'"), "6");
    EXPECT_EQ(tek("select deger from ayar where anahtar = 'klasor'"), kaynak.yol().string());
    EXPECT_EQ(tek("select ozet from belge where dosya_adi = 'notlar.xml'"), "UBL okunamadı: Invoice düğümü yok (UBL değil)");
    // Without item lines the whole base would stand on "999".
    EXPECT_TRUE(tek("select ozet from belge where dosya_adi = 'derin3.xml'").ends_with(" · kalem hesabı belirsiz (999)"));
    // The key joins the invoice number and the seller's tax number, here the default seller of
    // UblFaturasi. kopya has the same pair, which makes it a duplicate.
    EXPECT_EQ(tek("select anahtar from belge_anahtar where belge_id = '" + b["alis1.xml"].second + "' order by 1 limit 1"),
              "F:ALS2024000000001|1234567890");

    // Items are stored in a folded form, "A4 Kağıt" as "a4 kagit", so spelling variants meet in
    // one entry.
    EXPECT_EQ(c.get("/api/belge/" + b["alis1.xml"].second + "/kalemler").json(),
              json::parse(R"({"kayitlar":[{"hesap":"770","kalem":"a4 kagit"}]})"));
    const fs::path satis_yolu = kaynak.yol() / "satis.XML";
    // The whole object is compared, so an added or missing field fails as well.
    EXPECT_EQ(c.get("/api/belge/" + b["satis.XML"].second).json(),
              (json{{"dosya", satis_yolu.string()},
                    {"boyut", fs::file_size(satis_yolu)},
                    {"salt_okuma", true},
                    {"kontrol_nedeni", "[K-080] yurt dışı satış: gelir hesabı elle seçilmeli"}}));

    // The same folder again: everything is known, nothing is queued; the holder renews its lock.
    EXPECT_EQ(tara(kaynak.yol(), "ACME"), (json{{"yeni", 0}, {"ayni", 8}, {"toplam", 8}, {"islenecek", 0}}));

    // A null yanit checks the status code alone. Status names must match exactly, so the
    // lower-case one is refused, and an empty list is an error although a missing list is not.
    // Unlike a scan, an unknown firm is no error here: it simply matches nothing.
    struct Durum { const char* govde; int durum; const char* yanit; };
    const Durum durumlar[] = {
        {R"({"durumlar":[]})", 400, R"({"hata":"geçersiz durum listesi"})"},
        {R"({"durumlar":["Onaylandı"]})", 400, R"({"hata":"geçersiz durum listesi"})"},
        {R"({"durumlar":["kontrol gerekli"]})", 400, R"({"hata":"geçersiz durum listesi"})"},
        {R"({"durumlar":["Hazır"],"firma":"başka"})", 200, R"({"dosyasi_yok":0,"islenecek":0})"},
        {R"({"durumlar":"Hazır"})", 422, nullptr},
    };
    for (const auto& d : durumlar) {
        auto y = c.post_json("/api/belgeler/yeniden-isle", d.govde);
        EXPECT_EQ(y.durum, d.durum) << d.govde << " " << y.govde;
        if (d.yanit) {
            EXPECT_EQ(y.json(), json::parse(d.yanit)) << d.govde;
        }
    }

    // Every "Kontrol gerekli" document of every firm, one of them without its file.
    fs::remove(kaynak.yol() / "notlar.xml");
    // No list means "Kontrol gerekli", and a blank firm means all firms. Four documents match,
    // alis2, satis, notlar and derin3; notlar has lost its file, so 3 are queued and 1 is
    // reported.
    auto y = c.post_json("/api/belgeler/yeniden-isle", R"({"firma":"  "})");
    EXPECT_EQ(y.json(), (json{{"islenecek", 3}, {"dosyasi_yok", 1}}));
    okumalar_bitsin("yeniden okuma bitti", "1");
    EXPECT_EQ(belgeler()["alis2.xml"].first, "Kontrol gerekli");
    // One status that may not be re-processed refuses the whole list, although "Hazır" alone is
    // accepted just below.
    EXPECT_EQ(c.post_json("/api/belgeler/yeniden-isle", R"({"durumlar":["Hazır","Mükerrer"]})").durum, 400);
    y = c.post_json("/api/belgeler/yeniden-isle", R"({"durumlar":["Hazır"],"firma":"acme"})");
    EXPECT_EQ(y.json(), (json{{"islenecek", 1}, {"dosyasi_yok", 0}}));
    okumalar_bitsin("yeniden okuma bitti", "2");
    EXPECT_EQ(belgeler()["alis1.xml"].first, "Hazır");

    // A deleted file still has its facts.
    auto bilgi = c.get("/api/belge/" + b["notlar.xml"].second).json();
    EXPECT_EQ(bilgi["boyut"], 0);
    EXPECT_EQ(bilgi["kontrol_nedeni"], "");
}

// The status counts come from trigger-kept rows and are handed out from the kept reading until a
// commit moves them: after every kind of write, on whichever connection, GET /api/durum gives
// what count(*) gives (read at once after each write, inside the second the reading is kept).
TEST_F(Alim, DurumSayimlariSayimlaAyni) {
    // The reference: counts the rows afresh on each call. In SQL a quote inside a text is doubled,
    // hence Zirve''ye.
    auto sayilan = [&] {
        return json{
            {"belge", std::stoll(tek("select count(*) from belge"))},
            {"kalem", std::stoll(tek("select count(*) from kalem"))},
            {"kontrol", std::stoll(tek("select count(*) from belge where durum = 'Kontrol gerekli'"))},
            {"yazildi", std::stoll(tek("select count(*) from belge where durum = 'Zirve''ye yazıldı'"))},
        };
    };
    // Asks twice in a row, so the second answer can come from the kept reading; both have to match
    // the tables.
    auto ayni = [&](const char* ne, const json& beklenen) {
        for (int i = 0; i < 2; ++i) EXPECT_EQ(c.get("/api/durum").json()["sayim"], beklenen) << ne;
    };
    ayni("boş depo", sayilan());
    klasoru_hazirla();
    ayni("öğretme", sayilan());
    tara(kaynak.yol(), "ACME");
    okumalar_bitsin("arka plan okuması bitti", "1");
    ayni("tarama ve arka plan okuması", sayilan());
    // One request moves two counts: kalem rises by the new item, and kontrol falls because
    // alis2.xml becomes ready.
    ASSERT_EQ(c.post_json("/api/kalem", R"({"kalem":"Bilinmez Kalem","hesap":"770"})").durum, 200);
    ayni("belgeyi hazır eden öğretme", sayilan());
    // Written straight to the table, past the endpoints, so nothing but the triggers can keep the
    // counts right.
    sql("update belge set durum = 'Zirve''ye yazıldı' where dosya_adi = 'alis1.xml'");
    ayni("durum değişimi", sayilan());
    ASSERT_EQ(c.post_json("/api/belgeler/yeniden-isle", R"({"firma":"ACME"})").durum, 200);
    okumalar_bitsin("yeniden okuma bitti", "1");
    ayni("yeniden okuma", sayilan());

    // Taken before the transaction opens: sayilan uses the same handle and would count the
    // uncommitted rows, while the endpoint must go on giving the committed state.
    const json once = sayilan();
    sql("begin; delete from belge where durum = 'Kontrol gerekli'; update belge set durum = 'Zirve''ye yazıldı'; "
        "insert into kalem (kalem, hesap, sayi, guncelleme) values ('geri alinan', '770', 1, ''); delete from kalem "
        "where kalem = 'a4 kagit'");
    ayni("açık işlem", once);  // not committed: not seen
    sql("rollback");
    // Makes sure that the rollback restored the rows before the endpoint is compared with them.
    ASSERT_EQ(sayilan(), once);
    ayni("geri alınan işlem", once);

    // A second connection to the same file, whose commits the agent's own handle takes no part in;
    // they too must end the kept reading.
    auto baska = tolva::db::baglan(ajan.klasor() / "ajan.db");
    ASSERT_TRUE(baska) << baska.hata();
    ASSERT_TRUE(baska->calistir("update belge set durum = 'Kontrol gerekli' where dosya_adi = 'derin3.xml'"));
    ayni("başka bağlantı", sayilan());
    // Two deletes over different connections before a single reading: both have to show in it.
    sql("delete from belge where durum = 'Mükerrer'");
    ASSERT_TRUE(baska->calistir("delete from kalem where kalem = 'bilinmez kalem'"));
    ayni("silme", sayilan());
    sql("delete from belge; delete from kalem");
    ayni("hepsi silindi", sayilan());
}

TEST_F(Alim, ListelerVeFirmaAtama) {
    klasoru_hazirla();
    tara(kaynak.yol(), "ACME");
    okumalar_bitsin("arka plan okuması bitti", "1");
    const auto b = belgeler();
    const std::string id = b.at("alis2.xml").second;

    // Firm assignment and its audit rows.
    EXPECT_EQ(c.post_json("/api/belge/" + id + "/firma", R"({"firma":"acme"})").json(),
              (json{{"durum", "atandi"}, {"firma", "ACME"}}));
    // Naming the firm the document already has succeeds but leaves no audit row.
    EXPECT_EQ(tek("select count(*) from duzeltme"), "0");
    // A blank firm is a valid request and clears the assignment; this is a change, so it is
    // recorded with the old and the new value.
    EXPECT_EQ(c.post_json("/api/belge/" + id + "/firma", R"({"firma":"  "})").json(),
              (json{{"durum", "atandi"}, {"firma", ""}}));
    EXPECT_EQ(tek("select kim || '|' || alan || '|' || eski || '|' || yeni from duzeltme"), "Yerel kullanıcı|firma|ACME|");
    auto yok = c.post_json("/api/belge/yok/firma", R"({"firma":"X"})");
    EXPECT_EQ(yok.durum, 404);
    EXPECT_EQ(yok.hata(), "belge yok");
    // Only to a firm that was added, and never to a code holding a control character.
    for (auto [govde, durum, metin] : {std::tuple{R"({"firma":"DENİZ"})", 404, "firma bulunamadı: DENİZ"},
                                       std::tuple{R"({"firma":"yok"})", 404, "firma bulunamadı: YOK"},
                                       std::tuple{R"({"firma":"AC\tME"})", 400, "firma kodu geçersiz"}}) {
        auto y = c.post_json("/api/belge/" + id + "/firma", govde);
        EXPECT_EQ(y.durum, durum) << govde;
        EXPECT_EQ(y.hata(), metin) << govde;
    }
    // The refused requests changed nothing: the firm is still empty, and below the audit table
    // still has its single row.
    EXPECT_EQ(tek("select firma from belge where id = '" + id + "'"), "");
    EXPECT_EQ(c.post_json("/api/belge/" + id + "/firma", "{}").durum, 422);
    EXPECT_EQ(tek("select count(*) from duzeltme"), "1");
    EXPECT_EQ(c.get("/api/belge/yok").durum, 404);
    // An unknown document has an empty item list, although its facts are answered with 404.
    EXPECT_EQ(c.get("/api/belge/yok/kalemler").json(), json::parse(R"({"kayitlar":[]})"));

    struct Durum { std::string sorgu; std::vector<std::string> adlar; };
    // "alis1-yeni-ad.xml" comes before "alis1.xml" because '-' sorts before '.'.
    const std::vector<std::string> artan = {"alis1-yeni-ad.xml", "alis1.xml", "alis2.xml",
                                            "derin3.xml",        "notlar.xml", "satis.XML"};
    const std::vector<std::string> azalan(artan.rbegin(), artan.rend());
    // Out-of-range paging is brought into range: size 0 becomes 1 and page -3 becomes 1. The
    // largest 64-bit page number times 200 would overflow an offset, yet the answer has to be an
    // empty page. "ARTAN" is not recognized and sorts descending. Empty list parts and a blank
    // search are ignored, and "(firmasız)" selects documents without a firm, here alis2.xml, whose
    // firm was cleared above.
    const Durum durumlar[] = {
        {"sirala=dosya_adi&yon=artan", artan},
        {"sirala=dosya_adi&yon=ARTAN", azalan},
        {"sirala=dosya_adi&yon=artan&boyut=2&sayfa=2", {"alis2.xml", "derin3.xml"}},
        {"sirala=dosya_adi&yon=artan&boyut=0", {"alis1-yeni-ad.xml"}},
        {"sirala=dosya_adi&yon=artan&sayfa=-3&boyut=1", {"alis1-yeni-ad.xml"}},
        {"sirala=dosya_adi&yon=artan&sayfa=9223372036854775807&boyut=200", {}},
        {"sirala=dosya_adi&yon=artan&durum=" + kodla("Hazır,,Kontrol gerekli"),
         {"alis1.xml", "alis2.xml", "derin3.xml", "notlar.xml", "satis.XML"}},
        {"sirala=dosya_adi&yon=artan&arama=ALIS1", {"alis1-yeni-ad.xml", "alis1.xml"}},
        {"sirala=dosya_adi&yon=artan&arama=%20%20", artan},
        {"firma=" + kodla("(firmasız)"), {"alis2.xml"}},
        {"sirala=dosya_adi&yon=artan&firma=" + kodla("(firmasız),acme"), artan},
        {"tur=PDF", {}},
    };
    for (const auto& d : durumlar) EXPECT_EQ(adlar(d.sorgu), d.adlar) << d.sorgu;

    // The answer reports the values really used, 200 and 1, and the total before paging.
    auto y = c.get("/api/belgeler?boyut=1000&sayfa=0");
    EXPECT_EQ(y.json()["boyut"], 200);
    EXPECT_EQ(y.json()["sayfa"], 1);
    EXPECT_EQ(y.json()["toplam"], 6);
    // A page that is not a number, a parameter given twice and a missing "alan" are errors, not
    // values to be corrected.
    for (const char* hatali : {"/api/belgeler?sayfa=x", "/api/belgeler?durum=a&durum=b", "/api/belgeler/degerler"})
        EXPECT_EQ(c.get(hatali).durum, 400) << hatali;
    y = c.get("/api/belgeler/degerler?alan=ozet");
    EXPECT_EQ(y.durum, 400);
    EXPECT_EQ(y.hata(), "alan desteklenmiyor");
    EXPECT_EQ(c.get("/api/belgeler/degerler?alan=firma").json(),
              json::parse(R"j({"degerler":[{"adet":5,"deger":"ACME"},{"adet":1,"deger":"(firmasız)"}]})j"));

    // The learned items: by text and by the account's leading digits.
    for (const char* g : {R"({"kalem":"Model 770 Yazıcı","hesap":"255"})", R"({"kalem":"Ofis Kirası","hesap":"770 01"})"})
        ASSERT_EQ(c.post_json("/api/kalem", g).durum, 200);
    auto kalemler = [&](const std::string& sorgu) {
        std::vector<std::string> h;
        const json j = c.get("/api/kalemler?" + sorgu).json();
        for (const auto& k : j["kayitlar"]) h.push_back(k["kalem"]);
        return h;
    };
    // "770" is found in the text of the printer, whose account is 255, and at the start of the
    // accounts 770 and 77001 of the other two.
    EXPECT_EQ(kalemler("arama=770&sirala=kalem&yon=artan"), (std::vector<std::string>{"a4 kagit", "model 770 yazici", "ofis kirasi"}));
    EXPECT_EQ(kalemler("arama=kira"), (std::vector<std::string>{"ofis kirasi"}));
    EXPECT_EQ(kalemler("sirala=kalem&boyut=1&sayfa=2"), (std::vector<std::string>{"model 770 yazici"}));
    EXPECT_EQ(c.get("/api/kalemler?boyut=2").json()["toplam"], 3);
    // The stored code, which sorting uses, and the display form the dictionary view shows.
    const json kira = c.get("/api/kalemler?arama=kira").json()["kayitlar"].at(0);
    EXPECT_EQ(kira["hesap"], "77001");
    EXPECT_EQ(kira["hesap_gosterim"], "770 01");
}

// An invoice between two other companies is not this firm's purchase: it waits for a person,
// also once its items are known and after teaching; the undecided rows of one firm on both
// sides stay a remark.
TEST_F(Alim, BaskaFirmaninFaturasiBekler) {
    sql("insert into ayar (anahtar, deger) values ('firma_vkn.ACME', '" + kFirmaVkn + "')");
    ASSERT_EQ(c.post_json("/api/kalem", R"({"kalem":"A4 Kağıt","hesap":"770"})").durum, 200);
    // The tax numbers of the rows decide the outcome: the first two name neither side as ACME, the
    // third names it as the buyer and the last as both.
    struct Fatura { const char* ad; const char* no; std::string alici; std::string satici; const char* kalem; };
    const Fatura faturalar[] = {
        {"baska-bilinen.xml", "BSK2024000000001", "9876543217", "1234567890", "A4 Kağıt"},
        {"baska-yeni.xml", "BSK2024000000002", "9876543217", "1234567890", "Yeni Kalem"},
        {"kendi-yeni.xml", "KND2024000000001", kFirmaVkn, "1234567890", "Yeni Kalem"},
        {"iki-taraf.xml", "IKI2024000000001", kFirmaVkn, kFirmaVkn, "A4 Kağıt"},
    };
    for (const auto& f : faturalar) {
        UblFaturasi u;
        u.no = f.no;
        u.alici_vkn = f.alici;
        u.satici_vkn = f.satici;
        u.satirlar = {{f.kalem, 25000, 20}};
        dosya_yaz(kaynak.yol() / f.ad, tolva::test::ubl_metni(u));
    }
    tara(kaynak.yol(), "ACME");
    okumalar_bitsin("arka plan okuması bitti", "1");

    // Stands at the end of the summary, after other text, so the tail is compared below; the
    // reason for the check is the same sentence behind its rule code.
    const std::string yon = "fatura yönü belirlenemedi (firma ne satıcı ne alıcı, yön belirlenemez); alış olarak işlendi";
    auto b = belgeler();
    EXPECT_EQ(b["baska-bilinen.xml"].first, "Kontrol gerekli");
    EXPECT_EQ(b["baska-yeni.xml"].first, "Kontrol gerekli");
    // This one waits just for its unknown item; its direction is clear.
    EXPECT_EQ(b["kendi-yeni.xml"].first, "Kontrol gerekli");
    EXPECT_EQ(b["iki-taraf.xml"].first, "Hazır");
    const std::string bilinen = b["baska-bilinen.xml"].second;
    const std::string ozet = tek("select ozet from belge where id = '" + bilinen + "'");
    EXPECT_EQ(ozet.substr(ozet.size() - yon.size()), yon) << ozet;
    EXPECT_EQ(c.get("/api/belge/" + bilinen).json()["kontrol_nedeni"], "[K-034] " + yon);
    // The same rule blocks one invoice and not the other, so whether it blocks is stored with the
    // finding: 1 here, 0 for the firm on both sides.
    EXPECT_EQ(tek("select engeller from baglama_bulgu where kural = 'K-034' and belge_id = '" + bilinen + "'"), "1");
    EXPECT_EQ(tek("select engeller from baglama_bulgu where kural = 'K-034' and belge_id = '" +
                  b["iki-taraf.xml"].second + "'"),
              "0");

    // Teaching the new item readies the firm's own invoice, not the other company's.
    ASSERT_EQ(c.post_json("/api/kalem", R"({"kalem":"Yeni Kalem","hesap":"770"})").durum, 200);
    // Fetched again without waiting: the new statuses are expected as soon as the teaching request
    // has answered.
    b = belgeler();
    EXPECT_EQ(b["kendi-yeni.xml"].first, "Hazır");
    EXPECT_EQ(b["baska-yeni.xml"].first, "Kontrol gerekli");
    EXPECT_EQ(b["baska-bilinen.xml"].first, "Kontrol gerekli");
}

TEST_F(Alim, TaramaReddi) {
    // Gives the folder something to register, so a scan that should have been refused would show
    // as a row in belge.
    dosya_yaz(kaynak.yol() / "f.xml", tolva::test::ubl_metni(UblFaturasi{}));
    struct Durum { std::string govde; int durum; const char* hata; };
    // Backslashes are doubled for JSON: the first row sends \\sunucu\paylasim. The second sends a
    // blank and a single backslash and is refused too. The row without a folder checks just the
    // status, hence its null message.
    const Durum durumlar[] = {
        {R"({"klasor":"\\\\sunucu\\paylasim"})", 400, "ağ (UNC) yolu reddedildi; yerel klasör seçin ya da TOLVA_UNC_IZIN=1"},
        {R"({"klasor":" \\yerel"})", 400, "ağ (UNC) yolu reddedildi; yerel klasör seçin ya da TOLVA_UNC_IZIN=1"},
        {R"({"klasor":"//sunucu/paylasim"})", 400, "ağ (UNC) yolu reddedildi; yerel klasör seçin ya da TOLVA_UNC_IZIN=1"},
        {R"({"klasor":"   "})", 400, "klasör bulunamadı"},
        {json{{"klasor", (kaynak.yol() / "f.xml").string()}}.dump(), 400, "klasör bulunamadı"},
        {R"({"firma":"ACME"})", 422, nullptr},
        // A Turkish keyboard's capital İ names another firm than the one added; a code with a
        // control character is never a firm. Nothing is registered for either.
        {json{{"klasor", kaynak.yol().string()}, {"firma", "DENİZ"}}.dump(), 404, "firma bulunamadı: DENİZ"},
        {json{{"klasor", kaynak.yol().string()}, {"firma", " deniz x"}}.dump(), 404, "firma bulunamadı: DENIZ X"},
        {json{{"klasor", kaynak.yol().string()}, {"firma", "DE\nNIZ"}}.dump(), 400, "firma kodu geçersiz"},
        {json{{"klasor", kaynak.yol().string()}, {"firma", "DEN\u0085IZ"}}.dump(), 400, "firma kodu geçersiz"},
    };
    for (const auto& d : durumlar) {
        auto y = c.post_json("/api/tara", d.govde);
        EXPECT_EQ(y.durum, d.durum) << d.govde;
        if (d.hata) {
            EXPECT_EQ(y.hata(), d.hata) << d.govde;
        }
    }
    // The agent runs in this process and sees the variable at the next request. The path then gets
    // past the network check and fails because there is no such folder. It is removed again so
    // that later tests find the refusal in force.
    setenv("TOLVA_UNC_IZIN", "1", 1);
    EXPECT_EQ(c.post_json("/api/tara", R"({"klasor":"//sunucu/paylasim"})").hata(), "klasör bulunamadı");
    unsetenv("TOLVA_UNC_IZIN");

    // Another owner's running lock on the firm: nothing is registered.
    sql("insert into kilit (firma, sahip, bitis) values ('RAKIP', 'baska-ajan', '2200-01-01T00:00:00+00:00')");
    // "rakip" is put in capitals before the lock is looked up, so it meets the row of RAKIP, whose
    // end lies far in the future.
    auto y = c.post_json("/api/tara", json{{"klasor", kaynak.yol().string()}, {"firma", "rakip"}}.dump());
    EXPECT_EQ(y.durum, 409);
    EXPECT_TRUE(y.hata().starts_with("RAKIP firması baska-ajan tarafından kilitli")) << y.hata();
    // Holds for the requests refused earlier in this test as well: no document was added and no
    // folder was remembered.
    EXPECT_EQ(tek("select count(*) from belge"), "0");
    EXPECT_EQ(tek("select count(*) from ayar where anahtar = 'klasor'"), "0");

    // An empty folder answers zeros, queues nothing and is still remembered.
    GeciciKlasor bos;
    EXPECT_EQ(tara(bos.yol()), (json{{"yeni", 0}, {"ayni", 0}, {"toplam", 0}, {"islenecek", 0}}));
    EXPECT_EQ(tek("select mesaj from gunluk where tur = 'tarama'"), "0 yeni, 0 aynı, 0 kuyruğa alındı");
    EXPECT_EQ(tek("select deger from ayar where anahtar = 'klasor'"), bos.yol().string());
    // Nothing was queued, so the counter can be checked at once, without waiting.
    EXPECT_EQ(ajan.durum().isleniyor->load(), 0u);
}

}  // namespace

namespace {

// An item name of an invoice longer than 4,096 bytes is stored cut, with a finding that does
// not block; the invoice is still read.
TEST_F(Alim, UzunKalemAdiKesilir) {
    UblFaturasi f;
    f.no = "UZN2024000000001";
    f.alici_vkn = kFirmaVkn;
    // 10,000 letters, a blank and the 7 bytes of "kağıt" make 10,008 bytes. The limit falls among
    // the plain k's, so no multi-byte letter is split here.
    f.satirlar = {{std::string(10000, 'k') + " kağıt", 25000, 20}};
    dosya_yaz(kaynak.yol() / "uzun.xml", tolva::test::ubl_metni(f));
    tara(kaynak.yol());
    okumalar_bitsin("arka plan okuması bitti", "1");
    const auto b = belgeler();
    ASSERT_EQ(b.count("uzun.xml"), 1u);
    const std::string id = b.at("uzun.xml").second;
    // "Yüklendi" would mean that the reading had not moved the document on; which status follows
    // does not matter here.
    EXPECT_NE(b.at("uzun.xml").first, "Yüklendi");
    // length counts characters for text and bytes for a blob, so the cast is needed to check a
    // limit in bytes.
    EXPECT_EQ(tek("select max(length(cast(kalem as blob))) <= 4096 from belge_kalem where belge_id = '" + id + "'"), "1");
    EXPECT_EQ(tek("select mesaj || '|' || engeller from baglama_bulgu where tur = 'okuma' and belge_id = '" + id + "'"),
              "1 kalemin adı 4096 bayttan uzun: ilk 4096 baytı saklandı|0");
}

}  // namespace

// Bank statements end to end over loopback: files dropped into a scan folder, read in the
// background into a real store, their movements, items, findings and vouchers, and the status
// that teaching an item changes.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ortak/test_ajan.hpp"
#include "ortak/yardimci.hpp"
#include "tolva/banka/dosya.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tolva::test::GeciciKlasor;
using tolva::test::TestAjani;

// Two accounts that the tests reuse freely, because gtest builds a new fixture, and with it a new
// TestAjani, for each test. Within one test, the account decides which statements are compared for
// gaps and carry-over.
constexpr const char* kIbanA = "TR330006100519786457841326";
constexpr const char* kIbanB = "TR120006200519786457841399";

// One movement as the MT940 text needs it. giris picks the mark, C for money in and D for money
// out, so tutar carries no sign. aciklama owns its text because some tests build it at run time.
struct Hareket {
    const char* tarih;  // YYMMDD
    bool giris;
    const char* tutar;  // "100,00"
    std::string aciklama;
};

// Writes one statement as MT940 text. A balance is given as date, mark and amount, and para is put
// between date and amount: "240301C1000,00" becomes ":60F:C240301TRY1000,00". Nothing here checks
// that opening plus movements gives the closing, so each caller works out its own balances.
std::string mt940(const std::string& ref, const std::string& iban, const std::string& acilis,
                  const std::vector<Hareket>& hareketler, const std::string& kapanis, const std::string& para = "TRY") {
    // The date is characters 0 to 5 and the amount starts at 7; the character at 6 is skipped. A
    // balance shorter than seven characters makes substr throw.
    std::string m = ":20:" + ref + "\n:25:" + iban + "\n:28C:1/1\n:60F:C" + acilis.substr(0, 6) + para + acilis.substr(7) + "\n";
    // Every :61: line is followed at once by its :86: line, which ties the description to that
    // movement.
    for (const auto& h : hareketler)
        m += std::string(":61:") + h.tarih + (h.giris ? "C" : "D") + h.tutar + "NTRFNONREF\n:86:" + h.aciklama + "\n";
    // The closing "-" line ends the statement, so the results of two calls can be joined into one
    // file that holds two accounts.
    return m + ":62F:C" + kapanis.substr(0, 6) + para + kapanis.substr(7) + "\n-\n";
}

// Runs an agent and talks to it both ways: requests go through the HTTP client, and results are
// checked mostly by SQL on the store. Tests call tara, which returns once the background reading
// is over, so the queries after it see settled rows. Everything scanned within one test stays in
// the same store, and later files are compared with earlier ones.
class Ekstre : public ::testing::Test {
protected:
    // Must stay above c, whose initialiser calls it; members are built in the order they are
    // declared.
    TestAjani ajan;
    tolva::test::HttpIstemci c = ajan.istemci();
    // The scanned folders stay: documents are read again from their files.
    std::vector<std::unique_ptr<GeciciKlasor>> klasorler;

    // Scans a fresh folder holding the files and waits until every document is read; the ids
    // of the files by name.
    std::map<std::string, std::string> tara(const std::vector<std::pair<std::string, std::string>>& dosyalar) {
        // The vector holds pointers, so this reference and the folder behind it stay valid when
        // later scans make the vector grow.
        const GeciciKlasor& k = *klasorler.emplace_back(std::make_unique<GeciciKlasor>());
        // All files are written before the scan is asked for, so it never meets a half-filled
        // folder.
        for (const auto& [ad, icerik] : dosyalar) tolva::test::dosya_yaz(k.yol() / ad, icerik);
        auto y = c.post_json("/api/tara", json{{"klasor", k.yol().string()}}.dump());
        // An ASSERT cannot be used here because it needs a function that returns void; after a
        // failure the function goes on and still returns a map.
        EXPECT_EQ(y.durum, 200) << y.govde;
        bekle();
        std::map<std::string, std::string> idler;
        // The list covers the whole store, not just this folder, so ids of earlier scans come back
        // too. A name used twice in a test would keep just one id. The JSON is kept in a variable
        // because looping over a member of a temporary would leave a dangling reference before
        // C++23.
        const json liste = c.get("/api/belgeler?boyut=200").json();
        for (const auto& b : liste["kayitlar"]) idler[b["dosya_adi"].get<std::string>()] = b["id"].get<std::string>();
        return idler;
    }
    // Polls until reading has finished. A failed wait leaves only this method, so the caller
    // continues and its own checks fail next.
    void bekle() {
        // Both conditions are needed: a document can have left the "Yüklendi" status while the
        // worker is still busy, and an idle flag alone says nothing about documents still waiting.
        const auto hazir = [&] {
            const json liste = c.get("/api/belgeler?boyut=200").json();
            for (const auto& b : liste["kayitlar"])
                if (b["durum"] == "Yüklendi") return false;
            return !ajan.durum().isleniyor->load();
        };
        ASSERT_TRUE(tolva::test::kosul_bekle(hazir));
    }
    // The rows of the query, each followed by a line end.
    std::string tek(const std::string& sql) {
        // No rows give an empty string, while a count gives a line such as "5\n"; expected values
        // therefore include the line end. Columns are separated by '|'.
        std::string s;
        for (const auto& satir : ajan.depoda([&](tolva::db::Baglanti& b) { return tolva::test::sorgu_satirlari(b, sql); }))
            s += satir + "\n";
        return s;
    }
    // Status and summary of one document, split at the first '|', so a later '|' would stay in the
    // summary.
    std::pair<std::string, std::string> durum(const std::string& id) {
        const auto s = tek("select durum, ozet from belge where id = '" + id + "'");
        const auto ayrac = s.find('|');
        // The 2 stands for the '|' and the final line end: "Hazır|x\n" is 9 bytes with '|' at 6,
        // which leaves 9 - 6 - 2 = 1 byte for the summary. With no row the unsigned arithmetic
        // wraps round and both parts come out empty.
        return {s.substr(0, ayrac), s.substr(ayrac + 1, s.size() - ayrac - 2)};
    }
    // Findings of one kind as "kural|onem|engeller|mesaj" lines in stored order. An empty result
    // means there are none, and engeller is 1 for a finding that blocks.
    std::string bulgular(const std::string& id, const std::string& tur) {
        return tek("select kural, onem, engeller, mesaj from baglama_bulgu where belge_id = '" + id + "' and tur = '" +
                   tur + "' order by sira");
    }
    json plan(const std::string& id) { return c.get("/api/belge/" + id + "/plan").json(); }
};

// Money in is 1000 + 300 = 1300 and money out 250 + 5 + 45 = 300, so any opening balance must rise
// by exactly 1000. Tests depend on these sums and on the order; one of them takes the last three
// entries.
std::vector<Hareket> bes_hareket() {
    return {{"240301", true, "1000,00", "MUSTERI ODEMESI ORNEK AS"},
            {"240302", false, "250,00", "KIRA ODEMESI MART"},
            {"240303", false, "5,00", "EFT UCRETI"},
            {"240304", true, "300,00", "HAVALE AHMET YILMAZ"},
            {"240305", false, "45,00", "ELEKTRIK FATURASI"}};
}

// Follows one account through four steps that build on each other: a first statement, a full
// repeat, a re-read of the first, and a partly overlapping statement. Their order matters, since
// each step is judged against what the store already holds.
TEST_F(Ekstre, MukerrerYenidenIslemeVeOrtusenEkstre) {
    // 1000 + 1300 - 300 = 2000, the stated closing, which is why no reconciliation finding is
    // expected below.
    const auto ilk = tara({{"ilk.sta", mt940("ILK", kIbanA, "240301C1000,00", bes_hareket(), "240305C2000,00")}});
    const std::string id1 = ilk.at("ilk.sta");
    auto [d1, o1] = durum(id1);
    EXPECT_EQ(d1, "Kontrol gerekli");
    EXPECT_TRUE(o1.starts_with("ilk.sta · 5 hareket · giriş 1.300,00 · çıkış 300,00 · 5 banka hareketi · ")) << o1;
    EXPECT_EQ(tek("select count(*) from ekstre_hareket where belge_id = '" + id1 + "'"), "5\n");
    EXPECT_EQ(plan(id1)["fis_sayisi"], 5);
    // Takes the newest journal line, so it has to run before the next scan adds another. The line
    // repeats the summary that the document itself carries.
    EXPECT_EQ(tek("select mesaj from gunluk where tur = 'ekstre' order by id desc limit 1"), "ilk.sta → " + o1 + "\n");
    EXPECT_EQ(bulgular(id1, "mutabakat"), "") << "açılış + hareketler kapanışı veriyor";

    // The same statement exported again: byte-different, all five already imported.
    auto ikinci = tara({{"ikinci.sta", mt940("IKINCI", kIbanA, "240301C1000,00", bes_hareket(), "240305C2000,00")}});
    const std::string id2 = ikinci.at("ikinci.sta");
    EXPECT_EQ(durum(id2), std::make_pair(std::string("Mükerrer"),
                                         std::string("Mükerrer ekstre: 5 hareketin tümü daha önce alınmış, yeni hareket yok")));
    // A full repeat leaves neither movements nor items behind, so nothing of it can reach a
    // voucher.
    EXPECT_EQ(tek("select count(*) from ekstre_hareket where belge_id = '" + id2 + "'"), "0\n");
    EXPECT_EQ(tek("select count(*) from belge_kalem where belge_id = '" + id2 + "'"), "0\n");

    // Reading the first one again stores all of its movements again.
    auto y = c.post_json("/api/belgeler/yeniden-isle", R"({"durumlar":["Kontrol gerekli","Hazır"]})");
    ASSERT_EQ(y.durum, 200) << y.govde;
    // Only the first document qualifies: it is "Kontrol gerekli", while the repeat is "Mükerrer",
    // a status the request does not name.
    EXPECT_EQ(y.json()["islenecek"], 1);
    bekle();
    // Five, not ten and not zero: a re-read replaces the document's own rows, and its own stored
    // identities must not make it look like a repeat of itself.
    EXPECT_EQ(tek("select count(*) from ekstre_hareket where belge_id = '" + id1 + "'"), "5\n");
    EXPECT_EQ(tek("select count(*) from ekstre_kimlik where belge_id = '" + id1 + "'"), "5\n");

    // Ten movements, the last three of the first statement among them: seven are stored.
    const auto bes = bes_hareket();
    // Starts with the entries of 3, 4 and 5 March: 5,00 out, 300,00 in and 45,00 out.
    std::vector<Hareket> on(bes.begin() + 2, bes.end());
    // The running number in the text keeps the seven distinct, since several share date, direction
    // and amount. Even i gives money in, 4 x 10 = 40, and odd i money out, 3 x 10 = 30.
    for (int i = 0; i < 7; ++i)
        on.push_back({i == 0 ? "240306" : "240307", i % 2 == 0, "10,00", "YENI HAREKET " + std::to_string(i)});
    // The opening is the balance after the first two movements, 1000 + 1000 - 250 = 1750. The
    // closing is 1750 + 340 - 80 = 2010.
    const auto uc = tara({{"ortusen.sta", mt940("UCUNCU", kIbanA, "240303C1750,00", on, "240307C2010,00")}});
    const std::string id3 = uc.at("ortusen.sta");
    const auto [d3, o3] = durum(id3);
    // The totals cover all ten movements of the file, 300 + 40 in and 50 + 30 out, whereas the
    // count of bank movements covers only the seven that were stored.
    EXPECT_TRUE(o3.starts_with("ortusen.sta · 10 hareket · giriş 340,00 · çıkış 80,00 · 7 banka hareketi · ")) << o3;
    EXPECT_TRUE(o3.ends_with(" · 3 hareket daha önce alınmış, atlandı")) << o3;
    // Positions are given after the known movements are dropped, so they run from 0 without a gap
    // although the file's first three are missing.
    EXPECT_EQ(tek("select group_concat(sira) from ekstre_hareket where belge_id = '" + id3 + "'"), "0,1,2,3,4,5,6\n");
    // Seven stored movements of 10,00 each make 7000 kuruş; direction does not matter and the
    // dropped three are left out.
    EXPECT_EQ(tek("select toplam_kurus from belge_tutar where belge_id = '" + id3 + "'"), "7000\n");
    EXPECT_EQ(plan(id3)["fis_sayisi"], 7);
    // The dropped three pair with their stored twins; the periods overlap by two days.
    const std::string m = bulgular(id3, "mukerrer");
    EXPECT_NE(m.find("B-045|uyari|0|iki ekstrede aynı hareket (kimlik ile elendi), inceleme: 2024-03-03 5,00 çıkış "
                     "EFT UCRETI <> 2024-03-03 5,00 çıkış EFT UCRETI"),
              std::string::npos)
        << m;
    // The first statement ends on 5 March and this one begins on the 3rd; the overlap is counted
    // as 5 - 3 = 2.
    EXPECT_NE(bulgular(id3, "mutabakat").find("B-045|bilgi|0|ekstre dönemleri 2 gün çakışıyor"), std::string::npos)
        << bulgular(id3, "mutabakat");
}

// Three statements of one account, scanned in date order, because each is checked against the
// statement before it as well as against its own balances.
TEST_F(Ekstre, MutabakatVeDevirZinciri) {
    // Every statement holds a single receipt of 100,00, so a matching closing is simply the
    // opening plus 100.
    const auto h = [](const char* tarih) { return std::vector<Hareket>{{tarih, true, "100,00", "TAHSILAT"}}; };
    auto idler = tara({{"ocak.sta", mt940("O1", kIbanB, "240101C5000,00", h("240110"), "240131C5100,00")}});
    // Opening plus movements misses the closing by 1 kuruş; the carry-over differs by 1 kuruş.
    idler = tara({{"subat.sta", mt940("S1", kIbanB, "240201C5100,01", h("240210"), "240229C5200,00")}});
    const std::string id = idler.at("subat.sta");
    // In kuruş: 510001 + 10000 = 520001 against a closing of 520000, then January's closing 510000
    // against this opening 510001. Both carry engeller 0, so a difference is reported without
    // blocking.
    EXPECT_EQ(bulgular(id, "mutabakat"),
              "B-013|uyari|0|açılış + net hareket = 520001 kuruş, ekstre kapanışı 520000 kuruş; fark aktarımı "
              "engellemez\n"
              "B-013|uyari|0|önceki kapanış 510000 kuruş, sonraki açılış 510001 kuruş; devir farkı 1 kuruş "
              "(aktarımı engellemez)\n");
    // A month left out: a gap against the newest earlier statement.
    idler = tara({{"nisan.sta", mt940("N1", kIbanB, "240401C5200,00", h("240410"), "240430C5300,00")}});
    // From 29 February to 1 April exactly the 31 days of March are uncovered; measured from
    // January it would be 60. The opening equals February's closing and 5200 + 100 = 5300, so the
    // gap is the only finding.
    EXPECT_EQ(bulgular(idler.at("nisan.sta"), "mutabakat"),
              "B-007|uyari|0|ardışık ekstreler arasında 31 günlük boşluk var; ara dönem ekstresi eksik olabilir\n");
}

// A transfer between two own accounts shows up once in each statement. The two sides are reported
// as a pair but never merged, and the finding blocks until someone looks at it.
TEST_F(Ekstre, IkiHesapArasindaVirmanEngeller) {
    // Scanned on its own first, so that the outgoing side is already stored when the incoming one
    // is read. Its text names the other account, and day and amount are the same on both sides.
    tara({{"a.sta", mt940("A1", kIbanA, "240301C100000,00",
                          {{"240305", false, "100000,00", std::string("GIDEN EFT ") + kIbanB}}, "240305C0,00")}});
    const auto idler = tara({{"b.sta", mt940("B1", kIbanB, "240301C0,00", {{"240305", true, "100000,00", "GELEN EFT"}},
                                           "240305C100000,00")}});
    const std::string id = idler.at("b.sta");
    EXPECT_EQ(durum(id).first, "Kontrol gerekli");
    EXPECT_EQ(bulgular(id, "mukerrer"),
              std::string("B-012|uyari|1|virman adayı çifti, otomatik birleştirilmez, inceleme gerekli: 2024-03-05 "
                          "100.000,00 çıkış GIDEN EFT ") +
                  kIbanB + " <> 2024-03-05 100.000,00 giriş GELEN EFT\n");
    // The blocking finding also reaches the document page, with its rule code in front of the
    // message.
    EXPECT_NE(c.get("/api/belge/" + id).json()["kontrol_nedeni"].get<std::string>().find("[B-012] virman adayı çifti"),
              std::string::npos);
}

// Movements in a foreign currency are kept, but nothing is derived from them: no items, no total
// and no valid plan. The summary and the plan give the same reason.
TEST_F(Ekstre, DovizliEkstrePlanlanmaz) {
    const auto idler = tara({{"usd.sta", mt940("U1", kIbanA, "240301C100,00", bes_hareket(), "240305C1100,00", "USD")}});
    const std::string id = idler.at("usd.sta");
    const auto [d, o] = durum(id);
    EXPECT_EQ(d, "Kontrol gerekli");
    EXPECT_TRUE(o.ends_with(std::string("5 banka hareketi · kontrol: dövizli ekstre (") + kIbanA +
                            ": USD): hareketler TL karşılığı olmadan kaydedilmez"))
        << o;
    EXPECT_EQ(tek("select count(*) from ekstre_hareket where belge_id = '" + id + "'"), "5\n");
    EXPECT_EQ(tek("select count(*) from belge_kalem where belge_id = '" + id + "'"), "0\n");
    EXPECT_EQ(tek("select count(*) from belge_tutar where belge_id = '" + id + "'"), "0\n");
    const json p = plan(id);
    EXPECT_EQ(p["durum"], "gecersiz") << p.dump();
    EXPECT_EQ(p["mesaj"], std::string("dövizli ekstre (") + kIbanA + ": USD): hareketler TL karşılığı olmadan kaydedilmez");
}

// Teaching one item must refresh the documents that wait for it, leave approved ones alone, and
// either happen completely or not at all.
TEST_F(Ekstre, OgretmeDurumuYeniler) {
    const std::vector<Hareket> h{{"240301", false, "5,00", "EFT UCRETI"},
                                 {"240302", true, "123,45", "MEVDUAT FAIZI"},
                                 {"240303", true, "300,00", "HAVALE AHMET YILMAZ"},
                                 {"240304", true, "300,00", "HAVALE AHMET YILMAZ"}};
    // The same four movements on two accounts: -5 + 123,45 + 300 + 300 = 718,45. The first
    // document follows the teaching, the second is approved below to show that it stays as it is.
    auto idler = tara({{"a.sta", mt940("A", kIbanA, "240301C0,00", h, "240304C718,45")},
                       {"b.sta", mt940("B", kIbanB, "240301C0,00", h, "240304C718,45")}});
    const std::string a = idler.at("a.sta"), b = idler.at("b.sta");
    const auto [da, oa] = durum(a);
    EXPECT_EQ(da, "Kontrol gerekli");
    // This counts movements, not items: the two transfers from the same person share one item, yet
    // both wait for an account.
    EXPECT_TRUE(oa.find("4 banka hareketi · 2 eşleşti, 2 hesap bekliyor") != std::string::npos) << oa;
    // Four movements give three items, keyed by lower-case text. Account 999 with source "yok"
    // marks the one no rule matched; the other two name the rule that chose their account.
    EXPECT_EQ(tek("select kalem, hesap, kaynak from belge_kalem where belge_id = '" + a + "' order by kalem"),
              "eft ucreti|770|kural:B-070\nhavale ahmet yilmaz|999|yok\nmevduat faizi|642|kural:B-021\n");
    // Set directly in the store; this document still has the untaught item, so it would be a
    // candidate for refreshing if its status did not protect it.
    ajan.sql("update belge set durum = 'Onaylandı' where id = '" + b + "'");

    // A failing re-derivation undoes the whole teaching.
    ajan.sql("create trigger ekstre_bozuk before update of durum on belge when new.ozet like '%banka hareketi%' "
             "begin select raise(abort, 'yazılamadı'); end");
    auto y = c.post_json("/api/kalem", R"({"kalem":"HAVALE AHMET YILMAZ","hesap":"120"})");
    EXPECT_NE(y.durum, 200) << y.govde;
    // The trigger fails the later update of the document, so an empty table here proves that the
    // taught item was rolled back with it.
    EXPECT_EQ(tek("select count(*) from kalem"), "0\n");
    EXPECT_EQ(tek("select hesap from belge_kalem where belge_id = '" + a + "' and kalem = 'havale ahmet yilmaz'"),
              "999\n");
    // With the trigger gone, the identical request has to succeed, which shows that the failed
    // attempt left nothing in the way.
    ajan.sql("drop trigger ekstre_bozuk");

    y = c.post_json("/api/kalem", R"({"kalem":"HAVALE AHMET YILMAZ","hesap":"120"})");
    ASSERT_EQ(y.durum, 200) << y.govde;
    // After teaching, the summary is only the part about bank movements, without the file name and
    // totals that a scan puts in front.
    EXPECT_EQ(durum(a), std::make_pair(std::string("Hazır"), std::string("4 banka hareketi · tümü eşleşti")));
    EXPECT_EQ(durum(b).first, "Onaylandı");
    EXPECT_EQ(plan(a)["fis_sayisi"], 4);
}

// Every kind of bank file the scan takes becomes a document with one voucher per movement.
TEST_F(Ekstre, HerBicimBelgeOlur) {
    const fs::path veri = fs::path(TOLVA_KAYNAK_KOK) / "libs/banka/tests/veri/banka";
    // File, and how many statements it holds (OFX and sheets: one made from the whole file).
    const std::map<std::string, std::string> ozet_sayisi{{"mt940_yalin.sta", "2\n"}, {"camt053.xml", "2\n"},
                                                       {"ofx_xml.ofx", "1\n"},     {"tablo.xlsx", "1\n"},
                                                       {"tablo_utf8.csv", "1\n"}};
    std::vector<std::pair<std::string, std::string>> dosyalar;
    for (const auto& [ad, _] : ozet_sayisi) {
        // Binary mode keeps the bytes exact, which the zipped .xlsx needs. A missing file would
        // read as empty text and show up in the checks below.
        std::ifstream f(veri / ad, std::ios::binary);
        dosyalar.emplace_back(ad, std::string(std::istreambuf_iterator<char>(f), {}));
    }
    const auto idler = tara(dosyalar);
    for (const auto& [ad, icerik] : dosyalar) {
        const std::string id = idler.at(ad);
        EXPECT_EQ(tek("select count(*) from baglama_ekstre_ozet where belge_id = '" + id + "'"), ozet_sayisi.at(ad)) << ad;
        const auto [d, o] = durum(id);
        // Which of the two it is depends on the contents of the sample; either means that the file
        // was read and was not taken for a repeat.
        EXPECT_TRUE(d == "Kontrol gerekli" || d == "Hazır") << ad;
        EXPECT_TRUE(o.starts_with(ad + " · ")) << o;
        const std::string n = tek("select count(*) from ekstre_hareket where belge_id = '" + id + "'");
        EXPECT_NE(n, "0\n") << ad << ": " << o;
        // The line end is added because n comes from tek and still carries its own.
        EXPECT_EQ(std::to_string(plan(id)["fis_sayisi"].get<int>()) + "\n", n) << ad;
        // Sheets carry identities too: the same sheet read again is recognised.
        EXPECT_EQ(tek("select count(*) from ekstre_kimlik where belge_id = '" + id + "'"), n) << ad;
    }
}

// The Turkish letters of a UTF-8 text in Windows-1254, as older bank exports write them.
std::string w1254(const std::string& utf8) {
    static const std::map<std::string, char> harfler{
        {"Ç", '\xC7'}, {"Ğ", '\xD0'}, {"İ", '\xDD'}, {"Ö", '\xD6'}, {"Ş", '\xDE'}, {"Ü", '\xDC'},
        {"ç", '\xE7'}, {"ğ", '\xF0'}, {"ı", '\xFD'}, {"ö", '\xF6'}, {"ş", '\xFE'}, {"ü", '\xFC'}};
    std::string s;
    for (std::size_t i = 0; i < utf8.size();) {
        // Each listed letter takes two bytes in UTF-8, so two bytes are looked up at a time; the
        // last byte of the text has no partner and is copied.
        const auto h = i + 1 < utf8.size() ? harfler.find(utf8.substr(i, 2)) : harfler.end();
        // A match writes one byte and skips two: "ÇA" (C3 87 41) becomes C7 41. Any other byte
        // passes through unchanged, so other non-ASCII characters would stay UTF-8.
        if (h != harfler.end()) s += h->second, i += 2;
        else s += utf8[i++];
    }
    return s;
}

// One OFX statement with a single entry dated 20 March 2024. The sign of tutar gives the
// direction. Simple elements such as CURDEF are left unclosed, as the SGML form of OFX allows.
std::string ofx_ekstresi(const char* kap, const char* para, const char* hesap, const char* tutar, const char* ad) {
    // A card statement names its account in a different element from a bank statement, so the
    // container decides which is written.
    const std::string k(kap), hesap_kabi = k == "CCSTMTRS" ? "CCACCTFROM" : "BANKACCTFROM";
    return "<" + k + "><CURDEF>" + para + "<" + hesap_kabi + "><ACCTID>" + hesap + "</" + hesap_kabi +
           "><BANKTRANLIST><STMTTRN><TRNTYPE>OTHER<DTPOSTED>20240320<TRNAMT>" + tutar + "<NAME>" + ad +
           "</STMTTRN></BANKTRANLIST></" + k + ">";
}

// One table of statements as an office meets them, scanned into a real store with every
// description already taught: the status each reaches, the movements it stores, its blocking
// findings and what the export writes for it.
TEST_F(Ekstre, GercekYolTablosu) {
    const std::map<std::string, std::string> ogretilen{
        {"DOVIZ TL TAHSILAT", "120"},    {"DOVIZ EUR ODEME", "770"},     {"KIRA ODEMESI MART", "770"},
        {"CIFT DOSYA TAHSILAT", "120"},  {"TEK HESAP AIDAT", "770"},     {"TEK HESAP TAHSILAT", "120"},
        {"ESKI CIFT GIDER", "770"},      {"ESKI CIFT GELIR", "120"},     {"MÜŞTERİ TAHSİLATI ÇAĞLA", "120"},
        {"KİRA ÖDEMESİ NİSAN", "770"},   {"ELEKTRİK FATURASI ŞUBAT", "770"}, {"HAVALE GELEN GÜLŞEN", "120"},
        {"SU FATURASI ÖDEME", "770"},    {"KAYIP OLMAYAN TAHSILAT", "120"}, {"OFX TL GIDER", "770"},
        {"OFX TL GELIR", "120"},         {"OFX KART HARCAMA", "770"},    {"BASLIKLI TAHSILAT", "120"},
        {"BASLIKLI KIRA", "770"},        {"AIDAT ODEMESI MART", "770"}};
    // Taught before any scan, so no document is held back for want of an account and each status
    // below comes from the findings alone.
    for (const auto& [kalem, hesap] : ogretilen)
        ASSERT_EQ(c.post_json("/api/kalem", json{{"kalem", kalem}, {"hesap", hesap}}.dump()).durum, 200) << kalem;

    // All rows of the table share one store, so accounts are kept apart to stop one row's
    // movements from matching another's. iban_k serves two rows, whose dates and amounts differ.
    const std::string iban_c = "TR560006400000112345678901", iban_d = "TR560006400000112345678902",
                      iban_e = "TR560006400000112345678903", iban_f = "TR560006400000112345678904",
                      iban_g = "TR560006400000112345678905", iban_h = "TR560006400000112345678906",
                      iban_i = "TR560006400000112345678907", iban_j = "TR560006400000112345678908",
                      iban_k = "TR560006400000112345678909";
    // Only the reference changes between calls, so two results differ in bytes but hold the same
    // movements.
    const auto iki_hesap = [&](const std::string& ref) {
        return mt940(ref + "1", iban_g, "240311C0,00", {{"240311", false, "310,00", "ESKI CIFT GIDER"}}, "240311D310,00") +
               mt940(ref + "2", iban_h, "240311C0,00", {{"240311", true, "620,00", "ESKI CIFT GELIR"}}, "240311C620,00");
    };
    // 1000 - 55 + 66 = 1011, so the statement balances.
    const auto tek_hesap = [&](const std::string& ref) {
        return mt940(ref, iban_f, "240313C1000,00",
                     {{"240313", false, "55,00", "TEK HESAP AIDAT"}, {"240313", true, "66,00", "TEK HESAP TAHSILAT"}},
                     "240313C1011,00");
    };
    // The sign of the amount gives the direction. The Turkish letters matter: the same sheet is
    // also scanned in Windows-1254, where its bytes differ.
    const std::string sayfa = "Tarih;Açıklama;Tutar\n01.04.2024;MÜŞTERİ TAHSİLATI ÇAĞLA;12.000,00\n"
                              "02.04.2024;KİRA ÖDEMESİ NİSAN;-8.500,00\n03.04.2024;ELEKTRİK FATURASI ŞUBAT;-3.250,00\n"
                              "04.04.2024;HAVALE GELEN GÜLŞEN;2.203,00\n05.04.2024;SU FATURASI ÖDEME;-500,00\n";
    // Stands for a file read before identities were built per statement: its stored keys are
    // those of the whole file's account list.
    const auto eski_bicimle = [&](const std::string& ad, const std::string& icerik) {
        std::string id = tek("select id from belge where dosya_adi = '" + ad + "'");
        // Removes the line end that tek adds. The file must have been scanned already, under a
        // name used once, or the id would be empty or hold several lines.
        id.pop_back();
        const auto okunan = tolva::banka::dosya_oku(icerik, ad);
        // On failure this leaves only the lambda; the row then goes on with the identities as they
        // were.
        ASSERT_TRUE(okunan.tamam());
        std::string sql = "delete from ekstre_kimlik where belge_id = '" + id + "';";
        for (const auto& k : tolva::banka::dosya_hesapli_kimlikler(okunan.deger()))
            sql += "insert into ekstre_kimlik (firma, kimlik, belge_id) values ('', '" + k + "', '" + id + "');";
        ajan.sql(sql);
    };

    // One row: what is scanned beforehand, the file under test and what is expected of it. Rows
    // run in table order, and the export is checked only after the last.
    struct Durum {
        const char* ad;
        std::vector<std::pair<std::string, std::string>> onceki;  // scanned first, one scan each
        std::pair<std::string, std::string> dosya;
        std::string durum;
        int saklanan;                  // movements stored for the document
        std::string engelleyen;        // its blocking findings, "kural|mesaj" a line
        std::string bulguda;           // a text one of its findings holds ("" for none)
        std::map<std::string, int> aktarim;  // description → export lines that carry it
        std::function<void()> hazirla = nullptr;  // after the earlier scans
    };
    // Some numbers behind the rows: of the two movements in kira-cift.sta one is already known, so
    // 1 is stored, and its 2 export lines come from kira-tek.sta. In kayip.sta the amount "50" has
    // no decimal comma and is not read; 100,00 against a closing of 50,00 leaves 10000 to 5000
    // kuruş, a difference equal to the lost line.
    const Durum durumlar[] = {
        {"iki hesap, biri avro: hiçbiri TL diye işlenmez",
         {},
         {"doviz-iki.sta", mt940("D1", iban_c, "240310C0,00", {{"240310", true, "1200,00", "DOVIZ TL TAHSILAT"}},
                                 "240310C1200,00") +
                               mt940("D2", iban_d, "240310C1000,00", {{"240310", false, "900,00", "DOVIZ EUR ODEME"}},
                                     "240310C100,00", "EUR")},
         "Kontrol gerekli", 2,
         "|dövizli ekstre (" + iban_d + ": EUR): hareketler TL karşılığı olmadan kaydedilmez\n", "",
         {{"DOVIZ TL TAHSILAT", 0}, {"DOVIZ EUR ODEME", 0}}},
        {"tek hesaplı dosyada alınan hareket iki hesaplı dosyada yine gelir",
         {{"kira-tek.sta", mt940("K1", iban_e, "240312C1000,00", {{"240312", false, "750,00", "KIRA ODEMESI MART"}},
                                 "240312C250,00")}},
         {"kira-cift.sta",
          mt940("K2", iban_e, "240312C1000,00", {{"240312", false, "750,00", "KIRA ODEMESI MART"}}, "240312C250,00") +
              mt940("K3", iban_i, "240312C0,00", {{"240312", true, "432,10", "CIFT DOSYA TAHSILAT"}}, "240312C432,10")},
         "Hazır", 1, "", "iki ekstrede aynı hareket (kimlik ile elendi), inceleme: 2024-03-12 750,00 çıkış",
         {{"KIRA ODEMESI MART", 2}, {"CIFT DOSYA TAHSILAT", 2}}},
        {"tek hesaplı dosyanın kimlikleri değişmedi",
         {{"tek-once.sta", tek_hesap("T1")}},
         {"tek-sonra.sta", tek_hesap("T2")},
         "Mükerrer", 0, "", "",
         {{"TEK HESAP AIDAT", 2}},
         [&] {
             // What the whole-file form gives is what is stored.
             const std::string okunan = tek_hesap("T1");
             std::string beklenen;
             // Parsed under another file name on purpose: the identities must not depend on it.
             // They are joined in the order the function returns them, which has to agree with the
             // sorting of the query below.
             for (auto k : tolva::banka::dosya_hesapli_kimlikler(tolva::banka::dosya_oku(okunan, "x.sta").deger()))
                 beklenen += k + "\n";
             EXPECT_EQ(tek("select kimlik from ekstre_kimlik k join belge d on d.id = k.belge_id where "
                             "d.dosya_adi = 'tek-once.sta' order by kimlik"),
                       beklenen);
         }},
        {"değişiklikten önce okunmuş iki hesaplı dosya yeniden gelir",
         {{"eski-cift.sta", iki_hesap("E")}},
         {"eski-cift-yine.sta", iki_hesap("F")},
         "Mükerrer", 0, "", "",
         {{"ESKI CIFT GIDER", 2}, {"ESKI CIFT GELIR", 2}},
         [&] { eski_bicimle("eski-cift.sta", iki_hesap("E")); }},
        {"aynı sayfa iki kodlamada",
         {{"sayfa-utf8.csv", sayfa}},
         {"sayfa-1254.csv", w1254(sayfa)},
         "Kontrol gerekli", 5,
         "B-045|5 hareket: aynı hareket 'sayfa-utf8.csv' belgesinde de kayıtlı, iki kez fişe girer; inceleme gerekli\n",
         "",
         {{"KİRA ÖDEMESİ NİSAN", 2}, {"SU FATURASI ÖDEME", 2}}},
        {"okunamayan :61: satırı",
         {},
         {"kayip.sta", mt940("L1", iban_j, "240315C0,00",
                             {{"240315", true, "100,00", "KAYIP OLMAYAN TAHSILAT"}, {"240315", false, "50", "KAYIP"}},
                             "240315C50,00")},
         "Kontrol gerekli", 1,
         "B-122|1 satır okunamadığı için atlandı; bakiye farkı bundan kaynaklanabilir\n",
         "açılış + net hareket = 10000 kuruş, ekstre kapanışı 5000 kuruş",
         {{"KAYIP OLMAYAN TAHSILAT", 0}}},
        {"üç hesaplı OFX, iki para birimi",
         {},
         {"uc-hesap.ofx", "OFXHEADER:100\n<OFX><BANKMSGSRSV1>" +
                              ofx_ekstresi("STMTRS", "TRY", "TR10 0001", "-40.00", "OFX TL GIDER") +
                              ofx_ekstresi("STMTRS", "TRY", "TR10 0002", "80.00", "OFX TL GELIR") +
                              "</BANKMSGSRSV1><CREDITCARDMSGSRSV1>" +
                              ofx_ekstresi("CCSTMTRS", "USD", "4111 KART", "-25.00", "OFX KART HARCAMA") +
                              "</CREDITCARDMSGSRSV1></OFX>"},
         "Kontrol gerekli", 3,
         "|dövizli ekstre (4111 KART: USD): hareketler TL karşılığı olmadan kaydedilmez\n", "",
         {{"OFX TL GIDER", 0}, {"OFX KART HARCAMA", 0}}},
        {"başlık satırları olan banka CSV'si",
         {},
         {"baslikli.csv", w1254("ÖRNEK BANKASI A.Ş., Kadıköy Şubesi\nHesap No: " + iban_k +
                                ", Vadesiz TL\nDönem: 01.03.2024 - 31.03.2024, Müşteri: ACME\n\n"
                                "İşlem Tarihi;Açıklama;Tutar;Bakiye\n21.03.2024;BASLIKLI TAHSILAT;1.500,00;1.500,00\n"
                                "22.03.2024;BASLIKLI KIRA;-700,00;800,00\n")},
         "Hazır", 2, "", "",
         {{"BASLIKLI TAHSILAT", 2}, {"BASLIKLI KIRA", 2}}},
        {"aynı hareket iki belgede saklanır",
         {{"ayni-1.sta", mt940("A1", iban_k, "240318C1000,00", {{"240318", false, "640,00", "AIDAT ODEMESI MART"}},
                               "240318C360,00")}},
         {"ayni-2.sta", mt940("A2", iban_k, "240318C1000,00", {{"240318", false, "640,00", "Aidat Ödemesi Mart"}},
                              "240318C360,00")},
         "Kontrol gerekli", 1,
         "B-045|aynı hareket 'ayni-1.sta' belgesinde de kayıtlı, iki kez fişe girer; inceleme gerekli: 2024-03-18 "
         "640,00 çıkış AIDAT ODEMESI MART <> 2024-03-18 640,00 çıkış Aidat Ödemesi Mart\n",
         "", {{"AIDAT ODEMESI MART", 2}, {"Aidat Ödemesi Mart", 0}}},
    };

    std::map<std::string, std::string> idler;
    for (const auto& d : durumlar) {
        SCOPED_TRACE(d.ad);
        for (const auto& dosya : d.onceki) {
            const auto i = tara({dosya});
            // An earlier file that is not ready would spoil the premise of the row and the export
            // counts, so the whole test stops.
            ASSERT_EQ(durum(i.at(dosya.first)).first, "Hazır") << durum(i.at(dosya.first)).second;
        }
        // Must come between the earlier scans and the file under test, because it may rewrite or
        // check the stored identities that the next scan compares against.
        if (d.hazirla) d.hazirla();
        const std::string id = tara({d.dosya}).at(d.dosya.first);
        idler[d.ad] = id;
        EXPECT_EQ(durum(id).first, d.durum) << durum(id).second;
        EXPECT_EQ(tek("select count(*) from ekstre_hareket where belge_id = '" + id + "'"),
                  std::to_string(d.saklanan) + "\n");
        // Compared as a whole, so one blocking finding too many fails the row, and an empty
        // expectation means that nothing may block.
        EXPECT_EQ(tek("select kural, mesaj from baglama_bulgu where engeller = 1 and belge_id = '" + id + "' order by tur, sira"),
                  d.engelleyen);
        // Here a fragment is enough, since a document may carry other findings that do not block.
        if (!d.bulguda.empty())
            EXPECT_NE(tek("select mesaj from baglama_bulgu where belge_id = '" + id + "'").find(d.bulguda), std::string::npos)
                << tek("select mesaj from baglama_bulgu where belge_id = '" + id + "'");
    }

    // The export of every ready document: each movement once, as one voucher of two lines.
    auto y = c.get("/api/fis-disa-aktar?bicim=notr-csv&isaretle=hayir");
    ASSERT_EQ(y.durum, 200) << y.govde;
    // Runs after every scan because the export covers the whole store: a movement exported from
    // two documents would show 4 lines instead of 2.
    for (const auto& d : durumlar) {
        SCOPED_TRACE(d.ad);
        // A text is counted anywhere in the export, so no description in the table may contain
        // another row's text. Spelling counts too: "AIDAT ODEMESI MART" appears twice through the
        // first file, "Aidat Ödemesi Mart" not at all, as its document is held back.
        for (const auto& [metin, n] : d.aktarim) {
            int bulunan = 0;
            for (std::size_t k = y.govde.find(metin); k != std::string::npos; k = y.govde.find(metin, k + 1)) ++bulunan;
            EXPECT_EQ(bulunan, n) << metin;
        }
    }
}

}  // namespace

namespace {

// A movement text of 30 MiB is stored cut to 4,096 bytes at a character boundary, with a
// finding that says so; its identity is built from the whole text, so the same movement in
// another file is recognised, and one that differs only after the cut is not.
TEST_F(Ekstre, UzunAciklamaKesilirKimlikTamMetinden) {
    std::string uzun(1 + (30u << 20), 'a');  // "a" and then "ş" (C5 9F) to 30 MiB
    // The single "a" puts each two-byte letter at an odd offset, so one starts at 4095 and a cut
    // at 4096 would split it. What remains is 1 + 2047 x 2 = 4095 bytes, or 2048 characters. The
    // total length is odd, so i + 1 stays inside the text.
    for (std::size_t i = 1; i < uzun.size(); i += 2) {
        uzun[i] = '\xC5';
        uzun[i + 1] = '\x9F';
    }
    // Account, date and amount are the same for every file, so apart from the reference only the
    // description can tell two movements apart.
    const auto dosya = [&](const std::string& ref, const std::string& metin) {
        return mt940(ref, kIbanA, "240301C0,00", {{"240305", true, "100,00", metin}}, "240305C100,00");
    };
    const std::string id = tara({{"uzun.sta", dosya("U1", uzun)}}).at("uzun.sta");
    EXPECT_NE(durum(id).first, "Mükerrer");
    // Byte 4,096 is inside a two-byte letter: 4,095 bytes are kept.
    EXPECT_EQ(tek("select length(cast(aciklama as blob)), aciklama = substr('" + uzun.substr(0, 8000) +
                  "', 1, 2048) from ekstre_hareket where belge_id = '" + id + "'"),
              "4095|1\n");
    // This finding has no rule code, so its line begins with the separator, and engeller 0 shows
    // that a shortened text does not block.
    EXPECT_EQ(bulgular(id, "okuma"), "|uyari|0|1 hareketin açıklaması 4096 bayttan uzun: ilk 4096 baytı saklandı\n");
    // The database staying under 16 MiB shows that the 30 MiB text was not kept whole in some
    // other table.
    EXPECT_LT(std::filesystem::file_size(ajan.klasor() / "ajan.db"), 16u << 20);

    const std::string ayni = tara({{"ayni.sta", dosya("U2", uzun)}}).at("ayni.sta");
    EXPECT_EQ(durum(ayni), std::make_pair(std::string("Mükerrer"),
                                          std::string("Mükerrer ekstre: 1 hareketin tümü daha önce alınmış, yeni hareket yok")));
    std::string sonu_farkli = uzun;
    // Changes just the very last byte, far beyond the cut, so the stored text would be the same as
    // before and only an identity taken from the full text can differ.
    sonu_farkli.back() = 'b';
    const std::string farkli = tara({{"farkli.sta", dosya("U3", sonu_farkli)}}).at("farkli.sta");
    EXPECT_NE(durum(farkli).first, "Mükerrer");
    EXPECT_EQ(tek("select count(*) from ekstre_hareket where belge_id = '" + farkli + "'"), "1\n");
}

}  // namespace

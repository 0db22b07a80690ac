// The Zirve write endpoints over HTTP: a purchase e-invoice scanned from a folder, approved,
// the firm's schema approved, previewed and written into the in-memory Zirve; repeated,
// undone, changed, written twice at once.
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "ortak/test_ajan.hpp"
#include "ortak/ubl_uret.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The same number is stored as the tax number of ACME and printed as the buyer on each invoice,
// which is what makes the scanned invoice a purchase of that firm.
const std::string kFirmaVkn = gecerli_vkn("314159265");

// The tests follow one path: approve a document, approve the firm's schema, preview to get the
// plan digest, then write with that digest. Leaving out a step makes the write stop with its own
// code.
class ZirveYazUclari : public ::testing::Test {
protected:
    // The agent already exists when these variables are set, and a later test switches writing off
    // between two requests, so the switch is read per request. The spaces in " 1 " check trimming.
    // The closed period 2023-12 ends before the invoice's period, 2024-03.
    void SetUp() override {
        ::setenv("TOLVA_ZIRVE_YAZMA", " 1 ", 1);
        ::setenv("TOLVA_ZIRVE_OZKOD", "ZRV", 1);
        ::setenv("TOLVA_ZIRVE_YAZMA_KULLANICI", "yazar", 1);
        ::setenv("TOLVA_ZIRVE_YAZMA_PAROLA", "cok-gizli-parola", 1);
        ::setenv("TOLVA_ZIRVE_EDEFTER_KAPALI", "2023-12", 1);
        ::setenv("TOLVA_ZIRVE_BEYANNAME_VERILMIS", "", 1);
        {
            // This login is for reading. Writing uses the separate user and password from the
            // environment.
            auto z = ajan.durum().zirve->kilitle();
            **z = ajan::ZirveAyar{"sql01", "ZIRVE2024", "okur", "okur-parola"};
        }
        // These are the three accounts an ordinary invoice posts to. The bank payment test adds
        // 102 itself.
        ajan.zirve().hesplan = {{"770", "E"}, {"191", "E"}, {"320", "E"}};
        ajan.sql("insert into firma (kod, ad, olusturma) values ('ACME', 'Acme', '2024-01-01T00:00:00Z')");
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a variable left set would leak into
        // later tests of the same binary.
        for (const char* d : {"TOLVA_ZIRVE_YAZMA", "TOLVA_ZIRVE_OZKOD", "TOLVA_ZIRVE_YAZMA_KULLANICI",
                              "TOLVA_ZIRVE_YAZMA_PAROLA", "TOLVA_ZIRVE_EDEFTER_KAPALI", "TOLVA_ZIRVE_BEYANNAME_VERILMIS"})
            ::unsetenv(d);
    }

    // Returns the first column of the first row. "(yok)" covers no row, a statement that fails to
    // prepare and a step that fails, so a typo in the SQL looks like an empty result.
    std::string tek(const std::string& sql) {
        return ajan.depoda([&](db::Baglanti& b) {
            auto k = b.hazirla(sql);
            auto r = k ? k->adim() : Sonuc<bool, std::string>(hata(std::string("x")));
            return r && *r ? k->metin(0) : std::string("(yok)");
        });
    }

    // A purchase invoice of the firm ACME, scanned, read and approved; its document id.
    std::string onayli_belge(const std::string& no = "ALS2024000000001") {
        // "Or replace" lets a test call this helper more than once.
        ajan.sql("insert or replace into ayar (anahtar, deger) values ('firma_vkn.ACME', '" + kFirmaVkn + "')");
        // The item is given account 770 before the scan. The invoice line below uses the same item
        // name, and that is how its cost ends up on 770.
        EXPECT_EQ(c.post_json("/api/kalem", R"({"kalem":"A4 Kağıt","hesap":"770"})").durum, 200);
        UblFaturasi f;
        f.no = no;
        f.alici_vkn = kFirmaVkn;
        // Net 25000 kuruş at 20 percent adds 5000 of VAT, 30000 in total. The later checks expect
        // 250.00 on account 770 and 300.00 on 320.
        f.satirlar = {{"A4 Kağıt", 25000, 20}};
        const fs::path yol = kaynak.yol() / (no + ".xml");
        std::ofstream(yol, std::ios::binary) << ubl_metni(f);
        // The firm is stored as ACME and sent as "acme", so the lookup must ignore case.
        auto t = c.post_json("/api/tara", json{{"klasor", kaynak.yol().string()}, {"firma", "acme"}}.dump());
        EXPECT_EQ(t.durum, 200) << t.govde;
        std::string id;
        // The scan is processed in the background, so the document is polled until it reaches
        // "Hazır". 3000 rounds of 10 milliseconds allow at least 30 seconds before the check below
        // fails.
        for (int i = 0; i < 3000 && id.empty(); ++i) {
            id = tek("select id from belge where dosya_adi = '" + no + ".xml' and durum = 'Hazır'");
            if (id == "(yok)") id.clear();
            if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(id.empty()) << tek("select durum || ' ' || ozet from belge");
        auto o = c.post_json("/api/belge/" + id + "/onay", R"({"islem":"onayla"})");
        EXPECT_EQ(o.durum, 200) << o.govde;
        return id;
    }
    // Fetches the live fingerprint and sends the same value back as approved. A failed assertion
    // here leaves only this helper; the calling test carries on.
    void semayi_onayla(const std::string& firma = "ACME") {
        const std::string iz = c.get("/api/zirve/parmak-izi?firma=" + firma).json()["canli_iz"];
        auto y = c.post_json("/api/zirve/parmak-izi/onayla", json{{"firma", firma}, {"canli_iz", iz}, {"onay", true}}.dump());
        ASSERT_EQ(y.durum, 200) << y.govde;
    }
    // A blocked plan is still a 200 reply, with the reasons listed under "bulgular". Callers pass
    // extra body fields in ek.
    json onizle(const std::string& id, json ek = json::object()) {
        ek["belge_id"] = id;
        auto y = c.post_json("/api/zirve/yaz-onizle", ek.dump());
        EXPECT_EQ(y.durum, 200) << y.govde;
        return y.json();
    }
    // Returns the raw response because refusals differ in status: 403, 409 or 422. The digest must
    // come from a preview of the same content, since any difference gives another plan.
    HttpYaniti yaz(const std::string& id, const std::string& ozet, json ek = json::object()) {
        ek["belge_id"] = id;
        ek["plan_ozeti"] = ozet;
        ek["onay"] = true;
        return c.post_json("/api/zirve/yaz", ek.dump());
    }
    std::string belge_durumu(const std::string& id) {
        return tek("select durum from belge where id = '" + id + "'");
    }
    // The fake's tables are changed by the agent's request handling, so they are read under the
    // fake's own mutex.
    std::size_t fis_sayisi() {
        std::lock_guard<std::mutex> l(ajan.zirve().kilit());
        return ajan.zirve().fisbil.size();
    }

    TestAjani ajan;
    GeciciKlasor kaynak;
    HttpIstemci c = ajan.istemci();
};

TEST_F(ZirveYazUclari, AnaYol) {
    const std::string id = onayli_belge();
    // Without an approved schema the write is refused, the preview shows why.
    const json ilk = onizle(id);
    EXPECT_EQ(ilk["yazilabilir"], false);
    ASSERT_EQ(ilk["bulgular"].size(), 1u) << ilk.dump();
    EXPECT_EQ(ilk["bulgular"][0]["kod"], "SEMA-ONAYI-YOK");
    // A blocked plan still has a digest. Sending the right one shows that the refusal comes from
    // the gates, not from a mismatch.
    auto red = yaz(id, ilk["plan_ozeti"]);
    EXPECT_EQ(red.durum, 409);
    EXPECT_EQ(red.json()["kod"], "KAPILAR");
    EXPECT_EQ(red.json()["kodlar"], json::array({"SEMA-ONAYI-YOK"}));

    semayi_onayla();
    const json o = onizle(id);
    EXPECT_EQ(o["durum"], "onizleme");
    EXPECT_EQ(o["yazilabilir"], true) << o.dump();
    EXPECT_EQ(o["bulgular"], json::array());
    EXPECT_EQ(o["sunucu_plani"], true);
    EXPECT_EQ(o["yazma_acik"], true);
    EXPECT_EQ(o["donem"], "2024-03");
    EXPECT_EQ(o["mevcut_fis_no"], nullptr);
    // The three lines are 770 with 250.00 and 191 with 50.00 as debits, and 320 with 300.00 as
    // credit, so the debit total is 300.00.
    EXPECT_EQ(o["satir_sayisi"], 3);
    EXPECT_EQ(o["borc_toplam"], "300.00");
    EXPECT_NE(o["dogrulama_notu"].get<std::string>().find("ZIRVE-DOGRULAMA.md"), std::string::npos);
    const std::string ozet = o["plan_ozeti"];
    EXPECT_EQ(onizle(id)["plan_ozeti"], ozet);  // the same body gives the same digest

    // A write whose ETTN differs from the preview's is another plan.
    auto farkli = yaz(id, ozet, {{"ettn", "f0e1d2c3-0000-4000-8000-000000000000"}});
    EXPECT_EQ(farkli.durum, 409);
    EXPECT_EQ(farkli.json()["kod"], "OZET-UYUSMUYOR");
    EXPECT_EQ(yaz(id, "").json()["kod"], "OZET-YOK");
    // None of the three refused writes so far left a voucher behind.
    EXPECT_EQ(fis_sayisi(), 0u);

    auto y = yaz(id, ozet);
    ASSERT_EQ(y.durum, 200) << y.govde;
    // The refused writes did not use up a voucher number or count as attempts: the number is the
    // first one and "deneme" is 1.
    EXPECT_EQ(y.json(), (json{{"durum", "yazildi"}, {"fis_no", "000000001"}, {"satir_sayisi", 3}, {"tekrar", false},
                              {"kurtarildi", false}, {"uyarilar", json::array()}, {"deneme", 1}}));
    {
        std::lock_guard<std::mutex> l(ajan.zirve().kilit());
        ASSERT_EQ(ajan.zirve().fisbil.size(), 1u);
        ASSERT_EQ(ajan.zirve().yevmiye.size(), 3u);
        EXPECT_EQ(ajan.zirve().yevmiye[0].gmkod, "770");
        EXPECT_EQ(ajan.zirve().yevmiye[0].borclu, 25000);
        EXPECT_EQ(ajan.zirve().yevmiye[2].gmkod, "320");
        EXPECT_EQ(ajan.zirve().yevmiye[2].alacakli, 30000);
        EXPECT_EQ(ajan.zirve().yevmiye[2].evrakno, "ALS2024000000001");
    }
    // One successful write shows up in three local places: the write journal, the transfer record
    // and the state of the document.
    EXPECT_EQ(tek("select durum || ' ' || fis_no from zirve_yazim where belge_id = '" + id + "'"), "yazildi 000000001");
    EXPECT_EQ(tek("select count(*) from aktarim where belge_id = '" + id + "' and hedef = 'zirve'"), "1");
    EXPECT_EQ(belge_durumu(id), "Aktarıldı");

    // Again: the transferred document stops at the transfer gate; nothing is written. (The
    // journal's own answer shows after an undo, below.)
    auto t = yaz(id, ozet);
    EXPECT_EQ(t.durum, 409) << t.govde;
    EXPECT_EQ(t.json()["kod"], "ONAY-KAPISI");
    EXPECT_EQ(fis_sayisi(), 1u);
    // The password of the write login is in no reply and no journal note.
    for (const auto& g : {ilk.dump(), o.dump(), red.govde, y.govde})
        EXPECT_EQ(g.find("cok-gizli-parola"), std::string::npos);
}

TEST_F(ZirveYazUclari, GeriAlinanBelge) {
    const std::string id = onayli_belge();
    semayi_onayla();
    const std::string ozet = onizle(id)["plan_ozeti"];
    ASSERT_EQ(yaz(id, ozet).durum, 200);
    // Undoing changes the agent's side only. The voucher stays in Zirve, which is why the count at
    // the end of this test is still 1.
    auto geri = c.post_json("/api/belge/" + id + "/onay", R"({"islem":"geri_al","neden":"hatalı hesap"})");
    ASSERT_EQ(geri.durum, 200) << geri.govde;
    // The undone document has to be approved again, or the write would stop at the approval gate.
    ASSERT_EQ(c.post_json("/api/belge/" + id + "/onay", R"({"islem":"onayla"})").durum, 200);

    // The same plan: answered from the journal and recorded again.
    auto ayni = yaz(id, ozet);
    // The digest equals the one already in the journal, so the reply is a success marked as a
    // repeat, and no second voucher is written.
    ASSERT_EQ(ayni.durum, 200) << ayni.govde;
    EXPECT_EQ(ayni.json()["tekrar"], true);
    EXPECT_EQ(belge_durumu(id), "Aktarıldı");

    // A changed plan (another account for the item) is refused while Zirve keeps the old voucher.
    ASSERT_EQ(c.post_json("/api/belge/" + id + "/onay", R"({"islem":"geri_al","neden":"hesap"})").durum, 200);
    // The account is changed both on the item and on the stored line so that the plan really
    // differs. 191 is a known account, which leaves the duplicate as the only finding.
    ajan.sql("update belge_kalem set hesap = '191' where belge_id = '" + id + "'");
    ajan.sql("update belge_satir set hesap = '191' where belge_id = '" + id + "' and hesap = '770'");
    ASSERT_EQ(c.post_json("/api/belge/" + id + "/onay", R"({"islem":"onayla"})").durum, 200);
    const json o = onizle(id);
    // Guards the test itself: with an unchanged digest, the write below would be answered as a
    // repeat and prove nothing about duplicates.
    ASSERT_NE(o["plan_ozeti"], ozet) << "plan değişmedi";
    EXPECT_EQ(o["yazilabilir"], false);
    EXPECT_EQ(o["mevcut_fis_no"], "000000001");
    ASSERT_EQ(o["bulgular"].size(), 1u);
    EXPECT_EQ(o["bulgular"][0]["kod"], "MUKERRER");
    auto red = yaz(id, o["plan_ozeti"]);
    // A duplicate is a 422, while the gate and digest refusals in this file are 409. The document
    // keeps its approved state, as checked below.
    EXPECT_EQ(red.durum, 422);
    EXPECT_EQ(red.json()["kod"], "MUKERRER");
    EXPECT_EQ(red.json()["mesaj"],
              "mükerrer: bu belge için fiş daha önce başka bir planla yazılmış; Zirve'deki fiş orada ele alınmadan "
              "yeniden yazılmaz (fiş 000000001)");
    EXPECT_EQ(belge_durumu(id), "Onaylandı");
    EXPECT_EQ(fis_sayisi(), 1u);
}

TEST_F(ZirveYazUclari, AyniAndaIkiYazim) {
    const std::string id = onayli_belge();
    semayi_onayla();
    const std::string ozet = onizle(id)["plan_ozeti"];
    // The vector has its full size before the threads start, so each one writes its own element
    // and no lock is needed. The values are read only after both joins.
    std::vector<int> durumlar(2);
    std::vector<std::thread> is;
    for (int i = 0; i < 2; ++i)
        is.emplace_back([&, i] { durumlar[i] = ajan.istemci().post_json("/api/zirve/yaz", json{{"belge_id", id}, {"plan_ozeti", ozet}, {"onay", true}}.dump()).durum; });
    for (auto& t : is) t.join();
    // Which request wins is left open, and so is the loser's status. What must hold is one
    // voucher, one number in the journal and one transfer record.
    EXPECT_TRUE(durumlar[0] == 200 || durumlar[1] == 200);
    EXPECT_EQ(fis_sayisi(), 1u);
    EXPECT_EQ(tek("select fis_no from zirve_yazim where belge_id = '" + id + "'"), "000000001");
    EXPECT_EQ(tek("select count(*) from aktarim where belge_id = '" + id + "'"), "1");
}

// Stored lines that pay the invoice from the bank (770, 191, 102): the plan carries the
// seller's tax number, which the writer puts on no line: two writes at once, and the retry after an uncertain commit, still leave one
// voucher each.
TEST_F(ZirveYazUclari, VergiNoSatirdaYokkenTekFis) {
    // Account 102 takes the credit in this test, so it joins the chart of accounts first.
    ajan.zirve().hesplan.push_back({"102", "E"});
    auto carisiz = [&](const std::string& no) {
        const std::string id = onayli_belge(no);
        // The lines balance: 25000 and 5000 in debit against 30000 in credit. With the bank in
        // place of the seller's account 320, no line refers to the seller.
        ajan.sql("insert into belge_satir (belge_id, sira, hesap, borc_kurus, alacak_kurus, aciklama) values ('" + id +
                 "', 1, '770', 25000, 0, 'A4 Kağıt'), ('" + id + "', 2, '191', 5000, 0, 'KDV'), ('" + id +
                 "', 3, '102', 0, 30000, 'banka')");
        return id;
    };
    const std::string a = carisiz("ALS2024000000001");
    semayi_onayla();
    const json o = onizle(a);
    ASSERT_EQ(o["yazilabilir"], true) << o.dump();
    std::vector<HttpYaniti> yanitlar(2);
    std::vector<std::thread> is;
    for (int i = 0; i < 2; ++i) is.emplace_back([&, i] { yanitlar[i] = yaz(a, o["plan_ozeti"]); });
    for (auto& t : is) t.join();
    // The loser may be answered as a repeat with 200, or refused as a duplicate or at the approval
    // gate. Hence at least one success is expected, not exactly one.
    int yazilan = 0;
    for (const auto& y : yanitlar) {
        if (y.durum == 200) ++yazilan;
        else EXPECT_TRUE(y.json()["kod"] == "MUKERRER" || y.json()["kod"] == "ONAY-KAPISI") << y.govde;
    }
    EXPECT_GE(yazilan, 1);
    EXPECT_EQ(fis_sayisi(), 1u);
    {
        std::lock_guard<std::mutex> l(ajan.zirve().kilit());
        // Confirms the premise of the test: the voucher's lines hold no tax number, so a search by
        // that number alone could not find it.
        for (const auto& y : ajan.zirve().yevmiye) EXPECT_EQ(y.vergino, "") << y.gmkod;
    }
    // Looks for a voucher search that did send a non-empty tax number as its second parameter,
    // which shows that the plan carried one although the lines do not.
    bool vergili_arama = false;
    for (const auto& [sql, p] : ajan.zirve().ifadeler())
        if (sql.starts_with("SELECT DISTINCT") && p.size() == 2 && !p[1].metin.empty()) vergili_arama = true;
    EXPECT_TRUE(vergili_arama);

    const std::string b = carisiz("ALS2024000000002");
    const std::string ozet = onizle(b)["plan_ozeti"];
    // The fault leaves the writer without a clear answer to its commit. It must report that
    // uncertainty as a 409 instead of claiming success or failure.
    ajan.zirve().ariza.commit_kayip = true;
    auto belirsiz = yaz(b, ozet);
    EXPECT_EQ(belirsiz.durum, 409) << belirsiz.govde;
    EXPECT_EQ(belirsiz.json()["kod"], "COMMIT-BELIRSIZ");
    ajan.zirve().ariza.commit_kayip = false;
    // The retry uses the same digest. "kurtarildi" is true here and false after an ordinary write,
    // and the total of two vouchers shows that the retry added no extra one.
    auto kurtarilan = yaz(b, ozet);
    ASSERT_EQ(kurtarilan.durum, 200) << kurtarilan.govde;
    EXPECT_EQ(kurtarilan.json()["kurtarildi"], true);
    EXPECT_EQ(kurtarilan.json()["fis_no"], "000000002");
    EXPECT_EQ(fis_sayisi(), 2u);
}

TEST_F(ZirveYazUclari, AnahtarVeIstekHatalari) {
    const std::string id = onayli_belge();
    semayi_onayla();
    const json o = onizle(id);
    ::setenv("TOLVA_ZIRVE_YAZMA", "true", 1);
    auto kapali = yaz(id, o["plan_ozeti"]);
    EXPECT_EQ(kapali.durum, 403);
    EXPECT_EQ(kapali.json()["kod"], "YAZMA-KAPALI");
    EXPECT_EQ(onizle(id)["yazma_acik"], false);
    // The switch is not a finding about the plan: the preview still calls it writable and reports
    // the closed switch separately in "yazma_acik". Only the write itself is refused, with 403.
    EXPECT_EQ(onizle(id)["yazilabilir"], true);
    ::setenv("TOLVA_ZIRVE_YAZMA", "1", 1);

    // A null mesaj means that only the status is checked.
    struct Durum { json govde; const char* yol; int durum; const char* mesaj; };
    // Voucher indexes start at 0, so with one voucher index 1 is already out of range. Negative,
    // fractional, text and very large indexes get the shorter message without a voucher count. A
    // blank belge_id counts as absent. A debit of 10 with no credit is well formed but fails the
    // balance gate. The write endpoint takes no lines from the client at all.
    const Durum durumlar[] = {
        {{{"belge_id", id}, {"fis", 1}}, "/api/zirve/yaz-onizle", 200, "yazım planı geçersiz: bu belgede 1 fiş var; fis sırası geçersiz"},
        {{{"belge_id", id}, {"fis", -1}}, "/api/zirve/yaz-onizle", 200, "yazım planı geçersiz: fis sırası geçersiz"},
        {{{"belge_id", id}, {"fis", 1.5}}, "/api/zirve/yaz-onizle", 200, "yazım planı geçersiz: fis sırası geçersiz"},
        {{{"belge_id", id}, {"fis", "1"}}, "/api/zirve/yaz-onizle", 200, "yazım planı geçersiz: fis sırası geçersiz"},
        {{{"belge_id", id}, {"fis", 10000}}, "/api/zirve/yaz-onizle", 200, "yazım planı geçersiz: fis sırası geçersiz"},
        {{{"belge_id", " "}}, "/api/zirve/yaz-onizle", 200, "yazım planı geçersiz: belge_id gerekli"},
        {{{"satirlar", 5}}, "/api/zirve/yaz-onizle", 200, "yazım planı geçersiz: satirlar dizisi gerekli"},
        {{{"satirlar", {{{"borc", "1"}}}}}, "/api/zirve/yaz-onizle", 200, "yazım planı geçersiz: her satırda hesap gerekli"},
        {{{"satirlar", {{{"hesap", "770"}, {"borc", "-1"}}}}}, "/api/zirve/yaz-onizle", 200, "yazım planı geçersiz: borç: tutar negatif olamaz"},
        {{{"satirlar", {{{"hesap", "770"}, {"borc", "10"}}}}}, "/api/zirve/yaz-onizle", 200, "kapı engeli: DENGE: borç ve alacak eşit değil"},
        {{{"satirlar", {{{"hesap", "770"}, {"borc", "10"}}}}, {"plan_ozeti", "x"}}, "/api/zirve/yaz", 422,
         "yazım planı geçersiz: yazma isteğinde istemci satırları kabul edilmez; plan sunucuda belge_id ile üretilir"},
        {{{"belge_id", "yok"}, {"plan_ozeti", "x"}}, "/api/zirve/yaz", 422, nullptr},
    };
    for (const auto& d : durumlar) {
        auto y = c.post_json(d.yol, d.govde.dump());
        EXPECT_EQ(y.durum, d.durum) << d.govde.dump();
        const json j = y.json();
        if (!d.mesaj) continue;
        // Previews report a bad request as their single finding, while the write endpoint puts the
        // same kind of text in "mesaj".
        if (d.durum == 200) {
            EXPECT_EQ(j["yazilabilir"], false);
            ASSERT_EQ(j["bulgular"].size(), 1u) << j.dump();
            EXPECT_EQ(j["bulgular"][0]["mesaj"], d.mesaj) << d.govde.dump();
        } else {
            EXPECT_EQ(j["mesaj"], d.mesaj);
        }
    }
    // Hand-written lines preview without any document.
    auto el = c.post_json("/api/zirve/yaz-onizle",
                          R"({"satirlar":[{"hesap":"770","borc":"10"},{"hesap":"320","alacak":"10"}],"tarih":"2024-03-01","aciklama":"el","evrak_no":"E-9"})");
    // The plan came from the request body, so it is not marked as a server plan and can only be
    // previewed.
    EXPECT_EQ(el.json()["sunucu_plani"], false);
    EXPECT_EQ(el.json()["tarih"], "2024-03-01");
    // Neither the bad requests nor the previews may leave a voucher.
    EXPECT_EQ(fis_sayisi(), 0u);
}

TEST_F(ZirveYazUclari, YalnizBuBilgisayardan) {
    ajan.es_adresi("192.168.1.20");
    {
        auto slot = ajan.durum().eslesme->kilitle();
        **slot = ajan::EslesmeJetonu{"000042", zaman::saat().simdi() + std::chrono::minutes(30)};
    }
    auto uzak = ajan.istemci();
    // The document "x" does not exist, yet the reply is 403 and not the 422 that a local write
    // gets for an unknown id. The address is checked before the document is looked up.
    for (const char* yol : {"/api/zirve/yaz-onizle", "/api/zirve/yaz"}) {
        auto y = uzak.post_json(yol, R"({"belge_id":"x"})", {{"x-tolva-jeton", "000042"}});
        EXPECT_EQ(y.durum, 403) << yol;
        EXPECT_EQ(y.hata(), "entegrasyon işlemleri yalnız bu bilgisayardan yapılabilir");
    }
}

}  // namespace
}  // namespace tolva::test

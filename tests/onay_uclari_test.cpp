// The approval routes through the real frame on loopback, against the agent's real store.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "onay/onay_akisi.hpp"
#include "ortak/depo.hpp"
#include "ortak/test_ajan.hpp"
#include "ortak/yardimci.hpp"

using namespace tolva;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The client is built from the agent in a member initializer, so ajan must stay declared before
// istemci. Requests go through the HTTP helpers, while test data and checks go straight to the
// store, which lets a test compare an answer with the rows behind it.
class OnayUclari : public ::testing::Test {
protected:
    test::TestAjani ajan;
    test::HttpIstemci istemci = ajan.istemci();

    // Hands the callable to the agent and passes its result on. belge returns a dummy 0 from its
    // lambda, and that value is dropped.
    template <class F>
    auto depoda(F f) { return ajan.depoda(f); }
    void sql(const std::string& metin) { ajan.sql(metin); }
    void belge(const std::string& id, const std::string& durum) {
        depoda([&](db::Baglanti& b) {
            test::belge_yaz(b, {.id = id, .durum = durum});
            return 0;
        });
    }
    std::vector<std::string> satirlar(const std::string& metin) {
        return depoda([&](db::Baglanti& b) { return test::sorgu_satirlari(b, metin); });
    }
    // The id is pasted into the SQL text, so it must contain no quote. A missing document makes
    // at(0) throw, which fails the test instead of reading as an empty status.
    std::string durum(const std::string& id) { return satirlar("select durum from belge where id = '" + id + "'").at(0); }
    // Ordered by id so that tests can compare the whole list: an extra row fails them just as a
    // missing or misplaced one does.
    std::vector<std::string> onay_gunlugu() { return satirlar("select mesaj from gunluk where tur = 'onay' order by id"); }

    // The id goes into the path as it is, without URL escaping, so callers pass ids that can stand
    // in a path.
    test::HttpYaniti onay(const std::string& id, const std::string& govde) {
        return istemci.post_json("/api/belge/" + id + "/onay", govde);
    }
    test::HttpYaniti toplu(const std::string& govde) { return istemci.post_json("/api/belgeler/toplu-onay", govde); }
    test::HttpYaniti ayar_yaz(const std::string& govde) { return istemci.json_gonder("PUT", "/api/onay-ayari", govde); }
};

// Walks documents through approve, reject and take back, one request at a time, then checks that
// history and log hold just the accepted changes.
TEST_F(OnayUclari, TekIslemlerVeReddedilenGecisler) {
    belge("a", "Hazır");
    belge("z", "Zirve'ye yazıldı");
    // Written straight into the store, because "hazir" is no status the routes know. It serves the
    // 500 case in the table below.
    belge("bozuk", "hazir");
    // Approved before a voucher line on "999" held a document back.
    depoda([&](db::Baglanti& b) {
        // The item's 10000 and 2000 equal the header's amounts, so the totals agree and account
        // "999" is what holds the document back once its approval is undone.
        test::belge_yaz(b, {.id = "k", .durum = "Onaylandı", .firma = "", .ozet = "KLM2024000000001 · 1/1 kalem eşleşti"});
        test::tutar_yaz(b, "k", 10000, 2000, 12000);
        test::kalem_yaz(b, "k", "toner", "999", 10000, 2000);
        return 0;
    });

    // In the raw string \n is a JSON escape, so the server receives a real newline. The answer
    // says "onayla", which shows that the operation is trimmed. Case is not folded: "Onayla" gets
    // a 400 below.
    auto y = onay("a", R"({"islem":" onayla\n"})");
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.json(), json::parse(R"({"belge_id":"a","degisti":true,"durum":"Onaylandı","islem":"onayla",
                                        "onaylayan":"Yerel kullanıcı","onceki":"Hazır"})"));

    struct Durum {
        const char* id;
        const char* govde;
        int durum;
        const char* beklenen;  // `hata` of a refusal, or the status after for 200
    };
    const std::string uzun_neden = R"({"islem":"geri_al","neden":")" + std::string(600, 'n') + R"("})";
    // The rows run in order and those for "a" build on each other: Onaylandı, back to Hazır, then
    // Reddedildi, then Kontrol gerekli. Moving or inserting a row changes what the later ones
    // should expect. The two rows for "yok" also fix the order of the checks: a missing reason is
    // answered with 400 before the document is looked up, while with nothing wrong in the body the
    // answer is 404.
    const Durum durumlar[] = {
        {"a", R"({"islem":"onayla"})", 200, "Onaylandı"},  // already approved: nothing written
        {"a", R"({"islem":"reddet","neden":"x"})", 409,
         "'Onaylandı' durumundaki belge reddedilemez; onaylı belge önce geri alınmalı"},
        {"a", R"({"islem":"geri_al","neden":" \n\t "})", 400, "bu işlem için neden yazılmalı"},
        {"a", R"({"islem":"geri_al","neden":"tutar yanlış"})", 200, "Hazır"},
        {"a", R"({"islem":"reddet","neden":null})", 400, "bu işlem için neden yazılmalı"},
        {"a", R"({"islem":"reddet","neden":"\u0001 mükerrer"})", 200, "Reddedildi"},
        {"a", uzun_neden.c_str(), 200, "Kontrol gerekli"},
        {"a", R"({"islem":"Onayla"})", 400, "işlem onayla, reddet ya da geri_al olmalı"},
        {"a.b", R"({"islem":"onayla"})", 400, "belge kimliği geçersiz"},
        {"yok", R"({"islem":"onayla"})", 404, "belge bulunamadı"},
        {"yok", R"({"islem":"reddet"})", 400, "bu işlem için neden yazılmalı"},
        {"z", R"({"islem":"geri_al","neden":"x"})", 409, "'Zirve'ye yazıldı' durumundaki belge geri alınamaz"},
        {"bozuk", R"({"islem":"reddet","neden":"x"})", 500, "tanınmayan belge durumu: hazir"},
        // taken back, a voucher that cannot leave does not become "Hazır"
        {"k", R"({"islem":"geri_al","neden":"hesap yanlış"})", 200, "Kontrol gerekli"},
    };
    for (const auto& d : durumlar) {
        auto r = onay(d.id, d.govde);
        // A wrong status ends the test here, since the following rows would start from a state
        // they do not expect.
        ASSERT_EQ(r.durum, d.durum) << d.govde << " " << r.govde;
        EXPECT_EQ(d.durum == 200 ? r.json()["durum"].get<std::string>() : r.hata(), d.beklenen) << d.govde;
    }
    EXPECT_EQ(onay("a", R"({"neden":"x"})").durum, 422);  // the frame's typed-body rejection

    // Reasons as stored: the control character dropped after trimming, 600 letters cut to 500.
    EXPECT_EQ(satirlar("select islem || ':' || neden from durum_gecmisi where belge_id = 'a' order by id"),
              (std::vector<std::string>{"isle:", "onayla:", "geri_al:tutar yanlış", "reddet: mükerrer",
                                        "geri_al:" + std::string(500, 'n')}));
    EXPECT_EQ(onay_gunlugu(), (std::vector<std::string>{"a onayla: Hazır -> Onaylandı", "a geri_al: Onaylandı -> Hazır",
                                                        "a reddet: Hazır -> Reddedildi",
                                                        "a geri_al: Reddedildi -> Kontrol gerekli",
                                                        "k geri_al: Onaylandı -> Kontrol gerekli"}));
    // Taking the approval back runs the account check again and appends its finding to the summary
    // the document already had.
    EXPECT_EQ(satirlar("select ozet from belge where id = 'k'").at(0),
              "KLM2024000000001 · 1/1 kalem eşleşti · kalem hesabı belirsiz (999)");
    EXPECT_EQ(satirlar("select islem || ':' || neden from durum_gecmisi where belge_id = 'k' order by id").back(),
              "geri_al:hesap yanlış");
    // A refused take-back leaves the status alone, and onay_baglam must be empty again after
    // accepted and refused operations alike.
    EXPECT_EQ(durum("z"), "Zirve'ye yazıldı");
    EXPECT_EQ(satirlar("select count(*) from onay_baglam").at(0), "0");
}

// A list is applied as a whole or not at all, and the answer names each document that stood in the
// way.
TEST_F(OnayUclari, TopluOnayHepsiYaDaHicbiri) {
    belge("h1", "Hazır");
    belge("h2", "Hazır");
    belge("r", "Reddedildi");

    // "h1" could be approved and appears twice, but "r" and "yok" cannot. The message therefore
    // counts 2 documents, and onaylanan stays 0.
    auto red = toplu(R"({"idler":["h1","r","yok","h1"]})");
    ASSERT_EQ(red.durum, 409) << red.govde;
    EXPECT_EQ(red.json(), json::parse(R"({"mesaj":"Hiçbir belge onaylanmadı: 2 belge onaylanamıyor. Listeyi düzeltip yeniden deneyin",
        "onaylanan":0,"zaten_onayli":0,"uygulandi":false,"reddedilen":[
        {"belge_id":"r","mesaj":"Yalnız 'Hazır' belge onaylanır; bu belge 'Reddedildi' durumunda"},
        {"belge_id":"yok","mesaj":"belge bulunamadı"}]})"));
    EXPECT_EQ(durum("h1"), "Hazır");
    // The single history row is the one from the insert, so the refused list did not approve "h1"
    // and then undo it, which would have left more rows.
    EXPECT_EQ(satirlar("select count(*) from durum_gecmisi where belge_id = 'h1'").at(0), "1");
    EXPECT_TRUE(onay_gunlugu().empty());

    // Repeated ids count once: four ids are two documents. The repeats of "h1" are not reported as
    // already approved either, so zaten_onayli is 0.
    auto tamam = toplu(R"({"idler":["h1","h2","h1","h1"]})");
    ASSERT_EQ(tamam.durum, 200) << tamam.govde;
    EXPECT_EQ(tamam.json(), json::parse(R"({"mesaj":"2 belge onaylandı","onaylanan":2,"reddedilen":[],
                                            "uygulandi":true,"zaten_onayli":0})"));
    // Documents approved earlier do not block the list and are counted apart. Unlike a repeated
    // single approval, this call still writes a log row, with a count of 0.
    auto yine = toplu(R"({"idler":["h2","h1"]})");
    EXPECT_EQ(yine.json()["mesaj"], "0 belge onaylandı");
    EXPECT_EQ(yine.json()["zaten_onayli"], 2);
    EXPECT_EQ(onay_gunlugu(), (std::vector<std::string>{"toplu onay: 2 belge onaylandı", "toplu onay: 0 belge onaylandı"}));

    // All 501 entries name the same document, so the limit of 500 applies to the ids as sent,
    // before repeats are dropped.
    std::string cok = R"({"idler":[)";
    for (int i = 0; i < 501; ++i) cok += std::string(i ? "," : "") + "\"h1\"";
    cok += "]}";
    const std::pair<std::string, std::string> hatalar[] = {
        {R"({"idler":[]})", "en az bir belge seçilmeli"},
        {cok, "tek seferde en çok 500 belge onaylanır"},
        {R"({"idler":["h1","h 2"]})", "belge kimliği geçersiz"},
    };
    for (const auto& [govde, mesaj] : hatalar) {
        auto r = toplu(govde);
        // Only the start of the body is printed, as the 501-id list runs to about 2500 characters.
        EXPECT_EQ(r.durum, 400) << govde.substr(0, 40);
        EXPECT_EQ(r.hata(), mesaj);
    }
    EXPECT_EQ(toplu(R"({"idler":"h1"})").durum, 422);
}

// Takes one document through reading, approval, transfer and take-back, and checks how the history
// route reports each step.
TEST_F(OnayUclari, GecmisBirTurIslemdenSonra) {
    belge("g", "Okundu");
    // A plain SQL update, outside any approval operation, so the history names "sistem" as the
    // actor and "isle" as the operation.
    sql("update belge set durum = 'Hazır' where id = 'g'");
    ASSERT_EQ(onay("g", R"({"islem":"onayla","neden":"kontrol edildi"})").durum, 200);
    depoda([](db::Baglanti& b) {
        // This callback reports success with 1 and touches nothing, so the transfer is recorded
        // without writing a real voucher. The result of aktarim_kaydet is not checked here; a
        // failure would show in the "Aktarıldı" check below.
        auto tek = [](db::Baglanti&, std::string_view) { return Sonuc<std::size_t, std::string>(std::size_t{1}); };
        return onay_akisi::aktarim_kaydet(b, "g", "zirve", onay_akisi::fis_birimi(0), "F-17", tek).tamam();
    });
    // The time is fixed, so the correction can be compared as a whole object further down.
    sql("insert into duzeltme (belge_id, zaman, kim, alan, eski, yeni, neden) "
        "values ('g', '2024-02-01T00:00:00Z', 'Yerel kullanıcı', 'firma', '', 'ABC', '')");

    auto y = istemci.get("/api/belge/g/gecmis");
    ASSERT_EQ(y.durum, 200) << y.govde;
    json j = y.json();
    EXPECT_EQ(j["belge_id"], "g");
    EXPECT_EQ(j["durum"], "Aktarıldı");
    std::vector<std::string> gecmis;
    // Each row is flattened to actor|operation|old|new|reason. The time comes from the clock, so
    // it is only checked for being present. The first row has an empty old status because the
    // document did not exist before it.
    for (auto& s : j["gecmis"]) {
        EXPECT_FALSE(s["zaman"].get<std::string>().empty());
        gecmis.push_back(s["kim"].get<std::string>() + "|" + s["islem"].get<std::string>() + "|" +
                         s["eski"].get<std::string>() + "|" + s["yeni"].get<std::string>() + "|" +
                         s["neden"].get<std::string>());
    }
    EXPECT_EQ(gecmis, (std::vector<std::string>{"sistem|isle||Okundu|", "sistem|isle|Okundu|Hazır|",
                                                "Yerel kullanıcı|onayla|Hazır|Onaylandı|kontrol edildi",
                                                "Yerel kullanıcı|aktar|Onaylandı|Aktarıldı|zirve · F-17"}));
    EXPECT_EQ(j["duzeltmeler"], json::parse(R"([{"alan":"firma","eski":"","kim":"Yerel kullanıcı","neden":"",
                                                 "yeni":"ABC","zaman":"2024-02-01T00:00:00Z"}])"));
    ASSERT_EQ(j["aktarimlar"].size(), 1u);
    json a = j["aktarimlar"][0];
    // The clock's time is removed so that the rest can be compared as a whole, which also catches
    // an added or lost field.
    a.erase("zaman");
    EXPECT_EQ(a, json::parse(R"({"birim":"fis:0","geri_alindi":false,"geri_alma_neden":"","geri_alma_zaman":"",
                                 "hedef":"zirve","kim":"Yerel kullanıcı","referans":"F-17"})"));

    // Taking back a transferred document goes one step, to "Onaylandı" and not to "Hazır". The
    // transfer row stays in the list, marked as undone, and carries the reason given.
    ASSERT_EQ(onay("g", R"({"islem":"geri_al","neden":"fiş silindi"})").json()["durum"], "Onaylandı");
    json geri = istemci.get("/api/belge/g/gecmis").json()["aktarimlar"][0];
    EXPECT_EQ(geri["geri_alindi"], true);
    EXPECT_EQ(geri["geri_alma_neden"], "fiş silindi");
    EXPECT_FALSE(geri["geri_alma_zaman"].get<std::string>().empty());

    EXPECT_EQ(istemci.get("/api/belge/yok/gecmis").hata(), "belge bulunamadı");
    EXPECT_EQ(istemci.get("/api/belge/a%20b/gecmis").hata(), "belge kimliği geçersiz");
}

// Covers the approval setting at its three levels (built-in default, general, firm) and the
// approver's name, which is changed through the same route.
TEST_F(OnayUclari, AyarlarFirmaVeGenel) {
    // Both firms must exist first, because a setting for an unknown firm is refused with 404.
    for (const char* kod : {"ABC", "XYZ"}) ASSERT_EQ(istemci.post_json("/api/firma", json{{"kod", kod}}.dump()).durum, 200);
    auto ilk = istemci.get("/api/onay-ayari");
    ASSERT_EQ(ilk.durum, 200) << ilk.govde;
    // Compared as text and not as parsed JSON, so key order and spacing are checked too.
    EXPECT_EQ(ilk.govde, R"({"firma":"","genel_onay_gerekli":false,"kaynak":"varsayilan","onay_gerekli":false,)"
                         R"("onaylayan":"Yerel kullanıcı"})");

    // The firm code is sent in lower case; the answer and the key in ayar both use "ABC".
    auto firma = ayar_yaz(R"({"firma":"abc","onay_gerekli":true})");
    ASSERT_EQ(firma.durum, 200) << firma.govde;
    EXPECT_EQ(firma.govde, R"({"durum":"kaydedildi","firma":"ABC","genel_onay_gerekli":false,"kaynak":"firma",)"
                           R"("onay_gerekli":true,"onaylayan":"Yerel kullanıcı"})");
    EXPECT_EQ(satirlar("select deger from ayar where anahtar = 'onay_gerekli.ABC'").at(0), "1");

    // A firm of blanks counts as no firm, so this writes the general setting.
    auto genel = ayar_yaz(R"({"onay_gerekli":true,"firma":"  "})");
    EXPECT_EQ(genel.json()["kaynak"], "genel");
    ASSERT_EQ(ayar_yaz(R"({"firma":"xyz","onay_gerekli":false})").durum, 200);
    // The firm's own "0" outranks the general "1".
    auto xyz = istemci.get("/api/onay-ayari?firma=%20xyz%20").json();
    EXPECT_EQ(xyz["firma"], "XYZ");
    EXPECT_EQ(xyz["onay_gerekli"], false);
    EXPECT_EQ(xyz["genel_onay_gerekli"], true);
    EXPECT_EQ(xyz["kaynak"], "firma");
    // The escapes are the UTF-8 bytes of "çğş", so upper-casing has to cover more than ASCII.
    // Reading also works for a firm that was never added, and the extra parameter x is ignored.
    EXPECT_EQ(istemci.get("/api/onay-ayari?firma=%C3%A7%C4%9F%C5%9F&x=1").json()["firma"], "ÇĞŞ");
    ASSERT_EQ(ayar_yaz(R"({"onay_gerekli":false})").durum, 200);
    EXPECT_EQ(onay_gunlugu(), (std::vector<std::string>{"onay zorunluluğu açıldı: ABC", "onay zorunluluğu açıldı: tüm firmalar",
                                                        "onay zorunluluğu kapatıldı: XYZ",
                                                        "onay zorunluluğu kapatıldı: tüm firmalar"}));

    const char* firma_hatasi = "firma kodu 2-20 karakter olmalı (harf, rakam, - ve _)";
    const char* ayrilmis = "onaylayan 'ajan', 'asistan' ya da 'sistem' olamaz; onayı yalnız kullanıcı verir";
    const std::pair<std::string, std::string> hatalar[] = {
        {"{}", "onay_gerekli ya da onaylayan verilmeli"},
        {R"({"onay_gerekli":null,"onaylayan":null})", "onay_gerekli ya da onaylayan verilmeli"},
        {R"({"firma":"a.b","onay_gerekli":true})", firma_hatasi},
        {R"({"firma":"AB\nC","onay_gerekli":false,"onaylayan":"Ayşe Yılmaz"})", "firma kodu geçersiz"},
        {R"({"onaylayan":"SISTEM"})", ayrilmis},
        {R"({"onaylayan":"Asistan"})", ayrilmis},
        {R"({"onaylayan":"\u0001"})", "onaylayan adı en az 2 karakter olmalı"},
        {R"({"onaylayan":"a\u0001"})", "onaylayan adında denetim karakteri olamaz"},
        {"{\"onaylayan\":\"" + std::string(61, 'x') + "\"}", "onaylayan adı en çok 60 karakter olabilir"},
    };
    for (const auto& [govde, mesaj] : hatalar) {
        auto r = ayar_yaz(govde);
        EXPECT_EQ(r.durum, 400) << govde;
        EXPECT_EQ(r.hata(), mesaj) << govde;
    }
    EXPECT_EQ(istemci.get("/api/onay-ayari?firma=a").hata(), firma_hatasi);
    EXPECT_EQ(istemci.get("/api/onay-ayari?firma=a.b").hata(), firma_hatasi);
    // A setting for a firm never added is not stored, and says why.
    auto bilinmeyen = ayar_yaz(R"({"firma":"DENİZ","onay_gerekli":true})");
    EXPECT_EQ(bilinmeyen.durum, 404);
    EXPECT_EQ(bilinmeyen.hata(), "firma bulunamadı: DENİZ");
    EXPECT_TRUE(satirlar("select 1 from ayar where anahtar like 'onay_gerekli.DEN%'").empty());
    auto cift = istemci.get("/api/onay-ayari?firma=ab&firma=cd");
    EXPECT_EQ(cift.durum, 400);
    // The query is rejected before the route's own checks, with a plain text body, so the raw body
    // is compared here instead of hata().
    EXPECT_EQ(cift.govde, "Failed to deserialize query string: duplicate field `firma`");
    EXPECT_EQ(ayar_yaz(R"({"onay_gerekli":"1"})").durum, 422);

    // A new approver name: trimmed, no log row, the actor of later actions.
    auto ad = ayar_yaz("{\"onaylayan\":\"\\t Ayşe Yılmaz \\n\"}");
    ASSERT_EQ(ad.durum, 200) << ad.govde;
    EXPECT_EQ(ad.json()["onaylayan"], "Ayşe Yılmaz");
    // Still the four rows from the settings above: the refused requests added none, and neither
    // did the new name.
    EXPECT_EQ(onay_gunlugu().size(), 4u);
    belge("d", "Hazır");
    EXPECT_EQ(onay("d", R"({"islem":"onayla"})").json()["onaylayan"], "Ayşe Yılmaz");
    EXPECT_EQ(satirlar("select kim from durum_gecmisi where belge_id = 'd' order by id desc limit 1").at(0),
              "Ayşe Yılmaz");

    // Must stay the last step: from here on the store's lock is poisoned, and a request that needs
    // it is answered with "kilit".
    ajan.durum().db->zehirle();
    EXPECT_EQ(istemci.get("/api/onay-ayari").hata(), "kilit");
}

// Calls the five approval routes from another machine's address and expects the same refusal from
// each.
TEST_F(OnayUclari, UzakEsReddedilir) {
    belge("u", "Hazır");
    ajan.es_adresi("192.168.1.20");
    {
        // The pairing token is valid for 30 minutes and is sent with each request, so the 403 is
        // due to the address and not to a missing token. The inner block releases the lock before
        // the first request goes out.
        auto slot = ajan.durum().eslesme->kilitle();
        **slot = ajan::EslesmeJetonu{"000042", zaman::saat().simdi() + 30min};
    }
    auto uzak = ajan.istemci();
    const std::vector<std::pair<std::string, std::string>> jeton = {{"x-tolva-jeton", "000042"}};
    const test::HttpYaniti yanitlar[] = {
        uzak.post_json("/api/belge/u/onay", R"({"islem":"onayla"})", jeton),
        uzak.post_json("/api/belgeler/toplu-onay", R"({"idler":["u"]})", jeton),
        uzak.get("/api/belge/u/gecmis", jeton),
        uzak.get("/api/onay-ayari", jeton),
        uzak.json_gonder("PUT", "/api/onay-ayari", R"({"onay_gerekli":true})", jeton),
    };
    for (const auto& y : yanitlar) {
        EXPECT_EQ(y.durum, 403) << y.govde;
        EXPECT_EQ(y.hata(), "onay işlemleri yalnız bu bilgisayardan yapılabilir");
    }
    // The refusal has to come before any write, so neither the approval nor the setting may have
    // reached the store.
    EXPECT_EQ(durum("u"), "Hazır");
    EXPECT_TRUE(satirlar("select 1 from ayar where anahtar = 'onay_gerekli'").empty());
}

}  // namespace

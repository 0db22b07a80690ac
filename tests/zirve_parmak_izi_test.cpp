// The schema fingerprint endpoints over HTTP, against the agent with the in-memory Zirve
// database in its connection seam and its real store.
#include <cstdlib>

#include <gtest/gtest.h>

#include "db/db.hpp"
#include "ortak/test_ajan.hpp"
#include "tolva/ortak/zaman.hpp"
#include "zirve/parmak_izi.hpp"
#include "zirve/parmak_izi_sorgu.hpp"
#include "zirve/yazim_kaydi.hpp"

namespace tolva::test {
namespace {

using nlohmann::json;

// Fills the slot that holds the agent's Zirve settings. The guard z lives until the function
// returns, so the lock is free again before the caller sends its first request.
// GosterilenIzYazmaKapisininIzi repeats these four values by hand, so a change here has to be made
// there too.
void ayarla(TestAjani& ajan) {
    auto z = ajan.durum().zirve->kilitle();
    **z = ajan::ZirveAyar{"sql01", "ZIRVE2024", "okur", "gizli"};
}

// Builds an approval body with onay already true. The text in ek goes in right after the opening
// brace, so it must be whole members with a trailing comma: "onaylayan": "x", gives {"onaylayan":
// "x","canli_iz":... An empty ek leaves the body as dumped.
std::string onay_govdesi(const std::string& iz, const std::string& firma = "", const char* ek = "") {
    return json{{"firma", firma}, {"canli_iz", iz}, {"onay", true}}.dump().insert(1, ek);
}

// Changes the live schema while the agent is running, hence the database's own lock. The next read
// then yields another print. The values 4, 10, 0 and true come back in the difference text of
// OnayYolu as length, precision, scale and nullable.
void kolon_ekle(TestAjani& ajan, const std::string& ad) {
    std::lock_guard<std::mutex> l(ajan.zirve().kilit());
    ajan.zirve().katalog["dbo.yevmiye"].kolonlar.push_back({ad, "int", 4, 10, 0, true});
}

// Counts the rows of all firms, damaged ones included. A statement that fails to prepare or gives
// no row returns -1, so a broken query can't pass for "no approvals" where a test expects 0.
std::int64_t onay_sayisi(TestAjani& ajan) {
    return ajan.depoda([](db::Baglanti& b) {
        auto k = b.hazirla("select count(*) from zirve_onayli_iz");
        if (!k || !k->adim()) return std::int64_t{-1};
        return k->tam(0);
    });
}

// Walks one firm key through onay_yok, onayli, degisti and back to onayli. Each approval sends a
// print taken from an earlier GET, because the endpoint accepts only the print of the schema as it
// is now.
TEST(ParmakIziUclari, OnayYolu) {
    TestAjani ajan;
    ayarla(ajan);
    auto c = ajan.istemci();

    auto ilk = c.get("/api/zirve/parmak-izi");
    ASSERT_EQ(ilk.durum, 200) << ilk.govde;
    const json j = ilk.json();
    EXPECT_EQ(j["durum"], "onay_yok");
    EXPECT_EQ(j["firma"], "");
    // j is const, so operator[] can't add a missing key: the reply has to carry these keys with
    // null as their value, not leave them out.
    EXPECT_EQ(j["onayli_iz"], nullptr);
    EXPECT_EQ(j["onaylayan"], nullptr);
    EXPECT_EQ(j["onay_zamani"], nullptr);
    EXPECT_EQ(j["farklar"], json::array());
    EXPECT_EQ(j["gecmis"], json::array());
    EXPECT_EQ(j["mesaj"], "Bu firma için onaylı Zirve şeması yok. Şema onaylanana kadar Zirve'ye yazılmaz.");
    // Arrays compare element by element, so the order of the tables counts as well as their names.
    EXPECT_EQ(j["izlenen_tablolar"], (json{"dbo.fisbil", "dbo.yevmiye", "dbo.hesplan", "ExpressAktarim.Fatura"}));
    EXPECT_EQ(j["dogrulama_notu"].get<std::string>().find("apps/agent/ZIRVE-DOGRULAMA.md") != std::string::npos, true);
    const std::string iz = j["canli_iz"];
    // Stops the test here if the print has the wrong length, since every later step sends it back
    // or compares with it.
    ASSERT_EQ(iz.size(), 64u);

    auto onay = c.post_json("/api/zirve/parmak-izi/onayla", onay_govdesi(iz));
    ASSERT_EQ(onay.durum, 200) << onay.govde;
    // The whole object is compared, so an extra key fails as surely as a missing one. The request
    // named no approver and no setting exists, which gives the default name.
    EXPECT_EQ(onay.json(), (json{{"durum", "onaylandi"}, {"firma", ""}, {"iz", iz}, {"tekrar", false},
                                 {"onaylayan", "Yerel kullanıcı"}}));
    // Approving the print already in force succeeds but writes nothing: tekrar turns true and the
    // row count stays at 1.
    EXPECT_EQ(c.post_json("/api/zirve/parmak-izi/onayla", onay_govdesi(iz)).json()["tekrar"], true);
    EXPECT_EQ(onay_sayisi(ajan), 1);

    const json onayli = c.get("/api/zirve/parmak-izi").json();
    EXPECT_EQ(onayli["durum"], "onayli");
    EXPECT_EQ(onayli["mesaj"], "Zirve şeması onaylı durumla aynı.");
    EXPECT_EQ(onayli["onayli_iz"], iz);
    EXPECT_EQ(onayli["onaylayan"], "Yerel kullanıcı");
    ASSERT_EQ(onayli["gecmis"].size(), 1u);
    // The approval time at the top of the reply is that of the newest history row.
    EXPECT_EQ(onayli["gecmis"][0]["zaman"], onayli["onay_zamani"]);

    // A column appears: the person sees the difference, and the old print no longer approves.
    kolon_ekle(ajan, "Yeni");
    const json degisti = c.get("/api/zirve/parmak-izi").json();
    EXPECT_EQ(degisti["durum"], "degisti");
    EXPECT_EQ(degisti["mesaj"],
              "Zirve şeması onaylandığından beri değişmiş. Fark incelenip onaylanana kadar Zirve'ye yazılmaz.");
    // One added column gives exactly one difference, named as table.column. json::array makes the
    // outer braces a list holding a single object.
    EXPECT_EQ(degisti["farklar"],
              (json::array({{{"tur", "kolon_eklendi"},
                             {"nesne", "dbo.yevmiye.Yeni"},
                             {"aciklama", "dbo.yevmiye tablosuna yeni kolon eklenmiş: Yeni (int (uzunluk 4, kesinlik 10, "
                                          "ölçek 0, boş olabilir))"}}})));
    // A schema change does not withdraw the stored approval; it stays visible beside the new live
    // print so that the two can be compared.
    EXPECT_EQ(degisti["onayli_iz"], iz);
    const std::string yeni = degisti["canli_iz"];
    EXPECT_NE(yeni, iz);

    // Sending the outdated print is a conflict, even though that print was approved before. The
    // reply carries the current one, and the count below shows that no row was added.
    auto eski = c.post_json("/api/zirve/parmak-izi/onayla", onay_govdesi(iz));
    EXPECT_EQ(eski.durum, 409);
    EXPECT_EQ(eski.json(), (json{{"durum", "hata"},
                                 {"kod", "CANLI-IZ-DEGISTI"},
                                 {"hata", "Zirve şeması gösterilen parmak izinden sonra değişti; yeniden denetleyip "
                                          "farkı inceleyin"},
                                 {"canli_iz", yeni}}));
    EXPECT_EQ(onay_sayisi(ajan), 1);

    // The approver's name is given in the body this time, with spaces around it that must be gone
    // from the stored name.
    auto ikinci = c.post_json("/api/zirve/parmak-izi/onayla", onay_govdesi(yeni, "", R"("onaylayan": " Ayşe Yılmaz ",)"));
    ASSERT_EQ(ikinci.durum, 200) << ikinci.govde;
    EXPECT_EQ(ikinci.json()["onaylayan"], "Ayşe Yılmaz");
    const json son = c.get("/api/zirve/parmak-izi").json();
    EXPECT_EQ(son["durum"], "onayli");
    // Approvals add up instead of replacing each other, and the history lists the newest first.
    ASSERT_EQ(son["gecmis"].size(), 2u);
    EXPECT_EQ(son["gecmis"][0]["iz"], yeni);
    EXPECT_EQ(son["gecmis"][1]["iz"], iz);
}

TEST(ParmakIziUclari, GirdiHatalari) {
    TestAjani ajan;
    ayarla(ajan);
    auto c = ajan.istemci();
    const std::string iz = c.get("/api/zirve/parmak-izi").json()["canli_iz"];
    // The same print in capitals, to show that the endpoint refuses it instead of lowering it. The
    // cast keeps the argument within the range toupper is defined for.
    const std::string upper = [&] {
        std::string s = iz;
        for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return s;
    }();
    // One character over the limit of 20.
    const std::string firma21(21, 'a');

    // The length rule holds for reading too, while a well-formed code of a firm that was never
    // added is only refused on approval.
    auto get = c.get("/api/zirve/parmak-izi?firma=" + firma21);
    EXPECT_EQ(get.durum, 400);
    EXPECT_EQ(get.json(), (json{{"durum", "hata"}, {"kod", "FIRMA"},
                                {"hata", "firma kodu en çok 20 karakter olmalı (harf, rakam, - ve _)"}}));

    struct Durum { std::string govde; int durum; const char* kod; const char* mesaj; };
    // Each row breaks one rule. Only the JSON boolean true counts as consent: a missing value,
    // false, "true" and 1 all give 403, and so does a body that is an array. The prints of 63 and
    // 65 characters sit on either side of the required 64. The unknown firm is echoed in capitals,
    // so the code is normalised before the lookup.
    const Durum durumlar[] = {
        {json{{"firma", firma21}, {"canli_iz", iz}, {"onay", true}}.dump(), 400, "FIRMA",
         "firma kodu en çok 20 karakter olmalı (harf, rakam, - ve _)"},
        {onay_govdesi(iz, "eklenmedi"), 404, "FIRMA", "firma bulunamadı: EKLENMEDI"},
        {json{{"canli_iz", iz}}.dump(), 403, "ONAY-YOK", "şema onayı için istekte açık onay (onay=true) gerekli"},
        {json{{"canli_iz", iz}, {"onay", false}}.dump(), 403, "ONAY-YOK", "şema onayı için istekte açık onay (onay=true) gerekli"},
        {json{{"canli_iz", iz}, {"onay", "true"}}.dump(), 403, "ONAY-YOK", "şema onayı için istekte açık onay (onay=true) gerekli"},
        {json{{"canli_iz", iz}, {"onay", 1}}.dump(), 403, "ONAY-YOK", "şema onayı için istekte açık onay (onay=true) gerekli"},
        {"[1, 2]", 403, "ONAY-YOK", "şema onayı için istekte açık onay (onay=true) gerekli"},
        {onay_govdesi(upper), 400, "CANLI-IZ", "onaylanacak parmak izi (canli_iz) 64 karakterlik küçük harfli onaltılık metin olmalı"},
        {onay_govdesi(iz.substr(1)), 400, "CANLI-IZ", "onaylanacak parmak izi (canli_iz) 64 karakterlik küçük harfli onaltılık metin olmalı"},
        {onay_govdesi(iz + "a"), 400, "CANLI-IZ", "onaylanacak parmak izi (canli_iz) 64 karakterlik küçük harfli onaltılık metin olmalı"},
        {json{{"canli_iz", 5}, {"onay", true}}.dump(), 400, "CANLI-IZ", "onaylanacak parmak izi (canli_iz) 64 karakterlik küçük harfli onaltılık metin olmalı"},
        {onay_govdesi(iz, "", R"("onaylayan": "ajan",)"), 400, "ONAYLAYAN",
         "onaylayan 'ajan', 'asistan' ya da 'sistem' olamaz; onayı yalnız kullanıcı verir"},
        {onay_govdesi(iz, "", R"("onaylayan": "x",)"), 400, "ONAYLAYAN", "onaylayan adı en az 2 karakter olmalı"},
    };
    for (const auto& d : durumlar) {
        auto y = c.post_json("/api/zirve/parmak-izi/onayla", d.govde);
        EXPECT_EQ(y.durum, d.durum) << d.govde;
        EXPECT_EQ(y.json(), (json{{"durum", "hata"}, {"kod", d.kod}, {"hata", d.mesaj}})) << d.govde;
    }
    // None of the refused requests left a row. This has to be checked before the next request,
    // which is accepted and writes one.
    EXPECT_EQ(onay_sayisi(ajan), 0);
    // Surrounding spaces are trimmed before the check; the framework answers a broken body.
    EXPECT_EQ(c.post_json("/api/zirve/parmak-izi/onayla", onay_govdesi(" " + iz + " ")).durum, 200);
    EXPECT_EQ(c.post_json("/api/zirve/parmak-izi/onayla", "{").durum, 400);
}

// Approvals are kept per normalised firm code, and a request without an approver takes the name
// from the onaylayan setting.
TEST(ParmakIziUclari, FirmaAnahtariVeVarsayilanOnaylayan) {
    TestAjani ajan;
    ayarla(ajan);
    ajan.sql("insert into ayar (anahtar, deger) values ('onaylayan', 'Muhasebe Şefi')");
    auto c = ajan.istemci();
    // The firms must exist first, because approving for an unknown one answers 404.
    for (const char* kod : {"ABC", "AI"}) ASSERT_EQ(c.post_json("/api/firma", json{{"kod", kod}}.dump()).durum, 200);
    const std::string iz = c.get("/api/zirve/parmak-izi").json()["canli_iz"];
    // "abc " is trimmed and raised to ABC, so the next request, with "ABC", finds this same
    // approval and reports a repeat.
    auto a = c.post_json("/api/zirve/parmak-izi/onayla", onay_govdesi(iz, "abc "));
    EXPECT_EQ(a.json()["firma"], "ABC");
    EXPECT_EQ(a.json()["onaylayan"], "Muhasebe Şefi");
    EXPECT_EQ(a.json()["tekrar"], false);
    EXPECT_EQ(c.post_json("/api/zirve/parmak-izi/onayla", onay_govdesi(iz, "ABC")).json()["tekrar"], true);
    // ABC's approval of the same print does not count for this firm, so tekrar is false. "ai"
    // becomes AI with a plain I, not the Turkish dotted capital, which is why "AI" then matches
    // it.
    EXPECT_EQ(c.post_json("/api/zirve/parmak-izi/onayla", onay_govdesi(iz, "ai")).json()["tekrar"], false);
    EXPECT_EQ(c.post_json("/api/zirve/parmak-izi/onayla", onay_govdesi(iz, "AI")).json()["tekrar"], true);
    const json g = c.get("/api/zirve/parmak-izi?firma=%20abc").json();
    EXPECT_EQ(g["firma"], "ABC");
    EXPECT_EQ(g["durum"], "onayli");
    // Reading for a firm that was never added is no error; it simply has no approval. The empty
    // firm code is a key of its own as well and gains nothing from the approvals of ABC and AI.
    EXPECT_EQ(c.get("/api/zirve/parmak-izi?firma=baska").json()["durum"], "onay_yok");
    EXPECT_EQ(c.get("/api/zirve/parmak-izi").json()["durum"], "onay_yok");
    // Four approvals were sent, but two were repeats: one row each for ABC and AI.
    EXPECT_EQ(onay_sayisi(ajan), 2);
}

TEST(ParmakIziUclari, GecmisOnOnay) {
    TestAjani ajan;
    ayarla(ajan);
    auto c = ajan.istemci();
    ASSERT_EQ(c.post_json("/api/firma", R"({"kod": "FA"})").durum, 200);
    std::vector<std::string> izler;
    // Every round adds a column first, so each print is new. Without that the approval would be a
    // repeat and the history would not grow.
    for (int i = 0; i < 12; ++i) {
        kolon_ekle(ajan, "K" + std::to_string(i));
        const std::string iz = c.get("/api/zirve/parmak-izi?firma=FA").json()["canli_iz"];
        ASSERT_EQ(c.post_json("/api/zirve/parmak-izi/onayla", onay_govdesi(iz, "FA")).durum, 200);
        izler.push_back(iz);
    }
    const json g = c.get("/api/zirve/parmak-izi?firma=FA").json()["gecmis"];
    ASSERT_EQ(g.size(), 10u);
    // Newest first: entry 0 is izler[11] and entry 9 is izler[2]. The two oldest approvals,
    // izler[0] and izler[1], fall outside the ten returned.
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(g[i]["iz"], izler[11 - i]) << i;
}

TEST(ParmakIziUclari, BozukKayit) {
    TestAjani ajan;
    ayarla(ajan);
    auto c = ajan.istemci();
    const std::string iz = c.get("/api/zirve/parmak-izi").json()["canli_iz"];
    ASSERT_EQ(c.post_json("/api/zirve/parmak-izi/onayla", onay_govdesi(iz)).durum, 200);
    // The trigger forbids updates, so it has to go before the row can be damaged. Only the stored
    // image changes; the stored print stays, and the two no longer agree.
    ajan.sql("drop trigger zirve_onayli_iz_degismez_guncelle;"
             "update zirve_onayli_iz set goruntu = replace(goruntu, 'Refno2', 'Refno9')");
    const std::string bozuk = "onaylı şema kaydı bozuk (id 1): saklanan iz görüntüyle uyuşmuyor";
    // The damaged newest row is no approval in force, and the page can still offer the approval.
    auto g = c.get("/api/zirve/parmak-izi");
    ASSERT_EQ(g.durum, 200) << g.govde;
    auto j = g.json();
    EXPECT_EQ(j["durum"], "onay_yok");
    EXPECT_EQ(j["onayli_iz"], nullptr);
    EXPECT_EQ(j["canli_iz"], iz);
    EXPECT_EQ(j["mesaj"], "Bu firmanın son onaylı şema kaydı bozuk (id 1). Şema yeniden onaylanana kadar Zirve'ye yazılmaz.");
    ASSERT_EQ(j["gecmis"].size(), 1u);
    EXPECT_EQ(j["gecmis"][0]["bozuk"], true);
    EXPECT_EQ(j["gecmis"][0]["id"], 1);
    EXPECT_EQ(j["gecmis"][0]["hata"], bozuk);
    // The history still shows the print as stored, although the image beside it no longer yields
    // it.
    EXPECT_EQ(j["gecmis"][0]["iz"], iz);

    // A new approval over it (still confirmed and of the schema shown); the damaged row stays
    // in the history, under a sound newest row.
    EXPECT_EQ(c.post_json("/api/zirve/parmak-izi/onayla", json{{"canli_iz", iz}}.dump()).durum, 403);
    auto p = c.post_json("/api/zirve/parmak-izi/onayla", onay_govdesi(iz));
    ASSERT_EQ(p.durum, 200) << p.govde;
    // The damaged row holds this very print, yet it doesn't make the approval a repeat: a second
    // row is written.
    EXPECT_EQ(p.json()["tekrar"], false);
    EXPECT_EQ(onay_sayisi(ajan), 2);
    j = c.get("/api/zirve/parmak-izi").json();
    EXPECT_EQ(j["durum"], "onayli");
    EXPECT_EQ(j["onayli_iz"], iz);
    ASSERT_EQ(j["gecmis"].size(), 2u);
    // Sound entries leave the key out altogether, so its presence is tested, not its value.
    EXPECT_FALSE(j["gecmis"][0].contains("bozuk"));
    EXPECT_EQ(j["gecmis"][1]["bozuk"], true);
    // Start-up puts the trigger back: the row cannot be mended from here either.
    ASSERT_TRUE(db::ac(ajan.klasor() / "ajan.db"));
    EXPECT_THROW(ajan.sql("update zirve_onayli_iz set goruntu = '{}'"), std::runtime_error);
    EXPECT_THROW(ajan.sql("delete from zirve_onayli_iz"), std::runtime_error);
}

TEST(ParmakIziUclari, ZirveyeUlasilamiyor) {
    TestAjani ajan;
    ayarla(ajan);
    auto c = ajan.istemci();
    const std::string iz = c.get("/api/zirve/parmak-izi").json()["canli_iz"];
    // The approval is stored while Zirve still answers, so that the failure below has something to
    // leave intact.
    ASSERT_EQ(c.post_json("/api/zirve/parmak-izi/onayla", onay_govdesi(iz)).durum, 200);
    ajan.zirve().ariza.baglanti = zirve::BaglantiHatasi{zirve::BaglantiHatasi::Tur::Ag, "sunucuya ulaşılamadı (sql01:1433): kapalı"};
    const json g = c.get("/api/zirve/parmak-izi").json();
    // With no live schema there is nothing to compare: the live print is null and the differences
    // are empty, while the approved print and the history still come from the store.
    EXPECT_EQ(g["durum"], "okunamadi");
    EXPECT_EQ(g["canli_iz"], nullptr);
    EXPECT_EQ(g["onayli_iz"], iz);
    EXPECT_EQ(g["gecmis"].size(), 1u);
    EXPECT_EQ(g["farklar"], json::array());
    EXPECT_EQ(g["mesaj"], "Zirve şeması okunamadı: Zirve'ye erişilemedi: sunucuya ulaşılamadı (sql01:1433): kapalı");
    // Approval reads the schema again and does not rely on the print sent, so it fails here even
    // for the print already approved. Its error text is the same as the GET's message.
    auto p = c.post_json("/api/zirve/parmak-izi/onayla", onay_govdesi(iz));
    EXPECT_EQ(p.durum, 502);
    EXPECT_EQ(p.json(), (json{{"durum", "hata"}, {"kod", "ZIRVE-ERISIM"}, {"hata", g["mesaj"]}}));
}

TEST(ParmakIziUclari, GosterilenIzYazmaKapisininIzi) {
    // The print shown is computed from the same read as the write gate's, with the read login
    // even when a write login is configured.
    ::setenv("TOLVA_ZIRVE_YAZMA_KULLANICI", "yazar", 1);
    ::setenv("TOLVA_ZIRVE_YAZMA_PAROLA", "p", 1);
    // The agent is created after the variables are set, so they are in place whenever it reads
    // them.
    TestAjani ajan;
    ayarla(ajan);
    const std::string iz = ajan.istemci().get("/api/zirve/parmak-izi").json()["canli_iz"];
    EXPECT_EQ(ajan.zirve().istekler().back().kullanici, "okur");
    // Takes the write gate's own path without HTTP: settings, schema image, then print. If the
    // endpoint read the schema differently, the two prints would part.
    const auto ayarlar = zirve_yaz::yazma_ayarlarini_oku(ajan::ZirveAyar{"sql01", "ZIRVE2024", "okur", "gizli"});
    auto g = zirve_parmak_izi::sorgu::sema_goruntusu_al(ajan.zirve(), ayarlar);
    ASSERT_TRUE(g);
    EXPECT_EQ(zirve_parmak_izi::hesap::parmak_izi_hesapla(*g), iz);
    ::unsetenv("TOLVA_ZIRVE_YAZMA_KULLANICI");
    ::unsetenv("TOLVA_ZIRVE_YAZMA_PAROLA");
}

TEST(ParmakIziUclari, YalnizBuBilgisayardan) {
    TestAjani ajan;
    ayarla(ajan);
    // The print is fetched while the agent still sees a local caller; after the next line this
    // request would be refused.
    const std::string iz = ajan.istemci().get("/api/zirve/parmak-izi").json()["canli_iz"];
    ajan.es_adresi("192.168.1.20");
    {
        // The inner block releases the token's lock before any request goes out. The token is
        // valid, so the 403 answers below are about where the caller is, not about a missing
        // token.
        auto slot = ajan.durum().eslesme->kilitle();
        **slot = ajan::EslesmeJetonu{"000042", zaman::saat().simdi() + std::chrono::minutes(30)};
    }
    auto c = ajan.istemci();
    auto g = c.get("/api/zirve/parmak-izi", {{"x-tolva-jeton", "000042"}});
    EXPECT_EQ(g.durum, 403);
    EXPECT_EQ(g.hata(), "entegrasyon işlemleri yalnız bu bilgisayardan yapılabilir");
    auto p = c.post_json("/api/zirve/parmak-izi/onayla", onay_govdesi(iz), {{"x-tolva-jeton", "000042"}});
    EXPECT_EQ(p.durum, 403);
    EXPECT_EQ(p.hata(), "entegrasyon işlemleri yalnız bu bilgisayardan yapılabilir");
    // The remote approval carried a correct print and consent, and still nothing was stored.
    EXPECT_EQ(onay_sayisi(ajan), 0);
}

}  // namespace
}  // namespace tolva::test

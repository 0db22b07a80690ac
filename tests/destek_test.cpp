// Diagnostics, repairs and support requests through the agent's HTTP API, against a scripted
// stand-in of the maker's service.
#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "belge_isle/tarama.hpp"
#include "kimlik/kimlik_deposu.hpp"
#include "muhasebe/kutuphane.hpp"
#include "ortak/depo.hpp"
#include "ortak/test_ajan.hpp"
#include "ortak/test_sunucu.hpp"
#include "ortak/yardimci.hpp"

namespace fs = std::filesystem;
using namespace tolva;
using nlohmann::json;
using test::BetikYanit;

namespace {

// Runs a scripted HTTP server in place of the support service and a test agent whose TOLVA_MERKEZ
// variable points to it, then drives the agent through its own HTTP API. A typical test stores the
// access token, scripts the service's reply, posts a support request and compares three things:
// the agent's answer, what the service received, and the request id kept in the agent's store.
// Other tests cover the diagnostics, the repairs and the rule for which service addresses may
// receive the token. A test that expects traffic to the service must call the token helper first,
// because without a stored token the agent answers "anahtar-yok" and sends nothing.
class Destek : public ::testing::Test {
protected:
    Destek() : merkez_ortami("TOLVA_MERKEZ", merkez.adres()) {}

    // Encodes the token with the default protector and writes it straight to the settings, so no
    // API call is involved. ASSERT_TRUE returns from its own function, hence the void return type;
    // a failure here ends this helper, not the calling test.
    void anahtar_sakla() {
        auto kodlu = kimlik_deposu::merkez_anahtari_kodla(*kimlik_deposu::varsayilan_koruyucu(), "gizli-anahtar");
        ASSERT_TRUE(kodlu);
        ajan.depoda([&](db::Baglanti& b) { return db::ayar_yaz(b, kimlik_deposu::kMerkezAnahtariAyari, *kodlu).tamam(); });
    }
    // Reads the setting from the store rather than from a reply, so a test can tell what was kept
    // from what was reported. nullopt means that no id was saved.
    std::optional<std::string> son_id() {
        return ajan.depoda([](db::Baglanti& b) { return db::ayar_oku(b, "destek_son_id"); });
    }
    test::HttpYaniti post(const std::string& yol, const json& govde) {
        return ajan.istemci().post_json(yol, govde.dump());
    }
    // The default texts pass the agent's checks, so tests about the service's behaviour can call
    // this without arguments; tests of the checks pass their own.
    test::HttpYaniti gonder(const std::string& konu = "Okuma sorunu", const std::string& mesaj = "Fotoğraflar okunmuyor.") {
        return post("/api/destek/gonder", {{"konu", konu}, {"mesaj", mesaj}});
    }

    // Declaration order matters: the server must exist before its address goes into the variable,
    // and the agent is built last, with the variable already set. Destruction runs in reverse, so
    // the agent stops before the server does.
    test::TestSunucu merkez;
    test::OrtamDegiskeni merkez_ortami;
    test::TestAjani ajan;
};

TEST_F(Destek, Tani) {
    auto y = ajan.istemci().get("/api/destek/tani");
    ASSERT_EQ(y.durum, 200) << y.govde;
    const auto j = y.json();
    EXPECT_TRUE(j["bulgular"].is_array());
    EXPECT_EQ(j["ozet"].size(), 3u);
    // The fraction may be absent or have exactly 3, 6 or 9 digits, and UTC must be written as
    // +00:00, not Z.
    EXPECT_TRUE(std::regex_match(j["zaman"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")));
    // A fresh agent: no chart, no library, no folder chosen.
    std::vector<std::string> kodlar;
    for (const auto& b : j["bulgular"]) kodlar.push_back(b["kod"]);
    for (const char* k : {"HESAP_PLANI_YOK", "KLASOR_YOK", "KUTUPHANE_BOS"})
        EXPECT_NE(std::find(kodlar.begin(), kodlar.end(), k), kodlar.end()) << k;
    // Having no backup yet must not be reported as an old backup.
    EXPECT_EQ(std::find(kodlar.begin(), kodlar.end(), "YEDEK_ESKI"), kodlar.end());

    auto t = ajan.istemci().get("/api/tanilama");
    ASSERT_EQ(t.durum, 200);
    EXPECT_EQ(t.json()["not"],
              "Bu dosyada belge, dosya adı, tutar, cari, mizan, sunucu adresi ve günlük metinleri YOKTUR; destek için "
              "güvenle paylaşılabilir.");
    EXPECT_EQ(t.json()["platform"], "linux");
}

TEST_F(Destek, Duzeltmeler) {
    test::GeciciKlasor tmp;
    // The cleanup looks in TMPDIR, so a private folder keeps the counts below independent of what
    // else lies in the system's temporary folder.
    test::OrtamDegiskeni t("TMPDIR", tmp.yol().string());
    const auto eski = tmp.yol() / "tolva-ocr-1-2-3";
    fs::create_directory(eski);
    // One byte short of 1 MiB (1,048,576), so the freed size rounds down to "0 MB" in the expected
    // message.
    std::ofstream(eski / "p.png") << std::string(1'048'575, 'x');
    // Set after the file is written, because creating an entry in a folder renews the folder's own
    // modification time and would make it look young again.
    fs::last_write_time(eski, fs::file_time_type::clock::now() - std::chrono::hours(2));
    // Same name pattern but a fresh time: this one must survive, since a running read could still
    // be using it.
    const auto genc = tmp.yol() / "tolva-ocr-1-2-4";
    fs::create_directory(genc);

    struct Durum { json govde; int durum; std::string beklenen; };
    // The rows run in order against one agent. Names match exactly, so upper case or a leading
    // blank gives 400. The cleanup appears twice: the first run removes the old folder, the second
    // finds nothing left and still succeeds.
    const Durum durumlar[] = {
        {{{"duzeltme", "YEDEK_AL"}}, 400, R"({"hata":"bilinmeyen düzeltme"})"},
        {{{"duzeltme", " yedek_al"}}, 400, R"({"hata":"bilinmeyen düzeltme"})"},
        {{{"duzeltme", "yedek_al"}}, 200, R"({"durum":"tamam","mesaj":"Yedek alındı."})"},
        {{{"duzeltme", "yeniden_oku"}}, 200, R"({"durum":"tamam","mesaj":"0 belge yeniden okunmaya alındı."})"},
        {{{"duzeltme", "butunluk_kontrol"}}, 200, R"({"durum":"tamam","mesaj":"Veritabanı denetimi temiz çıktı."})"},
        {{{"duzeltme", "gecici_temizle"}}, 200, R"({"durum":"tamam","mesaj":"1 geçici klasör silindi, 0 MB boşaldı."})"},
        {{{"duzeltme", "gecici_temizle"}}, 200, R"({"durum":"tamam","mesaj":"0 geçici klasör silindi, 0 MB boşaldı."})"},
    };
    for (const auto& d : durumlar) {
        auto y = post("/api/destek/duzelt", d.govde);
        EXPECT_EQ(y.durum, d.durum) << d.govde;
        EXPECT_EQ(y.govde, d.beklenen) << d.govde;
    }
    EXPECT_FALSE(fs::exists(eski));
    EXPECT_TRUE(fs::exists(genc));
    EXPECT_FALSE(fs::is_empty(ajan.klasor() / "yedek"));
    // A missing field or a non-text value is a malformed body and gives 422, while a well-formed
    // but unknown name gives 400 above.
    EXPECT_EQ(post("/api/destek/duzelt", json::object()).durum, 422);
    EXPECT_EQ(post("/api/destek/duzelt", {{"duzeltme", 1}}).durum, 422);
}

// The re-read repair leaves alone a document a reader has taken: it would be read twice.
TEST_F(Destek, YenidenOkumaOkunaniAtlar) {
    const auto dosya = ajan.klasor() / "f.txt";
    std::ofstream(dosya) << "metin";
    ajan.depoda([&](db::Baglanti& b) {
        for (const char* id : {"okunan", "bekleyen"})
            test::belge_yaz(b, {.id = id, .durum = "Kontrol gerekli", .dosya = dosya.string()});
        return 0;
    });
    // Takes the document as a reader would. The call names no agent, so the mark is shared by the
    // whole process and has to be released again below. Of the two stored documents only
    // "bekleyen" is then queued, hence the count of 1.
    ASSERT_TRUE(ajan::okumaya_al("okunan"));
    auto y = post("/api/destek/duzelt", {{"duzeltme", "yeniden_oku"}});
    ajan::okumadan_birak("okunan");
    EXPECT_EQ(y.govde, R"({"durum":"tamam","mesaj":"1 belge yeniden okunmaya alındı."})");
}

TEST_F(Destek, GonderVeYanit) {
    anahtar_sakla();
    // The id holds a blank, a slash and a non-ASCII letter, so the later lookup works only if it
    // is percent-encoded as one path segment: blank to %20, slash to %2F, ç to its two UTF-8 bytes
    // %C3%A7.
    merkez.yanitla("POST", "/v1/destek", BetikYanit::json(201, R"({"id":"a b/ç"})"));
    merkez.yanitla("GET", "/v1/destek/a%20b%2F%C3%A7",
                   BetikYanit::json(200, R"({"durum":"yanitlandi","konu":"Okuma sorunu","yanit":"Tesseract kurun.",)"
                                         R"("olusturma":"2026-01-01T10:00:00Z","fazla":1})"));
    auto y = gonder(" Okuma\nsorunu ", "Fotoğraflar\nokunmuyor.");
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.json(), json({{"durum", "gonderildi"}, {"id", "a b/ç"}}));
    EXPECT_EQ(son_id(), "a b/ç");

    const auto alinan = merkez.alinanlar();
    ASSERT_EQ(alinan.size(), 1u);
    EXPECT_EQ(alinan[0].baslik("authorization"), "Bearer gizli-anahtar");
    const auto govde = json::parse(alinan[0].govde);
    // The subject is one line: outer blanks are trimmed and the line break is dropped without a
    // space in its place. The message keeps its line break.
    EXPECT_EQ(govde["konu"], "Okumasorunu");
    EXPECT_EQ(govde["mesaj"], "Fotoğraflar\nokunmuyor.");
    EXPECT_EQ(govde["paket"]["surum"], "0.4.3");
    EXPECT_FALSE(govde["paket"].contains("not"));
    // The token travels in the header and must not leak into the body, which includes the
    // diagnostics package.
    EXPECT_EQ(alinan[0].govde.find("gizli-anahtar"), std::string::npos);

    auto c = ajan.istemci().get("/api/destek/yanit");
    ASSERT_EQ(c.durum, 200) << c.govde;
    // The service's "durum" comes back as "talep_durumu", because "durum" in the agent's answer
    // tells how the call itself went. The unknown field "fazla" is dropped and the absent reply
    // time becomes null.
    EXPECT_EQ(c.json(), json({{"durum", "tamam"}, {"konu", "Okuma sorunu"}, {"olusturma", "2026-01-01T10:00:00Z"},
                              {"talep_durumu", "yanitlandi"}, {"yanit", "Tesseract kurun."}, {"yanit_zamani", nullptr}}));
    EXPECT_EQ(merkez.alinanlar().back().baslik("authorization"), "Bearer gizli-anahtar");

    // A numeric id: sent, nothing stored (the earlier id stays).
    merkez.yanitla("POST", "/v1/destek", BetikYanit::json(200, R"({"id":17})"));
    EXPECT_EQ(gonder().json(), json({{"durum", "gonderildi"}, {"id", ""}}));
    EXPECT_EQ(son_id(), "a b/ç");
    // Refused by the service, with and without its message.
    merkez.yanitla("POST", "/v1/destek", BetikYanit::json(503, R"({"mesaj":"bakımda"})"));
    EXPECT_EQ(gonder().json(), json({{"durum", "hata"}, {"mesaj", "bakımda"}}));
    merkez.yanitla("POST", "/v1/destek", BetikYanit{500, {}, "<html>", {}, false, ""});
    EXPECT_EQ(gonder().json(), json({{"durum", "hata"}, {"mesaj", "destek talebi gönderilemedi"}}));
    merkez.yanitla("GET", "/v1/destek/a%20b%2F%C3%A7", BetikYanit{404, {}, "", {}, false, ""});
    EXPECT_EQ(ajan.istemci().get("/api/destek/yanit").json(),
              json({{"durum", "hata"}, {"mesaj", "Talep merkezden okunamadı."}}));

    // The user's texts are checked before anything is sent.
    merkez.temizle();
    // Two characters, one below the minimum of 3.
    auto kisa = gonder("ab");
    EXPECT_EQ(kisa.durum, 400);
    EXPECT_EQ(kisa.hata(), "konu 3-120 karakter olmalı");
    auto sayi = gonder("Okuma sorunu", "VKN 1234567890 olan firma");
    EXPECT_EQ(sayi.durum, 400);
    EXPECT_EQ(sayi.hata(),
              "mesaj içinde vergi numarası, kimlik numarası ya da IBAN gibi uzun bir sayı var; çıkarıp tekrar gönderin");
    EXPECT_EQ(post("/api/destek/gonder", {{"konu", "abc"}}).durum, 422);
    // Counted from the clearing above: none of the three refused requests reached the service.
    EXPECT_EQ(merkez.istek_sayisi(), 0u);
}

TEST_F(Destek, NumaraSaklanamazsa) {
    anahtar_sakla();
    // Fails just the insert of the id, so the request reaches the service but its number cannot be
    // kept. The answer must then still show T-9 to the user, and must differ from a plain success,
    // as the reply cannot be looked up later.
    ajan.sql("create trigger destek_engel before insert on ayar when new.anahtar = 'destek_son_id' "
             "begin select raise(abort, 'engel'); end");
    merkez.yanitla("POST", "/v1/destek", BetikYanit::json(200, R"({"id":"T-9"})"));
    EXPECT_EQ(gonder().json(),
              json({{"durum", "gonderildi-izlenemez"},
                    {"id", "T-9"},
                    {"mesaj", "Talep gönderildi (numara T-9), ancak numara ajana kaydedilemedi; yanıtı bu ekrandan "
                              "izleyemezsiniz."}}));
    EXPECT_EQ(son_id(), std::nullopt);
}

TEST_F(Destek, AnahtarVeAdres) {
    // No token: both answer that it is needed, nothing is sent.
    const json yok = {{"durum", "anahtar-yok"},
                      {"mesaj", "Destek için merkez erişim anahtarı gerekli (TOLVA_MERKEZ_ANAHTARI)."}};
    EXPECT_EQ(gonder().json(), yok);
    EXPECT_EQ(ajan.istemci().get("/api/destek/yanit").json(), yok);
    EXPECT_EQ(merkez.istek_sayisi(), 0u);

    anahtar_sakla();
    // No id stored, or only blanks: no request.
    EXPECT_EQ(ajan.istemci().get("/api/destek/yanit").json(), json({{"durum", "talep-yok"}}));
    // A blank id counts as none; used as it is, it would lead to a request for a meaningless path.
    ajan.depoda([](db::Baglanti& b) { return db::ayar_yaz(b, "destek_son_id", "  ").tamam(); });
    EXPECT_EQ(ajan.istemci().get("/api/destek/yanit").json(), json({{"durum", "talep-yok"}}));
    EXPECT_EQ(merkez.istek_sayisi(), 0u);
    // From here a lookup has an id to ask for, so it gets as far as the address and the
    // connection.
    ajan.depoda([](db::Baglanti& b) { return db::ayar_yaz(b, "destek_son_id", "T-1").tamam(); });

    // No peer.
    std::string kapali;
    { test::TestSunucu gecici; kapali = gecici.adres(); }
    {
        // The agent is already running, so this works because it reads the variable anew for its
        // requests.
        test::OrtamDegiskeni o("TOLVA_MERKEZ", kapali);
        auto y = gonder();
        EXPECT_EQ(y.durum, 502);
        // Just the prefix is compared, since the rest describes the connection failure.
        EXPECT_EQ(y.hata().rfind("merkeze ulaşılamadı: ", 0), 0u) << y.hata();
        EXPECT_EQ(ajan.istemci().get("/api/destek/yanit").durum, 502);
    }
    // The token never goes to plain http on another host: refused before sending (the library
    // sync too).
    {
        test::OrtamDegiskeni o("TOLVA_MERKEZ", "http://127.0.0.2:" + std::to_string(merkez.port()));
        const std::string beklenen = "merkeze ulaşılamadı: merkez adresi https olmalı";
        auto g = gonder();
        EXPECT_EQ(g.durum, 502);
        EXPECT_EQ(g.hata(), beklenen);
        auto y = ajan.istemci().get("/api/destek/yanit");
        EXPECT_EQ(y.durum, 502);
        EXPECT_EQ(y.hata(), beklenen);
        auto s = ajan.istemci().gonder(test::HttpIstegi("POST", "/api/kutuphane/senkron"));
        EXPECT_EQ(s.durum, 502);
        EXPECT_EQ(s.hata(), beklenen);
    }
    // localhost by name is loopback and allowed.
    {
        test::OrtamDegiskeni o("TOLVA_MERKEZ", "http://localhost:" + std::to_string(merkez.port()));
        merkez.yanitla("POST", "/v1/destek", BetikYanit::json(200, R"({"id":"T-2"})"));
        EXPECT_EQ(gonder().json()["durum"], "gonderildi");
    }
    // Sending and repairs are for this computer only.
    {
        // The block releases the lock before the requests below, whose handling may need the same
        // pairing state.
        auto j = ajan.durum().eslesme->kilitle();
        **j = ajan::EslesmeJetonu{"123456", zaman::saat().simdi() + std::chrono::hours(1)};
    }
    ajan.es_adresi("192.168.1.20");
    for (const char* yol : {"/api/destek/gonder", "/api/destek/duzelt"}) {
        // One body serves both routes and the pairing token is valid, so the 403 comes from the
        // peer's address and not from a bad field or a missing token.
        auto y = ajan.istemci().post_json(yol, R"({"konu":"abc","mesaj":"0123456789","duzeltme":"yedek_al"})",
                                          {{"x-tolva-jeton", "123456"}});
        EXPECT_EQ(y.durum, 403) << yol;
    }
}

TEST(MerkezAdresi, GuvenliMi) {
    const std::pair<const char*, bool> durumlar[] = {
        {"https://merkez.tolva.invalid", true},
        {"HTTPS://merkez.tolva.invalid/", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost", true},
        {"http://LOCALHOST:1/yol", true},
        {"http://[::1]:8080", true},
        {"http://127.0.0.2", false},
        {"http://merkez.tolva.invalid", false},
        {"http://127.0.0.1@kotu.invalid", false},
        {"http://localhost.kotu.invalid", false},
        {"ftp://127.0.0.1", false},
        {"", false},
    };
    for (const auto& [adres, beklenen] : durumlar) EXPECT_EQ(kutuphane::merkez_adresi_guvenli(adres), beklenen) << adres;
}

}  // namespace

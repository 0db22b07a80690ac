// The rule library and item suggestions against a stand-in of the maker's service on loopback.
#include "muhasebe/kutuphane.hpp"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cerceve/durum.hpp"
#include "db/db.hpp"
#include "kimlik/kimlik_deposu.hpp"
#include "ortak/test_sunucu.hpp"

using namespace tolva;
using namespace std::chrono_literals;
using nlohmann::json;
using test::BetikYanit;
using test::TestSunucu;

namespace {

// Runs the library sync and the item suggestion against a scripted service and checks both what
// was sent and what was stored. For each test the fixture builds a temporary folder with its own
// database and credential store, and points TOLVA_MERKEZ at the loopback server. A test scripts a
// reply, calls the handler or library function directly on durum, then reads the received requests
// and the database rows. anahtar_sakla has to run before a call that should reach the service,
// since without a key nothing is sent. The environment variables belong to the whole process, so
// these tests cannot share one process in parallel.
class Kutuphane : public ::testing::Test {
protected:
    // Failures throw here because the ASSERT macros return from the function, which a constructor
    // does not allow. The server member is already built when the body runs, so its address can go
    // into the environment.
    Kutuphane() {
        std::string sablon = (std::filesystem::temp_directory_path() / "tolva-kutuphane-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs the string's own
        // writable buffer; the path is taken from it only afterwards.
        if (!::mkdtemp(sablon.data())) throw std::runtime_error("mkdtemp");
        klasor_ = sablon;
        durum.db_yolu = klasor_ / "ajan.db";
        auto b = db::ac(durum.db_yolu);
        if (!b) throw std::runtime_error(b.hata());
        durum.db = std::make_shared<ajan::Kilitli<db::Baglanti>>(std::move(b).deger());
        // A protector that changes the bytes, so that a token read without unprotecting shows.
        durum.kimlik = std::make_shared<kimlik_deposu::KimlikDeposu>(
            klasor_ / "kimlik" / "kimlik.json", std::make_shared<kimlik_deposu::TestKoruyucu>());
        ::setenv("TOLVA_MERKEZ", (sunucu.adres() + "//").c_str(), 1);
        ::unsetenv("TOLVA_AJAN_ADI");
    }
    ~Kutuphane() override {
        ::unsetenv("TOLVA_MERKEZ");
        // The error_code overload keeps a failed removal from throwing out of the destructor. The
        // database is still open at this point, because durum is destroyed after this body.
        std::error_code ec;
        std::filesystem::remove_all(klasor_, ec);
    }

    // Encodes the key with the same protector that durum.kimlik holds, so the code under test can
    // decode it again. A failing ASSERT in this helper, as in yaz and sql, ends only the helper
    // and the test runs on.
    void anahtar_sakla(const std::string& anahtar) {
        auto kodlu = kimlik_deposu::merkez_anahtari_kodla(durum.kimlik->koruyucu(), anahtar);
        ASSERT_TRUE(kodlu);
        yaz(std::string(kimlik_deposu::kMerkezAnahtariAyari), *kodlu);
    }
    void yaz(const std::string& anahtar, const std::string& deger) {
        auto b = durum.db->kilitle();
        ASSERT_TRUE(db::ayar_yaz(**b, anahtar, deger));
    }
    void sql(const std::string& metin) {
        auto b = durum.db->kilitle();
        ASSERT_TRUE((*b)->calistir(metin)) << metin;
    }
    // Returns the first column of the first row as text. A query that does not prepare gives
    // "hata: ..." and one without a row gives "<yok>", so a wrong query shows up as a mismatch in
    // the comparison.
    std::string metin(const std::string& sorgu) {
        auto b = durum.db->kilitle();
        auto k = (*b)->hazirla(sorgu);
        if (!k) return "hata: " + k.hata();
        auto r = k->adim();
        return (r && *r) ? k->metin(0) : "<yok>";
    }
    // Calls the handler without a server in between, so the peer address and the local mark, which
    // a server would otherwise fill in, are set by hand.
    ajan::Yanit senkron() {
        ajan::Istek i;
        i.yontem = "POST";
        i.es_adresi = "127.0.0.1";
        i.es_yerel = true;
        return ajan::kutuphane_senkron_ucu(durum, i);
    }
    ajan::Yanit oneri(const std::string& govde) {
        ajan::Istek i;
        i.yontem = "POST";
        i.govde = govde;
        i.basliklar.push_back({"content-type", "application/json"});
        i.es_adresi = "127.0.0.1";
        i.es_yerel = true;
        return ajan::oneri_gonder_ucu(durum, i);
    }

    TestSunucu sunucu;
    ajan::AjanDurumu durum;

private:
    std::filesystem::path klasor_;
};

// Three syncs on one database, each building on the version the one before it stored: 0, then 7,
// then 7 again, because the second stores nothing.
TEST_F(Kutuphane, DegisenCevapUygulanir) {
    anahtar_sakla("gizli");
    // Five rules go in and three are kept: "..." has no word left to match on, and the account
    // "abc" is refused. One bad rule does not spoil the others, and the unknown fields "fazlasi"
    // and "not" are ignored.
    sunucu.yanitla("GET", "/v1/kutuphane", BetikYanit::json(200, R"({
        "surum": 7, "degisti": true, "fazlasi": [1],
        "kurallar": [
            {"kalem_normal": "Çay BARDAĞI", "hesap": "770.01", "guven": 0},
            {"kalem_normal": "su", "hesap": "153 01", "guven": 250, "not": "x"},
            {"kalem_normal": "kahve", "hesap": "770 ab", "guven": 65},
            {"kalem_normal": "...", "hesap": "770", "guven": 80},
            {"kalem_normal": "sut", "hesap": "abc", "guven": 80}
        ]})"));

    auto y = senkron();
    ASSERT_EQ(y.durum, 200) << y.govde;
    // yazilan counts the rules written by this run, kutuphane the rows the table holds afterwards;
    // the next sync shows the difference with 0 and 3.
    EXPECT_EQ(json::parse(y.govde), json::parse(R"({"degisti":true,"kutuphane":3,"surum":7,"yazilan":3})"));

    auto alinan = sunucu.alinanlar();
    ASSERT_EQ(alinan.size(), 1u);
    EXPECT_EQ(alinan[0].yol, "/v1/kutuphane");  // one "/" whatever the base ends with
    EXPECT_EQ(alinan[0].sorgu, "surum=0");      // no version stored yet
    EXPECT_EQ(alinan[0].baslik("authorization"), "Bearer gizli");
    EXPECT_FALSE(alinan[0].baslik("user-agent"));

    // The item text is folded to plain lower-case letters and the account loses its punctuation
    // and spaces, so 770.01 becomes 77001. Confidence is clamped to 1..100: 0 is stored as 1, and
    // 250 below as 100.
    EXPECT_EQ(metin("select hesap || ' ' || guven from kutuphane where kalem_normal = 'cay bardagi'"), "77001 1");
    EXPECT_EQ(metin("select hesap || ' ' || guven from kutuphane where kalem_normal = 'su'"), "15301 100");
    EXPECT_EQ(metin("select hesap || ' ' || guven from kutuphane where kalem_normal = 'kahve'"), "770AB 65");
    EXPECT_EQ(metin("select count(*) from hesap_gosterim"), "1");  // only the code with letters
    EXPECT_EQ(metin("select deger from ayar where anahtar = 'kutuphane_surum'"), "7");
    EXPECT_EQ(metin("select mesaj from gunluk where tur = 'kutuphane'"), "3 kural güncellendi, sürüm 7");

    // An unchanged library writes nothing, whatever version the reply carries.
    sunucu.yanitla("GET", "/v1/kutuphane", BetikYanit::json(200, R"({"surum": 9, "degisti": false})"));
    y = senkron();
    // The answer repeats the service's version 9, while the stored one stays 7, so the next
    // request asks from 7 again.
    EXPECT_EQ(json::parse(y.govde), json::parse(R"({"degisti":false,"kutuphane":3,"surum":9,"yazilan":0})"));
    EXPECT_EQ(sunucu.alinanlar().back().sorgu, "surum=7");
    EXPECT_EQ(metin("select deger from ayar where anahtar = 'kutuphane_surum'"), "7");
    EXPECT_EQ(metin("select count(*) from gunluk where tur = 'kutuphane'"), "1");

    // Changed without rules: the version moves and the run is logged.
    sunucu.yanitla("GET", "/v1/kutuphane", BetikYanit::json(200, R"({"surum": -3, "degisti": true})"));
    ASSERT_EQ(senkron().durum, 200);
    // The version is stored as sent, even when it is lower than the last one or negative. A
    // missing "kurallar" counts as zero rules.
    EXPECT_EQ(metin("select deger from ayar where anahtar = 'kutuphane_surum'"), "-3");
    // metin reads only the first row, so the newest log entry has to be sorted to the top.
    EXPECT_EQ(metin("select mesaj from gunluk where tur = 'kutuphane' order by id desc"), "0 kural güncellendi, sürüm -3");
}

// Every kind of failure becomes a 502 and is told apart by how its message begins.
TEST_F(Kutuphane, ServisHatalari) {
    anahtar_sakla("gizli");
    BetikYanit yavas = BetikYanit::json(200, R"({"surum": 1, "degisti": true})");
    // The delay is ten times the 300 ms limit passed below, so this otherwise valid reply counts
    // as an unreachable service.
    yavas.gecikme = 3s;
    struct Durum { BetikYanit yanit; std::string mesaj_basi; };
    // "degisti" is required, so the third reply is unreadable. A confidence of 250 is clamped, but
    // 5000000000 does not fit the number type and makes the whole reply unreadable.
    const Durum durumlar[] = {
        {BetikYanit::json(401, "{}"), "merkez erişim anahtarını kabul etmedi"},
        {BetikYanit::json(404, "{}"), "merkez 404 Not Found döndü"},
        {BetikYanit::json(200, R"({"surum": 1})"), "yanıt okunamadı: "},
        {BetikYanit::json(200, R"({"surum": 1, "degisti": true, "kurallar": [{"kalem_normal": "a", "hesap": "770", "guven": 5000000000}]})"),
         "yanıt okunamadı: "},
        {BetikYanit::json(200, "değil json"), "yanıt okunamadı: "},
        {yavas, "merkeze ulaşılamadı: "},
    };
    for (const auto& d : durumlar) {
        sunucu.yanitla("GET", "/v1/kutuphane", d.yanit);
        auto r = kutuphane::elle_senkronla(durum, 300ms);
        ASSERT_FALSE(r) << d.mesaj_basi;
        EXPECT_EQ(r.hata().durum, 502) << d.mesaj_basi;
        // rfind with position 0 tests for a prefix; what follows it is the detail of the
        // particular error and is not compared.
        EXPECT_EQ(r.hata().mesaj.rfind(d.mesaj_basi, 0), 0u) << r.hata().mesaj;
    }
    // No failed run may leave a version behind, or the next request would skip rules that were
    // never stored.
    EXPECT_EQ(metin("select count(*) from ayar where anahtar = 'kutuphane_surum'"), "0");

    ::setenv("TOLVA_MERKEZ", "http://127.0.0.1:1", 1);  // nobody listens there
    auto y = senkron();
    EXPECT_EQ(y.durum, 502);
    EXPECT_EQ(json::parse(y.govde)["hata"].get<std::string>().rfind("merkeze ulaşılamadı: ", 0), 0u);
}

TEST_F(Kutuphane, AnahtarYoksaHicbirSeyGitmez) {
    sunucu.yanitla("GET", "/v1/kutuphane", BetikYanit::json(200, R"({"surum": 1, "degisti": true})"));
    for (const char* saklanan : {"", "korumasiz-metin", "korumali:!!!"}) {
        // Only an entry with text is written. The database lives on between passes, so the case
        // without a stored setting has to come before the others.
        if (*saklanan) yaz(std::string(kimlik_deposu::kMerkezAnahtariAyari), saklanan);
        auto y = senkron();
        EXPECT_EQ(y.durum, 400) << saklanan;
        EXPECT_EQ(json::parse(y.govde)["hata"], "merkez erişim anahtarı tanımlı değil");
        kutuphane::arka_plan_senkronu(durum);
        auto o = oneri(R"({"kalem": "çay bardağı"})");
        // A missing key is a 400 for the sync but a 200 with a state for the suggestion.
        EXPECT_EQ(o.durum, 200);
        EXPECT_EQ(json::parse(o.govde)["durum"], "anahtar-yok");
    }
    // The background run returns nothing to check, so this count is what shows that it stopped
    // early too, although a good reply was waiting.
    EXPECT_EQ(sunucu.istek_sayisi(), 0u);

    // With the lock poisoned the settings cannot be read at all, which must answer 500 and not
    // pass for a missing key.
    durum.db->zehirle();
    EXPECT_EQ(senkron().durum, 500);
}

TEST_F(Kutuphane, ArkaPlanSenkronu) {
    anahtar_sakla("gizli");
    // The stored text is parsed and the number is sent, so "+4" goes out as surum=4.
    yaz("kutuphane_surum", "+4");
    sunucu.yanitla("GET", "/v1/kutuphane", BetikYanit::json(200, R"({"surum": 5, "degisti": true,
        "kurallar": [{"kalem_normal": "kalem", "hesap": "770", "guven": 90}]})"));
    kutuphane::arka_plan_senkronu(durum);
    EXPECT_EQ(sunucu.alinanlar().at(0).sorgu, "surum=4");
    EXPECT_EQ(metin("select hesap from kutuphane where kalem_normal = 'kalem'"), "770");
    EXPECT_EQ(metin("select deger from ayar where anahtar = 'kutuphane_surum'"), "5");

    // A failing service changes nothing and ends the run quietly.
    sunucu.yanitla("GET", "/v1/kutuphane", BetikYanit::json(500, "{}"));
    kutuphane::arka_plan_senkronu(durum);
    EXPECT_EQ(metin("select deger from ayar where anahtar = 'kutuphane_surum'"), "5");
}

TEST_F(Kutuphane, SurumOkuma) {
    struct Durum { const char* saklanan; std::int64_t surum; };
    // One sign and then digits only; other text reads as 0, the same as no stored version.
    // 9223372036854775808 is one above the largest 64-bit value and gives 0, while its negative is
    // exactly INT64_MIN and is kept.
    const Durum durumlar[] = {{"12", 12}, {"+12", 12}, {"-12", -12}, {"+-1", 0}, {"1x", 0},
                              {"", 0},    {"9223372036854775808", 0}, {"-9223372036854775808", INT64_MIN}};
    for (const auto& d : durumlar) {
        yaz("kutuphane_surum", d.saklanan);
        // The lock is taken after yaz, which locks for itself, and is released at the end of each
        // pass before the next yaz.
        auto b = durum.db->kilitle();
        EXPECT_EQ(kutuphane::surum_oku(**b), d.surum) << d.saklanan;
    }
}

TEST_F(Kutuphane, Arama) {
    // The one-word rows "havlu" (95) and "buyuk" (91) carry more confidence than the two-word rows
    // (80 and 90), so a search that ranked by confidence before word count would fail here.
    sql("insert into kutuphane (kalem_normal, hesap, guven, guncelleme) values "
        "('cay', '770', 70, ''), ('seker', '153', 69, ''), ('kagit havlu', '77001', 80, ''), "
        "('havlu', '77002', 95, ''), ('kagit mendil', '77003', 99, ''), ('buyuk boy', '77004', 90, ''), "
        "('buyuk', '77005', 91, '')");
    struct Durum { const char* kalem; const char* hesap; };
    const Durum durumlar[] = {
        {"ÇAY", "770"},                       // exact, confidence 70 is enough
        {"Şeker", nullptr},                   // 69 is not
        {"büyük boy kağıt havlu", "77004"},   // two-word rows: the higher confidence wins
        {"Kağıt Havlu 12'li", "77001"},       // the row with more words wins
        {"mendil", nullptr},                  // a row with a word the item lacks is no candidate
        {"., ", nullptr},
    };
    auto b = durum.db->kilitle();
    for (const auto& d : durumlar) {
        // The outer result reports a database error, the inner optional whether a row was found;
        // no match is not an error.
        auto r = db::kutuphane_eslesmeleri(**b, d.kalem);
        ASSERT_TRUE(r) << d.kalem;
        if (!d.hesap) {
            EXPECT_FALSE(r->has_value()) << d.kalem;
        } else {
            ASSERT_TRUE(r->has_value()) << d.kalem;
            EXPECT_EQ((*r)->hesap, d.hesap) << d.kalem;
        }
    }
}

TEST_F(Kutuphane, VknNormalle) {
    struct Durum { const char* metin; std::optional<std::string> beklenen; };
    // Only the digits are kept, and exactly 10 or 11 of them are accepted: 9 and 12 give no value.
    const Durum durumlar[] = {
        {"123 456 78.90", "1234567890"}, {"1234567890 1", "12345678901"}, {"123456789", std::nullopt},
        {"123456789012", std::nullopt},  {"VKN: 12-345-678-90", "1234567890"}, {"", std::nullopt},
    };
    for (const auto& d : durumlar) EXPECT_EQ(ajan::vkn_normalle(d.metin), d.beklenen) << d.metin;
}

TEST_F(Kutuphane, Oneri) {
    anahtar_sakla("gizli");
    ::setenv("TOLVA_MERKEZ", sunucu.adres().c_str(), 1);  // taken as it is here, slashes and all
    struct Kisa { const char* govde; int durum; };
    // The length is taken after trimming and in bytes, not letters: "ab" is refused, while the
    // equally short "şı" passes. A body that is no object gets the same message.
    const Kisa kisalar[] = {
        {R"({})", 400}, {R"({"kalem": 5})", 400}, {R"({"kalem": "  ab  "})", 400}, {R"([1])", 400},
        {R"({"kalem": "şı"})", 200},  // four bytes
    };
    sunucu.yanitla("POST", "/v1/kural-oneri", BetikYanit::json(200, R"({"bekleyen": 3})"));
    for (const auto& k : kisalar) {
        auto y = oneri(k.govde);
        EXPECT_EQ(y.durum, k.durum) << k.govde;
        if (k.durum == 400) {
            EXPECT_EQ(json::parse(y.govde)["hata"], "kalem metni kısa");
        }
    }
    // Drops the requests received so far but keeps the scripted reply, which is why the next
    // suggestion still gets "bekleyen" 3 and is the only one received.
    sunucu.temizle();

    ::setenv("TOLVA_AJAN_ADI", "muhasebe-1", 1);
    // A repeated "kalem" is accepted. The text is trimmed but not folded, so the service receives
    // it with its capital and Turkish letters.
    auto y = oneri(R"({"kalem": " Çay bardağı ", "hesap": "770", "kalem": "Çay bardağı "})");
    EXPECT_EQ(json::parse(y.govde), json::parse(R"({"bekleyen":3,"durum":"gonderildi"})"));
    auto alinan = sunucu.alinanlar();
    ASSERT_EQ(alinan.size(), 1u);
    EXPECT_EQ(alinan[0].yol, "/v1/kural-oneri");
    EXPECT_EQ(alinan[0].baslik("authorization"), "Bearer gizli");
    EXPECT_EQ(json::parse(alinan[0].govde), json::parse(R"({"cihaz":"muhasebe-1","hesap":"770","kalem":"Çay bardağı"})"));

    struct Red { BetikYanit yanit; json beklenen; };
    // An answer that refuses is still a 200 here, with the reason in the body: the service's own
    // "mesaj" if it can be read, a fixed text if not. With a success status an unreadable body
    // costs only the count, which becomes null.
    const Red redler[] = {
        {BetikYanit::json(422, R"({"mesaj": "hesap geçersiz"})"), {{"durum", "hata"}, {"mesaj", "hesap geçersiz"}}},
        {BetikYanit::json(500, "çöktü"), {{"durum", "hata"}, {"mesaj", "öneri gönderilemedi"}}},
        {BetikYanit::json(201, "çöktü"), {{"durum", "gonderildi"}, {"bekleyen", nullptr}}},
    };
    for (const auto& r : redler) {
        sunucu.yanitla("POST", "/v1/kural-oneri", r.yanit);
        auto o = oneri(R"({"kalem": "kalem"})");
        EXPECT_EQ(o.durum, 200);
        EXPECT_EQ(json::parse(o.govde), r.beklenen);
    }
    EXPECT_EQ(json::parse(sunucu.alinanlar().back().govde)["hesap"], nullptr);

    ::setenv("TOLVA_MERKEZ", "http://127.0.0.1:1", 1);
    auto o = oneri(R"({"kalem": "kalem"})");
    // Only a service that cannot be reached turns into an error status.
    EXPECT_EQ(o.durum, 502);
}

}  // namespace

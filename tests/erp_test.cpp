// ERP sends through HTTP: an approved document previewed and sent to scripted Mikro and Logo
// peers on loopback, the send ledger, the transfer record, uncertain outcomes and their clearing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cerceve/entegrasyon_durumu.hpp"
#include "db/ac.hpp"
#include "db/belge.hpp"
#include "muhasebe/fis_plani.hpp"
#include "ortak/depo.hpp"
#include "ortak/test_ajan.hpp"
#include "ortak/test_sunucu.hpp"
#include "ortak/yardimci.hpp"
#include "tolva/erp/dogrulama.hpp"
#include "tolva/ortak/base64.hpp"
#include "tolva/ortak/ozet.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::AlinanIstek;
using test::BetikYanit;

// The scripted Mikro peers register their handler under this exact path, so a send that built any
// other address would not meet the scripted reply.
const char* const kMikroYolu = "/Api/apiMethods/MuhasebeFisKaydetV2";
const char* const kApiAnahtari = "mikro-api-anahtari-77";
// Both the Mikro and the Logo record use this password. Its text is also written out literally in
// the Mikro refusal that tests masking and in the expected Logo token body, so those must change
// with it.
const char* const kSifre = "Erp-Sifresi-5";
const char* const kLogoSirri = "logo-istemci-sirri-3";

// A Logo-like peer: a token, the lookup by DOC_NUMBER and the post to /GLSlips.
class LogoBenzeri {
public:
    // The handlers capture this, so the object must stay where it was built while its server runs.
    LogoBenzeri() {
        sunucu.isle("POST", "/token", [](const AlinanIstek&) { return BetikYanit::json(200, R"({"access_token":"lt-1"})"); });
        // Answers 200 in both cases: an empty items array says the voucher is not booked, an entry
        // carries its reference. The match is a plain substring search of the query string, so
        // test document numbers must not contain one another.
        sunucu.isle("GET", "/GLSlips", [this](const AlinanIstek& i) {
            std::lock_guard<std::mutex> k(m);
            json items = json::array();
            for (const auto& [no, ref] : kayitli)
                if (i.sorgu.find(no) != std::string::npos) items.push_back({{"INTERNAL_REFERENCE", ref}});
            return BetikYanit::json(200, json{{"items", items}}.dump());
        });
        sunucu.isle("POST", "/GLSlips", [this](const AlinanIstek& i) {
            auto g = json::parse(i.govde);
            BetikYanit y;
            {
                std::lock_guard<std::mutex> k(m);
                // The size is read before the new entry goes in, so the first voucher gets 815 and
                // the second 816. The tests expect these numbers.
                kayitli.emplace_back(g["DOC_NUMBER"].get<std::string>(), 815 + static_cast<int>(kayitli.size()));
                y = BetikYanit::json(201, json{{"INTERNAL_REFERENCE", kayitli.back().second}}.dump());
                y.gecikme = gecikme;
                // The reply is replaced as a whole, which also drops its delay, but the entry
                // stays in kayitli. The sender sees a failure for a voucher that a later look-up
                // will find.
                if (kayit_sonrasi_503 > 0) --kayit_sonrasi_503, y = BetikYanit::json(503, "Service Unavailable");
            }
            return y;
        });
    }
    // Counts the requests that arrived, not the bookings. Token requests are POSTs as well, hence
    // the check of the path.
    std::size_t kayit_istegi() const {
        std::size_t n = 0;
        for (const auto& i : sunucu.alinanlar()) n += i.yontem == "POST" && i.yol == "/GLSlips";
        return n;
    }
    test::TestSunucu sunucu;
    // Held by both handlers while they read or change kayitli.
    std::mutex m;
    std::vector<std::pair<std::string, int>> kayitli;  // booked even when the reply is late
    std::chrono::milliseconds gecikme{0};
    int kayit_sonrasi_503 = 0;  // a gateway's 503 after the booking
};

// GoogleTest builds a new fixture for each test, so the agent, its store, the default Mikro peer
// and the recorded waits start fresh. A typical test writes an approved document, saves a peer's
// address as the ERP record, takes a preview and sends with the key the preview returned.
class Erp : public ::testing::Test {
protected:
    test::TestAjani ajan;
    test::HttpIstemci c = ajan.istemci();
    test::TestSunucu mikro;
    // Opens the sending gate for the whole test. The spaces are deliberate test input: the preview
    // must still report gonderim_acik as true, while IstekDenetimleri shows that the value "true"
    // leaves the gate closed.
    test::OrtamDegiskeni acik{"TOLVA_ERP_GONDERIM", " 1 "};
    std::mutex m;
    // The waits the agent asked for between attempts, in order. Two entries mean three attempts.
    std::vector<std::chrono::nanoseconds> beklemeler;

    void SetUp() override {
        // Stands in for the agent's sleep: it notes the length and returns at once, so tests with
        // retries do not really wait.
        ajan.durum().entegrasyon->uyuyucu = [this](std::chrono::nanoseconds s) {
            std::lock_guard<std::mutex> k(m);
            beklemeler.push_back(s);
        };
        // The default reply is a booking with reference 123. Tests that need another outcome
        // script the same path again or point the record at a peer of their own.
        mikro.yanitla("POST", kMikroYolu, BetikYanit::json(200, R"({"result":[{"StatusCode":200,"Data":123,"IsError":false}]})"));
    }
    // An approved document whose one voucher is 770 / 191 against 320 for 120.00 on 2024-03-05.
    void onayli_belge(const std::string& id) {
        ajan.depoda([&](db::Baglanti& b) {
            test::belge_yaz(b, {.id = id, .durum = "Hazır", .olusturma = "2024-03-05T10:00:00Z"});
            // Amounts are whole hundredths: 10000 net plus 2000 tax gives 12000, which is 120.00.
            test::tutar_yaz(b, id, 10000, 2000, 12000);
            (void)db::evrak_vergi_no_yaz(b, id, "E-" + id, "");
            test::kalem_yaz(b, id, "kalem", "770", 10000, 2000);
            return 0;
        });
        // The approval goes through the HTTP interface rather than straight into the store. An
        // ASSERT that fails here leaves only this helper; the calling test goes on and fails at
        // its own checks.
        auto y = c.post_json("/api/belge/" + id + "/onay", R"({"islem":"onayla"})");
        ASSERT_EQ(y.durum, 200) << y.govde;
    }
    // Saving again points the record at a new address, which the table tests rely on when they
    // start one peer per row.
    void mikro_kaydet(const std::string& taban) {
        auto y = c.json_gonder("PUT", "/api/entegrasyon/mikro/kimlik",
                               json{{"taban_url", taban}, {"api_anahtari", kApiAnahtari}, {"calisma_yili", "2024"},
                                    {"firma_kodu", "FRM01"}, {"kullanici_kodu", "KULL9"}, {"sifre", kSifre}, {"firma_no", "7"}}
                                   .dump());
        ASSERT_EQ(y.durum, 200) << y.govde;
    }
    // The client id, user and company number given here come back in the token request that the
    // Logo test compares word for word.
    void logo_kaydet(const std::string& taban) {
        auto y = c.json_gonder("PUT", "/api/entegrasyon/logo/kimlik",
                               json{{"taban_url", taban}, {"istemci_kimligi", "tolva"}, {"istemci_sirri", kLogoSirri},
                                    {"kullanici", "logokul"}, {"sifre", kSifre}, {"firma_no", "1"}}
                                   .dump());
        ASSERT_EQ(y.durum, 200) << y.govde;
    }
    // The returned "anahtar" is what a test hands to gonder as plan_ozeti. The check is EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    json onizle(const std::string& id, const std::string& sistem) {
        auto y = c.post_json("/api/entegrasyon/erp/onizle", json{{"belge_id", id}, {"sistem", sistem}}.dump());
        EXPECT_EQ(y.durum, 200) << y.govde;
        return y.json();
    }
    // Sends without a "fis" field, which suits the one-voucher documents of onayli_belge. A caller
    // on another thread passes a client of its own in kendi, so that c is not used by two threads
    // at once.
    test::HttpYaniti gonder(const std::string& id, const std::string& sistem, const std::string& ozet,
                            std::optional<test::HttpIstemci> kendi = std::nullopt) {
        auto& i = kendi ? *kendi : c;
        return i.post_json("/api/entegrasyon/erp/gonder",
                           json{{"belge_id", id}, {"sistem", sistem}, {"plan_ozeti", ozet}, {"onay", true}}.dump());
    }
    test::HttpYaniti temizle(const std::string& id, const std::string& sistem) {
        return c.post_json("/api/entegrasyon/erp/belirsizi-temizle",
                           json{{"belge_id", id}, {"sistem", sistem}, {"onay", true}}.dump());
    }
    // Each row comes back as one string with its columns joined by "|", for example
    // "basarili|123|1".
    std::vector<std::string> satirlar(const std::string& sql) {
        return ajan.depoda([&](db::Baglanti& b) { return test::sorgu_satirlari(b, sql); });
    }
    // Returns only the first row and sets no order, so it fits documents with a single ledger row.
    // "(yok)" tells "no row" apart from a row with empty columns.
    std::string defter(const std::string& id) {
        auto s = satirlar("select durum, vendor_referans, deneme from erp_gonderim where belge_id = '" + id + "'");
        return s.empty() ? "(yok)" : s.front();
    }
    // The company and user codes count as secrets here too, not just the key and the passwords.
    // Used on replies, on the activity log and on the error texts kept in the ledger.
    void sirlar_gorunmez(const std::string& metin) {
        for (const char* s : {kApiAnahtari, kSifre, kLogoSirri, "FRM01", "KULL9"})
            EXPECT_EQ(metin.find(s), std::string::npos) << s << " in " << metin;
    }
};

// Follows one voucher from preview to booking: the preview hides the credentials and contacts
// nobody, the send carries the real ones, and the ledger, the transfer record, the document state
// and the log then agree.
TEST_F(Erp, MikroOnizlemeVeGonderim) {
    onayli_belge("b1");
    // Without a record: placeholders and both warnings.
    auto bos = onizle("b1", " Mikro ");
    EXPECT_EQ(bos["yuk"]["Mikro"]["FirmaKodu"], "<firma-kodu>");
    EXPECT_EQ(bos["yuk"]["Mikro"]["CalismaYili"], "2024");
    EXPECT_EQ(bos["uyarilar"].size(), 2u);

    // The slash at the end is on purpose: the address joined from it must still reach kMikroYolu,
    // or the send below would not get its scripted reply.
    mikro_kaydet(mikro.adres() + "/");
    auto o = onizle("b1", "mikro");
    const auto& m = o["yuk"]["Mikro"];
    EXPECT_EQ(m["ApiKey"], "<gizli>");
    EXPECT_EQ(m["Sifre"], "<gizli>");
    EXPECT_EQ(m["FirmaKodu"], "<gizli>");
    EXPECT_EQ(m["KullaniciKodu"], "<gizli>");
    // The record holds "7" as text, but the voucher line must carry it as a number.
    EXPECT_EQ(m["evraklar"][0]["satirlar"][0]["fis_firmano"], 7);
    EXPECT_EQ(o["uyarilar"], json::array({"Önizleme: ERP'ye hiçbir şey gönderilmedi. Kimlik alanları gizlidir."}));
    // The two fields are equal, which is why the tests may pass "anahtar" where a send asks for
    // plan_ozeti.
    EXPECT_EQ(o["plan_ozeti"], o["anahtar"]);
    EXPECT_TRUE(o["onceki_gonderim"].is_null());
    EXPECT_EQ(o["gonderim_acik"], true);
    EXPECT_EQ(o["fis_sayisi"], 1);
    sirlar_gorunmez(o.dump());
    // Neither preview may have reached the peer.
    EXPECT_EQ(mikro.istek_sayisi(), 0u);

    const std::string anahtar = o["anahtar"];
    auto y = gonder("b1", "mikro", anahtar);
    ASSERT_EQ(y.durum, 200) << y.govde;
    // The whole object is compared, so an added or dropped field fails as well. The peer's numeric
    // 123 must come back as the text "123".
    EXPECT_EQ(y.json(), json({{"anahtar", anahtar}, {"deneme_sayisi", 1}, {"durum", "gonderildi"}, {"referans", "123"},
                              {"sistem", "mikro"}}));
    auto istekler = mikro.alinanlar();
    ASSERT_EQ(istekler.size(), 1u);
    const auto govde = json::parse(istekler[0].govde)["Mikro"];
    EXPECT_EQ(govde["ApiKey"], kApiAnahtari);
    EXPECT_EQ(govde["FirmaKodu"], "FRM01");
    // The date in the hash is that of UTC+3. At 22:30 UTC on 5 March it is already 6 March there,
    // so a plain UTC date would give another hash.
    const std::string tarih = zaman::utc_tarih(zaman::saat().simdi() + 3h);
    // The password leaves the agent only as the MD5 of the date, a space and the password, so the
    // expected value depends on the day of the run.
    EXPECT_EQ(govde["Sifre"], ozet::md5_onaltilik(tarih + " " + kSifre));
    EXPECT_FALSE(istekler[0].baslik("user-agent"));

    EXPECT_EQ(defter("b1"), "basarili|123|1");
    // The unit "fis:0" names the voucher by its position in the document, counted from zero.
    EXPECT_EQ(satirlar("select hedef, birim, referans from aktarim where belge_id = 'b1'"),
              std::vector<std::string>{"erp:mikro|fis:0|123"});
    EXPECT_EQ(satirlar("select durum from belge where id = 'b1'"), std::vector<std::string>{"Aktarıldı"});
    EXPECT_EQ(satirlar("select mesaj from gunluk where tur = 'erp'"), std::vector<std::string>{"mikro gönderimi: basarili"});
    // A new preview now finds the ledger row, where the first one reported null for
    // onceki_gonderim.
    auto sonraki = onizle("b1", "mikro");
    EXPECT_EQ(sonraki["onceki_gonderim"]["durum"], "basarili");
}

// Each request here must be turned away before anything leaves the agent. The two checks at the
// end prove it for all of them together: no request at the peer and no ledger row.
TEST_F(Erp, IstekDenetimleri) {
    onayli_belge("b1");
    mikro_kaydet(mikro.adres());
    const std::string anahtar = onizle("b1", "mikro")["anahtar"];
    // An empty hata would skip the comparison of the message and check only the status.
    struct Durum { const char* ad; json govde; int durum; std::string hata; };
    // The rows sit just past a limit or use a near-miss type. The text "true" does not count as
    // consent, 1.0 is refused although it equals a whole number, and fis 1 is out of range because
    // a single voucher has only position 0. The message for " ERP " shows the name trimmed and in
    // lower case.
    const Durum durumlar[] = {
        {"onay metin", {{"belge_id", "b1"}, {"sistem", "mikro"}, {"plan_ozeti", anahtar}, {"onay", "true"}}, 403,
         "gönderim için istekte onay=true bulunmalı"},
        {"belge 81", {{"belge_id", std::string(81, 'a')}, {"sistem", "mikro"}, {"onay", true}}, 400, "belge_id gerekli"},
        {"sistem", {{"belge_id", "b1"}, {"sistem", " ERP "}, {"onay", true}}, 400, "sistem mikro veya logo olmalı: erp"},
        {"fis 10000", {{"belge_id", "b1"}, {"sistem", "mikro"}, {"fis", 10000}, {"onay", true}}, 400, "fis sırası geçersiz"},
        {"fis 1.0", {{"belge_id", "b1"}, {"sistem", "mikro"}, {"fis", 1.0}, {"onay", true}}, 400, "fis sırası geçersiz"},
        {"fis 1", {{"belge_id", "b1"}, {"sistem", "mikro"}, {"fis", 1}, {"onay", true}}, 400,
         "bu belgede 1 fiş var; fis sırası 0 ile 0 arasında olmalı"},
        {"özet yok", {{"belge_id", "b1"}, {"sistem", "mikro"}, {"onay", true}}, 400,
         "plan_ozeti gerekli; önce önizleme alın ve dönen plan_ozeti değerini gönderin"},
        {"özet büyük harf", {{"belge_id", "b1"}, {"sistem", "mikro"}, {"plan_ozeti", unicode::buyuk(anahtar)}, {"onay", true}},
         409, "plan önizlemeden sonra değişti; önizlemeyi yenileyip kontrol ettikten sonra yeniden gönderin"},
        {"temizleme ayrı", {{"belge_id", "b1"}, {"sistem", "mikro"}, {"belirsizi_temizle", true}, {"onay", true}}, 400,
         "belirsiz kaydı temizleme gönderimden ayrı bir istektir: /api/entegrasyon/erp/belirsizi-temizle"},
        {"logo kaydı yok", {{"belge_id", "b1"}, {"sistem", "logo"}, {"plan_ozeti", anahtar}, {"onay", true}}, 400,
         "logo kimliği kayıtlı değil"},
    };
    for (const auto& d : durumlar) {
        auto y = c.post_json("/api/entegrasyon/erp/gonder", d.govde.dump());
        EXPECT_EQ(y.durum, d.durum) << d.ad << ": " << y.govde;
        if (!d.hata.empty()) EXPECT_EQ(y.hata(), d.hata) << d.ad;
    }
    {
        // Shadows the fixture's value inside this block only, with a key that would otherwise be
        // accepted, so the 403 can come only from the gate.
        test::OrtamDegiskeni kapali("TOLVA_ERP_GONDERIM", "true");
        auto y = gonder("b1", "mikro", anahtar);
        EXPECT_EQ(y.durum, 403);
        // rfind with position 0 looks only at the start of the text, so a result of 0 means
        // "begins with". The same idiom is used for the other long messages.
        EXPECT_EQ(y.hata().rfind("ERP gönderimi kapalı.", 0), 0u);
    }
    EXPECT_EQ(mikro.istek_sayisi(), 0u);
    EXPECT_EQ(defter("b1"), "(yok)");
}

// A voucher that cannot be prepared answers by the kind of its refusal.
TEST_F(Erp, HazirlanamayanFis) {
    // "tutarsiz" has no amounts at all and must give 404; "matrahsiz" has a total of 120.00 but a
    // net amount of zero and must give 422. Neither is approved, since a preview does not ask for
    // that.
    ajan.depoda([&](db::Baglanti& b) {
        test::belge_yaz(b, {.id = "tutarsiz", .durum = "Hazır"});
        test::belge_yaz(b, {.id = "matrahsiz", .durum = "Hazır"});
        test::tutar_yaz(b, "matrahsiz", 0, 0, 12000);
        return 0;
    });
    struct Durum { const char* id; int durum; std::string hata; };
    const Durum durumlar[] = {
        {"tutarsiz", 404, "Bu belge için tutar bilgisi yok. Fatura XML'i veya okunabilir PDF taranmamış olabilir."},
        {"matrahsiz", 422, "matrah sıfır veya negatif"},
    };
    for (const auto& d : durumlar) {
        auto y = c.post_json("/api/entegrasyon/erp/onizle", json{{"belge_id", d.id}, {"sistem", "mikro"}}.dump());
        EXPECT_EQ(y.durum, d.durum) << d.id << ": " << y.govde;
        EXPECT_EQ(y.hata(), d.hata) << d.id;
    }
}

// What matters for each failure is whether the voucher may have reached the ERP. Once the request
// was delivered and no clear refusal came back, the outcome is uncertain; a readable refusal or a
// connection that was never made is a certain failure.
TEST_F(Erp, MikroIletimHatalari) {
    // hata_basi is compared only with the start of the message; istek is the number of requests
    // the peer must have seen.
    struct Durum { const char* ad; BetikYanit yanit; int durum; std::string gonderim; std::string hata_basi; std::size_t istek; };
    BetikYanit kapat;
    kapat.yanitsiz_kapat = true;
    // 4 x 1024 x 1024 is 4,194,304, so this body is one byte over 4 MiB. The row expects it to end
    // like a cut connection.
    BetikYanit buyuk = BetikYanit::json(200, std::string(4'194'305, ' '));
    // The peer repeats the password in its error text. The expected "hesap *** yok" shows that it
    // is masked before it reaches the reply.
    BetikYanit reddetti = BetikYanit::json(200, R"({"result":[{"StatusCode":400,"ErrorMessage":"hesap Erp-Sifresi-5 yok"}]})");
    const Durum durumlar[] = {
        {"kapatır", kapat, 502, "belirsiz", "bağlantı yanıt gelmeden kesildi; fişin yazılıp yazılmadığı belirsiz", 1},
        {"4 MiB + 1", buyuk, 502, "belirsiz", "bağlantı yanıt gelmeden kesildi", 1},
        {"reddetti", reddetti, 502, "basarisiz", "erp hatası 400: hesap *** yok", 1},
        {"ağ geçidi 503", BetikYanit::json(503, "Service Unavailable"), 502, "belirsiz",
         "http 503: Service Unavailable; fişin yazılıp yazılmadığı belirsiz", 1},
    };
    int n = 0;
    for (const auto& d : durumlar) {
        // A fresh document for each row, because an uncertain send blocks further sends of the
        // same document.
        const std::string id = "m" + std::to_string(++n);
        onayli_belge(id);
        test::TestSunucu p;
        p.yanitla("POST", kMikroYolu, d.yanit);
        mikro_kaydet(p.adres());
        auto y = gonder(id, "mikro", onizle(id, "mikro")["anahtar"]);
        EXPECT_EQ(y.durum, d.durum) << d.ad << ": " << y.govde;
        // The HTTP status is 502 in every row, so only this field tells the caller whether the
        // voucher may have been booked.
        EXPECT_EQ(y.json()["gonderim_durumu"], d.gonderim) << d.ad;
        EXPECT_EQ(y.hata().rfind(d.hata_basi, 0), 0u) << d.ad << ": " << y.hata();
        EXPECT_EQ(p.istek_sayisi(), d.istek) << d.ad;
        // Taking one character more, the separator, makes the check cover the whole state column
        // and not just its beginning.
        EXPECT_EQ(defter(id).substr(0, d.gonderim.size() + 1), d.gonderim + "|") << d.ad;
        sirlar_gorunmez(y.govde);
    }
    // A closed local port: three attempts with two waits, also for a voucher; a certain failure.
    onayli_belge("kapali");
    mikro_kaydet("http://127.0.0.1:1");
    // The rows above may have left waits behind, and the count below must cover this send alone.
    beklemeler.clear();
    auto y = gonder("kapali", "mikro", onizle("kapali", "mikro")["anahtar"]);
    EXPECT_EQ(y.durum, 502);
    EXPECT_EQ(y.hata().rfind("bağlantı kurulamadı (3 deneme): ", 0), 0u) << y.hata();
    EXPECT_EQ(y.json()["gonderim_durumu"], "basarisiz");
    // Retrying is allowed here because no connection was made, so no attempt can have delivered
    // the voucher.
    EXPECT_EQ(beklemeler.size(), 2u);
    // The log and the stored error texts are outputs too, and must be as free of secrets as the
    // replies.
    sirlar_gorunmez(c.get("/api/gunluk").govde);
    sirlar_gorunmez(json(satirlar("select hata from erp_gonderim")).dump());
}

TEST_F(Erp, MikroZamanAsimiBelirsiz) {
    {
        // The setting is shared with the agent's request handling, so it is changed under its
        // lock. 300 ms is far below the peer's 2 s delay, so the time-out is reached reliably
        // without a long test.
        std::lock_guard<std::mutex> k(ajan.durum().entegrasyon->erp_kilidi);
        ajan.durum().entegrasyon->erp_ayari.zaman_asimi = 300ms;
    }
    BetikYanit yavas = BetikYanit::json(200, R"({"result":[{"StatusCode":200}]})");
    yavas.gecikme = 2s;
    mikro.yanitla("POST", kMikroYolu, yavas);
    onayli_belge("b1");
    mikro_kaydet(mikro.adres());
    auto y = gonder("b1", "mikro", onizle("b1", "mikro")["anahtar"]);
    // A time-out gives 504, where the other uncertain outcomes above give 502.
    EXPECT_EQ(y.durum, 504) << y.govde;
    EXPECT_EQ(y.hata(), "yanıt zaman aşımına uğradı (1 deneme); fişin yazılıp yazılmadığı belirsiz");
    EXPECT_EQ(mikro.istek_sayisi(), 1u);  // a voucher is never sent twice
    EXPECT_EQ(defter("b1").rfind("belirsiz|", 0), 0u);
}

// Covers a normal Logo send first, then one whose reply is late. The second shows the way out of
// an uncertain state: a person clears the ledger row, and the next send asks the ERP before it
// posts.
TEST_F(Erp, LogoBelirsizTemizlenirVeYenidenGonderimBulur) {
    LogoBenzeri logo;
    logo_kaydet(logo.sunucu.adres());
    onayli_belge("l1");
    auto y = gonder("l1", "logo", onizle("l1", "logo")["anahtar"]);
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.json()["referans"], "815");
    EXPECT_EQ(defter("l1"), "basarili|815|1");
    EXPECT_EQ(satirlar("select hedef, birim from aktarim where belge_id = 'l1'"), std::vector<std::string>{"erp:logo|fis:0"});
    // The first request to arrive must be the one for the token, ahead of the look-up and the
    // post.
    auto token = logo.sunucu.alinanlar().front();
    // Client id and secret travel in the header as Basic credentials, base64 of "tolva:" plus the
    // secret, while the user's own credentials go in the form body.
    EXPECT_EQ(token.baslik("authorization"), "Basic " + base64::kodla(std::string("tolva:") + kLogoSirri));
    EXPECT_EQ(token.govde, "grant_type=password&username=logokul&Firmno=1&password=Erp-Sifresi-5");

    // The post times out: uncertain; the resend waits for the clearing, then finds the voucher.
    {
        // Shortened only now, so the first send ran with the usual limit.
        std::lock_guard<std::mutex> k(ajan.durum().entegrasyon->erp_kilidi);
        ajan.durum().entegrasyon->erp_ayari.zaman_asimi = 300ms;
    }
    // The peer books l2 as 816 and only then holds its reply back, so the voucher exists although
    // the agent sees a time-out.
    logo.gecikme = 2s;
    onayli_belge("l2");
    const std::string anahtar = onizle("l2", "logo")["anahtar"];
    auto b = gonder("l2", "logo", anahtar);
    EXPECT_EQ(b.durum, 504) << b.govde;
    EXPECT_EQ(b.json()["gonderim_durumu"], "belirsiz");
    EXPECT_EQ(b.json()["anahtar"], anahtar);
    // The peer answers quickly again, so the 409 that follows comes from the ledger and not from
    // another time-out.
    logo.gecikme = 0ms;
    auto tekrar = gonder("l2", "logo", anahtar);
    EXPECT_EQ(tekrar.durum, 409);
    EXPECT_EQ(tekrar.hata().rfind("önceki gönderimin sonucu belirsiz", 0), 0u);
    // Clearing names the key it released. The second call finds nothing uncertain and says so
    // instead of failing.
    EXPECT_EQ(temizle("l2", "logo").json(), json({{"anahtar", anahtar}, {"durum", "temizlendi"}}));
    EXPECT_EQ(temizle("l2", "logo").json()["durum"], "temizlenecek-kayit-yok");
    auto bulundu = gonder("l2", "logo", anahtar);
    ASSERT_EQ(bulundu.durum, 200) << bulundu.govde;
    EXPECT_EQ(bulundu.json()["durum"], "erpde-zaten-var");
    // Zero posts were made by this send, because the look-up found 816. The ledger row below still
    // shows 2, since it counts this send after the first.
    EXPECT_EQ(bulundu.json()["deneme_sayisi"], 0);
    EXPECT_EQ(logo.kayit_istegi(), 2u);  // one post per voucher
    EXPECT_EQ(defter("l2"), "basarili|816|2");
    EXPECT_EQ(satirlar("select durum from belge where id = 'l2'"), std::vector<std::string>{"Aktarıldı"});
    auto zaten = gonder("l2", "logo", anahtar);
    EXPECT_EQ(zaten.durum, 409) << zaten.govde;  // the gate: already transferred
}

// Approval off: the account of the item changes after an uncertain send (a re-read, a new
// teaching), so the voucher's content and key change; the ERP still books it once.
TEST_F(Erp, IcerikDegisseDeFisBirKezGider) {
    {
        // Below the 2 s delay of the first reply, so the first send must end as a time-out.
        std::lock_guard<std::mutex> k(ajan.durum().entegrasyon->erp_kilidi);
        ajan.durum().entegrasyon->erp_ayari.zaman_asimi = 300ms;
    }
    // Atomic because the handler may run on a thread of the peer.
    std::atomic<int> sira{0};
    mikro.isle("POST", kMikroYolu, [&](const AlinanIstek&) {
        BetikYanit y = BetikYanit::json(200, R"({"result":[{"StatusCode":200,"Data":"R1"}]})");
        if (sira++ == 0) y.gecikme = 2s;  // booked, but the reply comes too late
        return y;
    });
    // Written straight to the store without an approval request; the sends below must work on an
    // unapproved document.
    ajan.depoda([&](db::Baglanti& b) {
        test::belge_yaz(b, {.id = "b1", .durum = "Hazır", .olusturma = "2024-03-05T10:00:00Z"});
        test::tutar_yaz(b, "b1", 10000, 2000, 12000);
        test::kalem_yaz(b, "b1", "kalem", "770", 10000, 2000);
        return 0;
    });
    mikro_kaydet(mikro.adres());
    // Writes the same item again with another account. The amounts stay, so the account alone
    // changes the key.
    const auto hesap = [&](const char* h) {
        ajan.depoda([&](db::Baglanti& b) { return test::kalem_yaz(b, "b1", "kalem", h, 10000, 2000), 0; });
    };
    const std::string ilk = onizle("b1", "mikro")["anahtar"];
    EXPECT_EQ(gonder("b1", "mikro", ilk).durum, 504);
    EXPECT_EQ(gonder("b1", "mikro", ilk).durum, 409);
    // Neither key has a ledger row, yet both sends must be refused: the uncertain row blocks the
    // voucher, not just the content it was sent with.
    for (const char* h : {"760", "740"}) {
        hesap(h);
        const std::string anahtar = onizle("b1", "mikro")["anahtar"];
        // Were the key unchanged, the refusal would prove nothing about changed content, so the
        // test stops here.
        ASSERT_NE(anahtar, ilk);
        auto y = gonder("b1", "mikro", anahtar);
        EXPECT_EQ(y.durum, 409) << h << ": " << y.govde;
        EXPECT_EQ(y.hata().rfind("önceki gönderimin sonucu belirsiz", 0), 0u) << y.hata();
    }
    EXPECT_EQ(mikro.istek_sayisi(), 1u);

    // Cleared under the current content; the send then goes out and, once booked, not again.
    EXPECT_EQ(temizle("b1", "mikro").json()["durum"], "temizlendi");
    // The uncertain row was stored under the first key while the content is now that of account
    // 740. Clearing must have found it all the same.
    EXPECT_EQ(satirlar("select count(*) from erp_gonderim where durum = 'belirsiz'"), std::vector<std::string>{"0"});
    auto y = gonder("b1", "mikro", onizle("b1", "mikro")["anahtar"]);
    ASSERT_EQ(y.durum, 200) << y.govde;
    // Back to the first account, so the plan gives the key in ilk again. Otherwise the next sends
    // would be refused as out of date and would not reach the checks meant here.
    hesap("770");
    auto yine = gonder("b1", "mikro", ilk);
    EXPECT_EQ(yine.durum, 409) << yine.govde;
    // This code shows that the approval gate refused, because of the transfer record, and not the
    // ledger.
    EXPECT_EQ(yine.json()["kod"], "ONAY-KAPISI");
    EXPECT_EQ(mikro.istek_sayisi(), 2u);

    // Without the transfer record the ledger alone still refuses the earlier content.
    ajan.depoda([&](db::Baglanti& b) { return test::sorgu_satirlari(b, "update aktarim set geri_alindi = 1"), 0; });
    auto defterden = gonder("b1", "mikro", ilk);
    EXPECT_EQ(defterden.durum, 409) << defterden.govde;
    // R1 comes from the second send, made with account 740, so the ledger recognised the voucher
    // although the content sent now is different.
    EXPECT_EQ(defterden.hata().rfind("bu fiş ERP'ye önceki içeriğiyle zaten gönderildi (referans: R1)", 0), 0u)
        << defterden.hata();
    // Still the late first request and the one after the clearing; the two refusals added none.
    EXPECT_EQ(mikro.istek_sayisi(), 2u);
}

// The post is booked but a gateway answers 503: the retry looks the voucher up and posts nothing.
TEST_F(Erp, LogoYinelemeOnceSorgular) {
    LogoBenzeri logo;
    // Only the first post gets the 503, so the retry could succeed if it posted, and a double
    // booking would show in the count below.
    logo.kayit_sonrasi_503 = 1;
    logo_kaydet(logo.sunucu.adres());
    onayli_belge("l1");
    auto y = gonder("l1", "logo", onizle("l1", "logo")["anahtar"]);
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.json()["durum"], "erpde-zaten-var");
    EXPECT_EQ(y.json()["referans"], "815");
    EXPECT_EQ(logo.kayit_istegi(), 1u);
    std::size_t sorgu = 0;
    for (const auto& i : logo.sunucu.alinanlar()) sorgu += i.yontem == "GET";
    // One look-up before the first post and one before the retry. The second is what finds 815.
    EXPECT_EQ(sorgu, 2u);
    EXPECT_EQ(beklemeler.size(), 1u);
    // The retry happened inside one send, so the ledger counts a single attempt.
    EXPECT_EQ(defter("l1"), "basarili|815|1");
}

// A 401 on the look-up earns one new token and one repeat. A second 401, or a reply whose items is
// not an array, ends the send before any post, since the agent cannot know whether the voucher is
// already booked.
TEST_F(Erp, LogoJetonYenilemeVeSorguHatalari) {
    // sorgular are the look-up replies in turn, jeton the token requests expected.
    struct Durum { const char* ad; std::vector<BetikYanit> sorgular; int durum; std::string hata; std::size_t jeton; };
    const Durum durumlar[] = {
        {"bir 401", {BetikYanit::json(401, "{}"), BetikYanit::json(200, R"({"items":[{"INTERNAL_REFERENCE":"77"}]})")}, 200, "", 2},
        {"iki 401", {BetikYanit::json(401, "{}"), BetikYanit::json(401, R"({"Message":"erişim yok"})")}, 502,
         "yetkisiz: erişim yok", 2},
        {"items nesne", {BetikYanit::json(200, R"({"items":{}})")}, 502, "erp yanıtı çözülemedi: sorgu yanıtında items dizisi yok", 1},
    };
    int n = 0;
    for (const auto& d : durumlar) {
        test::TestSunucu p;
        std::atomic<std::size_t> sira{0};
        p.yanitla("POST", "/token", BetikYanit::json(200, R"({"access_token":"lt"})"));
        // The index stops at the last reply, which then repeats for further look-ups.
        p.isle("GET", "/GLSlips", [&](const AlinanIstek&) { return d.sorgular[std::min(sira++, d.sorgular.size() - 1)]; });
        logo_kaydet(p.adres());
        const std::string id = "lj" + std::to_string(++n);
        onayli_belge(id);
        auto y = gonder(id, "logo", onizle(id, "logo")["anahtar"]);
        EXPECT_EQ(y.durum, d.durum) << d.ad << ": " << y.govde;
        if (!d.hata.empty()) EXPECT_EQ(y.hata(), d.hata) << d.ad;
        // The repeated look-up finds reference 77, so the send succeeds without posting.
        if (d.durum == 200) EXPECT_EQ(y.json()["durum"], "erpde-zaten-var") << d.ad;
        std::size_t jeton = 0, kayit = 0;
        for (const auto& i : p.alinanlar()) jeton += i.yol == "/token", kayit += i.yontem == "POST" && i.yol == "/GLSlips";
        EXPECT_EQ(jeton, d.jeton) << d.ad;
        EXPECT_EQ(kayit, 0u) << d.ad;  // a failed lookup posts nothing
    }
}

// Replies given in turn; the last one repeats.
test::TestSunucu::Isleyici sirali(std::vector<BetikYanit> yanitlar) {
    // The counter is shared through a pointer because an atomic cannot be copied; copies of the
    // handler then go on from the same position. The list must hold at least one reply, as its
    // last index is computed as size minus one.
    auto sira = std::make_shared<std::atomic<std::size_t>>(0);
    return [yanitlar = std::move(yanitlar), sira](const AlinanIstek&) {
        return yanitlar[std::min(sira->fetch_add(1), yanitlar.size() - 1)];
    };
}

// 1500 ms is well beyond the 400 ms limit that GonderimSonucuKurali sets.
BetikYanit gecikmeli(BetikYanit y) {
    y.gecikme = 1500ms;
    return y;
}
BetikYanit kesik() {
    BetikYanit y;
    y.yanitsiz_kapat = true;
    return y;
}

// One outcome rule for both clients, row by row: before any voucher request a failure is
// "basarisiz"; after one, a 2xx with a reference is booked, a 2xx without a readable reference,
// a time-out, a cut connection, 408, 429, a 5xx or a failed look-up is "belirsiz", any other 4xx
// is "basarisiz".
TEST_F(Erp, GonderimSonucuKurali) {
    {
        // Short enough to keep the time-out rows quick, and below the delay of gecikmeli.
        std::lock_guard<std::mutex> k(ajan.durum().entegrasyon->erp_kilidi);
        ajan.durum().entegrasyon->erp_ayari.zaman_asimi = 400ms;
    }
    const auto j = [](int durum, const char* govde) { return BetikYanit::json(durum, govde); };
    // An empty list means "not booked yet", so the agent goes on to post.
    const BetikYanit bos_sorgu = j(200, R"({"items":[]})");
    const BetikYanit kayit = j(201, R"({"INTERNAL_REFERENCE":900})");
    struct Satir {
        const char* ad;
        const char* sistem;
        std::vector<BetikYanit> gonderim;  // the voucher requests' replies (Mikro, Logo /GLSlips)
        std::vector<BetikYanit> sorgu = {};  // Logo's look-ups, the first before any post
        std::vector<BetikYanit> jeton = {};  // Logo's token requests
        const char* sonuc = "";             // the ledger's state
        // Counts voucher posts only, without token requests and look-ups. Zero marks rows that
        // fail before the first post.
        std::size_t gonderim_sayisi = 1;
    };
    // The counts show the retry rules. 429 is tried three times by both clients. Mikro does not
    // repeat a 503, having no look-up here, while Logo repeats it up to three times with a look-up
    // before each post. When that look-up fails, Logo stops after one post and the outcome stays
    // uncertain. Two posts for "logo iki 401" are the first one and its repeat. An inner
    // StatusCode of 500 inside a 200 is judged like a 5xx, one of 400 like a refusal.
    const Satir satirlar_[] = {
        {"mikro referanslı", "mikro", {j(200, R"({"result":[{"StatusCode":200,"Data":123}]})")}, {}, {}, "basarili"},
        {"mikro referanssız", "mikro", {j(200, R"({"result":[{"StatusCode":200}]})")}, {}, {}, "belirsiz"},
        {"mikro boş referans", "mikro", {j(200, R"({"result":[{"StatusCode":200,"Data":"  "}]})")}, {}, {}, "belirsiz"},
        {"mikro okunamaz 200", "mikro", {j(200, "tamam")}, {}, {}, "belirsiz"},
        {"mikro satır 400", "mikro", {j(200, R"({"result":[{"StatusCode":400,"ErrorMessage":"hesap yok"}]})")}, {}, {}, "basarisiz"},
        {"mikro satır 500", "mikro", {j(200, R"({"result":[{"StatusCode":500,"ErrorMessage":"iç hata"}]})")}, {}, {}, "belirsiz"},
        {"mikro 400", "mikro", {j(400, "bozuk istek")}, {}, {}, "basarisiz"},
        {"mikro 401", "mikro", {j(401, "")}, {}, {}, "basarisiz"},
        {"mikro 404", "mikro", {j(404, "")}, {}, {}, "basarisiz"},
        {"mikro 408", "mikro", {j(408, "")}, {}, {}, "belirsiz"},
        {"mikro 429", "mikro", {j(429, "")}, {}, {}, "belirsiz", 3},
        {"mikro 500", "mikro", {j(500, "")}, {}, {}, "belirsiz"},
        {"mikro 503", "mikro", {j(503, "")}, {}, {}, "belirsiz"},
        {"mikro zaman aşımı", "mikro", {gecikmeli(j(200, R"({"result":[{"StatusCode":200,"Data":1}]})"))}, {}, {}, "belirsiz"},
        {"mikro kesik", "mikro", {kesik()}, {}, {}, "belirsiz"},
        {"logo jeton zaman aşımı", "logo", {kayit}, {bos_sorgu}, {gecikmeli(j(200, R"({"access_token":"t"})"))}, "basarisiz", 0},
        {"logo jeton 500", "logo", {kayit}, {bos_sorgu}, {j(500, "")}, "basarisiz", 0},
        {"logo ilk sorgu zaman aşımı", "logo", {kayit}, {gecikmeli(bos_sorgu)}, {}, "basarisiz", 0},
        {"logo ilk sorgu 500", "logo", {kayit}, {j(500, "")}, {}, "basarisiz", 0},
        {"logo referanslı", "logo", {kayit}, {bos_sorgu}, {}, "basarili"},
        {"logo referanssız", "logo", {j(201, "{}")}, {bos_sorgu}, {}, "belirsiz"},
        {"logo 400", "logo", {j(400, R"({"Message":"geçersiz"})")}, {bos_sorgu}, {}, "basarisiz"},
        {"logo iki 401", "logo", {j(401, "{}")}, {bos_sorgu}, {}, "basarisiz", 2},
        {"logo 408", "logo", {j(408, "")}, {bos_sorgu}, {}, "belirsiz"},
        {"logo 429", "logo", {j(429, "")}, {bos_sorgu}, {}, "belirsiz", 3},
        {"logo son 503", "logo", {j(503, "")}, {bos_sorgu}, {}, "belirsiz", 3},
        {"logo 503 sonra sorgu 500", "logo", {j(503, "")}, {bos_sorgu, j(500, "")}, {}, "belirsiz"},
        {"logo 503 sonra sorgu zaman aşımı", "logo", {j(503, "")}, {bos_sorgu, gecikmeli(bos_sorgu)}, {}, "belirsiz"},
        {"logo 503 sonra kayıt", "logo", {j(503, ""), kayit}, {bos_sorgu}, {}, "basarili", 2},
        {"logo zaman aşımı", "logo", {gecikmeli(kayit)}, {bos_sorgu}, {}, "belirsiz"},
        {"logo kesik", "logo", {kesik()}, {bos_sorgu}, {}, "belirsiz"},
    };
    int n = 0;
    for (const auto& d : satirlar_) {
        const std::string id = "s" + std::to_string(++n);
        onayli_belge(id);
        test::TestSunucu p;
        const bool logo = std::string(d.sistem) == "logo";
        // Serves both to register the handler and to count the posts afterwards.
        const char* yol = logo ? "/GLSlips" : kMikroYolu;
        p.isle("POST", yol, sirali(d.gonderim));
        if (logo) {
            p.isle("GET", "/GLSlips", sirali(d.sorgu));
            // Rows that are not about the token leave jeton empty and get a valid one.
            p.isle("POST", "/token", sirali(d.jeton.empty() ? std::vector{j(200, R"({"access_token":"t"})")} : d.jeton));
            logo_kaydet(p.adres());
        } else {
            mikro_kaydet(p.adres());
        }
        auto y = gonder(id, d.sistem, onizle(id, d.sistem)["anahtar"]);
        const std::string sonuc = d.sonuc;
        // A successful reply carries no gonderim_durumu, so it is recognised by its status; the
        // other rows compare the state by name.
        if (sonuc == "basarili") EXPECT_EQ(y.durum, 200) << d.ad << ": " << y.govde;
        else EXPECT_EQ(y.json()["gonderim_durumu"], sonuc) << d.ad << ": " << y.govde;
        // The ledger must hold the same state that the caller was told.
        EXPECT_EQ(defter(id).substr(0, sonuc.size() + 1), sonuc + "|") << d.ad << ": " << y.govde;
        std::size_t gonderim = 0;
        for (const auto& i : p.alinanlar()) gonderim += i.yontem == "POST" && i.yol == yol;
        EXPECT_EQ(gonderim, d.gonderim_sayisi) << d.ad;
    }
}

// A store whose ledger was written before positions were kept: its rows stand in the way of
// every position of their document until a person clears them, except a row whose key is the
// legacy key of one voucher of the plan, which is that voucher's.
TEST_F(Erp, SirasizEskiKayitlar) {
    onayli_belge("t1");
    onayli_belge("t3");
    // Statements of two movements: two vouchers each.
    const auto ekstre = [&](const std::string& id, std::int64_t ilk, std::int64_t ikinci) {
        // Builds a bank statement of two movements with the same date and text, so its two
        // vouchers can differ only in their amounts.
        ajan.depoda([&](db::Baglanti& b) {
            test::belge_yaz(b, {.id = id, .durum = "Hazır", .olusturma = "2024-03-05T10:00:00Z", .tur = "Banka ekstresi"});
            test::tutar_yaz(b, id, 0, 0, ilk + ikinci);
            test::kalem_yaz(b, id, "eft gelen", "120");
            return 0;
        });
        for (int i = 0; i < 2; ++i)
            ajan.sql(fmt::format("insert into ekstre_hareket (belge_id, sira, tarih, aciklama, kurus, giris) values "
                                 "('{}', {}, '2024-04-01', 'EFT GELEN', {}, 1)",
                                 id, i, i == 0 ? ilk : ikinci));
        ASSERT_EQ(c.post_json("/api/belge/" + id + "/onay", R"({"islem":"onayla"})").durum, 200);
    };
    // Equal amounts in e2; different ones in e3 and e4, whose vouchers must be told apart by their
    // content.
    ekstre("e2", 100, 100);
    ekstre("e3", 100, 250);
    ekstre("e4", 300, 450);
    // The key an earlier agent gave voucher `n`: its content without its position.
    const auto eski_anahtar = [&](const std::string& id, std::size_t n) {
        // Takes the key from the agent's own plan and check, so the inserted rows match it
        // exactly.
        return ajan.depoda([&](db::Baglanti& b) {
            auto plan = ajan::fis_plani_olustur(b, id);
            EXPECT_EQ(plan.planlar.size(), 2u) << id;
            auto p = erp::dogrulama::plani_dogrula(plan.planlar.at(n).onizleme, id + "#" + std::to_string(n));
            EXPECT_TRUE(p) << id;
            return p ? p->eski_anahtar : std::string();
        });
    };
    const std::string e3_0 = eski_anahtar("e3", 0), e4_1 = eski_anahtar("e4", 1);
    // If the two keys were equal, the row could not point to one voucher, and the cases of e3 and
    // e4 would lose their meaning.
    ASSERT_NE(e3_0, eski_anahtar("e3", 1));
    ASSERT_NE(e4_1, eski_anahtar("e4", 0));
    // Replaces the ledger with a table that has no position column. "eski1", "eski2" and "eski3"
    // match no voucher's content, e3's booked row carries the key of voucher 0, and e4's uncertain
    // row that of voucher 1. The keys had to be computed beforehand, as they are part of the
    // inserted rows.
    ajan.sql("drop table erp_gonderim; create table erp_gonderim (sistem text not null, anahtar text not null, belge_id "
             "text not null, durum text not null, vendor_referans text not null default '', hata text not null default "
             "'', deneme integer not null default 0, guncelleme text not null, primary key (sistem, anahtar)); "
             "insert into erp_gonderim (sistem, anahtar, belge_id, durum, vendor_referans, deneme, guncelleme) values "
             "('mikro', 'eski1', 't1', 'belirsiz', '', 1, '2024-01-01T00:00:00+00:00'), "
             "('mikro', 'eski3', 't3', 'basarili', 'R-3', 1, '2024-01-01T00:00:00+00:00'), "
             "('mikro', 'eski2', 'e2', 'basarili', 'R-7', 1, '2024-01-01T00:00:00+00:00'), "
             "('mikro', '" + e3_0 + "', 'e3', 'basarili', 'R-5', 1, '2024-01-01T00:00:00+00:00'), "
             "('mikro', '" + e4_1 + "', 'e4', 'belirsiz', '', 1, '2024-01-01T00:00:00+00:00')");
    ASSERT_TRUE(db::ac(ajan.durum().db_yolu));  // the opening adds the position column
    mikro_kaydet(mikro.adres());
    // Takes a fresh preview each time, and that preview must succeed even where the send is
    // refused.
    const auto gonder_fis = [&](const std::string& id, int fis) {
        auto o = c.post_json("/api/entegrasyon/erp/onizle", json{{"belge_id", id}, {"sistem", "mikro"}, {"fis", fis}}.dump());
        EXPECT_EQ(o.durum, 200) << o.govde;
        return c.post_json("/api/entegrasyon/erp/gonder", json{{"belge_id", id}, {"sistem", "mikro"}, {"fis", fis},
                                                              {"plan_ozeti", o.json()["anahtar"]}, {"onay", true}}.dump());
    };
    // Returns only the state word, since the cases differ in whether there was something to clear.
    const auto temizle_fis = [&](const std::string& id, int fis) {
        return c.post_json("/api/entegrasyon/erp/belirsizi-temizle",
                           json{{"belge_id", id}, {"sistem", "mikro"}, {"fis", fis}, {"onay", true}}.dump())
            .json()["durum"];
    };

    // Uncertain: refused until cleared, then sent.
    auto y = gonder_fis("t1", 0);
    EXPECT_EQ(y.durum, 409) << y.govde;
    EXPECT_EQ(y.hata().rfind("önceki gönderimin sonucu belirsiz", 0), 0u) << y.hata();
    EXPECT_EQ(temizle_fis("t1", 0), "temizlendi");
    EXPECT_EQ(gonder_fis("t1", 0).durum, 200);

    // Booked, one voucher: it is that voucher, and a booked row is never cleared.
    y = gonder_fis("t3", 0);
    EXPECT_EQ(y.durum, 409) << y.govde;
    EXPECT_EQ(y.hata().rfind("bu fiş ERP'ye önceki içeriğiyle zaten gönderildi (referans: R-3)", 0), 0u) << y.hata();
    // Clearing finds nothing here because the owner of the row is known. In a document of two
    // vouchers, below, a booked row of unknown owner can be cleared.
    EXPECT_EQ(temizle_fis("t3", 0), "temizlenecek-kayit-yok");
    EXPECT_EQ(gonder_fis("t3", 0).durum, 409);

    // Booked, two vouchers: both positions wait for a person, who clears it from either.
    for (int fis : {0, 1}) {
        y = gonder_fis("e2", fis);
        EXPECT_EQ(y.durum, 409) << fis << ": " << y.govde;
        EXPECT_EQ(y.hata().rfind("bu belgenin bir fişi sıra bilgisi tutulmadan önce ERP'ye gönderildi (referans: R-7)", 0), 0u)
            << y.hata();
    }
    // Only the send of t1 after its clearing has reached the peer so far.
    EXPECT_EQ(mikro.istek_sayisi(), 1u);
    // Clearing from position 1 releases position 0 as well, as the next line shows by sending
    // both.
    EXPECT_EQ(temizle_fis("e2", 1), "temizlendi");
    for (int fis : {0, 1}) EXPECT_EQ(gonder_fis("e2", fis).durum, 200) << fis;
    EXPECT_EQ(mikro.istek_sayisi(), 3u);
    // The row is kept, not deleted: it becomes a failed one, with a note that a person declared it
    // unsent.
    EXPECT_EQ(satirlar("select durum, hata from erp_gonderim where anahtar = 'eski2'"),
              std::vector<std::string>{"basarisiz|sırasız kayıt kullanıcı onayıyla gönderilmemiş sayıldı"});

    // Booked under voucher 0's content: that is voucher 0. Voucher 1 has nothing to clear and
    // goes out; voucher 0 is never posted again.
    EXPECT_EQ(temizle_fis("e3", 1), "temizlenecek-kayit-yok");
    EXPECT_EQ(gonder_fis("e3", 1).durum, 200);
    EXPECT_EQ(mikro.istek_sayisi(), 4u);
    // Voucher 1 is booked by now, and asking from its position must still not touch the old row of
    // voucher 0.
    EXPECT_EQ(temizle_fis("e3", 1), "temizlenecek-kayit-yok");
    y = gonder_fis("e3", 0);
    // The content is the same as the booked one, so this is a repeat that returns the stored
    // reference with 200. For t3 the key differed, and the answer was a 409.
    EXPECT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.json()["durum"], "zaten-gonderildi");
    EXPECT_EQ(y.json()["referans"], "R-5");
    EXPECT_EQ(mikro.istek_sayisi(), 4u);
    EXPECT_EQ(satirlar("select durum from erp_gonderim where anahtar = '" + e3_0 + "'"), std::vector<std::string>{"basarili"});

    // Uncertain under voucher 1's content: voucher 0 goes out, voucher 1 waits for its own clearing.
    EXPECT_EQ(gonder_fis("e4", 0).durum, 200);
    // The uncertain row belongs to voucher 1, so it can be neither cleared from position 0 nor
    // hold that voucher back.
    EXPECT_EQ(temizle_fis("e4", 0), "temizlenecek-kayit-yok");
    y = gonder_fis("e4", 1);
    EXPECT_EQ(y.durum, 409) << y.govde;
    EXPECT_EQ(y.hata().rfind("önceki gönderimin sonucu belirsiz", 0), 0u) << y.hata();
    EXPECT_EQ(mikro.istek_sayisi(), 5u);
    EXPECT_EQ(temizle_fis("e4", 1), "temizlendi");
    EXPECT_EQ(gonder_fis("e4", 1).durum, 200);
    // In total one send for t1, two for e2, one for e3 and two for e4.
    EXPECT_EQ(mikro.istek_sayisi(), 6u);
}

// A send that outlives its clearing must not overwrite the row of the send that followed.
TEST_F(Erp, GecikenSonucSonrakiGonderiminKaydinaDokunmaz) {
    // The time limit is left alone here, because the first send must receive its late reply and
    // then try to record it.
    std::atomic<int> sira{0};
    mikro.isle("POST", kMikroYolu, [&](const AlinanIstek&) {
        BetikYanit y = BetikYanit::json(200, R"({"result":[{"StatusCode":200,"Data":"ilk"}]})");
        // Only the first reply is late, and the two references differ, so the ledger shows which
        // send wrote its row.
        if (sira++ == 0) y.gecikme = 1500ms;
        else y.govde = R"({"result":[{"StatusCode":200,"Data":"ikinci"}]})";
        return y;
    });
    onayli_belge("b1");
    mikro_kaydet(mikro.adres());
    const std::string anahtar = onizle("b1", "mikro")["anahtar"];
    // Runs beside the test with its own client. The captured references stay valid, since the
    // result is collected before the test ends.
    auto ilk = std::async(std::launch::async, [&] { return gonder("b1", "mikro", anahtar, ajan.istemci()); });
    // Polls for up to 3 s, 300 times 10 ms, until the peer has the first request. Clearing any
    // earlier could come before the send had a ledger row.
    for (int i = 0; i < 300 && mikro.istek_sayisi() == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(mikro.istek_sayisi(), 1u);

    // Ten minutes later by the agent's clock the running row may be cleared.
    zaman::saat_degistir(std::make_shared<test::SabitSaat>(std::chrono::system_clock::now() + 10min));
    // Sets the clock back when the test is left by any path, including a failed ASSERT, so the
    // shifted time does not leak into later tests.
    struct Geri { ~Geri() { zaman::saat_degistir(nullptr); } } geri;
    EXPECT_EQ(temizle("b1", "mikro").json()["durum"], "temizlendi");
    // Uses the same key as the send still in flight, so both compete for the same ledger row.
    auto ikinci = gonder("b1", "mikro", anahtar);
    ASSERT_EQ(ikinci.durum, 200) << ikinci.govde;
    EXPECT_EQ(ikinci.json()["referans"], "ikinci");

    auto gec = ilk.get();
    // The voucher was booked at the ERP but its result could not be stored, so the caller gets an
    // error that still names the peer's outcome in satici_sonucu.
    EXPECT_EQ(gec.durum, 500) << gec.govde;
    EXPECT_EQ(gec.json()["defter_yazildi"], false);
    EXPECT_EQ(gec.json()["satici_sonucu"], "basarili");
    EXPECT_EQ(gec.json()["hata"].get<std::string>().rfind("gönderim sonucu deftere yazılamadı: gönderim kaydı bulunamadı.", 0), 0u);
    // Reference and count are those of the second send; the late "ilk" has left no trace.
    EXPECT_EQ(defter("b1"), "basarili|ikinci|2");
    // Only the second send is logged, as the late one wrote no result.
    EXPECT_EQ(satirlar("select count(*) from gunluk where tur = 'erp'"), std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace tolva

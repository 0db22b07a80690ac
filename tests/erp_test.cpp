// ERP sends through HTTP: an approved document previewed and sent to scripted Mikro and Logo
// peers on loopback, the send ledger, the transfer record, uncertain outcomes and their clearing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

#include <nlohmann/json.hpp>

#include "cerceve/entegrasyon_durumu.hpp"
#include "db/belge.hpp"
#include "ortak/depo.hpp"
#include "ortak/test_ajan.hpp"
#include "ortak/test_sunucu.hpp"
#include "ortak/yardimci.hpp"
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

const char* const kMikroYolu = "/Api/apiMethods/MuhasebeFisKaydetV2";
const char* const kApiAnahtari = "mikro-api-anahtari-77";
const char* const kSifre = "Erp-Sifresi-5";
const char* const kLogoSirri = "logo-istemci-sirri-3";

// A Logo-like peer: a token, the lookup by DOC_NUMBER and the post to /GLSlips.
class LogoBenzeri {
public:
    LogoBenzeri() {
        sunucu.isle("POST", "/token", [](const AlinanIstek&) { return BetikYanit::json(200, R"({"access_token":"lt-1"})"); });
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
                kayitli.emplace_back(g["DOC_NUMBER"].get<std::string>(), 815 + static_cast<int>(kayitli.size()));
                y = BetikYanit::json(201, json{{"INTERNAL_REFERENCE", kayitli.back().second}}.dump());
                y.gecikme = gecikme;
                if (kayit_sonrasi_503 > 0) --kayit_sonrasi_503, y = BetikYanit::json(503, "Service Unavailable");
            }
            return y;
        });
    }
    std::size_t kayit_istegi() const {
        std::size_t n = 0;
        for (const auto& i : sunucu.alinanlar()) n += i.yontem == "POST" && i.yol == "/GLSlips";
        return n;
    }
    test::TestSunucu sunucu;
    std::mutex m;
    std::vector<std::pair<std::string, int>> kayitli;  // booked even when the reply is late
    std::chrono::milliseconds gecikme{0};
    int kayit_sonrasi_503 = 0;  // a gateway's 503 after the booking
};

class Erp : public ::testing::Test {
protected:
    test::TestAjani ajan;
    test::HttpIstemci c = ajan.istemci();
    test::TestSunucu mikro;
    test::OrtamDegiskeni acik{"TOLVA_ERP_GONDERIM", " 1 "};
    std::mutex m;
    std::vector<std::chrono::nanoseconds> beklemeler;

    void SetUp() override {
        ajan.durum().entegrasyon->uyuyucu = [this](std::chrono::nanoseconds s) {
            std::lock_guard<std::mutex> k(m);
            beklemeler.push_back(s);
        };
        mikro.yanitla("POST", kMikroYolu, BetikYanit::json(200, R"({"result":[{"StatusCode":200,"Data":123,"IsError":false}]})"));
    }
    // An approved document whose one voucher is 770 / 191 against 320 for 120.00 on 2024-03-05.
    void onayli_belge(const std::string& id) {
        ajan.depoda([&](db::Baglanti& b) {
            test::belge_yaz(b, {.id = id, .durum = "Hazır", .olusturma = "2024-03-05T10:00:00Z"});
            test::tutar_yaz(b, id, 10000, 2000, 12000);
            (void)db::evrak_vergi_no_yaz(b, id, "E-" + id, "");
            test::kalem_yaz(b, id, "kalem", "770", 10000, 2000);
            return 0;
        });
        auto y = c.post_json("/api/belge/" + id + "/onay", R"({"islem":"onayla"})");
        ASSERT_EQ(y.durum, 200) << y.govde;
    }
    void mikro_kaydet(const std::string& taban) {
        auto y = c.json_gonder("PUT", "/api/entegrasyon/mikro/kimlik",
                               json{{"taban_url", taban}, {"api_anahtari", kApiAnahtari}, {"calisma_yili", "2024"},
                                    {"firma_kodu", "FRM01"}, {"kullanici_kodu", "KULL9"}, {"sifre", kSifre}, {"firma_no", "7"}}
                                   .dump());
        ASSERT_EQ(y.durum, 200) << y.govde;
    }
    void logo_kaydet(const std::string& taban) {
        auto y = c.json_gonder("PUT", "/api/entegrasyon/logo/kimlik",
                               json{{"taban_url", taban}, {"istemci_kimligi", "tolva"}, {"istemci_sirri", kLogoSirri},
                                    {"kullanici", "logokul"}, {"sifre", kSifre}, {"firma_no", "1"}}
                                   .dump());
        ASSERT_EQ(y.durum, 200) << y.govde;
    }
    json onizle(const std::string& id, const std::string& sistem) {
        auto y = c.post_json("/api/entegrasyon/erp/onizle", json{{"belge_id", id}, {"sistem", sistem}}.dump());
        EXPECT_EQ(y.durum, 200) << y.govde;
        return y.json();
    }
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
    std::vector<std::string> satirlar(const std::string& sql) {
        return ajan.depoda([&](db::Baglanti& b) { return test::sorgu_satirlari(b, sql); });
    }
    std::string defter(const std::string& id) {
        auto s = satirlar("select durum, vendor_referans, deneme from erp_gonderim where belge_id = '" + id + "'");
        return s.empty() ? "(yok)" : s.front();
    }
    void sirlar_gorunmez(const std::string& metin) {
        for (const char* s : {kApiAnahtari, kSifre, kLogoSirri, "FRM01", "KULL9"})
            EXPECT_EQ(metin.find(s), std::string::npos) << s << " in " << metin;
    }
};

TEST_F(Erp, MikroOnizlemeVeGonderim) {
    onayli_belge("b1");
    // Without a record: placeholders and both warnings.
    auto bos = onizle("b1", " Mikro ");
    EXPECT_EQ(bos["yuk"]["Mikro"]["FirmaKodu"], "<firma-kodu>");
    EXPECT_EQ(bos["yuk"]["Mikro"]["CalismaYili"], "2024");
    EXPECT_EQ(bos["uyarilar"].size(), 2u);

    mikro_kaydet(mikro.adres() + "/");
    auto o = onizle("b1", "mikro");
    const auto& m = o["yuk"]["Mikro"];
    EXPECT_EQ(m["ApiKey"], "<gizli>");
    EXPECT_EQ(m["Sifre"], "<gizli>");
    EXPECT_EQ(m["FirmaKodu"], "<gizli>");
    EXPECT_EQ(m["KullaniciKodu"], "<gizli>");
    EXPECT_EQ(m["evraklar"][0]["satirlar"][0]["fis_firmano"], 7);
    EXPECT_EQ(o["uyarilar"], json::array({"Önizleme: ERP'ye hiçbir şey gönderilmedi. Kimlik alanları gizlidir."}));
    EXPECT_EQ(o["plan_ozeti"], o["anahtar"]);
    EXPECT_TRUE(o["onceki_gonderim"].is_null());
    EXPECT_EQ(o["gonderim_acik"], true);
    EXPECT_EQ(o["fis_sayisi"], 1);
    sirlar_gorunmez(o.dump());
    EXPECT_EQ(mikro.istek_sayisi(), 0u);

    const std::string anahtar = o["anahtar"];
    auto y = gonder("b1", "mikro", anahtar);
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.json(), json({{"anahtar", anahtar}, {"deneme_sayisi", 1}, {"durum", "gonderildi"}, {"referans", "123"},
                              {"sistem", "mikro"}}));
    auto istekler = mikro.alinanlar();
    ASSERT_EQ(istekler.size(), 1u);
    const auto govde = json::parse(istekler[0].govde)["Mikro"];
    EXPECT_EQ(govde["ApiKey"], kApiAnahtari);
    EXPECT_EQ(govde["FirmaKodu"], "FRM01");
    const std::string tarih = zaman::utc_tarih(zaman::saat().simdi() + 3h);
    EXPECT_EQ(govde["Sifre"], ozet::md5_onaltilik(tarih + " " + kSifre));
    EXPECT_FALSE(istekler[0].baslik("user-agent"));

    EXPECT_EQ(defter("b1"), "basarili|123|1");
    EXPECT_EQ(satirlar("select hedef, birim, referans from aktarim where belge_id = 'b1'"),
              std::vector<std::string>{"erp:mikro|fis:0|123"});
    EXPECT_EQ(satirlar("select durum from belge where id = 'b1'"), std::vector<std::string>{"Aktarıldı"});
    EXPECT_EQ(satirlar("select mesaj from gunluk where tur = 'erp'"), std::vector<std::string>{"mikro gönderimi: basarili"});
    auto sonraki = onizle("b1", "mikro");
    EXPECT_EQ(sonraki["onceki_gonderim"]["durum"], "basarili");
}

TEST_F(Erp, IstekDenetimleri) {
    onayli_belge("b1");
    mikro_kaydet(mikro.adres());
    const std::string anahtar = onizle("b1", "mikro")["anahtar"];
    struct Durum { const char* ad; json govde; int durum; std::string hata; };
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
        test::OrtamDegiskeni kapali("TOLVA_ERP_GONDERIM", "true");
        auto y = gonder("b1", "mikro", anahtar);
        EXPECT_EQ(y.durum, 403);
        EXPECT_EQ(y.hata().rfind("ERP gönderimi kapalı.", 0), 0u);
    }
    EXPECT_EQ(mikro.istek_sayisi(), 0u);
    EXPECT_EQ(defter("b1"), "(yok)");
}

// A voucher that cannot be prepared answers by the kind of its refusal.
TEST_F(Erp, HazirlanamayanFis) {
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

TEST_F(Erp, MikroIletimHatalari) {
    struct Durum { const char* ad; BetikYanit yanit; int durum; std::string gonderim; std::string hata_basi; std::size_t istek; };
    BetikYanit kapat;
    kapat.yanitsiz_kapat = true;
    BetikYanit buyuk = BetikYanit::json(200, std::string(4'194'305, ' '));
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
        const std::string id = "m" + std::to_string(++n);
        onayli_belge(id);
        test::TestSunucu p;
        p.yanitla("POST", kMikroYolu, d.yanit);
        mikro_kaydet(p.adres());
        auto y = gonder(id, "mikro", onizle(id, "mikro")["anahtar"]);
        EXPECT_EQ(y.durum, d.durum) << d.ad << ": " << y.govde;
        EXPECT_EQ(y.json()["gonderim_durumu"], d.gonderim) << d.ad;
        EXPECT_EQ(y.hata().rfind(d.hata_basi, 0), 0u) << d.ad << ": " << y.hata();
        EXPECT_EQ(p.istek_sayisi(), d.istek) << d.ad;
        EXPECT_EQ(defter(id).substr(0, d.gonderim.size() + 1), d.gonderim + "|") << d.ad;
        sirlar_gorunmez(y.govde);
    }
    // A closed local port: three attempts with two waits, also for a voucher; a certain failure.
    onayli_belge("kapali");
    mikro_kaydet("http://127.0.0.1:1");
    beklemeler.clear();
    auto y = gonder("kapali", "mikro", onizle("kapali", "mikro")["anahtar"]);
    EXPECT_EQ(y.durum, 502);
    EXPECT_EQ(y.hata().rfind("bağlantı kurulamadı (3 deneme): ", 0), 0u) << y.hata();
    EXPECT_EQ(y.json()["gonderim_durumu"], "basarisiz");
    EXPECT_EQ(beklemeler.size(), 2u);
    sirlar_gorunmez(c.get("/api/gunluk").govde);
    sirlar_gorunmez(json(satirlar("select hata from erp_gonderim")).dump());
}

TEST_F(Erp, MikroZamanAsimiBelirsiz) {
    {
        std::lock_guard<std::mutex> k(ajan.durum().entegrasyon->erp_kilidi);
        ajan.durum().entegrasyon->erp_ayari.zaman_asimi = 300ms;
    }
    BetikYanit yavas = BetikYanit::json(200, R"({"result":[{"StatusCode":200}]})");
    yavas.gecikme = 2s;
    mikro.yanitla("POST", kMikroYolu, yavas);
    onayli_belge("b1");
    mikro_kaydet(mikro.adres());
    auto y = gonder("b1", "mikro", onizle("b1", "mikro")["anahtar"]);
    EXPECT_EQ(y.durum, 504) << y.govde;
    EXPECT_EQ(y.hata(), "yanıt zaman aşımına uğradı (1 deneme); fişin yazılıp yazılmadığı belirsiz");
    EXPECT_EQ(mikro.istek_sayisi(), 1u);  // a voucher is never sent twice
    EXPECT_EQ(defter("b1").rfind("belirsiz|", 0), 0u);
}

TEST_F(Erp, LogoBelirsizTemizlenirVeYenidenGonderimBulur) {
    LogoBenzeri logo;
    logo_kaydet(logo.sunucu.adres());
    onayli_belge("l1");
    auto y = gonder("l1", "logo", onizle("l1", "logo")["anahtar"]);
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.json()["referans"], "815");
    EXPECT_EQ(defter("l1"), "basarili|815|1");
    EXPECT_EQ(satirlar("select hedef, birim from aktarim where belge_id = 'l1'"), std::vector<std::string>{"erp:logo|fis:0"});
    auto token = logo.sunucu.alinanlar().front();
    EXPECT_EQ(token.baslik("authorization"), "Basic " + base64::kodla(std::string("tolva:") + kLogoSirri));
    EXPECT_EQ(token.govde, "grant_type=password&username=logokul&Firmno=1&password=Erp-Sifresi-5");

    // The post times out: uncertain; the resend waits for the clearing, then finds the voucher.
    {
        std::lock_guard<std::mutex> k(ajan.durum().entegrasyon->erp_kilidi);
        ajan.durum().entegrasyon->erp_ayari.zaman_asimi = 300ms;
    }
    logo.gecikme = 2s;
    onayli_belge("l2");
    const std::string anahtar = onizle("l2", "logo")["anahtar"];
    auto b = gonder("l2", "logo", anahtar);
    EXPECT_EQ(b.durum, 504) << b.govde;
    EXPECT_EQ(b.json()["gonderim_durumu"], "belirsiz");
    EXPECT_EQ(b.json()["anahtar"], anahtar);
    logo.gecikme = 0ms;
    auto tekrar = gonder("l2", "logo", anahtar);
    EXPECT_EQ(tekrar.durum, 409);
    EXPECT_EQ(tekrar.hata().rfind("önceki gönderimin sonucu belirsiz", 0), 0u);
    EXPECT_EQ(temizle("l2", "logo").json(), json({{"anahtar", anahtar}, {"durum", "temizlendi"}}));
    EXPECT_EQ(temizle("l2", "logo").json()["durum"], "temizlenecek-kayit-yok");
    auto bulundu = gonder("l2", "logo", anahtar);
    ASSERT_EQ(bulundu.durum, 200) << bulundu.govde;
    EXPECT_EQ(bulundu.json()["durum"], "erpde-zaten-var");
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
        std::lock_guard<std::mutex> k(ajan.durum().entegrasyon->erp_kilidi);
        ajan.durum().entegrasyon->erp_ayari.zaman_asimi = 300ms;
    }
    std::atomic<int> sira{0};
    mikro.isle("POST", kMikroYolu, [&](const AlinanIstek&) {
        BetikYanit y = BetikYanit::json(200, R"({"result":[{"StatusCode":200,"Data":"R1"}]})");
        if (sira++ == 0) y.gecikme = 2s;  // booked, but the reply comes too late
        return y;
    });
    ajan.depoda([&](db::Baglanti& b) {
        test::belge_yaz(b, {.id = "b1", .durum = "Hazır", .olusturma = "2024-03-05T10:00:00Z"});
        test::tutar_yaz(b, "b1", 10000, 2000, 12000);
        test::kalem_yaz(b, "b1", "kalem", "770", 10000, 2000);
        return 0;
    });
    mikro_kaydet(mikro.adres());
    const auto hesap = [&](const char* h) {
        ajan.depoda([&](db::Baglanti& b) { return test::kalem_yaz(b, "b1", "kalem", h, 10000, 2000), 0; });
    };
    const std::string ilk = onizle("b1", "mikro")["anahtar"];
    EXPECT_EQ(gonder("b1", "mikro", ilk).durum, 504);
    EXPECT_EQ(gonder("b1", "mikro", ilk).durum, 409);
    for (const char* h : {"760", "740"}) {
        hesap(h);
        const std::string anahtar = onizle("b1", "mikro")["anahtar"];
        ASSERT_NE(anahtar, ilk);
        auto y = gonder("b1", "mikro", anahtar);
        EXPECT_EQ(y.durum, 409) << h << ": " << y.govde;
        EXPECT_EQ(y.hata().rfind("önceki gönderimin sonucu belirsiz", 0), 0u) << y.hata();
    }
    EXPECT_EQ(mikro.istek_sayisi(), 1u);

    // Cleared under the current content; the send then goes out and, once booked, not again.
    EXPECT_EQ(temizle("b1", "mikro").json()["durum"], "temizlendi");
    EXPECT_EQ(satirlar("select count(*) from erp_gonderim where durum = 'belirsiz'"), std::vector<std::string>{"0"});
    auto y = gonder("b1", "mikro", onizle("b1", "mikro")["anahtar"]);
    ASSERT_EQ(y.durum, 200) << y.govde;
    hesap("770");
    auto yine = gonder("b1", "mikro", ilk);
    EXPECT_EQ(yine.durum, 409) << yine.govde;
    EXPECT_EQ(yine.json()["kod"], "ONAY-KAPISI");
    EXPECT_EQ(mikro.istek_sayisi(), 2u);

    // Without the transfer record the ledger alone still refuses the earlier content.
    ajan.depoda([&](db::Baglanti& b) { return test::sorgu_satirlari(b, "update aktarim set geri_alindi = 1"), 0; });
    auto defterden = gonder("b1", "mikro", ilk);
    EXPECT_EQ(defterden.durum, 409) << defterden.govde;
    EXPECT_EQ(defterden.hata().rfind("bu fiş ERP'ye önceki içeriğiyle zaten gönderildi (referans: R1)", 0), 0u)
        << defterden.hata();
    EXPECT_EQ(mikro.istek_sayisi(), 2u);
}

// The post is booked but a gateway answers 503: the retry looks the voucher up and posts nothing.
TEST_F(Erp, LogoYinelemeOnceSorgular) {
    LogoBenzeri logo;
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
    EXPECT_EQ(sorgu, 2u);
    EXPECT_EQ(beklemeler.size(), 1u);
    EXPECT_EQ(defter("l1"), "basarili|815|1");
}

TEST_F(Erp, LogoJetonYenilemeVeSorguHatalari) {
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
        p.isle("GET", "/GLSlips", [&](const AlinanIstek&) { return d.sorgular[std::min(sira++, d.sorgular.size() - 1)]; });
        logo_kaydet(p.adres());
        const std::string id = "lj" + std::to_string(++n);
        onayli_belge(id);
        auto y = gonder(id, "logo", onizle(id, "logo")["anahtar"]);
        EXPECT_EQ(y.durum, d.durum) << d.ad << ": " << y.govde;
        if (!d.hata.empty()) EXPECT_EQ(y.hata(), d.hata) << d.ad;
        if (d.durum == 200) EXPECT_EQ(y.json()["durum"], "erpde-zaten-var") << d.ad;
        std::size_t jeton = 0, kayit = 0;
        for (const auto& i : p.alinanlar()) jeton += i.yol == "/token", kayit += i.yontem == "POST" && i.yol == "/GLSlips";
        EXPECT_EQ(jeton, d.jeton) << d.ad;
        EXPECT_EQ(kayit, 0u) << d.ad;  // a failed lookup posts nothing
    }
}

// A send that outlives its clearing must not overwrite the row of the send that followed.
TEST_F(Erp, GecikenSonucSonrakiGonderiminKaydinaDokunmaz) {
    std::atomic<int> sira{0};
    mikro.isle("POST", kMikroYolu, [&](const AlinanIstek&) {
        BetikYanit y = BetikYanit::json(200, R"({"result":[{"StatusCode":200,"Data":"ilk"}]})");
        if (sira++ == 0) y.gecikme = 1500ms;
        else y.govde = R"({"result":[{"StatusCode":200,"Data":"ikinci"}]})";
        return y;
    });
    onayli_belge("b1");
    mikro_kaydet(mikro.adres());
    const std::string anahtar = onizle("b1", "mikro")["anahtar"];
    auto ilk = std::async(std::launch::async, [&] { return gonder("b1", "mikro", anahtar, ajan.istemci()); });
    for (int i = 0; i < 300 && mikro.istek_sayisi() == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(mikro.istek_sayisi(), 1u);

    // Ten minutes later by the agent's clock the running row may be cleared.
    zaman::saat_degistir(std::make_shared<test::SabitSaat>(std::chrono::system_clock::now() + 10min));
    struct Geri { ~Geri() { zaman::saat_degistir(nullptr); } } geri;
    EXPECT_EQ(temizle("b1", "mikro").json()["durum"], "temizlendi");
    auto ikinci = gonder("b1", "mikro", anahtar);
    ASSERT_EQ(ikinci.durum, 200) << ikinci.govde;
    EXPECT_EQ(ikinci.json()["referans"], "ikinci");

    auto gec = ilk.get();
    EXPECT_EQ(gec.durum, 500) << gec.govde;
    EXPECT_EQ(gec.json()["defter_yazildi"], false);
    EXPECT_EQ(gec.json()["satici_sonucu"], "basarili");
    EXPECT_EQ(gec.json()["hata"].get<std::string>().rfind("gönderim sonucu deftere yazılamadı: gönderim kaydı bulunamadı.", 0), 0u);
    EXPECT_EQ(defter("b1"), "basarili|ikinci|2");
    EXPECT_EQ(satirlar("select count(*) from gunluk where tur = 'erp'"), std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace tolva

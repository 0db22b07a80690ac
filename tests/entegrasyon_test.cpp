// The integration endpoints through HTTP: credentials, the catalogue and the e-invoice fetch
// against scripted Elpo and izibiz peers on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cerceve/entegrasyon_durumu.hpp"
#include "db/belge.hpp"
#include "kimlik/kimlik_deposu.hpp"
#include "ortak/entegrator_benzeri.hpp"
#include "ortak/test_ajan.hpp"
#include "ortak/ubl_uret.hpp"
#include "ortak/yardimci.hpp"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using test::BetikYanit;
using test::TestAjani;

// The fixed groups consist of letters here, unlike plain digits, so that an ETTN written in
// capitals really differs from its lower-case form. ElpoCekimi depends on this.
std::string ettn(int n) { return fmt::format("{:08x}-aaaa-4bbb-8ccc-dddddddddddd", n); }

// The number goes into the invoice number, padded to nine digits as in GIB2025000000001, and into
// the price of the only line, so different numbers give different bytes. Without kimlik the
// invoice carries no UUID, which KayitliBelgeninDosyasiKorunur needs.
std::string fatura_xml(int n, std::optional<std::string> kimlik = std::nullopt) {
    test::UblFaturasi f;
    f.no = fmt::format("GIB2025{:09}", n);
    f.ettn = kimlik;
    f.tarih = "2025-01-10";
    f.satirlar = {{"Kırtasiye malzemesi", 10000 + n, 20}};
    return test::ubl_metni(f);
}

// Distinctive values that sirlar_gorunmez can search for in replies and logs. They should not be
// text that could turn up there for another reason.
const char* const kKullanici = "ofis-kullanici";
const char* const kParola = "Gizli-Parola-9";

// Runs an agent with its own folder and database and talks to it over HTTP as the user interface
// would. The tests store credentials that point at a loopback peer, start a fetch, poll /api/durum
// until it ends and then look at the documents and the journal. The waits of the connectors are
// recorded in beklemeler instead of being slept.
class Entegrasyon : public ::testing::Test {
protected:
    TestAjani ajan;
    // Built from ajan, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    test::HttpIstemci c = ajan.istemci();
    std::mutex m;
    std::vector<std::chrono::nanoseconds> beklemeler;

    void SetUp() override {
        // Installed before any test body runs, so a fetch started later uses it. The fetch works
        // in the background while the test polls, hence the lock around the list.
        ajan.durum().entegrasyon->uyuyucu = [this](std::chrono::nanoseconds s) {
            std::lock_guard<std::mutex> k(m);
            beklemeler.push_back(s);
        };
    }

    test::HttpYaniti kimlik_koy(const std::string& ad, const json& govde) {
        return c.json_gonder("PUT", "/api/entegrasyon/" + ad + "/kimlik", govde.dump());
    }
    // The provider is sent as " ELPO " on purpose, so each Elpo test also depends on its being
    // trimmed and lower-cased. A failed ASSERT here returns from this helper only, not from the
    // calling test.
    void elpo_kaydet(const test::ElpoBenzeri& p) {
        auto y = kimlik_koy("entegrator", {{"saglayici", " ELPO "},
                                           {"kullanici", kKullanici},
                                           {"parola", kParola},
                                           {"api_adresi", p.api_adresi()},
                                           {"token_adresi", p.token_adresi()}});
        ASSERT_EQ(y.durum, 200) << y.govde;
    }
    void izibiz_kaydet(const test::IzibizBenzeri& p) {
        auto y = kimlik_koy("entegrator", {{"saglayici", "izibiz"},
                                           {"kullanici", kKullanici},
                                           {"parola", kParola},
                                           {"kimlik_adresi", p.kimlik_adresi()},
                                           {"fatura_adresi", p.fatura_adresi()}});
        ASSERT_EQ(y.durum, 200) << y.govde;
    }
    test::HttpYaniti cek(const json& govde) { return c.post_json("/api/entegrasyon/entegrator/cek", govde.dump()); }
    // Reads the state through the public status endpoint, so the tests see the same progress as a
    // user would.
    json cekim() { return c.get("/api/durum").json()["entegrasyon"]["cekim"]; }
    // Waits for the run to end and for its flag to be released.
    json bitmesini_bekle() {
        json j;
        for (int i = 0; i < 3000; ++i) {
            j = cekim();
            const bool bitti = j["evre"] == "bitti" || j["evre"] == "hata";
            // The final stage can be visible before the running flag is released. Returning on the
            // stage alone could let the next cek in a test be refused with 409.
            if (bitti && !ajan.durum().entegrasyon->cekim_suruyor.load()) return j;
            std::this_thread::sleep_for(10ms);
        }
        // Reached after 3000 polls of 10 ms, about 30 seconds. The last state is still returned,
        // so the checks that follow show where the run stood.
        ADD_FAILURE() << "çekim bitmedi: " << j.dump();
        return j;
    }
    // Returns the first row as text. An empty result becomes "(yok)", so a missing row shows up as
    // a failed comparison instead of an access to an empty list.
    std::string tek(const std::string& sql) {
        return ajan.depoda([&](db::Baglanti& b) {
            auto s = test::sorgu_satirlari(b, sql);
            return s.empty() ? std::string("(yok)") : s.front();
        });
    }
    // A document holding the key "E:{ettn}", as an earlier reading leaves it.
    void anahtar_kaydet(const std::string& e) {
        ajan.depoda([&](db::Baglanti& b) {
            // The file eski.xml need not exist, as just its path is recorded. The hash is made
            // from the ETTN, which keeps several prepared documents from being taken for
            // duplicates.
            auto id = db::belge_ekle(b, ajan.klasor() / "eski.xml", "e-Fatura", "ozet-" + e);
            EXPECT_TRUE(id && *id);
            EXPECT_TRUE(db::belge_anahtari_kaydet(b, "E:" + e, **id));
            return 0;
        });
    }
    void sirlar_gorunmez(const std::string& metin) {
        EXPECT_EQ(metin.find(kKullanici), std::string::npos) << metin;
        EXPECT_EQ(metin.find(kParola), std::string::npos) << metin;
    }
};

TEST_F(Entegrasyon, KimlikDenetimleri) {
    // The smallest accepted record. ile lays the fields of a case over a copy of it, so each such
    // case is refused for the field it changes and not for a missing one.
    const json tam = {{"saglayici", "elpo"}, {"kullanici", "k"}, {"parola", "p"}};
    auto ile = [&](json ek) {
        json j = tam;
        j.update(ek);
        return j;
    };
    struct Durum { const char* ad; std::string yol; json govde; int durum; std::string hata; };
    // Each of the nine fields in the total-size case has 500 characters, below the 512 allowed for
    // one field, so only the combined size of 4500 can refuse it. U+0085 is a control character
    // outside ASCII, and the full-width digits are digits but not ASCII ones; both must be
    // refused. "Mikro" gives 404 because the integration name is matched with its case.
    const Durum durumlar[] = {
        {"tanımsız alan", "entegrator", ile({{"sifre", "x"}}), 400, "bu entegrasyon için tanımsız alan: sifre"},
        {"boş zorunlu", "entegrator", ile({{"parola", "   "}}), 400, "zorunlu alan eksik: parola"},
        {"metin değil", "entegrator", ile({{"firma", 5}}), 400, "alan geçersiz: firma metin olmalı"},
        {"513 karakter", "entegrator", ile({{"firma", std::string(513, 'a')}}), 400,
         "alan geçersiz: firma 512 karakteri aşıyor"},
        {"sekme", "entegrator", ile({{"firma", "a\tb"}}), 400, "alan geçersiz: firma denetim karakteri içeriyor"},
        {"U+0085", "entegrator", ile({{"firma", "a\xC2\x85"}}), 400, "alan geçersiz: firma denetim karakteri içeriyor"},
        {"toplam", "entegrator",
         {{"saglayici", std::string(500, 'a')}, {"kullanici", std::string(500, 'a')}, {"parola", std::string(500, 'a')},
          {"firma", std::string(500, 'a')}, {"ortam", std::string(500, 'a')}, {"api_adresi", std::string(500, 'a')},
          {"token_adresi", std::string(500, 'a')}, {"kimlik_adresi", std::string(500, 'a')},
          {"fatura_adresi", std::string(500, 'a')}},
         400, "alan geçersiz: toplam boyut sınırı aşıldı"},
        {"sağlayıcı", "entegrator", ile({{"saglayici", "Parasut"}}), 400, "alan geçersiz: saglayici elpo veya izibiz olmalı"},
        {"ortam", "entegrator", ile({{"ortam", "uretim"}}), 400, "alan geçersiz: ortam test veya canli olmalı"},
        {"adres", "entegrator", ile({{"api_adresi", "http://10.0.0.5"}}), 400,
         "alan geçersiz: api_adresi: geçersiz girdi: entegratör adresi https olmalı"},
        {"dizi", "entegrator", json::array(), 400, "alan geçersiz: gövde bir nesne olmalı"},
        {"bilinmeyen", "Mikro", tam, 404, "bilinmeyen entegrasyon: Mikro"},
        {"çalışma yılı", "mikro",
         {{"taban_url", "https://mikro.ornek.com.tr"}, {"api_anahtari", "a"}, {"calisma_yili", "25"}, {"firma_kodu", "f"},
          {"kullanici_kodu", "k"}, {"sifre", "s"}},
         400, "alan geçersiz: calisma_yili 4 haneli yıl olmalı"},
        {"tam genişlik rakam", "mikro",
         {{"taban_url", "https://mikro.ornek.com.tr"}, {"api_anahtari", "a"}, {"calisma_yili", "２０２５"},
          {"firma_kodu", "f"}, {"kullanici_kodu", "k"}, {"sifre", "s"}},
         400, "alan geçersiz: calisma_yili 4 haneli yıl olmalı"},
    };
    for (const auto& d : durumlar) {
        auto y = kimlik_koy(d.yol, d.govde);
        EXPECT_EQ(y.durum, d.durum) << d.ad << ": " << y.govde;
        EXPECT_EQ(y.hata(), d.hata) << d.ad;
    }
    // Shows that the refused requests left nothing behind in the store.
    EXPECT_EQ(c.get("/api/entegrasyon/entegrator/kimlik").json(), json({{"kayitli", false}, {"son_kullanim", nullptr}}));

    // 512 two-byte letters pass; values are kept untrimmed, the provider normalised.
    auto y = kimlik_koy("entegrator", ile({{"saglayici", " ELPO "}, {"kullanici", " k "}, {"firma", std::string(512, 'a')},
                                           {"ortam", std::string(256, ' ') + "Test"}, {"fatura_adresi", "\xC2\xA0"}}));
    // The blank in fatura_adresi is a no-break space, which has to count as blank just as an
    // ordinary one does. The padded "Test" is 260 characters long, within the limit for one field.
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.json(), json({{"durum", "kaydedildi"}, {"kayitli", true}, {"koruma", "zayif-dosya-0600"}}));
    auto kayit = ajan.durum().kimlik->oku("entegrator");
    ASSERT_TRUE(kayit && *kayit);
    EXPECT_EQ((**kayit).at("saglayici"), "elpo");
    // Credentials are stored exactly as sent, because a space may belong to them. The fields with
    // a fixed set of values, saglayici and ortam, are trimmed and lower-cased instead.
    EXPECT_EQ((**kayit).at("kullanici"), " k ");
    EXPECT_EQ((**kayit).at("ortam"), "test");
    EXPECT_FALSE((**kayit).count("fatura_adresi"));  // blank: dropped
    {
        std::string cift;
        // 512 letters of two bytes each make 1024 bytes, so the limit has to count characters.
        // Counting bytes would refuse this value.
        for (int i = 0; i < 512; ++i) cift += "ş";
        EXPECT_EQ(kimlik_koy("entegrator", ile({{"firma", cift}})).durum, 200);
    }
    EXPECT_EQ(tek("select mesaj from gunluk where tur = 'entegrasyon' order by id desc limit 1"),
              "entegrator kimlik bilgisi kaydedildi");

    EXPECT_EQ(c.get("/api/entegrasyon/entegrator/kimlik").json()["kayitli"], true);
    auto sil = c.gonder({"DELETE", "/api/entegrasyon/entegrator/kimlik"});
    EXPECT_EQ(sil.json(), json({{"durum", "silindi"}, {"kayitli", false}}));
    // Deleting again is not an error; the reply just says that there was no record. The journal
    // check below expects one entry, so the second call must not be logged as a deletion.
    auto yine = c.gonder({"DELETE", "/api/entegrasyon/entegrator/kimlik"});
    EXPECT_EQ(yine.json(), json({{"durum", "kayit-yoktu"}, {"kayitli", false}}));
    EXPECT_EQ(tek("select count(*) from gunluk where mesaj = 'entegrator kimlik bilgisi silindi'"), "1");

    // Another computer is refused before anything else, even with the pairing token.
    **ajan.durum().eslesme->kilitle() = ajan::EslesmeJetonu{"000042", zaman::saat().simdi() + 30min};
    // From here on the agent sees requests as coming from another address on the network. The
    // token set above is valid for another 30 minutes, so the 403 is caused by the address and not
    // by the token.
    ajan.es_adresi("192.168.1.20");
    auto uzak = ajan.istemci().get("/api/entegrasyon", {{"x-tolva-jeton", "000042"}});
    EXPECT_EQ(uzak.durum, 403);
    EXPECT_EQ(uzak.hata(), "entegrasyon işlemleri yalnız bu bilgisayardan yapılabilir");
}

TEST_F(Entegrasyon, Katalog) {
    auto j = c.get("/api/entegrasyon").json();
    // The size is asserted before the rows are read by index further down.
    ASSERT_EQ(j["baglayicilar"].size(), 11u);
    EXPECT_EQ(j["koruma"], "zayif-dosya-0600");
    EXPECT_EQ(j["erp_gonderim_acik"], false);
    EXPECT_EQ(j["cekim"]["evre"], "bosta");
    EXPECT_EQ(j["masak_notu"].get<std::string>().rfind("MASAK şüpheli işlem bildirimi", 0), 0u);
    std::vector<std::string> kodlar;
    for (const auto& r : j["baglayicilar"]) {
        kodlar.push_back(r["kod"]);
        EXPECT_EQ(r["canli_dogrulandi"], false);
        // A row without kimlik_alani keeps no credentials, so its state is null. The others report
        // that nothing is stored yet, which differs from not applicable.
        if (r["kimlik_alani"].is_null()) EXPECT_TRUE(r["kimlik"].is_null()) << r.dump();
        else EXPECT_EQ(r["kimlik"], json({{"kayitli", false}, {"son_kullanim", nullptr}})) << r.dump();
    }
    // The order is part of the check: the lines below and other tests address rows by position,
    // with elpo at 0, izibiz at 1, mikro at 2 and gib at 9.
    EXPECT_EQ(kodlar, (std::vector<std::string>{"elpo", "izibiz", "mikro", "logo", "notr-csv", "zirve-excel", "banka-dosya",
                                                "masak", "vendor-bicimleri", "gib", "e-devlet"}));
    EXPECT_EQ(j["baglayicilar"][0]["durum_etiketi"], "Sahte sunucuyla doğrulandı, canlı doğrulanmadı");
    EXPECT_EQ(j["baglayicilar"][9]["durum_etiketi"], "Kapsam dışı");

    // A corrupt store file does not fail the catalogue.
    fs::create_directories(ajan.durum().kimlik->dosya().parent_path());
    std::ofstream(ajan.durum().kimlik->dosya()) << "{bozuk";
    auto b = c.get("/api/entegrasyon");
    ASSERT_EQ(b.durum, 200);
    // The read error is reported inside the row of the connector, here mikro, and the row counts
    // as not stored. The request itself still answers 200, so the rest of the catalogue stays
    // usable.
    const auto satir = b.json()["baglayicilar"][2]["kimlik"];
    EXPECT_EQ(satir["kayitli"], false);
    EXPECT_EQ(satir["hata"].get<std::string>().rfind("kimlik deposu okunamadı: ", 0), 0u) << satir.dump();
}

TEST_F(Entegrasyon, CekimIstegiDenetimleri) {
    // The longest range accepted. From 1 January to 2 April 2025 is 31 + 28 + 31 + 2 = 92 days
    // with both ends counted. The last case below uses it unchanged and gets as far as the missing
    // credentials, which shows that it passes the range check.
    const json tamam = {{"baslangic", "2025-01-01"}, {"bitis", "2025-04-02"}};
    auto ile = [&](json ek) {
        json j = tamam;
        j.update(ek);
        return j;
    };
    struct Durum { const char* ad; json govde; std::string hata; };
    // One day more, 3 April, is refused. The row of Ç exceeds the limit of 20 only when its UTF-8
    // bytes are counted, two for each letter. The firm code that is both too long and contains a
    // tab is reported as invalid, so the character check comes before the length check.
    const Durum durumlar[] = {
        {"92 gün", ile({{"bitis", "03.04.2025"}}), "tarih aralığı en fazla 92 gün olabilir; aralığı daraltın"},
        {"ters", ile({{"bitis", "2024-12-31"}}), "geçersiz girdi: başlangıç tarihi bitişten sonra olamaz"},
        {"eğik çizgi", ile({{"bitis", "2025/04/02"}}), "bitis tarihi okunamadı; GG.AA.YYYY veya YYYY-AA-GG yazın"},
        {"eksik", json::object(), "baslangic tarihi okunamadı; GG.AA.YYYY veya YYYY-AA-GG yazın"},
        {"sayfa 0", ile({{"sayfa_siniri", 0}}), "sayfa_siniri 1 veya daha büyük bir sayı olmalı"},
        {"sayfa -1", ile({{"sayfa_siniri", -1}}), "sayfa_siniri 1 veya daha büyük bir sayı olmalı"},
        {"sayfa 2.5", ile({{"sayfa_siniri", 2.5}}), "sayfa_siniri 1 veya daha büyük bir sayı olmalı"},
        {"sayfa metin", ile({{"sayfa_siniri", "5"}}), "sayfa_siniri 1 veya daha büyük bir sayı olmalı"},
        {"firma 21", ile({{"firma", std::string(21, 'A')}}), "firma kodu en fazla 20 karakter olabilir"},
        {"firma Ç", ile({{"firma", "ÇÇÇÇÇÇÇÇÇÇÇ"}}), "firma kodu en fazla 20 karakter olabilir"},
        {"firma satır sonlu", ile({{"firma", "AB\nC"}}), "firma kodu geçersiz"},
        {"firma uzun ve sekmeli", ile({{"firma", std::string(10, 'A') + "\t" + std::string(11, 'A')}}), "firma kodu geçersiz"},
        {"kayıt yok", tamam, "entegratör kimliği kayıtlı değil; önce kullanıcı adı ve parolayı kaydedin"},
    };
    // No credentials are stored yet, so the request errors must be found before the credentials
    // are looked up; otherwise each case would give the message of the last one.
    for (const auto& d : durumlar) {
        auto y = cek(d.govde);
        EXPECT_EQ(y.durum, 400) << d.ad << ": " << y.govde;
        EXPECT_EQ(y.hata(), d.hata) << d.ad;
    }
    // A firm never added: nothing is fetched to be filed under it.
    ASSERT_EQ(c.post_json("/api/firma", R"({"kod": "DENIZ"})").durum, 200);
    // DENIZ exists, but DENİZ is written with a dotted capital İ and must not be folded onto it.
    // The answer is 404 although no credentials are stored, so the firm is checked before them.
    for (const char* firma : {"DENİZ", "ABC"}) {
        auto y = cek(ile({{"firma", firma}}));
        EXPECT_EQ(y.durum, 404) << firma << ": " << y.govde;
        EXPECT_EQ(y.hata(), fmt::format("firma bulunamadı: {}", firma));
    }
    // A record whose user name the guard of the connector refuses is answered without it.
    ASSERT_EQ(kimlik_koy("entegrator", {{"saglayici", "elpo"}, {"kullanici", kKullanici}, {"parola", kParola},
                                        {"api_adresi", "https://169.254.169.254/" + std::string(kKullanici)}})
                  .durum,
              400);
    // None of the refused requests may have started a run or changed the displayed state.
    EXPECT_EQ(cekim()["evre"], "bosta");
}

TEST_F(Entegrasyon, ElpoCekimi) {
    test::ElpoBenzeri p;
    // The first invoice is served as a zip and the others as plain XML. Each carries its ETTN as
    // UUID, so reading it leaves the key by which a later run recognises it.
    p.faturalar = {{ettn(1), "GIB2025000000001", "2025-01-10", "1111111111", "120.01", test::xml_zipi(fatura_xml(1, ettn(1)))},
                   {ettn(2), "GIB2025000000002", "2025-01-11", "1111111111", "120.02", fatura_xml(2, ettn(2))},
                   {ettn(3), "GIB2025000000003", "2025-01-12", "1111111111", "120.03", fatura_xml(3, ettn(3))}};
    anahtar_kaydet(fmt::format("{:08X}-AAAA-4BBB-8CCC-DDDDDDDDDDDD", 3));  // known, in capitals
    elpo_kaydet(p);
    ASSERT_EQ(c.post_json("/api/firma", R"({"kod": "ABC"})").durum, 200);

    // The dates are given in the two accepted notations, and the firm is sent as " abc " although
    // it was added as ABC. The reply shows the range in one form and the limits that apply when
    // none are sent, 200 documents and 20 pages.
    auto y = cek({{"baslangic", "01.01.2025"}, {"bitis", "2025-01-31"}, {"firma", " abc "}});
    ASSERT_EQ(y.durum, 202) << y.govde;
    EXPECT_EQ(y.json(), json({{"aralik", "2025-01-01 - 2025-01-31"}, {"belge_siniri", 200}, {"durum", "basladi"},
                              {"ilerleme", "/api/durum"}, {"saglayici", "elpo"}, {"sayfa_siniri", 20}}));
    auto j = bitmesini_bekle();
    EXPECT_EQ(j["evre"], "bitti") << j.dump();
    EXPECT_TRUE(j["hata"].is_null());
    // The counts must add up: three listed, one of them known through its key in capitals, and two
    // downloaded, both new.
    EXPECT_EQ(j["bulunan"], 3);
    EXPECT_EQ(j["zaten_var"], 1);
    EXPECT_EQ(j["indirilen"], 2);
    EXPECT_EQ(j["yeni"], 2);
    EXPECT_EQ(j["mukerrer"], 0);
    EXPECT_EQ(j["okunamayan"], 0);
    EXPECT_EQ(j["kalan"], 0);
    EXPECT_TRUE(j["bitis"].is_string());

    auto belgeler = c.get("/api/belgeler?firma=ABC").json();
    std::size_t efatura = 0;
    // Counts the documents that are both e-invoices and filed under ABC, so a fetch that lost the
    // firm on the way would fail here.
    for (const auto& b : belgeler["kayitlar"]) efatura += b["tur"] == "e-Fatura" && b["firma"] == "ABC";
    EXPECT_EQ(efatura, 2u) << belgeler.dump();
    const fs::path gelen = ajan.klasor() / "entegrator" / "gelen";
    EXPECT_TRUE(fs::exists(gelen / ("ettn-" + ettn(1) + ".xml")));
    EXPECT_EQ(tek("select mesaj from gunluk where tur = 'entegrator'"), "2 fatura indirildi, 2 yeni belge, 0 mükerrer");
    // Two downloads give two pauses of 150 ms, which keep the requests to the provider apart. The
    // known invoice is skipped without a pause. A retry would add an entry of its own.
    EXPECT_EQ(beklemeler, (std::vector<std::chrono::nanoseconds>{150ms, 150ms}));
    EXPECT_FALSE(c.get("/api/entegrasyon/entegrator/kimlik").json()["son_kullanim"].is_null());
    auto katalog = c.get("/api/entegrasyon").json();
    // Both provider rows show a stored record although only Elpo was saved, because they share the
    // single "entegrator" record.
    EXPECT_EQ(katalog["baglayicilar"][0]["kimlik"]["kayitli"], true);
    EXPECT_EQ(katalog["baglayicilar"][1]["kimlik"]["kayitli"], true);
    EXPECT_EQ(katalog["cekim"]["evre"], "bitti");
    // The catalogue includes the state of the last fetch and of the credentials, so it is a place
    // where they could leak into a reply.
    sirlar_gorunmez(katalog.dump());

    // A second run over the same range knows all three.
    ASSERT_EQ(cek({{"baslangic", "2025-01-01"}, {"bitis", "2025-01-31"}}).durum, 202);
    // Two invoices are now known through the keys left by the first run and the third through the
    // prepared one, so the listing is made but nothing is downloaded.
    j = bitmesini_bekle();
    EXPECT_EQ(j["zaten_var"], 3);
    EXPECT_EQ(j["indirilen"], 0);
    EXPECT_EQ(tek("select mesaj from gunluk where tur = 'entegrator' order by id desc limit 1"),
              "0 fatura indirildi, 0 yeni belge, 0 mükerrer");
}

TEST_F(Entegrasyon, IzibizCekimi) {
    test::IzibizBenzeri p;
    // The content of the fourth invoice is ordinary, but its identifier is not a GUID. It must be
    // counted as unreadable and must not stop the run or affect the others.
    p.faturalar = {{ettn(1), "GIB2025000000001", "2025-01-10", "1111111111", "120.01", test::xml_zipi(fatura_xml(1, ettn(1)))},
                   {ettn(2), "GIB2025000000002", "2025-01-11", "1111111111", "120.02", fatura_xml(2, ettn(2))},
                   {ettn(3), "GIB2025000000003", "2025-01-12", "1111111111", "120.03", fatura_xml(3, ettn(3))},
                   {"ETTN-DEGIL", "GIB2025000000004", "2025-01-12", "1111111111", "1.00", fatura_xml(4)}};
    anahtar_kaydet(ettn(3));
    izibiz_kaydet(p);
    // A page limit above the maximum is lowered to 100 and not refused, unlike 0 or a negative
    // value. The reply tells the caller which limit applies.
    ASSERT_EQ(cek({{"baslangic", "2025-01-01"}, {"bitis", "2025-01-31"}, {"sayfa_siniri", 250}}).json()["sayfa_siniri"], 100);
    auto j = bitmesini_bekle();
    EXPECT_EQ(j["evre"], "bitti") << j.dump();
    EXPECT_EQ(j["saglayici"], "izibiz");
    // Four listed: one known, two downloaded and one unreadable.
    EXPECT_EQ(j["bulunan"], 4);
    EXPECT_EQ(j["zaten_var"], 1);
    EXPECT_EQ(j["indirilen"], 2);
    EXPECT_EQ(j["yeni"], 2);
    EXPECT_EQ(j["okunamayan"], 1);  // the ETTN that is no GUID
    // The two new documents and the one prepared by anahtar_kaydet. None has a firm, as the
    // request named none.
    EXPECT_EQ(tek("select count(*) from belge where tur = 'e-Fatura' and firma = ''"), "3");
}

TEST_F(Entegrasyon, HatalarMaskelenirVeIkinciCekimBeklerIstenir) {
    test::ElpoBenzeri p;
    p.faturalar = {{ettn(1), "GIB2025000000001", "2025-01-10", "1111111111", "120.01", fatura_xml(1, ettn(1))}};
    // Hides the member m of the fixture. It guards tut, which the test changes while the peer
    // reads it on its own thread.
    std::mutex m;
    // Selects the phase of the script. While it is true, downloads are slow and empty; once it is
    // false, the log-in is refused.
    bool tut = true;
    p.araya_gir = [&](const test::AlinanIstek& i) -> std::optional<BetikYanit> {
        std::lock_guard<std::mutex> k(m);
        if (i.yol == "/api/v1/EInvoice/download" && tut) {
            BetikYanit y = BetikYanit::json(200, R"({"success":true,"data":[]})");
            // Holds the first run in its download stage for 1.5 seconds, long enough for the
            // second request to arrive while it is still going on.
            y.gecikme = 1500ms;
            return y;
        }
        // The refusal repeats the user name and the password, as a careless server might, so the
        // masking has something to remove.
        if (i.yol == "/token" && !tut)
            return BetikYanit::json(401, R"({"error_description":"kullanıcı ofis-kullanici için parola Gizli-Parola-9 yanlış"})");
        return std::nullopt;
    };
    elpo_kaydet(p);
    ASSERT_EQ(cek({{"baslangic", "2025-01-01"}, {"bitis", "2025-01-31"}}).durum, 202);
    // Polls for at most 5 seconds. The second request must come during the run; sent too late, it
    // would be accepted instead of answered with 409.
    for (int i = 0; i < 500 && cekim()["evre"] != "indiriliyor"; ++i) std::this_thread::sleep_for(10ms);
    auto ikinci = cek({{"baslangic", "2025-02-01"}, {"bitis", "2025-02-02"}});
    EXPECT_EQ(ikinci.durum, 409);
    EXPECT_EQ(ikinci.hata(), "bir fatura çekme işlemi zaten sürüyor");
    // The refused request must not overwrite the state of the running one, so the range shown is
    // still that of January.
    EXPECT_EQ(cekim()["aralik"], "2025-01-01 - 2025-01-31");
    auto j = bitmesini_bekle();
    EXPECT_EQ(j["evre"], "bitti");
    EXPECT_EQ(j["okunamayan"], 1);  // the download found nothing

    {
        std::lock_guard<std::mutex> k(m);
        // Changed under the lock after the first run has ended, so that run cannot see the second
        // phase.
        tut = false;
    }
    // The second fetch logs in again and does not reuse the session of the first; otherwise the
    // scripted refusal of the token would never be met.
    ASSERT_EQ(cek({{"baslangic", "2025-01-01"}, {"bitis", "2025-01-31"}}).durum, 202);
    j = bitmesini_bekle();
    EXPECT_EQ(j["evre"], "hata");
    EXPECT_EQ(j["okunamayan"], 0);  // a new run starts from zero
    EXPECT_EQ(j["hata"]["tur"], "kimlik-reddedildi");
    // Each secret is replaced by ***, while the rest of the provider's message is kept so that the
    // cause can still be read.
    EXPECT_EQ(j["hata"]["mesaj"], "entegratör kimlik doğrulamayı reddetti: kullanıcı *** için parola *** yanlış");
    sirlar_gorunmez(c.get("/api/durum").govde);
    sirlar_gorunmez(c.get("/api/gunluk").govde);
    // A failed run writes its summary to the journal as well, with zero counts.
    EXPECT_EQ(tek("select mesaj from gunluk where tur = 'entegrator' order by id desc limit 1"),
              "0 fatura indirildi, 0 yeni belge, 0 mükerrer");
}

TEST_F(Entegrasyon, KayitliBelgeninDosyasiKorunur) {
    // An invoice without UUID leaves no "E:" key, so the same ETTN is listed as new again.
    test::ElpoBenzeri p;
    p.faturalar = {{ettn(7), "GIB2025000000007", "2025-01-10", "1111111111", "120.07", fatura_xml(7)}};
    elpo_kaydet(p);
    ASSERT_EQ(cek({{"baslangic", "2025-01-01"}, {"bitis", "2025-01-31"}}).durum, 202);
    // The invoice is stored as new, but without a UUID its reading leaves no key. The name of its
    // file, however, comes from the ETTN in the listing, so the next run will want the same name.
    ASSERT_EQ(bitmesini_bekle()["yeni"], 1);
    const fs::path gelen = ajan.klasor() / "entegrator" / "gelen";
    const fs::path ilk = gelen / ("ettn-" + ettn(7) + ".xml");
    const std::string ilk_icerik = fatura_xml(7);

    // Changes what the peer serves while no fetch is running. With the same bytes the second
    // download would be a duplicate and not a second document.
    p.faturalar[0].icerik = fatura_xml(8);  // other bytes, same ETTN
    ASSERT_EQ(cek({{"baslangic", "2025-01-01"}, {"bitis", "2025-01-31"}}).durum, 202);
    auto j = bitmesini_bekle();
    EXPECT_EQ(j["zaten_var"], 0);
    EXPECT_EQ(j["indirilen"], 1);
    // The file of the first document must keep its bytes, since its database record still points
    // to it. Binary mode avoids any translation of line ends in the comparison.
    std::ifstream a(ilk, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), ilk_icerik);
    // The second content goes to a new name with the suffix -2 instead of replacing the first
    // file.
    EXPECT_TRUE(fs::exists(gelen / ("ettn-" + ettn(7) + "-2.xml")));
    // Two records with two different paths. If both pointed to one file, one of them would
    // describe content that is no longer there.
    EXPECT_EQ(tek("select count(distinct dosya) from belge where tur = 'e-Fatura'"), "2");
}

TEST_F(Entegrasyon, SayfaSiniri) {
    test::ElpoBenzeri p;
    // 150 invoices need two pages of 100, while the request below allows one. The listing
    // therefore finds more to come when its limit is used up.
    for (int n = 0; n < 150; ++n) p.faturalar.push_back({ettn(n), fmt::format("N{}", n), "2025-01-10", "1", "1", fatura_xml(n)});
    elpo_kaydet(p);
    ASSERT_EQ(cek({{"baslangic", "2025-01-01"}, {"bitis", "2025-01-31"}, {"sayfa_siniri", 1}}).durum, 202);
    auto j = bitmesini_bekle();
    EXPECT_EQ(j["evre"], "hata");
    EXPECT_EQ(j["hata"]["tur"], "sayfa-siniri-asildi");
    EXPECT_EQ(j["hata"]["mesaj"],
              "sayfa sınırı aşıldı (1); tarih aralığını daraltın. Hiçbir fatura indirilmedi: aralığı daraltıp yeniden çekin");
    // The first 100 headers were read, but an incomplete listing is dropped as a whole and not
    // counted. Otherwise a user could take a partial fetch for the full range.
    EXPECT_EQ(j["bulunan"], 0);
    EXPECT_EQ(tek("select mesaj from gunluk where tur = 'entegrator'"), "0 fatura indirildi, 0 yeni belge, 0 mükerrer");
}

}  // namespace
}  // namespace tolva

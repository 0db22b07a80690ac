// Start-up of the built program, run as a child process: its failures with their exit codes
// and messages, and the ready event once it listens.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <set>
#include <utility>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <boost/asio.hpp>
#include <gtest/gtest.h>

#include "ortak/calisan_ajan.hpp"
#include "ortak/depo.hpp"
#include "ortak/test_ajan.hpp"
#include "ortak/test_istemci.hpp"
#include "ortak/yardimci.hpp"
#include "db/yedek.hpp"
#include "kabuk/baslangic.hpp"
#include "tolva/ortak/surec.hpp"
#include "tolva/ortak/zaman.hpp"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

tolva::surec::SurecSonucu calistir(std::vector<std::pair<std::string, std::string>> ortam) {
    tolva::surec::Istek i;
    i.program = TOLVA_AJAN_PROGRAMI;
    i.ek_ortam = std::move(ortam);
    i.ek_ortam.emplace_back("TOLVA_SENKRON_SN", "0");
    i.sure_siniri = 20s;
    auto s = tolva::surec::calistir(i);
    if (!s) throw std::runtime_error(s.hata().metin());
    return std::move(s).deger();
}

using tolva::test::bos_port;
using tolva::test::CalisanAjan;

}  // namespace

TEST(Baslangic, VeritabaniAcilamaz) {
    tolva::test::GeciciKlasor k;
    std::ofstream(k.yol() / "dosya") << "x";
    auto s = calistir({{"TOLVA_AJAN_KLASOR", (k.yol() / "dosya" / "alt").string()}});
    EXPECT_EQ(s.cikis_kodu, 1);
    EXPECT_EQ(s.hata_cikti.rfind("ajan veritabanı açılamadı: ", 0), 0u) << s.hata_cikti;
    EXPECT_EQ(s.hata_cikti.back(), '\n');
    EXPECT_EQ(s.cikti.find("tolva ajan hazir"), std::string::npos);
}

TEST(Baslangic, AdresDinlenemez) {
    tolva::test::GeciciKlasor k;
    asio::io_context io;
    tcp::acceptor dolu(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const auto adres = "127.0.0.1:" + std::to_string(dolu.local_endpoint().port());
    struct Durum { std::string adres; std::string beklenen; };
    const Durum durumlar[] = {
        {adres, "adres dinlenemedi " + adres + ": "},
        {"127.0.0.1:abc", "adres dinlenemedi 127.0.0.1:abc: invalid port value\n"},
        {"adres-degil", "adres dinlenemedi adres-degil: invalid socket address\n"},
    };
    for (const auto& d : durumlar) {
        auto s = calistir({{"TOLVA_AJAN_KLASOR", (k.yol() / "ajan").string()}, {"TOLVA_AJAN_ADRES", d.adres}});
        EXPECT_EQ(s.cikis_kodu, 1) << d.adres;
        EXPECT_EQ(s.hata_cikti.rfind(d.beklenen, 0), 0u) << s.hata_cikti;
        EXPECT_EQ(s.cikti.find("tolva ajan hazir"), std::string::npos);
    }
    // The store was opened (and created) before the address was tried.
    EXPECT_TRUE(std::filesystem::exists(k.yol() / "ajan" / "ajan.db"));
}

TEST(Baslangic, HazirOlayi) {
    struct Durum { std::vector<std::pair<std::string, std::string>> ortam; bool satir; bool renk; };
    const Durum durumlar[] = {
        {{{"NO_COLOR", "1"}}, true, false},
        {{{"NO_COLOR", ""}}, true, true},
        {{{"TOLVA_LOG", ""}}, false, false},            // a filter without directives shows nothing
        {{{"TOLVA_LOG", "bilmem=ne"}, {"NO_COLOR", "1"}}, true, false},  // invalid: the default filter
    };
    for (const auto& d : durumlar) {
        tolva::test::GeciciKlasor k;
        const auto port = bos_port();
        CalisanAjan a(k.yol(), port, d.ortam);
        ASSERT_TRUE(a.hazir());
        tolva::test::HttpIstemci i(port);
        EXPECT_EQ(i.get("/api/yok").durum, 404);
        auto cikti = a.cikti();
        const auto satir = "tolva ajan hazir adres=127.0.0.1:" + std::to_string(port);
        EXPECT_EQ(cikti.find(satir) != std::string::npos, d.satir) << cikti;
        EXPECT_EQ(cikti.find("\x1b[") != std::string::npos, d.renk) << cikti;
        if (d.satir) {
            EXPECT_NE(cikti.find("tolva_agent: "), std::string::npos) << cikti;
        }
    }
}

// The orderly stop may wait (a running Zirve query, a busy store: here the test holds the
// store's write lock, which releasing this agent's firm locks waits for); the first signal
// gives the signals their default back, so a second one ends the agent at once.
TEST(Baslangic, IkinciSinyalAjaniBitirir) {
    tolva::test::GeciciKlasor k;
    CalisanAjan a(k.yol(), bos_port(), {});
    ASSERT_TRUE(a.hazir());
    auto b = tolva::test::ham_ac(k.yol() / "ajan" / "ajan.db");
    ASSERT_TRUE(b) << b.hata();
    ASSERT_TRUE(b->calistir("begin immediate"));

    ASSERT_TRUE(a.sinyali_yakalar(SIGINT));
    kill(a.pid(), SIGINT);
    ASSERT_TRUE(tolva::test::kosul_bekle([&] { return !a.sinyali_yakalar(SIGINT) && !a.sinyali_yakalar(SIGTERM); }));
    kill(a.pid(), SIGINT);
    ASSERT_TRUE(a.bitisi_bekle());
    // Ended by the signal: the orderly stop did not finish.
    EXPECT_EQ(a.cikti().find("tolva ajan durdu"), std::string::npos) << a.cikti();
    ASSERT_TRUE(b->calistir("rollback"));
}

// A store whose "Hazır" documents were made before a voucher line on "999" held a document
// back: the first start-up moves those whose voucher cannot leave to "Kontrol gerekli", once;
// an approved one stays as the person left it.
TEST(Baslangic, EskiHazirBelgeler999ileBirKezDenetlenir) {
    tolva::test::GeciciKlasor k;
    const auto yaz = [&](const std::function<void(tolva::db::Baglanti&)>& f) {
        auto b = tolva::db::ac(k.yol() / "ajan.db");
        ASSERT_TRUE(b) << b.hata();
        f(*b);
    };
    const auto fatura = [](tolva::db::Baglanti& b, const std::string& id, const std::string& durum,
                           const std::string& hesap) {
        tolva::test::belge_yaz(b, {.id = id, .durum = durum, .firma = "", .ozet = id + " · 1/1 kalem eşleşti", .dosya_adi = id + ".xml"});
        tolva::test::tutar_yaz(b, id, 10000, 2000, 12000);
        tolva::test::kalem_yaz(b, id, "toner", hesap, 10000, 2000);
    };
    yaz([&](tolva::db::Baglanti& b) {
        // the old store: no mark of the check
        ASSERT_TRUE(b.calistir("delete from ayar where anahtar = 'gecis.hazir_999'"));
        fatura(b, "kalem999", "Hazır", "999");
        fatura(b, "temiz", "Hazır", "770");
        fatura(b, "onayli", "Onaylandı", "999");
        fatura(b, "satir999", "Hazır", "770");
        ASSERT_TRUE(tolva::db::belge_satirlarini_yaz(
            b, "satir999", {{"999", "gider", 10000, 0, "K-1"}, {"191", "KDV", 2000, 0, "K-1"}, {"320", "satıcı", 0, 12000, "K-1"}}));
    });
    const auto durumlar = [&] {
        auto b = tolva::test::ham_ac(k.yol() / "ajan.db");
        if (!b) throw std::runtime_error(b.hata());
        return tolva::test::sorgu_satirlari(*b, "select id, durum, ozet from belge order by id");
    };
    {
        auto d = tolva::ajan::durum_kur(k.yol());
        ASSERT_TRUE(d) << d.hata();
    }
    const std::vector<std::string> sonra = {
        "kalem999|Kontrol gerekli|kalem999 · 1/1 kalem eşleşti · kalem hesabı belirsiz (999)",
        "onayli|Onaylandı|onayli · 1/1 kalem eşleşti",
        "satir999|Kontrol gerekli|satir999 · 1/1 kalem eşleşti · kalem hesabı belirsiz (999)",
        "temiz|Hazır|temiz · 1/1 kalem eşleşti"};
    EXPECT_EQ(durumlar(), sonra);
    {
        auto b = tolva::test::ham_ac(k.yol() / "ajan.db");
        ASSERT_TRUE(b);
        EXPECT_EQ(tolva::test::sorgu_satirlari(*b, "select mesaj from gunluk where tur = 'okuma' order by id"),
                  (std::vector<std::string>{"kalem999.xml → Kontrol gerekli: kalem hesabı belirsiz (999)",
                                            "satir999.xml → Kontrol gerekli: kalem hesabı belirsiz (999)"}));
    }

    // Done once: a later start looks at nothing again.
    yaz([&](tolva::db::Baglanti& b) { fatura(b, "sonra999", "Hazır", "999"); });
    {
        auto d = tolva::ajan::durum_kur(k.yol());
        ASSERT_TRUE(d) << d.hata();
    }
    auto simdi = sonra;
    simdi.insert(simdi.begin() + 3, "sonra999|Hazır|sonra999 · 1/1 kalem eşleşti");
    EXPECT_EQ(durumlar(), simdi);
}

namespace {

// The agent killed while a backup is being copied leaves only a ".part" file, which the next
// start-up removes; a cut copy from before (a ".db" beside its journal) is kept as ".bozuk";
// the newest backup named is still the whole one.
TEST(Baslangic, KesilenYedekYedekSayilmaz) {
    namespace fs = std::filesystem;
    tolva::test::GeciciKlasor k;
    const fs::path klasor = k.yol() / "ajan", yedek = klasor / "yedek";
    {
        auto d = tolva::ajan::durum_kur(klasor);
        ASSERT_TRUE(d) << d.hata();
        // About 50 MB, so the copy takes long enough to be cut.
        auto b = d->db->kilitle();
        ASSERT_TRUE((**b).calistir("create table dolgu(x); with recursive n(i) as (select 1 union all select i + 1 "
                                   "from n where i < 50) insert into dolgu select randomblob(1048576) from n"));
    }
    fs::create_directories(yedek);
    const fs::path butun = yedek / "ajan-20250101-000000-000.db", eski_yarim = yedek / "ajan-20250102-000000-000.db";
    // Backups of this run carry today's local date (the date at the start too, across midnight).
    const auto gunun_adi = [] { return "ajan-" + tolva::zaman::yerel_damga(tolva::zaman::saat().simdi()).substr(0, 8); };
    const std::string ilk_gun = gunun_adi();
    const auto bu_calismanin = [&](const std::string& ad) {
        return ad.rfind(ilk_gun, 0) == 0 || ad.rfind(gunun_adi(), 0) == 0;
    };
    for (const auto& p : {butun, eski_yarim, fs::path(eski_yarim.string() + "-journal")}) std::ofstream(p) << "x";

    bool kesildi = false;
    for (int deneme = 0; deneme < 5 && !kesildi; ++deneme) {
        const auto port = bos_port();
        CalisanAjan a(k.yol(), port, {});
        ASSERT_TRUE(a.hazir());
        auto yanit = std::async(std::launch::async, [port] {
            tolva::test::HttpIstemci i(port);
            return i.json_gonder("POST", "/api/yedek", "").durum;
        });
        const auto son = std::chrono::steady_clock::now() + 10s;
        while (!kesildi && std::chrono::steady_clock::now() < son &&
               yanit.wait_for(0s) != std::future_status::ready) {
            std::error_code ec;
            for (fs::directory_iterator it(yedek, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
                if (it->path().extension() == ".part" && fs::file_size(it->path(), ec) > 0) kesildi = true;
            if (!kesildi) std::this_thread::sleep_for(1ms);
        }
        if (kesildi) a.oldur();
        yanit.wait();
        // A copy that finished first is a whole backup: it goes, and the agent runs again.
        std::error_code ec;
        for (fs::directory_iterator it(yedek, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            if (bu_calismanin(it->path().filename().string()) && !kesildi) fs::remove(it->path());
    }
    ASSERT_TRUE(kesildi) << "kopya kesilemedi";

    auto adlar = [&] {
        std::set<std::string> v;
        for (const auto& g : fs::directory_iterator(yedek)) v.insert(g.path().filename().string());
        return v;
    };
    auto once = adlar();
    EXPECT_TRUE(std::none_of(once.begin(), once.end(), [&](const std::string& a) {
        return bu_calismanin(a) && a.size() > 3 && a.substr(a.size() - 3) == ".db";
    }));
    {
        auto d = tolva::ajan::durum_kur(klasor);
        ASSERT_TRUE(d) << d.hata();
    }
    const std::set<std::string> beklenen = {butun.filename().string(), eski_yarim.filename().string() + ".bozuk",
                                            eski_yarim.filename().string() + ".bozuk-journal"};
    EXPECT_EQ(adlar(), beklenen);
    auto son = tolva::db::son_yedek(yedek);
    ASSERT_TRUE(son);
    EXPECT_EQ(son->ad, butun.filename().string());
}

}  // namespace

namespace {

// A firm scanned by an agent that then stops, in order or killed, is scanned at once by the
// next start; the lock of a running agent of this program, and one under a name that holds no
// process id, stay.
TEST(Baslangic, FirmaKilidiYenidenBaslayanaGecer) {
    tolva::test::GeciciKlasor k, bos, diger;
    const auto depo = k.yol() / "ajan" / "ajan.db";
    const auto tara = [&](std::uint16_t port) {
        tolva::test::HttpIstemci i(port);
        EXPECT_EQ(i.post_json("/api/firma", R"({"kod":"ACME"})").durum, 200);
        return i.post_json("/api/tara", nlohmann::json{{"klasor", bos.yol().string()}, {"firma", "acme"}}.dump());
    };
    const auto kilitler = [&] {
        auto b = tolva::test::ham_ac(depo);
        if (!b) throw std::runtime_error(b.hata());
        return tolva::test::sorgu_satirlari(*b, "select firma, sahip from kilit order by firma");
    };
    const auto sahip = [](const CalisanAjan& a) { return "ajan-" + std::to_string(a.pid()); };
    using Satirlar = std::vector<std::string>;

    {
        CalisanAjan a(k.yol(), bos_port(), {});
        ASSERT_TRUE(a.hazir());
        auto y = tara(a.port());
        ASSERT_EQ(y.durum, 200) << y.govde;
        EXPECT_EQ(kilitler(), Satirlar{"ACME|" + sahip(a)});
        ASSERT_TRUE(a.durdur());
        EXPECT_EQ(kilitler(), Satirlar{});
        EXPECT_NE(a.cikti().find("tolva ajan durdu"), std::string::npos) << a.cikti();
    }
    std::string olen;
    {
        CalisanAjan a(k.yol(), bos_port(), {});
        ASSERT_TRUE(a.hazir());
        auto y = tara(a.port());
        ASSERT_EQ(y.durum, 200) << y.govde;
        olen = sahip(a);
        a.oldur();
        EXPECT_EQ(kilitler(), Satirlar{"ACME|" + olen});
    }

    CalisanAjan canli(diger.yol(), bos_port(), {});
    ASSERT_TRUE(canli.hazir());
    {
        auto b = tolva::test::ham_ac(depo);
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->calistir("insert into kilit (firma, sahip, bitis) values ('CANLI', '" + sahip(canli) +
                                "', '2200-01-01T00:00:00+00:00'), ('OFIS', 'ofis-pc', '2200-01-01T00:00:00+00:00')"));
    }
    CalisanAjan a(k.yol(), bos_port(), {});
    ASSERT_TRUE(a.hazir());
    auto y = tara(a.port());
    EXPECT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(kilitler(), (Satirlar{"ACME|" + sahip(a), "CANLI|" + sahip(canli), "OFIS|ofis-pc"}));
    EXPECT_NE(a.cikti().find("biten ajanlarin firma kilitleri birakildi firmalar=ACME"), std::string::npos) << a.cikti();
}

}  // namespace

// The frame and the scan against hostile, slow and careless peers, over loopback against the
// real server: a crashing trailer, silent and slow connections, unfinished bodies, pipes in a
// scanned folder, NUL texts, two Host headers, a foreign Referer, loose store permissions.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>

#include <cerrno>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "db/ac.hpp"
#include "kabuk/baslangic.hpp"
#include "ortak/calisan_ajan.hpp"
#include "ortak/test_ajan.hpp"
#include "tolva/ortak/zaman.hpp"

using namespace tolva;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A raw loopback connection.
class HamBaglanti {
public:
    explicit HamBaglanti(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        baglandi_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~HamBaglanti() {
        if (fd_ >= 0) ::close(fd_);
    }
    HamBaglanti(const HamBaglanti&) = delete;
    HamBaglanti& operator=(const HamBaglanti&) = delete;
    bool baglandi() const { return baglandi_; }

    bool gonder(std::string_view b) {
        while (!b.empty()) {
            auto n = ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            b.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // What arrives until the server closes or `sure` passes; `kapandi` tells which.
    std::string oku(std::chrono::milliseconds sure, bool& kapandi) {
        std::string gelen;
        kapandi = false;
        const auto son = std::chrono::steady_clock::now() + sure;
        while (true) {
            auto kalan = std::chrono::duration_cast<std::chrono::milliseconds>(son - std::chrono::steady_clock::now());
            if (kalan.count() <= 0) return gelen;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(kalan.count())) <= 0) return gelen;
            char t[8192];
            auto n = ::recv(fd_, t, sizeof t, 0);
            if (n <= 0) {
                kapandi = true;
                return gelen;
            }
            gelen.append(t, static_cast<std::size_t>(n));
        }
    }

    void bloklamasiz() { ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK); }
    // One send on a non-blocking connection: bytes taken (0 when it would block), -1 once the
    // server has closed.
    long dene(std::string_view b) {
        auto n = ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL);
        if (n >= 0) return n;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }

    // Whether the server has closed, without waiting (what has arrived is dropped).
    bool kapandi_mi() {
        char t[4096];
        while (true) {
            auto n = ::recv(fd_, t, sizeof t, MSG_DONTWAIT);
            if (n > 0) continue;
            return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }

private:
    int fd_ = -1;
    bool baglandi_ = false;
};

std::size_t rss_bayt() {
    std::ifstream f("/proc/self/status");
    std::string s;
    while (std::getline(f, s))
        if (s.rfind("VmRSS:", 0) == 0) return std::stoul(s.substr(6)) * 1024;
    return 0;
}

TEST(Dayaniklilik, BuyukTrailerBaglantiyiKapatirSunucuSurer) {
    test::TestAjani ajan;
    HamBaglanti b(ajan.port());
    ASSERT_TRUE(b.baglandi());
    const std::string istek = "GET /api/durum HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                              "0\r\nX-Iz: " + std::string(65534, 'a') + "\r\n\r\n";
    b.gonder(istek);
    bool kapandi = false;
    const auto yanit = b.oku(5s, kapandi);
    EXPECT_TRUE(yanit.rfind("HTTP/1.1 431", 0) == 0) << yanit.substr(0, 80);
    // The listener and a new connection go on.
    auto istemci = ajan.istemci();
    EXPECT_EQ(istemci.get("/api/durum").durum, 200);
}

TEST(Dayaniklilik, SessizVeYavasBaglantilarKapanir) {
    ajan::SunucuAyari ayar;
    ayar.bas_suresi = 300ms;
    ayar.govde_suresi = 300ms;
    ayar.bosta_suresi = 500ms;
    test::TestAjani ajan(ayar);
    bool kapandi = false;

    {  // silent from the start
        HamBaglanti b(ajan.port());
        b.oku(3s, kapandi);
        EXPECT_TRUE(kapandi);
    }
    {  // a head sent one byte at a time never completes in time
        HamBaglanti b(ajan.port());
        const auto bas = std::chrono::steady_clock::now();
        for (int i = 0; i < 20 && b.gonder("G"); ++i) std::this_thread::sleep_for(100ms);
        b.oku(3s, kapandi);
        EXPECT_TRUE(kapandi);
        EXPECT_LT(std::chrono::steady_clock::now() - bas, 4s);
    }
    {  // a body that stops arriving
        HamBaglanti b(ajan.port());
        b.gonder("POST /api/firma HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                 "Content-Length: 100\r\n\r\n{\"kod\"");
        b.oku(3s, kapandi);
        EXPECT_TRUE(kapandi);
    }
    {  // a body trickled a byte at a time falls behind 64 KiB per deadline
        HamBaglanti b(ajan.port());
        b.gonder("POST /api/firma HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                 "Content-Length: 1000\r\n\r\n");
        const auto bas = std::chrono::steady_clock::now();
        for (int i = 0; i < 40 && b.gonder(" "); ++i) std::this_thread::sleep_for(100ms);
        b.oku(3s, kapandi);
        EXPECT_TRUE(kapandi);
        EXPECT_LT(std::chrono::steady_clock::now() - bas, 4s);
    }
    {  // a fast start buys no trickle: each 64 KiB must follow the last within the deadline
        **ajan.durum().eslesme->kilitle() = ajan::EslesmeJetonu{"000042", tolva::zaman::saat().simdi() + 30min};
        HamBaglanti b(ajan.port());
        b.gonder("POST /api/yukle HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                 "Content-Length: 8388608\r\n\r\n" + std::string(4u << 20, ' '));
        const auto bas = std::chrono::steady_clock::now();
        for (int i = 0; i < 40 && !b.kapandi_mi() && b.gonder(" "); ++i) std::this_thread::sleep_for(100ms);
        b.oku(3s, kapandi);
        EXPECT_TRUE(kapandi);
        EXPECT_LT(std::chrono::steady_clock::now() - bas, 3s);
    }
    {  // a kept-alive connection left idle after its reply
        HamBaglanti b(ajan.port());
        b.gonder("GET /api/durum HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const auto yanit = b.oku(3s, kapandi);
        EXPECT_TRUE(yanit.rfind("HTTP/1.1 200", 0) == 0);
        EXPECT_TRUE(kapandi);
    }
    EXPECT_EQ(ajan.istemci().get("/api/durum").durum, 200);
}

// A thousand connections that send their head a byte at a time are cut at the head deadline
// over and over for 40 s (the deadline and the pace scaled down from 10 s and 3 s): every probe
// is answered, the process lives and its memory comes back.
TEST(Dayaniklilik, BinYavasBasBaglantisiSunucuyuDusurmez) {
    ajan::SunucuAyari ayar;
    ayar.bas_suresi = 2s;
    test::TestAjani ajan(ayar);
    ASSERT_EQ(ajan.istemci().get("/api/durum").durum, 200);
    const std::size_t once = rss_bayt();

    std::atomic<bool> bitti{false};
    std::atomic<long> kesilen{0};
    std::thread yavaslar([&] {
        constexpr std::string_view kBas = "GET /api/durum HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Dolgu: ";
        std::vector<std::unique_ptr<HamBaglanti>> b(1000);
        std::vector<std::size_t> konum(b.size(), 0);
        while (!bitti.load()) {
            for (std::size_t i = 0; i < b.size() && !bitti.load(); ++i) {
                if (b[i]) {
                    if (b[i]->kapandi_mi() || !b[i]->gonder(kBas.substr(konum[i] % kBas.size(), 1))) {
                        b[i].reset();
                        ++kesilen;
                    }
                }
                if (!b[i]) {
                    b[i] = std::make_unique<HamBaglanti>(ajan.port());
                    konum[i] = 0;
                }
                ++konum[i];
            }
            std::this_thread::sleep_for(600ms);
        }
    });
    int soru = 0, cevap = 0;
    const auto son = std::chrono::steady_clock::now() + 40s;
    while (std::chrono::steady_clock::now() < son) {
        ++soru;
        if (ajan.istemci().get("/api/durum").durum == 200) ++cevap;
        std::this_thread::sleep_for(250ms);
    }
    bitti = true;
    yavaslar.join();
    EXPECT_EQ(cevap, soru);
    EXPECT_GT(kesilen.load(), 5000);
    std::this_thread::sleep_for(3s);  // the server side of the last ones closes
    EXPECT_EQ(ajan.istemci().get("/api/durum").durum, 200);
    EXPECT_LT(rss_bayt(), once + 16 * 1024 * 1024);
}

TEST(Dayaniklilik, BaglantiSiniriUstundekiKapanir) {
    ajan::SunucuAyari ayar;
    ayar.baglanti_siniri = 3;
    test::TestAjani ajan(ayar);
    std::vector<std::unique_ptr<HamBaglanti>> acik;
    for (int i = 0; i < 3; ++i) {
        acik.push_back(std::make_unique<HamBaglanti>(ajan.port()));
        acik.back()->gonder("GET /api/durum HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        bool k = false;
        EXPECT_TRUE(acik.back()->oku(500ms, k).rfind("HTTP/1.1 200", 0) == 0);
    }
    bool kapandi = false;
    HamBaglanti fazla(ajan.port());
    fazla.gonder("GET /api/durum HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(fazla.oku(2s, kapandi), "");
    EXPECT_TRUE(kapandi);

    acik.pop_back();
    std::string yanit;
    for (int i = 0; i < 50 && yanit.empty(); ++i) {
        std::this_thread::sleep_for(20ms);
        HamBaglanti yeni(ajan.port());
        yeni.gonder("GET /api/durum HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        yanit = yeni.oku(2s, kapandi);
    }
    EXPECT_TRUE(yanit.rfind("HTTP/1.1 200", 0) == 0);
}

TEST(Dayaniklilik, BitmeyenGovdelerButceyiAsinca503) {
    ajan::SunucuAyari ayar;
    ayar.govde_butcesi = 64ull * 1024 * 1024;
    test::TestAjani ajan(ayar);
    // A stored token lets the uploads past the route's head check.
    **ajan.durum().eslesme->kilitle() = ajan::EslesmeJetonu{"000042", tolva::zaman::saat().simdi() + 30min};
    const std::size_t once = rss_bayt();
    std::vector<std::unique_ptr<HamBaglanti>> baglantilar;
    int mesgul = 0;
    // Each body really sends 4 MiB of its 20 MB and then stops: what is held is charged.
    const std::string dort_mib(4u << 20, 'a');
    for (int i = 0; i < 30; ++i) {
        auto b = std::make_unique<HamBaglanti>(ajan.port());
        b->gonder("POST /api/yukle HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: image/jpeg\r\n"
                  "Content-Length: 20000000\r\n\r\n");
        b->gonder(dort_mib);
        bool kapandi = false;
        const auto yanit = b->oku(300ms, kapandi);
        if (yanit.rfind("HTTP/1.1 503", 0) == 0) {
            ++mesgul;
            EXPECT_NE(yanit.find("sunucu meşgul, biraz sonra yeniden deneyin"), std::string::npos);
        }
        baglantilar.push_back(std::move(b));
    }
    EXPECT_GE(mesgul, 12);
    EXPECT_LE(mesgul, 20);
    EXPECT_LT(rss_bayt(), once + ayar.govde_butcesi + 32 * 1024 * 1024);
    // Other requests still pass while the bodies hang.
    EXPECT_EQ(ajan.istemci().get("/api/durum").durum, 200);
}

// 200 uploads from this computer that stop a megabyte short of their declared 20 MB, sent side
// by side to the built program under its real budget: what it holds never goes much past the
// budget, also while buffers grow, and 5 s after the connections close its memory is back.
TEST(Dayaniklilik, BitmeyenYuklemelerBellegiGeriVerir) {
    test::GeciciKlasor k;
    test::CalisanAjan ajan(k.yol(), test::bos_port(), {});
    ASSERT_TRUE(ajan.hazir());
    // A pairing token lets the uploads past the route's head check.
    ASSERT_EQ(test::HttpIstemci(ajan.port()).post_json("/api/eslesme", "{}").durum, 200);
    const std::string govde(19'000'000, 'a');
    const std::size_t once = ajan.rss();

    std::atomic<bool> bitti{false};
    std::atomic<std::size_t> tepe{0};
    std::thread olcer([&] {
        while (!bitti.load()) {
            tepe = std::max(tepe.load(), ajan.rss());
            std::this_thread::sleep_for(2ms);
        }
    });
    struct Yukleme {
        std::unique_ptr<HamBaglanti> b;
        std::size_t gonderilen = 0;
        bool bitti = false;
    };
    std::vector<Yukleme> yuklemeler(200);
    for (auto& y : yuklemeler) {
        y.b = std::make_unique<HamBaglanti>(ajan.port());
        y.b->gonder("POST /api/yukle HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                    "Content-Length: 20000000\r\n\r\n");
        y.b->bloklamasiz();
    }
    // Round after round a piece to each, so that the bodies grow at the same time; one the
    // server refused (503, closed) ends early.
    const auto son = std::chrono::steady_clock::now() + 60s;
    for (bool surdu = true; surdu && std::chrono::steady_clock::now() < son;) {
        surdu = false;
        bool ilerledi = false;
        for (auto& y : yuklemeler) {
            if (y.bitti) continue;
            const auto n = y.b->dene(std::string_view(govde).substr(y.gonderilen, 256 * 1024));
            if (n < 0) y.bitti = true;
            else y.gonderilen += static_cast<std::size_t>(n);
            ilerledi = ilerledi || n != 0;
            y.bitti = y.bitti || y.gonderilen == govde.size();
            surdu = surdu || !y.bitti;
        }
        if (!ilerledi) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(std::all_of(yuklemeler.begin(), yuklemeler.end(), [](const Yukleme& y) { return y.bitti; }));
    std::this_thread::sleep_for(300ms);
    bitti = true;
    olcer.join();
    const std::size_t butce = ajan::SunucuAyari{}.govde_butcesi;
    EXPECT_LT(tepe.load(), once + butce + 32 * 1024 * 1024) << "tepe +" << ((tepe.load() - once) >> 20) << " MiB";
    EXPECT_EQ(test::HttpIstemci(ajan.port()).get("/api/durum").durum, 200);

    yuklemeler.clear();
    std::this_thread::sleep_for(5s);
    const std::size_t sonra = ajan.rss();
    EXPECT_LT(sonra, once + 32 * 1024 * 1024) << "kalan +" << ((sonra - std::min(sonra, once)) >> 20) << " MiB";
}

// Bodies announced long and sent a byte at a time from one LAN host hold only what arrived, and
// that host never holds more than an eighth of the budget: this computer's writes still pass.
TEST(Dayaniklilik, LanEsininGovdeleriYazmalariKilitlemez) {
    ajan::SunucuAyari ayar;
    ayar.govde_butcesi = 32ull * 1024 * 1024;  // a host's share: 4 MiB
    test::TestAjani ajan(ayar);
    **ajan.durum().eslesme->kilitle() = ajan::EslesmeJetonu{"000042", tolva::zaman::saat().simdi() + 30min};
    auto yerel_yazma = [&] {
        ajan.es_adresi("");
        return ajan.istemci().post_json("/api/firma", R"({"kod":"AB12","ad":"Deneme"})").durum;
    };
    ajan.es_adresi("192.168.1.20");
    std::vector<std::unique_ptr<HamBaglanti>> tutanlar;
    for (int i = 0; i < 13; ++i) {
        auto b = std::make_unique<HamBaglanti>(ajan.port());
        const std::string uzunluk = i < 12 ? "20971520" : "16777216";
        b->gonder("POST /api/yukle HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                  "Content-Length: " + uzunluk + "\r\n\r\n{");
        tutanlar.push_back(std::move(b));
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(yerel_yazma(), 200);

    // The same host sending real bytes is stopped at its share, a growing buffer counting with
    // the one it replaces (1 MiB fits, 2 MiB more does not); this computer still writes.
    ajan.es_adresi("192.168.1.20");
    std::vector<std::string> yanitlar;
    for (std::size_t i = 0; i < 2; ++i) {
        auto b = std::make_unique<HamBaglanti>(ajan.port());
        b->gonder("POST /api/yukle HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                  "Content-Length: 3145728\r\n\r\n");
        b->gonder(std::string((i + 1) << 20, 'a'));
        bool kapandi = false;
        yanitlar.push_back(b->oku(500ms, kapandi));
        tutanlar.push_back(std::move(b));
    }
    EXPECT_EQ(yanitlar[0], "");
    EXPECT_TRUE(yanitlar[1].rfind("HTTP/1.1 503", 0) == 0) << yanitlar[1].substr(0, 80);
    EXPECT_EQ(yerel_yazma(), 200);
}

TEST(Dayaniklilik, IkiHostVeYabanciReferer) {
    test::TestAjani ajan;
    auto istemci = ajan.istemci();
    auto iki = istemci.ham("GET /api/durum HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: baska.example\r\n\r\n");
    ASSERT_TRUE(iki);
    EXPECT_EQ(iki->durum, 400);

    auto istemci2 = ajan.istemci();
    auto yabanci = istemci2.get("/api/fis-disa-aktar?isaretle=evet", {{"Referer", "http://saldirgan.example/sayfa"}});
    EXPECT_EQ(yabanci.durum, 403);
    EXPECT_EQ(yabanci.hata(), "istek başka bir kaynaktan geldi");
    const std::string kendi = "http://127.0.0.1:" + std::to_string(ajan.port()) + "/";
    EXPECT_NE(istemci2.get("/api/durum", {{"Referer", kendi}}).durum, 403);

    auto sayfa = istemci2.get("/");
    EXPECT_EQ(sayfa.baslik("x-frame-options"), "DENY");
    EXPECT_EQ(sayfa.baslik("content-security-policy"), "frame-ancestors 'none'");
}

TEST(Dayaniklilik, NulIcerenMetinlerReddedilir) {
    test::TestAjani ajan;
    test::GeciciKlasor k;
    auto istemci = ajan.istemci();
    const nlohmann::json klasor = {{"klasor", k.yol().string() + std::string("\0/zzz", 5)}};
    auto tara = istemci.post_json("/api/tara", klasor.dump());
    EXPECT_EQ(tara.durum, 400);
    EXPECT_EQ(tara.hata(), "klasör bulunamadı");
    auto firma = istemci.post_json("/api/firma", R"({"kod":"A\u0000B"})");
    EXPECT_EQ(firma.durum, 400);
    EXPECT_EQ(firma.hata(), "firma kodu geçersiz");
    EXPECT_EQ(istemci.get("/api/firma").govde, R"({"kayitlar":[]})");
}

TEST(Dayaniklilik, TaramaBoruyuAtlarVeYoluMutlakSaklar) {
    test::TestAjani ajan;
    test::GeciciKlasor k;
    const fs::path boru = k.yol() / "kilit.xml";
    ASSERT_EQ(::mkfifo(boru.c_str(), 0600), 0);
    std::ofstream(k.yol() / "a.csv") << "tarih;tutar\n";
    const std::string goreli = fs::relative(k.yol(), fs::current_path()).string();

    auto tara = std::async(std::launch::async, [&] {
        auto istemci = ajan.istemci();
        return istemci.post_json("/api/tara", nlohmann::json{{"klasor", goreli + "/./"}}.dump());
    });
    if (tara.wait_for(10s) != std::future_status::ready) {
        // Unblock the scan before failing.
        int fd = ::open(boru.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        FAIL() << "tarama boruda takıldı";
    }
    auto y = tara.get();
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.json()["yeni"], 1);
    EXPECT_EQ(y.json()["ayni"], 1);
    EXPECT_EQ(ajan.istemci().get("/api/durum").json()["klasor"], k.yol().string());
    auto yollar = ajan.depoda([](db::Baglanti& b) {
        std::vector<std::string> v;
        auto s = b.hazirla("select dosya from belge");
        if (s)
            while (auto a = s->adim()) {
                if (!*a) break;
                v.push_back(s->metin(0));
            }
        return v;
    });
    ASSERT_EQ(yollar.size(), 1u);
    EXPECT_EQ(yollar[0], (k.yol() / "a.csv").string());
}

TEST(Dayaniklilik, BaslangictaGevsekIzinlerDaraltilir) {
    test::GeciciKlasor k;
    const fs::path klasor = k.yol() / "ajan";
    fs::create_directories(klasor / "yedek");
    fs::create_directories(klasor / "kimlik");
    std::ofstream(klasor / "ajan.db").flush();
    const std::vector<std::pair<fs::path, int>> gevsek = {
        {klasor, 0755}, {klasor / "yedek", 0755}, {klasor / "kimlik", 0750}, {klasor / "ajan.db", 0644}};
    for (const auto& [yol, izin] : gevsek) fs::permissions(yol, static_cast<fs::perms>(izin));
    {
        auto d = ajan::durum_kur(klasor);
        ASSERT_TRUE(d) << d.hata();
    }
    auto izin = [](const fs::path& p) { return static_cast<int>(fs::status(p).permissions() & fs::perms::mask); };
    EXPECT_EQ(izin(klasor), 0700);
    EXPECT_EQ(izin(klasor / "yedek"), 0700);
    EXPECT_EQ(izin(klasor / "kimlik"), 0700);
    EXPECT_EQ(izin(klasor / "ajan.db"), 0600);
}

}  // namespace

namespace {

TEST(Dayaniklilik, BasDenetimiGovdedenOnceReddeder) {
    bool calisti = false;
    ajan::Rota rota{"POST", "/yukle", ajan::RotaGrubu::Yukleme,
                    [&](ajan::AjanDurumu&, const ajan::Istek&) {
                        calisti = true;
                        return ajan::Yanit::bos(200);
                    },
                    [](const ajan::AjanDurumu&, const ajan::Istek& i) -> std::optional<ajan::Yanit> {
                        if (i.baslik("x-tolva-jeton")) return std::nullopt;
                        return ajan::hata_yaniti(401, "jeton yok");
                    }};
    test::TestAjani ajan(std::vector<ajan::Rota>{rota});
    HamBaglanti b(ajan.port());
    // The refusal comes although the announced body never arrives.
    b.gonder("POST /yukle HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10000000\r\n\r\n");
    bool kapandi = false;
    const auto yanit = b.oku(3s, kapandi);
    EXPECT_TRUE(yanit.rfind("HTTP/1.1 401", 0) == 0) << yanit;
    EXPECT_TRUE(kapandi);
    EXPECT_FALSE(calisti);
}

}  // namespace

namespace {

// The handler can tell a client that has closed its connection from one that still waits.
TEST(Dayaniklilik, GidenIstemciIsleyicidenGorunur) {
    std::promise<bool> gitti_mi[2];
    std::atomic<int> sira{0};
    ajan::Rota rota{"GET", "/bekle", ajan::RotaGrubu::Ana, [&](ajan::AjanDurumu&, const ajan::Istek& i) {
                        const int n = sira++;
                        bool gitti = false;
                        for (int t = 0; t < 100 && !gitti; ++t) {
                            std::this_thread::sleep_for(10ms);
                            gitti = i.istemci_gitti && i.istemci_gitti();
                        }
                        gitti_mi[n].set_value(gitti);
                        return ajan::Yanit::bos(200);
                    }};
    test::TestAjani ajan(std::vector<ajan::Rota>{rota});
    {
        HamBaglanti b(ajan.port());
        b.gonder("GET /bekle HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        std::this_thread::sleep_for(50ms);
    }  // closed while the handler runs
    EXPECT_TRUE(gitti_mi[0].get_future().get());
    HamBaglanti kalan(ajan.port());
    kalan.gonder("GET /bekle HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    bool kapandi = false;
    EXPECT_TRUE(kalan.oku(3s, kapandi).rfind("HTTP/1.1 200", 0) == 0);
    EXPECT_FALSE(gitti_mi[1].get_future().get());
}

// Another connection holds the store beyond the wait: the handler's write answers 503 in
// Turkish, never the library's text, and the next write after the lock is gone goes through.
TEST(Dayaniklilik, MesgulDepo503) {
    test::TestAjani ajan;
    auto tutan = db::baglan(ajan.klasor() / "ajan.db");
    ASSERT_TRUE(tutan) << tutan.hata();
    ASSERT_TRUE(tutan->calistir("begin immediate"));
    auto c = ajan.istemci();
    const auto y = c.post_json("/api/firma", R"({"kod":"ACME"})");
    EXPECT_EQ(y.durum, 503);
    EXPECT_EQ(y.govde, R"({"hata":"depo meşgul; biraz sonra tekrar deneyin"})");
    ASSERT_TRUE(tutan->calistir("rollback"));
    EXPECT_EQ(c.post_json("/api/firma", R"({"kod":"ACME"})").durum, 200);
}

}  // namespace

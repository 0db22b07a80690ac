// Start-up of the built program, run as a child process: its failures with their exit codes
// and messages, and the ready event once it listens.
#include <signal.h>

#include <utility>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <boost/asio.hpp>
#include <gtest/gtest.h>

#include "ortak/test_ajan.hpp"
#include "ortak/test_istemci.hpp"
#include "tolva/ortak/surec.hpp"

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

std::uint16_t bos_port() {
    asio::io_context io;
    tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

std::string oku(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The agent running until the test ends, its output going into a file.
class CalisanAjan {
public:
    CalisanAjan(const std::filesystem::path& klasor, std::uint16_t port,
                std::vector<std::pair<std::string, std::string>> ortam)
        : cikti_(klasor / "cikti.txt"), port_(port) {
        tolva::surec::Istek i;
        i.program = "/bin/sh";
        i.argumanlar = {"-c", "exec \"$0\" >\"$1\" 2>&1", TOLVA_AJAN_PROGRAMI, cikti_.string()};
        i.ek_ortam = std::move(ortam);
        i.ek_ortam.emplace_back("TOLVA_AJAN_KLASOR", (klasor / "ajan").string());
        i.ek_ortam.emplace_back("TOLVA_AJAN_ADRES", "127.0.0.1:" + std::to_string(port));
        auto p = tolva::surec::beklemeden_baslat(i);
        if (!p) throw std::runtime_error(p.hata().metin());
        pid_ = *p;
    }
    ~CalisanAjan() { kill(pid_, SIGKILL); }

    // Waits (bounded) until the agent answers on its port.
    bool hazir() {
        for (int i = 0; i < 400; ++i) {
            asio::io_context io;
            tcp::socket s(io);
            boost::system::error_code ec;
            s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
            if (!ec) return true;
            std::this_thread::sleep_for(25ms);
        }
        return false;
    }
    std::string cikti() const { return oku(cikti_); }

private:
    std::filesystem::path cikti_;
    std::uint16_t port_;
    pid_t pid_ = -1;
};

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

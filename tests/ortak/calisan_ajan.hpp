#pragma once
// The built program run as a child process for the length of a test, on its own agent folder
// and loopback port, its output going into a file; killed at the end.
//
//   tolva::test::CalisanAjan a(klasor.yol(), tolva::test::bos_port(), {});
//   ASSERT_TRUE(a.hazir());
//   tolva::test::HttpIstemci(a.port()).get("/api/durum");
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>

#include "tolva/ortak/surec.hpp"

namespace tolva::test {

// A loopback port free a moment ago.
inline std::uint16_t bos_port() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port();
}

inline std::string dosya_oku(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class CalisanAjan {
public:
    // TOLVA_AJAN_KLASOR is `klasor`/ajan, the output goes to `klasor`/cikti.txt.
    CalisanAjan(const std::filesystem::path& klasor, std::uint16_t port,
                std::vector<std::pair<std::string, std::string>> ortam)
        : cikti_(klasor / "cikti.txt"), port_(port) {
        surec::Istek i;
        i.program = "/bin/sh";
        i.argumanlar = {"-c", "exec \"$0\" >\"$1\" 2>&1", TOLVA_AJAN_PROGRAMI, cikti_.string()};
        i.ek_ortam = std::move(ortam);
        i.ek_ortam.emplace_back("TOLVA_AJAN_KLASOR", (klasor / "ajan").string());
        i.ek_ortam.emplace_back("TOLVA_AJAN_ADRES", "127.0.0.1:" + std::to_string(port));
        auto p = surec::beklemeden_baslat(i);
        if (!p) throw std::runtime_error(p.hata().metin());
        pid_ = *p;
    }
    ~CalisanAjan() { oldur(); }
    CalisanAjan(const CalisanAjan&) = delete;
    CalisanAjan& operator=(const CalisanAjan&) = delete;

    // Ends the agent at once, as a crash or a power cut would.
    void oldur() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    // Stops the agent in order, as Ctrl+C or a service stop does, and waits (bounded) for its end.
    bool durdur() {
        if (pid_ <= 0) return true;
        kill(pid_, SIGTERM);
        return bitisi_bekle();
    }
    // Waits (bounded) for the agent's end; it is reaped on its own, so how it ended shows only
    // in its output.
    bool bitisi_bekle() {
        if (pid_ <= 0) return true;
        for (int i = 0; i < 400; ++i) {
            if (kill(pid_, 0) != 0) {
                pid_ = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    // Whether the agent catches the signal (its bit in SigCgt of /proc/<pid>/status).
    bool sinyali_yakalar(int sinyal) const {
        std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
        for (std::string s; std::getline(f, s);)
            if (s.rfind("SigCgt:", 0) == 0) return (std::stoull(s.substr(7), nullptr, 16) >> (sinyal - 1)) & 1;
        return false;
    }

    // Waits (bounded) until the agent answers on its port.
    bool hazir() {
        for (int i = 0; i < 400; ++i) {
            boost::asio::io_context io;
            boost::asio::ip::tcp::socket s(io);
            boost::system::error_code ec;
            s.connect({boost::asio::ip::make_address("127.0.0.1"), port_}, ec);
            if (!ec) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    // The resident memory of the agent in bytes (0 once it has ended).
    std::size_t rss() const {
        std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
        for (std::string s; std::getline(f, s);)
            if (s.rfind("VmRSS:", 0) == 0) return std::stoul(s.substr(6)) * 1024;
        return 0;
    }
    std::string cikti() const { return dosya_oku(cikti_); }
    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }

private:
    std::filesystem::path cikti_;
    std::uint16_t port_;
    pid_t pid_ = -1;
};

}  // namespace tolva::test

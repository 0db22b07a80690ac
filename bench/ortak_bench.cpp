/*
 * Runs the agent program as a child process and talks to it over loopback HTTP. The constructor
 * only makes the folder; a start then picks a port, launches the program and polls until a
 * connection succeeds, after which requests and memory readings have something to reach. The port
 * and the process id are the state these steps share. Stopping clears the id but keeps the folder,
 * so a later start finds the same data on a newly picked port.
 */
#include <utility>

#include "ortak_bench.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "tolva/ortak/surec.hpp"

namespace tolva::bench {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

tcp::endpoint yerel(std::uint16_t port) { return {asio::ip::make_address("127.0.0.1"), port}; }

// Binding port 0 lets the kernel choose a free port. The acceptor closes on return, which leaves
// the number free for the agent to bind.
std::uint16_t bos_port() {
    asio::io_context io;
    tcp::acceptor a(io, yerel(0));
    return a.local_endpoint().port();
}

bool baglanabilir(std::uint16_t port) {
    asio::io_context io;
    tcp::socket s(io);
    boost::system::error_code ec;
    s.connect(yerel(port), ec);
    return !ec;
}

}  // namespace

BenchAjani::BenchAjani(const char* on_ek) {
    std::string kalip = (std::filesystem::temp_directory_path() / (std::string(on_ek) + "-XXXXXX")).string();
    // mkdtemp replaces the X's inside kalip itself, so kalip then holds the real name. On failure
    // klasor_ stays empty, which klasor_acik() reports.
    if (mkdtemp(kalip.data())) klasor_ = kalip;
}

BenchAjani::~BenchAjani() {
    // The agent must be gone before its folder is removed, or it could still write there during
    // the removal.
    durdur();
    std::error_code ec;
    if (klasor_acik()) std::filesystem::remove_all(klasor_, ec);
}

void BenchAjani::durdur() {
    if (!pid_) return;
    kill(*pid_, SIGKILL);
    // The starter's own reaper may be first; either way the agent is gone once this returns.
    waitpid(*pid_, nullptr, 0);
    // With the id cleared, a second call or the destructor does not signal a number the system may
    // have given to another process.
    pid_.reset();
}

Sonuc<void, std::string> BenchAjani::baslat() {
    port_ = bos_port();
    surec::Istek i;
    i.program = TOLVA_AJAN_PROGRAMI;
    i.cikti = surec::Akis::bos;
    i.hata_cikti = surec::Akis::bos;
    i.ek_ortam = {{"TOLVA_AJAN_KLASOR", (klasor_ / "ajan").string()},
                  {"TOLVA_AJAN_ADRES", "127.0.0.1:" + std::to_string(port_)},
                  {"TOLVA_SENKRON_SN", "0"},
                  {"TOLVA_YEDEK_SN", "0"}};
    auto pid = surec::beklemeden_baslat(i);
    if (!pid) return hata("ajan başlatılamadı: " + pid.hata().metin());
    // Kept before the wait below, so an agent that never listens is still killed by durdur() or
    // the destructor.
    pid_ = *pid;
    // Polled often: the start-up time is one of the figures.
    const auto sinir = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < sinir) {
        if (baglanabilir(port_)) return Tamam{};
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return hata(std::string("ajan dinlemeye başlamadı"));
}

long BenchAjani::bellek_kib() const {
    std::ifstream f("/proc/" + std::to_string(pid()) + "/status");
    std::string satir;
    // strtol starts after the six characters of the label, skips the blanks and stops at the unit:
    // "VmRSS:  5120 kB" gives 5120.
    while (std::getline(f, satir))
        if (satir.rfind("VmRSS:", 0) == 0) return std::strtol(satir.c_str() + 6, nullptr, 10);
    return 0;
}

std::pair<int, std::string> BenchAjani::istek(http::verb yontem, const std::string& hedef,
                                              const std::string& govde) const {
    try {
        asio::io_context io;
        tcp::socket s(io);
        s.connect(yerel(port_));
        http::request<http::string_body> r{yontem, hedef, 11};
        r.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
        // A GET drops govde; for other methods prepare_payload() sets the length header from the
        // body, so it must follow the assignment.
        if (yontem != http::verb::get) {
            r.set(http::field::content_type, "application/json");
            r.body() = govde;
            r.prepare_payload();
        }
        http::write(s, r);
        boost::beast::flat_buffer tampon;
        http::response<http::string_body> y;
        http::read(s, tampon, y);
        return {static_cast<int>(y.result_int()), y.body()};
    } catch (const std::exception&) {
        // Only a thrown error gives status 0; an HTTP error such as 404 comes back with its own
        // status and body.
        return {0, {}};
    }
}

}  // namespace tolva::bench

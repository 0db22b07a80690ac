#pragma once
// The built agent as a benchmark drives it: a fresh folder in the temporary directory, the
// program started on a free loopback port with its folder inside it, and requests over
// loopback. Killed and removed with its folder on destruction.
//
//   tolva::bench::BenchAjani ajan("tolva-bench");
//   if (!ajan.klasor_acik()) return 1;
//   if (auto b = ajan.baslat(); !b) { std::fprintf(stderr, "%s\n", b.hata().c_str()); return 1; }
//   auto [durum, govde] = ajan.istek(http::verb::get, "/api/durum");
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <boost/beast/http/verb.hpp>

#include "tolva/ortak/sonuc.hpp"

namespace tolva::bench {

class BenchAjani {
public:
    // Opens the folder "<temp>/<on_ek>-XXXXXX"; the agent starts only with baslat().
    explicit BenchAjani(const char* on_ek);
    ~BenchAjani();
    BenchAjani(const BenchAjani&) = delete;
    BenchAjani& operator=(const BenchAjani&) = delete;

    bool klasor_acik() const { return !klasor_.empty(); }
    const std::filesystem::path& klasor() const { return klasor_; }

    // Starts the agent on a free port of 127.0.0.1 (its folder: klasor()/"ajan", no sync, no
    // backups) and waits, bounded, until it takes connections. The failure's text otherwise.
    Sonuc<void, std::string> baslat();
    // Kills the agent and waits for it; baslat() may start it again on the same folder.
    void durdur();

    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_.value_or(0); }
    // The agent's resident memory in KiB (VmRSS), 0 when unreadable.
    long bellek_kib() const;

    // One request on a fresh connection: the status and the body (status 0 when it failed).
    std::pair<int, std::string> istek(boost::beast::http::verb yontem, const std::string& hedef,
                                      const std::string& govde = {}) const;

private:
    std::filesystem::path klasor_;
    std::uint16_t port_ = 0;
    std::optional<pid_t> pid_;
};

}  // namespace tolva::bench

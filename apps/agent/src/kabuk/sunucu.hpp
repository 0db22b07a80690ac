#pragma once
// The HTTP frame: accepts TCP connections and serves each in its own coroutine (HTTP/1.0 and
// 1.1 with persistent connections; a connection that opens with the HTTP/2 preface is closed).
// Every request passes, in order: the trace layer, the host and origin guard, the
// pairing-token guard, the route (404, 405 with Allow), the group's body limit, and then its
// handler on the blocking pool.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kabuk/yonlendirici.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {

struct SunucuAyari {
    unsigned is_parcacigi = 0;  // worker threads; 0: one per processor
    // Tests only: the peer address recorded for each new connection instead of the real one.
    std::function<std::optional<std::string>()> es_degistir;
};

class Sunucu {
public:
    explicit Sunucu(std::shared_ptr<const Yonlendirici> yonlendirici, SunucuAyari ayar = {});
    ~Sunucu();  // stops serving and waits for handlers still running
    Sunucu(const Sunucu&) = delete;
    Sunucu& operator=(const Sunucu&) = delete;

    // Resolves "host:port" (an IP literal with port, "[v6]:port" or a name looked up by the
    // system resolver) and listens on the first address that binds (backlog 128). The error is
    // the last address's system error, or the resolver's.
    Sonuc<void, std::string> dinle(const std::string& adres);
    // The bound port (after dinle).
    std::uint16_t port() const;

    // Serves on this thread and the worker threads until durdur(); the error text when serving
    // failed.
    std::optional<std::string> calis();
    void durdur();

private:
    struct Ic;
    std::unique_ptr<Ic> ic_;
};

}  // namespace tolva::ajan

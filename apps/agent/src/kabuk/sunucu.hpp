#pragma once
// The HTTP frame: accepts TCP connections and serves each in its own coroutine (HTTP/1.0 and
// 1.1 with persistent connections; a connection that opens with the HTTP/2 preface is closed).
// Every request passes, in order: the trace layer, the host and origin guard, the
// pairing-token guard, the route (404, 405 with Allow), the group's body limit, and then its
// handler on the blocking pool.
#include <chrono>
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
    // A request head must be complete this long after its connection opened or went busy.
    std::chrono::milliseconds bas_suresi{std::chrono::seconds(10)};
    // A body ends when its next 64 KiB does not arrive within this long: the deadline runs from
    // the body's start and is renewed each time another 64 KiB has arrived.
    std::chrono::milliseconds govde_suresi{std::chrono::seconds(30)};
    // A kept-alive connection without a new request is closed after this long; a reply must be
    // written within it as well.
    std::chrono::milliseconds bosta_suresi{std::chrono::seconds(60)};
    // Connections above this count are closed at once, so the rest keep being served.
    std::size_t baglanti_siniri = 4096;
    // Request bodies held in memory at once share this budget, charged as their bytes arrive; a
    // body that would pass it is answered 503 and its connection closed. A peer other than this
    // computer holds at most an eighth of it, and an eighth is kept for this computer.
    std::uint64_t govde_butcesi = 256ull * 1024 * 1024;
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
    // the last address's system error, or the resolver's. The bound address and port go into
    // the router's shared state (`dinleme`).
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

#pragma once
// A small HTTP/1.1 client for tests against a server on loopback. It keeps one connection
// open across requests (reconnecting when the server closed it) and can send raw bytes for
// requests that a well-behaved client would not send.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolva::test {

struct HttpYaniti {
    int durum = 0;
    std::vector<std::pair<std::string, std::string>> basliklar;  // names lower-case
    std::string govde;
    bool kapandi = false;  // the server closed the connection after this reply

    std::optional<std::string> baslik(std::string_view ad) const;  // any case
    nlohmann::json json() const;  // the body parsed (throws when it is not JSON)
    std::string hata() const;     // the `hata` member of a shared error body, or ""
};

struct HttpIstegi {
    HttpIstegi() = default;
    HttpIstegi(std::string yontem_, std::string yol_,
               std::vector<std::pair<std::string, std::string>> basliklar_ = {}, std::string govde_ = {})
        : yontem(std::move(yontem_)), yol(std::move(yol_)), basliklar(std::move(basliklar_)), govde(std::move(govde_)) {}

    std::string yontem = "GET";
    std::string yol = "/";
    std::vector<std::pair<std::string, std::string>> basliklar;  // sent as given, in order
    std::string govde;
    // Host: <the client's address>:<port> unless a "host" header is given or this is false.
    bool host_ekle = true;
    // Content-Length for the body (also 0 for POST/PUT/PATCH/DELETE) unless a
    // "content-length" or "transfer-encoding" header is given.
    bool uzunluk_ekle = true;
    unsigned surum = 11;  // 10 or 11
};

class HttpIstemci {
public:
    // Connects to `adres` (an IPv4 literal), 127.0.0.1 unless given.
    explicit HttpIstemci(std::uint16_t port, std::string adres = "127.0.0.1");
    ~HttpIstemci();
    HttpIstemci(HttpIstemci&&) noexcept;
    HttpIstemci& operator=(HttpIstemci&&) noexcept;

    HttpYaniti gonder(const HttpIstegi& istek);
    HttpYaniti get(const std::string& yol, std::vector<std::pair<std::string, std::string>> basliklar = {});
    // POST with Content-Type application/json.
    HttpYaniti post_json(const std::string& yol, const std::string& govde,
                         std::vector<std::pair<std::string, std::string>> basliklar = {});
    HttpYaniti json_gonder(const std::string& yontem, const std::string& yol, const std::string& govde,
                           std::vector<std::pair<std::string, std::string>> basliklar = {});

    // Sends bytes as they are on the current connection and reads one reply; none when the
    // server closed the connection without answering.
    std::optional<HttpYaniti> ham(std::string_view bayt);
    // Sends bytes and reports whether the server then closed the connection without a reply.
    bool yanitsiz_kapatir(std::string_view bayt);

    std::uint16_t port() const { return port_; }

    // A request's text as this client writes it.
    std::string metin(const HttpIstegi& istek) const;

private:
    struct Ic;
    std::uint16_t port_;
    std::unique_ptr<Ic> ic_;
};

// Body of `n` bytes in chunked transfer coding (chunks of at most 8 KiB).
std::string parcali_govde(std::size_t n, char dolgu = 'a');

}  // namespace tolva::test

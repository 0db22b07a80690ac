#pragma once
// A stand-in for an outside HTTP service inside a test: listens on 127.0.0.1 on a free port,
// answers scripted replies per method and path, and records every request it received.
// HTTP/1.1, one request per connection (every reply closes it), bodies by Content-Length.
// With a certificate it speaks HTTPS instead (OpenSSL; see test_sertifika.hpp for one made at
// test time).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tolva::test {

// One request as it arrived.
struct AlinanIstek {
    std::string yontem;
    std::string yol;    // target up to '?', not decoded
    std::string sorgu;  // after '?', not decoded; empty when none
    std::vector<std::pair<std::string, std::string>> basliklar;  // names lower-case, in order
    std::string govde;

    // First value by name (any case); none when absent.
    std::optional<std::string> baslik(std::string_view ad) const;
};

// One scripted reply.
struct BetikYanit {
    int durum = 200;
    std::vector<std::pair<std::string, std::string>> basliklar;
    std::string govde;
    std::chrono::milliseconds gecikme{0};  // wait before sending anything
    bool uzunluk_yok = false;  // no Content-Length: the body ends when the connection closes
    std::string neden;         // reason phrase; empty gives the usual one for the status
    bool yanitsiz_kapat = false;  // read the request, then close without answering (after gecikme)

    static BetikYanit json(int durum, std::string govde);
};

// The server's certificate and key, both PEM.
struct TlsAyari {
    std::string sertifika_pem;
    std::string anahtar_pem;
};

class TestSunucu {
public:
    using Isleyici = std::function<BetikYanit(const AlinanIstek&)>;

    TestSunucu();   // binds and starts serving; throws std::runtime_error when it cannot
    explicit TestSunucu(const TlsAyari& tls);  // the same over TLS
    ~TestSunucu();  // stops, cutting pending delays short
    TestSunucu(const TestSunucu&) = delete;
    TestSunucu& operator=(const TestSunucu&) = delete;

    std::uint16_t port() const { return port_; }
    std::string adres() const;  // "http://127.0.0.1:{port}" ("https://..." over TLS)

    // The reply to every request with this method and path (replaces an earlier script).
    void yanitla(std::string yontem, std::string yol, BetikYanit yanit);
    // A reply computed from the request.
    void isle(std::string yontem, std::string yol, Isleyici isleyici);
    // Unscripted requests get 404 with an empty body.

    std::vector<AlinanIstek> alinanlar() const;
    std::size_t istek_sayisi() const;
    void temizle();  // forgets the recorded requests

private:
    void kabul_dongusu();
    void baglantiyi_isle(int fd);
    void basla();
    BetikYanit yanit_bul(const AlinanIstek& istek);
    bool bekle(std::chrono::milliseconds sure);  // false when stopping

    int dinleyici_ = -1;
    void* tls_ = nullptr;  // SSL_CTX when serving TLS
    std::uint16_t port_ = 0;
    bool duruyor_ = false;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::map<std::pair<std::string, std::string>, Isleyici> betikler_;
    std::vector<AlinanIstek> alinanlar_;
    std::vector<std::thread> baglantilar_;
    std::thread kabul_;
};

}  // namespace tolva::test

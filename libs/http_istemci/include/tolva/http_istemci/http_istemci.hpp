#pragma once
// The agent's one client for outside HTTP services, on libcurl. It knows no service: callers
// build the address, the headers and the body, and judge the status themselves. Every call
// blocks the calling thread until the reply is read or a time limit passes, so it runs on the
// blocking pool or a background thread, never under the store lock.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolva/ortak/sonuc.hpp"

namespace tolva::http_istemci {

// What went wrong when no usable reply came back.
enum class HataTuru : std::uint8_t {
    ZamanAsimi = 0,  // a time limit passed (connect or total)
    Baglanti = 1,    // name not resolved, refused, unreachable, cut off
    Tls = 2,         // handshake or certificate failure
    CokBuyuk = 3,    // the reply body passed the size cap
    Diger = 4,       // anything else, including a client that cannot be built
};

struct HttpHatasi {
    HataTuru tur = HataTuru::Diger;
    // True when no connection to the server came about (refused, unresolved, TLS handshake
    // failed, connect time-out): the request cannot have reached the service.
    bool baglanti_kurulmadi = false;
    std::string ayrinti;  // libcurl's text, or the client's own
    // CokBuyuk: the announced length, or the bytes that had come when the cap was passed.
    std::uint64_t asan_boy = 0;

    const std::string& metin() const { return ayrinti; }
    friend bool operator==(const HttpHatasi&, const HttpHatasi&) = default;
};

struct Ayar {
    // Whole request: connecting, sending, waiting and reading the body.
    std::chrono::milliseconds toplam_sure{30000};
    // Connecting (TCP and TLS); never longer than `toplam_sure`. None: `toplam_sure`.
    std::optional<std::chrono::milliseconds> baglanti_suresi;
    // A certificate file (PEM, may hold several, or one DER) trusted in addition to the
    // system roots.
    std::optional<std::filesystem::path> ek_ca_dosyasi;
    // Cap on a reply body kept in memory; a longer body fails with CokBuyuk.
    std::uint64_t en_cok_govde = 64ull * 1024 * 1024;
    // Sent as User-Agent on every request; none sends no User-Agent at all.
    std::optional<std::string> kullanici_araci;
};

struct Istek {
    std::string yontem = "GET";
    std::string url;
    // Extra headers as (name, value); an empty value removes a header libcurl would add.
    std::vector<std::pair<std::string, std::string>> basliklar;
    std::string govde;                  // sent for every method but GET and HEAD
    std::optional<std::string> bearer;  // "authorization: Bearer {}"

    static Istek al(std::string url);
    // A POST of `govde` as "application/json" (compact UTF-8).
    static Istek json_gonder(std::string url, const nlohmann::json& govde);
    Istek& baslik(std::string ad, std::string deger);
};

struct Yanit {
    int durum = 0;
    std::string neden;  // reason phrase of the status line as sent (HTTP/2: empty)
    std::vector<std::pair<std::string, std::string>> basliklar;  // names lower-case, in order
    std::string govde;  // empty after a download that wrote the body to its file
    std::uint64_t govde_boyu = 0;  // bytes of the body, also when written to a file

    bool basarili() const { return durum >= 200 && durum <= 299; }
    // First value of a header by name, compared ignoring ASCII case.
    std::optional<std::string> baslik(std::string_view ad) const;
};

class Istemci {
public:
    // Checks the settings: a user agent with control characters, or an extra CA file that
    // cannot be read or holds no certificate, fails with kind Diger and a Turkish text.
    static Sonuc<Istemci, HttpHatasi> kur(Ayar ayar);

    // Sends the request and reads the whole reply into memory under `en_cok_govde`.
    // Any status is a reply; only a failure to get one is an error.
    Sonuc<Yanit, HttpHatasi> gonder(const Istek& istek) const;

    // Streams the body of a 2xx reply into `hedef` (created or truncated, 0600), failing with
    // CokBuyuk as soon as it would pass `sinir` bytes (an announced longer length fails
    // before any byte is written). On any failure the file is removed. Replies outside 2xx
    // write no file: their body comes back in memory as with `gonder`. `parca_yazildi`, when
    // given, sees every piece once it is in the file, in order (a digest taken as it goes).
    Sonuc<Yanit, HttpHatasi> indir(const Istek& istek, const std::filesystem::path& hedef,
                                   std::uint64_t sinir,
                                   const std::function<void(std::string_view)>& parca_yazildi = {}) const;

    const Ayar& ayar() const { return *ayar_; }

private:
    explicit Istemci(std::shared_ptr<const Ayar> a, std::shared_ptr<const std::string> ca)
        : ayar_(std::move(a)), ca_(std::move(ca)) {}
    std::shared_ptr<const Ayar> ayar_;
    std::shared_ptr<const std::string> ca_;  // bytes of the extra CA file, or null
};

// The standard reason phrase of a status ("Not Found"); empty for a code it does not know.
std::string_view standart_neden(int durum);
// The status with its standard phrase: "404 Not Found"; the number alone when unknown.
std::string durum_metni(int durum);

}  // namespace tolva::http_istemci

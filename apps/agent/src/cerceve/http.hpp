#pragma once
// The request and reply that route handlers see. Handlers are plain synchronous functions;
// the HTTP frame runs them on the blocking pool, so they may take locks and do store work.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {

struct Yanit {
    int durum = 200;
    std::string icerik_turu = "application/json";  // empty: no content-type header
    std::string govde;
    std::vector<std::pair<std::string, std::string>> basliklar;  // extra headers

    static Yanit json(int durum, const nlohmann::json& j);
    static Yanit duz(int durum, std::string metin);  // text/plain; charset=utf-8
    static Yanit bos(int durum);                     // no body, no content type
};

// The status logged for a request whose client left before it was served; nobody reads it.
inline constexpr int kIstemciGitti = 499;

// Request bodies take their blocks of 128 KiB and more straight from the system and give them
// back when freed, whatever malloc's own thresholds have become: a body of many megabytes held
// by a slow or abandoned upload must not stay in the heap after it. Smaller ones use new.
void* govde_bellegi_al(std::size_t bayt);
void govde_bellegi_ver(void* p, std::size_t bayt) noexcept;

template <class T>
struct GovdeAyirici {
    using value_type = T;
    GovdeAyirici() = default;
    template <class U>
    GovdeAyirici(const GovdeAyirici<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(govde_bellegi_al(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { govde_bellegi_ver(p, n * sizeof(T)); }
    friend bool operator==(const GovdeAyirici&, const GovdeAyirici&) { return true; }
};

// A request body; reads as a std::string_view.
using GovdeMetni = std::basic_string<char, std::char_traits<char>, GovdeAyirici<char>>;

struct Istek {
    std::string yontem;                  // "GET", "POST", ... (HEAD arrives as "HEAD")
    std::string yol;                     // path as received, without the query
    std::string ham_yol;                 // target as received
    std::string sorgu;                   // raw query string without '?', possibly empty
    std::vector<std::string> parametreler;  // path parameters in route order, percent-decoded
    std::vector<std::pair<std::string, std::string>> basliklar;  // names lower-case, in order
    GovdeMetni govde;
    // Set when the body could not be read whole (over the group limit: 413; broken: 400); the
    // JSON extractors answer it, handlers that read no body never see it.
    std::optional<Yanit> govde_hatasi;
    std::string es_adresi;               // peer IP text ("127.0.0.1", "::1", ...); empty: none
    std::uint16_t es_portu = 0;
    bool es_yerel = false;               // peer is a loopback address
    unsigned http_surum = 11;            // 10 or 11
    // Set by the server while the handler runs: true once the client has closed its side of
    // the connection, so that work nobody will read can be left before it takes the store.
    std::function<bool()> istemci_gitti{};
    bool gitti_mi() const { return istemci_gitti && istemci_gitti(); }

    // The path parameter at `sira` (route order); empty when the route has fewer.
    const std::string& parametre(std::size_t sira = 0) const {
        static const std::string bos;
        return sira < parametreler.size() ? parametreler[sira] : bos;
    }

    // First header value by lower-case name.
    std::optional<std::string> baslik(std::string_view ad) const {
        for (const auto& [a, d] : basliklar)
            if (a == ad) return d;
        return std::nullopt;
    }
};

// The shared error reply {"hata": mesaj} (compact, UTF-8 unescaped). A message that is or
// wraps the busy store's error (db::kDepoMesgul, given by result code) is answered 503 with
// that text alone, whatever `durum` the route chose: every route's store errors pass here.
Yanit hata_yaniti(int durum, std::string_view mesaj);
// The same with status 500; takes the failure's own text.
Yanit ic_hata_yaniti(std::string mesaj);

// Extractors of the HTTP frame. On failure the value is the frame's own plain-text rejection:
// 415 "Expected request with `Content-Type: application/json`" when the content type is not
// application/json or application/...+json; the body's read failure (413/400); 400 "Failed to
// parse the request body as JSON: ..." for malformed JSON; 422 "Failed to deserialize the JSON
// body into the target type: ..." for a well-formed body of the wrong shape.
// Strict: a repeated member anywhere in the body is refused with the 422 rejection.
Sonuc<nlohmann::json, Yanit> json_govdesi(const Istek& istek);
// Loose: a repeated member keeps its last value (only where a route reads its body loosely).
Sonuc<nlohmann::json, Yanit> gevsek_json_govdesi(const Istek& istek);
// The 422 rejection for a typed body whose decoder failed with `mesaj`.
Yanit govde_tur_hatasi(const std::string& mesaj);

// Query string as form-decoded (key, value) pairs in order: '+' is a blank, %XX escapes are
// decoded, a malformed escape stays as written and invalid UTF-8 becomes U+FFFD. Never fails.
Sonuc<std::vector<std::pair<std::string, std::string>>, Yanit> sorgu_ciftleri(const Istek& istek);
// The 400 rejection "Failed to deserialize query string: {mesaj}".
Yanit sorgu_hatasi(const std::string& mesaj);

using SorguAlanlari = std::map<std::string, std::string, std::less<>>;
// The keys of a query record: the value of each of `alanlar` that is present; a key of the
// record given twice is refused ("duplicate field `firma`"); other keys are ignored.
Sonuc<SorguAlanlari, Yanit> sorgu_alanlari(const Istek& istek, std::initializer_list<std::string_view> alanlar);
// A signed integer field of a query record, decimal with an optional sign.
Sonuc<std::int64_t, Yanit> sorgu_tam(std::string_view deger);

struct AjanDurumu;
using Isleyici = std::function<Yanit(AjanDurumu&, const Istek&)>;
// An answer given on the connection's own thread, for work that never waits: no lock that
// blocking work may hold (only try it), no file, store or network wait. None hands the request
// to the route's Isleyici on the blocking pool.
using HemenIsleyici = std::function<std::optional<Yanit>(const AjanDurumu&, const Istek&)>;

}  // namespace tolva::ajan

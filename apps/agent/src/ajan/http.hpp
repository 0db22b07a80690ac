#pragma once
// The request and reply that route handlers see. Handlers are plain synchronous functions;
// the HTTP frame runs them on the blocking pool, so they may take locks and do store work.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {

struct Istek {
    std::string yontem;                  // "GET", "POST", ... (HEAD arrives as "HEAD")
    std::string yol;                     // path without the query, percent-decoded per segment
    std::string ham_yol;                 // target as received
    std::string sorgu;                   // raw query string without '?', possibly empty
    std::vector<std::string> parametreler;  // path parameters in route order, percent-decoded
    std::vector<std::pair<std::string, std::string>> basliklar;  // names lower-case, in order
    std::string govde;
    std::string es_adresi;               // peer IP text ("127.0.0.1", "::1", ...)
    bool es_yerel = false;               // peer is a loopback address
    unsigned http_surum = 11;            // 10 or 11

    // First header value by lower-case name.
    std::optional<std::string> baslik(std::string_view ad) const {
        for (const auto& [a, d] : basliklar)
            if (a == ad) return d;
        return std::nullopt;
    }
};

struct Yanit {
    int durum = 200;
    std::string icerik_turu = "application/json";
    std::string govde;
    std::vector<std::pair<std::string, std::string>> basliklar;  // extra headers

    static Yanit json(int durum, const nlohmann::json& j);
    static Yanit duz(int durum, std::string metin);  // text/plain; charset=utf-8
};

// The shared error reply {"hata": mesaj} (compact, UTF-8 unescaped).
Yanit hata_yaniti(int durum, std::string_view mesaj);
// The same with status 500; takes the failure's own text.
Yanit ic_hata_yaniti(std::string mesaj);

// Extractors of the HTTP frame. On failure the value is the frame's own plain-text rejection
// (statuses and texts of the router: 400/415 for a body that is not JSON or has the wrong
// content type, 422 for a well-formed body of the wrong shape, 400 for a bad query string).
// Strict: a repeated member anywhere in the body is refused with the 422 rejection.
Sonuc<nlohmann::json, Yanit> json_govdesi(const Istek& istek);
// Loose: a repeated member keeps its last value (only where a route reads its body loosely).
Sonuc<nlohmann::json, Yanit> gevsek_json_govdesi(const Istek& istek);
// The 422 rejection for a typed body whose decoder failed with `mesaj`.
Yanit govde_tur_hatasi(const std::string& mesaj);
// Query string as percent-decoded (key, value) pairs in order; '+' is a blank. A malformed
// escape gives the 400 rejection.
Sonuc<std::vector<std::pair<std::string, std::string>>, Yanit> sorgu_ciftleri(const Istek& istek);
// The 400 rejection for a query string that does not fit the handler's record.
Yanit sorgu_hatasi(const std::string& mesaj);

struct AjanDurumu;
using Isleyici = std::function<Yanit(AjanDurumu&, const Istek&)>;

}  // namespace tolva::ajan

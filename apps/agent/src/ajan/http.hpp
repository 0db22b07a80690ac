#pragma once
// The request and reply that route handlers see. Handlers are plain synchronous functions;
// the HTTP frame runs them on the blocking pool, so they may take locks and do store work.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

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

struct AjanDurumu;
using Isleyici = std::function<Yanit(AjanDurumu&, const Istek&)>;

}  // namespace tolva::ajan

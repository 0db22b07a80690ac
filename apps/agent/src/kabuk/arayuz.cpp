#include "kabuk/arayuz.hpp"

#include <cstddef>
#include <string>

namespace tolva::ajan {

namespace gomulu {
// Written at build time by apps/agent/web/gom.cmake.
extern const unsigned char kArayuzSayfasi[];
extern const std::size_t kArayuzSayfasiBoyutu;
}  // namespace gomulu

std::string_view arayuz_sayfasi() {
    return {reinterpret_cast<const char*>(gomulu::kArayuzSayfasi), gomulu::kArayuzSayfasiBoyutu};
}

Yanit arayuz_ucu(AjanDurumu&, const Istek&) {
    Yanit y;
    y.durum = 200;
    y.icerik_turu = "text/html; charset=utf-8";
    y.govde = std::string(arayuz_sayfasi());
    // No other site may frame the console.
    y.basliklar.emplace_back("x-frame-options", "DENY");
    y.basliklar.emplace_back("content-security-policy", "frame-ancestors 'none'");
    return y;
}

}  // namespace tolva::ajan

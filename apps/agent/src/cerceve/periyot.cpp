/*
 * Turns a period's text into seconds, falling back to the caller's default: "+60" gives 60, while
 * "60s", "-5" and a lone "+" give the default.
 */
#include "cerceve/periyot.hpp"

#include <charconv>
#include <string_view>

#include "tolva/ortak/ortam.hpp"

namespace tolva::ajan {

std::uint64_t periyot_coz(const std::optional<std::string>& metin, std::uint64_t varsayilan) {
    if (!metin) return varsayilan;
    std::string_view s = *metin;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return varsayilan;
    for (char c : s)
        if (c < '0' || c > '9') return varsayilan;
    std::uint64_t n = 0;
    auto [son, hk] = std::from_chars(s.data(), s.data() + s.size(), n);
    // Digits alone can still overflow: 18446744073709551616 is one past the 64-bit maximum and
    // gives the default.
    if (hk != std::errc{} || son != s.data() + s.size()) return varsayilan;
    return n;
}

std::uint64_t periyot_oku(const char* degisken, std::uint64_t varsayilan) {
    return periyot_coz(ortam::oku(degisken), varsayilan);
}

}  // namespace tolva::ajan

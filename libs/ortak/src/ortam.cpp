/*
 * Reads one environment variable, giving none when it is unset or its bytes are not valid UTF-8.
 */
#include "tolva/ortak/ortam.hpp"

#include <cstdlib>

#include "tolva/ortak/unicode.hpp"

namespace tolva::ortam {

std::optional<std::string> oku(const char* ad) {
    const char* d = std::getenv(ad);
    if (!d) return std::nullopt;
    std::string s(d);
    if (!unicode::gecerli_utf8(s)) return std::nullopt;
    return s;
}

}  // namespace tolva::ortam

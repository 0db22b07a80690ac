#pragma once
// Small pieces shared by the engines' sources.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "tolva/ortak/unicode.hpp"

namespace tolva::ocr::ic {

// An engine's bytes as text: invalid UTF-8 replaced by U+FFFD, white space trimmed at both ends.
inline std::string temiz_kirp(std::string_view bayt) { return unicode::kirp(unicode::gecerli_metin(bayt)); }

inline std::uint64_t gecen_ms(std::chrono::steady_clock::time_point baslangic) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - baslangic).count());
}

}  // namespace tolva::ocr::ic

#pragma once
// Text helpers of the readers on top of the shared UTF-8 decoder: trimming without a copy and
// the blank test.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolva::belge::ic {

// Trims White_Space at both ends; the input must be valid UTF-8.
std::string_view kirp(std::string_view s);
std::string_view sag_kirp(std::string_view s);
// Whether every character is White_Space (true for the empty text).
bool hep_bosluk(std::string_view s);

// Trims a text that may hold invalid UTF-8 (read as U+FFFD) into an owned copy.
std::string kirpik(std::string_view s);

inline bool ascii_esit_kucuk_buyuk(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

inline bool ascii_rakam(char32_t c) { return c >= '0' && c <= '9'; }

// Saturating sum of amounts read from documents.
inline std::int64_t doygun_topla(std::int64_t a, std::int64_t b) {
    std::int64_t s;
    if (__builtin_add_overflow(a, b, &s)) return b > 0 ? INT64_MAX : INT64_MIN;
    return s;
}

}  // namespace tolva::belge::ic

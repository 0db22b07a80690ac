#pragma once
// UTF-8 helpers of the readers: decoding without allocation, the White_Space class and
// trimming. Kept here because the XML reader calls them once per character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolva::belge::ic {

inline constexpr char32_t kYedek = 0xFFFD;

// Length in bytes of the valid UTF-8 sequence at `i` (callers validate first).
inline std::size_t uzunluk(unsigned char b0) {
    return b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
}

// Decodes the code point at `i` of valid UTF-8 (callers validate first) and advances `i`.
inline char32_t coz(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    if (i + uzunluk(b0) > s.size() || b0 < 0xC0) {  // never on validated input
        ++i;
        return kYedek;
    }
    auto dev = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    char32_t c;
    if (b0 < 0xE0) {
        c = (static_cast<char32_t>(b0 & 0x1F) << 6) | dev(1);
        i += 2;
    } else if (b0 < 0xF0) {
        c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (dev(1) << 6) | dev(2);
        i += 3;
    } else {
        c = (static_cast<char32_t>(b0 & 0x07) << 18) | (dev(1) << 12) | (dev(2) << 6) | dev(3);
        i += 4;
    }
    return c;
}

inline void ekle(std::string& h, char32_t c) {
    if (c < 0x80) {
        h.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        h.push_back(static_cast<char>(0xC0 | (c >> 6)));
        h.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        h.push_back(static_cast<char>(0xE0 | (c >> 12)));
        h.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        h.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        h.push_back(static_cast<char>(0xF0 | (c >> 18)));
        h.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        h.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        h.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Unicode White_Space property (stable set).
inline bool bosluk_mu(char32_t c) {
    if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    switch (c) {
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
        case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Index of the first byte not valid UTF-8, or npos.
std::size_t gecersiz_konum(std::string_view s);
// A copy with every maximal invalid subsequence replaced by U+FFFD.
std::string onar(std::string_view s);

// Trims White_Space at both ends; the input must be valid UTF-8.
std::string_view kirp(std::string_view s);
std::string_view sag_kirp(std::string_view s);
// Whether every character is White_Space (true for the empty text).
bool hep_bosluk(std::string_view s);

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

namespace tolva::belge::ic {
// Trims a text that may hold invalid UTF-8 (read as U+FFFD) into an owned copy.
std::string kirpik(std::string_view s);
}  // namespace tolva::belge::ic

/*
 * Decodes a file's bytes to UTF-8 text: valid UTF-8 is kept apart from a leading byte order mark,
 * and everything else is mapped byte by byte from Windows-1254.
 */
#include "tolva/banka/kodlama.hpp"

#include <array>

#include "tolva/ortak/unicode.hpp"

namespace tolva::banka::kodlama {

namespace {

// 0x80-0x9F of Windows-1254; 0 marks the unassigned bytes.
constexpr std::array<char32_t, 32> kC1 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0,      0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0,      0x0178,  // 98-9F
};

char32_t cp1254(unsigned char b) {
    if (b < 0x80) return b;
    // Unassigned bytes become U+FFFD, so they stay visible in the text instead of vanishing.
    if (b < 0xA0) return kC1[b - 0x80] ? kC1[b - 0x80] : 0xFFFD;
    switch (b) {
        case 0xD0: return 0x011E;  // Ğ
        case 0xDD: return 0x0130;  // İ
        case 0xDE: return 0x015E;  // Ş
        case 0xF0: return 0x011F;  // ğ
        case 0xFD: return 0x0131;  // ı
        case 0xFE: return 0x015F;  // ş
        default: return b;         // the rest of A0-FF is Latin-1
    }
}

}  // namespace

std::string metne_cevir(std::string_view bayt) {
    if (bayt.starts_with("\xEF\xBB\xBF")) bayt.remove_prefix(3);
    // The choice holds for the whole file: one invalid sequence sends all of it through the
    // Windows-1254 mapping. Pure ASCII is the same either way.
    if (unicode::gecerli_utf8(bayt)) return std::string(bayt);
    std::string metin;
    metin.reserve(bayt.size() + bayt.size() / 4);
    for (const char c : bayt) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) metin.push_back(c);
        else unicode::ekle(metin, cp1254(b));
    }
    return metin;
}

}  // namespace tolva::banka::kodlama

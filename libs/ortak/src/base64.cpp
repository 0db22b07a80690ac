/*
 * Turns bytes into base64 text and back, in the standard alphabet with padding and in the URL
 * alphabet without it. Both encoders run the same loop and differ only in alphabet and padding
 * flag. Both decoders split the padding off first, then look each symbol up in a reverse table
 * built at compile time. Decoding gives either the full bytes or none at all, never a partial
 * result.
 */
#include "tolva/ortak/base64.hpp"

#include <array>
#include <cstdint>

namespace tolva::base64 {

namespace {

constexpr char kStandart[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

using Tablo = std::array<std::int8_t, 256>;

// -1 marks bytes outside the alphabet, since 0 is the value of 'A'.
constexpr Tablo ters(const char* abece) {
    Tablo t{};
    for (auto& d : t) d = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(abece[i])] = static_cast<std::int8_t>(i);
    return t;
}

constexpr Tablo kStandartTers = ters(kStandart);
constexpr Tablo kUrlTers = ters(kUrl);

std::string kodla_ile(std::string_view bayt, const char* abece, bool dolgu) {
    std::string s;
    s.reserve((bayt.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bayt.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t(static_cast<unsigned char>(bayt[i])) << 16) |
                                (std::uint32_t(static_cast<unsigned char>(bayt[i + 1])) << 8) |
                                std::uint32_t(static_cast<unsigned char>(bayt[i + 2]));
        s += abece[(v >> 18) & 63];
        s += abece[(v >> 12) & 63];
        s += abece[(v >> 6) & 63];
        s += abece[v & 63];
    }
    const std::size_t kalan = bayt.size() - i;
    // One byte fills two symbols, the second ending in four zero bits: "M" (0x4D) becomes "TQ==".
    if (kalan == 1) {
        const std::uint32_t v = std::uint32_t(static_cast<unsigned char>(bayt[i])) << 16;
        s += abece[(v >> 18) & 63];
        s += abece[(v >> 12) & 63];
        if (dolgu) s += "==";
    } else if (kalan == 2) {
        const std::uint32_t v = (std::uint32_t(static_cast<unsigned char>(bayt[i])) << 16) |
                                (std::uint32_t(static_cast<unsigned char>(bayt[i + 1])) << 8);
        s += abece[(v >> 18) & 63];
        s += abece[(v >> 12) & 63];
        s += abece[(v >> 6) & 63];
        if (dolgu) s += '=';
    }
    return s;
}

// Decodes unpadded symbols; the last group of 2 or 3 symbols must leave its unused bits zero.
std::optional<std::string> coz_ile(std::string_view metin, const Tablo& tablo) {
    // A single symbol left over holds 6 bits, too few for a byte.
    if (metin.size() % 4 == 1) return std::nullopt;
    std::string b;
    b.reserve(metin.size() / 4 * 3 + 2);
    std::uint32_t birikim = 0;
    int bit = 0;
    for (const char k : metin) {
        const int d = tablo[static_cast<unsigned char>(k)];
        if (d < 0) return std::nullopt;
        birikim = (birikim << 6) | static_cast<std::uint32_t>(d);
        bit += 6;
        if (bit >= 8) {
            bit -= 8;
            b += static_cast<char>((birikim >> bit) & 0xFF);
        }
    }
    // "TQ" leaves four zero bits and passes; "TR" would give the same byte "M" but leaves a set
    // bit, so it is refused.
    if (bit > 0 && (birikim & ((1u << bit) - 1)) != 0) return std::nullopt;
    return b;
}

// Splits off canonical padding: only after a group of 2 ("==") or 3 ("=") symbols.
std::optional<std::string_view> dolgusuz(std::string_view metin) {
    // Counts two at most; a third '=' stays in the body, where the table refuses it.
    std::size_t dolgu = 0;
    while (dolgu < metin.size() && dolgu < 2 && metin[metin.size() - 1 - dolgu] == '=') ++dolgu;
    if (dolgu == 0) return metin;
    if (metin.size() % 4 != 0) return std::nullopt;
    const std::string_view govde = metin.substr(0, metin.size() - dolgu);
    if (govde.size() % 4 != 4 - dolgu) return std::nullopt;
    return govde;
}

}  // namespace

std::string kodla(std::string_view bayt) { return kodla_ile(bayt, kStandart, true); }
std::string url_kodla(std::string_view bayt) { return kodla_ile(bayt, kUrl, false); }

std::optional<std::string> coz(std::string_view metin) {
    // Padding is required here: "TQ" alone is refused.
    if (metin.size() % 4 != 0) return std::nullopt;
    const auto govde = dolgusuz(metin);
    if (!govde) return std::nullopt;
    return coz_ile(*govde, kStandartTers);
}

// Padding is optional here: "TQ" and "TQ==" both give "M".
std::optional<std::string> url_coz(std::string_view metin) {
    const auto govde = dolgusuz(metin);
    if (!govde) return std::nullopt;
    return coz_ile(*govde, kUrlTers);
}

}  // namespace tolva::base64

#pragma once
// Unicode helpers on ICU. Texts are UTF-8; invalid sequences are read as U+FFFD.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace tolva::unicode {

// Full case mapping by the root locale ("ß" -> "SS", "i" -> "I", "ı" -> "I").
std::string buyuk(std::string_view s);
std::string kucuk(std::string_view s);
// Turkish case mapping ("i" -> "İ", "ı" -> "I", "I" -> "ı", "İ" -> "i").
std::string tr_buyuk(std::string_view s);
std::string tr_kucuk(std::string_view s);

// Canonical composition (NFC); compatibility composition (NFKC: full-width letters,
// ligatures and the like become their plain forms).
std::string nfc(std::string_view s);
std::string nfkc(std::string_view s);

// Code point classes.
bool bosluk_mu(char32_t c);   // White_Space property
bool harf_mi(char32_t c);     // Alphabetic
bool rakam_mi(char32_t c);    // decimal digit (Nd)
bool sayisal_mi(char32_t c);  // numeric: Nd, Nl or No
// Letter or digit "in the Unicode sense": Alphabetic or numeric (Nd, Nl, No).
bool harf_rakam_mi(char32_t c);
bool kontrol_mu(char32_t c);  // general category Cc (U+0000-001F, U+007F-009F)
bool kontrol_var(std::string_view s);  // some code point of `s` is kontrol_mu
bool para_simgesi_mu(char32_t c);  // general category Sc ($, €, £, ¥, ₺ ...)

// Number of code points (scalar values).
std::size_t karakter_sayisi(std::string_view s);

// The longest beginning of `s` of at most `en_cok` bytes that splits no UTF-8 sequence.
inline std::string_view utf8_bas(std::string_view s, std::size_t en_cok) {
    if (s.size() <= en_cok) return s;
    std::size_t n = en_cok;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

// Trims White_Space on both ends.
std::string kirp(std::string_view s);

// Only the letters A to Z lowered, every other byte kept: for protocol texts (header values,
// host names, log levels) that must not follow the Unicode rules.
inline std::string ascii_kucuk(std::string_view s) {
    std::string k(s);
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return k;
}

// Only '0' to '9': codes, numbers and dates in fixed formats, where other digits
// (Arabic-Indic, full-width) must not pass.
constexpr bool ascii_rakam(char c) { return c >= '0' && c <= '9'; }
// Every byte an ASCII digit; true for the empty text (callers that need a digit check the size).
constexpr bool ascii_rakamlar_mi(std::string_view s) { return std::all_of(s.begin(), s.end(), ascii_rakam); }

// Whether the bytes are valid UTF-8.
bool gecerli_utf8(std::string_view s);

// Decodes one code point at `i` and advances `i` (U+FFFD on an invalid sequence, which is
// skipped as its maximal ill-formed subpart; U+FFFD without advancing when `i` is at the end).
char32_t sonraki(std::string_view s, std::size_t& i);
// Appends the UTF-8 form of `c` (U+FFFD for a surrogate or a value above U+10FFFF).
void ekle(std::string& hedef, char32_t c);

// The bytes as valid UTF-8 text: each invalid sequence becomes U+FFFD, as `sonraki` reads it;
// valid text comes back unchanged. For names and paths that must go into JSON or the store.
inline std::string gecerli_metin(std::string_view s) {
    if (gecerli_utf8(s)) return std::string(s);
    std::string temiz;
    for (std::size_t i = 0; i < s.size();) ekle(temiz, sonraki(s, i));
    return temiz;
}

}  // namespace tolva::unicode

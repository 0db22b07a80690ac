/*
 * Maps case, normalizes, classifies, trims, counts, validates and encodes Unicode text held as
 * UTF-8. Case mapping and normalization convert the whole string to ICU's UTF-16 form and back,
 * while walking and validation decode the bytes in place through one strict decoder. That decoder
 * reports how far to move even on bad input: the stepping function turns a failure into U+FFFD and
 * goes on, validation stops at it.
 */
#include "tolva/ortak/unicode.hpp"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace tolva::unicode {

namespace {

constexpr char32_t kYedek = 0xFFFD;

// ICU's UTF-8 reader already replaces ill-formed sequences with U+FFFD (maximal subparts).
icu::UnicodeString icu_metni(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string utf8(const icu::UnicodeString& u) {
    std::string sonuc;
    u.toUTF8String(sonuc);
    return sonuc;
}

const icu::Locale& turkce() {
    // Built on first use, which the language makes thread-safe, and then shared by both Turkish
    // mappings.
    static const icu::Locale tr("tr");
    return tr;
}

// Reads the sequence at s[i]: true with its code point when well-formed, else false. Either
// way `uzunluk` is the number of bytes consumed (an ill-formed one is its maximal subpart).
bool coz(std::string_view s, std::size_t i, char32_t& c, std::size_t& uzunluk) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        c = b0;
        uzunluk = 1;
        return true;
    }
    // `gerek` counts the continuation bytes still needed and `deger` starts with the payload bits
    // of the lead byte. For E2 82 AC it goes 2, then (2 << 6) | 2 = 130, then (130 << 6) | 0x2C =
    // 0x20AC.
    std::size_t gerek;
    char32_t deger;
    unsigned char alt = 0x80, ust = 0xBF;  // bounds of the second byte
    // C0 and C1 are left out because they could only encode values below U+0080, which must take
    // one byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        gerek = 1;
        deger = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        gerek = 2;
        deger = b0 & 0x0F;
        // E0 followed by 80..9F would be an overlong form of something below U+0800.
        if (b0 == 0xE0) alt = 0xA0;
        if (b0 == 0xED) ust = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        gerek = 3;
        deger = b0 & 0x07;
        // F0 followed by 80..8F would be an overlong form of something below U+10000.
        if (b0 == 0xF0) alt = 0x90;
        if (b0 == 0xF4) ust = 0x8F;  // nothing above U+10FFFF
    } else {
        // A stray continuation byte, C0, C1 or F5..FF can't start a sequence, so it is consumed
        // alone.
        uzunluk = 1;
        return false;
    }
    std::size_t j = 1;
    for (; j <= gerek; ++j) {
        if (i + j >= s.size()) break;
        const auto b = static_cast<unsigned char>(s[i + j]);
        const unsigned char a = j == 1 ? alt : 0x80, u = j == 1 ? ust : 0xBF;
        // The offending byte is not consumed, since it may start the next sequence: E2 82 41 fails
        // with a length of 2 and the 41 is then read as 'A'. Running off the end of the text stops
        // the loop in the same way.
        if (b < a || b > u) break;
        deger = (deger << 6) | (b & 0x3F);
    }
    if (j <= gerek) {
        uzunluk = j;
        return false;
    }
    c = deger;
    uzunluk = gerek + 1;
    return true;
}

}  // namespace

// The root locale keeps the result independent of the process locale. Mapping works on the whole
// string, so the length may change: "ß" becomes "SS".
std::string buyuk(std::string_view s) { return utf8(icu_metni(s).toUpper(icu::Locale::getRoot())); }
std::string kucuk(std::string_view s) { return utf8(icu_metni(s).toLower(icu::Locale::getRoot())); }
// Turkish rules pair i with İ and ı with I, where the root mapping pairs i with I.
std::string tr_buyuk(std::string_view s) { return utf8(icu_metni(s).toUpper(turkce())); }
std::string tr_kucuk(std::string_view s) { return utf8(icu_metni(s).toLower(turkce())); }

namespace {

// `ornek` is the ICU getter for the wanted form; the instance it returns belongs to ICU and must
// not be deleted. `ad` is used in the error messages alone.
std::string normalle(std::string_view s, const icu::Normalizer2* (*ornek)(UErrorCode&), const char* ad) {
    UErrorCode hata = U_ZERO_ERROR;
    const icu::Normalizer2* n = ornek(hata);
    // Must come before `n` is used, because the getter gives no usable instance on failure.
    if (U_FAILURE(hata)) throw std::runtime_error(std::string("ICU ") + ad + " verisi yüklenemedi");
    icu::UnicodeString sonuc = n->normalize(icu_metni(s), hata);
    if (U_FAILURE(hata)) throw std::runtime_error(std::string("ICU ") + ad + " dönüşümü başarısız");
    return utf8(sonuc);
}

}  // namespace

std::string nfc(std::string_view s) { return normalle(s, icu::Normalizer2::getNFCInstance, "NFC"); }
std::string nfkc(std::string_view s) { return normalle(s, icu::Normalizer2::getNFKCInstance, "NFKC"); }

// Follows the White_Space property, so the no-break space U+00A0 counts too.
bool bosluk_mu(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }
bool harf_mi(char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)); }
// Decimal digits of any script pass, but "²" and "½" do not; `sayisal_mi` takes those as well.
bool rakam_mi(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }

bool sayisal_mi(char32_t c) {
    const auto tur = u_charType(static_cast<UChar32>(c));
    return tur == U_DECIMAL_DIGIT_NUMBER || tur == U_LETTER_NUMBER || tur == U_OTHER_NUMBER;
}

bool harf_rakam_mi(char32_t c) { return harf_mi(c) || sayisal_mi(c); }
bool kontrol_mu(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR; }
// Tab and line feed are control characters as well, so ordinary multi-line text gives true. Empty
// text gives false.
bool kontrol_var(std::string_view s) {
    for (std::size_t i = 0; i < s.size();)
        if (kontrol_mu(sonraki(s, i))) return true;
    return false;
}
bool para_simgesi_mu(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_CURRENCY_SYMBOL; }

std::size_t karakter_sayisi(std::string_view s) {
    std::size_t adet = 0;
    // Counts code points, not visible characters: "e" with a combining accent is 2. Each
    // ill-formed subpart counts as one, so the bytes 61 FF 62 give 3.
    for (std::size_t i = 0; i < s.size(); ++adet) sonraki(s, i);
    return adet;
}

// Slices the source bytes instead of re-encoding them, so ill-formed bytes inside the text survive
// unchanged. For " a b " `bas` ends at 1 and `son` at 4, giving "a b"; text of nothing but spaces
// leaves both at the end and gives an empty string.
std::string kirp(std::string_view s) {
    std::size_t bas = 0;
    while (bas < s.size()) {
        // `sonraki` moves its index, so a copy is passed and `bas` stays on the first non-space
        // code point.
        std::size_t j = bas;
        if (!bosluk_mu(sonraki(s, j))) break;
        bas = j;
    }
    std::size_t son = bas;  // end of the last non-space code point
    for (std::size_t i = bas; i < s.size();) {
        const char32_t c = sonraki(s, i);
        if (!bosluk_mu(c)) son = i;
    }
    return std::string(s.substr(bas, son - bas));
}

bool gecerli_utf8(std::string_view s) {
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        // Documents are mostly ASCII: runs of it are skipped a block at a time.
#if defined(__SSE2__)
        while (i + 64 <= n) {
            // The four blocks are OR-ed together, so a single test tells whether any of the 64
            // bytes has its top bit set. Unaligned loads are needed because `i` can be any offset.
            const auto* p = reinterpret_cast<const __m128i*>(s.data() + i);
            const __m128i hepsi = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                                               _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)));
            // Only the presence of a non-ASCII byte is known here; the 16-byte loop below finds
            // its place.
            if (_mm_movemask_epi8(hepsi) != 0) break;
            i += 64;
        }
        while (i + 16 <= n) {
            const __m128i blok = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
            const int yuksek = _mm_movemask_epi8(blok);
            if (yuksek != 0) {
                // Bit k of the mask stands for byte k of the block, so the trailing zeros are the
                // ASCII bytes before the first other one: a mask of 0x0008 moves `i` by 3.
                i += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(yuksek)));
                break;
            }
            i += 16;
        }
#endif
        while (i + 8 <= n) {
            std::uint64_t w;
            // The copy avoids an unaligned or aliasing read. Byte order does not matter, as the
            // mask tests the top bit of every byte.
            std::memcpy(&w, s.data() + i, 8);
            if (w & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        // Reached with fewer than 8 bytes left, or with ASCII bytes ahead of a non-ASCII one in
        // the same word.
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t c;
        std::size_t uzunluk;
        if (!coz(s, i, c, uzunluk)) return false;
        i += uzunluk;
    }
    return true;
}

// Advances `i` by at least one byte while text remains, which is what ends the loops built on it.
// At the end it returns U+FFFD without moving, and a real U+FFFD in the text looks the same, so
// callers must test `i` against the size and not the result.
char32_t sonraki(std::string_view s, std::size_t& i) {
    if (i >= s.size()) return kYedek;
    char32_t c = kYedek;
    std::size_t uzunluk;
    if (!coz(s, i, c, uzunluk)) c = kYedek;
    i += uzunluk;
    return c;
}

void ekle(std::string& hedef, char32_t c) {
    // Surrogates and values above U+10FFFF have no UTF-8 form; replacing them first keeps what is
    // appended well-formed.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kYedek;
    if (c < 0x80) {
        hedef.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // U+00E7 gives 0xC0 | 3 = C3, then 0x80 | 0x27 = A7.
        hedef.push_back(static_cast<char>(0xC0 | (c >> 6)));
        hedef.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        hedef.push_back(static_cast<char>(0xE0 | (c >> 12)));
        hedef.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        hedef.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        hedef.push_back(static_cast<char>(0xF0 | (c >> 18)));
        hedef.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        hedef.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        hedef.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace tolva::unicode

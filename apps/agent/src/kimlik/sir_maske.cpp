/*
 * Replaces secret values in a text by a fixed mask, in the spellings they can take inside JSON,
 * forms and addresses. sirlari_maskele first gathers the spellings of all values into one list
 * without duplicates and orders it by length. It then runs degistir once per spelling, each pass
 * working on the result of the one before. No state is kept between calls.
 */
#include "kimlik/sir_maske.hpp"

#include <algorithm>
#include <vector>

#include <unicode/uchar.h>

#include "tolva/ortak/unicode.hpp"

namespace tolva::kimlik_deposu {

namespace {

constexpr std::string_view kMaske = "***";
constexpr char kOnaltilikKucuk[] = "0123456789abcdef";
constexpr char kOnaltilikBuyuk[] = "0123456789ABCDEF";

// The value as it stands between the quotation marks of a JSON string.
std::string json_bicimi(std::string_view d) {
    std::string s;
    for (unsigned char c : d) {
        switch (c) {
            case '"': s += "\\\""; break;
            case '\\': s += "\\\\"; break;
            case '\b': s += "\\b"; break;
            case '\f': s += "\\f"; break;
            case '\n': s += "\\n"; break;
            case '\r': s += "\\r"; break;
            case '\t': s += "\\t"; break;
            default:
                // Other control bytes take the four-digit form, so 0x1f ends in "001f". Bytes from
                // 0x80 up are copied, which keeps UTF-8 text unescaped.
                if (c < 0x20) {
                    s += "\\u00";
                    s += kOnaltilikKucuk[c >> 4];
                    s += kOnaltilikKucuk[c & 0xf];
                } else {
                    s += static_cast<char>(c);
                }
        }
    }
    return s;
}

// application/x-www-form-urlencoded, byte by byte.
std::string form_bicimi(std::string_view d) {
    std::string s;
    // The byte must be unsigned: a negative char shifted by 4 would index outside the digit table.
    // "ü" is the bytes C3 BC and becomes "%C3%BC".
    for (unsigned char c : d) {
        bool acik = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
                    c == '-' || c == '.' || c == '_';
        if (acik) {
            s += static_cast<char>(c);
        } else if (c == ' ') {
            s += '+';
        } else {
            s += '%';
            s += kOnaltilikBuyuk[c >> 4];
            s += kOnaltilikBuyuk[c & 0xf];
        }
    }
    return s;
}

// Safe to do blindly on the output of form_bicimi: a "+" there can only stand for a space, since a
// real plus sign has already become "%2B".
std::string arti_yerine_yuzde20(std::string s) {
    std::string r;
    for (char c : s) {
        if (c == '+') r += "%20";
        else r += c;
    }
    return r;
}

std::optional<char32_t> onceki_karakter(std::string_view s, std::size_t konum) {
    if (konum == 0) return std::nullopt;
    // Steps back over UTF-8 continuation bytes, looking at no more than four bytes, to where the
    // character before konum begins.
    std::size_t i = konum - 1;
    while (i > 0 && konum - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    std::size_t j = i;
    char32_t c = unicode::sonraki(s, j);
    // If decoding does not end exactly at konum, the bytes were not one whole character. The
    // replacement character is returned, which is no word character, so broken bytes do not keep a
    // short value from being masked.
    return j == konum ? c : U'\uFFFD';
}

std::optional<char32_t> sonraki_karakter(std::string_view s, std::size_t konum) {
    if (konum >= s.size()) return std::nullopt;
    return unicode::sonraki(s, konum);
}

// bicim must not be empty, or find would return the same position for ever; ekle keeps empty forms
// out of the list. Neighbours are read from metin, not from the result being built. With
// yalniz_kelime, "ab" in "ab cab" gives "*** cab".
std::string degistir(std::string_view metin, std::string_view bicim, bool yalniz_kelime) {
    std::string sonuc;
    std::size_t bas = 0;
    for (;;) {
        std::size_t konum = metin.find(bicim, bas);
        if (konum == std::string_view::npos) break;
        std::size_t son = konum + bicim.size();
        bool maskele = !yalniz_kelime || (!kelime_karakteri_mi(onceki_karakter(metin, konum)) &&
                                          !kelime_karakteri_mi(sonraki_karakter(metin, son)));
        sonuc.append(metin.substr(bas, konum - bas));
        sonuc.append(maskele ? kMaske : bicim);
        bas = son;
    }
    sonuc.append(metin.substr(bas));
    return sonuc;
}

}  // namespace

bool kelime_karakteri_mi(std::optional<char32_t> karakter) {
    if (!karakter) return false;
    char32_t c = *karakter;
    if (c == U'_' || unicode::harf_mi(c)) return true;
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER: return true;
        default: return false;
    }
}

std::string sirlari_maskele(std::string_view metin, const std::map<std::string, std::string>& alanlar) {
    std::vector<std::string> bicimler;
    auto ekle = [&](std::string b) {
        // A plain value such as "abc" has the same text in all its forms and so costs a single
        // pass.
        if (!b.empty() && std::find(bicimler.begin(), bicimler.end(), b) == bicimler.end())
            bicimler.push_back(std::move(b));
    };
    for (const auto& [ad, deger] : alanlar) {
        if (deger.empty()) continue;
        ekle(deger);
        if (unicode::karakter_sayisi(deger) < 3) continue;
        ekle(json_bicimi(deger));
        std::string form = form_bicimi(deger);
        ekle(form);
        ekle(arti_yerine_yuzde20(std::move(form)));
    }
    // With "anahtar" and "anahtar1" both stored, replacing the shorter first would leave "***1".
    // Sizes are in bytes, and equal sizes are ordered by text so that the order is fixed.
    std::sort(bicimler.begin(), bicimler.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });

    std::string sonuc(metin);
    // Encoding never shortens a value, so the whole-word rule applies only to values that are
    // themselves under three characters.
    for (const auto& b : bicimler) sonuc = degistir(sonuc, b, unicode::karakter_sayisi(b) < 3);
    return sonuc;
}

}  // namespace tolva::kimlik_deposu

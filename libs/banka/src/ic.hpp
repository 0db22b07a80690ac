#pragma once
// Small helpers shared by the statement readers.
#include <string>
#include <string_view>
#include <vector>

#include "tolva/ortak/unicode.hpp"

namespace tolva::banka::ic {

inline bool buyuk_harf(char c) { return c >= 'A' && c <= 'Z'; }

inline std::string ascii_buyuk(std::string_view s) {
    std::string b(s);
    for (char& c : b)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return b;
}

// A currency code as the readers take it: three ASCII capitals.
inline bool uc_harf_mi(std::string_view s) {
    return s.size() == 3 && buyuk_harf(s[0]) && buyuk_harf(s[1]) && buyuk_harf(s[2]);
}

// A written currency upper-cased, with the local "TL" read as "TRY".
inline std::string para_kodu(std::string_view s) {
    std::string kod = ascii_buyuk(s);
    if (kod == "TL") kod = "TRY";
    return kod;
}

// Length of the White_Space character at `i` (0 when it is something else).
inline std::size_t bosluk_boyu(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return (b == ' ' || (b >= 0x09 && b <= 0x0D)) ? 1 : 0;
    std::size_t j = i;
    return unicode::bosluk_mu(unicode::sonraki(s, j)) ? j - i : 0;
}

// White_Space removed at the start, at the end, or both; no copy.
inline std::string_view bastan_kirp(std::string_view s) {
    std::size_t i = 0;
    for (std::size_t u; i < s.size() && (u = bosluk_boyu(s, i)) != 0;) i += u;
    return s.substr(i);
}
inline std::string_view sondan_kirp(std::string_view s) {
    while (!s.empty()) {
        std::size_t bas = s.size() - 1;
        while (bas > 0 && (static_cast<unsigned char>(s[bas]) & 0xC0) == 0x80) --bas;
        if (bosluk_boyu(s, bas) != s.size() - bas) break;
        s.remove_suffix(s.size() - bas);
    }
    return s;
}
inline std::string_view kirp(std::string_view s) { return sondan_kirp(bastan_kirp(s)); }

// The whitespace-separated tokens of a text, in order; no copy.
inline std::vector<std::string_view> bosluk_parcalari(std::string_view s) {
    std::vector<std::string_view> parcalar;
    std::size_t i = 0;
    while (i < s.size()) {
        if (const auto n = bosluk_boyu(s, i)) {
            i += n;
            continue;
        }
        const std::size_t bas = i;
        while (i < s.size() && bosluk_boyu(s, i) == 0) ++i;
        parcalar.push_back(s.substr(bas, i - bas));
    }
    return parcalar;
}

// The lines of a text, split at LF, a CR before the LF dropped; one per call of `sonraki`.
class Satirlar {
public:
    explicit Satirlar(std::string_view metin) : metin_(metin) {}
    bool sonraki(std::string_view& satir) {
        if (konum_ > metin_.size()) return false;
        auto lf = metin_.find('\n', konum_);
        if (lf == std::string_view::npos) lf = metin_.size();
        satir = metin_.substr(konum_, lf - konum_);
        konum_ = lf + 1;
        if (satir.ends_with('\r')) satir.remove_suffix(1);
        return true;
    }

private:
    std::string_view metin_;
    std::size_t konum_ = 0;
};

}  // namespace tolva::banka::ic

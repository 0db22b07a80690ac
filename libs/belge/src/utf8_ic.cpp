#include "utf8_ic.hpp"

#include <cstring>

namespace tolva::belge::ic {

namespace {

// Length of the valid sequence at `i`, or the length of the maximal invalid subpart as a
// negative number (at least one byte), so that each such subpart becomes one U+FFFD.
int sira_uzunlugu(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return 1;
    int n;
    unsigned char alt = 0x80, ust = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0) alt = 0xA0;
        if (b0 == 0xED) ust = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0) alt = 0x90;
        if (b0 == 0xF4) ust = 0x8F;
    } else {
        return -1;
    }
    for (int k = 1; k < n; ++k) {
        if (i + k >= s.size()) return -k;
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (k == 1 ? (b < alt || b > ust) : (b < 0x80 || b > 0xBF)) return -k;
    }
    return n;
}

}  // namespace

std::size_t gecersiz_konum(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        // ASCII runs eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            if (w & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const int u = sira_uzunlugu(s, i);
        if (u < 0) return i;
        i += static_cast<std::size_t>(u);
    }
    return std::string_view::npos;
}

std::string onar(std::string_view s) {
    std::string h;
    h.reserve(s.size() + 16);
    std::size_t i = 0;
    while (i < s.size()) {
        const int u = sira_uzunlugu(s, i);
        if (u > 0) {
            h.append(s.data() + i, static_cast<std::size_t>(u));
            i += static_cast<std::size_t>(u);
        } else {
            ekle(h, kYedek);
            i += static_cast<std::size_t>(-u);
        }
    }
    return h;
}

std::string_view kirp(std::string_view s) { 
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = i;
        if (!bosluk_mu(coz(s, j))) break;
        i = j;
    }
    return sag_kirp(s.substr(i));
}

std::string_view sag_kirp(std::string_view s) {
    std::size_t son = s.size();
    while (son > 0) {
        std::size_t bas = son - 1;
        while (bas > 0 && (static_cast<unsigned char>(s[bas]) & 0xC0) == 0x80) --bas;
        std::size_t j = bas;
        if (!bosluk_mu(coz(s, j))) break;
        son = bas;
    }
    return s.substr(0, son);
}

bool hep_bosluk(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (!bosluk_mu(coz(s, i))) return false;
    }
    return true;
}

}  // namespace tolva::belge::ic

namespace tolva::belge::ic {
std::string kirpik(std::string_view s) {
    if (gecersiz_konum(s) == std::string_view::npos) return std::string(kirp(s));
    return std::string(kirp(onar(s)));
}
}  // namespace tolva::belge::ic

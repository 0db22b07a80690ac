/*
 * Trims and tests text by decoding one UTF-8 character at a time; kirp strips the front and leaves
 * the back to sag_kirp, and both return views into the caller's bytes.
 */
#include "utf8_ic.hpp"

#include "tolva/ortak/unicode.hpp"

namespace tolva::belge::ic {

std::string_view kirp(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = i;
        if (!unicode::bosluk_mu(unicode::sonraki(s, j))) break;
        i = j;
    }
    return sag_kirp(s.substr(i));
}

std::string_view sag_kirp(std::string_view s) {
    std::size_t son = s.size();
    while (son > 0) {
        // Steps back over continuation bytes so that decoding starts at a lead byte: for a
        // trailing C2 A0, bas moves from A0 to C2.
        std::size_t bas = son - 1;
        while (bas > 0 && (static_cast<unsigned char>(s[bas]) & 0xC0) == 0x80) --bas;
        std::size_t j = bas;
        if (!unicode::bosluk_mu(unicode::sonraki(s, j))) break;
        son = bas;
    }
    return s.substr(0, son);
}

bool hep_bosluk(std::string_view s) {
    for (std::size_t i = 0; i < s.size();)
        if (!unicode::bosluk_mu(unicode::sonraki(s, i))) return false;
    return true;
}

std::string kirpik(std::string_view s) {
    if (unicode::gecerli_utf8(s)) return std::string(kirp(s));
    return std::string(kirp(unicode::gecerli_metin(s)));
}

}  // namespace tolva::belge::ic

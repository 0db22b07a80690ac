/*
 * Validates a 10- or 11-digit number by its check digits, after repairing invalid UTF-8 and
 * trimming; each length has its own formula.
 */
#include "tolva/belge/vergi_no.hpp"

#include <string>

#include "tolva/ortak/unicode.hpp"
#include "utf8_ic.hpp"

namespace tolva::belge {

bool vergi_no_gecerli(std::string_view metin) {
    std::string onarilmis;
    if (!unicode::gecerli_utf8(metin)) {
        onarilmis = unicode::gecerli_metin(metin);
        metin = onarilmis;
    }
    const std::string_view t = ic::kirp(metin);
    int d[11];
    if (t.size() != 10 && t.size() != 11) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        d[i] = t[i] - '0';
    }
    if (t.size() == 11) {
        const int a = d[0] + d[2] + d[4] + d[6] + d[8];
        const int b = d[1] + d[3] + d[5] + d[7];
        if ((7 * a + 9 * b) % 10 != d[9]) return false;
        int s = 0;
        for (int i = 0; i < 10; ++i) s += d[i];
        return s % 10 == d[10];
    }
    int toplam = 0;
    for (int i = 1; i <= 9; ++i) {
        const int t2 = (d[i - 1] + 10 - i) % 10;
        // A zero must add nothing; past this point a remainder of 0 counts as 9, as for t2 = 9.
        if (t2 == 0) continue;
        const int us = 10 - i;
        const int terim = (t2 * (1 << us)) % 9;
        toplam += terim == 0 ? 9 : terim;
    }
    // The outer remainder turns 10 into 0: a toplam of 40 needs a last digit of 0.
    return (10 - toplam % 10) % 10 == d[9];
}

}  // namespace tolva::belge

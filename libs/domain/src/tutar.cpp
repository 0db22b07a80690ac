/*
 * Reads and writes amounts as whole kuruş and supplies the integer arithmetic around them, without
 * floating point. `oranla` is the rounding step on which `kdv_ayir` builds to separate VAT from a
 * gross amount. Parsing and proportions report bad input or overflow as errors, while the two
 * `doygun_` functions clamp to the 64-bit limits instead.
 */
#include "tolva/domain/tutar.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "tolva/ortak/unicode.hpp"

namespace tolva::domain::tutar {
namespace {

constexpr char32_t kLiraIsareti = U'\u20BA';
constexpr std::int64_t kEnBuyuk = std::numeric_limits<std::int64_t>::max();


// The absolute value of any amount, the smallest one included.
std::uint64_t mutlak(Kurus t) {
    // Negates in unsigned arithmetic, because the smallest signed value has no positive
    // counterpart.
    return t < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(t) : static_cast<std::uint64_t>(t);
}

}  // namespace

// The last dot or comma is the decimal mark and must be followed by one or two digits; earlier
// ones are dropped as grouping. "1.234,50 TL" gives 123450 and "1,5" gives 150, but "1.234" is a
// format error.
Sonuc<Kurus, TutarHatasi> tutar_ayristir(std::string_view metin) {
    std::string s;
    s.reserve(metin.size());
    for (std::size_t i = 0; i < metin.size();) {
        const char32_t c = unicode::sonraki(metin, i);
        if (c == U'T' || c == U'L' || c == kLiraIsareti || unicode::bosluk_mu(c)) continue;
        unicode::ekle(s, c);
    }
    if (s.empty()) return hata(TutarHatasi::Bos);

    std::string_view kalan = s;
    const bool eksi = kalan.front() == '-';
    if (eksi) kalan.remove_prefix(1);
    if (!kalan.empty() && kalan.front() == '+') kalan.remove_prefix(1);

    std::string_view tam = kalan;
    std::string_view kesir;
    const auto isaret = kalan.find_last_of(".,");
    if (isaret != std::string_view::npos) {
        tam = kalan.substr(0, isaret);
        kesir = kalan.substr(isaret + 1);
        if (kesir.empty() || kesir.size() > 2) return hata(TutarHatasi::Bicim);
    }

    std::string rakamlar;
    for (char c : tam)
        if (c != '.' && c != ',') rakamlar.push_back(c);
    if (!unicode::ascii_rakamlar_mi(rakamlar) || !unicode::ascii_rakamlar_mi(kesir)) return hata(TutarHatasi::Bicim);

    std::int64_t lira = 0;
    for (char c : rakamlar) {
        const int r = c - '0';
        // Tested before multiplying, so `lira` cannot overflow. Too many digits count as Bicim,
        // while a lira value that fits but overflows in kuruş is Aralik.
        if (lira > (kEnBuyuk - r) / 10) return hata(TutarHatasi::Bicim);
        lira = lira * 10 + r;
    }
    std::int64_t kurus = 0;
    if (kesir.size() == 1) kurus = (kesir[0] - '0') * 10;
    if (kesir.size() == 2) kurus = (kesir[0] - '0') * 10 + (kesir[1] - '0');

    if (lira > (kEnBuyuk - kurus) / 100) return hata(TutarHatasi::Aralik);
    // The sign is judged last, so a malformed negative text reports its format error first; "-0"
    // is also Negatif.
    if (eksi) return hata(TutarHatasi::Negatif);
    return Kurus{lira * 100 + kurus};
}

std::string tutar_yazi(Kurus tutar) {
    const std::uint64_t m = mutlak(tutar);
    const std::string lira = std::to_string(m / 100);
    std::string s;
    // Written separately because the lira part may be 0 and would lose the sign: -5 becomes
    // "-0,05".
    if (tutar < 0) s.push_back('-');
    for (std::size_t i = 0; i < lira.size(); ++i) {
        // Places a dot wherever a multiple of three digits remains: 1234567 becomes 1.234.567.
        if (i > 0 && (lira.size() - i) % 3 == 0) s.push_back('.');
        s.push_back(lira[i]);
    }
    const auto k = static_cast<int>(m % 100);
    s.push_back(',');
    s.push_back(static_cast<char>('0' + k / 10));
    s.push_back(static_cast<char>('0' + k % 10));
    return s;
}

// Computes a × b / c with halves rounded up: 5 × 1 / 2 becomes (10 + 2) / 4 = 3.
Sonuc<std::int64_t, KuralHatasi> oranla(std::int64_t a, std::int64_t b, std::int64_t c) {
    if (c < 1) return hata(KuralHatasi::BolenSifir);
    if (a < 0 || b < 0) return hata(KuralHatasi::Tutar(TutarHatasi::Negatif));
    // 2ab + c < 2^127 for non-negative 64-bit inputs, so this is exact.
    using u128 = unsigned __int128;
    const u128 pay = 2 * static_cast<u128>(a) * static_cast<u128>(b) + static_cast<u128>(c);
    const u128 sonuc = pay / (2 * static_cast<u128>(c));
    if (sonuc > static_cast<u128>(kEnBuyuk)) return hata(KuralHatasi::Tutar(TutarHatasi::Aralik));
    return static_cast<std::int64_t>(sonuc);
}

// The rate is per thousand and contained in the gross: 12000 at 200 gives 12000 × 200 / 1200 =
// 2000 VAT and 10000 net. Net is the remainder, so both parts add up to the gross.
Sonuc<std::pair<Kurus, Kurus>, DovizHatasi> kdv_ayir(Kurus brut, std::int64_t oran_binde) {
    std::int64_t bolen = 0;
    if (__builtin_add_overflow(oran_binde, std::int64_t{1000}, &bolen))
        return hata(DovizHatasi::KurGecersiz);
    auto kdv = oranla(brut, oran_binde, bolen);
    if (!kdv) return hata(DovizHatasi::Kural(kdv.hata()));
    if (*kdv < 0) return hata(DovizHatasi::Tutar(TutarHatasi::Negatif));
    Kurus net = 0;
    if (__builtin_sub_overflow(brut, *kdv, &net)) return hata(DovizHatasi::Tutar(TutarHatasi::Aralik));
    if (net < 0) return hata(DovizHatasi::Tutar(TutarHatasi::Negatif));
    return std::pair<Kurus, Kurus>{net, *kdv};
}

std::int64_t doygun_topla(std::int64_t a, std::int64_t b) {
    std::int64_t t = 0;
    if (!__builtin_add_overflow(a, b, &t)) return t;
    // A sum overflows only when both operands have the same sign, so the sign of `b` alone gives
    // the direction.
    return b > 0 ? kEnBuyuk : std::numeric_limits<std::int64_t>::min();
}

std::int64_t doygun_carp(std::int64_t a, std::int64_t b) {
    std::int64_t c = 0;
    if (!__builtin_mul_overflow(a, b, &c)) return c;
    // Neither factor can be zero after an overflow, so differing signs mean the true product lies
    // below the range.
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : kEnBuyuk;
}

}  // namespace tolva::domain::tutar

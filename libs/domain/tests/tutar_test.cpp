/*
 * Pins down money arithmetic in whole kuruş: reading typed text, writing it back in two styles,
 * scaling by a ratio, splitting VAT from a gross amount, and saturating sums and products. The
 * tests are independent, and most walk a table whose expected values are literals rather than
 * computed. Several rows fix which error wins when an input breaks two rules, so reordering checks
 * in the tested functions can fail them.
 */
#include "tolva/domain/tutar.hpp"
#include "tolva/domain/fis_yapisi.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tolva::domain {
namespace {

using tutar::tutar_ayristir;

// In lira this is 92233720368547758,07, while the minimum below ends in ,08; the one-kuruş gap is
// why both ends are tested.
constexpr Kurus kEnBuyuk = std::numeric_limits<Kurus>::max();
constexpr Kurus kEnKucuk = std::numeric_limits<Kurus>::min();

TEST(Tutar, MetinOkuma) {
    struct Durum {
        const char* girdi;
        Sonuc<Kurus, TutarHatasi> beklenen;
    };
    const Durum durumlar[] = {
        {"", TutarHatasi::Bos},
        {"   ", TutarHatasi::Bos},
        {"TL", TutarHatasi::Bos},
        {"₺", TutarHatasi::Bos},
        {"T L", TutarHatasi::Bos},
        {"\u00A0\t", TutarHatasi::Bos},
        {"1.234,56", Kurus{123456}},
        {"1,234.56", Kurus{123456}},
        {"1 234,56 TL", Kurus{123456}},
        {"₺1234,56", Kurus{123456}},
        {"1.2.3.4,56", Kurus{123456}},
        {"1\u00A0234,56", Kurus{123456}},
        {"12TL34", Kurus{123400}},
        {"1234", Kurus{123400}},
        {"1.500,00", Kurus{150000}},
        {"12,5", Kurus{1250}},
        {"0,05", Kurus{5}},
        {",50", Kurus{50}},
        {"+", Kurus{0}},
        {"+12", Kurus{1200}},
        {"1.500", TutarHatasi::Bicim},
        {"12,", TutarHatasi::Bicim},
        {"12,345", TutarHatasi::Bicim},
        {"12,a", TutarHatasi::Bicim},
        {"abc", TutarHatasi::Bicim},
        {"12 tl", TutarHatasi::Bicim},
        {"-5", TutarHatasi::Negatif},
        {"-0", TutarHatasi::Negatif},
        {"-", TutarHatasi::Negatif},
        {"-+5", TutarHatasi::Negatif},
        {"+-5", TutarHatasi::Bicim},
        {"--5", TutarHatasi::Bicim},
        {"++5", TutarHatasi::Bicim},
        {"5,-1", TutarHatasi::Bicim},
        {"-1.500", TutarHatasi::Bicim},
        {"92233720368547758,07", kEnBuyuk},
        {"92233720368547758,08", TutarHatasi::Aralik},
        {"92233720368547759", TutarHatasi::Aralik},
        {"-92233720368547759", TutarHatasi::Aralik},
        {"9223372036854775807", TutarHatasi::Aralik},
        {"9223372036854775808", TutarHatasi::Bicim},
        {"99999999999999999999", TutarHatasi::Bicim},
    };
    for (const auto& d : durumlar) EXPECT_EQ(tutar_ayristir(d.girdi), d.beklenen) << d.girdi;
}

TEST(Tutar, Yazi) {
    struct Durum {
        Kurus tutar;
        const char* beklenen_insan;
        const char* beklenen_onizleme;
    };
    // Amounts between -99 and -1 have a whole part of 0, which carries no sign, so the minus must
    // be written separately. kEnKucuk has no positive counterpart in 64 bits, so plain negation
    // cannot produce its digits.
    const Durum durumlar[] = {
        {0, "0,00", "0.00"},
        {5, "0,05", "0.05"},
        {-5, "-0,05", "-0.05"},
        {-1, "-0,01", "-0.01"},
        {99, "0,99", "0.99"},
        {100, "1,00", "1.00"},
        {123456, "1.234,56", "1234.56"},
        {100000000, "1.000.000,00", "1000000.00"},
        {-123456789, "-1.234.567,89", "-1234567.89"},
        {123456789012, "1.234.567.890,12", "1234567890.12"},
        {kEnKucuk, "-92.233.720.368.547.758,08", "-92233720368547758.08"},
        {kEnBuyuk, "92.233.720.368.547.758,07", "92233720368547758.07"},
    };
    for (const auto& d : durumlar) {
        EXPECT_EQ(tutar::tutar_yazi(d.tutar), d.beklenen_insan) << d.tutar;
        EXPECT_EQ(fis_yapisi::kurus_yazi(d.tutar), d.beklenen_onizleme) << d.tutar;
    }
}

TEST(Tutar, Oranla) {
    struct Durum {
        std::int64_t a, b, c;
        Sonuc<std::int64_t, KuralHatasi> beklenen;
    };
    // The result is a * b / c to the nearest whole: 11800 * 20 / 120 is 1966.67, hence 1967. The
    // divisor is checked first, so -5 over 0 reports BolenSifir rather than Negatif, and a
    // negative divisor gets the same error.
    const Durum durumlar[] = {
        {1, 1, 2, std::int64_t{1}},  // one half rounds up
        {1, 1, 3, std::int64_t{0}},
        {2, 1, 3, std::int64_t{1}},
        {5, 0, 7, std::int64_t{0}},
        {11800, 20, 120, std::int64_t{1967}},
        {kEnBuyuk, kEnBuyuk, kEnBuyuk, kEnBuyuk},  // exact in 128 bits
        {-5, 1, 0, hata(KuralHatasi::BolenSifir)},
        {5, 1, -3, hata(KuralHatasi::BolenSifir)},
        {-5, 1, 1, hata(KuralHatasi::Tutar(TutarHatasi::Negatif))},
        {5, -1, 1, hata(KuralHatasi::Tutar(TutarHatasi::Negatif))},
        {kEnBuyuk, 2, 1, hata(KuralHatasi::Tutar(TutarHatasi::Aralik))},
    };
    for (const auto& d : durumlar)
        EXPECT_EQ(tutar::oranla(d.a, d.b, d.c), d.beklenen) << d.a << " " << d.b << " " << d.c;
}

TEST(Tutar, KdvAyir) {
    using Cift = std::pair<Kurus, Kurus>;
    struct Durum {
        Kurus brut;
        std::int64_t oran;
        Sonuc<Cift, DovizHatasi> beklenen;
        // Compared for error rows alone; the empty texts of the successful rows are never looked
        // at.
        const char* metin;
    };
    // Rates count tenths of a percent, so 180 is 18%: 11800 * 1000 / 1180 gives 10000 net and 1800
    // VAT. Rounded parts still add up to the gross, as 83 + 17 = 100. A rate of -1000 makes the
    // divisor 1000 + rate zero, and kEnBuyuk as a rate pushes that sum past 64 bits.
    const Durum durumlar[] = {
        {11800, 180, Cift{10000, 1800}, ""},
        {100, 200, Cift{83, 17}, ""},
        {0, 200, Cift{0, 0}, ""},
        {-1, 200, hata(DovizHatasi::Kural(KuralHatasi::Tutar(TutarHatasi::Negatif))),
         "kural hatası: tutar hatası: tutar negatif olamaz"},
        {100, -1000, hata(DovizHatasi::Kural(KuralHatasi::BolenSifir)), "kural hatası: bölen sıfır"},
        {100, kEnBuyuk, hata(DovizHatasi::KurGecersiz), "kur geçersiz"},
    };
    for (const auto& d : durumlar) {
        const auto r = tutar::kdv_ayir(d.brut, d.oran);
        EXPECT_EQ(r, d.beklenen) << d.brut << " " << d.oran;
        if (!r.tamam()) {
            EXPECT_EQ(r.hata().metin(), d.metin);
        }
    }
}

// Results outside the 64-bit range stick at the nearer end instead of wrapping. Opposite extremes
// do not clamp, as kUst + kAlt is exactly -1. For products the signs of both factors choose the
// end: kUst * -2 stops at kAlt, while kAlt * -1 would be one above kUst and stops there.
TEST(Tutar, DoygunIslemler) {
    constexpr std::int64_t kUst = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kAlt = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(tutar::doygun_topla(2, 3), 5);
    EXPECT_EQ(tutar::doygun_topla(kUst, 1), kUst);
    EXPECT_EQ(tutar::doygun_topla(kAlt, -1), kAlt);
    EXPECT_EQ(tutar::doygun_topla(kUst, kAlt), -1);
    EXPECT_EQ(tutar::doygun_carp(18'500'000, 80), 1'480'000'000);
    EXPECT_EQ(tutar::doygun_carp(kUst, 2), kUst);
    EXPECT_EQ(tutar::doygun_carp(kUst, -2), kAlt);
    EXPECT_EQ(tutar::doygun_carp(kAlt, -1), kUst);
}

}  // namespace
}  // namespace tolva::domain

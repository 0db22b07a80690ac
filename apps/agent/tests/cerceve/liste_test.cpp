/*
 * Checks the two steps from a list request to a page: liste_sorgusu_al parses the query string
 * into optional fields, then sayfalama turns raw page and size into bounded values and an offset.
 * Limits belong to the second step, so the parser lets a size of -5 through.
 */
#include "cerceve/liste.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace tolva;

namespace {

ajan::Istek sorgulu(const char* sorgu) {
    ajan::Istek i;
    i.yontem = "GET";
    i.sorgu = sorgu;
    return i;
}

TEST(ListeSorgusu, Okuma) {
    // The unknown x may repeat, unlike durum below, and %2B2 decodes to +2, read as 2.
    const auto s = ajan::liste_sorgusu_al(sorgulu("durum=Haz%C4%B1r,,Kontrol+gerekli&firma=(firmas%C4%B1z)&x=1&x=2"
                                                  "&sirala=dosya_adi&yon=artan&sayfa=%2B2&boyut=-5&arama="));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->durum, "Hazır,,Kontrol gerekli");
    EXPECT_EQ(s->firma, "(firmasız)");
    EXPECT_EQ(s->arama, "");
    EXPECT_EQ(s->tur, std::nullopt);
    EXPECT_EQ(s->sirala, "dosya_adi");
    EXPECT_EQ(s->yon, "artan");
    EXPECT_EQ(s->sayfa, 2);
    EXPECT_EQ(s->boyut, -5);

    for (const char* bozuk : {"durum=a&durum=b", "sayfa=x", "boyut=", "sayfa=1.5", "boyut=99999999999999999999"}) {
        const auto r = ajan::liste_sorgusu_al(sorgulu(bozuk));
        ASSERT_FALSE(r) << bozuk;
        EXPECT_EQ(r.hata().durum, 400) << bozuk;
    }
    EXPECT_EQ(ajan::liste_sorgusu_alani("boyut"), 7u);
    EXPECT_EQ(ajan::liste_sorgusu_alani("alan"), std::nullopt);
}

TEST(ListeSorgusu, Sayfalama) {
    constexpr auto kEnBuyuk = std::numeric_limits<std::int64_t>::max();
    struct Durum {
        std::optional<std::int64_t> sayfa, boyut;
        std::int64_t beklenen_sayfa, beklenen_boyut, ofset;
    };
    // Page 3 of 20 starts at (3 - 1) * 20 = 40. Size is held to 1..200, and an offset that would
    // overflow stops at the largest int64.
    const Durum durumlar[] = {
        {std::nullopt, std::nullopt, 1, 50, 0}, {0, 0, 1, 1, 0},        {-3, 1000, 1, 200, 0},
        {3, 20, 3, 20, 40},                     {kEnBuyuk, 200, kEnBuyuk, 200, kEnBuyuk},
    };
    for (const auto& d : durumlar) {
        ajan::ListeSorgusu s;
        s.sayfa = d.sayfa;
        s.boyut = d.boyut;
        const auto p = ajan::sayfalama(s);
        EXPECT_EQ(p.sayfa, d.beklenen_sayfa);
        EXPECT_EQ(p.boyut, d.beklenen_boyut);
        EXPECT_EQ(p.ofset, d.ofset);
    }
}

}  // namespace

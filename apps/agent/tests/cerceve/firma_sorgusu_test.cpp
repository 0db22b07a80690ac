/*
 * Checks how the firma field is read from a request's query string: missing, empty and
 * percent-encoded values, and the 400 refusal when the field comes twice. Each case wraps the
 * string in a GET request with sorgulu and passes it to firma_sorgusu.
 */
#include "cerceve/firma_sorgusu.hpp"

#include <gtest/gtest.h>

using tolva::ajan::FirmaSorgusu;
using tolva::ajan::firma_sorgusu;

namespace {

tolva::ajan::Istek sorgulu(std::string sorgu) {
    tolva::ajan::Istek i;
    i.yontem = "GET";
    i.sorgu = std::move(sorgu);
    return i;
}

TEST(FirmaSorgusu, Okuma) {
    struct Durum {
        const char* sorgu;
        std::optional<std::string> beklenen;
    };
    const Durum durumlar[] = {
        {"", std::nullopt},
        {"sayfa=2", std::nullopt},
        {"firma=ABC&tur=x", "ABC"},
        {"x=1&firma=ABC", "ABC"},
        {"firma=", ""},
        {"firma", ""},
        {"firma=A%2DB+C%C4%B0", "A-B Cİ"},
    };
    for (const auto& d : durumlar) {
        auto s = firma_sorgusu(sorgulu(d.sorgu));
        ASSERT_TRUE(s) << d.sorgu;
        EXPECT_EQ(*s, FirmaSorgusu{d.beklenen}) << d.sorgu;
    }
}

TEST(FirmaSorgusu, IkinciFirmaCerceveninReddi) {
    // The second string repeats the field with empty values around another field, so a repeat
    // counts by name, whatever the values are.
    for (const char* sorgu : {"firma=A&firma=B", "firma=&x=1&firma="}) {
        auto s = firma_sorgusu(sorgulu(sorgu));
        ASSERT_FALSE(s) << sorgu;
        EXPECT_EQ(s.hata().durum, 400);
        EXPECT_EQ(s.hata().icerik_turu, "text/plain; charset=utf-8");
        EXPECT_EQ(s.hata().govde, "Failed to deserialize query string: duplicate field `firma`");
    }
}

}  // namespace

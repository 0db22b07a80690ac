#include "tolva/ortak/base64.hpp"

#include <gtest/gtest.h>

namespace b64 = tolva::base64;

TEST(Base64, KodlamaVeGeriDonus) {
    struct Durum { std::string bayt, standart, url; };
    const Durum durumlar[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {std::string("\xfb\xff\xfe", 3), "+//+", "-__-"},
    };
    for (const auto& d : durumlar) {
        EXPECT_EQ(b64::kodla(d.bayt), d.standart);
        EXPECT_EQ(b64::url_kodla(d.bayt), d.url);
        EXPECT_EQ(b64::coz(d.standart), d.bayt) << d.standart;
        EXPECT_EQ(b64::url_coz(d.url), d.bayt) << d.url;
    }
    std::string hepsi;
    for (int i = 0; i < 256; ++i) hepsi += static_cast<char>(i);
    EXPECT_EQ(b64::coz(b64::kodla(hepsi)), hepsi);
    EXPECT_EQ(b64::url_coz(b64::url_kodla(hepsi)), hepsi);
}

TEST(Base64, KatiCozmeReddeder) {
    const char* standart_red[] = {
        "Zg",        // padding missing
        "Zg=",       // padding short
        "Zg===",     // padding long
        "Z===",      // one symbol before padding
        "====",
        "Zh==",      // unused bits not zero
        "Zm9=",      // unused bits not zero
        "Zm=v",      // padding inside
        "Zm9v Yg==", "Zm9v\nYg==", " Zm9v", "Zm9v ",  // white space
        "Zm9-", "Zm9_", "Zm9*",                        // not in the standard alphabet
        "Zm9vY",
    };
    for (const char* m : standart_red) EXPECT_FALSE(b64::coz(m).has_value()) << m;

    const char* url_red[] = {"Z", "Zh", "Zm9", "Zg=", "Zm+v", "Zm/v", "Zm9v\n", "Zg==="};
    for (const char* m : url_red) EXPECT_FALSE(b64::url_coz(m).has_value()) << m;
    // Canonical padding is accepted in the url-safe form.
    EXPECT_EQ(b64::url_coz("Zg=="), "f");
    EXPECT_EQ(b64::url_coz("Zm8="), "fo");
}

/*
 * Sets one environment variable to each table value and expects the same bytes back, or none when
 * it is unset or not valid UTF-8.
 */
#include "tolva/ortak/ortam.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

TEST(Ortam, GecersizUnicodeEksikSayilir) {
    struct Durum { const char* deger; std::optional<std::string> beklenen; };
    const Durum durumlar[] = {
        {"", ""},
        {" D:\\veri ", " D:\\veri "},  // unchanged, not trimmed
        {"çalışma", "çalışma"},
        {"a\xff", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& d : durumlar) {
        // A null entry removes the variable, while an empty string sets it and must read as
        // present.
        if (d.deger) setenv("TOLVA_ORTAK_DENEME", d.deger, 1); else unsetenv("TOLVA_ORTAK_DENEME");
        EXPECT_EQ(tolva::ortam::oku("TOLVA_ORTAK_DENEME"), d.beklenen) << (d.deger ? d.deger : "(yok)");
    }
    unsetenv("TOLVA_ORTAK_DENEME");
}

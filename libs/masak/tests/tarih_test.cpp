/*
 * Pins the date helpers at the edges of what they accept, from parsing and fixed-width digits to
 * zero-padded writing and day numbers counted from 1970-01-01.
 */
#include "tolva/masak/tarih.hpp"

#include <gtest/gtest.h>

namespace tolva::masak {
namespace {

TEST(MasakTarih, TarihCoz) {
    struct Durum {
        const char* metin;
        std::optional<MasakTarihi> beklenen;
    };
    // Years 1900 to 2200 pass, both ends included. Surrounding space or tab is dropped, but each
    // field needs its full width, so 2025-1-5 gives nullopt although it names a real day.
    const Durum durumlar[] = {
        {"2024-02-29", MasakTarihi{2024, 2, 29}},
        {" 2026-10-07\t", MasakTarihi{2026, 10, 7}},
        {"1900-01-01", MasakTarihi{1900, 1, 1}},
        {"2200-12-31", MasakTarihi{2200, 12, 31}},
        {"2000-02-29", MasakTarihi{2000, 2, 29}},  // divisible by 400
        {"2025-02-29", std::nullopt},
        {"1900-02-29", std::nullopt},              // divisible by 100
        {"2025-04-31", std::nullopt},
        {"2025-2-28", std::nullopt},
        {"2025-1-5", std::nullopt},
        {"1899-12-31", std::nullopt},
        {"2201-01-01", std::nullopt},
        {"2025-00-10", std::nullopt},
        {"2025-13-01", std::nullopt},
        {"2025-01-00", std::nullopt},
        {"+202-01-01", std::nullopt},
        {"2025-01-01-", std::nullopt},
        {"2025/01/01", std::nullopt},
        {"20250101", std::nullopt},
        {"", std::nullopt},
        {"٢٠٢٥-01-01", std::nullopt},  // non-ASCII digits
    };
    for (const auto& d : durumlar) EXPECT_EQ(tarih::tarih_coz(d.metin), d.beklenen) << d.metin;
}

TEST(MasakTarih, SabitRakamVeYazim) {
    EXPECT_EQ(tarih::sabit_rakam_coz("07", 2), 7u);
    EXPECT_EQ(tarih::sabit_rakam_coz("7", 2), std::nullopt);
    // Two characters long, so the width alone would let it through; the sign must be refused as a
    // non-digit.
    EXPECT_EQ(tarih::sabit_rakam_coz("-7", 2), std::nullopt);
    EXPECT_EQ(tarih::tarih_yaz({1900, 1, 5}), "1900-01-05");
    EXPECT_EQ(tarih::tarih_yaz({2026, 12, 31}), "2026-12-31");
}

TEST(MasakTarih, GunNumarasiFarki) {
    EXPECT_EQ(tarih::gun_numarasi({1970, 1, 1}), 0);
    EXPECT_EQ(tarih::gun_numarasi({2025, 1, 31}) - tarih::gun_numarasi({2025, 1, 1}), 30);
    EXPECT_EQ(tarih::gun_numarasi({2024, 3, 1}) - tarih::gun_numarasi({2024, 2, 28}), 2);
    // 301 years × 365 = 109865, plus 73 leap days (1900, 2100 and 2200 have none), less 1 because
    // the difference leaves out one end.
    EXPECT_EQ(tarih::gun_numarasi({2200, 12, 31}) - tarih::gun_numarasi({1900, 1, 1}), 109937);
}

}  // namespace
}  // namespace tolva::masak

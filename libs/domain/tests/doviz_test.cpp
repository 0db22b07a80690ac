/*
 * Checks the currency rules: reading a currency code, reading an exchange rate as a fixed-point
 * integer, and stepping back to the previous business day. Each test runs a table that pairs an
 * input with either a value or an error, so one comparison covers success and failure alike.
 */
#include "tolva/domain/doviz.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tolva::domain {
namespace {

using namespace doviz;

// Case and surrounding blanks are ignored. The lira spellings get an error of their own, while
// other malformed codes share DovizCinsiGecersiz.
TEST(Doviz, CinsOkuma) {
    struct Durum { const char* girdi; Sonuc<DovizCinsi, DovizHatasi> beklenen; };
    const Durum durumlar[] = {
        {"usd", DovizCinsi::Usd()},
        {"  Usd \t", DovizCinsi::Usd()},
        {"eur", DovizCinsi::Eur()},
        {"gbp", DovizCinsi::Diger({'G', 'B', 'P'})},
        {"tl", DovizHatasi::TlDovizDegil},
        {"TRY", DovizHatasi::TlDovizDegil},
        {"try", DovizHatasi::TlDovizDegil},
        {"US$", DovizHatasi::DovizCinsiGecersiz},
        {"EURO", DovizHatasi::DovizCinsiGecersiz},
        {"E1R", DovizHatasi::DovizCinsiGecersiz},
        {"ÜSD", DovizHatasi::DovizCinsiGecersiz},
        {"", DovizHatasi::DovizCinsiGecersiz},
    };
    for (const auto& d : durumlar) EXPECT_EQ(doviz_cinsi_ayristir(d.girdi), d.beklenen) << d.girdi;
    EXPECT_EQ(doviz_kodu(*doviz_cinsi_ayristir(" gbp ")), "GBP");
    EXPECT_EQ(doviz_kodu(DovizCinsi::Eur()), "EUR");
}

// A rate is held in millionths, so 38,5 becomes 38500000. Once a comma is present it is the
// decimal mark and dots are dropped: "1,234.56" reads as 1,23456 and gives 1234560. Without a
// comma a single dot is the decimal mark, which is why "1.234.567" fails. The largest rate is the
// int64 maximum, and zero is refused.
TEST(Doviz, KurOkuma) {
    struct Durum { const char* girdi; Sonuc<Kur, DovizHatasi> beklenen; };
    const Durum durumlar[] = {
        {"38,5", Kur{38500000}},
        {"38.5", Kur{38500000}},
        {" 1.234,56 ", Kur{1234560000}},
        {"38.123456", Kur{38123456}},
        {"38.", Kur{38000000}},
        {"0,000001", Kur{1}},
        {"1,234.56", Kur{1234560}},
        {"9223372036854,775807", Kur{9223372036854775807}},
        {"9223372036854,775808", DovizHatasi::KurGecersiz},
        {"99999999999999999999", DovizHatasi::KurGecersiz},
        {"38.1234567", DovizHatasi::KurGecersiz},
        {"1.234.567", DovizHatasi::KurGecersiz},
        {",5", DovizHatasi::KurGecersiz},
        {".5", DovizHatasi::KurGecersiz},
        {"0", DovizHatasi::KurGecersiz},
        {"0,0", DovizHatasi::KurGecersiz},
        {"-5", DovizHatasi::KurGecersiz},
        {"+5", DovizHatasi::KurGecersiz},
        {"38 ,5", DovizHatasi::KurGecersiz},
        {"", DovizHatasi::KurGecersiz},
        {"   ", DovizHatasi::KurGecersiz},
    };
    for (const auto& d : durumlar) EXPECT_EQ(kur_ayristir(d.girdi), d.beklenen) << d.girdi;
}

TEST(Doviz, OncekiIsGunu) {
    using T = Tarih;
    struct Durum { T tarih; std::vector<T> tatiller; Sonuc<T, DovizHatasi> beklenen; };
    // With 1 to 30 March all holidays, a search from 31 March must give up before it reaches 29
    // February, a working Thursday 31 days back.
    std::vector<T> otuz_gun;
    for (int g = 1; g <= 30; ++g) otuz_gun.push_back(T{2024, 3, static_cast<std::uint8_t>(g)});
    const Durum durumlar[] = {
        {T{2024, 1, 8}, {}, T{2024, 1, 5}},                 // Monday -> Friday
        {T{2024, 1, 7}, {}, T{2024, 1, 5}},                 // Sunday -> Friday
        {T{2024, 1, 5}, {}, T{2024, 1, 4}},                 // the day itself is never returned
        {T{2024, 1, 2}, {T{2024, 1, 1}}, T{2023, 12, 29}},  // across the year, holiday skipped
        {T{2024, 3, 1}, {}, T{2024, 2, 29}},                // leap day
        {T{2023, 3, 1}, {}, T{2023, 2, 28}},
        {T{1990, 1, 2}, {}, T{1990, 1, 1}},
        {T{1990, 1, 1}, {}, DovizHatasi::Tarih(TarihHatasi::Gecersiz)},
        {T{2024, 3, 31}, otuz_gun, DovizHatasi::KurBulunamadi},
    };
    // Month and day are cast to int because a std::uint8_t would be streamed as a character.
    for (const auto& d : durumlar)
        EXPECT_EQ(onceki_is_gunu(d.tarih, d.tatiller), d.beklenen)
            << d.tarih.yil << "-" << int(d.tarih.ay) << "-" << int(d.tarih.gun);
}

}  // namespace
}  // namespace tolva::domain

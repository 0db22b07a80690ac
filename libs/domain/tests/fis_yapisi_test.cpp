/*
 * Checks the building blocks of an accounting voucher: making debit and credit lines, testing that
 * they balance, and turning them into a preview with formatted amounts. Also covers reading and
 * writing dates, VAT rates and the shortening of descriptions. Amounts are integers in hundredths,
 * and failures come back as error values that the tables compare directly.
 */
#include "tolva/domain/fis_yapisi.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace tolva::domain {
namespace {

using namespace fis_yapisi;

constexpr Kurus kEnBuyuk = std::numeric_limits<Kurus>::max();

// Fills the line directly and skips borc_satiri and alacak_satiri, so tests can make lines with
// both sides filled or both zero.
FisSatiri satir(const char* kod, Kurus borc, Kurus alacak) {
    return FisSatiri{HesapKodu{kod, std::nullopt}, "", borc, alacak};
}

// The two sides treat zero differently: a zero debit line can be built, while a zero credit is an
// error. A negative credit is accepted.
TEST(FisYapisi, SatirKurucular) {
    const HesapKodu h{"100", std::nullopt};
    EXPECT_EQ(borc_satiri(h, 0, "x"), (FisSatiri{h, "x", 0, 0}));
    EXPECT_EQ(alacak_satiri(h, 0, "x"), hata(FisHatasi::IkisiSifir));
    EXPECT_EQ(alacak_satiri(h, -5, "x"), (FisSatiri{h, "x", 0, -5}));

    std::vector<FisSatiri> v;
    // Adding a zero debit leaves the list as it was. A zero credit is still appended, so the fault
    // is not lost but shows up later in denge_denetle.
    borc_satiri_ekle(v, h, 0, "b");
    EXPECT_TRUE(v.empty());
    alacak_satiri_ekle(v, h, 0, "a");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(denge_denetle(v), hata(FisHatasi::IkisiSifir));
}

TEST(FisYapisi, DengeDenetimi) {
    struct Durum {
        const char* ad;
        std::vector<FisSatiri> satirlar;
        Sonuc<void, FisHatasi> beklenen;
    };
    // Lines are checked in order before the totals, so the first faulty line decides the error. A
    // negative amount counts as filled and enters the sum with its sign: -5 + 15 = 10 balances the
    // credit of 10.
    const Durum durumlar[] = {
        {"bos", {}, hata(FisHatasi::SatirYok)},
        {"dengeli", {satir("100", 100, 0), satir("320", 0, 100)}, Tamam{}},
        {"iki taraf dolu", {satir("100", 100, 100)}, hata(FisHatasi::IkisiDolu)},
        {"ilk kusurlu satir karar verir",
         {satir("100", 0, 0), satir("100", 5, 5)}, hata(FisHatasi::IkisiSifir)},
        {"ilk kusurlu satir karar verir 2",
         {satir("100", 5, 5), satir("100", 0, 0)}, hata(FisHatasi::IkisiDolu)},
        {"dengesiz", {satir("100", 100, 0), satir("320", 0, 99)}, hata(FisHatasi::Dengesiz)},
        {"eksi borc alacak satiri sayilir",
         {satir("100", -5, 10), satir("320", 15, 0)}, Tamam{}},
        // Saturated sums would read MAX = MAX here; the exact sums differ.
        {"tasmada dengesiz",
         {satir("100", kEnBuyuk, 0), satir("100", kEnBuyuk, 0), satir("320", 0, kEnBuyuk)},
         hata(FisHatasi::Dengesiz)},
    };
    for (const auto& d : durumlar) EXPECT_EQ(denge_denetle(d.satirlar), d.beklenen) << d.ad;

    const std::vector<FisSatiri> buyuk = {satir("100", kEnBuyuk, 0), satir("100", kEnBuyuk, 0)};
    // The total helper stops at the largest value instead of wrapping. Two totals that both
    // reached the limit can therefore look equal, so they cannot stand in for the balance check.
    EXPECT_EQ(borc_toplami(buyuk), kEnBuyuk);
    EXPECT_EQ(alacak_toplami(buyuk), 0);
    EXPECT_EQ(borc_toplami({}), 0);
}

TEST(FisYapisi, Onizleme) {
    std::vector<FisSatiri> v = {satir("77008001", 1050, 0), satir("32001", 0, 1050)};
    // Set by hand because satir leaves the description empty. The second line keeps the empty one
    // to show that it passes through.
    v[0].aciklama = "gider";
    auto o = onizleme_olustur(v, "2024-01-05", "Fatura A1");
    ASSERT_TRUE(o.tamam());
    const FisOnizleme beklenen{"2024-01-05", "Fatura A1",
                               {{"770 08 001", "10.50", "0.00", "gider"},
                                {"320 01", "0.00", "10.50", ""}},
                               "10.50", "10.50", false};
    EXPECT_EQ(*o, beklenen);

    // The preview accepts a line with both sides zero, which denge_denetle would refuse. Only the
    // exact code 999 raises the flag, so 99901 does not, although it starts with the same digits.
    v.push_back(satir("999", 0, 0));
    EXPECT_TRUE(onizleme_olustur(v, "", "")->bilinmeyen_hesap);  // zero line still shown
    v.back() = satir("99901", 0, 0);
    EXPECT_FALSE(onizleme_olustur(v, "", "")->bilinmeyen_hesap);
    EXPECT_EQ(bilinmeyen_satir_sayisi(v), 0u);

    EXPECT_EQ(onizleme_olustur({}, "", ""), hata(OnizlemeHatasi::BosFis));
    // Replaces the zero line with a debit of 1, which makes the totals 1051 against 1050.
    v.back() = satir("100", 1, 0);
    EXPECT_EQ(onizleme_olustur(v, "", ""), hata(OnizlemeHatasi::Dengesiz));
    EXPECT_EQ(metin(OnizlemeHatasi::Dengesiz), "Dengesiz");
}

// Parts may have blanks around them, leading zeros or a single digit, but there must be exactly
// three, made of digits only. Years run from 1990 to 2100. 2000 is a leap year because 400 divides
// it, and 2100 is not. A number too large for an integer is an error like the others.
TEST(FisYapisi, TarihOkuma) {
    struct Durum {
        const char* girdi;
        Sonuc<Tarih, TarihHatasi> beklenen;
    };
    const auto G = TarihHatasi::Gecersiz;
    const Durum durumlar[] = {
        {"2024-02-29", Tarih{2024, 2, 29}},
        {"2000-02-29", Tarih{2000, 2, 29}},
        {"2024-1-5", Tarih{2024, 1, 5}},
        {"02024-001-05", Tarih{2024, 1, 5}},
        {" 2024 - 01 - 05 ", Tarih{2024, 1, 5}},
        {"1990-01-01", Tarih{1990, 1, 1}},
        {"2100-12-31", Tarih{2100, 12, 31}},
        {"2023-02-29", G},
        {"2100-02-29", G},
        {"1989-12-31", G},
        {"2101-01-01", G},
        {"2024-04-31", G},
        {"2024-13-01", G},
        {"2024-00-10", G},
        {"2024-01-00", G},
        {"2024-01", G},
        {"2024-01-01-01", G},
        {"+2024-01-01", G},
        {"2024-O1-01", G},
        {"2024--01", G},
        {"99999999999999999999-01-01", G},
        {"", G},
    };
    for (const auto& d : durumlar) EXPECT_EQ(tarih_ayristir(d.girdi), d.beklenen) << d.girdi;
    EXPECT_EQ(tarih_yazi(Tarih{2024, 1, 5}), "05.01.2024");
}

TEST(FisYapisi, KdvOranlariVeAciklama) {
    // Rates are listed in thousandths, so 20 percent is 200. The loop ties the two accessors
    // together by the factor of ten.
    const std::pair<KdvOrani, std::int64_t> oranlar[] = {
        {KdvOrani::Yuzde0, 0},   {KdvOrani::Yuzde1, 10},   {KdvOrani::Yuzde8, 80},
        {KdvOrani::Yuzde10, 100}, {KdvOrani::Yuzde18, 180}, {KdvOrani::Yuzde20, 200},
    };
    for (auto [o, binde] : oranlar) {
        EXPECT_EQ(kdv_orani_binde(o), binde);
        EXPECT_EQ(kdv_orani_yuzde(o) * 10, binde);
    }

    const std::string elli(50, 'a');
    struct Durum {
        std::string girdi;
        std::string beklenen;
    };
    // The limit is 50 characters, not bytes: 49 letters plus İ take 51 bytes in UTF-8 and are kept
    // whole. Trailing blanks are removed after the cut, so 48 letters, a space and a no-break
    // space shrink to 48. Leading blanks stay and count towards the limit.
    const Durum durumlar[] = {
        {std::string(60, 'x'), std::string(50, 'x')},
        {elli + "   sonra", elli},
        {"  kisa  ", "  kisa"},
        {std::string(49, 'a') + "İ" + "bc", std::string(49, 'a') + "İ"},
        {std::string(48, 'a') + " \u00A0" + "b", std::string(48, 'a')},
    };
    for (const auto& d : durumlar) EXPECT_EQ(aciklama_kisalt(d.girdi), d.beklenen) << d.girdi;
}

}  // namespace
}  // namespace tolva::domain

/*
 * Checks the readers that turn user text into periods, declaration kinds, dates and amounts,
 * together with their trimming and digit helpers. Most cases sit in tables that compare either the
 * value or the exact Turkish message, so the order in which a reader tests its input is fixed here
 * as well.
 */
#include "tolva/kontrol/tarih_donem.hpp"
#include "tolva/kontrol/girdi_metni.hpp"

#include <gtest/gtest.h>

namespace tolva::kontrol::tarih_donem {
namespace {

using SD = Sonuc<Donem, std::string>;

TEST(TarihDonem, DonemOkuma) {
    struct Durum {
        const char* girdi;
        SD beklenen;
    };
    // Outer blanks and a plus sign before either number are accepted, a blank inside is not. The
    // year is judged before the month, so "0-13" reports the year. Month 13 reads as a number and
    // fails the range, while 256 already counts as unreadable.
    const Durum durumlar[] = {
        {"2025-03", Donem{2025, 3}},
        {" 2025-3 ", Donem{2025, 3}},
        {"+2025-+03", Donem{2025, 3}},
        {"2025-03-01", hata(std::string("dönem YYYY-AA biçiminde olmalı: 2025-03-01"))},
        {"202503", hata(std::string("dönem YYYY-AA biçiminde olmalı: 202503"))},
        {"0-03", hata(std::string("dönem yılı geçersiz: 0-03"))},
        {"2025-13", hata(std::string("dönem ayı geçersiz: 2025-13"))},
        {"0-13", hata(std::string("dönem yılı geçersiz: 0-13"))},
        {"x-1", hata(std::string("dönem yılı okunamadı: x-1"))},
        {"2025- 1", hata(std::string("dönem ayı okunamadı: 2025- 1"))},
        {"2025-256", hata(std::string("dönem ayı okunamadı: 2025-256"))},
        {"", hata(std::string("dönem YYYY-AA biçiminde olmalı: "))},
    };
    for (const auto& d : durumlar) EXPECT_EQ(donem_coz(d.girdi), d.beklenen) << d.girdi;
}

TEST(TarihDonem, BeyannameDonemi) {
    struct Durum {
        BeyannameTuru tur;
        const char* girdi;
        SD beklenen;
    };
    using B = BeyannameTuru;
    // The kind decides the form of the text and the meaning of the second number: for Gecici it is
    // the quarter, so "2025-q3" gives 3, and for Kurumlar it is fixed at 1. Unlike a plain month,
    // the quarter may have blanks around it, and year 0 passes.
    const Durum durumlar[] = {
        {B::Gecici, "2025-q3", Donem{2025, 3}},
        {B::Gecici, "2025- Q1 ", Donem{2025, 1}},
        {B::Gecici, "0-Q1", Donem{0, 1}},
        {B::Gecici, "2025-Q5", hata(std::string("çeyrek 1 ile 4 arasında olmalı: 2025-Q5"))},
        {B::Gecici, "2025-3", hata(std::string("geçici vergi dönemi Q ile başlamalı: 2025-3"))},
        {B::Gecici, "2025-Qx", hata(std::string("çeyrek okunamadı: 2025-Qx"))},
        {B::Gecici, "2025", hata(std::string("geçici vergi dönemi YYYY-Q1..Q4 biçiminde olmalı: 2025"))},
        {B::Kurumlar, " 2025 ", Donem{2025, 1}},
        {B::Kurumlar, "2025-03", hata(std::string("dönem yılı okunamadı: 2025-03"))},
        {B::Kurumlar, "10000", hata(std::string("dönem yılı geçersiz: 10000"))},
        {B::Kdv1, "2025-3", Donem{2025, 3}},
    };
    for (const auto& d : durumlar) EXPECT_EQ(beyanname_donemi_coz(d.tur, d.girdi), d.beklenen) << d.girdi;
}

TEST(TarihDonem, TurVeTarih) {
    EXPECT_EQ(*beyanname_turu_coz(" KDV1 "), BeyannameTuru::Kdv1);
    EXPECT_EQ(*beyanname_turu_coz("MUHSGK"), BeyannameTuru::Muhsgk);
    EXPECT_EQ(beyanname_turu_coz("kdv 1").hata(), "beyanname türü bilinmiyor: kdv 1");
    EXPECT_EQ(beyanname_turu_coz("kdv3").hata(), "beyanname türü bilinmiyor: kdv3");
    EXPECT_EQ(beyanname_turu_metni(BeyannameTuru::Kurumlar), "kurumlar");

    struct Durum {
        const char* girdi;
        const char* beklenen;  // the date text, or the message
    };
    // Shape is tested first, then each number, then the calendar: "2025-1-" has three pieces and
    // so fails on its empty day, not on its shape. Short years are padded to four digits.
    const Durum durumlar[] = {
        {"2024-02-29", "2024-02-29"},
        {" 2025-3-5 ", "2025-03-05"},
        {"999-1-1", "0999-01-01"},
        {"2025-02-29", "tarih geçersiz: 2025-02-29"},
        {"2025-02-30", "tarih geçersiz: 2025-02-30"},
        {"2025/02/01", "tarih YYYY-AA-GG biçiminde olmalı: 2025/02/01"},
        {"y-1-1", "yıl okunamadı: y-1-1"},
        {"2025-x-1", "ay okunamadı: 2025-x-1"},
        {"2025-1-", "gün okunamadı: 2025-1-"},
    };
    for (const auto& d : durumlar) {
        const auto t = tarih_coz(d.girdi);
        EXPECT_EQ(t ? tarih_metni(*t) : t.hata(), d.beklenen) << d.girdi;
    }
}

TEST(TarihDonem, FirmaAnahtari) {
    EXPECT_EQ(metni_kirp("  ab1 \t"), "AB1");
    EXPECT_EQ(metni_kirp("istanbul"), "ISTANBUL");  // general mapping, not Turkish
    EXPECT_EQ(metni_kirp("şirket"), "ŞIRKET");
    EXPECT_EQ(metni_kirp(""), "");
}

TEST(GirdiMetni, Yardimcilar) {
    EXPECT_EQ(*girdi::adli_tutar_coz("matrah", "1.000,00"), 100000);
    EXPECT_EQ(girdi::adli_tutar_coz("kdv satırı matrah", "-5").hata(), "kdv satırı matrah: tutar okunamadı (-5)");
    // The message quotes the text as given, with its blanks.
    EXPECT_EQ(girdi::adli_tutar_coz("x", " a ").hata(), "x: tutar okunamadı ( a )");
    // One decimal digit means tenths: 12,5 is 12 whole units and 50 kuruş, so 1250.
    EXPECT_EQ(girdi::tutar_kurus_veya_sifir("12,5"), 1250);
    // Unreadable text gives 0, which a caller cannot tell from a real zero.
    EXPECT_EQ(girdi::tutar_kurus_veya_sifir("abc"), 0);
    // Only ASCII digits are kept, so the Arabic-Indic digit at the end is dropped.
    EXPECT_EQ(girdi::yalniz_rakamlar("770 08-001٣"), "77008001");
    EXPECT_EQ(girdi::varsayilan_sifir(), "0");
}

}  // namespace
}  // namespace tolva::kontrol::tarih_donem

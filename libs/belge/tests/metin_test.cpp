/*
 * Checks how invoice fields are read from OCR text, from single amounts up to a built invoice.
 * Text runs through ocr_metnini_duzenle, then metinden_alanlari_oku, and metinden_fatura_kur turns
 * the fields into an invoice; the noisy sample takes that whole path, while the tables enter at
 * the field reader or a helper. Amounts are compared in kuruş, so 1.180,00 is 118000, and
 * std::nullopt marks a field that must stay unread. Table rows carry their input as the failure
 * message.
 */
#include "tolva/belge/metin.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

namespace b = tolva::belge;
using tolva::belge::Kurus;

// A file that can't be opened gives an empty string, not an error, so a wrong TOLVA_TEST_VERI
// shows up as failed field checks in the caller. Binary mode keeps line ends as stored.
std::string dosya(const std::string& ad) {
    std::ifstream f(std::string(TOLVA_TEST_VERI) + "/" + ad, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(MetinAlanlari, FaturaNoVeVkn) {
    struct Durum {
        const char* metin;
        std::optional<std::string> no, vkn;
    };
    // Look-alike letters count as digits, so l23456789O is the ten-digit 1234567890, while 123 456
    // 7890 is refused because spaces break the run. A label may be misread too, N0 for No.
    const Durum durumlar[] = {
        {"Fatura No: ABC2024000000123", "ABC2024000000123", std::nullopt},
        {"Fatura No: #12\nSeri No: XYZ999", std::nullopt, std::nullopt},  // later labels are not tried
        {"FATIRA N0: X99", "X99", std::nullopt},
        {"Fatura No:\n  #GIB2024:  devamı", "GIB2024", std::nullopt},
        {"VKN: 1234567890", std::nullopt, "1234567890"},
        {"VKN: 123 456 7890", std::nullopt, std::nullopt},
        {"VKN: l23456789O", std::nullopt, "1234567890"},
        {"Vergi No: 12345678901 TCKN: 1111111111", std::nullopt, "12345678901"},
    };
    for (const auto& d : durumlar) {
        const auto m = b::metinden_alanlari_oku(d.metin);
        EXPECT_EQ(m.fatura_no, d.no) << d.metin;
        EXPECT_EQ(m.vkn, d.vkn) << d.metin;
    }
}

TEST(MetinAlanlari, Tarih) {
    struct Durum {
        const char* metin;
        std::optional<std::string> tarih;
    };
    const Durum durumlar[] = {
        {"Tarih: 03/07/24", "2024-07-03"},
        {"Tarih: 2024-13-01", std::nullopt},
        {"Tarih 12 03 2024", std::nullopt},
        {"Tarih: 31.02.2024", std::nullopt},  // no such day
        {"Tarih: 29.02.2024", "2024-02-29"},
        {"Tarih: 29.02.2023", std::nullopt},
        {"Tarih: 31.04.2024", std::nullopt},
        {"Tarih: 31.12.2024", "2024-12-31"},
        {"Fatura Tarihi: 2024-03-O5", "2024-03-05"},
        {"Düzenleme Tarihi: 1999-01-01\nBelge Tarihi: 05.01.2024", "2024-01-05"},
    };
    for (const auto& d : durumlar) EXPECT_EQ(b::metinden_alanlari_oku(d.metin).tarih, d.tarih) << d.metin;

    EXPECT_EQ(b::tarih_normallestir("15/1/2025 saat 10:00"), "2025-01-15");
    EXPECT_EQ(b::tarih_normallestir("1.2.2024.5"), std::nullopt);  // four pieces
    // Two-digit years get 20 in front, so 99 becomes 2099, while a written-out 1999 is refused.
    EXPECT_EQ(b::tarih_normallestir("31.12.99"), "2099-12-31");
    EXPECT_EQ(b::tarih_normallestir("31.12.1999"), std::nullopt);
}

TEST(MetinAlanlari, Tutarlar) {
    struct Durum {
        const char* metin;
        std::optional<Kurus> matrah, kdv, toplam;
    };
    // VAT lines naming different rates add up, 100,00 at %10 and 80,00 at %8 giving 18000; the
    // same label twice without a rate gives 10000, not the sum. Of several bare toplam lines the
    // last one counts. Fields that disagree are still reported as read: 100,00 + 20,00 beside a
    // total of 150,00.
    const Durum durumlar[] = {
        {"Matrah 1.000,00\nToplam KDV (%20): 200,00\nGenel Toplam 1.200,00", 100000, 20000, 120000},
        {"Matrah: 1.000,00\nHesaplanan KDV %10: 100,00\nHesaplanan KDV %8: 80,00\nGenel Toplam: 1.180,00",
         100000, 18000, 118000},
        {"Matrah: 1.000,00\nHesaplanan KDV: 100,00\nHesaplanan KDV: 80,00\nGenel Toplam: 1.100,00",
         100000, 10000, 110000},
        {"toplam 5,00\ntoplam 7,00\ntoplam 9,00", std::nullopt, std::nullopt, 900},
        {"KDV: 18,00\nGenel Toplam: 118,00\nKDV Matrahı: 100,00", 10000, 1800, 11800},
        {"Genel Toplam 1O.5OO,OO", std::nullopt, std::nullopt, 1050000},
        {"Matrah 100,00\nToplam KDV 20,00\nGenel Toplam 150,00", 10000, 2000, 15000},
        // A rate is never the VAT, whether OCR kept its sign or bent it.
        {"Mal Hizmet Toplam Tutarı: 2.500,00 TL\nHesaplanan KDV (%20): 500,00 TL\nVergiler Dahil Toplam Tutar: "
         "3.000,00 TL",
         250000, 50000, 300000},
        {"Mal Hizmet Toplam Tutarı: 2.500,00 TL\nHesaplanan KDV (9620): 500,00 TL\nVergiler Dahil Toplam Tutar: "
         "3.000,00 TL",
         250000, 50000, 300000},
        {"Matrah: 2.500,00\nHesaplanan KDV (520): 500,00\nGenel Toplam: 3.000,00", 250000, 50000, 300000},
        {"Matrah: 2.500,00\nHesaplanan KDV (20)\nGenel Toplam: 3.000,00", 250000, std::nullopt, 300000},
    };
    for (const auto& d : durumlar) {
        const auto m = b::metinden_alanlari_oku(d.metin);
        EXPECT_EQ(m.matrah, d.matrah) << d.metin;
        EXPECT_EQ(m.kdv, d.kdv) << d.metin;
        EXPECT_EQ(m.toplam, d.toplam) << d.metin;
    }
}

TEST(MetinAlanlari, OcrGurultuluFatura) {
    const std::string ham = dosya("metin/ocr_fatura.txt");
    const std::string temiz = b::ocr_metnini_duzenle(ham);
    const auto m = b::metinden_alanlari_oku(temiz);
    EXPECT_EQ(m.fatura_no, "ABC2024000000042");
    EXPECT_EQ(m.tarih, "2024-03-05");
    EXPECT_EQ(m.vkn, "1234567890");
    EXPECT_EQ(m.matrah, 1050000);
    EXPECT_EQ(m.kdv, 210000);
    EXPECT_EQ(m.toplam, 1260000);
    // Counts characters, not bytes: Ş takes two bytes in UTF-8, so this string has three.
    EXPECT_EQ(b::metinden_alanlari_oku("Şu").uzunluk, 2u);

    // The second argument, here a file name, becomes satici. matrah is required: the copy without
    // it below builds no invoice.
    const auto f = b::metinden_fatura_kur(m, "fatura.pdf");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->satici, "fatura.pdf");
    EXPECT_EQ(f->satici_vkn, "1234567890");
    EXPECT_EQ(f->kdv, 210000);
    EXPECT_TRUE(f->kalemler.empty());
    EXPECT_FALSE(f->ettn);

    auto eksik = m;
    eksik.matrah.reset();
    EXPECT_FALSE(b::metinden_fatura_kur(eksik, "x"));
}

TEST(Metin, RakamOnarimiVeTutar) {
    struct Durum {
        const char* girdi;
        const char* beklenen;
    };
    // Look-alike letters turn into digits where the word looks numeric: Il.SB has a separator and
    // becomes 11.58, oO has neither digit nor separator and stays. E is stricter, 0 beside the
    // comma in 1.2E,34 but a letter in 1E5.
    const Durum onarim[] = {
        {"toplam KDV", "toplam KDV"}, {"1O.5OO,OO", "10.500,00"}, {"S0O", "500"},
        {"Il.SB", "11.58"},           {"oO", "oO"},               {"12/5", "12,5"},
        {"1E5", "1E5"},               {"1.2E,34", "1.20,34"},     {"Ağrı 3l", "Ağrı 31"},
    };
    for (const auto& d : onarim) EXPECT_EQ(b::rakamlari_duzelt(d.girdi), d.beklenen) << d.girdi;

    struct TutarDurumu {
        const char* girdi;
        std::optional<Kurus> beklenen;
    };
    // 12.345 gives nothing, since three digits after a dot are a thousands group, not kuruş. A
    // minus sign touching the number refuses it; with a space between, the amount is read.
    const TutarDurumu tutarlar[] = {
        {"(%20): 200,00", 20000}, {"KDV %20 200,00", 20000}, {"1.234,56 TL", 123456},
        {"12.345", std::nullopt}, {"yok", std::nullopt},     {"(%18 1.000,00", 100000},
        {"-1.200,00", std::nullopt}, {"Toplam -1.200,00 TL", std::nullopt}, {"- 1.200,00", 120000},
        // Bracketed numbers without a decimal mark are rates OCR bent; a bracketed amount stays.
        {"(9620): 500,00 TL", 50000}, {"(W20) 500,00", 50000}, {"(320)", std::nullopt}, {"(18)", std::nullopt},
        {"(500,00)", 50000}, {"(1.250,00)", 125000},
    };
    for (const auto& d : tutarlar) EXPECT_EQ(b::metinden_tutar(d.girdi), d.beklenen) << d.girdi;
}

TEST(Metin, DuzenlemeVeSozcukler) {
    // A line ending in a colon takes up the line right below it, but a blank line keeps them
    // apart. The gap after a comma is closed before two digits, not before three, so 1, 234 stays.
    EXPECT_EQ(b::ocr_metnini_duzenle("Fatura No:\r\n  A1  \nTarih:\n\nTutar 1.234, 56  \n"),
              "Fatura No: A1\nTarih:\n\nTutar 1.234,56");
    EXPECT_EQ(b::ocr_metnini_duzenle("1, 234 ve 12, 5O0"), "1, 234 ve 12, 5O0");
    EXPECT_EQ(b::ascii_katla("ÇĞİIıÖŞÜûÂáX"), "cgiiiosuuaax");
    // Works the opposite way to rakamlari_duzelt: 0 becomes o, 1 and | become i, 5 becomes s and 8
    // becomes b.
    EXPECT_EQ(b::rakamlari_harfe_cevir("T0PLAM 1|58"), "ToPLAM iisb");
    EXPECT_EQ(b::etiket_degerleri("kdv 1\nhesaplanan kdv: 2\nkdv", "kdv"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(b::etiket_degeri("Toplam 1\nToplam 2", "toplam", true), "2");
    // A value runs to the end of its line, so later labels on the line repeat its tail.
    EXPECT_EQ(b::etiket_tutarlari("KDV 1,00 KDV x KDV 3,00", "kdv"), (std::vector<Kurus>{100, 300, 300}));
    EXPECT_EQ(b::tutar_sozcugu_bul("ADET 3 x 12,50* TL"), "12,50");
    EXPECT_EQ(b::tutar_sozcugu_bul("yalnız 3 adet"), std::nullopt);
    EXPECT_EQ(b::pozitif_tutar_bul("0,00 ara *15,75"), 1575);
    EXPECT_EQ(b::dolu_satirlar(" a \n\n \r\nb\r\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(b::rakamsi_mi(U'E'));
    EXPECT_FALSE(b::rakamsi_degil(U'l'));
    EXPECT_TRUE(b::rakamsi_degil(U'e'));
    EXPECT_TRUE(b::ayrac_mi(U';'));
    EXPECT_TRUE(b::ayrac_mi(U'\u00A0'));
}

}  // namespace

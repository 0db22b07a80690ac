// The image reader's pure parts: how field-OCR results are merged into the text fields, the
// old-path switch and the extensions it takes.
#include <cstdlib>

#include <gtest/gtest.h>

#include "belge_isle/gorsel.hpp"
#include "ortak/yardimci.hpp"

using namespace tolva;
using belge::MetinAlanlari;
using belge_isle::alanlari_birlestir;
using ocr::AlanOcrSonucu;
using Opt = std::optional<std::string>;
using Liste = std::vector<std::string>;

namespace {

MetinAlanlari metin_alanlari(Opt no, Opt tarih, Opt vkn, std::optional<belge::Kurus> m, std::optional<belge::Kurus> k,
                             std::optional<belge::Kurus> t) {
    MetinAlanlari a;
    a.fatura_no = std::move(no);
    a.tarih = std::move(tarih);
    a.vkn = std::move(vkn);
    a.matrah = m;
    a.kdv = k;
    a.toplam = t;
    return a;
}

TEST(GorselBirlestirme, MetinAlanlari) {
    struct Durum {
        const char* ad;
        Opt eski, yeni;
        bool degistirilebilir;
        Opt beklenen;
        bool degisti;
    };
    const Durum durumlar[] = {
        {"boş alan dolar", std::nullopt, " X1 ", false, " X1 ", true},
        {"izinsiz değişmez", "A", "B", false, "A", false},
        {"izinle değişir", "A", "B", true, "B", true},
        {"aynısı kayıt değil", "A", "A", true, "A", false},
        {"boşluk yok sayılır", "A", "  ", true, "A", false},
        {"yok yok sayılır", "A", std::nullopt, true, "A", false},
    };
    for (const auto& d : durumlar) {
        Opt alan = d.eski;
        EXPECT_EQ(belge_isle::alan_metin_yaz(alan, d.yeni, d.degistirilebilir), d.degisti) << d.ad;
        EXPECT_EQ(alan, d.beklenen) << d.ad;
    }
    std::optional<belge::Kurus> t;
    EXPECT_FALSE(belge_isle::alan_tutar_yaz(t, -5));
    EXPECT_TRUE(belge_isle::alan_tutar_yaz(t, 0));
    EXPECT_FALSE(belge_isle::alan_tutar_yaz(t, 7));
    EXPECT_EQ(t, 0);
}

TEST(GorselBirlestirme, AlanOcrSonucuTablosu) {
    const MetinAlanlari f = metin_alanlari("ABC2026000000001", "2026-03-15", "1234567891", 100000, 20000, 120000);
    const MetinAlanlari bos = metin_alanlari(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt);
    struct Durum {
        const char* ad;
        MetinAlanlari f;
        AlanOcrSonucu o;
        MetinAlanlari beklenen;
        Liste duzeltilen;
    };
    const Durum durumlar[] = {
        {"hiçbir şey değişmez", f, {100000, 20000, 120000, "ABC2026000000001", "2026-03-15", std::nullopt}, f, {}},
        {"16 karakterlik no, biçimli tarih, geçerli VKN değiştirir",
         f,
         {std::nullopt, std::nullopt, std::nullopt, "XYZ2026000000009", "2026-03-16", "1234567890"},
         metin_alanlari("XYZ2026000000009", "2026-03-16", "1234567890", 100000, 20000, 120000),
         {"fatura_no", "tarih", "satici_vkn"}},
        {"başka biçim yalnız boşu doldurur",
         f,
         {std::nullopt, std::nullopt, std::nullopt, "xyz2026000000009", "16.03.2026", "1234567899"},
         f,
         {}},
        {"başka biçim boş alanı doldurur",
         bos,
         {std::nullopt, std::nullopt, std::nullopt, "XY-12", "16.03.2026", "1234567899"},
         metin_alanlari("XY-12", "16.03.2026", "1234567899", std::nullopt, std::nullopt, std::nullopt),
         {"fatura_no", "tarih", "satici_vkn"}},
        {"denetimi geçen tutarlar üçünü de değiştirir",
         metin_alanlari("N", "2026-03-15", std::nullopt, 100000, 20000, 170000),
         {100000, 20000, 120000, std::nullopt, std::nullopt, std::nullopt},
         metin_alanlari("N", "2026-03-15", std::nullopt, 100000, 20000, 120000),
         {"matrah", "kdv", "toplam"}},
        {"tutmayan tutarlar yalnız boşu doldurur",
         metin_alanlari("N", "2026-03-15", std::nullopt, 100000, std::nullopt, std::nullopt),
         {90000, 20000, 170000, std::nullopt, std::nullopt, std::nullopt},
         metin_alanlari("N", "2026-03-15", std::nullopt, 100000, 20000, 170000),
         {"kdv", "toplam"}},
        {"sıfır matrah denemeye girmez, negatif doldurmaz",
         bos,
         {0, -1, 0, std::nullopt, std::nullopt, std::nullopt},
         metin_alanlari(std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt, 0),
         {"matrah", "toplam"}},
    };
    for (const auto& d : durumlar) {
        const auto b = alanlari_birlestir(d.f, d.o);
        EXPECT_EQ(b.alanlar, d.beklenen) << d.ad;
        EXPECT_EQ(b.duzeltilen, d.duzeltilen) << d.ad;
    }
}

TEST(GorselBirlestirme, EskiYolVeUzantilar) {
    struct Durum {
        const char* deger;
        bool eski;
    };
    for (const Durum& d : {Durum{" TRUE ", true}, Durum{"Evet", true}, Durum{"1", true}, Durum{"0", false},
                           Durum{"yes", false}, Durum{"", false}}) {
        test::OrtamDegiskeni e("TOLVA_OCR_ESKI", d.deger);
        EXPECT_EQ(belge_isle::eski_ocr_yolu_mu(), d.eski) << d.deger;
    }
    test::OrtamDegiskeni e("TOLVA_OCR_ESKI", nullptr);
    EXPECT_FALSE(belge_isle::eski_ocr_yolu_mu());
    for (const char* ad : {"a.JPG", "b.jpeg", "c.png", "d.webp", "e.tif", "f.TIFF", "g.bmp"})
        EXPECT_TRUE(belge_isle::gorsel_mi(ad)) << ad;
    for (const char* ad : {"a.pdf", "b.heic", "png", "c.png.txt"}) EXPECT_FALSE(belge_isle::gorsel_mi(ad)) << ad;
}

}  // namespace

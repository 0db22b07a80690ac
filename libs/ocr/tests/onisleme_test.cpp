#include "tolva/ocr/onisleme.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "ocr_test_ortak.hpp"

namespace fs = std::filesystem;
using namespace tolva::ocr;
using namespace tolva::ocr::onisleme;
using namespace tolva::ocr::test;

namespace {

GriGoruntu fixture(const char* ad) {
    auto g = goruntu_coz(veri(ad));
    if (!g) throw std::runtime_error(g.hata().metin());
    return std::move(*g);
}

// Dark horizontal bands `kalinlik` rows high, `aralik` rows apart, across the middle half.
GriGoruntu seritler(std::uint32_t w, std::uint32_t h, std::uint32_t kalinlik, std::uint32_t aralik,
                    std::uint32_t adet) {
    GriGoruntu g(w, h, 255);
    for (std::uint32_t i = 0; i < adet; ++i)
        for (std::uint32_t y = 20 + i * aralik; y < 20 + i * aralik + kalinlik && y < h; ++y)
            for (std::uint32_t x = w / 4; x < 3 * w / 4; ++x) g.at(x, y) = 20;
    return g;
}

TEST(Egim, IkiDereceBulunurVeGeriDonulur) {
    GriGoruntu egik = fixture("fis-egik-2.png");
    EXPECT_NEAR(egim_acisi(egik), 2.0f, 0.1f);
    GriGoruntu duz = fixture("fis-duz.png");
    EXPECT_NEAR(egim_acisi(duz), 0.0f, 0.1f);

    Klasor k;
    auto yol = goruntuyu_hazirla(veri("fis-egik-2.png"), {.egim = true, .olcek = Olcek::Yok}, k.yol());
    ASSERT_TRUE(yol) << yol.hata().metin();
    EXPECT_EQ(*yol, k / "on-isleme.png");
    GriGoruntu duzeltilmis = *goruntu_coz(*yol);
    EXPECT_EQ(duzeltilmis.g, egik.g);
    EXPECT_EQ(duzeltilmis.y, egik.y);
    EXPECT_NEAR(egim_acisi(duzeltilmis), 0.0f, 0.1f);

    // An upright page whose best angle is 0 is left exactly as it was.
    GriGoruntu kopya = duz;
    if (std::abs(egim_acisi(duz)) < 0.02f) {
        egimi_duzelt(kopya);
        EXPECT_EQ(kopya, duz);
    }
}

TEST(Egim, AzNoktaDondurulmez) {
    GriGoruntu g(900, 600, 255);
    for (std::uint32_t i = 0; i < 199; ++i) g.at(100 + i * 3, 100 + i) = 0;  // a steep line, 199 points
    EXPECT_EQ(egim_acisi(g), 0.0f);
    GriGoruntu once = g;
    egimi_duzelt(g);
    EXPECT_EQ(g, once);
}

TEST(Onisleme, Korumalar) {
    // An all-white page goes through every step unchanged.
    GriGoruntu beyaz(300, 200, 255);
    EXPECT_EQ(otsu_esigi(beyaz.p), 128);
    EXPECT_EQ(egim_acisi(beyaz), 0.0f);
    for (auto esikleme : {Esikleme::Yok, Esikleme::Otsu, Esikleme::Uyarlamali})
        EXPECT_EQ(hazirla(beyaz, {.kontrast = true, .egim = true, .esikleme = esikleme, .olcek = Olcek::Yok}),
                  beyaz);

    struct Olcu { std::uint32_t g, y; Olcek olcek; double f; std::uint32_t yeni_g, yeni_y; };
    const Olcu olculer[] = {
        {1000, 1400, Olcek::Standart, 2.0, 2000, 2800},
        {1300, 2000, Olcek::Standart, 1.0, 1300, 2000},
        {1199, 5000, Olcek::Standart, 2.0, 2398, 10000},
        {1000, 1400, Olcek::Yok, 1.0, 1000, 1400},
        {1000, 1400, Olcek::Icerik, 1.0, 1000, 1400},  // no text lines
    };
    for (const auto& o : olculer) {
        GriGoruntu g(o.g, o.y, 200);
        EXPECT_EQ(olcek_katsayisi(g, o.olcek), o.f) << o.g << "×" << o.y;
        olcekle(g, o.olcek);
        EXPECT_EQ(std::pair(g.g, g.y), std::pair(o.yeni_g, o.yeni_y)) << o.g << "×" << o.y;
        EXPECT_EQ(g.p.size(), std::size_t(g.g) * g.y);
    }
    // Doubling would pass the pixel cap: left unscaled.
    GriGoruntu uzun(1199, 50000, 255);
    EXPECT_EQ(olcek_katsayisi(uzun, Olcek::Standart), 2.0);
    olcekle(uzun, Olcek::Standart);
    EXPECT_EQ(std::pair(uzun.g, uzun.y), std::pair(1199u, 50000u));

    struct Yaricap { std::uint32_t g, y, r; };
    for (const auto& d : {Yaricap{300, 200, 8}, Yaricap{2000, 1600, 40}, Yaricap{360, 360, 9}, Yaricap{359, 400, 8},
                          Yaricap{0, 0, 8}})
        EXPECT_EQ(uyarlamali_yaricap(d.g, d.y), d.r) << d.g << "×" << d.y;
}

TEST(Onisleme, IcerikOlcegi) {
    // Lines 17 rows high want 34 / 17 = 2.
    EXPECT_DOUBLE_EQ(olcek_katsayisi(seritler(800, 600, 17, 40, 5), Olcek::Icerik), 2.0);
    // Only two lines: too few to judge.
    EXPECT_DOUBLE_EQ(olcek_katsayisi(seritler(800, 600, 17, 40, 2), Olcek::Icerik), 1.0);
    // The longer side may not pass 9000 pixels.
    EXPECT_DOUBLE_EQ(olcek_katsayisi(seritler(6000, 300, 17, 40, 5), Olcek::Icerik), 1.5);
    // Tall print is never shrunk; small print grows at most three times.
    EXPECT_DOUBLE_EQ(olcek_katsayisi(seritler(800, 900, 60, 80, 5), Olcek::Icerik), 1.0);
    EXPECT_DOUBLE_EQ(olcek_katsayisi(seritler(800, 600, 5, 20, 5), Olcek::Icerik), 3.0);
    // Runs of three rows or fewer are not lines.
    EXPECT_DOUBLE_EQ(olcek_katsayisi(seritler(800, 600, 3, 20, 10), Olcek::Icerik), 1.0);
}

TEST(Onisleme, OtsuVeKontrast) {
    EXPECT_EQ(otsu_esigi({}), 128);
    std::vector<std::uint8_t> iki(100, 50);
    iki.insert(iki.end(), 100, 200);
    EXPECT_EQ(otsu_esigi(iki), 50);  // every level from 50 to 199 splits alike: the first wins

    // Levels 100..150: stretched so that the 1st percentile is 0 and the 99th 255.
    GriGoruntu g(51, 100);
    for (std::uint32_t y = 0; y < 100; ++y)
        for (std::uint32_t x = 0; x < 51; ++x) g.at(x, y) = std::uint8_t(100 + x);
    kontrast_uzat(g);
    EXPECT_EQ(g.at(0, 0), 0);
    EXPECT_EQ(g.at(50, 0), 255);
    EXPECT_EQ(g.at(25, 0), std::uint8_t((25.0f / 50.0f) * 255.0f));
    // Too little spread: unchanged.
    GriGoruntu dar(10, 10, 120);
    for (std::uint32_t x = 0; x < 10; ++x) dar.at(x, 0) = 128;
    GriGoruntu once = dar;
    kontrast_uzat(dar);
    EXPECT_EQ(dar, once);
}

TEST(Onisleme, Esikleme) {
    GriGoruntu soluk = fixture("fis-soluk.png");
    for (auto e : {Esikleme::Otsu, Esikleme::Uyarlamali}) {
        GriGoruntu g = soluk;
        esikle(g, e);
        std::size_t siyah = 0;
        for (auto p : g.p) {
            ASSERT_TRUE(p == 0 || p == 255);
            siyah += p == 0;
        }
        // Ink is a small share of a receipt, but there is some.
        EXPECT_GT(siyah, g.p.size() / 100);
        EXPECT_LT(siyah, g.p.size() / 4);
    }
    // Adaptive: a pixel darker than its window's mean by more than 12 turns black.
    GriGoruntu g(50, 50, 200);
    g.at(25, 25) = 150;
    g.at(10, 10) = 195;
    esikle(g, Esikleme::Uyarlamali);
    EXPECT_EQ(g.at(25, 25), 0);
    EXPECT_EQ(g.at(10, 10), 255);
    EXPECT_EQ(g.at(0, 0), 255);
    // A window mean below 12 makes every pixel white.
    GriGoruntu kara(20, 20, 5);
    esikle(kara, Esikleme::Uyarlamali);
    EXPECT_EQ(kara, GriGoruntu(20, 20, 255));
}

TEST(Onisleme, Lanczos3) {
    GriGoruntu duz(37, 23, 140);
    for (auto [w, h] : {std::pair(74u, 46u), std::pair(19u, 12u), std::pair(1u, 1u), std::pair(100u, 23u)}) {
        GriGoruntu s = lanczos3(duz, w, h);
        ASSERT_EQ(std::pair(s.g, s.y), std::pair(w, h));
        EXPECT_EQ(s, GriGoruntu(w, h, 140)) << w << "×" << h;
    }
    // A sharp edge stays where it was, at twice the scale.
    GriGoruntu kenar(20, 4, 255);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 10; ++x) kenar.at(x, y) = 0;
    GriGoruntu iki = lanczos3(kenar, 40, 8);
    EXPECT_LT(iki.at(17, 3), 40);
    EXPECT_GT(iki.at(22, 3), 215);
    EXPECT_EQ(iki.at(0, 0), 0);
    EXPECT_EQ(iki.at(39, 7), 255);
}

TEST(Onisleme, SiraSabit) {
    // Thresholding comes after scaling: the scaled output holds only black and white.
    GriGoruntu g = fixture("fis-soluk.png");
    GriGoruntu h = hazirla(g, {.kontrast = true, .egim = true, .esikleme = Esikleme::Otsu, .olcek = Olcek::Standart});
    EXPECT_EQ(std::pair(h.g, h.y), std::pair(g.g * 2, g.y * 2));
    for (auto p : h.p) ASSERT_TRUE(p == 0 || p == 255);
    // The skew measure sees the stretched page: on the faint page the two give one result.
    GriGoruntu uzatilmis = g;
    kontrast_uzat(uzatilmis);
    GriGoruntu beklenen = uzatilmis;
    egimi_duzelt(beklenen);
    EXPECT_EQ(hazirla(g, {.kontrast = true, .egim = true, .olcek = Olcek::Yok}), beklenen);
}

TEST(Onisleme, DosyaVeHatalar) {
    Klasor k;
    dosya_yaz(k / "dev.png", png_basligi(20000, 20000));
    dosya_yaz(k / "bozuk.jpg", "\xff\xd8\xff\xe0 bozuk");
    auto dev = goruntuyu_hazirla(k / "dev.png", {}, k.yol());
    ASSERT_FALSE(dev);
    EXPECT_EQ(dev.hata(), OcrHatasi::bicim("görüntü çok büyük (20000×20000 piksel)"));
    auto bozuk = goruntuyu_hazirla(k / "bozuk.jpg", {}, k.yol());
    ASSERT_FALSE(bozuk);
    EXPECT_EQ(bozuk.hata().tur, OcrHatasi::Tur::Bicim);
    EXPECT_FALSE(fs::exists(k / "on-isleme.png"));
    auto yazilamaz = goruntuyu_hazirla(veri("fis-duz.png"), {}, k / "yok");
    ASSERT_FALSE(yazilamaz);
    EXPECT_EQ(yazilamaz.hata().tur, OcrHatasi::Tur::Bicim);

    // The default settings double a receipt-sized image.
    auto yol = goruntuyu_hazirla(veri("fis-duz.png"), {}, k.yol());
    ASSERT_TRUE(yol) << yol.hata().metin();
    GriGoruntu g = *goruntu_coz(*yol);
    GriGoruntu kaynak = fixture("fis-duz.png");
    EXPECT_EQ(std::pair(g.g, g.y), std::pair(kaynak.g * 2, kaynak.y * 2));
}

}  // namespace

/*
 * Pins the payroll arithmetic with exact kuruş results, from the rate and bracket helpers up to
 * whole payslips for 2026. `oran_uygula` and `dilimli_vergi` are tested alone first, because
 * `bordro_hesapla` results depend on their different rounding. Payslip amounts are compared as
 * Turkish formatted text, and failures are compared as complete error values.
 */
#include "tolva/bordro/vergi.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tolva::bordro {
namespace {

using domain::tutar::tutar_yazi;
using Sonuc_ = Sonuc<Kurus, std::string>;

// Rates are in millionths and halves round up: 3,303,000 x 217,500 / 1,000,000 = 718,402.5 becomes
// 718,403. A negative result is refused, but -0.4 rounds to 0 and passes while -0.5 does not.
TEST(OranUygula, YuvarlamaVeTasma) {
    struct Durum {
        Kurus tutar;
        std::int64_t oran;
        Sonuc_ beklenen;
    };
    const Durum durumlar[] = {
        {1, 500'000, Kurus{1}},
        {1, 499'999, Kurus{0}},
        {3'303'000, 217'500, Kurus{718'403}},
        {3'303'000, 7'590, Kurus{25'070}},
        {3'303'000, 140'000, Kurus{462'420}},
        {3'303'000, 10'000, Kurus{33'030}},
        {-1, 400'000, Kurus{0}},  // between -0.5 and 0: 0
        {-1, 500'000, hata(std::string("tutar negatif olamaz"))},
        {std::numeric_limits<Kurus>::max(), 7'590, hata(std::string("oran taştı"))},
        {std::numeric_limits<Kurus>::max(), 1, hata(std::string("oran taştı"))},  // +500000 overflows
    };
    for (const auto& d : durumlar) EXPECT_EQ(oran_uygula(d.tutar, d.oran), d.beklenen) << d.tutar << " " << d.oran;
}

// Bracket tax drops fractions instead of rounding. At 19,000,004 the 4 kuruş above the first limit
// owe 0.8 and add nothing; at 19,000,005 they owe exactly 1. Likewise 15% of 2,807,550 is
// 421,132.5 and gives 421,132.
TEST(DilimliVergi, Tablo2026) {
    const std::span<const VergiDilimi> t(kTablo2026.dilimler);
    const std::pair<Kurus, Kurus> durumlar[] = {
        {0, 0},
        {-5, 0},
        {19'000'000, 2'850'000},
        {19'000'004, 2'850'000},
        {19'000'005, 2'850'001},
        {40'000'000, 7'050'000},
        {150'000'000, 36'750'000},
        {530'000'000, 169'750'000},
        {2'807'550, 421'132},
    };
    for (const auto& [m, v] : durumlar) EXPECT_EQ(dilimli_vergi(t, m), Sonuc_(v)) << m;
    // The bracket product is guarded.
    EXPECT_EQ(dilimli_vergi(t, std::numeric_limits<Kurus>::max()), hata(std::string("oran taştı")));
    // Only bounded brackets: nothing above the last limit.
    const VergiDilimi kapali[] = {{true, 1000, 100}, {true, 2000, 200}};
    EXPECT_EQ(dilimli_vergi(kapali, 1'000'000), Sonuc_(Kurus{300}));
}

// A null pointer means the input field stays absent, which is a different case from the empty or
// blank text some rows use.
struct Beklenen {
    const char* brut;
    const char* onceki;
    const char* tesvik;
    const char* egitim;
    std::int64_t ay;
    // damga, net, isveren_issizlik, isveren_maliyeti, istisna, terkin, destek, toplam
    const char* damga;
    const char* net;
    const char* issizlik;
    const char* maliyet;
    const char* istisna;
    const char* terkin;
    const char* destek;
    const char* toplam;
};

TEST(BordroHesapla, AltinDegerler) {
    // The exemption is the minimum wage's own cumulative tax less that of the month before.
    // January is 15% of 28,075.50, cut to 4,211.32; February is 8,422.65 - 4,211.32 = 4,211.33. In
    // July the running base of 196,528.50 passes the first limit, so the exemption rises to
    // 4,537.75, and in August it lies wholly in the 20% bracket. Rows one and two show that
    // incentives change neither net pay nor employer cost.
    const Beklenen durumlar[] = {
        {"50.000,00", nullptr, nullptr, nullptr, 1, "128,80", "40.207,52", "1.000,00", "61.875,00", "4.211,32", "0,00",
         "0,00", "0,00"},
        {"50.000,00", nullptr, "5746", "doktora", 1, "128,80", "40.207,52", "1.000,00", "61.875,00", "4.211,32",
         "2.055,50", "5.437,50", "7.493,00"},
        {"33.030,00", nullptr, nullptr, nullptr, 1, "0,00", "28.075,50", "660,60", "40.874,63", "4.211,32", "0,00",
         "0,00", "0,00"},
        {"400.000,00", "100.000,00", "ARGE4691", nullptr, 1, "2.785,30", "286.374,96", "5.945,40", "470.601,63",
         "4.211,32", "66.249,24", "32.328,12", "98.577,36"},
        {"50.000,00", "", nullptr, nullptr, 2, "128,80", "40.207,53", "1.000,00", "61.875,00", "4.211,33", "0,00",
         "0,00", "0,00"},
        {"50.000,00", "  ", nullptr, nullptr, 7, "128,80", "40.533,95", "1.000,00", "61.875,00", "4.537,75", "0,00",
         "0,00", "0,00"},
        {"50.000,00", nullptr, nullptr, nullptr, 8, "128,80", "41.611,30", "1.000,00", "61.875,00", "5.615,10", "0,00",
         "0,00", "0,00"},
    };
    for (const auto& d : durumlar) {
        BordroGirdisi g{d.brut, {}, {}, {}, d.ay};
        // The checks are required because a string must not be built from a null pointer.
        if (d.onceki) g.onceki_matrah = d.onceki;
        if (d.tesvik) g.tesvik = d.tesvik;
        if (d.egitim) g.egitim = d.egitim;
        auto s = bordro_hesapla(g);
        ASSERT_TRUE(s) << d.brut << " " << s.hata().mesaj;
        EXPECT_EQ(s->yil, 2026);
        EXPECT_EQ(tutar_yazi(s->damga), d.damga) << d.brut;
        EXPECT_EQ(tutar_yazi(s->net), d.net) << d.brut;
        EXPECT_EQ(tutar_yazi(s->isveren_issizlik), d.issizlik) << d.brut;
        EXPECT_EQ(tutar_yazi(s->isveren_maliyeti), d.maliyet) << d.brut;
        EXPECT_EQ(tutar_yazi(s->asgari_ucret_istisnasi), d.istisna) << d.brut << " ay " << d.ay;
        EXPECT_EQ(tutar_yazi(s->gelir_vergisi_terkini), d.terkin) << d.brut;
        EXPECT_EQ(tutar_yazi(s->isveren_prim_destegi), d.destek) << d.brut;
        EXPECT_EQ(tutar_yazi(s->tesvik_toplam), d.toplam) << d.brut;
    }
}

TEST(BordroHesapla, TavanVeDilimGecisi) {
    BordroGirdisi g{"400.000,00", "100.000,00", "ARGE4691", {}, 1};
    auto s = bordro_hesapla(g);
    ASSERT_TRUE(s);
    // Premiums use the capped base of 297,270.00, but the tax base starts from the full gross:
    // 400,000.00 - 41,617.80 - 2,972.70 = 355,409.50.
    EXPECT_EQ(tutar_yazi(s->sgk_matrahi), "297.270,00");
    EXPECT_EQ(tutar_yazi(s->isci_prim), "41.617,80");
    EXPECT_EQ(tutar_yazi(s->isci_issizlik), "2.972,70");
    EXPECT_EQ(tutar_yazi(s->isveren_prim), "64.656,23");
    EXPECT_EQ(tutar_yazi(s->gelir_vergisi_matrahi), "355.409,50");
    // Tax is the difference of two cumulative amounts: 85,460.56 on 455,409.50 less 15,000.00 on
    // the earlier 100,000.00. Taking off the January exemption of 4,211.32 leaves 66,249.24
    // payable.
    EXPECT_EQ(tutar_yazi(s->gelir_vergisi), "70.460,56");
    EXPECT_EQ(tutar_yazi(s->odenecek_vergi), "66.249,24");
}

TEST(BordroHesapla, Retler) {
    struct Durum {
        BordroGirdisi g;
        const char* mesaj;
    };
    // Zero reads correctly and has its own message, while a minus sign makes the text unreadable.
    // The huge gross also reads correctly and fails only in the arithmetic: 2e15 kuruş times 7,590
    // is about 1.5e19, more than a signed 64-bit integer holds.
    const Durum durumlar[] = {
        {{"0"}, "brüt ücret sıfır olamaz"},
        {{"0,00"}, "brüt ücret sıfır olamaz"},
        {{"-5"}, "brüt tutar okunamadı (ör. 50.000,00)"},
        {{"abc"}, "brüt tutar okunamadı (ör. 50.000,00)"},
        {{"50.000,00", std::string("abc")}, "önceki matrah okunamadı"},
        {{"20.000.000.000.000,00"}, "oran taştı"},
        {{"50.000,00", {}, {}, {}, 0}, "ay 1 ile 12 arasında olmalı"},
        {{"50.000,00", {}, {}, {}, 13}, "ay 1 ile 12 arasında olmalı"},
    };
    for (const auto& d : durumlar) {
        auto s = bordro_hesapla(d.g);
        ASSERT_FALSE(s) << d.g.brut;
        EXPECT_EQ(s.hata(), (BordroHesapHatasi{false, d.mesaj})) << d.g.brut;
    }
}

TEST(BordroHesapla, TesvikVeEgitimMetinleri) {
    // Unknown texts fall back to `Yok` or `Diger` without an error. Case is ignored but spaces are
    // not trimmed, so " 4691" counts as no incentive.
    EXPECT_EQ(tesvik_turu("4692"), TesvikTuru::Yok);
    EXPECT_EQ(tesvik_turu(" 4691"), TesvikTuru::Yok);
    EXPECT_EQ(tesvik_turu("ARGE5746"), TesvikTuru::Kanun5746);
    EXPECT_EQ(egitim_duzeyi("YUKSEK_LISANS"), EgitimDuzeyi::YuksekLisans);
    EXPECT_EQ(egitim_duzeyi("yl"), EgitimDuzeyi::YuksekLisans);
    EXPECT_EQ(egitim_duzeyi("lisans"), EgitimDuzeyi::Diger);
}

}  // namespace
}  // namespace tolva::bordro

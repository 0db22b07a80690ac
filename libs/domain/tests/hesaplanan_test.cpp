/*
 * Checks the splitting of partly non-deductible expenses and the grouping of unknown items by VAT
 * rate. The first test pins which error wins when an item breaks several rules, and the second the
 * rounding of rates and the cases where no grouping is made.
 */
#include "tolva/domain/hesaplanan.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tolva/domain/bilinmeyen_yonetimi.hpp"

namespace tolva::domain {
namespace {

TEST(Hesaplanan, KkegBolmeHatalari) {
    const HesapKodu gider{"77001", std::nullopt};
    const HesapKodu bilinmeyen{"999", std::nullopt};
    constexpr Kurus kBuyuk = std::numeric_limits<Kurus>::max() / 100;
    struct Durum {
        KkegKurali kural;
        HesapKodu hesap;
        Kurus net, kdv;
        KuralHatasi beklenen;
    };
    // The order of the checks differs by rule. Tekel reports the zero amount although the account
    // is 999, because it does not use the item's account, while Binek and Taksi refuse 999. For
    // Binek a zero net is an error even with VAT present, and a hundredth of the integer maximum
    // is already out of range.
    const Durum durumlar[] = {
        {KkegKurali::Binek, bilinmeyen, 100, 20, KuralHatasi::HesapBelirsiz},
        {KkegKurali::Binek, gider, 0, 20, KuralHatasi::TutarSifir},
        {KkegKurali::Binek, gider, kBuyuk, 0, KuralHatasi::Tutar(TutarHatasi::Aralik)},
        {KkegKurali::Binek, gider, 100, -10, KuralHatasi::Tutar(TutarHatasi::Negatif)},
        {KkegKurali::Tekel, bilinmeyen, 0, 0, KuralHatasi::TutarSifir},
        {KkegKurali::Taksi, bilinmeyen, 12000, 0, KuralHatasi::HesapBelirsiz},
        {KkegKurali::Taksi, gider, 0, 0, KuralHatasi::TutarSifir},
        {KkegKurali::Taksi, gider, -12000, 0, KuralHatasi::Tutar(TutarHatasi::Negatif)},
        {KkegKurali::Yok, gider, 100, 0, KuralHatasi::KapsamDisi},
    };
    for (const auto& d : durumlar) {
        auto s = plan::kkeg_bol(PlanKalemi{"x", d.hesap.kod, d.net, d.kdv, d.kural}, d.hesap);
        // Stops the test on an unexpected success, because the next line reads the error.
        ASSERT_FALSE(s) << static_cast<int>(d.kural) << " " << d.net;
        EXPECT_EQ(s.hata(), d.beklenen) << static_cast<int>(d.kural) << " " << d.net;
    }
    // A tobacco item books on the fixed accounts whatever its own account.
    auto tekel = plan::kkeg_bol(PlanKalemi{"x", "999", 0, 500, KkegKurali::Tekel}, bilinmeyen);
    ASSERT_TRUE(tekel);
    EXPECT_EQ(*tekel, (std::vector<FisSatiri>{{HesapKodu{"77008003", std::nullopt}, "tekel KDV KKEG", 500, 0}}));
}

TEST(Hesaplanan, OranlarVeGruplar) {
    EXPECT_EQ(bilinmeyen_yonetimi::yuzde_oran(10000, 2000), 20);
    EXPECT_EQ(bilinmeyen_yonetimi::yuzde_oran(200, 3), 2);   // 1,5 % rounds up
    // A zero net gives rate 0 instead of a division by zero.
    EXPECT_EQ(bilinmeyen_yonetimi::yuzde_oran(0, 100), 0);
    // Fewer than two rates, or a negative group, give no grouping.
    const std::vector<PlanKalemi> tek{{"a", "999", 100, 20}, {"b", "999", 50, 10}};
    // 20 on 100 and 10 on 50 are both 20 percent, so only one rate is found.
    EXPECT_TRUE(bilinmeyen_yonetimi::oran_gruplari(tek, "S").empty());
    const std::vector<PlanKalemi> eksi{{"a", "999", -100, 0}, {"b", "999", 50, 10}};
    EXPECT_TRUE(bilinmeyen_yonetimi::oran_gruplari(eksi, "S").empty());
    const std::vector<PlanKalemi> iki{{"a", "999", 100, 20}, {"b", "999", 0, 10}, {"c", "999", 50, 0}};
    // Lines carry the net sums without VAT, booked on the unknown account. Item b has VAT but no
    // net, so its rate is 0 and it adds nothing to the 50 of item c. Blanks around the label are
    // trimmed.
    EXPECT_EQ(bilinmeyen_yonetimi::oran_gruplari(iki, " S "),
              (std::vector<FisSatiri>{{bilinmeyen_yonetimi::bilinmeyen_hesap(), "S %20", 100, 0},
                                      {bilinmeyen_yonetimi::bilinmeyen_hesap(), "S %0", 50, 0}}));
}

}  // namespace
}  // namespace tolva::domain

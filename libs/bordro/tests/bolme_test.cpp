/*
 * Checks gune_bol, which splits an amount over day counts, with one table of inputs and expected
 * results. In the successful rows the shares add up exactly to the amount, whatever the rounding;
 * the other rows pin the error returned for bad input.
 */
#include "tolva/bordro/bolme.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tolva::bordro::bolme {
namespace {

using domain::Kurus;
using Paylar = std::vector<Kurus>;

TEST(GuneBol, Paylar) {
    struct Durum {
        Kurus tutar;
        std::vector<std::int64_t> gunler;
        Sonuc<Paylar, BordroHatasi> beklenen;
    };
    const auto hatali = [](const char* m) { return hata(bolme_hatasi(m)); };
    const Kurus en_buyuk = std::numeric_limits<Kurus>::max();
    // In the second row each share is 33333.33, so the last one takes the leftover kuruş. The
    // final row fails because the day counts overflow when summed, not because of the amount.
    const Durum durumlar[] = {
        {100000, {10, 20}, Paylar{33333, 66667}},
        {100000, {1, 1, 1}, Paylar{33333, 33333, 33334}},
        {1, {1, 1}, Paylar{1, 0}},
        {3, {1, 1, 1, 1, 1}, Paylar{1, 1, 1, 0, 0}},  // first pass overshoots: largest remainder
        {0, {3, 4}, Paylar{0, 0}},
        {777, {30}, Paylar{777}},
        {en_buyuk, {1, 1}, Paylar{en_buyuk / 2 + 1, en_buyuk / 2}},  // 128-bit products
        {5, {5, 0}, hatali("gün sıfır ya da negatif")},
        {5, {-1}, hatali("gün sıfır ya da negatif")},
        {5, {}, hatali("gün dağılımı boş")},
        {-1, {1}, hatali("bölünecek tutar negatif")},
        {5, {std::numeric_limits<std::int64_t>::max(), 1}, hata(tutar_tasti())},
    };
    for (const auto& d : durumlar) {
        EXPECT_EQ(gune_bol(d.tutar, d.gunler), d.beklenen) << d.tutar << " / " << d.gunler.size();
    }
    EXPECT_EQ(bolme_hatasi("gün dağılımı boş").mesaj, "bölme girdisi geçersiz: gün dağılımı boş");
}

}  // namespace
}  // namespace tolva::bordro::bolme

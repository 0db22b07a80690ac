/*
 * Splits an amount over day counts so that the shares add up to it exactly. The input is checked
 * first, then the shares before the last are rounded to the nearest kuruş and the last one takes
 * what is left. When the rounding has already given out more than the amount, the split starts
 * again from floors and hands out the rest by largest remainder. Both passes take quotient and
 * remainder from the same 128-bit division.
 */
#include "tolva/bordro/bolme.hpp"

#include <limits>

namespace tolva::bordro::bolme {

BordroHatasi bolme_hatasi(std::string metin) {
    return {BordroHatasiTuru::BolmeGecersiz, "bölme girdisi geçersiz: " + metin};
}

namespace {

using domain::Kurus;
using i128 = __int128;

struct Bolum {
    Kurus bolum;
    i128 kalan;
};

// floor(tutar × pay / payda) with its remainder; the quotient must fit 64 bits.
Sonuc<Bolum, BordroHatasi> oranla(Kurus tutar, std::int64_t pay, std::int64_t payda) {
    if (payda < 1) return hata(bolme_hatasi("payda sıfır ya da negatif"));
    if (tutar < 0 || pay < 0) return hata(bolme_hatasi("tutar ya da pay negatif"));
    // Widened before multiplying: two 64-bit factors can leave 64 bits even when the quotient
    // fits.
    const i128 carpim = static_cast<i128>(tutar) * pay;
    const i128 b = carpim / payda;
    if (b > std::numeric_limits<Kurus>::max()) return hata(tutar_tasti());
    return Bolum{static_cast<Kurus>(b), carpim % payda};
}

}  // namespace

Sonuc<std::vector<Kurus>, BordroHatasi> gune_bol(Kurus tutar, std::span<const std::int64_t> gunler) {
    if (tutar < 0) return hata(bolme_hatasi("bölünecek tutar negatif"));
    if (gunler.empty()) return hata(bolme_hatasi("gün dağılımı boş"));
    std::int64_t payda = 0;
    for (auto g : gunler) {
        if (g < 1) return hata(bolme_hatasi("gün sıfır ya da negatif"));
        if (__builtin_add_overflow(payda, g, &payda)) return hata(tutar_tasti());
    }

    std::vector<Kurus> paylar(gunler.size());
    i128 dagitilan = 0;
    for (std::size_t i = 0; i + 1 < gunler.size(); ++i) {
        auto b = oranla(tutar, gunler[i], payda);
        if (!b) return hata(std::move(b).hata());
        i128 pay = b->bolum;
        // Half rounds up: 5 kuruş over days {1, 1} is 2 remainder 1, and 2 × 1 >= 2 makes it 3,
        // leaving 2 for the last share.
        if (2 * b->kalan >= payda) ++pay;
        if (pay > std::numeric_limits<Kurus>::max()) return hata(tutar_tasti());
        paylar[i] = static_cast<Kurus>(pay);
        dagitilan += pay;
    }
    // Negative when the rounded shares overshoot: 2 kuruş over days {1, 1, 1, 1} rounds 0.5 up
    // three times, so 3 are given out and -1 is left.
    const i128 son = static_cast<i128>(tutar) - dagitilan;
    if (son >= 0) {
        paylar.back() = static_cast<Kurus>(son);
        return paylar;
    }

    // Rounding up overshot: floor every share, then hand out the rest by largest remainder.
    std::vector<i128> kalanlar(gunler.size());
    i128 toplam = 0;
    for (std::size_t i = 0; i < gunler.size(); ++i) {
        auto b = oranla(tutar, gunler[i], payda);
        if (!b) return hata(std::move(b).hata());
        paylar[i] = b->bolum;
        kalanlar[i] = b->kalan;
        toplam += b->bolum;
    }
    std::vector<bool> verildi(gunler.size(), false);
    for (i128 artan = static_cast<i128>(tutar) - toplam; artan > 0; --artan) {
        // The strict comparison gives ties to the earlier share, so 2 kuruş over four equal days
        // ends as {1, 1, 0, 0}.
        std::size_t en = gunler.size();
        for (std::size_t i = 0; i < gunler.size(); ++i)
            if (!verildi[i] && (en == gunler.size() || kalanlar[i] > kalanlar[en])) en = i;
        if (en == gunler.size()) break;  // cannot happen: the rest is below the share count
        verildi[en] = true;
        ++paylar[en];
    }
    return paylar;
}

}  // namespace tolva::bordro::bolme

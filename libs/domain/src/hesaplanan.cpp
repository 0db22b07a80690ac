/*
 * Computes debit lines for plan items in two ways. `kkeg_bol` splits a single item by its KKEG
 * rule, while `oran_gruplari` gathers many items into one line per VAT rate on the unknown
 * account. Where an amount is split, one share is rounded and the other is the remainder, so the
 * two always add up to the original. Amounts are whole kuruş. Overflow never wraps silently: the
 * split reports an error, and the grouping falls back to an empty list or a rate of 0.
 */
#include "tolva/domain/hesaplanan.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "tolva/domain/bilinmeyen_yonetimi.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::domain {
namespace {

// Limits against which 128-bit results are tested before they are narrowed to 64 bits.
constexpr Kurus kEnBuyuk = std::numeric_limits<Kurus>::max();
constexpr Kurus kEnKucuk = std::numeric_limits<Kurus>::min();

// 30 % of an amount, rounded half away from zero; none on overflow.
bool otuz_yuzde(Kurus tutar, Kurus& sonuc) {
    Kurus carpim = 0;
    // The product must fit as well as the result, so amounts beyond about 1/300 of the 64-bit
    // range are refused.
    if (__builtin_mul_overflow(tutar, Kurus{300}, &carpim)) return false;
    Kurus yuvarlak = 0;
    // Division truncates toward zero, so half the divisor is added with the sign of the product
    // first. For 5 this gives 1500 + 500 = 2000, hence 2; for -5 it gives -2.
    if (__builtin_add_overflow(carpim, carpim >= 0 ? Kurus{500} : Kurus{-500}, &yuvarlak)) return false;
    sonuc = yuvarlak / 1000;
    return true;
}

// `tutar` − `pay`, which must not be negative.
Sonuc<Kurus, KuralHatasi> kalan(Kurus tutar, Kurus pay) {
    Kurus k = 0;
    if (__builtin_sub_overflow(tutar, pay, &k)) return hata(KuralHatasi::Tutar(TutarHatasi::Aralik));
    // A negative amount ends here in the 30 % split: -100 has a share of -30 and leaves -70.
    if (k < 0) return hata(KuralHatasi::Tutar(TutarHatasi::Negatif));
    return k;
}

// Splits net and VAT separately into 70 % and 30 %, rounding only the 30 % share. A net of 10005
// gives 3002 and leaves 7003; a VAT of 2001 gives 600 and leaves 1401. The four debits therefore
// add up to net plus VAT, 12006.
Sonuc<std::vector<FisSatiri>, KuralHatasi> binek(const PlanKalemi& k, const HesapKodu& hesap) {
    if (bilinmeyen_yonetimi::bilinmeyen_mi(hesap.kod)) return hata(KuralHatasi::HesapBelirsiz);
    if (k.net == 0) return hata(KuralHatasi::TutarSifir);
    Kurus kkeg = 0, kkeg_kdv = 0;
    if (!otuz_yuzde(k.net, kkeg) || !otuz_yuzde(k.kdv, kkeg_kdv))
        return hata(KuralHatasi::Tutar(TutarHatasi::Aralik));
    auto gider = kalan(k.net, kkeg);
    if (!gider) return hata(gider.hata());
    auto kdv = kalan(k.kdv, kkeg_kdv);
    if (!kdv) return hata(kdv.hata());
    // All fixed codes are resolved before a line is built, so a failure returns no partial list.
    // The spaces are for reading only; the parsed code is 77008002.
    auto kkeg_hesabi = hesap::sabit_kod("770 08 002");
    auto indirilecek = hesap::sabit_kod("191");
    auto kkeg_kdv_hesabi = hesap::sabit_kod("770 08 003");
    if (!kkeg_hesabi) return hata(kkeg_hesabi.hata());
    if (!indirilecek) return hata(indirilecek.hata());
    if (!kkeg_kdv_hesabi) return hata(kkeg_kdv_hesabi.hata());

    std::vector<FisSatiri> satirlar;
    fis_yapisi::borc_satiri_ekle(satirlar, hesap, *gider, "binek araç gideri %70");
    fis_yapisi::borc_satiri_ekle(satirlar, *kkeg_hesabi, kkeg, "binek araç gideri %30 KKEG");
    fis_yapisi::borc_satiri_ekle(satirlar, *indirilecek, *kdv, "indirilecek KDV %70");
    fis_yapisi::borc_satiri_ekle(satirlar, *kkeg_kdv_hesabi, kkeg_kdv, "indirilemeyen KDV %30 KKEG");
    return satirlar;
}

// Nothing is split or booked to 191: net and VAT go whole to two fixed 770 accounts, so no account
// has to be passed in.
Sonuc<std::vector<FisSatiri>, KuralHatasi> tekel(const PlanKalemi& k) {
    // Refused only when both amounts are zero; an item with VAT but no net still goes through,
    // unlike in the other two rules.
    if (k.net == 0 && k.kdv == 0) return hata(KuralHatasi::TutarSifir);
    auto gider_hesabi = hesap::sabit_kod("770 08 099");
    auto kdv_hesabi = hesap::sabit_kod("770 08 003");
    if (!gider_hesabi) return hata(gider_hesabi.hata());
    if (!kdv_hesabi) return hata(kdv_hesabi.hata());
    std::vector<FisSatiri> satirlar;
    fis_yapisi::borc_satiri_ekle(satirlar, *gider_hesabi, k.net, "tekel KKEG");
    fis_yapisi::borc_satiri_ekle(satirlar, *kdv_hesabi, k.kdv, "tekel KDV KKEG");
    return satirlar;
}

// Treats `net` as a VAT-inclusive price and does not read the item's own `kdv`. A taxi fare of
// 12000 at 20 % becomes 2000 VAT and 10000 expense.
Sonuc<std::vector<FisSatiri>, KuralHatasi> taksi(const PlanKalemi& k, const HesapKodu& hesap) {
    if (bilinmeyen_yonetimi::bilinmeyen_mi(hesap.kod)) return hata(KuralHatasi::HesapBelirsiz);
    if (k.net == 0) return hata(KuralHatasi::TutarSifir);
    const std::int64_t oran = fis_yapisi::kdv_orani_yuzde(KdvOrani::Yuzde20);
    // Dividing by 100 plus the rate takes out the tax already contained in the price; dividing by
    // 100 would add tax on top of it.
    auto kdv = tutar::oranla(k.net, oran, 100 + oran);
    if (!kdv) return hata(kdv.hata());
    auto gider = kalan(k.net, *kdv);
    if (!gider) return hata(gider.hata());
    auto indirilecek = hesap::sabit_kod("191");
    if (!indirilecek) return hata(indirilecek.hata());
    std::vector<FisSatiri> satirlar;
    fis_yapisi::borc_satiri_ekle(satirlar, hesap, *gider, "taksi gideri matrah");
    fis_yapisi::borc_satiri_ekle(satirlar, *indirilecek, *kdv, "taksi indirilecek KDV %20");
    return satirlar;
}

// The seller name cut so that the rate suffix fits into 50 characters.
std::string grup_aciklamasi(std::string_view satici, std::int64_t oran) {
    const std::string ek = " %" + std::to_string(oran);
    const std::size_t n = unicode::karakter_sayisi(ek);
    const std::string ad = unicode::kirp(satici);
    std::string bas;
    // Keeps the unsigned `50 - n` from wrapping around.
    if (n < 50) {
        std::size_t i = 0;
        // Advances by whole characters while `i` counts bytes, so a multi-byte letter such as ş is
        // never cut in half. The suffix " %20" takes 4 characters and leaves 46 for the name.
        for (std::size_t sayac = 0; sayac < 50 - n && i < ad.size(); ++sayac) unicode::sonraki(ad, i);
        bas = unicode::kirp(std::string_view(ad).substr(0, i));
    }
    return bas + ek;
}

}  // namespace

namespace plan {

// The view refers to a string literal and stays valid without an owner; it is empty for Yok.
std::string_view kkeg_kural_kodu(KkegKurali kural) {
    switch (kural) {
        case KkegKurali::Binek: return "K-028";
        case KkegKurali::Tekel: return "OK-062";
        case KkegKurali::Taksi: return "OK-137";
        case KkegKurali::Yok: break;
    }
    return {};
}

// An item without a rule is answered with KapsamDisi, not with an unsplit line, so the caller has
// to book such items itself. `hesap` has no effect under Tekel.
Sonuc<std::vector<FisSatiri>, KuralHatasi> kkeg_bol(const PlanKalemi& kalem, const HesapKodu& hesap) {
    switch (kalem.kkeg) {
        case KkegKurali::Binek: return binek(kalem, hesap);
        case KkegKurali::Tekel: return tekel(kalem);
        case KkegKurali::Taksi: return taksi(kalem, hesap);
        case KkegKurali::Yok: break;
    }
    return hata(KuralHatasi::KapsamDisi);
}

}  // namespace plan

namespace bilinmeyen_yonetimi {

// VAT as a whole percentage of net, with half of net added for rounding: 199 on 995 gives (19900 +
// 497) / 995 = 20. Net at or below zero gives 0, which also prevents division by zero.
std::int64_t yuzde_oran(Kurus net, Kurus kdv) {
    if (net <= 0) return 0;
    const __int128 oran = (static_cast<__int128>(kdv) * 100 + net / 2) / net;
    // A tiny net under a huge VAT can push the rate past 64 bits; it then counts as rate 0.
    if (oran > kEnBuyuk || oran < kEnKucuk) return 0;
    return static_cast<std::int64_t>(oran);
}

// Sums the nets by rate; VAT serves only to find the rate. Items of 10000 + 2000, 5000 + 500 and
// 3000 + 600 give a line of 13000 for 20 % and one of 5000 for 10 %. An empty result means no
// breakdown was made, as with fewer than two rates.
std::vector<FisSatiri> oran_gruplari(std::span<const PlanKalemi> kalemler, std::string_view satici) {
    __int128 toplam = 0;
    std::map<std::int64_t, Kurus> oranlar;
    for (const auto& k : kalemler) {
        toplam += k.net;
        // A zero net has no usable rate; counted, it would open a false group at rate 0.
        if (k.net == 0) continue;
        Kurus& toplam_oran = oranlar[yuzde_oran(k.net, k.kdv)];
        // Negative nets fall under rate 0 and are accepted only while earlier items of that group
        // cover them; otherwise the whole breakdown is dropped.
        if (__builtin_add_overflow(toplam_oran, k.net, &toplam_oran) || toplam_oran < 0) return {};
    }
    if (oranlar.size() < 2 || toplam > kEnBuyuk || toplam < kEnKucuk) return {};

    std::vector<std::pair<std::int64_t, Kurus>> gruplar(oranlar.begin(), oranlar.end());
    // Largest amount first, and the higher rate first on a tie, so the line order does not depend
    // on the input order.
    std::sort(gruplar.begin(), gruplar.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        return a.first > b.first;
    });

    __int128 gruplar_toplami = 0;
    for (const auto& g : gruplar) gruplar_toplami += g.second;
    const __int128 fark = toplam - gruplar_toplami;
    // One thousandth of the total, but at least 5 kuruş: a total of 200000 allows 200, one of 3000
    // allows 5.
    const __int128 tolerans = std::max<__int128>(5, toplam / 1000);
    if (fark > tolerans || -fark > tolerans) return {};
    const __int128 ilk = gruplar.front().second + fark;
    if (ilk < 0 || ilk > kEnBuyuk) return {};
    gruplar.front().second = static_cast<Kurus>(ilk);

    std::vector<FisSatiri> satirlar;
    for (const auto& [oran, tutar] : gruplar) {
        // Group 0 can cancel out, as with 500 followed by -500; it gets no line although it
        // counted as a rate above.
        if (tutar <= 0) continue;
        satirlar.push_back(fis_yapisi::borc_satiri(bilinmeyen_hesap(), tutar, grup_aciklamasi(satici, oran)));
    }
    return satirlar;
}

}  // namespace bilinmeyen_yonetimi
}  // namespace tolva::domain

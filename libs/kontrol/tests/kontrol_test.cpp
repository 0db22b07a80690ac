/*
 * Exercises the shared building blocks of the checks: amount comparison and arithmetic, dates and
 * working days, filing status, rate and name tables, and ready-made findings. Amounts are integers
 * in kuruş, and many cases sit at the ends of that type, where some functions must report an error
 * and others must stop at the largest value. Most tests walk a table of inputs and expected
 * results, and the date cases build their values through the T helper.
 */
#include "tolva/kontrol/kontrol.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tolva::kontrol {
namespace {

// In text this is 92.233.720.368.547.758,07, the value expected below wherever a result is capped.
constexpr Kurus kEnBuyuk = std::numeric_limits<Kurus>::max();
constexpr Kurus kEnKucuk = std::numeric_limits<Kurus>::min();

// Dereferences the result without a check, so it is meant for dates that exist. Invalid dates go
// through tarih_olustur directly.
KontrolTarihi T(int y, int a, int g) { return *tarih_olustur(y, a, g); }

// Returns the first evidence value stored under alan. The "<yok>" fallback makes a missing field
// show up as a readable mismatch.
std::string kanit(const KontrolBulgusu& b, std::string_view alan) {
    for (const auto& [k, v] : b.kanit)
        if (k == alan) return v;
    return "<yok>";
}

TEST(Kontrol, TutarKarsilastirma) {
    struct Durum {
        Kurus sol, sag;
        const ToleransTuru* tur;
        std::optional<KontrolSiddeti> siddet;  // none: no finding
        const char* mesaj_sonu;
        const char* fark;
    };
    // kKd003 tolerates no difference, so 1 kuruş already gives a finding. kMs006 downgrades a gap
    // of up to 100 kuruş to Bilgi, and 101 gets the severity passed in. In the last row the true
    // gap is 2^63 + 1, which does not fit, so fark is capped at the largest amount.
    const Durum durumlar[] = {
        {100, 100, &kKd003, std::nullopt, "", ""},
        {100, 101, &kKd003, KontrolSiddeti::Uyari, "tutarlar eşit değil", "0,01"},
        {0, 100, &kMs006, KontrolSiddeti::Bilgi, "kuruş farkı", "1,00"},
        {0, 101, &kMs006, KontrolSiddeti::Uyari, "tutarlar eşit değil", "1,01"},
        {kEnKucuk, 1, &kMs006, KontrolSiddeti::Uyari, "tutarlar eşit değil", "92.233.720.368.547.758,07"},
    };
    for (const auto& d : durumlar) {
        const auto b = tutar_karsilastir("X-1", "etiket", d.sol, d.sag, *d.tur, KontrolSiddeti::Uyari);
        ASSERT_EQ(b.has_value(), d.siddet.has_value()) << d.sol << " " << d.sag;
        // A row without a finding ends here, because the checks below dereference b.
        if (!b) continue;
        EXPECT_EQ(b->siddet, *d.siddet);
        EXPECT_EQ(b->mesaj, std::string("etiket: ") + d.mesaj_sonu);
        EXPECT_EQ(kanit(*b, "fark"), d.fark);
        ASSERT_EQ(b->kanit.size(), 4u);
        EXPECT_EQ(b->kanit[0].first, "sol");
        EXPECT_EQ(b->kanit[3].second, d.tur->metin);
    }
    // The shorthand takes no severity argument and reports Hata.
    EXPECT_EQ(tutar_karsilastir_kd003("KD-102", "e", 100, 101)->siddet, KontrolSiddeti::Hata);
}

TEST(Kontrol, CarpBolYuvarla) {
    using S = Sonuc<Kurus, KontrolHatasi>;
    const auto tasma = S(hata(KontrolHatasi::aralik_disinda()));
    struct Durum {
        std::int64_t a, b, c;
        S beklenen;
    };
    // Halves round away from zero: 125 * 18 / 100 is 22.5 and gives 23, and the negative gives
    // -23. 25 * 18 / 100 is 4.5 and gives 5, which rules out rounding to even. kEnBuyuk * 100 /
    // 100 must succeed although the product exceeds 64 bits, so the range test applies to the
    // quotient. kEnKucuk * -1 is one more than the largest value and fails.
    const Durum durumlar[] = {
        {125, 18, 100, Kurus{23}},
        {-125, 18, 100, Kurus{-23}},
        {5, 1, 10, Kurus{1}},
        {4, 1, 10, Kurus{0}},
        {25, 18, 100, Kurus{5}},
        {kEnBuyuk, 100, 100, kEnBuyuk},
        {kEnKucuk, 1, 1, kEnKucuk},
        {kEnKucuk, 10, 10, kEnKucuk},
        {kEnBuyuk, 20, 10, tasma},
        {kEnKucuk, -1, 1, tasma},
        {kEnKucuk, kEnKucuk, 1, tasma},
    };
    for (const auto& d : durumlar) EXPECT_EQ(carp_bol_yuvarla(d.a, d.b, d.c), d.beklenen) << d.a << "*" << d.b << "/" << d.c;
    EXPECT_EQ(hata_yaz(tasma.hata()), "tutar aralık dışında");
}

TEST(Kontrol, ToplamVeFark) {
    EXPECT_EQ(*tutarlari_topla({1, 2, 3}), 6);
    // The final total would fit, but the running sum overflows at the second item, and that alone
    // makes the call fail.
    EXPECT_FALSE(tutarlari_topla({kEnBuyuk, 1, -5}));
    EXPECT_FALSE(tutar_cikar(kEnKucuk, 1));
    EXPECT_EQ(*tutar_cikar(5, 7), -2);
    const std::vector<OzetSatiri> s{{"012", kEnBuyuk, 1}, {"012", 5, 2}, {"302", 7, 8}, {"0120", 1, 1}};
    // Unlike tutarlari_topla, this sum is capped: kEnBuyuk + 5 stays at kEnBuyuk, while the second
    // amounts add up to 3. "0120" must not match "012".
    EXPECT_EQ(ozet_kodu_topla(s, "012"), (std::pair<Kurus, Kurus>(kEnBuyuk, 3)));
    // Of the four rows, the one with code 302 is left out.
    EXPECT_EQ(damga_disi_satirlar(s).size(), 3u);
    EXPECT_EQ(harf_rakam_suz("  TR-1 "), "tr1");
    // Letters outside ASCII are dropped and not transliterated, so "ü" disappears.
    EXPECT_EQ(harf_rakam_suz("Türkiye"), "trkiye");
}

TEST(Kontrol, TarihDogrulama) {
    struct Durum {
        int y, a, g;
        bool gecerli;
    };
    // Covers the leap year rule (1900 is not one, 2000 is), the year range 1 to 9999, and months
    // and days out of range.
    const Durum durumlar[] = {
        {2024, 2, 29, true}, {2025, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
        {0, 1, 1, false},    {10000, 1, 1, false}, {2025, 13, 1, false}, {2025, 4, 31, false},
        {2025, 1, 0, false}, {9999, 12, 31, true},
    };
    for (const auto& d : durumlar) {
        EXPECT_EQ(tarih_olustur(d.y, d.a, d.g).tamam(), d.gecerli) << d.y << "-" << d.a << "-" << d.g;
        EXPECT_EQ(tarih_secenegi(d.y, d.a, d.g).has_value(), d.gecerli);
    }
    // Day 0 is 1970-01-01 and earlier dates are negative.
    EXPECT_EQ(gun_sayisi(T(1970, 1, 1)), 0);
    EXPECT_EQ(gun_sayisi(T(1969, 12, 31)), -1);
    EXPECT_EQ(gun_sayisi(T(2025, 6, 28)), 20267);
    // Weekdays run from 1 for Monday to 7 for Sunday, so this Thursday is 4.
    EXPECT_EQ(hafta_gunu(T(1970, 1, 1)), 4);
    EXPECT_EQ(hafta_gunu(T(2025, 6, 28)), 6);
    EXPECT_EQ(hafta_gunu(T(1, 1, 1)), 1);
    EXPECT_EQ(tarih_yaz(T(2025, 3, 5)), "05.03.2025");
    EXPECT_EQ(ay_ekle(2025, 12, 1), (YilAy{2026, 1}));
    EXPECT_EQ(ay_ekle(2025, 1, -1), (YilAy{2024, 12}));
    // Needs floor division: -13 months from January of year 0 is -2 * 12 + 11, which is December
    // of year -2. Truncation toward zero would give a wrong year and month.
    EXPECT_EQ(ay_ekle(0, 1, -13), (YilAy{-2, 12}));
}

TEST(Kontrol, SonGunVeIsGunu) {
    // The day falls in the month after the period, so December moves into the next year.
    EXPECT_EQ(*son_gun_hesapla(2025, 12, 28), T(2026, 1, 28));
    // Period January with day 30 would mean 30 February, which is refused and not moved to the end
    // of the month.
    EXPECT_EQ(hata_yaz(son_gun_hesapla(2025, 1, 30).hata()), "tarih geçersiz");
    EXPECT_EQ(hata_yaz(son_gun_hesapla(2025, 0, 28).hata()), "dönem geçersiz: ay 0");
    EXPECT_EQ(hata_yaz(son_gun_hesapla(2025, 13, 28).hata()), "dönem geçersiz: ay 13");

    struct Durum {
        KontrolTarihi tarih;
        TatilHaritasi tatiller;
        std::optional<KontrolTarihi> beklenen;
    };
    TatilHaritasi hepsi;  // every day of a year and a bit is a full holiday
    for (auto t = T(2025, 1, 1); t < T(2026, 1, 3);) {
        // In the holiday map false marks a full holiday and true a half day. A half day still
        // counts as a working day.
        hepsi[t] = false;
        const auto y = ay_ekle(t.yil(), t.ay(), 1);
        // Tries the next day of the same month. When that date does not exist, the loop continues
        // on the first of the following month.
        auto s = tarih_secenegi(t.yil(), t.ay(), t.gun() + 1);
        t = s ? *s : T(static_cast<int>(y.yil), y.ay, 1);
    }
    // 2025-06-28 is a Saturday and moves to Monday the 30th, or to 1 July when that Monday is a
    // full holiday. After 9999-12-31 there is no later date to try. With hepsi the first free
    // weekday is 2026-01-05, and the search must give up before reaching it.
    const Durum durumlar[] = {
        {T(2025, 6, 28), {}, T(2025, 6, 30)},
        {T(2025, 6, 28), {{T(2025, 6, 30), false}}, T(2025, 7, 1)},
        {T(2025, 6, 28), {{T(2025, 6, 30), true}}, T(2025, 6, 30)},
        {T(2025, 6, 25), {}, T(2025, 6, 25)},
        {T(9999, 12, 31), {{T(9999, 12, 31), false}}, std::nullopt},
        {T(2025, 1, 1), hepsi, std::nullopt},
    };
    for (const auto& d : durumlar) {
        auto s = is_gunune_kaydir(d.tarih, d.tatiller);
        if (d.beklenen) {
            ASSERT_TRUE(s) << tarih_yaz(d.tarih);
            EXPECT_EQ(*s, *d.beklenen) << tarih_yaz(d.tarih);
        } else {
            ASSERT_FALSE(s) << tarih_yaz(d.tarih);
            EXPECT_EQ(hata_yaz(s.hata()), "tarih geçersiz");
        }
    }
}

TEST(Kontrol, TakipDurumu) {
    const auto bugun = T(2025, 6, 30);
    // The first flag wins: when nothing is expected, the other two flags do not matter.
    EXPECT_EQ(takip_durumu(false, true, true, bugun, bugun), TakipDurumu::Beklenmiyor);
    EXPECT_EQ(takip_durumu(true, true, true, bugun, bugun), TakipDurumu::Tamam);
    EXPECT_EQ(takip_durumu(true, true, false, bugun, bugun), TakipDurumu::Yarim);
    EXPECT_EQ(takip_durumu(true, false, true, bugun, bugun), TakipDurumu::Yarim);
    // The fourth argument is the due date and the fifth the current day. On the due date itself
    // the status is still Bekliyor, and one day later it is Eksik.
    EXPECT_EQ(takip_durumu(true, false, false, bugun, bugun), TakipDurumu::Bekliyor);
    EXPECT_EQ(takip_durumu(true, false, false, bugun, T(2025, 7, 1)), TakipDurumu::Eksik);
}

TEST(Kontrol, Tablolar) {
    // Limits are in kuruş, so 200'000 is 2.000,00. The limit is chosen by invoice date, and a new
    // one applies from its first day: 29 February and 1 March 2024 differ.
    EXPECT_EQ(tevkifat::tevkifat_siniri(T(2024, 2, 29)), 200'000);
    EXPECT_EQ(tevkifat::tevkifat_siniri(T(2024, 3, 1)), 690'000);
    EXPECT_EQ(tevkifat::tevkifat_siniri(T(2021, 6, 30)), 100'000);
    EXPECT_EQ(tevkifat::tevkifat_siniri(T(2026, 1, 1)), 1'200'000);
    // The rate is the number of tenths withheld. Code 601 changes from 3 to 4 on 2021-03-01.
    EXPECT_EQ(tevkifat::yasal_oran(601, T(2021, 2, 28)), 3);
    EXPECT_EQ(tevkifat::yasal_oran(601, T(2021, 3, 1)), 4);
    // The code has a rate on later dates but not on this one, so the answer is no value and not
    // zero.
    EXPECT_EQ(tevkifat::yasal_oran(624, T(2020, 12, 31)), std::nullopt);
    EXPECT_EQ(tevkifat::yasal_oran(627, T(2022, 11, 1)), 5);
    EXPECT_EQ(tevkifat::yasal_oran(617, T(2020, 4, 1)), 7);
    EXPECT_EQ(tevkifat::yasal_oran(699, T(2025, 1, 1)), std::nullopt);
    EXPECT_EQ(ucret_kodu_adi("012"), "Diğer Ücretler ile Ücret Sayılan Ödemeler");
    // Codes are matched as whole text, leading zero included, so "12" and "0120" fall back to the
    // general name.
    EXPECT_EQ(ucret_kodu_adi("12"), "bordro dışı ücret kodu");
    EXPECT_EQ(ucret_kodu_adi("0120"), "bordro dışı ücret kodu");
    EXPECT_TRUE(bordro_disi_kod_mu("519"));
    EXPECT_FALSE(bordro_disi_kod_mu("014"));
    EXPECT_EQ(beyanname_etiketi(BeyannameTuru::Gecici), "GEÇİCİ VERGİ");
    EXPECT_EQ(siddet_adi(KontrolSiddeti::KontrolEdilemedi), "kontrol_edilemedi");
    EXPECT_EQ(siddet_etiketi(KontrolSiddeti::OnayGerekli), "ONAY GEREKLİ");
}

TEST(Kontrol, HazirBulgular) {
    AlisFaturasi f{"A1", "Satıcı", "123", T(2025, 3, 5), kEnBuyuk, 5, 1, "C Fatura XML"};
    const auto b = kv130_bulgusu(f, KontrolSiddeti::Uyari, "m");
    ASSERT_EQ(b.kanit.size(), 6u);
    EXPECT_EQ(b.kanit[0].second, "C Fatura XML");
    EXPECT_EQ(kanit(b, "tarih"), "05.03.2025");
    // The invoice holds the largest amount next to small ones, and kdv_dahil must stay at that
    // maximum and not wrap to a negative number.
    EXPECT_EQ(kanit(b, "kdv_dahil"), "92.233.720.368.547.758,07");
    const auto c = by030_bulgusu("AB1", BeyannameTuru::Kdv1, 2025, 3, T(2025, 4, 28), KontrolSiddeti::Uyari, "m");
    // The month in a period is not zero padded, unlike the month in a date.
    EXPECT_EQ(kanit(c, "donem"), "2025/3");
    EXPECT_EQ(kanit(c, "beyanname"), "KDV1");
    EXPECT_EQ(c.kural_id, "BY-030");
    const auto d = fatura_bulgusu("F1", T(2025, 1, 2), "KD-100", KontrolSiddeti::Bilgi, "m");
    EXPECT_EQ(d.kanit.size(), 2u);
    EXPECT_EQ(kanit(d, "tarih"), "02.01.2025");
}

}  // namespace
}  // namespace tolva::kontrol

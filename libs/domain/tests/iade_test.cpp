/*
 * Runs iade::iade_aynasi and the unknown-account helpers against tables of literal inputs and
 * expected results. A row's Girdi goes through ayna, and the test then compares either the whole
 * line list or the error. Expected lines come from the builders b and a, in the order the result
 * must have: the cari line, the merged revenue lines, then VAT. Rows share no changing state, but
 * a failed ASSERT ends its test and leaves the later rows unrun.
 */
#include "tolva/domain/iade.hpp"
#include "tolva/domain/bilinmeyen_yonetimi.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tolva::domain {
namespace {

HesapKodu kod(const char* k) { return HesapKodu{k, std::nullopt}; }

// The amount fills the first of the two amount members and 0 the other; `a` below does the
// reverse. In an accepted row both sides add up alike, e.g. 2006 against 1500 + 200 + 306.
FisSatiri b(const char* k, Kurus t, const char* a) { return FisSatiri{kod(k), a, t, 0}; }
FisSatiri a(const char* k, Kurus t, const char* ac) { return FisSatiri{kod(k), ac, 0, t}; }

// Rows fill this by position. The last three members share one type, so swapping kdv, toplam and
// net in a row still compiles and tests another case.
struct Girdi {
    const char* cari = "12001";
    std::vector<GelirSatiri> gelirler;
    const char* kdv_hesabi = "39101";
    Kurus kdv = 0;
    Kurus toplam = 0;
    Kurus net = 0;
};

Sonuc<AynaFisi, KuralHatasi> ayna(const Girdi& g) {
    return iade::iade_aynasi(7, kod(g.cari), g.gelirler, kod(g.kdv_hesabi), g.kdv, g.toplam, g.net);
}

TEST(Iade, AynaFisi) {
    const std::vector<GelirSatiri> gelir = {{kod("60001"), 1000}, {kod("60001"), 500}, {kod("60101"), 200}};
    // Equal amounts set up the tie: net 203 leaves 3 over, and the first line takes it, giving 103
    // and 100.
    const std::vector<GelirSatiri> iki_yuz = {{kod("60001"), 100}, {kod("60002"), 100}};
    // Drives two overflows: adding 1 while merging one account, and the difference step, where the
    // sum kEnBuyuk - 5 is 5 short of net but the largest line is already at the maximum.
    constexpr Kurus kEnBuyuk = std::numeric_limits<Kurus>::max();
    struct Durum {
        const char* ad;
        Girdi girdi;
        Sonuc<std::vector<FisSatiri>, KuralHatasi> beklenen;
    };
    // toplam must equal kdv + net, without tolerance: 306 + 1703 is 2009, so 2006 is refused. Net
    // may differ slightly from the summed revenue: 1703 - 1700 = 3 turns the largest merged line
    // from 1500 into 1503, and -5 is still absorbed, but 6 is refused. Signs are judged after
    // merging, so 50 and -50 on one account cancel and leave no line, while a lone -5 is Negatif.
    // With kdv 0 no VAT line appears and accounts 999 and 191 pass in its place.
    const Durum durumlar[] = {
        {"birlesen gelirler", {"12001", gelir, "39101", 306, 2006, 1700},
         std::vector<FisSatiri>{b("12001", 2006, "satış cari"), a("60001", 1500, "satış geliri"),
                                a("60101", 200, "satış geliri"), a("39101", 306, "hesaplanan kdv")}},
        {"3 kurus en buyuk satira", {"12001", gelir, "39101", 306, 2009, 1703},
         std::vector<FisSatiri>{b("12001", 2009, "satış cari"), a("60001", 1503, "satış geliri"),
                                a("60101", 200, "satış geliri"), a("39101", 306, "hesaplanan kdv")}},
        {"-5 kurus", {"12001", gelir, "39101", 306, 2001, 1695},
         std::vector<FisSatiri>{b("12001", 2001, "satış cari"), a("60001", 1495, "satış geliri"),
                                a("60101", 200, "satış geliri"), a("39101", 306, "hesaplanan kdv")}},
        {"6 kurus", {"12001", gelir, "39101", 306, 2012, 1706}, hata(KuralHatasi::TutarlarTutmuyor)},
        {"dengesiz", {"12001", gelir, "39101", 306, 2006, 1703}, hata(KuralHatasi::TutarlarTutmuyor)},
        {"esitlerde ilk", {"12001", iki_yuz, "999", 0, 203, 203},
         std::vector<FisSatiri>{b("12001", 203, "satış cari"), a("60001", 103, "satış geliri"),
                                a("60002", 100, "satış geliri")}},
        {"kdv 0 hesap 191", {"12001", iki_yuz, "191", 0, 200, 200},
         std::vector<FisSatiri>{b("12001", 200, "satış cari"), a("60001", 100, "satış geliri"),
                                a("60002", 100, "satış geliri")}},
        {"sifira birlesen satir yazilmaz",
         {"12001", {{kod("60001"), 100}, {kod("60101"), 50}, {kod("60101"), -50}}, "39101", 0, 100, 100},
         std::vector<FisSatiri>{b("12001", 100, "satış cari"), a("60001", 100, "satış geliri")}},
        {"cari 320", {"32001", gelir, "39101", 306, 2006, 1700}, hata(KuralHatasi::CariHesapTuruGecersiz)},
        {"cari 999", {"999", gelir, "39101", 306, 2006, 1700}, hata(KuralHatasi::HesapBelirsiz)},
        {"kdv hesabi 999", {"12001", gelir, "999", 306, 2006, 1700}, hata(KuralHatasi::HesapBelirsiz)},
        {"kdv hesabi 191", {"12001", gelir, "19101", 306, 2006, 1700}, hata(KuralHatasi::HesapTuruGecersiz)},
        {"gelir 649", {"12001", {{kod("649"), 100}}, "39101", 0, 100, 100}, hata(KuralHatasi::HesapTuruGecersiz)},
        {"gelir 999", {"12001", {{kod("999"), 100}}, "39101", 0, 100, 100}, hata(KuralHatasi::HesapBelirsiz)},
        {"toplam 0", {"12001", gelir, "39101", 306, 0, 1700}, hata(KuralHatasi::TutarSifir)},
        {"gelir yok", {"12001", {}, "39101", 0, 100, 100}, hata(KuralHatasi::TutarSifir)},
        {"eksi gelir", {"12001", {{kod("60001"), -5}}, "39101", 0, 100, 100},
         hata(KuralHatasi::Tutar(TutarHatasi::Negatif))},
        {"birlesmede tasma", {"12001", {{kod("60001"), kEnBuyuk}, {kod("60001"), 1}}, "39101", 0, 1, 1},
         hata(KuralHatasi::Tutar(TutarHatasi::Aralik))},
        {"farkla tasma", {"12001", {{kod("60001"), kEnBuyuk}, {kod("60101"), -5}}, "39101", 0, kEnBuyuk, kEnBuyuk},
         hata(KuralHatasi::Tutar(TutarHatasi::Aralik))},
    };
    for (const auto& d : durumlar) {
        const auto r = ayna(d.girdi);
        if (d.beklenen.tamam()) {
            // Must be an ASSERT, since the lines below read the value through `r->`, which an
            // error result does not have.
            ASSERT_TRUE(r.tamam()) << d.ad << ": " << r.hata().metin();
            EXPECT_EQ(r->satirlar, *d.beklenen) << d.ad;
            // Matches the literal 7 that ayna passes; the two change together.
            EXPECT_EQ(r->tur, 7) << d.ad;
        } else {
            ASSERT_FALSE(r.tamam()) << d.ad;
            EXPECT_EQ(r.hata(), d.beklenen.hata()) << d.ad << ": " << r.hata().metin();
        }
    }
}

TEST(Iade, BilinmeyenHesap) {
    using namespace bilinmeyen_yonetimi;
    EXPECT_TRUE(bilinmeyen_mi("999"));
    // Just the bare code counts here, yet the table below expects karsi_hesap_denetle to answer
    // 99901 with HesapBelirsiz too, so one check cannot stand in for the other.
    EXPECT_FALSE(bilinmeyen_mi("99901"));
    EXPECT_EQ(bilinmeyen_hesap(), kod("999"));
    EXPECT_EQ(bilinmeyen_hatasi("999"), hata(KuralHatasi::HesapBelirsiz));
    EXPECT_TRUE(bilinmeyen_hatasi("99901").tamam());

    struct Durum {
        const char* kod;
        Sonuc<void, KuralHatasi> beklenen;
    };
    const Durum durumlar[] = {
        {"32001", hata(KuralHatasi::HesapTuruGecersiz)},
        {"999", hata(KuralHatasi::HesapBelirsiz)},
        {"99901", hata(KuralHatasi::HesapBelirsiz)},
        {"100", Tamam{}},
    };
    // The member `kod` is scoped to Durum, so the call here still reaches the file's builder.
    for (const auto& d : durumlar) EXPECT_EQ(karsi_hesap_denetle(kod(d.kod)), d.beklenen) << d.kod;
}

}  // namespace
}  // namespace tolva::domain

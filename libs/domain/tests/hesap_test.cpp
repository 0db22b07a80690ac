/*
 * Checks account codes from raw text to display: parsing and normalising, grouping digits for
 * output, and looking up how the chart writes a code. A code has a normalised form and an optional
 * display form, which is kept only when it carries something the normalised form cannot give back.
 * Letters follow Turkish casing, so i and ı stay distinct.
 */
#include "tolva/domain/hesap.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tolva::domain {
namespace {

using hesap::hesap_kaydi_olustur;
using hesap::kod_ayristir;
using hesap::kod_gruplu_yaz;

// The second argument is the display form. Leaving it out states that none is expected.
HesapKodu kod(std::string k, std::optional<std::string> g = std::nullopt) {
    return HesapKodu{std::move(k), std::move(g)};
}

TEST(Hesap, KodAyristirma) {
    struct Durum {
        const char* girdi;
        Sonuc<HesapKodu, HesapKoduHatasi> beklenen;
    };
    // Separators vanish from the code. For digits alone the display form is dropped as well, but a
    // code with letters keeps its separators, upper-cased and with blanks collapsed. The first
    // three characters must be digits and the first not zero. Fourteen characters still pass,
    // fifteen are too long.
    const Durum durumlar[] = {
        {"770 08 001", kod("77008001")},
        {"770.08.001", kod("77008001")},
        {"770-08-001", kod("77008001")},
        {"770/08/001", kod("77008001")},
        {"770_08_001", kod("77008001")},
        {" 770\u00A008\t001 ", kod("77008001")},
        {"770 ab", kod("770AB", "770 AB")},
        {"770ab", kod("770AB")},
        {"770-ab", kod("770AB", "770-AB")},
        {"120 çiğ", kod("120ÇİĞ", "120 ÇİĞ")},
        {"120ıi", kod("120Iİ")},
        {"120i\u0307ş", kod("120İŞ")},  // decomposed dotted i
        {"120  x   y", kod("120XY", "120 X Y")},
        {"770 08 001 001 023", kod("77008001001023")},
        {"", HesapKoduHatasi::Bos},
        {" .-/_ ", HesapKoduHatasi::Bos},
        {"12", HesapKoduHatasi::Bicim},
        {"077", HesapKoduHatasi::Bicim},
        {"7A0", HesapKoduHatasi::Bicim},
        {"770$1", HesapKoduHatasi::Bicim},
        {"770â", HesapKoduHatasi::Bicim},
        {"770ß", HesapKoduHatasi::Bicim},
        {"770080012345678", HesapKoduHatasi::CokUzun},
    };
    for (const auto& d : durumlar) EXPECT_EQ(kod_ayristir(d.girdi), d.beklenen) << d.girdi;
}

// Unlike kod_ayristir, this keeps the chart's own writing even for digits, with only blanks
// tidied. The display form is empty when it would equal the code.
TEST(Hesap, PlanMetnindenKod) {
    struct Durum {
        const char* girdi;
        Sonuc<HesapKodu, HesapKoduHatasi> beklenen;
    };
    const Durum durumlar[] = {
        {"770 08 001", kod("77008001", "770 08 001")},
        {"  770   08  001 ", kod("77008001", "770 08 001")},
        {"770.08.001", kod("77008001", "770.08.001")},
        {"77008001", kod("77008001")},
        {" 770ab ", kod("770AB", "770ab")},
        {"770AB", kod("770AB")},
        {"07", HesapKoduHatasi::Bicim},
    };
    for (const auto& d : durumlar) EXPECT_EQ(hesap_kaydi_olustur(d.girdi), d.beklenen) << d.girdi;
}

TEST(Hesap, GrupluYazim) {
    struct Durum {
        const char* kod;
        const char* beklenen;
    };
    // After the first three digits come pairs, and an odd count makes the last group three long:
    // 77008001 leaves 08001, so 08 and 001. One leftover digit stays attached, as in 7700, unless
    // letters follow. From the first letter on, the rest is one group.
    const Durum durumlar[] = {
        {"770", "770"},
        {"7700", "7700"},
        {"77008", "770 08"},
        {"770080", "770 080"},
        {"7700800", "770 08 00"},
        {"77008001", "770 08 001"},
        {"770080012", "770 08 00 12"},
        {"7700800123", "770 08 00 123"},
        {"77008001234567", "770 08 00 12 34 567"},
        {"770AB", "770 AB"},
        {"7700AB", "770 0 AB"},
        {"77008AB", "770 08 AB"},
        {"770081AB", "770 081 AB"},
        {"770AB12", "770 AB12"},
        {"120ÇİĞ", "120 ÇİĞ"},
    };
    for (const auto& d : durumlar) EXPECT_EQ(kod_gruplu_yaz(kod(d.kod)), d.beklenen) << d.kod;
    // A stored display form wins over the computed grouping.
    EXPECT_EQ(kod_gruplu_yaz(kod("77008001", "770.08.001")), "770.08.001");
}

TEST(Hesap, AnaHesapSabitKodVeHarf) {
    EXPECT_EQ(hesap::ana_hesap(kod("77008001")), "770");
    EXPECT_EQ(hesap::ana_hesap("12"), "12");
    // Each constant must come back from the grouped writer exactly as it was typed, so its spacing
    // has to follow the grouping rule.
    for (const char* s : {"770 08 001", "770 08 002", "770 08 003", "770 08 099", "360 02 004"}) {
        const auto k = hesap::sabit_kod(s);
        ASSERT_TRUE(k.tamam()) << s;
        EXPECT_EQ(kod_gruplu_yaz(*k), s);
    }
    EXPECT_EQ(hesap::sabit_kod("07"), hata(KuralHatasi::HesapKodu(HesapKoduHatasi::Bicim)));

    const std::pair<char32_t, char32_t> harfler[] = {
        {U'i', U'İ'}, {U'ı', U'I'}, {U'ç', U'Ç'}, {U'ö', U'Ö'}, {U'ü', U'Ü'}, {U'ğ', U'Ğ'},
        {U'ş', U'Ş'}, {U'a', U'A'}, {U'z', U'Z'}, {U'â', U'â'}, {U'é', U'é'}, {U'Q', U'Q'},
    };
    // The code point is printed as a number, since a char32_t does not stream as a character.
    for (auto [k, b] : harfler) EXPECT_EQ(hesap::turkce_buyuk_harf(k), b) << static_cast<int>(k);
    EXPECT_EQ(hesap::kod_normalle("i\u0307 ı-x.y/z_ ç"), "İIXYZÇ");
}

TEST(Hesap, PlandakiGosterim) {
    HesapPlani plan;
    plan.hesaplar["77008001"] = {kod("77008001", "770.08.001"), "Genel"};
    plan.hesaplar["100"] = {kod("100"), "Kasa"};
    plan.gosterimler["32001"] = kod("32001", "320-01");
    plan.gosterimler["100"] = kod("100", "1 00");  // ignored: the chart holds 100

    // The chart entry is tried first, then the separate display table, and last the code as given.
    // An entry without a display form leaves the caller's form "x" in place.
    EXPECT_EQ(hesap::plandaki_gosterim(plan, kod("77008001")), kod("77008001", "770.08.001"));
    EXPECT_EQ(hesap::plandaki_gosterim(plan, kod("100", "x")), kod("100", "x"));
    EXPECT_EQ(hesap::plandaki_gosterim(plan, kod("32001")), kod("32001", "320-01"));
    EXPECT_EQ(hesap::plandaki_gosterim(plan, kod("600")), kod("600"));
}

}  // namespace
}  // namespace tolva::domain

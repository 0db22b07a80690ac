#include "tolva/ocr/sozcuk_guveni.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tolva::ocr;
using G = std::optional<std::uint8_t>;

// A slip as tesseract gave it: each word with its confidence and line.
const std::vector<OcrSozcugu> kSozcukler = {
    {"TERMINAL", 97, 0}, {"NO:PAS82913", 50, 0},                  //
    {"(04.04.2028", 72, 1}, {"23:59", 96, 1},                      //
    {"TOPLAMI:", 96, 2}, {"1.0O6,60", 41, 2},                     //
    {"NAKİT", 95, 3}, {"*192", 90, 3}, {",40", 60, 3},            //
    {"KART", 95, 4}, {"1.006,60", 93, 4},                         //
    {"TARİH:05", 94, 5}, {"/04/2026", 88, 5}, {"FİŞ:0042", 91, 5},  //
    {"PA-4829", 89, 6}, {"13", 99, 6},                            //
    {"No:yld2026000000210", 83, 7},
};

TEST(SozcukGuveni, Tutar) {
    struct Durum { tolva::belge::Kurus tutar; G beklenen; };
    const Durum durumlar[] = {
        {100660, 41},  // printed twice: the weaker one counts; letters read for digits repaired
        {19240, 60},   // split in two words of one line
        {2359, std::nullopt},
        {6000, std::nullopt},  // ",40" and a word of the next line are no place
        {4000, std::nullopt},
    };
    for (const auto& d : durumlar) EXPECT_EQ(tutar_guveni(kSozcukler, d.tutar), d.beklenen) << d.tutar;
}

TEST(SozcukGuveni, YaziVeTarih) {
    EXPECT_EQ(yazi_guveni(kSozcukler, "04.04.2028"), G(72));
    EXPECT_EQ(yazi_guveni(kSozcukler, "05/04/2026"), G(88));  // the label's word is part of the place
    EXPECT_EQ(yazi_guveni(kSozcukler, "05/04/2027"), std::nullopt);
    EXPECT_EQ(yazi_guveni(kSozcukler, ""), std::nullopt);
    EXPECT_EQ(tarih_guveni(kSozcukler, "2028-04-04"), G(72));
    EXPECT_EQ(tarih_guveni(kSozcukler, "2026-04-05"), G(88));
    EXPECT_EQ(tarih_guveni(kSozcukler, "2026-04-04"), std::nullopt);
}

TEST(SozcukGuveni, Kimlik) {
    struct Durum { const char* kimlik; G beklenen; };
    const Durum durumlar[] = {
        {"PAS82913", 50},
        {"0042", 91},
        {"PA4829", 89},          // runs joined across a hyphen
        {"PA482913", std::nullopt},  // never across words
        {"042", std::nullopt},   // a run is matched whole
        {"YLD2026000000210", 83},  // case aside
        {"13", 99},
        {"", std::nullopt},
    };
    for (const auto& d : durumlar) EXPECT_EQ(kimlik_guveni(kSozcukler, d.kimlik), d.beklenen) << d.kimlik;
}

}  // namespace

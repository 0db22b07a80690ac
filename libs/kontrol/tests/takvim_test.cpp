/*
 * Checks how declaration calendar rows are judged against a given day, first row by row and then
 * as a whole section. takvim_degerlendir turns a raw row, a holiday map and a day into a JSON
 * object; beyanname_bolumu turns a list of rows into a section with a state, a description and
 * findings. The cases pass fixed days, and messages are compared in full, so rewording one breaks
 * a test.
 */
#include "tolva/kontrol/takvim.hpp"

#include <gtest/gtest.h>

namespace tolva::kontrol::takvim {
namespace {

// Dereferences the result without a check, so pass only dates that exist.
KontrolTarihi T(int y, int a, int g) { return *tarih_olustur(y, a, g); }

TEST(Takvim, SatirDegerlendirme) {
    struct Durum {
        HamTakvimSatiri ham;
        std::vector<TatilSatiri> tatiller;
        const char* etkin;  // "" for an unreadable row
        bool kaydirildi;
        const char* takip;
        const char* hata;  // "" when readable
    };
    const auto bugun = T(2025, 6, 1);
    // The flag kaydirildi is true only where a stored date had to move: Saturday 2025-06-28
    // becomes 2025-06-30 with true, while the computed date for the same period ends there with
    // false. A full holiday (tam) on 2025-05-19 pushes the due day to the 20th, a half one (yarim)
    // does not; where two spellings name the same day, the second row decides here. Period 9999
    // fails because its due date would fall in year 10000, and "bekliyor " because the state is
    // not trimmed.
    const Durum durumlar[] = {
        {{"AB1", "kdv1", "2025-05", "", "bekliyor"}, {}, "2025-06-30", false, "bekliyor", ""},
        {{"AB1", "kdv1", "2025-05", "2025-06-28", "bekliyor"}, {}, "2025-06-30", true, "bekliyor", ""},
        {{"AB1", "kdv1", "2025-05", " 2025-6-25 ", "tamam"}, {}, "2025-06-25", false, "tamam", ""},
        {{"AB1", "gecici", "2025-Q1", "", "bekliyor"}, {{"2025-05-19", "tam", "x"}}, "2025-05-20", false, "eksik", ""},
        {{"AB1", "gecici", "2025-Q1", "", "bekliyor"}, {{"2025-05-19", "yarim", "x"}}, "2025-05-19", false, "eksik", ""},
        {{"AB1", "gecici", "2025-Q1", "", "bekliyor"}, {{"2025-5-19", "tam", "x"}, {"2025-05-19", "yarim", "y"}},
         "2025-05-19", false, "eksik", ""},
        {{"AB1", "gecici", "2024-Q4", "", "bekliyor"}, {}, "", false, "okunamadi",
         "dönem geçersiz: geçici vergi dönemi 4 (2024)"},
        {{"AB1", "gecici", "2025-Q4", "", "beyanname_var"}, {}, "2026-02-17", false, "yarim", ""},
        {{"AB1", "kurumlar", "2024", "", "beklenmiyor"}, {}, "2025-04-30", false, "beklenmiyor", ""},
        {{"AB1", "kurumlar", "9999", "", "bekliyor"}, {}, "", false, "okunamadi", "tarih geçersiz"},
        {{"AB1", "kdv3", "2025-05", "", "bekliyor"}, {}, "", false, "okunamadi", "beyanname türü bilinmiyor: kdv3"},
        {{"AB1", "kdv1", "2025-05", "", "bekliyor "}, {}, "", false, "okunamadi", "durum bilinmiyor: bekliyor "},
        {{"AB1", "kdv1", "2025-05", "", "okunamadi"}, {}, "2025-06-30", false, "okunamadi", ""},
        {{"AB1", "muhsgk", "2025-04", "", "tahakkuk_var"}, {}, "2025-05-26", false, "yarim", ""},
    };
    for (const auto& d : durumlar) {
        const auto j = takvim_degerlendir(d.ham, tatil_haritasi(d.tatiller), bugun);
        const std::string ad = d.ham.tur + " " + d.ham.donem + " " + d.ham.son_gun;
        EXPECT_EQ(j["etkin_son_gun"], d.etkin) << ad;
        EXPECT_EQ(j["kaydirildi"], d.kaydirildi) << ad;
        EXPECT_EQ(j["takip"], d.takip) << ad;
        // An empty expected text stands for JSON null, so a readable row must not carry an empty
        // message.
        if (*d.hata) EXPECT_EQ(j["hata"], d.hata) << ad;
        else EXPECT_TRUE(j["hata"].is_null()) << ad;
        // A readable own date comes back as YYYY-AA-GG, whatever form it was stored in.
        EXPECT_EQ(j["son_gun"], d.ham.son_gun == " 2025-6-25 " ? "2025-06-25" : d.ham.son_gun) << ad;
        EXPECT_EQ(j["durum"], d.ham.durum);
    }
    // On the due day the state is still "bekliyor", the day after "eksik".
    const HamTakvimSatiri s{"AB1", "kdv1", "2025-05", "", "bekliyor"};
    EXPECT_EQ(takvim_degerlendir(s, {}, T(2025, 6, 30))["takip"], "bekliyor");
    EXPECT_EQ(takvim_degerlendir(s, {}, T(2025, 7, 1))["takip"], "eksik");
}

// Flattens the findings to text in section order, so a comparison checks their order too.
std::vector<std::string> bulgular(const rapor::RaporBolumu& b) {
    std::vector<std::string> v;
    for (const auto& f : b.bulgular) v.push_back(f.kural_id + " " + std::string(siddet_adi(f.siddet)) + " " + f.mesaj);
    return v;
}

TEST(Takvim, BeyannameBolumu) {
    const std::vector<HamTakvimSatiri> satirlar{
        {"AB1", "kdv1", "2025-05", "", "bekliyor"},         // due 30.06.2025
        {"AB1", "damga", "2025-04", "", "bekliyor"},        // damga gives no BY-030 or BY-062
        {"AB1", "kdv2", "2025-05", "", "beyanname_var"},    // yarim
        {"AB1", "kdv1", "2025-13", "", "bekliyor"},         // unreadable
        {"AB1", "damga", "2025-05", "", "okunamadi"},
    };
    // The day equals the first row's due day, so that row is still waiting and adds no finding.
    const auto b9 = beyanname_bolumu(satirlar, {}, T(2025, 6, 30), 9);
    EXPECT_EQ(b9.aciklama, "5 takvim satırı değerlendirildi.");
    EXPECT_EQ(b9.ek["tatil_sayisi"], 0);
    EXPECT_EQ(b9.ek["takip"].size(), 5u);
    // Findings follow the row order. A bad period gives AJ-BY-01, while a row stored as okunamadi
    // gives BY-030 with kontrol_edilemedi, even for damga.
    EXPECT_EQ(bulgular(b9), (std::vector<std::string>{
                                "BY-030 uyari YARIM: beyanname ve tahakkuktan yalnız biri var",
                                "AJ-BY-01 kontrol_edilemedi Takvim satırı okunamadı: dönem ayı geçersiz: 2025-13",
                                "BY-030 kontrol_edilemedi Belge okunamadı",
                            }));
    // Only the last argument differs from the call above, and it brings in BY-062, which the exact
    // list for 9 lacks.
    const auto b10 = beyanname_bolumu(satirlar, {}, T(2025, 6, 30), 10);
    std::size_t by062 = 0;
    for (const auto& f : b10.bulgular)
        if (f.kural_id == "BY-062") {
            ++by062;
            EXPECT_EQ(f.kanit.back(), (std::pair<std::string, std::string>("tahakkuk_var", "false")));
        }
    EXPECT_EQ(by062, 1u);
    EXPECT_EQ(beyanname_bolumu({}, {}, T(2025, 6, 30), 10).durum, "girdi_yok");
    // The flag changes only the description: true says that this firm and period have no row,
    // false that the table is empty.
    for (auto [baska, metin] :
         {std::pair{false, "Takvim tablosunda satır yok. Takvim sekmesinden beyanname satırı ekleyin."},
          std::pair{true, "Bu firma ve dönem için takvim satırı yok. Takvim sekmesinden beyanname satırı ekleyin."}}) {
        const auto b = beyanname_bolumu({}, {}, T(2025, 6, 30), 10, baska);
        EXPECT_EQ(b.durum, "girdi_yok");
        EXPECT_EQ(b.aciklama, metin);
    }
}

TEST(Takvim, Ms141) {
    // A muhsgk row of 2025-04 is due on 26.05.2025 (a Monday).
    const std::vector<HamTakvimSatiri> nisan{{"AB1", "muhsgk", "2025-04", "", "bekliyor"}};
    const std::vector<HamTakvimSatiri> mayis{{"AB1", "muhsgk", "2025-05", "2025-06-02", "bekliyor"}};
    // The stored date gives the same due day as nisan, so only the period differs between the two.
    const std::vector<HamTakvimSatiri> mart{{"AB1", "muhsgk", "2025-03", "2025-05-26", "bekliyor"}};
    struct Durum {
        const std::vector<HamTakvimSatiri>* satirlar;
        KontrolTarihi bugun;
        const char* beklenen;  // "" for none
    };
    // Up to 10 days late gives uyari whatever the period; from 11 days on, only the period of the
    // month before the given day keeps it. Before the due day the notice starts at 3 days left.
    const Durum durumlar[] = {
        {&nisan, T(2025, 6, 5), "uyari"},   // 10 days passed
        {&mart, T(2025, 6, 6), "bilgi"},    // 11 days, period not the month before
        {&nisan, T(2025, 6, 6), "bilgi"},   // 11 days; the month before June is May
        {&mayis, T(2025, 6, 20), "uyari"},  // 18 days, period the month before
        {&nisan, T(2025, 5, 23), "bilgi"},  // 3 days left
        {&nisan, T(2025, 5, 22), ""},       // 4 days left
    };
    for (const auto& d : durumlar) {
        const auto b = beyanname_bolumu(*d.satirlar, {}, d.bugun, 8);
        std::string bulunan;
        for (const auto& f : b.bulgular)
            if (f.kural_id == "MS-141") bulunan = siddet_adi(f.siddet);
        EXPECT_EQ(bulunan, d.beklenen) << tarih_yaz(d.bugun);
    }
}

}  // namespace
}  // namespace tolva::kontrol::takvim

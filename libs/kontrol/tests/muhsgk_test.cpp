/*
 * Checks the payroll section, which compares three sources with each other: payroll rows, the
 * return's summary and the accrual slip. esit builds an input in which they agree, each scenario
 * disturbs a copy of it, and bulgular flattens the resulting findings into strings for comparison.
 * Because the base gives no findings, whatever appears is due to the change. Separate tests cover
 * absent input, an absent period and amounts that cannot be read, which end the section with an
 * error and not with a finding.
 */
#include "tolva/kontrol/muhsgk.hpp"

#include <gtest/gtest.h>

namespace tolva::kontrol::muhsgk {
namespace {

using namespace girdi;

// The figures must keep agreeing when edited: tax 3.000,00 - 1.000,00 = 2.000,00 matches row 012,
// the 17v total, odenecek_23 and kod_0003_odenecek, and stamp duty 227,70 - 100,00 = 127,70
// matches row 302, damga_kesintisi_19 and kod_1046.
MuhsgkGirdisi esit() {
    MuhsgkGirdisi m;
    BordroKisiGirdisi k;
    k.tc = "1";
    k.brut = "30.000,00";
    k.gelir_vergisi = "3.000,00";
    k.asgari_ucret_istisnasi = "1.000,00";
    k.damga = "227,70";
    k.damga_istisnasi = "100,00";
    m.bordro = {k};
    OzetGirdisi o;
    // The blanks around 302 are deliberate: the code must still be recognised.
    o.satirlar = {{"012", "30.000,00", "2.000,00"}, {" 302 ", "30.000,00", "127,70"}};
    o.toplam_gayrisafi_17g = "30.000,00";
    o.toplam_kesinti_17v = "2.000,00";
    o.damga_kesintisi_19 = "127,70";
    o.odenecek_23 = "2.000,00";
    m.ozet = o;
    TahakkukGirdisi t;
    t.kod_0003_odenecek = "2.000,00";
    t.kod_1046 = "127,70";
    t.donem_yil = 2025;
    t.donem_ay = 3;
    // Differs from beyanname_vkn in separators alone, so the comparison has to ignore them.
    t.vkn = "123 456-7890";
    t.beyanname_vkn = "1234567890";
    m.tahakkuk = t;
    return m;
}

// The default period equals the one in esit. EXPECT_TRUE does not stop the function, so the loop
// below is guarded and a failed section gives an empty list.
std::vector<std::string> bulgular(const MuhsgkGirdisi& m, std::optional<tarih_donem::Donem> donem = tarih_donem::Donem{2025, 3}) {
    auto b = muhsgk_bolumu(m, "govde", donem);
    EXPECT_TRUE(b) << (b ? "" : b.hata());
    std::vector<std::string> v;
    if (b)
        for (const auto& f : b->bulgular) v.push_back(f.kural_id + " " + std::string(siddet_adi(f.siddet)) + " " + f.mesaj);
    return v;
}

TEST(Muhsgk, Senaryolar) {
    struct Durum {
        const char* ad;
        void (*degistir)(MuhsgkGirdisi&);
        std::vector<std::string> beklenen;  // sorted section order
    };
    // In "50 kurus" the gap is within the 1,00 tolerance and gives bilgi, while 2 TL gives hata.
    // "huzur" sets both flags and expects code 014, so huzur_hakki takes precedence over
    // asgari_ucretli. "ozetsiz" also puts "x" into kod_1046, which must not cause a read error
    // when there is no summary to compare with.
    const Durum durumlar[] = {
        {"esit", [](MuhsgkGirdisi&) {}, {}},
        {"50 kurus", [](MuhsgkGirdisi& m) { m.ozet->satirlar[0].kesinti = "2.000,50"; },
         {"MS-111 bilgi 012 Diğer Ücretler ile Ücret Sayılan Ödemeler kesinti: kuruş farkı",
          "MS-113 bilgi 17v toplam kesinti: kuruş farkı"}},
        {"2 TL", [](MuhsgkGirdisi& m) { m.ozet->satirlar[0].gayrisafi = "30.002,00"; },
         {"MS-111 hata 012 Diğer Ücretler ile Ücret Sayılan Ödemeler gayrisafi: tutarlar eşit değil",
          "MS-113 hata 17g toplam gayrisafi: tutarlar eşit değil"}},
        {"013", [](MuhsgkGirdisi& m) {
             m.ozet->satirlar.push_back({"013", "5,00", "0"});
             // Raised by the same 5,00 as the new row, so the gross total still agrees and the
             // findings come from code 013 alone.
             m.ozet->toplam_gayrisafi_17g = "30.005,00";
         }, {"MS-112 uyari 013 Kıdem Tazminatı: tutar bordrodan doğrulanamaz, kontrol edilmeli",
             "MS-113 bilgi Bordro dışı ücret kodu olan ayda 302 damga kesintisi bordrodan türetilemez, karşılaştırılmadı"}},
        {"bordrosuz", [](MuhsgkGirdisi& m) {
             m.bordro.clear();
             // The extra deduction makes the rows disagree with the 17v total, yet no mismatch is
             // expected because MS-113 is skipped without payroll rows.
             m.ozet->satirlar.push_back({"519", "0", "1"});
         }, {"MS-112 uyari 519 bordro dışı ücret kodu: tutar bordrodan doğrulanamaz, kontrol edilmeli",
             "AJ-MS-01 kontrol_edilemedi Bordro girdisi yok, MS-111 ve MS-113 karşılaştırılamadı"}},
        {"donem", [](MuhsgkGirdisi& m) { m.tahakkuk->donem_ay = 2; },
         {"MS-134 hata Tahakkuk fişinin dönemi beyannameyle aynı değil"}},
        {"vkn", [](MuhsgkGirdisi& m) { m.tahakkuk->beyanname_vkn = "1234567891"; },
         {"MS-134 hata Tahakkuk fişinin VKN'si beyannameyle aynı değil"}},
        {"ozetsiz", [](MuhsgkGirdisi& m) { m.ozet.reset(); m.tahakkuk->kod_1046 = "x"; },
         {"AJ-MS-04 kontrol_edilemedi Tahakkuk var ama MUH-SGK özeti yok, MS-134 karşılaştırılamadı"}},
        {"huzur", [](MuhsgkGirdisi& m) { m.bordro[0].huzur_hakki = true; m.bordro[0].asgari_ucretli = true; },
         {"MS-111 hata 012 Diğer Ücretler ile Ücret Sayılan Ödemeler gayrisafi: tutarlar eşit değil",
          "MS-111 hata 012 Diğer Ücretler ile Ücret Sayılan Ödemeler kesinti: tutarlar eşit değil",
          "MS-111 hata 014 Huzur Hakkı gayrisafi: tutarlar eşit değil",
          "MS-111 hata 014 Huzur Hakkı kesinti: tutarlar eşit değil"}},
        {"istisna fazla", [](MuhsgkGirdisi& m) {
             // The exemption exceeds the 3.000,00 tax, so the net deduction is floored at 0 and
             // does not become -1.000,00. The related totals are set to 0 to match.
             m.bordro[0].asgari_ucret_istisnasi = "4.000,00";
             m.ozet->satirlar[0].kesinti = "0";
             m.ozet->toplam_kesinti_17v = "0";
             m.ozet->odenecek_23 = "0";
             m.tahakkuk->kod_0003_odenecek = "0";
         }, {}},
        {"tasma", [](MuhsgkGirdisi& m) {
             // The second person must exist before the next line writes to bordro[1].
             m.bordro.push_back(m.bordro[0]);
             // Two gross amounts at the maximum cannot be added, which gives AJ-MS-02.
             m.bordro[0].brut = m.bordro[1].brut = "92.233.720.368.547.758,07";
             // The two 011 rows overflow the summary's own gross total, which gives AJ-MS-03.
             // MS-111 still reports its rows: the 012 deduction, for instance, is now 4.000,00 in
             // payroll against 2.000,00.
             m.ozet->satirlar.push_back({"011", "92.233.720.368.547.758,07", "0"});
             m.ozet->satirlar.push_back({"011", "1", "0"});
         }, {"MS-111 hata 011 Asgari Ücretli (GVK 94/1) gayrisafi: tutarlar eşit değil",
             "MS-111 hata 012 Diğer Ücretler ile Ücret Sayılan Ödemeler gayrisafi: tutarlar eşit değil",
             "MS-111 hata 012 Diğer Ücretler ile Ücret Sayılan Ödemeler kesinti: tutarlar eşit değil",
             "AJ-MS-02 kontrol_edilemedi Bordrodan MUH-SGK özeti türetilemedi: tutar aralık dışında",
             "AJ-MS-03 kontrol_edilemedi MS-113 iç tutarlılık hesaplanamadı: tutar aralık dışında"}},
    };
    for (const auto& d : durumlar) {
        // A fresh copy for every scenario keeps changes from leaking into the next one.
        auto m = esit();
        d.degistir(m);
        EXPECT_EQ(bulgular(m), d.beklenen) << d.ad;
    }
}

TEST(Muhsgk, DonemsizVeGirdisiz) {
    auto m = esit();
    m.tahakkuk->donem_ay = 2;
    // Without a period to compare against, the slip's month 2 raises nothing.
    EXPECT_TRUE(bulgular(m, std::nullopt).empty());
    auto yok = muhsgk_bolumu(std::nullopt, "yok", std::nullopt);
    ASSERT_TRUE(yok);
    // Missing input is a successful section with its own status and not an error.
    EXPECT_EQ(yok->durum, "girdi_yok");
    auto b = *muhsgk_bolumu(esit(), "kayitli", std::nullopt);
    EXPECT_EQ(b.kaynak, "kayitli");
    EXPECT_EQ(b.aciklama, "1 bordro satırı, özet var, tahakkuk var.");
    EXPECT_EQ(b.ek, (json::Json{{"bordro_kisi", 1}, {"ozet_var", true}, {"tahakkuk_var", true}}));
}

TEST(Muhsgk, OkunamayanTutar) {
    auto m = esit();
    m.bordro[0].damga = "1,234";
    // Three digits after the comma are not accepted as an amount. The message names the field and
    // repeats the raw text.
    EXPECT_EQ(muhsgk_bolumu(m, "govde", std::nullopt).hata(), "bordro damga: tutar okunamadı (1,234)");
    // Rebuilt because the earlier bad amount would otherwise be reported again.
    m = esit();
    m.ozet->terkin_5746_21 = "-1";
    // A negative amount is refused in the same way as text that is not a number.
    EXPECT_EQ(muhsgk_bolumu(m, "govde", std::nullopt).hata(), "özet 5746 terkin: tutar okunamadı (-1)");
    m = esit();
    m.tahakkuk->kod_0003_odenecek = "y";
    EXPECT_EQ(muhsgk_bolumu(m, "govde", std::nullopt).hata(), "tahakkuk 0003: tutar okunamadı (y)");
}

}  // namespace
}  // namespace tolva::kontrol::muhsgk

/*
 * Checks the sales invoice rules, both one invoice at a time and as a whole report section. temiz
 * builds an invoice that raises nothing, and the tests alter copies of it. Single invoices go
 * through kayit_oku, which turns text into a record, and then kaydi_denetle, which appends
 * findings in the order of its checks. satis_bolumu runs a whole list and adds the section's
 * status, description and ordering. A text that cannot be read fails the section, while an
 * overflow in the arithmetic becomes a finding.
 */
#include "tolva/kontrol/satis.hpp"

#include <gtest/gtest.h>

namespace tolva::kontrol::satis {
namespace {

using girdi::SatisGirdisi;

// Consistent on purpose: 1.000,00 at 20 percent is 200,00, and together they make 1.200,00,
// payable in full because nothing is withheld. Fields not set here keep the struct's defaults.
SatisGirdisi temiz() {
    SatisGirdisi g;
    g.fatura_no = " F1 ";
    g.tarih = "2025-03-10";
    g.matrah = "1.000,00";
    g.kdv = "200,00";
    g.toplam = "1.200,00";
    g.odenecek = "1.200,00";
    g.kdv_satirlari = {{20, "1.000,00", "200,00"}};
    return g;
}

// "KOD siddet mesaj" of each finding, in section order.
std::vector<std::string> ozet(const rapor::RaporBolumu& b) {
    std::vector<std::string> v;
    for (const auto& f : b.bulgular) v.push_back(f.kural_id + " " + std::string(siddet_adi(f.siddet)) + " " + f.mesaj);
    return v;
}

std::string kanit(const KontrolBulgusu& b, std::string_view alan) {
    for (const auto& [k, v] : b.kanit)
        if (k == alan) return v;
    return "<yok>";
}

// On failure the expectation is recorded and an empty section is returned, so callers can go on
// without dereferencing an error.
rapor::RaporBolumu bolum(std::vector<SatisGirdisi> liste) {
    auto b = satis_bolumu(liste, "govde");
    EXPECT_TRUE(b) << (b ? "" : b.hata());
    return b ? *b : rapor::RaporBolumu{};
}

TEST(Satis, TemizFaturaVeBosListe) {
    const auto b = bolum({temiz()});
    EXPECT_TRUE(b.bulgular.empty()) << ::testing::PrintToString(ozet(b));
    EXPECT_EQ(b.aciklama, "1 satış faturası kontrol edildi.");
    EXPECT_EQ(b.ek, (json::Json{{"fatura", 1}}));
    EXPECT_EQ(b.kaynak, "govde");
    const auto bos = bolum({});
    // An empty list succeeds with the status for missing input, not with a count of 0.
    EXPECT_EQ(bos.durum, "girdi_yok");
    EXPECT_EQ(bos.aciklama, "Satış faturası listesi boş.");
}

TEST(Satis, Bulgular) {
    struct Durum {
        const char* ad;
        void (*degistir)(SatisGirdisi&);
        std::vector<std::string> beklenen;
    };
    // The PDF rows turn on the gap between total and payable: 200,00 is 10/10 of the KDV, while
    // 150,00 is 7,5 tenths, matches no whole ratio and adds a second KD-105. In "iptal" the
    // payable amount is wrong too, but a cancelled invoice gets KD-100 and no further checks.
    const Durum durumlar[] = {
        {"satir yuvarlama", [](SatisGirdisi& g) {
             // The rows still add up to 1.000,00 and 200,00, so the row check alone reacts. 18
             // percent of 0,25 is 0,045 and rounds to 0,05, not 0,04; 20 percent of 999,75 is
             // 199,95, not 199,96. One kuruş is enough for a finding.
             g.kdv_satirlari = {{18, "0,25", "0,04"}, {20, "999,75", "199,96"}};
         }, {"KD-102 hata KDV satırı %18: matrah × oran = KDV: tutarlar eşit değil",
             "KD-102 hata KDV satırı %20: matrah × oran = KDV: tutarlar eşit değil"}},
        {"odenecek", [](SatisGirdisi& g) { g.odenecek = "1.000,00"; },
         {"KD-105 hata ödenecek = matrah + KDV − tevkifat: tutarlar eşit değil"}},
        {"pdf 10/10", [](SatisGirdisi& g) { g.odenecek = "1.000,00"; g.kaynak = " PDF "; },
         {"KD-105 hata ödenecek = matrah + KDV − tevkifat: tutarlar eşit değil",
          "KD-110 uyari XML yok, PDF'ten kontrol edildi"}},
        {"pdf oransiz", [](SatisGirdisi& g) { g.odenecek = "1.050,00"; g.kaynak = "pdf"; },
         {"KD-105 hata ödenecek = matrah + KDV − tevkifat: tutarlar eşit değil",
          "KD-105 hata PDF: tevkifat 1–10/10'luk bir orana karşılık gelmiyor",
          "KD-110 uyari XML yok, PDF'ten kontrol edildi"}},
        {"601 eski", [](SatisGirdisi& g) {
             // On this last day of the old rate 3/10 is correct: 200,00 * 3 / 10 = 60,00, leaving
             // 1.140,00 to pay.
             g.tarih = "2021-02-28"; g.tipi = "tevkifat"; g.tevkifat = "60,00"; g.odenecek = "1.140,00";
             g.tevkifat_ubl_kodu = 601; g.tevkifat_pay_ondalik = 3;
         }, {}},
        {"601 yeni", [](SatisGirdisi& g) {
             // One day later the legal rate is 4/10, so the same 3/10 is reported.
             g.tarih = "2021-03-01"; g.tipi = "Tevkifat"; g.tevkifat = "60,00"; g.odenecek = "1.140,00";
             g.tevkifat_ubl_kodu = 601; g.tevkifat_pay_ondalik = 3; g.matrah = "10.000,00"; g.kdv = "2.000,00";
             // Replaces the 60,00 and 1.140,00 set above. 600,00 is 3/10 of 2.000,00 and 12.000,00
             // - 600,00 = 11.400,00, so the amounts agree and the rate is the sole finding.
             g.toplam = "12.000,00"; g.odenecek = "11.400,00"; g.kdv_satirlari.clear(); g.tevkifat = "600,00";
         }, {"KD-107 uyari Tevkifat oranı fatura tarihindeki yasal orana eşit değil"}},
        {"624 tabloda yok", [](SatisGirdisi& g) { g.tarih = "2020-12-31"; g.tevkifat_ubl_kodu = 624; },
         {"KD-107 kontrol_edilemedi Tevkifat kodunun yasal oranı tabloda yok"}},
        {"805", [](SatisGirdisi& g) { g.tevkifat_ubl_kodu = 805; }, {"KD-107 bilgi İsteğe bağlı tam tevkifat kodu (8xx)"}},
        {"700", [](SatisGirdisi& g) { g.tevkifat_ubl_kodu = 700; }, {"KD-107 uyari Tevkifat kodu 6xx/8xx aralığında değil"}},
        {"kdvsiz", [](SatisGirdisi& g) {
             // The rows are cleared along with kdv so that the invoice stays consistent. What
             // remains is the missing exemption code and a buyer whose country is Türkiye by
             // default.
             g.kdv = "0"; g.kdv_satirlari.clear(); g.toplam = "1.000,00"; g.odenecek = "1.000,00";
         }, {"KD-106 uyari KDV'siz satış faturasında istisna kodu yok: KDV1 tam istisna satırı belirlenemiyor",
             "KD-117 uyari İstisna satışta alıcı yurt dışında olmalı, alıcı Türkiye'de görünüyor"}},
        {"kdvsiz iade", [](SatisGirdisi& g) {
             // Same amounts as the case above, but a return invoice is exempt from both of those
             // findings.
             g.kdv = "0"; g.kdv_satirlari.clear(); g.toplam = "1.000,00"; g.odenecek = "1.000,00"; g.tipi = "iade";
         }, {}},
        {"ihracat", [](SatisGirdisi& g) {
             g.kdv = "0"; g.kdv_satirlari.clear(); g.toplam = "1.000,00"; g.odenecek = "1.000,00";
             // A foreign buyer and an exemption code satisfy both rules. The uppercase type shows
             // that ASCII case is ignored.
             g.alici_ulke = "DE"; g.istisna_kodu = "301"; g.tipi = "ISTISNA";
         }, {}},
        {"iptal", [](SatisGirdisi& g) { g.iptal = true; g.odenecek = "1"; }, {"KD-100 bilgi Zirve'de iptal işaretli, kontrol dışı"}},
        {"tevkifat tipi degil", [](SatisGirdisi& g) {
             // 1.200,00 - 100,00 = 1.100,00 keeps KD-105 silent. The type left at its default
             // gives KD-118, and the low total gives KD-108.
             g.tevkifat = "100,00"; g.odenecek = "1.100,00";
         }, {"KD-118 uyari Tevkifatlı faturanın tipi TEVKİFAT değil",
             "KD-108 uyari KDV dahil tutar tevkifat sınırının altında ya da sınıra eşit, tevkifat uygulanmamalı"}},
    };
    for (const auto& d : durumlar) {
        auto g = temiz();
        d.degistir(g);
        std::vector<KontrolBulgusu> bulgular;
        auto k = kayit_oku(g);
        ASSERT_TRUE(k) << d.ad << ": " << k.hata();
        // The findings are appended to the vector, and the return value tells whether the
        // arithmetic stayed in range. The vector is created anew for each case, and its order is
        // that of the checks, not that of a section.
        ASSERT_TRUE(kaydi_denetle(*k, bulgular)) << d.ad;
        std::vector<std::string> v;
        for (const auto& f : bulgular) v.push_back(f.kural_id + " " + std::string(siddet_adi(f.siddet)) + " " + f.mesaj);
        EXPECT_EQ(v, d.beklenen) << d.ad;
    }
}

TEST(Satis, KanitVeSinir) {
    auto g = temiz();
    // 0,25 * 18 / 100 is 0,045 and rounds to 0,05, so sag is the computed amount and the gap to
    // 0,04 is 0,01. The totals below are adjusted so that no other rule reacts.
    g.kdv_satirlari = {{18, "0,25", "0,04"}};
    g.matrah = "0,25";
    g.kdv = "0,04";
    g.toplam = "0,29";
    g.odenecek = "0,29";
    auto b = bolum({g});
    ASSERT_EQ(b.bulgular.size(), 1u);
    EXPECT_EQ(kanit(b.bulgular[0], "fark"), "0,01");
    ASSERT_GE(b.bulgular[0].kanit.size(), 2u);
    // Invoice number and date come before the evidence of the comparison itself.
    EXPECT_EQ(b.bulgular[0].kanit[0].first, "fatura_no");
    EXPECT_EQ(b.bulgular[0].kanit[1].first, "tarih");
    EXPECT_EQ(kanit(b.bulgular[0], "sag"), "0,05");

    // Threshold 12.000,00 on 2026-01-01: equal gives KD-108, one kuruş more does not.
    for (const auto& [toplam, var] : {std::pair{"12.000,00", true}, std::pair{"12.000,01", false}}) {
        SatisGirdisi t;
        t.fatura_no = "T";
        t.tarih = "2026-01-01";
        t.tipi = "tevkifat";
        t.matrah = toplam;
        t.toplam = toplam;
        t.tevkifat = "10,00";
        t.odenecek = "0";
        std::vector<KontrolBulgusu> bulgular;
        ASSERT_TRUE(kaydi_denetle(*kayit_oku(t), bulgular));
        bool kd108 = false;
        // The invoice is not otherwise consistent, since nothing is payable, so other findings may
        // appear and KD-108 has to be picked out.
        for (const auto& f : bulgular)
            if (f.kural_id == "KD-108") {
                kd108 = true;
                EXPECT_EQ(kanit(f, "sinir"), "12.000,00");
            }
        EXPECT_EQ(kd108, var) << toplam;
    }
}

TEST(Satis, OkumaHatalariVeTasma) {
    struct Durum {
        void (*degistir)(SatisGirdisi&);
        const char* mesaj;
    };
    // "SATIŞ" is refused because of its non-ASCII letter. The amount messages name the field and
    // repeat the raw text.
    const Durum durumlar[] = {
        {[](SatisGirdisi& g) { g.tipi = "SATIŞ"; }, "fatura tipi bilinmiyor: SATIŞ"},
        {[](SatisGirdisi& g) { g.kaynak = "kagit"; }, "belge kaynağı bilinmiyor: kagit"},
        {[](SatisGirdisi& g) { g.kdv_satirlari[0].matrah = "-1"; }, "kdv satırı matrah: tutar okunamadı (-1)"},
        {[](SatisGirdisi& g) { g.kdv_satirlari[0].kdv = "x"; }, "kdv satırı kdv: tutar okunamadı (x)"},
        {[](SatisGirdisi& g) { g.odenecek = "?"; }, "ödenecek: tutar okunamadı (?)"},
        {[](SatisGirdisi& g) { g.tarih = "2025-02-29"; }, "tarih geçersiz: 2025-02-29"},
    };
    for (const auto& d : durumlar) {
        auto g = temiz();
        d.degistir(g);
        // The bad invoice comes second: one unreadable record fails the whole section, and the
        // good one before it yields no partial result.
        auto b = satis_bolumu({temiz(), g}, "govde");
        ASSERT_FALSE(b) << d.mesaj;
        EXPECT_EQ(b.hata(), d.mesaj);
    }

    // An overflow anywhere drops every finding of the list for one AJ-KD-01.
    auto kotu = temiz();
    auto tasan = temiz();
    kotu.odenecek = "1";
    // 200 percent of the largest amount cannot be represented, which triggers the overflow.
    tasan.kdv_satirlari = {{200, "92.233.720.368.547.758,07", "0"}};
    auto b = bolum({kotu, tasan});
    ASSERT_EQ(b.bulgular.size(), 1u);
    EXPECT_EQ(b.bulgular[0].kural_id, "AJ-KD-01");
    EXPECT_EQ(b.bulgular[0].mesaj, "KDV1 kontrolü tamamlanamadı: tutar aralık dışında");
    // The description still counts both invoices although their findings were dropped.
    EXPECT_EQ(b.aciklama, "2 satış faturası kontrol edildi.");

    auto eksi = temiz();
    // The error concerns the lone "-" in kdv, so the negative rate is not what stops the reading.
    eksi.kdv_satirlari = {{-20, "100,00", "-"}};
    EXPECT_EQ(satis_bolumu({eksi}, "govde").hata(), "kdv satırı kdv: tutar okunamadı (-)");
}

TEST(Satis, EsitBulgularGirdiSirasinda) {
    auto a = temiz();
    a.fatura_no = "A";
    a.kaynak = "yok";
    auto b = temiz();
    b.fatura_no = "B";
    b.kaynak = "yok";
    // B is passed first and must stay first. Its finding ranks equal to that of A, so sorting has
    // to be stable and must not fall back on the invoice number.
    const auto bol = bolum({b, a});
    ASSERT_EQ(bol.bulgular.size(), 2u);
    EXPECT_EQ(kanit(bol.bulgular[0], "fatura_no"), "B");
}

}  // namespace
}  // namespace tolva::kontrol::satis

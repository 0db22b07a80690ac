/*
 * Pins the results of the rule engine: which findings an input yields, in what order, with which
 * level, positions and text. Most tests take the clean input from temiz_girdi, change what they
 * are about and compare the full list of codes from calistir, so an unexpected extra finding fails
 * as well. Tests of edited tables change a copy of the defaults and call kurallari_calistir
 * themselves. Small helpers for identity numbers, currencies and thresholds are tested directly.
 * Amounts are whole kuruş throughout.
 */
#include "tolva/masak/kurallar.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tolva::masak {
namespace {

using kurallar::KimlikNoTuru;

// Defaults to a lira transfer that is not cash, so a test has to ask for cash before the cash
// threshold rule can apply.
IslemKaydi islem(const char* tarih, Kurus tutar, const char* para = "TRY", bool nakit = false) {
    IslemKaydi i;
    i.tarih = tarih;
    i.tutar_kurus = tutar;
    i.para_birimi = para;
    i.nakit_mi = nakit;
    return i;
}

// A verified natural person with a valid number: no customer finding.
KontrolGirdisi temiz_girdi(std::vector<IslemKaydi> islemler = {}) {
    KontrolGirdisi g;
    g.musteri.ad = "Ali Veli";
    g.musteri.vkn_tckn = "10000000146";
    g.musteri.tur = KisiTuru::Gercek;
    g.musteri.kimlik_dogrulandi = true;
    g.islemler = std::move(islemler);
    return g;
}

// Keeps order and duplicates, so comparing against its result checks the sorting and the number of
// findings too.
std::vector<std::string> kodlar(const std::vector<MasakBulgusu>& b) {
    std::vector<std::string> k;
    for (const auto& x : b) k.push_back(x.kural_kodu);
    return k;
}

// Uses the default tables; tests that edit a table bypass this helper.
std::vector<MasakBulgusu> calistir(const KontrolGirdisi& g) {
    return kurallar::kurallari_calistir(g, tablolar::varsayilan());
}

// Length picks the scheme, ten digits for a VKN and eleven for a TCKN. For 10000000146 the odd
// places of the first nine digits sum to 2 and the even ones to 0, so the tenth digit is (2*7 - 0)
// mod 10 = 4; the first ten digits sum to 6, which is the last digit. Ending in 7 therefore fails.
// Outer blanks are trimmed, but "+1234567890" and "12345 67890" have eleven characters and fail
// for not being all digits.
TEST(MasakKurallar, KimlikNoTuru) {
    struct Durum {
        const char* no;
        KimlikNoTuru tur;
    };
    const Durum durumlar[] = {
        {"1234567890", KimlikNoTuru::Vkn},
        {" 1234567890 ", KimlikNoTuru::Vkn},
        {"1234567891", KimlikNoTuru::Gecersiz},   // wrong check digit
        {"2222222222", KimlikNoTuru::Gecersiz},   // the export buyer's number is not exempt here
        {"10000000146", KimlikNoTuru::Tckn},
        {"01234567840", KimlikNoTuru::Gecersiz},  // check digits hold, but a TCKN never starts with 0
        {"10000000147", KimlikNoTuru::Gecersiz},
        {"+1234567890", KimlikNoTuru::Gecersiz},
        {"12345 67890", KimlikNoTuru::Gecersiz},
        {"", KimlikNoTuru::Gecersiz},
    };
    for (const auto& d : durumlar) EXPECT_EQ(kurallar::kimlik_no_turu(d.no), d.tur) << d.no;
    // An empty text contains no non-digit and therefore passes, so callers have to check the
    // length themselves.
    EXPECT_TRUE(kurallar::hepsi_rakam_mi(""));
    EXPECT_FALSE(kurallar::hepsi_rakam_mi("12a"));
}

// Lira is recognised as TRY or TL, trimmed and in either letter case. The old code TRL is not, so
// such records are treated as foreign currency.
TEST(MasakKurallar, TlVeDoluMetin) {
    for (const char* p : {"TRY", "try", " TRY ", "tl", "Tl"}) EXPECT_TRUE(kurallar::tl_mi(p)) << p;
    for (const char* p : {"TRL", "USD", "", "T L"}) EXPECT_FALSE(kurallar::tl_mi(p)) << p;
    EXPECT_FALSE(kurallar::dolu_mu(std::nullopt));
    EXPECT_FALSE(kurallar::dolu_mu(std::string(" \t")));
    EXPECT_TRUE(kurallar::dolu_mu(std::string(" x")));
}

// Validity bounds are inclusive: 2026-10-06 still has the old threshold and 2026-10-07 already the
// new one. The years 1900 and 2200 show that the first row reaches far back and the last far
// ahead.
TEST(MasakKurallar, EsikGecerlilikTarihi) {
    const auto t = tablolar::varsayilan();
    struct Durum {
        MasakTarihi tarih;
        Kurus esik;
    };
    const Durum durumlar[] = {
        {{2026, 10, 6}, 18'500'000},
        {{2026, 10, 7}, 37'000'000},
        {{1900, 1, 1}, 18'500'000},
        {{2200, 12, 31}, 37'000'000},
    };
    for (const auto& d : durumlar) {
        // Fatal on null, since the next line dereferences the pointer; a date that no row covers
        // returns null rather than a default threshold.
        const auto* e = kurallar::gecerli_esik_bul(t.esikler, d.tarih);
        ASSERT_NE(e, nullptr) << tarih::tarih_yaz(d.tarih);
        EXPECT_EQ(e->tutar_kurus, d.esik) << tarih::tarih_yaz(d.tarih);
    }
    // The currency of a row is not compared; a bound that does not read matches nothing.
    auto duzenli = t.esikler;
    // Row 0 holds the old threshold and still matches in January despite its changed currency. Row
    // 1's new start lacks the zero before the 7 and cannot be read, so November finds no row at
    // all. Once row 0 is renamed too, January has none either.
    duzenli[0].para_birimi = "USD";
    duzenli[1].yururluk_baslangic = "2026-10-7";
    EXPECT_EQ(kurallar::gecerli_esik_bul(duzenli, {2026, 1, 1})->tutar_kurus, 18'500'000);
    EXPECT_EQ(kurallar::gecerli_esik_bul(duzenli, {2026, 11, 1}), nullptr);
    duzenli[0].kod = "BASKA";
    EXPECT_EQ(kurallar::gecerli_esik_bul(duzenli, {2026, 1, 1}), nullptr);

    // An unknown key gives no value rather than zero, which lets the rules tell a missing
    // parameter from one that was set.
    EXPECT_EQ(kurallar::yapilandirma_degeri(t.yapilandirma, tablolar::kPencereGun), 30);
    EXPECT_EQ(kurallar::yapilandirma_degeri(t.yapilandirma, "YOK"), std::nullopt);
}

// Each row departs from a valid customer in one respect and names the finding that must follow.
// Natural persons have no beneficial owner in these rows and get no KYC-004, so that rule concerns
// companies only. For a company, an owner text of blanks counts as missing.
TEST(MasakKurallar, MusteriKurallari) {
    struct Durum {
        const char* ad;
        const char* no;
        KisiTuru tur;
        bool dogrulandi;
        std::optional<std::string> faydalanici;
        std::vector<std::string> beklenen;
    };
    const Durum durumlar[] = {
        {"Ali", "10000000146", KisiTuru::Gercek, true, std::nullopt, {}},
        {"Ali", "1234567890", KisiTuru::Gercek, true, std::nullopt, {}},  // a person may give a VKN
        {"Ali", "2222222222", KisiTuru::Gercek, true, std::nullopt, {"KYC-002"}},
        {"Ali", "01234567840", KisiTuru::Gercek, true, std::nullopt, {"KYC-002"}},
        {"Ali", "10000000147", KisiTuru::Gercek, true, std::nullopt, {"KYC-002"}},
        {"Ali", "10000000146", KisiTuru::Gercek, false, std::nullopt, {"KYC-003"}},
        {"A.Ş.", "10000000146", KisiTuru::Tuzel, true, "Veli", {"KYC-002"}},  // a company needs a VKN
        {"A.Ş.", "1234567890", KisiTuru::Tuzel, true, "  ", {"KYC-004"}},
        {"A.Ş.", "1234567890", KisiTuru::Tuzel, true, "Veli", {}},
        {" ", "1234567890", KisiTuru::Tuzel, true, "Veli", {"KYC-001"}},
    };
    for (const auto& d : durumlar) {
        auto g = temiz_girdi();
        g.musteri.ad = d.ad;
        g.musteri.vkn_tckn = d.no;
        g.musteri.tur = d.tur;
        g.musteri.kimlik_dogrulandi = d.dogrulandi;
        g.musteri.gercek_faydalanici_bilgisi = d.faydalanici;
        EXPECT_EQ(kodlar(calistir(g)), d.beklenen) << d.ad << " " << d.no;
    }
}

// Triggers all five customer rules at once to fix their order: from high level down to
// information, and by code within a level.
TEST(MasakKurallar, TumMusteriBulgulariSirali) {
    KontrolGirdisi g;
    g.musteri = {"  ", "123", KisiTuru::Tuzel, false, std::nullopt, {"a", "  ", "b"}};
    const auto b = calistir(g);
    ASSERT_EQ(kodlar(b), (std::vector<std::string>{"KYC-001", "KYC-002", "KYC-003", "KYC-004", "KYC-005"}));
    EXPECT_EQ(b[0].siddet, RiskSeviyesi::Yuksek);
    EXPECT_EQ(b[3].siddet, RiskSeviyesi::Orta);
    EXPECT_EQ(b[3].gosterge_kodu, "T-018-2.11");
    // The blank note between "a" and "b" is dropped before joining, so no empty part appears
    // between the separators.
    EXPECT_EQ(b[4].aciklama, "Kayıtlı risk notları manuel değerlendirilmelidir: a | b");
    EXPECT_EQ(b[4].siddet, RiskSeviyesi::Bilgi);
    EXPECT_EQ(b[2].kaynak.durum, KaynakDurumu::BirincilKaynakOkundu);
    EXPECT_EQ(kurallar::en_yuksek_siddet(b), RiskSeviyesi::Yuksek);
    // Without findings there is no highest level; the result is empty rather than the lowest
    // level.
    EXPECT_EQ(kurallar::en_yuksek_siddet({}), std::nullopt);
}

// Four faults in one finding: a 29 February in a year that is not a leap year, a date without zero
// padding, a zero amount and a negative one. The first record is cash above the threshold and the
// last is in USD, so the absence of ISL-002 and ISL-004 shows that the other rules skip invalid
// records.
TEST(MasakKurallar, GecersizIslemlerAtlanir) {
    const auto b = calistir(temiz_girdi({islem("2025-02-29", 20'000'000, "TRY", true), islem("2025-1-5", 1),
                                         islem("2025-01-05", 0), islem("2025-01-06", -3, "USD")}));
    ASSERT_EQ(kodlar(b), std::vector<std::string>{"ISL-001"});
    EXPECT_EQ(b[0].islem_indeksleri, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(b[0].siddet, RiskSeviyesi::Dusuk);
    EXPECT_EQ(b[0].kaynak.madde, "girdi doğrulaması");
}

// The cash rule starts at the threshold itself: 18,500,000 is reported and 18,499,999 is not. The
// threshold is that of the record's own date, so 18,500,000 counts on 2026-10-06 but not in
// November, when 37,000,000 applies. Foreign currency never reaches this rule, however large the
// amount; it goes to ISL-004 instead.
TEST(MasakKurallar, NakitEsikVeDoviz) {
    struct Durum {
        IslemKaydi islem;
        std::vector<std::string> beklenen;
    };
    const Durum durumlar[] = {
        {islem("2026-05-01", 18'500'000, "TRY", true), {"ISL-002"}},
        {islem("2026-05-01", 18'499'999, "TRY", true), {}},  // one near-threshold candidate alone
        {islem("2026-05-01", 18'500'001, " TRY ", true), {"ISL-002"}},
        {islem("2026-05-01", 18'500'000, "tl", true), {"ISL-002"}},
        {islem("2026-05-01", 18'500'000, "TRY", false), {}},
        {islem("2026-10-06", 18'500'000, "TRY", true), {"ISL-002"}},
        {islem("2026-10-07", 36'999'999, "TRY", true), {}},
        {islem("2026-10-07", 37'000'000, "TRY", true), {"ISL-002"}},
        {islem("2026-11-01", 18'500'000, "TRY", true), {}},
        {islem("2026-05-01", 90'000'000, "USD", true), {"ISL-004"}},
        {islem("2026-05-01", 90'000'000, "TRL", true), {"ISL-004"}},
    };
    for (const auto& d : durumlar) {
        const auto b = calistir(temiz_girdi({d.islem}));
        EXPECT_EQ(kodlar(b), d.beklenen) << d.islem.tarih << " " << d.islem.tutar_kurus << " " << d.islem.para_birimi;
    }
    const auto b = calistir(temiz_girdi({islem("2026-05-01", 18'500'000, "TRY", true)}));
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].aciklama,
              "2026-05-01 tarihli nakit işlem 18500000 kuruş; geçerli eşik 18500000 kuruş (md. 5/1-b (genel kimlik "
              "tespiti parasal eşiği)). Bu bir şüphe tespiti değildir; ödemenin nakit yapılması konusunda ısrar gibi "
              "ilgili göstergeler değerlendirilmelidir.");
    EXPECT_EQ(b[0].gosterge_kodu, "T-018-2.17");
    EXPECT_EQ(b[0].kaynak.surum_veya_tarih, "RG 07.10.2026 / 33393");
    EXPECT_EQ(b[0].islem_indeksleri, std::vector<std::size_t>{0});

    // Records in different foreign currencies share one finding, which lists positions 0 and 2 and
    // leaves out the lira record between them.
    const auto d = calistir(temiz_girdi({islem("2026-05-01", 1, "USD"), islem("2026-05-02", 1, "TRY"),
                                         islem("2026-05-03", 1, "EUR")}));
    ASSERT_EQ(kodlar(d), std::vector<std::string>{"ISL-004"});
    EXPECT_EQ(d[0].islem_indeksleri, (std::vector<std::size_t>{0, 2}));
}

// One scenario of the splitting rule. The two result lists run in parallel, one element for each
// expected ISL-003 finding; empty lists mean that none may appear.
struct BolunmeDurumu {
    const char* ad;
    std::vector<IslemKaydi> islemler;
    std::vector<std::vector<std::size_t>> pencereler;  // positions of each ISL-003 finding
    std::vector<RiskSeviyesi> siddetler;
};

// A candidate is a lira amount from 80 percent of the threshold up to just below it: 18,500,000 *
// 80 / 100 = 14,800,000, which is included, while 14,799,999 is not. Three candidates within 30
// days give a finding of medium level, five a high one. 2025-01-01 and 2025-01-31 lie 30 days
// apart and still share a window; 2025-02-01 is one day too late.
TEST(MasakKurallar, EsikAltiBolunme) {
    // Lies between 14,800,000 and 18,500,000, so each lira record with this amount is a candidate
    // under the old threshold.
    const Kurus t = 15'000'000;
    // Positions are listed in date order, which is why the five-record case ends with 0: its first
    // record has the latest date. After a finding the scan goes on behind its last candidate. In
    // the restart case, January 11, January 21 and February 5 span only 25 days and would form an
    // overlapping finding if candidates could be used twice. In the case after the threshold
    // change, 18,000,000 is below the new lower bound of 29,600,000, which leaves only two
    // candidates.
    const BolunmeDurumu durumlar[] = {
        {"otuz gun icinde uc",
         {islem("2025-01-01", t), islem("2025-01-15", t), islem("2025-01-31", t)},
         {{0, 1, 2}},
         {RiskSeviyesi::Orta}},
        {"iki pencereye yayilmis",
         {islem("2025-01-01", t), islem("2025-01-15", t), islem("2025-02-01", t)},
         {},
         {}},
        {"bes islem yuksek",
         {islem("2025-01-05", t), islem("2025-01-01", t), islem("2025-01-02", t, "tl"), islem("2025-01-03", t),
          islem("2025-01-04", t, "TRY", true)},
         {{1, 2, 3, 4, 0}},
         {RiskSeviyesi::Yuksek}},
        {"yedi ardisik gun",
         {islem("2025-03-01", t), islem("2025-03-02", t), islem("2025-03-03", t), islem("2025-03-04", t),
          islem("2025-03-05", t), islem("2025-03-06", t), islem("2025-03-07", t)},
         {{0, 1, 2, 3, 4, 5, 6}},
         {RiskSeviyesi::Yuksek}},
        {"alt sinir dahil",
         {islem("2025-01-01", 14'800'000), islem("2025-01-02", 14'800'000), islem("2025-01-03", 14'800'000)},
         {{0, 1, 2}},
         {RiskSeviyesi::Orta}},
        {"alt sinirin bir kurus alti",
         {islem("2025-01-01", 14'800'000), islem("2025-01-02", 14'799'999), islem("2025-01-03", 14'800'000)},
         {},
         {}},
        {"bulgudan sonra tarama yeniden baslar",
         {islem("2025-01-01", t), islem("2025-01-11", t), islem("2025-01-21", t), islem("2025-02-05", t),
          islem("2025-02-10", t), islem("2025-02-15", t)},
         {{0, 1, 2}, {3, 4, 5}},
         {RiskSeviyesi::Orta, RiskSeviyesi::Orta}},
        {"degisiklikten sonra yeni bant",
         {islem("2026-11-01", 29'600'000), islem("2026-11-02", 29'600'000), islem("2026-11-03", 18'000'000)},
         {},
         {}},
        {"doviz aday olmaz",
         {islem("2025-01-01", t), islem("2025-01-02", t), islem("2025-01-03", t, "EUR")},
         {},
         {}},
    };
    for (const auto& d : durumlar) {
        std::vector<std::vector<std::size_t>> pencereler;
        std::vector<RiskSeviyesi> siddetler;
        for (const auto& b : calistir(temiz_girdi(d.islemler))) {
            // Other rules may report the same input, as the EUR record does with ISL-004; this
            // test looks only at splitting.
            if (b.kural_kodu != "ISL-003") continue;
            pencereler.push_back(b.islem_indeksleri);
            siddetler.push_back(b.siddet);
            EXPECT_EQ(b.gosterge_kodu, "T-018-2.3") << d.ad;
        }
        EXPECT_EQ(pencereler, d.pencereler) << d.ad;
        EXPECT_EQ(siddetler, d.siddetler) << d.ad;
    }
    // Fixes the whole text, including the total of 3 * 15,000,000 = 45,000,000.
    const auto b = calistir(temiz_girdi({islem("2025-01-01", t), islem("2025-01-15", t), islem("2025-01-31", t)}));
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].aciklama,
              "30 gün içinde, her biri kimlik tespiti eşiğinin altında kalan ancak eşiğe yakın 3 işlem var; toplamları "
              "45000000 kuruş (eşik 18500000 kuruş). Bölme için makul bir gerekçe olup olmadığı müşteri "
              "bilgileriyle değerlendirilmelidir. Yakınlık oranı, pencere ve adet TOLVA yapılandırmasıdır, mevzuat "
              "değeri değildir.");
}

// The near-threshold share set to 33 %: the lower bound no longer guards the total, so the
// total against the threshold decides, to the kuruş; a window across the threshold change of
// 2026-10-07 is measured against its last candidate's threshold.
TEST(MasakKurallar, YakinEsikOtuzUcYuzdeVeEsikDegisimi) {
    // At 33 percent the lower bound falls to 6,105,000, so three candidates can stay below the
    // threshold in total. At 80 percent three of them come to at least 44,400,000 and always
    // exceed 18,500,000. Here 6,166,666 + 6,166,667 + 6,166,667 is exactly 18,500,000 and is
    // reported; one kuruş less is not.
    auto t = tablolar::varsayilan();
    // Finds the parameter by its key, so this test does not depend on the order of the rows.
    for (auto& y : t.yapilandirma)
        if (y.kod == tablolar::kYakinEsikOrani) y.deger = 33;
    struct Durum {
        const char* ad;
        std::vector<IslemKaydi> islemler;
        Kurus esik;  // 0: no ISL-003
    };
    const Durum durumlar[] = {
        {"toplam esige esit",
         {islem("2026-03-01", 6'166'666), islem("2026-03-15", 6'166'667), islem("2026-03-31", 6'166'667)},
         18'500'000},
        {"bir kurus eksik",
         {islem("2026-03-01", 6'166'666), islem("2026-03-15", 6'166'666), islem("2026-03-31", 6'166'667)},
         0},
        // 37.000.000 in all: at the new threshold; the first candidate's 18.500.000 would pass far less.
        {"degisimden sonraki esik",
         {islem("2026-10-05", 6'200'000), islem("2026-10-06", 6'200'000), islem("2026-10-07", 24'600'000)},
         37'000'000},
        {"degisimden sonraki esigin bir kurus alti",
         {islem("2026-10-05", 6'200'000), islem("2026-10-06", 6'200'000), islem("2026-10-07", 24'599'999)},
         0},
    };
    for (const auto& d : durumlar) {
        const auto b = kurallar::kurallari_calistir(temiz_girdi(d.islemler), t);
        std::vector<MasakBulgusu> isl;
        for (const auto& x : b)
            if (x.kural_kodu == "ISL-003") isl.push_back(x);
        if (!d.esik) {
            EXPECT_TRUE(isl.empty()) << d.ad;
            continue;
        }
        ASSERT_EQ(isl.size(), 1u) << d.ad;
        EXPECT_EQ(isl[0].islem_indeksleri, (std::vector<std::size_t>{0, 1, 2})) << d.ad;
        // The threshold quoted in the text shows which one the window was measured against; the
        // positions alone would not.
        EXPECT_NE(isl[0].aciklama.find(fmt::format("(eşik {} kuruş)", d.esik)), std::string::npos)
            << d.ad << ": " << isl[0].aciklama;
    }
}

// Shows that a rule lacking a table row does not fail silently: TBL-001 names the key it could not
// use.
TEST(MasakKurallar, DuzenlenmisTablolarTbl001) {
    // Triggers three rules that each look up an indicator: 20,000,000 in cash is above the
    // threshold, three amounts of 16,000,000 are near it, and the company has no beneficial owner.
    // The valid VKN keeps KYC-002 out of the lists. The lambda is called at once so that the input
    // can be const.
    const auto girdi = [] {
        auto g = temiz_girdi({islem("2026-05-01", 20'000'000, "TRY", true), islem("2026-05-02", 16'000'000),
                              islem("2026-05-03", 16'000'000), islem("2026-05-04", 16'000'000)});
        g.musteri.tur = KisiTuru::Tuzel;
        g.musteri.vkn_tckn = "1234567890";
        return g;
    }();
    // Returns only the key that ends the text of each TBL-001 finding: the part after the last
    // colon, with 2 added to step over the colon and the blank.
    auto aciklamalar = [](const std::vector<MasakBulgusu>& b) {
        std::vector<std::string> a;
        for (const auto& x : b)
            if (x.kural_kodu == "TBL-001") a.push_back(x.aciklama.substr(x.aciklama.rfind(": ") + 2));
        return a;
    };

    // With the tables as shipped no TBL-001 appears.
    EXPECT_EQ(aciklamalar(kurallar::kurallari_calistir(girdi, tablolar::varsayilan())), std::vector<std::string>{});

    // Indicator rows gone: the findings stay without an indicator, each followed by TBL-001.
    auto t = tablolar::varsayilan();
    t.gostergeler.clear();
    auto b = kurallar::kurallari_calistir(girdi, t);
    EXPECT_EQ(kodlar(b), (std::vector<std::string>{"ISL-002", "ISL-003", "KYC-004", "TBL-001", "TBL-001",
                                                   "TBL-001"}));
    // These findings share level, code and empty positions, so they keep the order in which the
    // rules ran: the customer rule's key comes before those of the transaction rules.
    EXPECT_EQ(aciklamalar(b), (std::vector<std::string>{"T-018-2.11", "T-018-2.17", "T-018-2.3"}));
    EXPECT_FALSE(b[0].gosterge_kodu);
    EXPECT_EQ(b[3].baslik, "Kural tablosunda gerekli kayıt yok");
    EXPECT_EQ(b[3].kaynak, tablolar::ic_kural("kural tablosu bütünlük denetimi"));
    EXPECT_TRUE(b[3].islem_indeksleri.empty());

    // No threshold row for the dates: both lira rules skip them and report the key once each.
    t = tablolar::varsayilan();
    // Row 0 now ends on 2026-01-01 and row 1 starts on 2027-01-01, so the May 2026 records fall
    // into the gap. KYC-004 remains because it needs no threshold.
    t.esikler[1].yururluk_baslangic = "2027-01-01";
    t.esikler[0].yururluk_bitis = "2026-01-01";
    b = kurallar::kurallari_calistir(girdi, t);
    EXPECT_EQ(kodlar(b), (std::vector<std::string>{"KYC-004", "TBL-001", "TBL-001"}));
    EXPECT_EQ(aciklamalar(b), (std::vector<std::string>{"TEDBIRLER_5_1_B_GENEL_ESIK", "TEDBIRLER_5_1_B_GENEL_ESIK"}));

    // Configuration missing, or out of range.
    t = tablolar::varsayilan();
    // With one parameter gone the near-threshold rule cannot run and reports the group as a whole,
    // not the single missing key.
    t.yapilandirma.pop_back();
    EXPECT_EQ(aciklamalar(kurallar::kurallari_calistir(girdi, t)),
              std::vector<std::string>{"yakın-eşik yapılandırma parametreleri"});
    // The first number is the row's index in the default configuration, so reordering those rows
    // changes what is tested. Row 0 refuses both 0 and 100, row 1 refuses 1 and row 3 refuses 0.
    for (auto [sira, deger] : {std::pair{0, 0}, std::pair{0, 100}, std::pair{1, 1}, std::pair{3, 0}}) {
        t = tablolar::varsayilan();
        t.yapilandirma[sira].deger = deger;
        EXPECT_EQ(aciklamalar(kurallar::kurallari_calistir(girdi, t)),
                  std::vector<std::string>{"geçerli aralıkta yakın-eşik yapılandırma parametreleri"})
            << sira << "=" << deger;
    }
    // The count for the high level is not range-checked.
    t = tablolar::varsayilan();
    t.yapilandirma[2].deger = -1;
    b = kurallar::kurallari_calistir(girdi, t);
    // The input's three candidates reach a minimum of -1 at once, so the finding that was medium
    // becomes high.
    ASSERT_EQ(b[0].kural_kodu, "ISL-003");
    EXPECT_EQ(b[0].siddet, RiskSeviyesi::Yuksek);
}

TEST(MasakKurallar, SiralamaKoduVeKonumlar) {
    // The later-dated window is given first, so it is found second; the sort puts it first by
    // its positions. Equal level, code and positions keep the order of the rules.
    const Kurus t = 15'000'000;
    auto g = temiz_girdi({islem("2025-02-05", t), islem("2025-02-10", t), islem("2025-02-15", t),
                          islem("2025-01-01", t), islem("2025-01-11", t), islem("2025-01-21", t), islem("x", 1)});
    const auto b = calistir(g);
    // ISL-001 comes last although its code is the smallest, because the level is compared before
    // the code and an invalid record ranks low.
    ASSERT_EQ(kodlar(b), (std::vector<std::string>{"ISL-003", "ISL-003", "ISL-001"}));
    EXPECT_EQ(b[0].islem_indeksleri, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(b[1].islem_indeksleri, (std::vector<std::size_t>{3, 4, 5}));
}

TEST(MasakKurallar, BulguJson) {
    auto b = kurallar::bulgu_olustur("KYC-003", RiskSeviyesi::Yuksek, "B", "A", tablolar::ic_kural("m"), {2, 0});
    auto j = kurallar::bulgu_json(b);
    // Keys come out alphabetically, unlike the declared order of the draft's JSON. Positions 2 and
    // 0 keep the order they were given in, and an indicator that is not set appears as two nulls.
    EXPECT_EQ(json::yaz(j),
              R"j({"aciklama":"A","baslik":"B","gosterge_kodu":null,"gosterge_metni":null,"islem_indeksleri":[2,0],)j"
              R"j("kaynak":{"belge":"TOLVA iç kural (mevzuat değildir)","durum":"TolvaVarsayilaniMevzuatDegil",)j"
              R"j("madde":"m","surum_veya_tarih":"","url":""},"kural_kodu":"KYC-003","siddet":"Yuksek"})j");
    // Linking returns a new finding, or nothing when the table has no such code, so the caller has
    // to handle the missing row.
    auto bagli = kurallar::gosterge_bagla(b, tablolar::varsayilan().gostergeler, "T-018-3.2");
    ASSERT_TRUE(bagli);
    EXPECT_EQ(bagli->gosterge_kodu, "T-018-3.2");
    EXPECT_EQ(kurallar::gosterge_bagla(b, tablolar::varsayilan().gostergeler, "T-018-9"), std::nullopt);
}

}  // namespace
}  // namespace tolva::masak

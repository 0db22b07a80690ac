// The purchase rules on a real store: documents stored the way the intake stores them
// (belge, belge_tutar, belge_kalem) together with the parsed invoice record.
#include "muhasebe/alis_kurallari.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "db/belge.hpp"
#include "db/db.hpp"
#include "ortak/depo.hpp"
#include "ortak/gecici_klasor.hpp"

namespace tolva::belge_isle {

// Readable failures.
void PrintTo(const AlisKuralSonucu& s, std::ostream* os) {
    // GoogleTest finds PrintTo through the namespace of its argument, so the function stands
    // directly in belge_isle; inside the unnamed namespace below it would not be found.
    switch (s.tur()) {
        case AlisKuralSonucu::Tur::KararYok: *os << "KararYok"; return;
        case AlisKuralSonucu::Tur::Karar:
            *os << "Karar(" << db::durum_adi(s.karar().durum) << ", \"" << s.karar().metin << "\")";
            return;
        case AlisKuralSonucu::Tur::Hata: *os << "Hata(\"" << s.hata() << "\")"; return;
    }
}

namespace {

using belge::FaturaBilgisi;
using domain::KdvOrani;
using Sonucu = AlisKuralSonucu;
// hesap, aciklama, borc, alacak, kural, doviz_kodu, doviz_kurus
using Satir = std::tuple<std::string, std::string, Kurus, Kurus, std::string, std::int64_t, Kurus>;

constexpr const char* kOzet = "ÖZET";
// The query in satirlar() repeats this id as a literal, so the two must change together.
constexpr const char* ID = "b1";

// Tests that run a table build a new Depo for each row, so the settings, lines and amounts of one
// row do not reach the next.
class Depo : public test::TazeDepo {
public:
    // The rule switches are settings whose key ends in the firm, such as "doviz_kurali.FRM" with
    // the value "acik". A failed ASSERT in this helper leaves only the helper; the calling test
    // runs on.
    void ayar(const std::string& anahtar, const std::string& deger) { ASSERT_TRUE(db::ayar_yaz(b(), anahtar, deger)); }

    // The document as the intake leaves it: header amounts and items in the invoice's currency,
    // every item on `hesaplar[i]` (the last account repeats).
    void belge_kaydet(const FaturaBilgisi& f, std::vector<std::string> hesaplar) {
        test::belge_yaz(b(), {.id = ID, .firma = "FRM", .dosya_adi = "f.xml", .dosya = "/x/f.xml",
                              .olusturma = "2024-01-08T10:00:00+00:00", .ozet_hash = "h1"});
        ASSERT_TRUE(db::belge_tutari_yaz(b(), ID, f.matrah, f.kdv, f.toplam, f.tarih, f.satici));
        // The list of accounts must not be empty when the invoice has items, because size() - 1
        // would wrap around. With {"770", "760"} the first item goes to 770, the second and any
        // later one to 760.
        for (std::size_t i = 0; i < f.kalemler.size(); ++i) {
            const auto& k = f.kalemler[i];
            ASSERT_TRUE(db::belge_kalemi_yaz(b(), ID, k.ad, hesaplar[std::min(i, hesaplar.size() - 1)], "sozluk"));
            // The item's VAT is stored as 0, so a VAT amount found on an item after a run was
            // written by the rule. Items are addressed by name, so the names within one invoice
            // should differ.
            ASSERT_TRUE(db::kalem_tutari_yaz(b(), ID, k.ad, k.tutar, 0));
        }
    }

    // The firm given here must match the suffix of the setting keys, or the switches set by a test
    // have no effect.
    Sonucu uygula(const FaturaBilgisi& f) { return alis_kurallarini_uygula(b(), ID, f, "FRM", kOzet); }

    std::vector<Satir> satirlar() {
        std::vector<Satir> v;
        // The columns are read by position into Satir, so the select list and the tuple must keep
        // the same order. Sorting by sira lets the tests compare whole vectors, order of lines
        // included.
        auto k = b().hazirla(
            "select hesap, aciklama, borc_kurus, alacak_kurus, kural, doviz_kodu, doviz_kurus from belge_satir "
            "where belge_id = 'b1' order by sira");
        while (*k->adim()) v.emplace_back(k->metin(0), k->metin(1), k->tam(2), k->tam(3), k->metin(4), k->tam(5), k->tam(6));
        return v;
    }

};

// The expected text is the summary handed to uygula, a separator and the rule's own message, so a
// rule has to extend the summary and not replace it.
KuralKarari karar(db::BelgeDurumu d, const std::string& metin) { return {d, std::string(kOzet) + " · " + metin}; }
KuralKarari red(const std::string& mesaj) { return karar(db::BelgeDurumu::KontrolGerekli, mesaj); }
KuralKarari hazir(const std::string& metin) { return karar(db::BelgeDurumu::Hazir, metin); }

// A base invoice of 100,00 plus 20,00 VAT in the given currency, with amounts in hundredths. It
// states neither a rate nor lira amounts, so a test adds the source it wants; left alone, the rate
// must come from kur_cetveli.
FaturaBilgisi dovizli_fatura(const char* para) {
    FaturaBilgisi f;
    f.para_birimi = para;
    f.fatura_no = "ABC2024000000001";
    f.tarih = "2024-01-08";  // a Monday
    f.satici = "Örnek Yazılım Ltd";
    f.matrah = 10000;
    f.kdv = 2000;
    f.toplam = 12000;
    f.vergi_satirlari = {{"0015", 10000, 2000}};
    f.kalemler = {{"Yazılım lisansı", "1", 10000, 10000, KdvOrani::Yuzde20}};
    return f;
}

// Takes the lira amounts from the sources in turn: stated rate, stated lira amounts, stated lira
// total, rate table. Then it checks what one run rewrites: voucher lines, document header and item
// amounts.
TEST(AlisKurallari, DovizliFaturaTlKaynaklari) {
    struct Durum {
        const char* ad;
        std::function<void(FaturaBilgisi&)> degistir;
        Kurus matrah, kdv, toplam;
        KuralKarari beklenen;
    };
    // Rates are whole numbers scaled by a million: 36512400 is 36.5124, so 10000 becomes 365124
    // and 12000 becomes 438149 after rounding. That 438149 is what the last two rows are measured
    // against, 438155 being 6 away and 438154 being 5. VAT stays 73025 in both and the base takes
    // the rest, 365130 or 365129, so the voucher balances.
    const Durum durumlar[] = {
        {"faturadaki kur", [](FaturaBilgisi& f) { f.kur = 36512400; }, 365124, 73025, 438149,
         hazir("USD 120,00 → 4.381,49 TL [K-025] · faturadaki kur")},
        {"faturadaki TL tutarlar",
         [](FaturaBilgisi& f) { f.para_birimi = " eur"; f.matrah_tl = 350000; f.kdv_tl = 70000; f.toplam_tl = 420000; },
         350000, 70000, 420000, hazir("EUR 120,00 → 4.200,00 TL [K-025] · faturadaki TL tutarlar")},
        {"faturadaki TL toplam", [](FaturaBilgisi& f) { f.para_birimi = "EUR"; f.toplam_tl = 120000; }, 100000, 20000,
         120000, hazir("EUR 120,00 → 1.200,00 TL [K-025] · faturadaki TL toplam")},
        // Friday is a full-day holiday, Thursday only half a day: Thursday's rate.
        {"kur cetveli", [](FaturaBilgisi& f) { f.para_birimi = "EUR"; }, 350000, 70000, 420000,
         karar(db::BelgeDurumu::KontrolGerekli,
               "EUR 120,00 → 4.200,00 TL [K-025] · kur cetvelinden EUR 04.01.2024 35.000000 · onay gerekir")},
        // A stated TL total beside the rate wins; 6 kuruş away asks for approval, 5 does not.
        {"TL toplam 6 kuruş farklı", [](FaturaBilgisi& f) { f.kur = 36512400; f.toplam_tl = 438155; }, 365130, 73025,
         438155, karar(db::BelgeDurumu::KontrolGerekli, "USD 120,00 → 4.381,55 TL [K-025] · faturadaki TL toplam · onay gerekir")},
        {"TL toplam 5 kuruş farklı", [](FaturaBilgisi& f) { f.kur = 36512400; f.toplam_tl = 438154; }, 365129, 73025,
         438154, hazir("USD 120,00 → 4.381,54 TL [K-025] · faturadaki TL toplam")},
    };
    for (const auto& d : durumlar) {
        SCOPED_TRACE(d.ad);
        Depo depo;
        depo.ayar("doviz_kurali.FRM", "acik");
        // The wrong rows are there to be caught. The invoice is of Monday 8 January, so the search
        // starts at Friday the 5th; taking its 99.0 in spite of the holiday would give 11.880,00
        // TL, where Thursday's 35.0 gives 4.200,00 TL.
        depo.sql("insert into kur_cetveli values ('2024-01-04', 'EUR', 35000000, 'banka'), "
                 "('2024-01-05', 'EUR', 99000000, 'banka'), ('2024-01-04', 'USD', 30000000, 'banka')");
        depo.sql("insert into resmi_tatil (tarih, tur, ad) values ('2024-01-05', 'tam', 'x'), ('2024-01-04', 'yarim', 'y')");
        auto f = dovizli_fatura("USD");
        // The change comes before the document is stored, so the stored amounts and the invoice
        // handed to the rule agree.
        d.degistir(f);
        depo.belge_kaydet(f, {"770"});

        EXPECT_EQ(depo.uygula(f), Sonucu::Karar(d.beklenen));
        // The voucher lines carry 2 for USD and 3 for EUR. The row with " eur" also lands on 3, so
        // blanks and case in the currency must not matter.
        const std::int64_t kod = f.para_birimi == "USD" ? 2 : 3;
        // Debit and credit are in lira while the last column keeps the invoice's own amounts. The
        // lira debits add up to the credit, in the first row 365124 + 73025 = 438149.
        EXPECT_EQ(depo.satirlar(), (std::vector<Satir>{
                                       {"770", "Örnek Yazılım Ltd", d.matrah, 0, "K-025", kod, 10000},
                                       {"191", "KDV", d.kdv, 0, "K-025", kod, 2000},
                                       {"320", "Örnek Yazılım Ltd", 0, d.toplam, "K-025", kod, 12000},
                                   }));
        // The header was stored in the invoice's currency and must now hold lira, with date and
        // seller untouched.
        EXPECT_EQ(db::belge_tutari_oku(depo.b(), ID),
                  (db::BelgeTutari{d.matrah, d.kdv, d.toplam, "2024-01-08", "Örnek Yazılım Ltd"}));
        const auto kalemler = db::belge_kalemleri_oku(depo.b(), ID);
        ASSERT_EQ(kalemler.size(), 1u);
        EXPECT_EQ(kalemler[0].net_kurus, d.matrah);
        EXPECT_EQ(kalemler[0].kdv_kurus, d.kdv);
    }
}

TEST(AlisKurallari, DovizliFaturaBaskaParaVeGiderGruplari) {
    // GBP: the foreign amount goes into the text; two item accounts give two expense lines
    // with the lira split in proportion; 0 % VAT gives no 191 line.
    Depo depo;
    depo.ayar("doviz_kurali.FRM", "acik");
    auto f = dovizli_fatura("gbp");
    // At a rate of 40.0 the items 3333 and 6667 become 133320 and 266680, together the 400000 owed
    // to 320.
    f.kur = 40000000;
    f.kdv = 0;
    f.toplam = 10000;
    // The name is long enough to be cut: the expected texts are 50 characters with the currency
    // and amount in front, counted as letters and not as bytes. "GBP 100,00" is one longer than
    // "GBP 66,67", so it leaves one letter less of the name.
    f.satici = "Çok uzun adlı bir İngiliz tedarikçi şirketi Limited";
    f.kalemler = {{"Lisans", "1", 3333, 3333, KdvOrani::Yuzde0}, {"Destek", "1", 6667, 6667, KdvOrani::Yuzde0}};
    f.vergi_satirlari = {{"0015", 10000, 0}};
    depo.belge_kaydet(f, {"770", "760"});
    EXPECT_EQ(depo.uygula(f), Sonucu::Karar(hazir("GBP 100,00 → 4.000,00 TL [K-025/K-054] · faturadaki kur")));
    // The expense lines come sorted by account, 760 before 770, although the 770 item stands first
    // on the invoice. For this currency the code and foreign amount columns stay 0.
    EXPECT_EQ(depo.satirlar(), (std::vector<Satir>{
                                   {"760", "GBP 66,67 Çok uzun adlı bir İngiliz tedarikçi şirk", 266680, 0, "K-025/K-054", 0, 0},
                                   {"770", "GBP 33,33 Çok uzun adlı bir İngiliz tedarikçi şirk", 133320, 0, "K-025/K-054", 0, 0},
                                   {"320", "GBP 100,00 Çok uzun adlı bir İngiliz tedarikçi şir", 0, 400000, "K-025/K-054", 0, 0},
                               }));

    // Items that do not add up to the base: one line on "999", written but not ready.
    Depo depo2;
    depo2.ayar("doviz_kurali.FRM", "acik");
    auto g = dovizli_fatura("USD");
    g.kur = 30000000;
    depo2.belge_kaydet(g, {"770"});
    // The item now holds 9000 against a base of 10000, and the second item sits on 999 with no
    // amount given here. The full base is still posted, 10000 at 30.0 giving 300000, but on 999
    // and with the approval state.
    ASSERT_TRUE(db::kalem_tutari_yaz(depo2.b(), ID, "Yazılım lisansı", 9000, 0));
    ASSERT_TRUE(db::belge_kalemi_yaz(depo2.b(), ID, "Kurulum", "999", "sozluk"));
    EXPECT_EQ(depo2.uygula(g),
              Sonucu::Karar(karar(db::BelgeDurumu::KontrolGerekli,
                                  "USD 120,00 → 3.600,00 TL [K-025] · faturadaki kur · kalem hesabı belirsiz (999)")));
    EXPECT_EQ(std::get<0>(depo2.satirlar().front()), "999");
    EXPECT_EQ(std::get<2>(depo2.satirlar().front()), 300000);
}

// With the currency rule on, a refusal has to leave the store exactly as it was: the old voucher
// line and the header amounts both survive, and only the verdict tells what is missing.
TEST(AlisKurallari, DovizliFaturaRetleriHicbirSeyYazmaz) {
    struct Durum {
        const char* ad;
        std::function<void(FaturaBilgisi&)> degistir;
        std::string mesaj;
    };
    // In the first row the table has a USD rate for Thursday while the message asks for Friday the
    // 5th. No holiday is stored here, so the rule must not slip back a day by itself. In the row
    // with lira amounts 350000 + 70000 is 420000, and a stated total one kuruş higher is enough
    // for a refusal.
    const Durum durumlar[] = {
        {"kur yok", [](FaturaBilgisi&) {},
         "kur bulunamadı: faturada kur ve TL tutar yok, kur cetvelinde USD için 05.01.2024 kaydı yok (ABC2024000000001); "
         "tahmin edilmez, /api/kur-cetveli ile girin"},
        {"karışık KDV",
         [](FaturaBilgisi& f) {
             f.kur = 30000000;
             f.kalemler.push_back({"Kurulum", "1", 100, 100, KdvOrani::Yuzde10});
         },
         "dövizli belgede karışık KDV oranı: kural tanımlı değil, elle girilmeli"},
        {"tevkifat", [](FaturaBilgisi& f) { f.tevkifat = 400; f.toplam = 11600; },
         "dövizli tevkifatlı belge için kural tanımlı değil, elle girilmeli"},
        {"iade", [](FaturaBilgisi& f) { f.tip = " iade "; }, "iade faturası: ters kayıt gerekir, elle kontrol edin"},
        {"kalem yok", [](FaturaBilgisi& f) { f.kalemler.clear(); f.kur = 30000000; },
         "dövizli belgede kalem satırı yok, KDV oranı belirlenemedi"},
        {"tarih", [](FaturaBilgisi& f) { f.tarih = "geçen salı"; }, "fatura tarihi okunamadı: 'geçen salı'"},
        {"TL tutarlar tutmuyor",
         [](FaturaBilgisi& f) { f.matrah_tl = 350000; f.kdv_tl = 70000; f.toplam_tl = 420001; },
         "faturadaki TL matrah + TL KDV, TL toplamla tutmuyor; elle girilmeli"},
        {"stopaj", [](FaturaBilgisi& f) { f.stopaj = 100; },
         "dövizli belgede stopaj/KDV dışı vergi için kural tanımlı değil, elle girilmeli"},
    };
    for (const auto& d : durumlar) {
        SCOPED_TRACE(d.ad);
        Depo depo;
        depo.ayar("doviz_kurali.FRM", "acik");
        depo.sql("insert into kur_cetveli values ('2024-01-04', 'USD', 30000000, 'banka')");  // Thursday only
        auto f = dovizli_fatura("USD");
        d.degistir(f);
        depo.belge_kaydet(f, {"770"});
        // Lines of an earlier run stay in place through a refusal.
        ASSERT_TRUE(db::belge_satirlarini_yaz(depo.b(), ID, {{"770", "eski", 1, 0, "K-025"}}));
        // Read after the document is stored and before the run, so this holds the foreign amounts;
        // a lira amount written on the way to a refusal would show up as a difference.
        const auto tutar = db::belge_tutari_oku(depo.b(), ID);

        EXPECT_EQ(depo.uygula(f), Sonucu::Karar(red(d.mesaj)));
        EXPECT_EQ(depo.satirlar(), (std::vector<Satir>{{"770", "eski", 1, 0, "K-025", 0, 0}}));
        EXPECT_EQ(db::belge_tutari_oku(depo.b(), ID), tutar);
    }

    // "TL" is lira: no currency rule, and the lines of an earlier run go.
    Depo depo;
    depo.ayar("doviz_kurali.FRM", "acik");
    auto f = dovizli_fatura("USD");
    f.para_birimi = "TL";
    depo.belge_kaydet(f, {"770"});
    ASSERT_TRUE(db::belge_satirlarini_yaz(depo.b(), ID, {{"770", "eski", 1, 0, "K-025"}}));
    // No verdict differs from a refusal here: the rule does not apply to the invoice, so its old
    // K-025 line is removed instead of kept.
    EXPECT_EQ(depo.uygula(f), Sonucu::KararYok());
    EXPECT_TRUE(depo.satirlar().empty());
}

// Payable is 100000 + 20000 - 20000 = 100000. The same 20000 stands in both stopaj and tevkifat,
// as tevkifat includes the stopaj; only an excess over it is VAT withholding.
FaturaBilgisi serbest_meslek() {
    FaturaBilgisi f;
    f.para_birimi = "TRY";
    f.fatura_no = "SMM2024000000007";
    f.tarih = "2024-01-08";
    f.satici = "Av. Deniz Kaya";
    f.matrah = 100000;
    f.kdv = 20000;
    f.stopaj = 20000;
    f.tevkifat = 20000;
    f.toplam = 100000;
    f.vergi_satirlari = {{"0015", 100000, 20000}};
    f.kalemler = {{"Danışmanlık hizmeti", "1", 100000, 100000, KdvOrani::Yuzde20}};
    return f;
}

// Checks one balanced voucher with income tax withheld, then the refusals around it. The debits
// 100000 + 20000 equal the credits 20000 + 100000.
TEST(AlisKurallari, StopajFisi) {
    Depo depo;
    depo.ayar("vergi_kurali.FRM", "acik");
    const auto f = serbest_meslek();
    depo.belge_kaydet(f, {"770"});
    EXPECT_EQ(depo.uygula(f), Sonucu::Karar(hazir("stopaj/vergi fişi hazır [K-043]")));
    EXPECT_EQ(depo.satirlar(), (std::vector<Satir>{
                                   {"770", "Av. Deniz Kaya", 100000, 0, "K-043", 0, 0},
                                   {"191", "indirilecek KDV", 20000, 0, "K-043", 0, 0},
                                   {"36002004", "ödenecek serbest meslek stopajı", 0, 20000, "K-043", 0, 0},
                                   {"320", "Av. Deniz Kaya", 0, 100000, "K-043", 0, 0},
                               }));

    // The change gets the store as well as the invoice, since some refusals come from a setting or
    // a stored row and not from the invoice itself.
    struct Durum {
        const char* ad;
        std::function<void(Depo&, FaturaBilgisi&)> degistir;
        std::string mesaj;
    };
    // In the first row the payable difference is 100000 + 20000 - 100000 = 20000 against a stated
    // 19800, so 2,00 TL is too much for the rule. The two account rows differ in kind: "770 01" is
    // well formed but of the wrong type, "36#" is no account code at all. In the last row tevkifat
    // exceeds stopaj by 10000, which is VAT withheld on top.
    const Durum retler[] = {
        // Within the invoice check's tolerance, but not the payable difference.
        {"stopaj tutmuyor", [](Depo&, FaturaBilgisi& f) { f.stopaj = 19800; f.tevkifat = 19800; },
         "stopaj tutarı tutmuyor: faturadaki 198,00 TL, matrah+KDV-ödenecek farkı 200,00 TL"},
        {"fatura toplamı tutmuyor", [](Depo&, FaturaBilgisi& f) { f.stopaj = 15000; f.tevkifat = 15000; },
         "matrah + KDV toplamı belgedeki toplamla tutmuyor"},
        {"stopaj hesabı 360 değil", [](Depo& d, FaturaBilgisi&) { d.ayar("hesap_stopaj", "770 01"); },
         "hesap türü bu kural için geçersiz"},
        {"stopaj ayarı bozuk", [](Depo& d, FaturaBilgisi&) { d.ayar("hesap_stopaj", "36#"); },
         "hesap kodu geçersiz '36#': hesap kodu biçimi geçersiz"},
        {"cari 120", [](Depo& d, FaturaBilgisi&) { d.sql("update belge_tutar set karsi_hesap = '120'"); },
         "cari hesap türü bu kural için geçersiz"},
        {"iki gider hesabı",
         [](Depo& d, FaturaBilgisi&) { ASSERT_TRUE(db::belge_kalemi_yaz(d.b(), ID, "Yol gideri", "760", "sozluk")); },
         "gider hesabı tek ve belirli olmalı (999 ya da birden çok hesap): kalemi öğretin"},
        {"KDV tevkifatı da var", [](Depo&, FaturaBilgisi& f) { f.tevkifat = 30000; f.toplam = 90000; },
         "stopaj ile KDV tevkifatı birlikte (e-SMM, K-122): hesap rolleri gerektirir, elle girilmeli"},
    };
    for (const auto& r : retler) {
        SCOPED_TRACE(r.ad);
        Depo d;
        d.ayar("vergi_kurali.FRM", "acik");
        auto g = serbest_meslek();
        d.belge_kaydet(g, {"770"});
        // Must follow belge_kaydet, because the changes update rows that exist only then. The
        // stored header keeps the original amounts while the invoice handed to the rule carries
        // the changed ones.
        r.degistir(d, g);
        EXPECT_EQ(d.uygula(g), Sonucu::Karar(red(r.mesaj)));
        EXPECT_TRUE(d.satirlar().empty());
    }
}

// The kdv field holds the sum of the tax lines, 2000 VAT and 750 under code 4080, and not VAT
// alone. A row that changes a tax amount usually has to change kdv and toplam with it.
FaturaBilgisi iletisim() {
    FaturaBilgisi f;
    f.para_birimi = "TRY";
    f.fatura_no = "TEL2024000000003";
    f.tarih = "2024-01-08";
    f.satici = "Telekom AŞ";
    f.matrah = 10000;
    f.kdv = 2750;
    f.toplam = 12750;
    f.vergi_satirlari = {{"0015", 10000, 2000}, {"4080", 0, 750}};
    f.kalemler = {{"Telefon hizmeti", "1", 10000, 10000, KdvOrani::Yuzde20}};
    return f;
}

// Taxes other than VAT take different ways into the voucher: 4080 and 4081 get a line of their
// own, 0059 and 8005 are added to the expense, and 8006 and 9021 stop the voucher.
TEST(AlisKurallari, DigerVergiFisi) {
    // These four build the expected lines shared by the rows. The expense line takes its rule text
    // as an argument, because a tax folded into it changes the rule named there.
    const Satir oiv{"77008001", "özel iletişim vergisi KKEG", 750, 0, "K-021/K-027", 0, 0};
    const Satir kdv{"191", "indirilecek KDV", 2000, 0, "K-021", 0, 0};
    auto gider = [](Kurus t, const char* kural = "K-021") { return Satir{"770", "Telekom AŞ", t, 0, kural, 0, 0}; };
    auto cari = [](Kurus t) { return Satir{"320", "Telekom AŞ", 0, t, "K-021", 0, 0}; };
    struct Durum {
        const char* ad;
        std::function<void(FaturaBilgisi&)> degistir;
        std::vector<Satir> satirlar;  // empty: refused with `mesaj`
        std::string mesaj;
    };
    // Without its VAT line the invoice still gives 2750 - 750 = 2000 VAT, and a lone VAT line
    // without a base is taken to cover the whole document. With 0059 the expense is 10000 + 200 =
    // 10200. A gap of one kuruş goes into the expense: 10000 + 750 + 2001 is 12751 against 12750,
    // so 9999 is posted. A gap of three is refused. A code that occurs twice is named once, and a
    // code with amount 0 is still named.
    const Durum durumlar[] = {
        {"ÖİV", [](FaturaBilgisi&) {}, {gider(10000), oiv, kdv, cari(12750)}, "stopaj/vergi fişi hazır [K-021]"},
        {"KDV satırı yok", [](FaturaBilgisi& f) { f.vergi_satirlari.erase(f.vergi_satirlari.begin()); },
         {gider(10000), oiv, kdv, cari(12750)}, "stopaj/vergi fişi hazır [K-021]"},
        {"tek KDV satırı matrahsız", [](FaturaBilgisi& f) { f.vergi_satirlari[0].matrah = 0; },
         {gider(10000), oiv, kdv, cari(12750)}, "stopaj/vergi fişi hazır [K-021]"},
        {"0059 gider matrahına",
         [](FaturaBilgisi& f) { f.vergi_satirlari.push_back({"0059", 0, 200}); f.kdv = 2950; f.toplam = 12950; },
         {gider(10200, "K-021/K-073"), oiv, kdv, cari(12950)}, "stopaj/vergi fişi hazır [K-021/K-073]"},
        {"8005 ve 4081",
         [](FaturaBilgisi& f) {
             f.vergi_satirlari = {{"0015", 10000, 2000}, {"4081", 0, 750}, {"8005", 0, 100}};
             f.kdv = 2850;
             f.toplam = 12850;
         },
         {gider(10100, "K-021/K-027"), oiv, kdv, cari(12850)}, "stopaj/vergi fişi hazır [K-021/K-027]"},
        {"bir kuruş fark gidere", [](FaturaBilgisi& f) { f.vergi_satirlari[0].tutar = 2001; f.kdv = 2751; },
         {gider(9999), oiv, {"191", "indirilecek KDV", 2001, 0, "K-021", 0, 0}, cari(12750)},
         "stopaj/vergi fişi hazır [K-021]"},
        {"üç kuruş fark", [](FaturaBilgisi& f) { f.vergi_satirlari[0].tutar = 2003; f.kdv = 2753; }, {},
         "vergi satırları ödenecek tutarla tutmuyor: borç 12753 alacak 12750"},
        {"8006 bir kez",
         [](FaturaBilgisi& f) {
             f.vergi_satirlari = {{"0015", 10000, 2000}, {"8006", 0, 375}, {"8006", 0, 375}, {" 9021 ", 0, 0}};
         },
         {}, "karar bekleyen ya da tanımsız vergi kodu: 8006, 9021 (K-027 açık), elle girilmeli"},
        {"iki KDV biri matrahsız",
         [](FaturaBilgisi& f) { f.vergi_satirlari = {{"0015", 5000, 1000}, {"0015", 0, 1000}, {"4080", 0, 750}}; }, {},
         "birden çok KDV satırında matrah eksik: kural tanımlı değil"},
        {"KDV matrahı tutmuyor", [](FaturaBilgisi& f) { f.vergi_satirlari[0].matrah = 9000; }, {},
         "KDV satırlarının matrahı belge matrahıyla tutmuyor"},
        {"iade", [](FaturaBilgisi& f) { f.tip = "IADE"; f.iade_fatura_no = " TEL2023000000099 "; }, {},
         "iade faturası: ters kayıt için kaynak fatura TEL2023000000099 fişi gerekir (K-112/K-133), elle kontrol edin"},
        {"iade kaynaksız", [](FaturaBilgisi& f) { f.tip = "iade"; }, {},
         "iade faturası: kaynak fatura numarası belgede yok; ters kayıt için kaynak fiş gerekir (K-112/K-133), "
         "elle kontrol edin"},
    };
    for (const auto& d : durumlar) {
        SCOPED_TRACE(d.ad);
        Depo depo;
        depo.ayar("vergi_kurali.FRM", "acik");
        auto f = iletisim();
        d.degistir(f);
        depo.belge_kaydet(f, {"770"});
        // An empty list of lines marks a refusal, so a row meant to be ready must spell out its
        // lines.
        const auto beklenen = d.satirlar.empty() ? red(d.mesaj) : hazir(d.mesaj);
        EXPECT_EQ(depo.uygula(f), Sonucu::Karar(beklenen));
        EXPECT_EQ(depo.satirlar(), d.satirlar);
    }
}

// With the tax rules off, a lira invoice carrying a tax other than VAT waits for a person; a
// VAT withholding alone is no such tax, and the invoice checks' own findings come first.
TEST(AlisKurallari, VergiKuraliKapaliykenKdvDisiVergiBekler) {
    // The rows start from different invoices, so the invoice is part of the row. No row writes a
    // setting, which leaves both rule switches unset.
    struct Durum {
        const char* ad;
        FaturaBilgisi f;
        std::function<void(FaturaBilgisi&)> degistir;
        std::optional<std::string> mesaj;  // none: no verdict
    };
    // The message names the codes in order of first appearance, trimmed and without repeats, and
    // leaves VAT 0015 out; 0059 is named even at amount 0. For the withheld income tax the code
    // 0003 appears although no tax line carries it, so it must come from the stopaj amount.
    const Durum durumlar[] = {
        {"ÖİV", iletisim(), [](FaturaBilgisi&) {}, "KDV dışı vergi (4080) var; vergi kuralı kapalı"},
        {"iki kod bir kez",
         iletisim(),
         [](FaturaBilgisi& f) { f.vergi_satirlari = {{"4080", 0, 375}, {"0015", 10000, 2000}, {" 4080", 0, 375}, {"0059", 0, 0}}; },
         "KDV dışı vergi (4080, 0059) var; vergi kuralı kapalı"},
        {"stopaj", serbest_meslek(), [](FaturaBilgisi&) {}, "KDV dışı vergi (0003) var; vergi kuralı kapalı"},
        {"yalnız KDV tevkifatı",
         serbest_meslek(),
         [](FaturaBilgisi& f) { f.stopaj = 0; f.tevkifat = 10000; f.toplam = 110000; },
         std::nullopt},
        {"iade", iletisim(), [](FaturaBilgisi& f) { f.tip = "IADE"; }, std::nullopt},
        {"dövizli", iletisim(), [](FaturaBilgisi& f) { f.para_birimi = "USD"; }, std::nullopt},
    };
    for (const auto& d : durumlar) {
        SCOPED_TRACE(d.ad);
        Depo depo;
        auto f = d.f;
        d.degistir(f);
        depo.belge_kaydet(f, {"770"});
        // The old K-021 line has to go whether the run ends in a verdict or not. This refusal
        // clears it, unlike the refusals of the currency rule when that rule is switched on.
        ASSERT_TRUE(db::belge_satirlarini_yaz(depo.b(), ID, {{"770", "eski", 1, 0, "K-021"}}));
        EXPECT_EQ(depo.uygula(f), d.mesaj ? Sonucu::Karar(red(*d.mesaj)) : Sonucu::KararYok());
        EXPECT_TRUE(depo.satirlar().empty());  // the computed voucher stands, its other taxes on 999
    }
}

// Shows which voucher lines belong to these rules and are cleared when no rule writes a voucher,
// and which belong to others and must survive.
TEST(AlisKurallari, KuralUygulanmayincaEskiKuralSatirlariSilinir) {
    Depo depo;
    auto f = iletisim();
    depo.belge_kaydet(f, {"770"});
    // The first three lines carry a rule of this module, one of them in the combined form
    // K-021/K-073, and must go. The other three stay: "OK-059" holds the letters K-059 but does
    // not begin with them, and a line with no rule is kept too.
    const std::vector<db::PlanliSatir> eski = {{"770", "a", 1, 0, "K-025"},  {"770", "b", 1, 0, "K-021/K-073"},
                                               {"770", "c", 1, 0, "K-043"},  {"100", "d", 0, 1, "OK-059"},
                                               {"100", "e", 0, 1, "PS-024"}, {"100", "f", 0, 1, ""}};
    // The tax switch is off: the other tax holds the invoice for a person.
    ASSERT_TRUE(db::belge_satirlarini_yaz(depo.b(), ID, eski));
    EXPECT_EQ(depo.uygula(f), Sonucu::Karar(red("KDV dışı vergi (4080) var; vergi kuralı kapalı")));
    EXPECT_EQ(depo.satirlar().size(), 3u);
    EXPECT_EQ(std::get<4>(depo.satirlar()[0]), "OK-059");

    // A plain lira invoice with VAT only, with the switches on.
    depo.ayar("vergi_kurali.FRM", "acik");
    depo.ayar("doviz_kurali.FRM", "acik");
    // The full list is written again because the run before removed half of it. The count of 3
    // afterwards shows that this write replaces the lines and does not add to them.
    ASSERT_TRUE(db::belge_satirlarini_yaz(depo.b(), ID, eski));
    f.vergi_satirlari = {{"0015", 10000, 2000}};
    f.kdv = 2000;
    f.toplam = 12000;
    EXPECT_EQ(depo.uygula(f), Sonucu::KararYok());
    EXPECT_EQ(depo.satirlar().size(), 3u);

    // A foreign invoice with the currency switch off falls through as well.
    depo.ayar("doviz_kurali.FRM", "kapali");
    // Only the invoice argument is foreign here; the stored document is still the lira one. The
    // switch is looked at before a missing rate could lead to a refusal.
    EXPECT_EQ(depo.uygula(dovizli_fatura("USD")), Sonucu::KararYok());
}

// A run writes lines, header and items as one unit. A failure in the middle must undo all of it,
// both when the run stands alone and when the caller already has a transaction open.
TEST(AlisKurallari, YazimHatasindaBelgeOncekiHalindeKalir) {
    Depo depo;
    depo.ayar("doviz_kurali.FRM", "acik");
    auto f = dovizli_fatura("USD");
    f.kur = 30000000;
    depo.belge_kaydet(f, {"770"});
    // This first run succeeds at a rate of 30.0 and gives the state that the failing runs must
    // restore.
    ASSERT_EQ(depo.uygula(f).tur(), AlisKuralSonucu::Tur::Karar);
    const auto satirlar = depo.satirlar();
    const auto tutar = db::belge_tutari_oku(depo.b(), ID);
    const auto kalemler = db::belge_kalemleri_oku(depo.b(), ID);

    // The header write fails after the lines and their currency columns were written.
    depo.sql("create trigger tutar_kilitli before update on belge_tutar begin select raise(abort, 'tutar kilitli'); end;");
    // The other rate makes a leftover write visible: the base would read 400000 instead of 300000.
    f.kur = 40000000;
    EXPECT_EQ(depo.uygula(f), Sonucu::Hata("tutar kilitli"));
    EXPECT_EQ(depo.satirlar(), satirlar);
    EXPECT_EQ(db::belge_tutari_oku(depo.b(), ID), tutar);
    EXPECT_EQ(db::belge_kalemleri_oku(depo.b(), ID), kalemler);
    // A transaction left open here would make the islem_baslat below fail, as SQLite does not nest
    // BEGIN.
    EXPECT_FALSE(depo.b().islem_icinde());

    // Inside a transaction of the caller only this run's writes go back; the caller's stays open.
    ASSERT_TRUE(db::islem_baslat(depo.b()));
    // This is the caller's own write. It comes before the failing run and has to be there after
    // the commit, which proves that the rule undid its own part and nothing older.
    depo.sql("update belge set ozet = 'çağıranın'");
    EXPECT_EQ(depo.uygula(f), Sonucu::Hata("tutar kilitli"));
    EXPECT_TRUE(depo.b().islem_icinde());
    EXPECT_EQ(depo.satirlar(), satirlar);
    ASSERT_TRUE(db::islem_bitir(depo.b()));
    auto k = depo.b().hazirla("select ozet from belge");
    ASSERT_TRUE(*k->adim());
    EXPECT_EQ(k->metin(0), "çağıranın");
}

TEST(AlisKurallari, Yardimcilar) {
    struct Dagitim { Kurus tutar; std::vector<Kurus> agirlik; Sonuc<std::vector<Kurus>, std::string> beklenen; };
    // The parts must add up to the amount, and 33, 34, 33 is what rounding the running total
    // gives: 33, then 67 - 33 = 34, then 100 - 67 = 33. In the second row 3333 of 10000 parts of
    // 365124 is 121695.8, rounded to 121696, and the rest goes to the other item. Weights that sum
    // to 0, an empty list included, give an error and so avoid a division by zero.
    const Dagitim dagitimlar[] = {
        {100, {1, 1, 1}, std::vector<Kurus>{33, 34, 33}},
        {365124, {3333, 6667}, std::vector<Kurus>{121696, 243428}},
        {0, {5, 5}, std::vector<Kurus>{0, 0}},
        {100, {}, hata(std::string("kalem tutarları sıfır, TL dağıtılamadı"))},
        {100, {3, -3}, hata(std::string("kalem tutarları sıfır, TL dağıtılamadı"))},
        {-100, {1}, hata(std::string("tutar hatası: tutar negatif olamaz"))},
    };
    for (const auto& d : dagitimlar) EXPECT_EQ(tl_dagit(d.tutar, d.agirlik), d.beklenen) << d.tutar;

    auto kalem = [](const char* hesap) { return db::BelgeKalemi{"k", hesap, 1, 0, "sozluk"}; };
    // One shared account is returned as it is. A mix, or no item at all, gives 999, the account
    // that keeps a voucher from becoming ready.
    EXPECT_EQ(tek_gider_hesabi({kalem("770"), kalem("770")}), "770");
    EXPECT_EQ(tek_gider_hesabi({kalem("770"), kalem("999")}), "999");
    EXPECT_EQ(tek_gider_hesabi({}), "999");

    // The text is trimmed, the rule is set to K-025 and EUR becomes code 3. The 5 is the lira
    // debit and the 7 the foreign amount.
    EXPECT_EQ(kurallu_satir(domain::DovizCinsi::Eur(), "770", 5, 0, 7, "  Lisans  "),
              (DovizliSatir{"770", "Lisans", "K-025", 5, 0, 7, 3}));
}

}  // namespace
}  // namespace tolva::belge_isle

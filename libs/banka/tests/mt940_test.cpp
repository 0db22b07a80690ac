/*
 * Checks the MT940 reader from the smallest step up: splitting text into tagged fields, reading a
 * :61: line, attaching :86: information to the pending movement, reading balances and accounts,
 * and assembling statements. A :61: line first becomes a pending movement, which a following :86:
 * may describe before it is closed and added, so the order of fields decides the final text.
 * Several tests compare the flat reading with the per-statement one, since both have to agree on
 * the movements.
 */
#include "tolva/banka/mt940.hpp"

#include <gtest/gtest.h>

#include "altin.hpp"

namespace {

namespace banka = tolva::banka;
namespace mt940 = tolva::banka::mt940;
using banka::test::dok;

TEST(Mt940, AlanlaraAyir) {
    const auto a = mt940::alanlara_ayir(
        "{1:F01BANKTRIS}{2:O940}{4::20:REF\r\n"
        "devam önce\n"  // continues :20:
        ":60F:C240101TRY1,00  \n"
        "{5:{CHK:1}}\n"
        ":86:BIR\n"
        "  IKI\n"
        "-}\n"
        "sonra\n"  // after a message end: ignored
        ":6X:yok\n"
        ":61:ok\n");
    // Trailing spaces of a value go, but the leading spaces of a continuation line stay, as in "
    // IKI". The message end becomes a field named "-". ":6X:" does not form a valid tag, so after
    // that end it is loose text and is dropped like "sonra".
    const std::vector<mt940::Mt940Alani> beklenen = {
        {"20", "REF\ndevam önce"}, {"60F", "C240101TRY1,00"}, {"86", "BIR\n  IKI"}, {"-", ""}, {"61", "ok"}};
    EXPECT_EQ(a, beklenen);
}

TEST(Mt940, SwiftBloklariYalinGibi) {
    const std::string alanlar =
        ":20:R1\n:25:TR12/TRY\n:60F:C240101TRY100,00\n:61:240115C10,00NTRFA//B\n:86:BILGI\n:62F:C240131TRY110,00\n";
    // The same fields in SWIFT blocks must read exactly like the plain text. The plain statement
    // passed to ekstreler has no "-" line: the end of the text closes it as well.
    const std::string sarili = "{1:F01X}{2:O940X}{4:\n" + alanlar + "-}{5:{CHK:1}}\n";
    EXPECT_EQ(dok(mt940::oku(sarili)), dok(mt940::oku(alanlar + "-\n")));
    EXPECT_EQ(dok(mt940::ekstreler(sarili)), dok(mt940::ekstreler(alanlar)));
    EXPECT_EQ(mt940::oku(sarili).hareketler.at(0).aciklama, "BILGI");
}

TEST(Mt940, HareketSatiri) {
    struct Durum {
        const char* deger;
        std::optional<banka::Kurus> tutar;
        std::optional<std::string> tarih;
        bool giris;
        const char* metin;
    };
    // The four digits after the date are an optional entry date and are skipped. RD reverses a
    // debit and so counts as an inflow, RC as an outflow. An amount needs its comma and a type
    // code after it, so "D12NMSC" and "D12,50" leave it empty. NONREF and the // marks add nothing
    // to the text.
    const Durum durumlar[] = {
        {"2401150115CR1234,56NTRFNONREF//B123", 123456, "2024-01-15", true, "B123"},
        {"2401150115RD1234,56NTRFNONREF//B123", 123456, "2024-01-15", true, "B123"},
        {"2401150115RC1234,56NTRFNONREF//B123", 123456, "2024-01-15", false, "B123"},
        {"240115D12,5NMSC", 1250, "2024-01-15", false, ""},
        {"240115D12NMSC", {}, "2024-01-15", false, ""},
        {"240115D12,50", {}, "2024-01-15", false, ""},
        {"240115D0,00NMSC", {}, "2024-01-15", false, ""},
        {"240230C1,00NTRF", 100, {}, true, ""},
        {"240115C1,00FCHG  A  //  //NONREF//B  C\n  EK   SATIR \n\n SON", 100, "2024-01-15", true, "A B C EK SATIR SON"},
    };
    for (const auto& d : durumlar) {
        banka::HareketListesi sayac;
        const auto h = mt940::hareket_satiri_coz(d.deger, sayac);
        ASSERT_TRUE(h) << d.deger;
        EXPECT_EQ(h->aday.tutar, d.tutar) << d.deger;
        EXPECT_EQ(h->aday.tarih, d.tarih) << d.deger;
        EXPECT_EQ(h->aday.giris, d.giris) << d.deger;
        EXPECT_EQ(h->aday.aciklama, d.metin) << d.deger;
        EXPECT_FALSE(h->bilgi);
        // A missing date or amount is not counted at this stage; the line still comes back as a
        // candidate with that part empty.
        EXPECT_EQ(sayac.atlanan, 0u);
    }
    // In these lines the date digits or the direction cannot be made out: too short, a letter O
    // for a zero, an unknown mark, no mark at all, or an R without C or D. Each gives no movement
    // and is counted at once as an amount refusal.
    for (const char* okunmaz : {"2401", "24O115C1,00NTRF", "240115X1,00NTRF", "2401150115", "240115R1,00NTRF"}) {
        banka::HareketListesi sayac;
        EXPECT_FALSE(mt940::hareket_satiri_coz(okunmaz, sayac)) << okunmaz;
        EXPECT_EQ(sayac.atlanan_tutar, 1u) << okunmaz;
        EXPECT_EQ(sayac.atlanan, 1u) << okunmaz;
    }
}

TEST(Mt940, EkBilgi) {
    struct Durum {
        const char* deger;
        const char* metin;
    };
    // ?00 serves only when no other text is found, and a later ?00 replaces an earlier one. A line
    // break inside a subfield joins without a space, so "20" and "24/17" become "2024/17", while
    // "ORNEK" and " LTD" keep the space they bring. A question mark without a two-digit code
    // leaves the whole value as free text.
    const Durum durumlar[] = {
        {"166?00POSTING?20INVOICE 1?21AND 2?32SAMPLE LTD", "SAMPLE LTD - INVOICE 1 AND 2"},
        {"166?00POSTING", "POSTING"},
        {"166?00ESKI?00YENI?30BANKA?31HESAP?34X", "YENI"},
        {"166?30TGBATRIS?31TR12?10X", ""},
        {"?40DIGER A?41 DIGER  B ?xyBOZUK", "DIGER A DIGER B"},
        {"?20FATURA 20\n24/17?32ORNEK\n LTD", "ORNEK LTD - FATURA 2024/17"},
        {"SERBEST  BILGI\n IKINCI SATIR", "SERBEST BILGI IKINCI SATIR"},
        {"SORU? ISARETI", "SORU? ISARETI"},
    };
    for (const auto& d : durumlar) {
        std::optional<mt940::BekleyenHareket> b = mt940::BekleyenHareket{};
        mt940::ek_bilgi_coz(b, d.deger);
        EXPECT_EQ(b->bilgi, std::optional<std::string>(d.metin)) << d.deger;
    }
    std::optional<mt940::BekleyenHareket> yok;
    mt940::ek_bilgi_coz(yok, "?20X");
    // Information with no movement before it must not create one.
    EXPECT_FALSE(yok);

    // An empty information text leaves the reference text; a second :86: is ignored.
    const auto e = mt940::oku(":20:A\n:61:240115C1,00NTRFREF\n:86:?30X\n:86:IKINCI\n");
    EXPECT_EQ(e.hareketler.at(0).aciklama, "REF");
}

TEST(Mt940, BakiyeVeHesap) {
    EXPECT_EQ(mt940::bakiye_coz("C240131TRY1000,00"), (banka::Bakiye{"2024-01-31", 100000}));
    // D makes the balance negative: 12,5 is 1250 and becomes -1250. Lower-case currency letters
    // are accepted and text after the first line is ignored.
    EXPECT_EQ(mt940::bakiye_coz(" D240131eur12,5 \nek"), (banka::Bakiye{"2024-01-31", -1250}));
    EXPECT_EQ(mt940::bakiye_satiri_coz("D240131TRY0,01"), -1);
    // Refused in turn for a missing comma, an impossible day, an unknown direction, a digit among
    // the currency letters, a sign, an empty amount and a second comma.
    for (const char* bozuk : {"C240131TRY1000", "C240230TRY1,00", "X240131TRY1,00", "C240131TR11,00", "C240131TRY-1,00",
                              "C240131TRY", "C240131TRY1,2,3"})
        EXPECT_EQ(mt940::bakiye_coz(bozuk), std::nullopt) << bozuk;

    // A final slash with three capital letters is a currency and is cut off. Digits or lower-case
    // letters after the slash belong to the account, and "/TRY" stays whole because nothing would
    // be left of it.
    EXPECT_EQ(mt940::hesap_no_coz(" TR330006100519786457841326/TRY \nikinci"), "TR330006100519786457841326");
    EXPECT_EQ(mt940::hesap_no_coz("12345/67890"), "12345/67890");
    EXPECT_EQ(mt940::hesap_no_coz("/TRY"), "/TRY");
    EXPECT_EQ(mt940::hesap_no_coz("BANKA/HESAP 1 /EUR"), "BANKA/HESAP 1");
    EXPECT_EQ(mt940::hesap_no_coz("12345/try"), "12345/try");

    EXPECT_EQ(mt940::kisa_tarih_coz("240229"), "2024-02-29");
    EXPECT_EQ(mt940::kisa_tarih_coz("230229"), std::nullopt);
    EXPECT_EQ(mt940::kisa_tarih_coz("24011"), std::nullopt);
}

TEST(Mt940, Ekstreler) {
    // Closing balance only: kept, without a period.
    auto l = mt940::ekstreler(":20:A\n:25:TR1\n:61:240115C1,00NTRF\n:62F:C240131TRY1,00\n-\n");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_FALSE(l[0].acilis);
    EXPECT_EQ(l[0].kapanis, (banka::Bakiye{"2024-01-31", 100}));
    EXPECT_FALSE(l[0].donem);

    // Header blocks and :20: only: nothing.
    EXPECT_TRUE(mt940::ekstreler("{1:F01X}{2:O940}{4:\n:20:BOS\n-}\n").empty());
    EXPECT_TRUE(mt940::oku("{1:F01X}{2:O940}{4:\n:20:BOS\n-}\n").hareketler.empty());

    // A later :60M: never replaces the opening; an unreadable :62F: clears the closing; a
    // statement with only a refused line and nothing else is not kept.
    l = mt940::ekstreler(
        ":20:A\n:60F:C240101TRY5,00\n:60M:C240115TRY9,00\n:62F:C240131TRY5,00\n:62F:bozuk\n"
        ":20:B\n:61:bozuk satir\n");
    ASSERT_EQ(l.size(), 1u);
    // 500 comes from :60F:; the :60M: balance would have given 900.
    EXPECT_EQ(l[0].acilis, (banka::Bakiye{"2024-01-01", 500}));
    EXPECT_FALSE(l[0].kapanis);

    // Both readings see the same movements: a balance after a statement line closes it, so the
    // :86: after the balance is ignored in both.
    const std::string metin = ":20:A\n:60F:C240101TRY5,00\n:61:240102C1,00NTRFREF\n:60M:C240102TRY6,00\n:86:SONRA\n";
    const auto e = mt940::oku(metin);
    l = mt940::ekstreler(metin);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].hareketler, e.hareketler);
    EXPECT_EQ(e.hareketler.at(0).aciklama, "REF");
}

}  // namespace

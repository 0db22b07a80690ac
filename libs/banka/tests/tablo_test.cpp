#include "tolva/banka/tablo.hpp"

#include <gtest/gtest.h>

#include "zip_yap.hpp"

namespace {

namespace banka = tolva::banka;
using banka::test::sayfa_yap;
using banka::test::zip_yap;

banka::Ekstre csv(const std::string& metin) {
    auto e = banka::tablo_oku(metin, "csv");
    EXPECT_TRUE(e) << metin;
    return e ? *e : banka::Ekstre{};
}

TEST(Tablo, Hatalar) {
    EXPECT_EQ(banka::tablo_oku("x", "xls").hata(), "desteklenmeyen ekstre biçimi: xls");
    EXPECT_TRUE(banka::tablo_oku("Tarih;Tutar\n15.01.2024;5\n", "txt"));
    EXPECT_FALSE(banka::tablo_oku("bu bir zip değil", "xlsx"));
    EXPECT_EQ(banka::tablo_oku(zip_yap({{"xl/workbook.xml", "<workbook/>"}}), "xlsx").hata(), "çalışma sayfası yok");
    EXPECT_EQ(banka::tablo_oku(zip_yap({{"xl/worksheets/sheet1.xml", "<worksheet><row>"}}), "xlsx").hata().rfind("sayfa XML: ", 0), 0u);
}

TEST(Tablo, IlkCalismaSayfasi) {
    const std::string baslik = "<row><c r=\"A1\" t=\"inlineStr\"><is><t>Tarih</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>Tutar</t></is></c></row>";
    auto sayfa = [&](const char* tutar) {
        return "<worksheet><sheetData>" + baslik + "<row><c r=\"A2\"><v>45306</v></c><c r=\"B2\"><v>" + tutar +
               "</v></c></row></sheetData></worksheet>";
    };
    const auto e = banka::tablo_oku(
        zip_yap({{"xl/worksheets/sheet2.xml", sayfa("2")}, {"xl/worksheets/sheet10.xml", sayfa("10")}}), "xlsx");
    ASSERT_TRUE(e);
    ASSERT_EQ(e->hareketler.size(), 1u);
    EXPECT_EQ(e->hareketler[0].kurus, 1000);
}

TEST(Tablo, BaslikVeSutunlar) {
    struct Durum {
        std::string metin;
        std::vector<banka::EkstreHareketi> hareketler;
        std::size_t atlanan;
    };
    const Durum durumlar[] = {
        // VALÖR is the date; the debit column without a credit column falls back to the amount.
        {"Valör;Detay;Borç;Tutar\n01.02.2024;A;5,00;-7,00\n", {{"01.02.2024", "A", 700, false}}, 0},
        // "İşlem Tarihi" is the date, never also the description.
        {"İşlem Tarihi;İşlem Açıklaması;Tutar\n45306;ÖDEME;1,00\n", {{"15.01.2024", "ÖDEME", 100, true}}, 0},
        // Without a description column a row needs its date.
        {"Tarih,Tutar\n,5\n2024-01-15,6\n", {{"2024-01-15", "", 600, true}}, 1},
        // No amount column: every later row is skipped.
        {"Tarih;Açıklama\n15.01.2024;A\n16.01.2024;B\n", {}, 2},
        // A single keyword is no header.
        {"Tarih\n15.01.2024;A;1\n", {}, 0},
        // Debit and credit, OCR-like digits repaired; a negative debit is not a debit.
        {"TARİH;AÇIKLAMA;BORÇ;ALACAK\n15.01.2024;A;1O,5O;\n15.01.2024;B;-3,00;4,00\n15.01.2024;C;0;0\n",
         {{"15.01.2024", "A", 1050, false}, {"15.01.2024", "B", 400, true}},
         1},
        // Amount signs: "-" anywhere or a leading "(" is an outflow; "TL" is dropped.
        {"Tarih;Açıklama;Tutar\n1;A;(1.250,50)\n2;B;1.250,50 TL\n3;C;1.250,50-\n4;D;0,00\n",
         {{"1", "A", 125050, false}, {"2", "B", 125050, true}, {"3", "C", 125050, false}},
         1},
        // The separator by the first line; quotes keep separators and double quotes.
        {"Tarih,Açıklama,Tutar\n15.01.2024,\"A; B, C \"\"D\"\"\",\"1,5\"\n", {{"15.01.2024", "A; B, C \"D\"", 150, true}}, 0},
        {"Tarih;Açıklama;Tutar;X,Y\n15.01.2024;A,B;2\n", {{"15.01.2024", "A,B", 200, true}}, 0},
        // Title lines above the header (bank, account, period) do not choose the separator:
        // the header line does, under either separator.
        {"ÖRNEK BANKASI A.Ş., Merkez Şubesi\nHesap No: TR12 0006 1005, Vadesiz TL\nDönem: 01.03.2024 - 31.03.2024\n"
         "\nİşlem Tarihi;Açıklama;Tutar;Bakiye\n01.03.2024;KIRA, MART;-1.500,00;3.500,00\n",
         {{"01.03.2024", "KIRA, MART", 150000, false}},
         0},
        {"Hesap Hareketleri; Şube 1\nTarih,Açıklama,Tutar\n01.03.2024,A;B,\"2,5\"\n", {{"01.03.2024", "A;B", 250, true}}, 0},
        // "B"/"Borç" after the amount is money out, "A"/"Alacak" money in, read before digit
        // repair; a minus against "A" leaves the row out, one with "B" agrees; "TL" is no mark.
        {"Tarih;Açıklama;Tutar\n1;A;750,25 B\n2;B;1.500,00 A\n3;C;750,25B\n4;D;10,00 Alacak\n5;E;-5,00 A\n"
         "6;F;-6,00 B\n7;G;7,00 borç\n8;H;8,00 TL\n",
         {{"1", "A", 75025, false}, {"2", "B", 150000, true}, {"3", "C", 75025, false}, {"4", "D", 1000, true},
          {"6", "F", 600, false}, {"7", "G", 700, false}, {"8", "H", 800, true}},
         1},
        // A debit/credit letter column is the sign of the amount column, never a debit or a
        // credit column; another value in it, or a mark against the amount's own, leaves the row out.
        {"Tarih;Açıklama;Tutar;Borç/Alacak\n1;A;750,25;B\n2;B;1.500,00;A\n3;C;5,00;X\n4;D;-4,00;A\n5;E;6,00 A;B\n"
         "6;F;-7,00;Borç\n",
         {{"1", "A", 75025, false}, {"2", "B", 150000, true}, {"6", "F", 700, false}},
         3},
        {"İşlem Tarihi;Açıklama;İşlem Tutarı;B/A\n01.03.2024;KIRA;900,00;B\n02.03.2024;TAHSILAT;50,00;A\n",
         {{"01.03.2024", "KIRA", 90000, false}, {"02.03.2024", "TAHSILAT", 5000, true}},
         0},
        {"Tarih;Açıklama;Tutar;BA\n1;A;1,00;b\n", {{"1", "A", 100, false}}, 0},
        // A balance column takes no amount role, wherever it stands.
        {"Tarih;Açıklama;Bakiye Tutarı;İşlem Tutarı\n01.03.2024;KIRA;9.100,00;-900,00\n",
         {{"01.03.2024", "KIRA", 90000, false}},
         0},
        {"Date;Description;Balance;Debit;Credit\n01.03.2024;FEE;100,00;5,00;\n",
         {{"01.03.2024", "FEE", 500, false}},
         0},
    };
    for (const auto& d : durumlar) {
        const auto e = csv(d.metin);
        EXPECT_EQ(e.hareketler, d.hareketler) << d.metin;
        EXPECT_EQ(e.atlanan, d.atlanan) << d.metin;
        EXPECT_EQ(e.atlanan_tarih + e.atlanan_tutar, 0u);
    }
}

// A sheet names its currency in a title row, in a header "(XXX)" or in a currency column;
// naming none is lira; a value that is no three-letter code cannot be read.
TEST(Tablo, ParaBirimi) {
    using K = banka::HareketKaynagi;
    struct Durum {
        const char* ad;
        std::string metin;
        std::vector<K> kaynaklar;  // empty: the sheet names no currency
        std::string para_birimi;
    };
    const std::string veri = "Tarih;Açıklama;Tutar\n01.03.2024;A;1,00\n02.03.2024;B;-2,00\n";
    const Durum durumlar[] = {
        {"hiçbiri", "Hesap No: TR12, Vadesiz TL\n" + veri, {}, ""},
        {"başlıkta dolar", "Para Birimi: USD\n" + veri, {{"", "USD"}, {"", "USD"}}, "USD"},
        {"ayrı hücrede", "Döviz Cinsi;eur\n" + veri, {{"", "EUR"}, {"", "EUR"}}, "EUR"},
        {"TL", "Hesap: TR12, Para Birimi: TL\n" + veri, {{"", "TRY"}, {"", "TRY"}}, "TRY"},
        {"okunamayan", "Currency: Türk Lirası\n" + veri, {{"", "Türk", true}, {"", "Türk", true}}, ""},
        {"boş değer", "Para Birimi:\n" + veri, {{"", "", true}, {"", "", true}}, ""},
        {"başlıkta parantez", "Tarih;Açıklama;Tutar (EUR)\n01.03.2024;A;1,00\n", {{"", "EUR"}}, "EUR"},
        {"lira ve avro", "Para Birimi: TL\nTarih;Açıklama;Bakiye (EUR);Tutar\n01.03.2024;A;5,00;1,00\n",
         {{"", "EUR"}}, "EUR"},
        {"başka parantez", "Tarih;Açıklama (ATM);Tutar\n01.03.2024;A;1,00\n", {}, ""},
        {"para sütunu", "Tarih;Açıklama;Tutar;Para Birimi\n01.03.2024;A;1,00;TRY\n02.03.2024;B;2,00;USD\n"
                        "03.03.2024;C;3,00;\n",
         {{"", "TRY"}, {"", "USD"}, {}}, ""},
    };
    for (const auto& d : durumlar) {
        const auto e = csv(d.metin);
        EXPECT_EQ(e.kaynaklar, d.kaynaklar) << d.ad;
        EXPECT_EQ(e.para_birimi, d.para_birimi) << d.ad;
        EXPECT_FALSE(e.hareketler.empty()) << d.ad;
    }
}

TEST(Tablo, SeriGunler) {
    struct Durum {
        const char* hucre;
        const char* tarih;
    };
    const Durum durumlar[] = {
        {"45306", "15.01.2024"}, {"45306.75", "15.01.2024"}, {"20000", "03.10.1954"}, {"80000", "11.01.2119"},
        {"80000.0", "11.01.2119"}, {"80000.5", "80000.5"}, {"19999.9", "19999.9"}, {"2024", "2024"},
        {"20240115", "20240115"}, {"045306", "15.01.2024"}, {"45306.", "15.01.2024"}, {"4530.6.7", "4530.6.7"},
        {"15.01.2024", "15.01.2024"}, {"45306,5", "45306,5"},
    };
    for (const auto& d : durumlar) {
        const auto e = csv(std::string("Tarih;Tutar\n") + d.hucre + ";1\n");
        ASSERT_EQ(e.hareketler.size(), 1u) << d.hucre;
        EXPECT_EQ(e.hareketler[0].tarih, d.tarih) << d.hucre;
    }
}

TEST(Tablo, SeyrekSatirlar) {
    // Cells far to the right and out of order: the row is kept by its cells, not its width.
    std::vector<std::vector<std::pair<std::string, std::string>>> satirlar = {
        {{"XFD1", "Açıklama"}, {"A1", "Tarih"}, {"c1", "Tutar"}}};
    for (int i = 0; i < 3000; ++i) satirlar.push_back({{"XFD" + std::to_string(i + 2), "X"}});
    satirlar.push_back({{"A3002", "15.01.2024"}, {"C3002", "-5"}, {"XFD3002", "SON"}, {"ZZZZZ3002", "sınırda"}});
    const auto e = banka::tablo_oku(zip_yap({{"xl/worksheets/sheet1.xml", sayfa_yap(satirlar)}}), "xlsx");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->atlanan, 3000u);
    ASSERT_EQ(e->hareketler.size(), 1u);
    // "ZZZZ" (four letters at most) lies beyond XFD and is capped there, replacing "SON".
    EXPECT_EQ(e->hareketler[0], (banka::EkstreHareketi{"15.01.2024", "sınırda", 500, false}));
}

TEST(Tablo, Toplamlar) {
    std::string metin = "Tarih;Tutar\n";
    for (int i = 0; i < 3; ++i) metin += "1;90000000000000000\n";
    const auto e = csv(metin);
    EXPECT_EQ(e.hareketler.size(), 3u);  // an overflowing total leaves the total, not the movement
    EXPECT_EQ(e.giris_toplami, 9000000000000000000);
}

}  // namespace

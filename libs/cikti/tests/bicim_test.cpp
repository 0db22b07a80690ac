// The neutral CSV voucher file: exact bytes against a golden file, every refusal, and the
// leave-out behaviour of the file writer.
#include "tolva/cikti/bicim.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace tolva;
using namespace tolva::cikti;
using namespace tolva::cikti::bicim;
using domain::FisOnizleme;
using domain::OnizlemeSatiri;

namespace {

// A voucher whose texts a case can change before gorunum hands it to the functions under test.
struct TestFisi {
    std::string no;
    FisOnizleme o;
    std::string evrak_no;
    std::string vergi_no;
    AktarimFisi gorunum() const { return {no, o, evrak_no, vergi_no}; }
};

std::vector<AktarimFisi> gorunumler(const std::vector<TestFisi>& fisler) {
    std::vector<AktarimFisi> v;
    for (const auto& f : fisler) v.push_back(f.gorunum());
    return v;
}

// A purchase of 120.00: two expense lines, VAT, the supplier.
TestFisi iyi(std::string no = "TLV-1A2B3C4D") {
    TestFisi f;
    f.no = std::move(no);
    f.o.tarih = "2024-03-05";
    f.o.baslik = "TOLVA fiş önizleme";
    // The debits 60 + 40 + 20 equal the credit of 120. The second line has no description, so the
    // file shows the voucher's title there.
    f.o.satirlar = {{"770 08 001", "60.00", "0.00", "Kırtasiye"},
                    {"770 08 002", "40.00", "0.00", ""},
                    {"191", "20.00", "0.00", "KDV"},
                    {"320", "0.00", "120.00", "Satıcı A.Ş."}};
    f.o.borc_toplam = "120.00";
    f.o.alacak_toplam = "120.00";
    f.evrak_no = "ABC2024000000001";
    f.vergi_no = "1234567890";
    return f;
}

std::string dosya_oku(const std::string& ad) {
    // Binary mode keeps the CRLF line ends as they are. A file that cannot be opened reads as
    // empty, so the comparison with it fails.
    std::ifstream g(std::string(TOLVA_TEST_VERI) + "/" + ad, std::ios::binary);
    return {std::istreambuf_iterator<char>(g), {}};
}

}  // namespace

TEST(NotrCsv, AltinDosya) {
    TestFisi a = iyi();
    TestFisi b = iyi("TLV-0000BEEF-0002");
    // Blanks around the date are trimmed, and 2024 is a leap year, so 29 February is accepted.
    b.o.tarih = " 2024-02-29 ";
    b.o.baslik = "  banka \t hareketi ";
    // 1234.56 + 0.05 = 1234.61. The descriptions cover a leading "=", which gets an apostrophe, a
    // semicolon and quotes, which force quoting, and blanks alone, which fall back to the title
    // "banka hareketi".
    b.o.satirlar = {{"102.01", "1234.56", "0.00", "=SUM(A1)"},
                    {"120 çiğ", "0.05", "0.00", "tahsilat; \"peşin\""},
                    {"100", "0.00", "1234.61", "   "}};
    b.o.borc_toplam = "1234.61";
    b.o.alacak_toplam = "1234.61";
    // The line feed and the control character U+0085 both become blanks, giving "E-1 satır sonu".
    b.evrak_no = "E-1\nsatır\u0085sonu";
    // An empty tax number is allowed and leaves its column empty.
    b.vergi_no = "";
    const std::vector<TestFisi> fisler = {a, b};

    auto csv = fisleri_yaz(gorunumler(fisler));
    ASSERT_TRUE(csv) << csv.hata().metin();
    EXPECT_EQ(*csv, dosya_oku("fisler.csv"));
    // The byte order mark at the start and the CRLF after the last row are checked apart from the
    // golden file.
    EXPECT_EQ(csv->substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(csv->substr(csv->size() - 2), "\r\n");
}

// Each refusal: its text names the voucher's place in the list, and the file writer leaves
// exactly that voucher out while the others are written.
TEST(NotrCsv, HerRetTekFisiDisaridaBirakir) {
    // Each case starts from the accepted voucher of iyi, and boz changes what leads to the one
    // refusal expected.
    struct Durum {
        const char* ad;
        std::function<void(TestFisi&)> boz;
        std::string beklenen;  // for the voucher in second place
    };
    const Durum durumlar[] = {
        {"satir yok", [](TestFisi& f) { f.o.satirlar.clear(); }, "2. fişte satır yok"},
        {"999 bayragi", [](TestFisi& f) { f.o.bilinmeyen_hesap = true; }, "2. fişte bilinmeyen hesap (999) var"},
        {"999 satiri", [](TestFisi& f) { f.o.satirlar[1].hesap = "999"; }, "2. fişte bilinmeyen hesap (999) var"},
        {"satir siniri",
         [](TestFisi& f) {
             // These lines would also be refused for having no amount, so the expected text shows
             // that the limit is tested before the lines.
             f.o.satirlar.assign(kAzamiSatir + 1, {"100", "0.00", "0.00", ""});
         },
         "2. fiş 32000 satır sınırını aşıyor"},
        {"artik gun", [](TestFisi& f) { f.o.tarih = "2023-02-29"; }, "2. fiş tarihi geçersiz: 2023-02-29"},
        {"1899", [](TestFisi& f) { f.o.tarih = "1899-12-31"; }, "2. fiş tarihi geçersiz: 1899-12-31"},
        {"kisa haneler", [](TestFisi& f) { f.o.tarih = "2024-2-9"; }, "2. fiş tarihi geçersiz: 2024-2-9"},
        {"dort parca", [](TestFisi& f) { f.o.tarih = "2024-03-05-1"; }, "2. fiş tarihi geçersiz: 2024-03-05-1"},
        {"vergi 9 hane", [](TestFisi& f) { f.vergi_no = "123456789"; },
         "2. fişin vergi numarası 10 veya 11 haneli olmalı"},
        {"vergi harf", [](TestFisi& f) { f.vergi_no = "12345678A0"; },
         "2. fişin vergi numarası 10 veya 11 haneli olmalı"},
        {"fis no bos", [](TestFisi& f) { f.no = ""; }, "2. fişin numarası geçersiz"},
        {"fis no bosluk", [](TestFisi& f) { f.no = "TLV 1"; }, "2. fişin numarası geçersiz"},
        {"fis no 33", [](TestFisi& f) { f.no = std::string(33, 'A'); }, "2. fişin numarası geçersiz"},
        {"hesap kodu", [](TestFisi& f) { f.o.satirlar[2].hesap = "19"; }, "2. fiş 3. satır hesap kodu geçersiz: 19"},
        {"tutar .5", [](TestFisi& f) { f.o.satirlar[0].borc = ".5"; }, "2. fiş 1. satır tutarı geçersiz: .5"},
        {"tutar 1.234", [](TestFisi& f) { f.o.satirlar[3].alacak = "1.234"; },
         "2. fiş 4. satır tutarı geçersiz: 1.234"},
        {"tutar eksi", [](TestFisi& f) { f.o.satirlar[0].alacak = "-5.00"; },
         "2. fiş 1. satır tutarı geçersiz: -5.00"},
        {"iki taraf dolu", [](TestFisi& f) { f.o.satirlar[0].alacak = "100.00"; },
         "2. fiş 1. satırda borç ve alacaktan tam biri dolu olmalı"},
        {"iki taraf sifir", [](TestFisi& f) { f.o.satirlar[1].borc = "0.00"; },
         "2. fiş 2. satırda borç ve alacaktan tam biri dolu olmalı"},
        {"dengesiz", [](TestFisi& f) { f.o.satirlar[3].alacak = "90.00"; },
         "2. fiş dengesiz: borç 12000 kuruş, alacak 9000 kuruş"},
        {"toplam bir kurus", [](TestFisi& f) { f.o.borc_toplam = "120.01"; },
         "2. fişin toplamları satırlarla uyuşmuyor"},
        {"toplam okunmaz", [](TestFisi& f) { f.o.alacak_toplam = "120,00"; },
         "2. fişin toplamları satırlarla uyuşmuyor"},
        {"toplam tasar",
         [](TestFisi& f) {
             // The sum overflows before all lines are read, so the refusal is about totals and not
             // about the missing credit side.
             f.o.satirlar.assign(100, {"770", "999999999999999.99", "0.00", ""});
         },
         "2. fişin toplamları satırlarla uyuşmuyor"},
    };
    const TestFisi ilk = iyi("TLV-A"), son = iyi("TLV-C");
    const std::vector<TestFisi> iki_iyi = {ilk, son};
    // The expected text comes from the writer itself; the golden file test is what fixes its exact
    // bytes.
    const auto beklenen_icerik = fisleri_yaz(gorunumler(iki_iyi));
    ASSERT_TRUE(beklenen_icerik);
    for (const auto& d : durumlar) {
        TestFisi kotu = iyi("TLV-B");
        d.boz(kotu);
        // The broken voucher stands second, which is why the expected texts begin with "2.".
        auto yalniz = fisleri_yaz(gorunumler({ilk, kotu}));
        ASSERT_FALSE(yalniz) << d.ad;
        EXPECT_EQ(yalniz.hata().metin(), d.beklenen) << d.ad;

        // With the broken voucher in the middle, the result must equal the file of the two good
        // ones, so their order and content are tested as well.
        auto dosya = csv_dosyasi_olustur(gorunumler({ilk, kotu, son}));
        ASSERT_TRUE(dosya) << d.ad << ": " << dosya.hata();
        EXPECT_EQ(dosya->fis_sayisi, 2u) << d.ad;
        EXPECT_EQ(dosya->atlanan, 1u) << d.ad;
        EXPECT_EQ(dosya->icerik, *beklenen_icerik) << d.ad;
    }
}

TEST(NotrCsv, HicbiriUygunDegilse) {
    // Three different faults, of which only the first is quoted. Its text says "1." because each
    // voucher is tried in a list of its own.
    TestFisi a = iyi("TLV-A"), b = iyi("TLV-B"), c = iyi("TLV-C");
    a.o.borc_toplam = "120.01";
    b.o.satirlar.clear();
    c.vergi_no = "1";
    auto d = csv_dosyasi_olustur(gorunumler({a, b, c}));
    ASSERT_FALSE(d);
    EXPECT_EQ(d.hata(), "CSV üretilemedi, 3 fiş uygun değil. TLV-A: 1. fişin toplamları satırlarla uyuşmuyor");

    // An empty list is an error too, with its own reason and a count of 0.
    auto bos = csv_dosyasi_olustur({});
    ASSERT_FALSE(bos);
    EXPECT_EQ(bos.hata(), "CSV üretilemedi, 0 fiş uygun değil. aktarılacak fiş yok");
}

TEST(NotrCsv, MetinYordamlari) {
    struct Tutar {
        const char* metin;
        std::optional<domain::Kurus> kurus;
    };
    // The largest amount has fifteen whole digits and one more is refused. Signs, a decimal comma,
    // a second dot and digits outside ASCII are refused as well.
    const Tutar tutarlar[] = {
        {"1234.56", 123456}, {" 12.5 ", 1250}, {"12.", 1200}, {"7", 700}, {"0.00", 0},
        {"999999999999999.99", 99999999999999999}, {"1000000000000000", std::nullopt},
        {".5", std::nullopt}, {"1.234", std::nullopt}, {"-5.00", std::nullopt}, {"+5", std::nullopt},
        {"", std::nullopt}, {"1,5", std::nullopt}, {"1.2.3", std::nullopt}, {"١٢", std::nullopt},
    };
    for (const auto& t : tutarlar) EXPECT_EQ(nokta_tutari_oku(t.metin), t.kurus) << t.metin;

    EXPECT_EQ(tutar_yazi(123456), "1234,56");
    EXPECT_EQ(tutar_yazi(5), "0,05");
    // Thousands are not separated.
    EXPECT_EQ(tutar_yazi(100000000), "1000000,00");
    EXPECT_EQ(hane_sayisi_oku("0042", 4), 42u);
    EXPECT_EQ(hane_sayisi_oku("042", 4), std::nullopt);
    // Twenty nines exceed the largest 64-bit value, so the overflow check answers and not the
    // digit count.
    EXPECT_EQ(hane_sayisi_oku("99999999999999999999", 20), std::nullopt);

    struct Temiz {
        const char* girdi;
        const char* cikti;
    };
    // The literal with \x01 and \x7f is split because a hex escape would take the following "b" or
    // "c" as a further digit. An "=" inside the text is left alone; only the first character gets
    // the apostrophe.
    const Temiz temizler[] = {
        {"=SUM(A1)", "'=SUM(A1)"}, {"+90 555", "'+90 555"}, {"-5", "'-5"}, {"@x", "'@x"},
        {"  \t=1", "'=1"}, {"a\x01" "b\x7f" "c", "a b c"}, {"a\u0085b", "a b"}, {"  çok   boşluk ", "çok boşluk"},
        {"a=b", "a=b"}, {"", ""},
    };
    for (const auto& t : temizler) EXPECT_EQ(hucre_temizle(t.girdi), t.cikti) << t.girdi;

    const std::vector<std::string> alanlar = {"a", "b;c", "d\"e", "", "f\ng"};
    // satir_yaz is called directly here, since hucre_temizle would turn the line feed into a blank
    // before quoting. An empty field stays empty without quotes.
    EXPECT_EQ(satir_yaz(alanlar), "a;\"b;c\";\"d\"\"e\";;\"f\ng\"");
}

// The booking checks alone: what no file may hold, while the CSV file's own forms pass.
TEST(NotrCsv, KayitDenetimi) {
    struct Durum {
        const char* ad;
        std::function<void(TestFisi&)> boz;
        std::string beklenen;  // "" when the voucher can be booked
    };
    // The cases for date, tax number, voucher number and account code expect no refusal here,
    // although fisleri_yaz refuses the same changes. The code "19" cannot be parsed, so it is not
    // taken for 999.
    const Durum durumlar[] = {
        {"saglam", [](TestFisi&) {}, ""},
        {"satir yok", [](TestFisi& f) { f.o.satirlar.clear(); }, "1. fişte satır yok"},
        {"999 bayragi", [](TestFisi& f) { f.o.bilinmeyen_hesap = true; }, "1. fişte bilinmeyen hesap (999) var"},
        {"999 satiri", [](TestFisi& f) { f.o.satirlar[1].hesap = "999"; }, "1. fişte bilinmeyen hesap (999) var"},
        {"dengesiz", [](TestFisi& f) { f.o.satirlar[3].alacak = "90.00"; },
         "1. fiş dengesiz: borç 12000 kuruş, alacak 9000 kuruş"},
        {"toplam bir kurus", [](TestFisi& f) { f.o.alacak_toplam = "120.01"; },
         "1. fişin toplamları satırlarla uyuşmuyor"},
        {"toplam tasar", [](TestFisi& f) { f.o.satirlar.assign(100, {"770", "999999999999999.99", "0.00", ""}); },
         "1. fişin toplamları satırlarla uyuşmuyor"},
        {"tarih", [](TestFisi& f) { f.o.tarih = "2023-02-29"; }, ""},
        {"vergi no", [](TestFisi& f) { f.vergi_no = "123456789"; }, ""},
        {"fis no", [](TestFisi& f) { f.no = "TLV 1"; }, ""},
        {"hesap kodu", [](TestFisi& f) { f.o.satirlar[2].hesap = "19"; }, ""},
        {"iki taraf dolu",
         [](TestFisi& f) {
             // The first and the last line now fill both sides, yet the sums agree: 60 + 40 + 20 +
             // 60 = 180 against 60 + 120 = 180. The full check would refuse the first line.
             f.o.satirlar[0].alacak = "60.00";
             f.o.satirlar[3].borc = "60.00";
             f.o.borc_toplam = f.o.alacak_toplam = "180.00";
         },
         ""},
    };
    for (const auto& d : durumlar) {
        TestFisi f = iyi();
        d.boz(f);
        const auto h = kayit_denetle(f.gorunum());
        // No refusal is mapped to the empty text, so accepted and refused cases share one
        // comparison. The texts begin with "1." because kayit_denetle reports its voucher as the
        // first.
        EXPECT_EQ(h ? h->metin() : std::string(), d.beklenen) << d.ad;
        // Whatever the booking checks refuse, the full checks refuse with the same text.
        if (h) EXPECT_EQ(fisi_denetle(f.gorunum()), h) << d.ad;
    }
}

/*
 * Checks how lines of an OCR-read cash register receipt, Z report or POS day-end slip become
 * OkcFisi and PosGunSonu records. The first tests call the label, amount, date and word helpers
 * directly; later ones pass whole texts through satirlar, which cleans and splits them, into
 * fis_oku or pos_gun_sonu_oku and compare complete records. Labels match fuzzily but as whole
 * words, while bent rates and split item amounts are accepted where the receipt's own arithmetic
 * confirms them. The last test covers fisi_denetle, which compares VAT lines and payments with the
 * total. Amounts are in kuruş, and the PrintTo overloads make failed records readable.
 */
#include "tolva/belge/okc.hpp"

#include <cstdint>
#include <limits>
#include <ostream>

#include <fmt/format.h>
#include <gtest/gtest.h>

// The record tables name only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "tolva/belge/metin.hpp"
#include "tolva/domain/eslesme.hpp"

namespace tolva::belge::okc {

// Readable failures for the record tables.
template <class T>
void yaz(std::ostream& o, const char* ad, const std::optional<T>& v) {
    o << ad << '=';
    if (v) o << *v;
    else o << "yok";
    o << ' ';
}
// GoogleTest finds this through argument-dependent lookup, which would not look into the unnamed
// namespace below, so it has to stay outside it. A field added to OkcFisi needs a line here too,
// or two records that differ only there print alike.
void PrintTo(const OkcFisi& f, std::ostream* o) {
    yaz(*o, "toplam", f.toplam);
    yaz(*o, "nakit", f.nakit);
    yaz(*o, "kart", f.kart);
    yaz(*o, "satici", f.satici);
    yaz(*o, "tarih", f.tarih);
    yaz(*o, "fis_no", f.fis_no);
    yaz(*o, "z_no", f.z_no);
    yaz(*o, "vkn", f.vkn);
    for (const auto& k : f.kdv_satirlari) *o << "\n  kdv {" << k.matrah << ", " << k.kdv << ", %" << k.oran << '}';
    for (const auto& k : f.kalemler) {
        *o << "\n  kalem {" << k.ad << ", ";
        yaz(*o, "miktar", k.miktar);
        yaz(*o, "oran", k.oran);
        *o << k.tutar << '}';
    }
}
void PrintTo(const PosGunSonu& p, std::ostream* o) {
    yaz(*o, "toplam", p.toplam);
    yaz(*o, "komisyon", p.komisyon);
    yaz(*o, "net", p.net);
    yaz(*o, "nakit", p.nakit);
    yaz(*o, "kart", p.kart);
    yaz(*o, "terminal", p.terminal);
    yaz(*o, "tarih", p.tarih);
    yaz(*o, "islem_adedi", p.islem_adedi);
}

namespace {

using domain::eslesme::kalem_normalle;
// Adding 1 kuruş to it would overflow the signed type, which the range rows below rely on.
constexpr Kurus kEnBuyuk = std::numeric_limits<Kurus>::max();

// Cleaning has to come before splitting, because it can pull a value up to its label's line and
// heeds blank lines, which dolu_satirlar drops. The tables that hand over vectors of lines skip
// this step, so the helpers see those lines exactly as written.
std::vector<std::string> satirlar(std::string_view metin) { return dolu_satirlar(ocr_metnini_duzenle(metin)); }

TEST(OkcEtiket, BulanikIcerme) {
    struct Durum {
        const char* satir;
        const char* etiket;
        bool beklenen;
    };
    // Lines are normalised first, so a label must be given in normalised form: k.karti and kom.
    // with their dots find nothing. One wrong letter is forgiven unless it is the first or became
    // a digit; TOPLAN passes, TOQLAN with two does not. The neighbours count as well: no letter
    // may touch the match, so KARTAL has no kart, while a digit may, as in TİD12345678. A long
    // word split in two is rejoined if both halves keep two letters, hence TOP LAM but not TOPLA
    // M.
    const Durum durumlar[] = {
        {"TOPLAM *180,00", "toplam", true},
        {"TOPLAN *180,00", "toplam", true},   // last letter misread
        {"T0PIAM *180,00", "toplam", false},  // a digit for a letter
        {"ROPLAM *180,00", "toplam", false},  // first letter misread
        {"TOQLAN *180,00", "toplam", false},  // two letters misread
        {"TOPKDV *18,00", "toplam", false},
        {"KREDl KARTI *40,00", "kredi karti", true},
        {"K.KARTI *40,00", "k.karti", false},
        {"KKARTI *40,00", "k.karti", false},
        {"K.KARTI *40,00", "kart", false},  // "karti" is another word
        {"KOM. 25,00", "kom.", false},
        {"GENEL TOPLAM", "genel toplam", true},
        {"TOP", "toplam", false},
        {"TOPLAM", "", false},
        // whole words only: a label inside a longer word is none
        {"YILDIZ LİMİTED ŞİRKETİ", "tid", false},
        {"YILDIZ TİCARET", "tid", false},
        {"TID: 12345678", "tid", true},
        {"TİD12345678", "tid", true},  // a digit ends the word
        {"KARTAL / İSTANBUL", "kart", false},
        {"ANKARA", "kart", false},
        {"KART *40,00", "kart", true},
        {"YILMAZ SOK. NO 12", "z no", false},
        {"Z NO: 0012", "z no", true},
        {"ARATOPLAM *10,00", "toplam", false},
        {"ARA TOPLAN *10,00", "toplam", true},
        {"TOPKDV *18,00", "kdv", false},
        // a long word OCR split in two, two letters or more on each side
        {"TOP LAM *180,00", "toplam", true},
        {"TOP LAN *180,00", "toplam", true},
        {"GENEL TOP LAM *180,00", "genel toplam", true},
        {"İŞLEM TOPLA MI: 2.450,00", "islem toplami", true},
        {"TOPLA M *180,00", "toplam", false},    // one letter alone
        {"TO P LAM *180,00", "toplam", false},   // two gaps
        {"TOP LAMBA", "toplam", false},          // still whole words
        {"NA KIT *10,00", "nakit", true},
        {"KA RT *40,00", "kart", false},         // a word of four letters is never split
        {"Z RAP ORU", "z raporu", true},
    };
    for (const auto& d : durumlar)
        EXPECT_EQ(etiket_iceriyor_mu(kalem_normalle(d.satir), d.etiket), d.beklenen) << d.satir << " / " << d.etiket;

    // From offset 4 the six letters of the label end exactly at the string's length of ten, so a
    // match may touch the end; from offset 5 they would need eleven.
    EXPECT_TRUE(konumda_eslesir_mi("ara toplan", 4, "toplam"));
    EXPECT_FALSE(konumda_eslesir_mi("ara toplan", 3, "toplam"));
    EXPECT_FALSE(konumda_eslesir_mi("ara toplan", 5, "toplam"));  // the window runs past the end
    EXPECT_FALSE(konumda_eslesir_mi("aratoplam", 3, "toplam"));   // a letter before it
    EXPECT_FALSE(konumda_eslesir_mi("toplama", 0, "toplam"));     // a letter after it
}

TEST(OkcEtiket, TutarDegerTarih) {
    static constexpr std::string_view kToplam[] = {"toplam", "genel toplam"};
    static constexpr std::string_view kFisNo[] = {"fis no", "fisno"};
    struct TutarDurumu {
        std::vector<std::string> satirlar;
        std::optional<Kurus> beklenen;
    };
    const TutarDurumu tutarlar[] = {
        {{"TOPLAM 12,00 *118,00"}, 11800},                // the last amount of the line
        {{"TOPLAM 118", "GENEL TOPLAM 120,50"}, 12050},   // no decimal mark: the search goes on
        {{"TOPLAM *0,00", "TOPLAM *5,00"}, 500},          // only a positive amount ends it
        {{"TOPLAN *11B,OO"}, 11800},                      // digit repair on the line
        {{"T0PLAM 118,00"}, std::nullopt},
        {{"ARA 118,00"}, std::nullopt},
    };
    for (const auto& d : tutarlar) EXPECT_EQ(etiketli_tutar_bul(d.satirlar, kToplam), d.beklenen) << d.satirlar[0];

    // Total lines join an amount OCR split with a space; a rate after "%" is never joined.
    struct BolunmusDurum {
        const char* satir;
        std::optional<Kurus> birlesik, ayri;
    };
    // Without joining, the tail is taken for an amount of its own: *192 ,40 gives 40 kuruş, not
    // 19240. With *1.000 ,00 the tail is zero, which is no positive amount, so nothing is found.
    // Joining is off unless the third argument asks for it.
    const BolunmusDurum bolunmusler[] = {
        {"TOPLAM *192 ,40", 19240, 40},
        {"TOPLAM * 192 . 4O", 19240, std::nullopt},
        {"TOPLAM *1.000 ,00", 100000, std::nullopt},
        {"TOPLAM *192,40", 19240, 19240},
        {"TOPLAM 12 ,345", std::nullopt, std::nullopt},  // three digits after the mark
        {"TOPLAM %10 ,50", 50, 50},  // never 10,50
    };
    for (const auto& d : bolunmusler) {
        const std::vector<std::string> satirlar{d.satir};
        EXPECT_EQ(etiketli_tutar_bul(satirlar, kToplam, true), d.birlesik) << d.satir;
        EXPECT_EQ(etiketli_tutar_bul(satirlar, kToplam), d.ayri) << d.satir;
    }

    struct DegerDurumu {
        std::vector<std::string> satirlar;
        std::optional<std::string> beklenen;
    };
    // The value is returned as text, since a number would turn 0042 into 42. Label and digits may
    // touch, as in FISNO0105A, and the run ends at the first character that is no digit.
    const DegerDurumu degerler[] = {
        {{"FİŞ NO: 0042"}, "0042"},                   // leading zeros stay
        {{"FİŞ NO:", "FİŞ NO: 12 / 0007"}, "12"},     // a line without digits is passed over; first run
        {{"0012 FİŞ NO:", "FİŞ NO: 0047 Z NO: 0012"}, "0047"},  // only digits after the label count
        {{"FISNO0105A"}, "0105"},
        {{"FİŞ N0: 0042"}, std::nullopt},
        {{"TARİH 01.01.2026"}, std::nullopt},
    };
    for (const auto& d : degerler) EXPECT_EQ(etiketli_deger_bul(d.satirlar, kFisNo), d.beklenen) << d.satirlar.back();
    static constexpr std::string_view kZNo[] = {"z no", "zno", "z raporu no"};
    EXPECT_EQ(etiketli_deger_bul(std::vector<std::string>{"Z NO: 0123   EKÜ NO: 0001"}, kZNo), "0123");
    // A date is no number: a label OCR joined with the date line ("Z RAPORU : Bo:" read as
    // "Z RAPORU NO") gives none there, and the search goes on.
    EXPECT_EQ(etiketli_deger_bul(std::vector<std::string>{"Z RAPORU : Bo: TARİH: 03.04.2026", "ZNO:0208"}, kZNo),
              "0208");
    // The gap before the slash does not hide the date, so 03 is a day here. Two parts alone, as in
    // 03.04 below, make no date, and the first run counts.
    EXPECT_EQ(etiketli_deger_bul(std::vector<std::string>{"Z NO: 03 /04/2026"}, kZNo), std::nullopt);
    EXPECT_EQ(etiketli_deger_bul(std::vector<std::string>{"Z NO: 03.04"}, kZNo), "03");
    EXPECT_EQ(etiketli_deger_bul(std::vector<std::string>{"FİŞ NO: 0047   Z NO: 0012"}, kZNo), "0012");
    // Both words have to stand on one line, with z as a word of its own: Z NO and RAPORU on
    // separate lines are no heading, nor is the z that ends YILMAZ. One wrong letter, as in
    // RAPOPU, is still accepted.
    EXPECT_TRUE(z_raporu_yazili_mi(std::vector<std::string>{"ÖRNEK GIDA", "Z RAPOPU"}));
    EXPECT_FALSE(z_raporu_yazili_mi(std::vector<std::string>{"Z NO: 0012", "RAPORU"}));
    EXPECT_FALSE(z_raporu_yazili_mi(std::vector<std::string>{"YILMAZ RAPORU"}));
    EXPECT_TRUE(x_raporu_yazili_mi(std::vector<std::string>{"ÖRNEK GIDA", "X RAPORU"}));
    EXPECT_FALSE(x_raporu_yazili_mi(std::vector<std::string>{"X RAP0RU"}));  // a digit for a letter
    EXPECT_FALSE(x_raporu_yazili_mi(std::vector<std::string>{"Z RAPORU"}));

    struct TarihDurumu {
        std::vector<std::string> satirlar;
        std::optional<std::string> beklenen;
    };
    // Accepted is day, month and a four-digit year, joined by dot, slash or hyphen, and the text
    // keeps the separators it had. Closing gaps must not cut into longer runs: 105 /04/2026 would
    // otherwise pass as 05/04/2026, and 20266 as 2026.
    const TarihDurumu tarihler[] = {
        {{"TARİH:14/03/2026 SAAT 18:42"}, "14/03/2026"},
        {{"SAAT 18:42", "14-03-2026 PAZARTESİ"}, "14-03-2026"},
        {{"14.03.2026 ve 15.03.2026"}, "14.03.2026"},
        {{"2026-03-14"}, std::nullopt},
        {{"14.03.26"}, std::nullopt},
        {{"14,03,2026"}, std::nullopt},
        // gaps OCR put around the separators are closed up, the digit runs kept whole
        {{"TARİH:05 /04/2026 SAAT:15:47"}, "05/04/2026"},
        {{"05/ 04 /2026"}, "05/04/2026"},
        {{"TARİH: 05 . 04 . 2026"}, "05.04.2026"},
        {{"105 /04/2026"}, std::nullopt},
        {{"05 /04/20266"}, std::nullopt},
        {{"05 04 2026"}, std::nullopt},
        {{"05 /04/2026", "06.04.2026"}, "05/04/2026"},  // line by line
    };
    for (const auto& d : tarihler) EXPECT_EQ(tarih_bul(d.satirlar), d.beklenen) << d.satirlar.back();
}

// The receipt number after the word "fiş" alone, the business's tax number and the POS terminal.
TEST(OkcEtiket, FisNoVknTerminal) {
    struct Durum {
        const char* metin;
        std::optional<std::string> fis_no, vkn;
    };
    // Length picks the check: ten digits are tested as a VKN, eleven as a TCKN. 12345678950 passes
    // because its odd places add up to 25 and its even ones to 20, 7 × 25 - 20 = 155 gives the
    // tenth digit 5, and the first ten digits add up to 50, giving the last digit 0. 12345678901
    // fails at the tenth. After a failed number the search moves on to the next label.
    const Durum durumlar[] = {
        {"FİŞ : 0042\n", "0042", std::nullopt},
        {"FİŞ0042\n", "0042", std::nullopt},
        {"FİŞ NO: 0047\nFİŞ : 0042\n", "0047", std::nullopt},  // the label first
        {"BİLGİ FİŞİ 12\nFİŞ TOPLAMI 12,00\n", std::nullopt, std::nullopt},  // "fişi" is another word; not right after
        {"VD: KADIKÖY VKN: 6220529513\n", std::nullopt, "6220529513"},
        {"VKN: 6220529514\nVERGİ NO: 1234567890\n", std::nullopt, "1234567890"},  // a failing check digit is no number
        {"TCKN 12345678950\n", std::nullopt, "12345678950"},
        {"VD 1234567890\n", std::nullopt, "1234567890"},
        {"VERGİ KİMLİK NO: 1234567890\n", std::nullopt, "1234567890"},
        {"V.D. KARŞIYAKA 1234567890\n", std::nullopt, std::nullopt},  // "v d" is no label
        {"VKN: 12345678901\n", std::nullopt, std::nullopt},            // eleven digits, no TCKN
        {"ŞİŞLİ VKNO 1234567890\n", std::nullopt, std::nullopt},
    };
    for (const auto& d : durumlar) {
        const OkcFisi f = fis_oku(satirlar(d.metin));
        EXPECT_EQ(f.fis_no, d.fis_no) << d.metin;
        EXPECT_EQ(f.vkn, d.vkn) << d.metin;
    }

    struct TerminalDurumu {
        const char* metin;
        std::optional<std::string> terminal;
    };
    // Were the shorter label terminal taken in TERMİNAL NO:PA123456, the first word with a digit
    // would be NO:PA123456 and the result NOPA123456, so the longer label has to win.
    const TerminalDurumu terminaller[] = {
        {"TERMİNAL NO: PA123456\n", "PA123456"},
        {"TERMİNAL NO:PA123456\n", "PA123456"},      // the longest label at its place
        {"TID: YK-123456 MID: 000042\n", "YK123456"},  // ASCII letters and digits of the first word with a digit
        {"TERMİNAL 0O123456\n", "0O123456"},          // as printed, not digit-repaired
        {"YILDIZ LİMİTED 12345\n", std::nullopt},
        {"TERMİNAL NO:\n", std::nullopt},
    };
    for (const auto& d : terminaller) EXPECT_EQ(pos_gun_sonu_oku(satirlar(d.metin)).terminal, d.terminal) << d.metin;
}

TEST(OkcSozcuk, KurusluTutarVeYuklemler) {
    struct Durum {
        const char* sozcuk;
        std::optional<Kurus> beklenen;
    };
    // Two digits, no more and no fewer, must follow the comma and at least one must precede it. A
    // star, brackets or TL around the number are ignored, a dash inside it is not. Zero counts as
    // no amount.
    const Durum durumlar[] = {
        {"*118,00", 11800}, {"1.234,56", 123456}, {"1.5OO,OO", 150000}, {"1O,5O", 1050},
        {"12,50TL", 1250},  {"(7,25)", 725},      {"118,0", std::nullopt}, {"118", std::nullopt},
        {"%18", std::nullopt}, {"0,00", std::nullopt}, {"12,345", std::nullopt}, {",50", std::nullopt},
        {"1-2,50", std::nullopt}, {"ELMA", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& d : durumlar) EXPECT_EQ(kuruslu_tutar_oku(d.sozcuk), d.beklenen) << d.sozcuk;

    // Letters may stand on one side of the digits, as in 500GR and G5; a letter between digits, as
    // in 1a2, makes the word no number.
    for (const char* s : {"2", "1,5", "500GR", "G5", "1.000,00"}) EXPECT_TRUE(sayi_gibi_mi(s)) << s;
    for (const char* s : {"ADT", "1a2", "", "-"}) EXPECT_FALSE(sayi_gibi_mi(s)) << s;
    for (const char* s : {"X", "ADT", "Adet", "KG", "lt", "L"}) EXPECT_TRUE(birim_mi(s)) << s;
    for (const char* s : {"kgs", "ADET2", "2"}) EXPECT_FALSE(birim_mi(s)) << s;
    // Letters go beyond ASCII, up to µ and ª, which Unicode counts as letters, unlike ©. The cast
    // is for the message: since C++20 a char32_t can't be streamed into a char stream.
    for (char32_t c : {U'a', U'Z', U'Ş', U'ı', U'µ', U'ª'}) EXPECT_TRUE(harf_mi(c)) << static_cast<std::uint32_t>(c);
    for (char32_t c : {U'1', U'©', U'-'}) EXPECT_FALSE(harf_mi(c)) << static_cast<std::uint32_t>(c);
    for (std::uint32_t o : {0u, 1u, 8u, 10u, 18u, 20u}) EXPECT_TRUE(kdv_orani_gecerli_mi(o)) << o;
    for (std::uint32_t o : {2u, 5u, 100u}) EXPECT_FALSE(kdv_orani_gecerli_mi(o)) << o;
    // A plain substring search with no word rule: it finds the kdv inside topkdv at 3, before the
    // separate word at 7. Code that needs whole words has to check the neighbours itself.
    EXPECT_EQ(metin_ara("topkdv kdv", "kdv"), 3u);
    EXPECT_EQ(metin_ara("topkdw", "kdv"), std::nullopt);
}

// Receipt layouts as OCR gives them, each with the record read from it.
TEST(OkcFisOkuma, Tablo) {
    struct Durum {
        const char* ad;
        const char* metin;
        OkcFisi beklenen;
    };
    // Inner braces go by position: a VAT line is base, VAT, rate and an item is name, quantity,
    // rate, amount. In the first row KDV %1 59,41 0,59 becomes {5941, 59, 1}, and its gross 60,00
    // is EKMEK 10,00 plus SÜT 50,00. Fields left out are expected unread, so a value picked up
    // from the wrong line breaks the comparison. PARA ÜSTÜ, below the total, carries an amount but
    // is no item.
    const Durum durumlar[] = {
        {"market fişi, iki oran, nakit",
         "MİGROS TİCARET A.Ş.\n"
         "KADIKÖY ŞUBESİ\n"
         "TEL: 0216 555 44 33\n"
         "VD: KADIKÖY VKN: 6220529513\n"
         "TARİH: 14.03.2026   SAAT: 18:42\n"
         "FİŞ NO: 0042\n"
         "EKMEK %1 *10,00\n"
         "SÜT 1 LT %1 *50,00\n"
         "DETERJAN %20 *120,00\n"
         "TOPKDV *20,59\n"
         "TOPLAM *180,00\n"
         "NAKİT *200,00\n"
         "PARA ÜSTÜ *20,00\n"
         "KDV %1 59,41 0,59\n"
         "KDV %20 100,00 20,00\n"
         "Z NO: 0123\n"
         "EKÜ NO: 0001\n",
         {.toplam = 18000,
          .nakit = 20000,
          .kdv_satirlari = {{5941, 59, 1}, {10000, 2000, 20}},
          .kalemler = {{"EKMEK", std::nullopt, 1, 1000}, {"SÜT", "1 LT", 1, 5000}, {"DETERJAN", std::nullopt, 20, 12000}},
          .satici = "MİGROS TİCARET A.Ş.",
          .tarih = "14.03.2026",
          .fis_no = "0042",
          .z_no = "0123",
          .vkn = "6220529513"}},
        {"kartla ödeme, OCR gürültüsü, adet satırı",
         "BAKKAL KARDEŞLER\n"
         "TARİH:03/02/2026 SAAT 09:15\n"
         "FIS NU: 0107\n"
         "2 ADT x 12,50\n"
         "SİMİT *25,0O\n"
         "ÇAY 3 ADT *15,00\n"
         "TOPKDV *3,64\n"
         "TOPLAN *4O,OO\n"
         "KREDl KARTI *40,00\n"
         "KDV %10 36,36 3,64\n",
         {.toplam = 4000,
          .kart = 4000,
          .kdv_satirlari = {{3636, 364, 10}},
          .kalemler = {{"SİMİT", std::nullopt, std::nullopt, 2500}, {"ÇAY", "3 ADT", std::nullopt, 1500}},
          .satici = "BAKKAL KARDEŞLER",
          .tarih = "03/02/2026",
          .fis_no = "0107"}},
        {"geniş yazıda bölünen TOPLAM ve boşluklu tarih",
         "ŞAHİN KIRTASİYE\n"
         "TARİH:05 /04/2026 SAAT:15:47\n"
         "FİŞ NO:0099\n"
         "DEFTER A4 % 20 *45,00\n"
         "KALEM % 20 *18,00\n"
         "KDV %20 52,50 10,50\n"
         "TOP LAM *63,00\n"
         "KREDI KARTI *63,00\n",
         {.toplam = 6300,
          .kart = 6300,
          .kdv_satirlari = {{5250, 1050, 20}},
          .kalemler = {{"DEFTER A4", std::nullopt, 20, 4500}, {"KALEM", std::nullopt, 20, 1800}},
          .satici = "ŞAHİN KIRTASİYE",
          .tarih = "05/04/2026",
          .fis_no = "0099"}},
        {"Z raporu",
         "ÖRNEK GIDA LTD\n"
         "Z RAPORU\n"
         "TARİH: 14.03.2026\n"
         "Z NO: 0012\n"
         "KDV %18 1.000,00 180,00\n"
         "TOPKDV *180,00\n"
         "TOPLAM *1.180,00\n"
         "NAKİT *500,00\n",
         {.toplam = 118000,
          .nakit = 50000,
          .kdv_satirlari = {{100000, 18000, 18}},
          .satici = "ÖRNEK GIDA LTD",
          .tarih = "14.03.2026",
          .z_no = "0012"}},
        {"kalem biçimleri",
         "1,5 KG DOMATES *30,00\n"
         "500GR PEYNİR %8 *85,00\n"
         "ELMA 2 *10,00\n"
         "MENDİL - %2O *4,50\n"
         "LİMON 12,5\n"
         "A *5,00\n"
         "2 ADT x 3,00\n"
         "İNDİRİM *2,00\n"
         "TOPLAM *129,50\n",
         {.toplam = 12950,
          .kalemler = {{"DOMATES", "1,5 KG", std::nullopt, 3000},
                       {"500GR PEYNİR", std::nullopt, 8, 8500},
                       {"ELMA", "2", std::nullopt, 1000},
                       {"MENDİL", std::nullopt, 20, 450}},
          .satici = "1,5 KG DOMATES *30,00"}},
        {"KDV satırları: sınırda, tutmayan, tek tutarlı, erişimde yalnız 100",
         "KDV %8 100,00 8,03\n"
         "KDV %8 100,00 8,04\n"
         "KDV %8 100,00\n"
         "KDW %20 50,00 10,00\n"
         "KDV 100 MATRAH 50,00 0,01\n"
         "TOPKDV %18 100,00 18,00\n",  // "kdv" inside "topkdv" is no VAT-line label
         {.kdv_satirlari = {{10000, 803, 8}, {5000, 1000, 20}, {5000, 1, 0}},
          // only the exact "kdv" keeps a line out of the items, so above the totals "KDW" is one
          .kalemler = {{"KDW", std::nullopt, 20, 1000}},
          .satici = "KDV %8 100,00 8,03"}},
    };
    // The VAT rows put the tolerance at 3 kuruş: 8 percent of 100,00 is 8,00, so 8,03 is kept and
    // 8,04 dropped. 100 is no valid rate; that line expects rate 0, against which 0,01 is within
    // the tolerance. Among the item formats, 30,00 + 85,00 + 10,00 + 4,50 make up the 129,50
    // total, while LİMON with one digit after the comma, the one-letter A, the count line and
    // İNDİRİM are left out. satici can end up as the first line even when that is an item or a VAT
    // line.
    for (const auto& d : durumlar) EXPECT_EQ(fis_oku(satirlar(d.metin)), d.beklenen) << d.ad;
}

// "%" read as another character: the rate holds only when the receipt's arithmetic confirms it.
TEST(OkcFisOkuma, YanlisOkunanOranIsareti) {
    // The percent sign has turned into *, 4, an opening quote and 9. The two placeholders take the
    // price of PİDE and the total, so a row can change the sums and leave the labels alone.
    const std::string govde =
        "EKMEK *10 *22,00\n"
        "SÜT 410 *33,00\n"
        "DETERJAN \u201C20 *120,00\n"
        "PİDE 910 *{}\n"
        "TOPLAM *{}\n";
    using O = std::optional<std::uint32_t>;
    struct Durum {
        const char* ad;
        const char* pide;
        const char* toplam;
        const char* kdv10;
        std::vector<O> beklenen;
    };
    // In the first row 22,00 + 33,00 + 11,00 = 66,00 equals the %10 line's 60,00 + 6,00. A PİDE of
    // 12,00 makes it 67,00, and the total moves along to 187,00, so it is the VAT line that
    // refuses. Refusal covers the whole receipt: DETERJAN loses its rate too, although 120,00 fits
    // the %20 line.
    const Durum durumlar[] = {
        {"oranların kalemleri KDV satırlarını tutar", "11,00", "186,00", "KDV %10 60,00 6,00", {10, 10, 20, 10}},
        {"%10 kalemleri satırı tutmaz", "12,00", "187,00", "KDV %10 60,00 6,00", {O{}, O{}, O{}, O{}}},
        {"%10 için KDV satırı yok", "11,00", "186,00", "", {O{}, O{}, O{}, O{}}},
    };
    for (const auto& d : durumlar) {
        // fmt::runtime is needed because the pattern is a variable, not a compile-time constant.
        // An empty kdv10 leaves a blank line, which satirlar drops.
        const std::string metin = fmt::format(fmt::runtime(govde), d.pide, d.toplam) + d.kdv10 + "\nKDV %20 100,00 20,00\n";
        const OkcFisi f = fis_oku(satirlar(metin.c_str()));
        ASSERT_EQ(f.kalemler.size(), 4u) << d.ad;
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(f.kalemler[i].oran, d.beklenen[i]) << d.ad << " " << i;
        // The confirmed rate's word is no quantity.
        EXPECT_EQ(f.kalemler[1].miktar, d.beklenen[1] ? std::nullopt : std::optional<std::string>("410")) << d.ad;
    }
}

// Rates as tesseract bends them and an amount it split: read only when every item then has a
// rate and the VAT lines and the total confirm all of them.
TEST(OkcFisOkuma, BukulmusOranVeBolunmusTutar) {
    using O = std::optional<std::uint32_t>;
    struct Durum {
        const char* ad;
        const char* kalemler;
        const char* kdv;
        const char* toplam;
        std::vector<O> oranlar;
        std::vector<Kurus> tutarlar;
    };
    // Gross, these lines make 55,00 at %10 and 120,00 at %20, together the 175,00 total; EKMEK
    // 22,00 and SÜT 33,00 fill the first, DETERJAN the second.
    const char* kdv_tutar = "KDV %10 50,00 5,00\nKDV %20 100,00 20,00\n";
    // The unconfirmed rows fail in different ways. VAT lines of 50,00 and 125,00 gross still add
    // up to 175,00, but not rate by rate; a total of 176,00 misses the items. 8 and 18 pass
    // kdv_orani_gecerli_mi, yet no VAT line here carries them. Joining 33 ,50 would bring the %10
    // items to 55,50, so the join is given up: SÜT drops out for want of an amount, and the two
    // rates printed with % stay.
    const Durum durumlar[] = {
        {"düşen işaret", "EKMEK 10 *22,00\nSÜT 10 *33,00\nDETERJAN 20 *120,00\n", kdv_tutar, "175,00",
         {10, 10, 20}, {2200, 3300, 12000}},
        {"iki karakterli işaret", "EKMEK 9610 *22,00\nSÜT W10 *33,00\nDETERJAN 9620 *120,00\n", kdv_tutar, "175,00",
         {10, 10, 20}, {2200, 3300, 12000}},
        {"bir iki rakamsız karakter ve sıfırlı oran", "EKMEK ~~10 *22,00\nSÜT %10 *33,00\nDETERJAN “20 *120,00\n",
         kdv_tutar, "175,00", {10, 10, 20}, {2200, 3300, 12000}},
        {"rakam okunan işaret ve arada leke", "EKMEK 310 *22,00\nSÜT 4010 ( *33,00\nDETERJAN $20 *120,00\n", kdv_tutar,
         "175,00", {10, 10, 20}, {2200, 3300, 12000}},
        {"bölünmüş kalem tutarı", "EKMEK %10 *22,00\nSÜT %10 *33 ,00\nDETERJAN %20 *120 , 00\n", kdv_tutar,
         "175,00", {10, 10, 20}, {2200, 3300, 12000}},
        {"bölünmüş tutar ve düşen işaret", "EKMEK 10 *22,00\nSÜT 10 *33,00\nDETERJAN 20 *120 ,00\n", kdv_tutar,
         "175,00", {10, 10, 20}, {2200, 3300, 12000}},
        // one VAT line: the rate it gives holds the items, and the split amount is joined
        {"tek KDV satırı", "SİMİT *22,00\nAYRAN *33 ,00\n", "KDV %10 50,00 5,00\n", "55,00", {O{}, O{}}, {2200, 3300}},
        // unconfirmed: read as printed
        {"oranlar satırları tutmaz", "EKMEK 10 *22,00\nSÜT 10 *33,00\nDETERJAN 20 *120,00\n",
         "KDV %10 45,45 4,55\nKDV %20 104,17 20,83\n", "175,00", {O{}, O{}, O{}}, {2200, 3300, 12000}},
        {"kalemler toplamı tutmaz", "EKMEK 10 *22,00\nSÜT 10 *33,00\nDETERJAN 20 *120,00\n", kdv_tutar, "176,00",
         {O{}, O{}, O{}}, {2200, 3300, 12000}},
        {"bir kalemin oranı yok", "EKMEK 10 *22,00\nSÜT *33,00\nDETERJAN 20 *120,00\n", kdv_tutar, "175,00",
         {O{}, O{}, O{}}, {2200, 3300, 12000}},
        {"birleşen tutar tutmaz", "EKMEK %10 *22,00\nSÜT %10 *33 ,50\nDETERJAN %20 *120,00\n", kdv_tutar, "175,00",
         {10, 20}, {2200, 12000}},
        {"yasal olmayan oran", "EKMEK 8 *22,00\nSÜT 18 *33,00\nDETERJAN 20 *120,00\n", kdv_tutar, "175,00",
         {O{}, O{}, O{}}, {2200, 3300, 12000}},
    };
    for (const auto& d : durumlar) {
        const OkcFisi f = fis_oku(satirlar(fmt::format("{}{}TOPLAM *{}\n", d.kalemler, d.kdv, d.toplam)));
        std::vector<O> oranlar;
        std::vector<Kurus> tutarlar;
        for (const auto& k : f.kalemler) {
            oranlar.push_back(k.oran);
            tutarlar.push_back(k.tutar);
        }
        EXPECT_EQ(tutarlar, d.tutarlar) << d.ad;
        // Rates are compared once the amounts agree; a missing item would shift both lists and
        // report the same fault twice.
        if (tutarlar == d.tutarlar) EXPECT_EQ(oranlar, d.oranlar) << d.ad;
    }
    // The rate's word, and a speck after it, are neither the quantity nor part of the name.
    const OkcFisi f = fis_oku(satirlar("EKMEK 10 *22,00\nSÜT W10 *33,00\nDETERJAN 9620 O *120,00\n"
                                       "KDV %10 50,00 5,00\nKDV %20 100,00 20,00\nTOPLAM *175,00\n"));
    ASSERT_EQ(f.kalemler.size(), 3u);
    EXPECT_EQ(f.kalemler[0], (OkcKalemi{"EKMEK", std::nullopt, 10, 2200}));
    EXPECT_EQ(f.kalemler[1], (OkcKalemi{"SÜT", std::nullopt, 10, 3300}));
    EXPECT_EQ(f.kalemler[2], (OkcKalemi{"DETERJAN", std::nullopt, 20, 12000}));
}

TEST(OkcPos, GunSonuOkumaVeSatir) {
    struct Durum {
        const char* ad;
        const char* metin;
        PosGunSonu beklenen;
        const char* satir;
    };
    // The summary line leaves out what is unread, and a record with nothing in it gives a single
    // dash. Net, cash, card and date do not appear even when read. A zero count is skipped within
    // a line as well: 0 / 7 gives 7, unlike etiketli_deger_bul, which takes the first run.
    const Durum durumlar[] = {
        {"komisyonlu gün sonu",
         "AKBANK POS GÜN SONU\n"
         "TERMİNAL NO: 00123456\n"
         "14.03.2026 23:59\n"
         "İŞLEM ADEDİ: 42\n"
         "İŞLEM TOPLAMI: 1.000,00\n"
         "KOMİSYON: 25,00\n"
         "NET TUTAR: 975,00\n",
         {.toplam = 100000, .komisyon = 2500, .net = 97500, .terminal = "00123456", .tarih = "14.03.2026",
          .islem_adedi = 42},
         "terminal 00123456 · 42 işlem · 1.000,00 · komisyon 25,00"},
        {"nakit ve kart, adet sıfırı atlanır; K.KARTI kart etiketi değil",
         "GÜN SONU RAPORU\n"
         "ADET 0\n"
         "İŞLEM ADET: 0 / 7\n"
         "NAKİT 200,00\n"
         "K.KARTI 300,00\n"
         "KREDİ KARTI 300,00\n"
         "TOPLAM 500,00\n",
         {.toplam = 50000, .nakit = 20000, .kart = 30000, .islem_adedi = 7},
         "7 işlem · 500,00"},
        {"boş", "MERHABA\n", {}, "—"},
    };
    for (const auto& d : durumlar) {
        const auto p = pos_gun_sonu_oku(satirlar(d.metin));
        EXPECT_EQ(p, d.beklenen) << d.ad;
        EXPECT_EQ(pos_satiri_yaz(p), d.satir) << d.ad;
    }
}

TEST(OkcDenetim, OzetDenetimToplam) {
    // The VAT line count is written even when it is 0, while a missing number and total shrink to
    // one dash.
    OkcFisi z{.toplam = 118000, .kdv_satirlari = {{100000, 18000, 18}}, .z_no = "12"};
    EXPECT_EQ(fis_ozeti_yaz(z), "Z 12 · 1.180,00 · 1 KDV satırı");
    EXPECT_EQ(fis_ozeti_yaz(OkcFisi{}), "— · 0 KDV satırı");

    struct Durum {
        OkcFisi fis;
        std::optional<std::string> beklenen;
    };
    // The total may differ from the VAT lines by up to 2 kuruş: 100000 + 18000 accepts 117998 and
    // 118002 and refuses 118003. Cash plus card get the same margin, 5000 + 5002 against 10000. A
    // sum that would overflow, such as kEnBuyuk + 1, is reported as out of range instead of being
    // compared; kEnBuyuk as the total itself is compared normally.
    const Durum durumlar[] = {
        {{}, "fişte toplam tutar yok"},
        {{.toplam = 0}, "toplam tutar sıfır"},
        {{.toplam = 118002, .kdv_satirlari = {{100000, 18000, 18}}}, std::nullopt},
        {{.toplam = 117998, .kdv_satirlari = {{100000, 18000, 18}}}, std::nullopt},
        {{.toplam = 118003, .kdv_satirlari = {{100000, 18000, 18}}}, "KDV satırları toplamı 1.180,00 ≠ fiş toplamı 1.180,03"},
        {{.toplam = 100, .kdv_satirlari = {{kEnBuyuk, 1, 0}}}, "tutar aralık dışında"},
        {{.toplam = 100, .kdv_satirlari = {{-500, 0, 0}}}, "tutar negatif olamaz"},
        {{.toplam = 10000, .nakit = 5000, .kart = 5002}, std::nullopt},
        {{.toplam = 10000, .nakit = 5000, .kart = 6000}, "ödeme toplamı 110,00 ≠ fiş toplamı 100,00"},
        {{.toplam = 10000, .nakit = kEnBuyuk, .kart = 1}, "tutar aralık dışında"},
        {{.toplam = kEnBuyuk, .kdv_satirlari = {{1, 1, 0}}}, "KDV satırları toplamı 0,02 ≠ fiş toplamı 92.233.720.368.547.758,07"},
        {{.toplam = 10000, .nakit = 20000}, std::nullopt},  // change given back: one way of payment is not compared
    };
    for (const auto& d : durumlar) EXPECT_EQ(fisi_denetle(d.fis), d.beklenen) << testing::PrintToString(d.fis);

    // B would overflow the sum and C is negative; both are skipped and the sum goes on, 100 + 50 =
    // 150. Counting C would give -50.
    const std::vector<OkcKalemi> kalemler = {{"A", {}, {}, 100}, {"B", {}, {}, kEnBuyuk}, {"C", {}, {}, -200}, {"D", {}, {}, 50}};
    EXPECT_EQ(kalem_toplami(kalemler), 150);
    EXPECT_EQ(kalem_toplami({}), 0);
    // The flag is true for overflow and false for a negative amount; fisi_denetle returns the same
    // texts in the table above.
    EXPECT_EQ(tutar_hatasi(true), "tutar aralık dışında");
    EXPECT_EQ(tutar_hatasi(false), "tutar negatif olamaz");
}

}  // namespace
}  // namespace tolva::belge::okc

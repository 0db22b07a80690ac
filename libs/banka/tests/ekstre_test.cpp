/*
 * Checks the building blocks shared by the bank file readers: decoding bytes to text, recognising
 * the format, parsing amounts and dates, tidying text, and adding a movement to a statement. Most
 * tests are tables of input and expected result, where an empty optional means the input must be
 * refused rather than guessed at. The last test instead drives one statement through a sequence of
 * additions, so its later lines depend on the totals left by the earlier ones.
 */
#include "tolva/banka/ekstre.hpp"

#include <gtest/gtest.h>

#include "tolva/banka/kodlama.hpp"

namespace {

namespace banka = tolva::banka;
using banka::BankaDosyaBicimi;
using banka::Kurus;

TEST(Kodlama, MetneCevir) {
    struct Durum {
        std::string bayt, metin;
    };
    // A leading UTF-8 byte order mark is dropped. Bytes that are not valid UTF-8 are read as
    // Windows-1254, with U+FFFD for the unassigned ones. One literal is split between \x9E and A
    // because A is a hex digit and would otherwise extend the escape.
    const Durum durumlar[] = {
        {"\xEF\xBB\xBF:20:\xC5\x9E" "UBAT", ":20:ŞUBAT"},
        {"\xDD\xDE\xD0\xFD\xFE\xF0", "İŞĞışğ"},
        {"\xC7\xD6\xDC\xE7\xF6\xFC", "ÇÖÜçöü"},
        {"\x80\x8A\x9A\x9F\xA0\xFF", "€ŠšŸ\u00A0ÿ"},
        {"\x81\x8D\x8E\x8F\x90\x9D\x9E", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        // One bad sequence sends the whole file through Windows-1254: the UTF-8 "ı" becomes "Ä±",
        // and the second byte of "Ş" is one of the unassigned ones.
        {"\xC4\xB1\xC5\x9E" "A\xFE", "Ä±Å\uFFFD" "Aş"},
        {"", ""},
    };
    for (const auto& d : durumlar) EXPECT_EQ(banka::kodlama::metne_cevir(d.bayt), d.metin) << d.bayt;
}

TEST(Bicim, Tani) {
    struct Durum {
        const char* metin;
        const char* ad;
        BankaDosyaBicimi beklenen;
    };
    // Content decides first and the file name only supports a weak sign. A lone :61: line counts
    // as MT940 with the extension .sta or .940, but not with the bare name "mt940", and an .ofx
    // name does not rescue XML whose root is neither known form.
    const Durum durumlar[] = {
        {"\n\n  <?xml version=\"1.0\"?><Document><BkToCstmrStmt/></Document>", "x.xml", BankaDosyaBicimi::Camt053},
        {"<?xml version=\"1.0\"?><OFX><STMTTRN>", "a", BankaDosyaBicimi::Ofx},
        {"<ofx version=\"2\">", "a", BankaDosyaBicimi::Ofx},
        {"<?xml version=\"1.0\"?><Belge><stmttrn>", "a.ofx", BankaDosyaBicimi::Bilinmiyor},
        {"OFXHEADER:100\nDATA:OFXSGML", "", BankaDosyaBicimi::Ofx},
        {"ofxheader:100\n", "ekstre", BankaDosyaBicimi::Bilinmiyor},
        {"HEADER\n<STMTTRN>", "E.QFX", BankaDosyaBicimi::Ofx},
        {"HEADER\n<TRN>", "e.ofx", BankaDosyaBicimi::Bilinmiyor},
        {":20:A\r\n  :61:240115C1,00NTRF", "a.txt", BankaDosyaBicimi::Mt940},
        {":20:A\n:25:TR1", "", BankaDosyaBicimi::Mt940},
        {":20:A\n:28C:1", "a.sta", BankaDosyaBicimi::Bilinmiyor},
        {"X\n:61:240115C1,00NTRF", "a.STA", BankaDosyaBicimi::Mt940},
        {"X\n:61:240115C1,00NTRF", "a.940", BankaDosyaBicimi::Mt940},
        {"X\n:61:240115C1,00NTRF", "mt940", BankaDosyaBicimi::Bilinmiyor},
        {"  \n\t", "a.sta", BankaDosyaBicimi::Bilinmiyor},
    };
    for (const auto& d : durumlar) EXPECT_EQ(banka::bicim_tani(d.metin, d.ad), d.beklenen) << d.metin << " / " << d.ad;
}

TEST(Tutar, Coz) {
    struct Durum {
        const char* metin;
        // The characters accepted as decimal separator. None is ever taken as a thousands
        // separator, so "1,234.50" is refused even when both are listed.
        const char* isaretler;
        std::optional<Kurus> beklenen;
    };
    // A third decimal is accepted only if it is zero: "12,340" is 1234, while "12,345" would lose
    // a fraction. The whole part may have 15 digits, leading zeros included, so the 16-digit
    // "0000000000000001" is refused although its value is small.
    const Durum durumlar[] = {
        {"1234,56", ",", 123456},  {" 1234.5 ", ".,", 123450},  {"1234,50", ".,", 123450},
        {"1,234.50", ".,", {}},     {"1.234,56", ",", {}},        {"12,340", ",", 1234},
        {"12,345", ",", {}},        {"12,", ",", 1200},           {",5", ",", 50},
        {"-0,00", ",", 0},          {",", ",", {}},               {"- 12,5", ",", -1250},
        {"+7", ",", 700},           {"-", ",", {}},               {"", ",", {}},
        {"1 234,00", ",", {}},      {"12TL", ",", {}},            {"999999999999999", ",", 99999999999999900},
        {"1000000000000000", ",", {}}, {"0000000000000001", ",", {}}, {"12.5", ",", {}},
    };
    for (const auto& d : durumlar) EXPECT_EQ(banka::tutar_coz(d.metin, d.isaretler), d.beklenen) << d.metin;
}

TEST(Tarih, GunVeIso) {
    struct Gun {
        unsigned y, a, g;
        std::optional<std::string> beklenen;
    };
    // Years run from 1900 to 2200, both included. The century rows test the leap rule: 2000 has a
    // 29 February, 1900 and 2100 do not.
    const Gun gunler[] = {
        {2000, 2, 29, "2000-02-29"}, {2024, 2, 29, "2024-02-29"}, {1900, 2, 29, {}}, {2100, 2, 29, {}},
        {1899, 12, 31, {}},          {2201, 1, 1, {}},            {2200, 12, 31, "2200-12-31"},
        {1900, 1, 1, "1900-01-01"},  {2024, 4, 31, {}},           {2024, 13, 1, {}},
        {2024, 0, 1, {}},            {2024, 1, 0, {}},
    };
    for (const auto& g : gunler) EXPECT_EQ(banka::gun_denetle(g.y, g.a, g.g), g.beklenen) << g.y << "-" << g.a << "-" << g.g;

    struct Iso {
        const char* metin;
        std::optional<std::string> beklenen;
    };
    const Iso isolar[] = {
        {" 2024-01-15T10:30:00+03:00", "2024-01-15"}, {"2024-01-15", "2024-01-15"}, {"2024-1-15", {}},
        {"2024-02-30", {}}, {"2024/01/15", {}}, {"20240115", {}}, {"", {}},
    };
    for (const auto& i : isolar) EXPECT_EQ(banka::iso_tarih_coz(i.metin), i.beklenen) << i.metin;

    // The arguments are the start index and the number of digits, not an end index. Four digits
    // from index 2 give 1234; too few characters or a letter among them gives nothing, never a
    // partial number.
    EXPECT_EQ(banka::rakam_alani("ab1234", 2, 4), 1234u);
    EXPECT_EQ(banka::rakam_alani("ab12", 2, 4), std::nullopt);
    EXPECT_EQ(banka::rakam_alani("ab1x34", 2, 4), std::nullopt);
}

TEST(Metin, SadelestirBirlestirHesap) {
    EXPECT_EQ(banka::bosluk_sadelestir("  A \t\n B\u00A0\u2003C  "), "A B C");
    EXPECT_EQ(banka::bosluk_sadelestir(""), "");
    EXPECT_EQ(banka::aciklama_birlestir(" ORNEK  LTD ", " FATURA 1 "), "ORNEK LTD - FATURA 1");
    EXPECT_EQ(banka::aciklama_birlestir("", " FATURA "), "FATURA");
    EXPECT_EQ(banka::aciklama_birlestir("AD", " "), "AD");
    EXPECT_EQ(banka::aciklama_birlestir("", ""), "");

    banka::Ekstre e;
    // Trimming comes before the duplicate check, so " TR12 " and "TR12" are one account. Case is
    // not folded here, which is why "tr12" is kept beside it.
    for (const char* h : {" TR12 ", "", "TR12", "tr12", "  "}) banka::hesap_no_ekle(e, h);
    EXPECT_EQ(e.hesap_nolari, (std::vector<std::string>{"TR12", "tr12"}));

    EXPECT_EQ(banka::hata_metni({banka::BankaDosyaHatasi::Tur::Bos, ""}), "banka dosyası boş");
    EXPECT_EQ(banka::hata_metni({banka::BankaDosyaHatasi::Tur::BicimTaninmadi, ""}), "banka dosyası biçimi tanınmadı");
    EXPECT_EQ(banka::hata_metni({banka::BankaDosyaHatasi::Tur::Ayristirilamadi, "kök yok"}),
              "banka dosyası ayrıştırılamadı: kök yok");
}

TEST(HareketEkle, SayimVeToplamlar) {
    banka::Ekstre e;
    using A = banka::HareketAdayi;
    EXPECT_TRUE(banka::hareket_ekle(e, A{100, " a   b ", "2024-01-15", true}));
    EXPECT_FALSE(banka::hareket_ekle(e, A{{}, "", {}, true}));           // neither: a date refusal
    EXPECT_FALSE(banka::hareket_ekle(e, A{0, "", "2024-01-15", true}));  // zero
    EXPECT_FALSE(banka::hareket_ekle(e, A{-5, "", "2024-01-15", false}));
    // Added to the 100 already there, this brings the inflow total to exactly INT64_MAX, so the
    // limit itself is still allowed and the next single unit is refused.
    EXPECT_TRUE(banka::hareket_ekle(e, A{INT64_MAX - 100, "", "2024-01-15", true}));
    EXPECT_FALSE(banka::hareket_ekle(e, A{1, "taşar", "2024-01-15", true}));  // inflow total would overflow
    EXPECT_TRUE(banka::hareket_ekle(e, A{1, "çıkış", "2024-01-16", false}));  // the other total is its own
    EXPECT_EQ(e.atlanan, 4u);
    EXPECT_EQ(e.atlanan_tarih, 1u);
    // The zero, the negative amount and the one that would overflow. A refused movement leaves the
    // totals and the list as they were.
    EXPECT_EQ(e.atlanan_tutar, 3u);
    EXPECT_EQ(e.giris_toplami, INT64_MAX);
    EXPECT_EQ(e.cikis_toplami, 1);
    ASSERT_EQ(e.hareketler.size(), 3u);
    EXPECT_EQ(e.hareketler[0], (banka::EkstreHareketi{"2024-01-15", "a b", 100, true}));
}

}  // namespace

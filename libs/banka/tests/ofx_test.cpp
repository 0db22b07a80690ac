#include "tolva/banka/ofx.hpp"

#include <gtest/gtest.h>

namespace {

namespace banka = tolva::banka;
namespace ofx = tolva::banka::ofx;

TEST(Ofx, Varliklar) {
    struct Durum {
        const char* metin;
        const char* beklenen;
    };
    const Durum durumlar[] = {
        {"A &amp; B", "A & B"},
        {"&AMP; &nbsp; & ;", "&AMP; &nbsp; & ;"},
        {"KO&#x15F;AR &#X15e; &#351;", "KOşAR Ş ş"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"&#xD800; &#x110000; &#; &#x; &#12a;", "&#xD800; &#x110000; &#; &#x; &#12a;"},
        {"&#0000000065;", "A"},              // ";" is the twelfth byte after "&"
        {"&#00000000065;", "&#00000000065;"},  // one byte too far
        {"&amp", "&amp"},
        {"&&amp;", "&&"},
        // The window of twelve bytes after "&" ends within "ş" (C5 9F): nothing is decoded; one
        // byte earlier it ends after it.
        {"&#65;aaaaaaa\xC5\x9F", "&#65;aaaaaaaş"},
        {"&amp;aaaaaaa\xC5\x9F", "&amp;aaaaaaaş"},
        {"&#65;aaaaaa\xC5\x9F", "Aaaaaaaş"},
    };
    for (const auto& d : durumlar) EXPECT_EQ(ofx::varliklari_coz(d.metin), d.beklenen) << d.metin;
}

TEST(Ofx, TarihCoz) {
    EXPECT_EQ(ofx::tarih_coz(" 20240115120000.000[+3:TRT]"), "2024-01-15");
    EXPECT_EQ(ofx::tarih_coz("20240115"), "2024-01-15");
    EXPECT_EQ(ofx::tarih_coz("2024011"), std::nullopt);
    EXPECT_EQ(ofx::tarih_coz("20240230"), std::nullopt);
    EXPECT_EQ(ofx::tarih_coz("2024-01-15"), std::nullopt);
}

std::string islem(const std::string& ic) { return "<STMTTRN>" + ic + "</STMTTRN>"; }

TEST(Ofx, IslemKurallari) {
    struct Durum {
        std::string ic;
        std::size_t alinan, atlanan_tarih, atlanan_tutar;
        bool giris;
        banka::Kurus kurus;
    };
    const Durum durumlar[] = {
        {"<TRNTYPE>DEBIT<DTPOSTED>20240115<TRNAMT>125.50", 0, 0, 1, false, 0},
        {"<TRNTYPE>credit<DTPOSTED>20240115<TRNAMT>-1.00", 0, 0, 1, false, 0},
        {"<TRNTYPE>XFER<DTPOSTED>20240115<TRNAMT>-1.00", 1, 0, 0, false, 100},
        {"<TRNTYPE>DEBIT<DTPOSTED>20240115<TRNAMT>-0,5", 1, 0, 0, false, 50},
        {"<TRNTYPE>CREDIT<DTPOSTED>20240115<TRNAMT>0.00", 0, 0, 1, true, 0},
        {"<TRNTYPE>CREDIT<DTPOSTED>20240115<TRNAMT>1.234,56", 0, 0, 1, true, 0},
        {"<TRNTYPE>CREDIT<DTPOSTED>20240115", 0, 0, 1, true, 0},
        {"<TRNTYPE>CREDIT<DTUSER>20240116<TRNAMT>+2", 1, 0, 0, true, 200},
        {"<TRNTYPE>CREDIT<DTPOSTED>bozuk<DTUSER>20240116<TRNAMT>2", 1, 0, 0, true, 200},
        {"<TRNTYPE>CREDIT<TRNAMT>2", 0, 1, 0, true, 0},
        {"<trntype>CREDIT</trntype><dtposted>20240115</dtposted><trnamt>3</trnamt>", 1, 0, 0, true, 300},
        {"<TRNAMT>9<TRNAMT>4<DTPOSTED>20240115", 1, 0, 0, true, 400},  // the later value wins
    };
    for (const auto& d : durumlar) {
        const auto e = ofx::oku("<OFX>" + islem(d.ic) + "</OFX>");
        EXPECT_EQ(e.hareketler.size(), d.alinan) << d.ic;
        EXPECT_EQ(e.atlanan_tarih, d.atlanan_tarih) << d.ic;
        EXPECT_EQ(e.atlanan_tutar, d.atlanan_tutar) << d.ic;
        if (!e.hareketler.empty()) {
            EXPECT_EQ(e.hareketler[0].giris, d.giris) << d.ic;
            EXPECT_EQ(e.hareketler[0].kurus, d.kurus) << d.ic;
        }
    }
}

TEST(Ofx, Belirteclar) {
    // A "<" without a later ">" ends the reading; the transaction closed before it stays.
    auto e = ofx::oku("<OFX><STMTTRN><DTPOSTED>20240115<TRNAMT>1</STMTTRN><STMTTRN><DTPOSTED>20240115<TRNAMT>2<NAME");
    EXPECT_EQ(e.hareketler.size(), 1u);
    EXPECT_EQ(e.atlanan_tutar, 1u);  // the open one, at the end

    // Comments, processing instructions and empty elements are skipped; attributes ignored; a
    // text without a waiting tag is dropped; an ACCTID inside a transaction is not an account.
    e = ofx::oku(
        "<?xml version=\"1.0\"?><!-- yorum --><OFX><CURDEF>usd</CURDEF><ACCTID>  A1  </ACCTID>serbest"
        "<STMTTRN id=\"1\"><BR/><NAME>AD</NAME><ACCTID>HEDEF</ACCTID><DTPOSTED>20240115<TRNAMT>-5<MEMO>NOT"
        "</STMTTRN><CCACCTFROM><ACCTID>A2</CCACCTFROM><ACCTID>A1</OFX> son metin");
    EXPECT_EQ(e.hesap_nolari, (std::vector<std::string>{"A1", "A2"}));
    EXPECT_EQ(e.para_birimi, "USD");
    ASSERT_EQ(e.hareketler.size(), 1u);
    EXPECT_EQ(e.hareketler[0], (banka::EkstreHareketi{"2024-01-15", "AD - NOT", 500, false}));
}

}  // namespace

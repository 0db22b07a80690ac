/*
 * Builds small PDFs in memory with the pdf_uret.hpp helpers, runs them through the scanner and
 * compares the extracted text, the number of streams that gave text, the page count and the
 * encryption flag. Most tests go through oku(), which reports a failed read and hands back an
 * empty result; inputs meant to fail call metin_cikar directly. In the expected strings a shown
 * string ends its line and a stream's text ends with one more newline, so a single "A" reads
 * "A\n\n". Other tests cover page images, the byte and string helpers, the way from page text to
 * an invoice record, and the limit on inflated data.
 */
#include "tolva/belge/pdf.hpp"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "pdf_uret.hpp"
#include "tolva/belge/metin.hpp"

namespace {

namespace pdf = tolva::belge::pdf;
using namespace tolva::test_pdf;
using namespace std::literals;

pdf::PdfMetni oku(std::string_view b) {
    auto r = pdf::metin_cikar(b);
    EXPECT_TRUE(r) << (r ? "" : r.hata());
    return r ? *r : pdf::PdfMetni{};
}

TEST(PdfMetin, SikistirilmisAkistanDuzVeOnaltiliDizeler) {
    const auto p = oku(pdf_dosyasi({flate_akis("BT /F1 12 Tf 72 700 Td (Fatura No:) Tj <0041> Tj ET")}));
    // <0041> is the two bytes 00 41 without a byte order mark, so it isn't taken as UTF-16; the
    // NUL is dropped and "A" remains.
    EXPECT_EQ(p.metin, "Fatura No:\nA\n\n");
    EXPECT_EQ(p.metin_akisi, 1u);
    EXPECT_EQ(p.sayfa_sayisi, 1u);
    EXPECT_FALSE(p.sifreli);
}

TEST(PdfMetin, Islecler) {
    struct Durum {
        const char* icerik;
        const char* metin;
    };
    // A TJ adjustment of -120 becomes a space and -80 does not, so the cut-off lies between them.
    // In the escape row \101 is "A", \10 is a backspace because octal stops at the "a", and the
    // unknown \q gives plain "q". FE FF and FF FE choose the byte order: FFFE5E01 is read as 015E,
    // "Ş".
    const Durum durumlar[] = {
        {"BT [(Fat) -120 (ura)] TJ ET", "Fat ura\n\n"},
        {"BT [(Fat) -80 (ura)] TJ ET", "Fatura\n\n"},
        {"BT [(Fat ) -300 (ura)] TJ ET", "Fat ura\n\n"},     // already ends in a space
        {"BT [(A) -1.5e3 (B)] TJ ET", "AB\n\n"},            // "1.5e3" is no number run
        {"BT 500 -200 (A) Tj ET", "A\n\n"},                 // numbers outside arrays do nothing
        {"BT <FEFF00C7> Tj (\\376\\377\\000\\307) Tj ET", "Ç\nÇ\n\n"},
        {"BT <feff011f 0131> Tj <FFFE5E01> Tj ET", "ğı\nŞ\n\n"},
        {"BT <41 4> Tj ET", "A@\n\n"},                      // odd digit count, "0" added
        {"BT (a\\(b\\)c\\\\d) Tj (x(y)z) Tj (\\101\\10a\\q) Tj ET", "a(b)c\\d\nx(y)z\nA\baq\n\n"},
        {"BT (bir\\niki) Tj ET", "bir\niki\n\n"},
        {"/P << /MCID 0 >> BDC BT (X) Tj ET EMC", "X\n\n"},
        {"BT (A) Tj T* (B) ' (C) TJ ET", "A\nB\nC\n\n"},
        {"BT (A) Tj 14 TL (B) ' 1 2 (C) \" ET", "A\nB\nC\n\n"},  // the quote operators end lines
        {"BT (  bosluk  ) Tj ET", "bosluk\n\n"},
        {"BT (yarim", "yarim\n\n"},                         // unterminated string ends the stream
        {"BT () Tj ET", ""},                                  // no text: not counted
    };
    for (const auto& d : durumlar) {
        const auto p = oku(pdf_dosyasi({flate_akis(d.icerik)}));
        EXPECT_EQ(p.metin, d.metin) << d.icerik;
        // The expected stream count follows from the expected text: a stream that yields nothing
        // must not be counted.
        EXPECT_EQ(p.metin_akisi, std::string_view(d.metin).empty() ? 0u : 1u) << d.icerik;
    }
}

TEST(PdfMetin, AtlananAkislar) {
    // The text operator at the end is valid, so the 4000 control bytes before it are what gets
    // this stream skipped.
    std::string ikili(4000, '\x01');
    ikili += "BT (gizli) Tj ET";
    // Half of the data keeps a valid zlib header but ends early, so inflating starts and then
    // fails.
    std::string bozuk = zlib_sikistir("BT (kesik) Tj ET");
    bozuk.resize(bozuk.size() / 2);
    // The streams that hold text each carry a different word, so one that is read by mistake shows
    // up by name in the result.
    const auto p = oku(pdf_dosyasi({
        akis("/Subtype /Image /Filter /FlateDecode", zlib_sikistir("BT (resim) Tj ET")),
        akis("/Filter /DCTDecode", "BT (jpeg) Tj ET"),
        akis("", ikili),                                   // mostly binary
        akis("", "q 1 0 0 1 0 0 cm Q"),                    // no text operator
        akis("/Filter /FlateDecode", bozuk),               // cut deflate data
        akis("/Filter /FlateDecode", "BT (ham) Tj ET"),    // not deflate at all
        akis("", ""),
        akis("", "BT (duz) Tj ET"),                        // uncompressed content is read
    }));
    EXPECT_EQ(p.metin, "duz\n\n");
    EXPECT_EQ(p.metin_akisi, 1u);
}

TEST(PdfMetin, EndstreamYoksaTaramaBiter) {
    // The unclosed stream has a /Length, yet its text must not appear: the length doesn't stand in
    // for the missing endstream. The two streams before it are kept.
    std::string b = pdf_dosyasi({flate_akis("BT (bir) Tj ET"), akis("", "BT (iki) Tj ET")});
    b += "9 0 obj\n<< /Length 20 >>\nstream\nBT (kayip) Tj ET\n";  // never closed
    auto p = oku(b);
    EXPECT_EQ(p.metin, "bir\n\niki\n\n");
    EXPECT_EQ(p.metin_akisi, 2u);
    // The dictionary look-back: a "<" more than 8192 bytes away is not seen.
    const std::string uzak = "%PDF-1.4\n<< /Filter /FlateDecode >>" + std::string(9000, ' ') + "stream\n" +
                             zlib_sikistir("BT (x) Tj ET") + "\nendstream\n";
    // With 9000 spaces between dictionary and stream the Flate filter goes unseen, and the
    // compressed bytes give no text.
    EXPECT_EQ(oku(uzak).metin_akisi, 0u);
}

TEST(PdfMetin, SifreVeImza) {
    // /Encrypt in the trailer only sets the flag; text that can be read is still returned.
    const auto p = oku(pdf_dosyasi({flate_akis("BT (okunur) Tj ET")}, "/Encrypt 9 0 R"));
    EXPECT_TRUE(p.sifreli);
    EXPECT_EQ(p.metin, "okunur\n\n");
    // The signature has to start at byte 0, so a leading space is refused, as are inputs too short
    // to hold it. The bare four bytes "%PDF" are enough, without a version.
    for (std::string_view b : {"", "%PD", "PDF-1.4", " %PDF-1.4"}) {
        auto r = pdf::metin_cikar(b);
        ASSERT_FALSE(r) << b;
        EXPECT_EQ(r.hata(), "PDF imzası yok");
    }
    EXPECT_TRUE(pdf::metin_cikar("%PDF"));
}

TEST(PdfMetin, SayfaSayisi) {
    struct Durum {
        const char* ek;
        std::uint64_t sayfa;
    };
    // The last /Count followed by a number wins, with or without white space between them. One
    // without a number is passed over, so "/Count 7 /Count x /Count" stays 7. A missing or zero
    // count gives 1, and a number too large for 64 bits stops at UINT64_MAX.
    const Durum durumlar[] = {
        {"", 1},
        {"/Count 3 /Kids [] /Count\t 2", 2},
        {"/Count 0", 1},
        {"/Count 7 /Count x /Count", 7},
        {"/Count 99999999999999999999999", UINT64_MAX},
        {"/Count12", 12},
    };
    for (const auto& d : durumlar) {
        std::string b = "%PDF-1.4\n";
        b += d.ek;
        EXPECT_EQ(oku(b).sayfa_sayisi, d.sayfa) << d.ek;
    }
    // The page tree root and a later intermediate node.
    std::string b = pdf_dosyasi({"<< /Type /Pages /Kids [4 0 R] /Count 3 >>", "<< /Type /Pages /Parent 3 0 R /Count 2 >>"});
    // The file holds the counts 1 (from pdf_dosyasi), 3 and 2 in that order, so the answer is the
    // last one, not the largest.
    EXPECT_EQ(oku(b).sayfa_sayisi, 2u);
}

// The sv suffix keeps the full length of literals with NUL bytes; as a plain C string
// "\xFE\xFF\x00\xC7" would end after the mark. Without a mark the bytes are taken as UTF-8, and
// each invalid byte here becomes U+FFFD.
TEST(PdfMetin, DizeCozme) {
    EXPECT_EQ(pdf::metin_dizesi_coz("\xFE\xFF\x00\xC7"sv), "Ç");
    EXPECT_EQ(pdf::metin_dizesi_coz("\xFF\xFE\xC7\x00"sv), "Ç");
    EXPECT_EQ(pdf::metin_dizesi_coz("\xFE\xFF\x00\x41\x00"sv), "A");            // odd last byte dropped
    // D83D DE00 combines to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. In the next case the high
    // half has no partner, so it alone is replaced and the "A" after it survives.
    EXPECT_EQ(pdf::metin_dizesi_coz("\xFE\xFF\xD8\x3D\xDE\x00"sv), "\U0001F600");  // surrogate pair
    EXPECT_EQ(pdf::metin_dizesi_coz("\xFE\xFF\xD8\x3D\x00\x41"sv), "\uFFFDA");     // unpaired
    EXPECT_EQ(pdf::metin_dizesi_coz("\xFE\xFF\xDC\x00"sv), "\uFFFD");
    EXPECT_EQ(pdf::metin_dizesi_coz("\xFE\xFF"sv), "");
    EXPECT_EQ(pdf::metin_dizesi_coz("\0A\xFE\xFF"sv), "A\uFFFD\uFFFD");  // NUL carries no text
    EXPECT_EQ(pdf::metin_dizesi_coz("\xFE\xFF\x00\x00\x00\x41"sv), "A");
    EXPECT_EQ(pdf::metin_dizesi_coz("\xFE"sv), "\uFFFD");
    EXPECT_EQ(pdf::metin_dizesi_coz("Şu"sv), "Şu");
    EXPECT_EQ(pdf::metin_dizesi_coz("a\xC3"sv), "a\uFFFD");
}

TEST(PdfMetin, BaytIslemleri) {
    EXPECT_EQ(pdf::bayt_ara("abcabc", "ca"), 2u);
    EXPECT_EQ(pdf::bayt_ara("abc", "x"), std::nullopt);
    EXPECT_EQ(pdf::bayt_ara("ab", "abc"), std::nullopt);
    // Both views are given explicit lengths, since a NUL inside a C string would end it.
    EXPECT_TRUE(pdf::bayt_iceriyor_mu(std::string_view("a\0b", 3), std::string_view("\0", 1)));
    EXPECT_FALSE(pdf::bayt_iceriyor_mu("", "a"));
    EXPECT_EQ(pdf::dilim_al("abc", 1), "bc");
    EXPECT_EQ(pdf::dilim_al("abc", 3), "");
    // A start beyond the end gives an empty slice, where string_view::substr would throw.
    EXPECT_EQ(pdf::dilim_al("abc", 99), "");
}

// The labels and amounts of a text-layer invoice reach the invoice record.
TEST(PdfMetin, FaturaAlanlari) {
    const auto p = oku(metin_pdf({"ÖRNEK TİCARET A.Ş.", "VKN: 1234567890", "Fatura No: ABC2026000000123",
                                  "Fatura Tarihi: 15.03.2026", "Mal Hizmet Toplam Tutarı: 1.000,00 TL",
                                  "Hesaplanan KDV Toplamı: 200,00 TL", "Ödenecek Tutar: 1.200,00 TL"}));
    // Checks that Turkish letters survive the trip through hexadecimal UTF-16 and back to UTF-8.
    EXPECT_NE(p.metin.find("ÖRNEK TİCARET A.Ş.\n"), std::string::npos) << p.metin;
    const auto alanlar = tolva::belge::metinden_alanlari_oku(p.metin);
    const auto f = tolva::belge::metinden_fatura_kur(alanlar, "ornek.pdf");
    ASSERT_TRUE(f) << p.metin;
    EXPECT_EQ(f->fatura_no, "ABC2026000000123");
    EXPECT_EQ(f->satici_vkn, "1234567890");
    // Amounts are whole kuruş: "1.000,00 TL" has a dot for thousands and a comma for decimals,
    // giving 100000.
    EXPECT_EQ(f->matrah, 100000);
    EXPECT_EQ(f->kdv, 20000);
    EXPECT_EQ(f->toplam, 120000);
}

TEST(PdfGoruntu, SayfaGoruntuleriEsigi) {
    // Only the leading FF D8 FF E0 and the length matter here; the filler makes no decodable
    // picture, but a different letter for each image shows which ones came back.
    const auto jpeg = [](std::size_t boy, char dolgu) {
        std::string j = "\xFF\xD8\xFF\xE0";
        j.resize(boy, dolgu);
        return j;
    };
    const std::string b = goruntu_pdf({jpeg(900 * 1024, 'a'), jpeg(850 * 1024, 'b'), jpeg(40 * 1024, 'c')});
    const auto sayfalar = pdf::sayfa_goruntuleri(b);
    // The 40 KiB image is far above the 1024-byte floor tested below and is still dropped beside
    // the larger ones, so that floor is not the whole rule. The kept images come back unchanged
    // and in file order.
    ASSERT_EQ(sayfalar.size(), 2u);
    EXPECT_EQ(sayfalar[0], jpeg(900 * 1024, 'a'));
    EXPECT_EQ(sayfalar[1], jpeg(850 * 1024, 'b'));
    const auto m = oku(b);
    EXPECT_EQ(m.metin_akisi, 0u);
    EXPECT_EQ(m.metin, "");

    // Small ones: the floor is 1024 bytes and a candidate needs 1025; not FF D8, or not DCT, is none.
    const std::string kucuk = pdf_dosyasi({akis("/Filter /DCTDecode", jpeg(1025, 'x')), akis("/Filter /DCTDecode", jpeg(1024, 'y')),
                                   akis("/Filter /DCTDecode", std::string(5000, 'z')), akis("", jpeg(5000, 'w'))});
    const auto k = pdf::sayfa_goruntuleri(kucuk);
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].size(), 1025u);
    EXPECT_TRUE(pdf::sayfa_goruntuleri("%PDF-1.4").empty());
}

// On Linux ru_maxrss is in kilobytes and is a high-water mark: it doesn't fall when memory is
// freed, so a difference of two readings is growth above the earlier peak.
long tepe_bellek_kb() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss;
}

// Many compressed streams stop inflating once the file's budget is spent: four streams of
// 60 MiB are read, the fifth passes what is left and every later one is skipped unopened.
TEST(PdfMetin, ToplamAcmaButcesi) {
    std::string icerik = "BT (parca) Tj ET\n";
    icerik.resize(60u * 1024 * 1024, '\n');
    const std::string sikisik = flate_akis(icerik);
    icerik.clear();
    // clear() alone keeps the 60 MiB allocated; this asks for it to be given back.
    icerik.shrink_to_fit();
    std::vector<std::string> nesneler(8, sikisik);
    nesneler.push_back(flate_akis("BT (son) Tj ET"));
    const std::string b = pdf_dosyasi(nesneler);
    // Runs of newlines deflate to very little, so a file under 2 MiB stands for eight times 60, or
    // 480 MiB, of content.
    ASSERT_LT(b.size(), 2u * 1024 * 1024);

    // Read after the file is built, so the cost of building it isn't counted.
    const long once = tepe_bellek_kb();
    const auto p = oku(b);
    const long artis_mb = (tepe_bellek_kb() - once) / 1024;
    // Four streams take 240 MiB and a fifth would need 300, so the budget lies between. "son" is
    // missing from the text although it is tiny, because nothing is opened after the budget has
    // been passed.
    EXPECT_EQ(p.metin_akisi, 4u);
    EXPECT_EQ(p.metin, "parca\n\nparca\n\nparca\n\nparca\n\n");
    EXPECT_LT(artis_mb, 200) << "tepe bellek artışı " << artis_mb << " MB";
}

}  // namespace

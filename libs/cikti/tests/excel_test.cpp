// The hand-written workbook: stable bytes, the container's own fields, and readers that
// accept it (our ZIP and XML readers, Python's zipfile, LibreOffice when it is installed).
#include "tolva/cikti/excel.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "tolva/belge/xlsx.hpp"
#include "tolva/belge/xml.hpp"

using namespace tolva;
using namespace tolva::cikti::excel;

namespace {

// Checks a workbook writer from several sides on one shared set of sample rows: against a stored
// file byte for byte, field by field through the ZIP layout, with the project's own readers, and
// with Python and soffice when those can be run. The container walk goes front to back with one
// running offset, so a wrong length in one header throws off the reads after it. The external
// programs get the bytes through a temporary file that is removed at scope end. This array gives
// the part order, and the walk's content indexes (4 is the sheet) depend on it.
const char* const kParcalar[] = {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                 "xl/worksheets/sheet1.xml"};

// Picks cells that take different paths: text, numbers, `Hucre{}` for a cell left out of the
// sheet, markup characters, a control character XML 1.0 forbids, and an empty string, which still
// gets a cell. The cell indexes and the stored workbook depend on these rows, so a change here
// means changing them too.
std::vector<Satir> ornek_satirlar() {
    return {
        {std::string("Fiş No"), std::string("Borç"), std::string("Alacak")},
        {std::string("TLV-1"), 1234.5, Hucre{}},
        {std::string("A & B <c> \"d\" 'e'\x07"), Hucre{}, 0.1},
        {std::string(""), 100.0},
    };
}

// A file that can't be opened gives an empty string, so a missing file shows up as a failed
// comparison.
std::string dosya_oku(const std::filesystem::path& yol) {
    std::ifstream g(yol, std::ios::binary);
    return {std::istreambuf_iterator<char>(g), {}};
}

// Little-endian, built from the highest byte down: 50 4B 03 04 gives 0x04034B50. The cast to
// unsigned char keeps bytes from 0x80 up from sign-extending into the higher bits. The caller must
// make sure i + 3 is inside the string.
std::uint32_t oku32(const std::string& s, std::size_t i) {
    std::uint32_t d = 0;
    for (int k = 3; k >= 0; --k) d = (d << 8) | static_cast<unsigned char>(s[i + k]);
    return d;
}
std::uint16_t oku16(const std::string& s, std::size_t i) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[i]) | (static_cast<unsigned char>(s[i + 1]) << 8));
}

struct GeciciDosya {
    // Together with the process id, keeps names distinct between objects in one run and between
    // test processes running at once.
    static inline int sayac = 0;
    std::filesystem::path yol;
    explicit GeciciDosya(const std::string& icerik, const char* uzanti) {
        yol = std::filesystem::temp_directory_path() /
              ("tolva-kitap-" + std::to_string(::getpid()) + "-" + std::to_string(sayac++) + uzanti);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before another program opens it.
        std::ofstream(yol, std::ios::binary) << icerik;
    }
    ~GeciciDosya() {
        // The error_code overloads report failure without throwing, so a directory that was never
        // created doesn't matter here.
        std::error_code e;
        std::filesystem::remove_all(yol.string() + ".d", e);
        std::filesystem::remove(yol, e);
    }
};

}  // namespace

TEST(CalismaKitabi, AltinBaytlar) {
    const auto satirlar = ornek_satirlar();
    const std::string kitap = calisma_kitabi_yaz("Fişler", satirlar);
    EXPECT_EQ(kitap, dosya_oku(std::string(TOLVA_TEST_VERI) + "/kitap.xlsx"));
    // A second call must give the same bytes, so nothing such as the current time may enter the
    // output.
    EXPECT_EQ(kitap, calisma_kitabi_yaz("Fişler", satirlar));
}

TEST(CalismaKitabi, KapsayiciAlanlari) {
    const auto satirlar = ornek_satirlar();
    const std::string z = calisma_kitabi_yaz("Fişler", satirlar);

    // Local headers in the fixed order, each followed by its stored content.
    std::size_t i = 0;
    std::vector<std::uint32_t> konumlar;
    std::vector<std::string> icerikler;
    for (const char* ad : kParcalar) {
        ASSERT_LE(i + 30, z.size());
        konumlar.push_back(static_cast<std::uint32_t>(i));
        EXPECT_EQ(oku32(z, i), 0x04034B50u) << ad;
        EXPECT_EQ(oku16(z, i + 4), 20) << ad;
        // Bit 11 marks names as UTF-8. Bit 3 is clear, so the CRC and sizes stand in this header
        // and not in a descriptor after the content.
        EXPECT_EQ(oku16(z, i + 6), 0x0800) << ad;
        EXPECT_EQ(oku16(z, i + 8), 0) << ad;
        EXPECT_EQ(oku16(z, i + 10), 0) << ad;
        // DOS date for 1 January 1980: day 1 in the low five bits, month 1 above them (32 + 1 =
        // 0x21), year offset 0.
        EXPECT_EQ(oku16(z, i + 12), 0x0021) << ad;
        const std::uint32_t boyut = oku32(z, i + 18);
        // Stored without compression, so the packed and unpacked sizes agree.
        EXPECT_EQ(oku32(z, i + 22), boyut) << ad;
        const std::uint16_t ad_boyu = oku16(z, i + 26);
        // With no extra field, content starts right after the name, which the next offsets rely
        // on.
        EXPECT_EQ(oku16(z, i + 28), 0) << ad;
        EXPECT_EQ(z.substr(i + 30, ad_boyu), ad);
        icerikler.push_back(z.substr(i + 30 + ad_boyu, boyut));
        EXPECT_EQ(oku32(z, i + 14), crc32(icerikler.back())) << ad;
        i += 30 + ad_boyu + boyut;
    }
    // Parts 2 and 4 carry the sheet name and the rows, so their sizes are not pinned here.
    EXPECT_EQ(icerikler[0].size(), 558u);
    EXPECT_EQ(icerikler[1].size(), 296u);
    EXPECT_EQ(icerikler[3].size(), 297u);
    for (const auto& c : icerikler)
        EXPECT_EQ(c.substr(0, 56), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    // The standard CRC-32 check value. The comparisons above use the same function on both sides
    // of the format, so this ties it to a known result.
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);

    // The central directory repeats them; the end record points at it.
    const std::size_t dizin = i;
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(oku32(z, i), 0x02014B50u);
        EXPECT_EQ(oku16(z, i + 4), 20);
        EXPECT_EQ(oku16(z, i + 8), 0x0800);
        EXPECT_EQ(oku16(z, i + 14), 0x0021);
        EXPECT_EQ(oku32(z, i + 16), crc32(icerikler[k]));
        EXPECT_EQ(oku32(z, i + 42), konumlar[k]);
        const std::uint16_t ad_boyu = oku16(z, i + 28);
        EXPECT_EQ(z.substr(i + 46, ad_boyu), kParcalar[k]);
        // Lands on the next entry only if the entry has no extra field or comment.
        i += 46 + ad_boyu;
    }
    // The end record is 22 bytes without a comment; stopping here on a mismatch keeps the reads
    // below inside the string.
    ASSERT_EQ(z.size(), i + 22);
    EXPECT_EQ(oku32(z, i), 0x06054B50u);
    EXPECT_EQ(oku16(z, i + 8), 5);
    EXPECT_EQ(oku16(z, i + 10), 5);
    EXPECT_EQ(oku32(z, i + 12), i - dizin);
    EXPECT_EQ(oku32(z, i + 16), dizin);

    // Our own readers take it back.
    auto zip = belge::xlsx::zip_ac(z);
    ASSERT_TRUE(zip) << zip.hata();
    ASSERT_EQ(zip->size(), 5u);
    EXPECT_EQ(zip->at("xl/worksheets/sheet1.xml"), icerikler[4]);
    EXPECT_NE(icerikler[2].find("<sheet name=\"Fişler\" sheetId=\"1\" r:id=\"rId1\"/>"), std::string::npos);
    auto sayfa = belge::xml::ayristir(icerikler[4]);
    ASSERT_TRUE(sayfa) << sayfa.hata();
    const auto hucreler = belge::xml::hepsini_topla(*sayfa, "c");
    // Three cells in row 1, then two in each of rows 2 to 4, since `Hucre{}` writes none. Index 4
    // is therefore B2, 6 is C3 and 8 is B4.
    ASSERT_EQ(hucreler.size(), 9u);
    EXPECT_EQ(belge::xml::nitelik_oku(hucreler[4]->nitelikler, "r"), "B2");
    EXPECT_EQ(belge::xml::metin(*belge::xml::dugum_ara(*hucreler[4], "v")), "1234.5");
    // Entities come back as characters, and the trailing \x07 is gone.
    EXPECT_EQ(belge::xml::metin(*belge::xml::dugum_ara(*hucreler[5], "t")), "A & B <c> \"d\" 'e'");
    EXPECT_EQ(belge::xml::nitelik_oku(hucreler[6]->nitelikler, "r"), "C3");
    EXPECT_EQ(belge::xml::nitelik_oku(hucreler[8]->nitelikler, "r"), "B4");
    EXPECT_NE(icerikler[4].find("A &amp; B &lt;c&gt; &quot;d&quot; 'e'</t>"), std::string::npos);
    EXPECT_NE(icerikler[4].find("<c r=\"A4\" t=\"inlineStr\"><is><t xml:space=\"preserve\"></t></is></c>"),
              std::string::npos);

    // Rows are numbered from 1; no rows is still a workbook.
    EXPECT_EQ(sayfa_xml({}), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                             "<sheetData></sheetData></worksheet>");
    EXPECT_TRUE(belge::xlsx::zip_ac(calisma_kitabi_yaz("Fişler", {})));
}

TEST(CalismaKitabi, PythonZipfileKabulEder) {
    if (std::system("python3 -c 'import zipfile' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 yok";
    const auto satirlar = ornek_satirlar();
    GeciciDosya d(calisma_kitabi_yaz("Fişler", satirlar), ".xlsx");
    // What `python3 -m zipfile -t` runs, but failing on a bad CRC (the command itself exits 0);
    // then Python's XML parser takes every part.
    const std::string betik = "python3 -c \"import sys, zipfile, xml.dom.minidom as m; z = zipfile.ZipFile(sys.argv[1]); "
                            "assert z.testzip() is None; "
                            "assert [i.compress_type for i in z.infolist()] == [0] * 5; "
                            "[m.parseString(z.read(n)) for n in z.namelist()]\" '" +
                            d.yol.string() + "'";
    // A failed assert or a parse error ends Python with a nonzero status.
    EXPECT_EQ(std::system(betik.c_str()), 0);
}

TEST(CalismaKitabi, TabloProgramiAcar) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice bulunamadı; tablo programıyla açma denenmedi";
    const auto satirlar = ornek_satirlar();
    GeciciDosya d(calisma_kitabi_yaz("Fişler", satirlar), ".xlsx");
    // Must be the path plus ".d", the directory the destructor of `GeciciDosya` removes.
    const std::string klasor = d.yol.string() + ".d";
    const std::string komut = "soffice --headless --convert-to csv --outdir '" + klasor + "' '" + d.yol.string() +
                              "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(komut.c_str()), 0);
    const std::string csv = dosya_oku(std::filesystem::path(klasor) / (d.yol.stem().string() + ".csv"));
    EXPECT_NE(csv.find("TLV-1,1234.5"), std::string::npos) << csv;
    // The skipped B3 must still leave an empty column, so 0.1 stays in the third.
    EXPECT_NE(csv.find(",,0.1"), std::string::npos) << csv;
}

TEST(CalismaKitabi, Yordamlar) {
    // Letters have no zero digit: 26 is Z and 27 is AA, and two letters end at 26 + 26 * 26 = 702.
    // Column 0 gives an empty text.
    const std::pair<std::uint64_t, const char*> sutunlar[] = {{1, "A"}, {8, "H"}, {26, "Z"}, {27, "AA"}, {52, "AZ"},
                                                              {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {0, ""}};
    for (const auto& [n, harf] : sutunlar) EXPECT_EQ(sutun_harfleri(n), harf) << n;

    // No exponent at either end of the scale. Doubles near 1e14 are 1/64 apart, so the last
    // literal is held as 99999999999999.984375 and written with .98.
    const std::pair<double, const char*> sayilar[] = {
        {1234.5, "1234.5"}, {100, "100"}, {0.1, "0.1"}, {-12.3, "-12.3"}, {1e21, "1000000000000000000000"},
        {0.000001, "0.000001"}, {1234.56, "1234.56"}, {99999999999999.99, "99999999999999.98"},
    };
    for (const auto& [d, metin] : sayilar) EXPECT_EQ(sayi_yaz(d), metin) << metin;

    // Forbidden characters are dropped, a name with nothing left becomes "Sayfa1", and the result
    // is already XML-escaped. The long name is shortened by whole letters, though ğ takes two
    // bytes in UTF-8.
    const std::pair<const char*, const char*> adlar[] = {
        {"Fişler", "Fişler"}, {"a[b]:c*d?e/f\\g", "abcdefg"}, {"[]", "Sayfa1"}, {"", "Sayfa1"},
        {"A&B", "A&amp;B"}, {"ğğğğğğğğğğğğğğğğğğğğğğğğğğğğğğğğğ", "ğğğğğğğğğğğğğğğğğğğğğğğğğğğğğğğ"},
    };
    for (const auto& [ad, beklenen] : adlar) EXPECT_EQ(sayfa_adi_duzelt(ad), beklenen) << ad;
}

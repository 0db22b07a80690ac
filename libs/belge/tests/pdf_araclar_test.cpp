// The scanner on files laid out by real PDF writers: Debian's qpdf re-packs a test invoice
// (object streams, recompressed Flate, QDF layout), Ghostscript writes ASCII text in a
// standard font, and poppler's pdftotext reads the same files (compared as word sets, since
// we decode no font encodings).
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "pdf_uret.hpp"
#include "tolva/belge/pdf.hpp"
#include "tolva/ortak/surec.hpp"

namespace {

namespace fs = std::filesystem;
namespace pdf = tolva::belge::pdf;
using namespace tolva::test_pdf;

// Each test works in its own fresh directory, which SetUp creates and TearDown deletes with its
// contents. A test writes an input with yaz(), lets a real tool convert it through calistir(),
// then reads the result back with metin().
class PdfAraclari : public ::testing::Test {
protected:
    fs::path klasor;
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it gets the string's own writable buffer,
        // and the finished path is stored in klasor only once the call has succeeded.
        std::string sablon = (fs::temp_directory_path() / "tolva-pdf-arac-XXXXXX").string();
        ASSERT_NE(mkdtemp(sablon.data()), nullptr);
        klasor = sablon;
    }
    void TearDown() override { fs::remove_all(klasor); }

    static std::string oku(const fs::path& yol) {
        // A file that can't be opened gives an empty string, which metin() then reports because
        // the scanner refuses input without the PDF signature.
        std::ifstream f(yol, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    fs::path yaz(const std::string& ad, const std::string& icerik) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a tool is started on it.
        std::ofstream(klasor / ad, std::ios::binary) << icerik;
        return klasor / ad;
    }
    // Runs the tool; qpdf's exit code 3 means it finished with warnings (no xref here).
    std::string calistir(std::string program, std::vector<std::string> argumanlar) {
        tolva::surec::Istek istek;
        istek.program = std::move(program);
        istek.argumanlar = std::move(argumanlar);
        auto r = tolva::surec::calistir(istek);
        EXPECT_TRUE(r) << istek.program << ": " << (r ? "" : r.hata().metin());
        // The failure is already recorded, so the caller carries on with empty output and its own
        // comparison fails too.
        if (!r) return {};
        EXPECT_TRUE(r->cikis_kodu == 0 || (istek.program == "qpdf" && r->cikis_kodu == 3))
            << istek.program << " " << r->hata_cikti;
        return r->cikti;
    }
    // A set drops order, line breaks and repeats, so different layout of the same words compares
    // equal: "Ara Toplam" and "Toplam\nAra" give the same set.
    static std::set<std::string> sozcukler(std::string_view metin) {
        std::set<std::string> s;
        std::istringstream g{std::string(metin)};
        for (std::string w; g >> w;) s.insert(w);
        return s;
    }
    std::string metin(const fs::path& yol) {
        auto r = pdf::metin_cikar(oku(yol));
        EXPECT_TRUE(r) << yol;
        return r ? r->metin : std::string();
    }
};

// A page tree with a real page, so a writer keeps the content stream.
std::string sayfali_pdf(std::string_view icerik) {
    const std::string z = zlib_sikistir(icerik);
    std::string p = "%PDF-1.7\n";
    p += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    p += "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
    p += "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
         "/Resources << /Font << /F1 5 0 R >> >> >>\nendobj\n";
    // /Length has to be the compressed size, since it counts the bytes between the stream markers.
    p += "4 0 obj\n<< /Filter /FlateDecode /Length " + std::to_string(z.size()) + " >>\nstream\n" + z +
         "\nendstream\nendobj\n";
    p += "5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n";
    // There is no xref table or startxref, so a reader has to rebuild the object list by scanning.
    // That is the reason qpdf finishes with warnings here.
    p += "trailer\n<< /Root 1 0 R /Size 6 >>\n%%EOF\n";
    return p;
}

TEST_F(PdfAraclari, QpdfYenidenPaketler) {
    const std::string icerik = metin_sayfasi({"Fatura No: QP2026000000001", "Ödenecek Tutar: 1.200,00 TL"}) +
                               "BT [(Ara) -120 (Toplam)] TJ ET\n";
    const fs::path asil = yaz("asil.pdf", sayfali_pdf(icerik));
    const std::string beklenen = metin(asil);
    // The baseline is pinned to a literal first, so the repacked files aren't compared with a
    // wrong reading. The -120 gap in the TJ array becomes the space in "Ara Toplam", and the end
    // of the stream adds the blank line.
    ASSERT_EQ(beklenen, "Fatura No: QP2026000000001\nÖdenecek Tutar: 1.200,00 TL\nAra Toplam\n\n");
    struct Durum {
        const char* ad;
        std::vector<std::string> secenekler;
    };
    // The first case moves plain objects into compressed object streams and deflates the content
    // again; the other two leave the content stream uncompressed. All three must read like the
    // original.
    const Durum durumlar[] = {
        {"nesne-akisli.pdf", {"--object-streams=generate", "--recompress-flate", "--compression-level=9"}},
        {"qdf.pdf", {"--qdf"}},
        {"sikistirmasiz.pdf", {"--stream-data=uncompress"}},
    };
    for (const auto& d : durumlar) {
        std::vector<std::string> a = d.secenekler;
        a.push_back(asil.string());
        a.push_back((klasor / d.ad).string());
        calistir("qpdf", a);
        EXPECT_EQ(metin(klasor / d.ad), beklenen) << d.ad;
    }
}

TEST_F(PdfAraclari, GhostscriptVePdftotextAyniSozcukler) {
    const fs::path ps = yaz("metin.ps",
                            "%!PS\n/Helvetica findfont 12 scalefont setfont\n"
                            "72 700 moveto (Fatura No: GS2026000000001) show\n"
                            "72 680 moveto (Fatura Tarihi: 15.03.2026) show\n"
                            "72 660 moveto (Odenecek Tutar: 1.200,00 TL) show\nshowpage\n");
    const fs::path cikti = klasor / "gs.pdf";
    // -dBATCH and -dNOPAUSE make Ghostscript exit after the file instead of waiting for input,
    // which would hang the test.
    calistir("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=" + cikti.string(),
                    ps.string()});
    const std::string bizim = metin(cikti);
    const std::string poppler = calistir("pdftotext", {cikti.string(), "-"});
    EXPECT_EQ(sozcukler(bizim), sozcukler(poppler)) << bizim << "---\n" << poppler;
    // Two empty sets would also be equal, so this shows that the invoice number was really read.
    EXPECT_EQ(sozcukler(bizim).count("GS2026000000001"), 1u);

    // Our own test invoice in ASCII reads the same both ways too.
    const fs::path bizim_pdf = yaz("ascii.pdf", sayfali_pdf("BT /F1 10 Tf 72 780 Td (Fatura No: A1) Tj 0 -14 Td "
                                                            "[(Toplam:) -300 (12,00)] TJ ET"));
    // At 10 points the -300 adjustment moves the pen 3 points to the right, and both readers have
    // to see a word break there: "Toplam:" and "12,00", not one joined word.
    EXPECT_EQ(sozcukler(metin(bizim_pdf)), sozcukler(calistir("pdftotext", {bizim_pdf.string(), "-"})));
}

}  // namespace

// The export's writer entry and its query readers: what lands in the workbook and the CSV file
// for planned vouchers, read back with the document readers' own ZIP and XML code.
#include "muhasebe/disa_aktar.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tolva/belge/xlsx.hpp"
#include "tolva/belge/xml.hpp"

using namespace tolva;
using namespace tolva::ajan;

namespace {

// The total is copied to both sides without adding up the lines, so a caller can build a voucher
// whose lines do not balance.
FisPlani fis(std::string no, std::vector<domain::OnizlemeSatiri> satirlar, std::string toplam) {
    FisPlani f;
    f.fis_no = std::move(no);
    f.onizleme.tarih = "2024-03-05";
    f.onizleme.baslik = "TOLVA fiş önizleme";
    f.onizleme.satirlar = std::move(satirlar);
    f.onizleme.borc_toplam = toplam;
    f.onizleme.alacak_toplam = toplam;
    f.evrak_no = "E-1";
    f.vergi_no = "1234567890";
    return f;
}

FisPlani dengeli(std::string no) {
    return fis(std::move(no), {{"770 08 001", "1234.50", "0.00", "gider"}, {"320", "0.00", "1234.50", "Satıcı"}},
               "1234.50");
}

// The cells of the sheet by reference ("G2" -> its <v> or <t> text).
std::map<std::string, std::string> hucreler(const std::string& kitap, std::size_t& satir_sayisi) {
    std::map<std::string, std::string> h;
    auto zip = belge::xlsx::zip_ac(kitap);
    // The function returns a value, so ASSERT cannot be used; a broken workbook records a failure
    // and returns an empty map, leaving satir_sayisi untouched.
    EXPECT_TRUE(zip);
    if (!zip) return h;
    auto kok = belge::xml::ayristir(zip->at("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(kok);
    if (!kok) return h;
    satir_sayisi = belge::xml::hepsini_topla(*kok, "row").size();
    for (const auto* c : belge::xml::hepsini_topla(*kok, "c")) {
        // A number stands in <v> and a text in <t>. A cell with neither is kept as "", which sets
        // it apart from a cell that was never written.
        const auto* d = belge::xml::dugum_ara(*c, "v");
        if (!d) d = belge::xml::dugum_ara(*c, "t");
        h[std::string(*belge::xml::nitelik_oku(c->nitelikler, "r"))] = d ? d->metin : "";
    }
    return h;
}

}  // namespace

TEST(DisaAktar, SorguDegerleri) {
    // "xlsx" is the file extension, not a format name; the format is called "excel". The message
    // quotes the value trimmed and in lower case, so " XLSX" appears as "xlsx".
    const std::string xlsx_hatasi =
        "biçim desteklenmiyor: xlsx. Kullanılabilir biçimler: excel, notr-csv. Satıcı biçimleri tahmindir ve kapalıdır.";
    struct Bicim {
        std::optional<std::string_view> metin;
        Sonuc<AktarimBicimi, std::string> beklenen;
    };
    const Bicim bicimler[] = {
        {std::nullopt, AktarimBicimi::Excel}, {"", AktarimBicimi::Excel},        {"  ", AktarimBicimi::Excel},
        {" Excel ", AktarimBicimi::Excel},    {"NOTR-CSV", AktarimBicimi::NotrCsv}, {" XLSX", hata(xlsx_hatasi)},
    };
    for (const auto& b : bicimler) EXPECT_EQ(aktarim_bicimi_ayristir(b.metin), b.beklenen) << b.metin.value_or("-");

    // Anything that is not a known no counts as yes, even "belki" and an empty value. "hayır" with
    // the dotless ı is not among the known spellings, so it is a yes too.
    const std::pair<std::optional<std::string_view>, bool> evet_hayir[] = {
        {std::nullopt, true}, {"1", true},      {" EVET ", true}, {"true", true},  {"belki", true}, {"", true},
        {"0", false},         {" Hayir", false}, {"FALSE", false}, {"hayır", true},
    };
    for (const auto& [metin, beklenen] : evet_hayir) EXPECT_EQ(evet_hayir_coz(metin), beklenen) << metin.value_or("-");
}

TEST(DisaAktar, ExcelHerSeyiYazar) {
    // The workbook takes vouchers the CSV would refuse. TLV-C has no lines: it counts among the
    // three vouchers but adds no row, so the sheet has one header and four line rows.
    const std::vector<FisPlani> fisler = {
        dengeli("TLV-A"),
        fis("TLV-B", {{"999", "10.00", "0.00", "A & B <c>\x07"}, {"320", "0.00", "0.00", ""}}, "10.00"),  // 999, unbalanced
        fis("TLV-C", {}, "0.00"),
    };
    auto d = fisleri_disa_aktar(AktarimBicimi::Excel, fisler);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->medya_turu, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    EXPECT_EQ(d->uzanti, "xlsx");
    EXPECT_EQ(d->fis_sayisi, 3u);
    EXPECT_EQ(d->atlanan, 0u);

    std::size_t satir = 0;
    const auto h = hucreler(d->icerik, satir);
    EXPECT_EQ(satir, 5u);
    // The map must match exactly, so it also proves absent cells: a zero amount writes none (no
    // H2, no G3), while the empty description in D5 does. The control character \x07 is dropped
    // from D4, and the markup characters survive the round trip.
    const std::map<std::string, std::string> beklenen = {
        {"A1", "Fiş No"}, {"B1", "Fiş Tarihi"}, {"C1", "Hesap Kodu"}, {"D1", "Açıklama"}, {"E1", "Evrak No"},
        {"F1", "Vergi No"}, {"G1", "Borç"}, {"H1", "Alacak"},
        {"A2", "TLV-A"}, {"B2", "2024-03-05"}, {"C2", "770 08 001"}, {"D2", "gider"}, {"E2", "E-1"},
        {"F2", "1234567890"}, {"G2", "1234.5"},
        {"A3", "TLV-A"}, {"B3", "2024-03-05"}, {"C3", "320"}, {"D3", "Satıcı"}, {"E3", "E-1"}, {"F3", "1234567890"},
        {"H3", "1234.5"},
        {"A4", "TLV-B"}, {"B4", "2024-03-05"}, {"C4", "999"}, {"D4", "A & B <c>"}, {"E4", "E-1"}, {"F4", "1234567890"},
        {"G4", "10"},
        {"A5", "TLV-B"}, {"B5", "2024-03-05"}, {"C5", "320"}, {"D5", ""}, {"E5", "E-1"}, {"F5", "1234567890"},
    };
    EXPECT_EQ(h, beklenen);

    // No vouchers still gives a valid workbook with the eight headings alone.
    auto bos = fisleri_disa_aktar(AktarimBicimi::Excel, {});
    ASSERT_TRUE(bos);
    EXPECT_EQ(bos->fis_sayisi, 0u);
    EXPECT_EQ(hucreler(bos->icerik, satir).size(), 8u);
    EXPECT_EQ(satir, 1u);
}

TEST(DisaAktar, CsvUygunOlmayaniBirakir) {
    std::vector<FisPlani> fisler = {dengeli("TLV-1"), dengeli("TLV-2"), dengeli("TLV-3"), dengeli("TLV-4"),
                                    dengeli("TLV-5")};
    // Only the line changes; both stored totals stay at 1234.50. The voucher must therefore be
    // left out because of its lines, 1234.50 against 1000.00.
    fisler[2].onizleme.satirlar[1].alacak = "1000.00";
    auto d = fisleri_disa_aktar(AktarimBicimi::NotrCsv, fisler);
    ASSERT_TRUE(d) << d.hata();
    EXPECT_EQ(d->medya_turu, "text/csv; charset=utf-8");
    EXPECT_EQ(d->uzanti, "csv");
    EXPECT_EQ(d->fis_sayisi, 4u);
    EXPECT_EQ(d->atlanan, 1u);
    EXPECT_EQ(d->icerik.find("TLV-3"), std::string::npos);
    // The CSV has its own spelling: day first, dots in the account code, a decimal comma and CRLF
    // line ends.
    EXPECT_NE(d->icerik.find("TLV-5;05.03.2024;770.08.001;gider;E-1;1234567890;1234,50;0,00\r\n"), std::string::npos);

    // Setting the flag is enough, although no line stands on "999". With nothing left to write,
    // the result is an error that counts all five vouchers and gives the reason of the first.
    for (auto& f : fisler) f.onizleme.bilinmeyen_hesap = true;
    auto hic = fisleri_disa_aktar(AktarimBicimi::NotrCsv, fisler);
    ASSERT_FALSE(hic);
    EXPECT_EQ(hic.hata(), "CSV üretilemedi, 5 fiş uygun değil. TLV-1: 1. fişte bilinmeyen hesap (999) var");
}

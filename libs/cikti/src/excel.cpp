/*
 * Builds an .xlsx workbook with a single sheet in memory and returns its bytes. calisma_kitabi_yaz
 * gathers five XML parts, three from fixed constants and two generated from the sheet name and the
 * rows, and zip_paketle stores them uncompressed in a ZIP archive. The part names, relationship
 * ids and targets in the constants must agree with the entry names and with the id in kitap_xml,
 * or a reader cannot find the sheet. Nothing is kept between calls, and the fixed timestamps make
 * equal input give equal bytes.
 */
#include "tolva/cikti/excel.hpp"

#include <zlib.h>

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "tolva/belge/xml.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::cikti::excel {
namespace {

constexpr std::string_view kBildirim = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The overrides are needed because the default for "xml" is only the general type. Their part
// names begin with a slash, while the ZIP entry names do not.
constexpr std::string_view kIcerikTurleri =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "</Types>";

// A reader starts from this part to find the workbook; the target is relative to the package root.
constexpr std::string_view kPaketIliskileri =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";

// The target is relative to the xl folder, and rId1 is the id that the sheet element in kitap_xml
// refers to.
constexpr std::string_view kKitapIliskileri =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/></Relationships>";

constexpr std::string_view kAnaAd = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The fixed header fields of every entry: version 2.0, UTF-8 names, stored, time 0, 1980-01-01.
constexpr std::uint16_t kSurum = 20;
// Bit 11 of the general purpose flags marks the entry name as UTF-8.
constexpr std::uint16_t kUtf8Bayragi = 0x0800;
// DOS date: years since 1980 from bit 9, month from bit 5, day below, so 0, 1 and 1 give 32 + 1 =
// 0x21.
constexpr std::uint16_t kTarih = 0x0021;

// ZIP fields are little-endian; writing byte by byte keeps the result independent of the machine's
// own order.
void u16(std::string& s, std::uint16_t d) {
    s.push_back(static_cast<char>(d & 0xFF));
    s.push_back(static_cast<char>(d >> 8));
}

void u32(std::string& s, std::uint32_t d) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((d >> (8 * i)) & 0xFF));
}

std::string xml_parcasi(std::string_view govde) {
    std::string s(kBildirim);
    s += govde;
    return s;
}

// sutun and satir count from 1. An infinite or NaN number, or a cell holding neither text nor
// number, writes nothing; its neighbours keep their places because each cell carries its own
// reference.
void hucre_yaz(std::string& s, const Hucre& h, std::uint64_t sutun, std::uint64_t satir) {
    if (const auto* metin = std::get_if<std::string>(&h)) {
        s += "<c r=\"";
        s += sutun_harfleri(sutun);
        s += std::to_string(satir);
        // Inline text avoids a separate shared strings part, and the preserve attribute keeps
        // blanks at the ends.
        s += "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
        s += belge::xml_metni_kacisla(*metin);
        s += "</t></is></c>";
    } else if (const auto* sayi = std::get_if<double>(&h); sayi && std::isfinite(*sayi)) {
        s += "<c r=\"";
        s += sutun_harfleri(sutun);
        s += std::to_string(satir);
        s += "\"><v>";
        s += sayi_yaz(*sayi);
        s += "</v></c>";
    }
}

}  // namespace

// Letters count without a zero, hence the n - 1: 26 gives "Z", and 28 gives first "B", then n = 1
// and "A" in front, so "AB". 0 gives an empty text.
std::string sutun_harfleri(std::uint64_t n) {
    std::string harfler;
    while (n > 0) {
        harfler.insert(harfler.begin(), static_cast<char>('A' + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return harfler;
}

std::string sayi_yaz(double d) {
    // Fixed notation of the largest double takes 309 digits.
    std::array<char, 400> tampon{};
    // to_chars ignores the locale, so the decimal sign is the dot that the XML needs, and it
    // writes the shortest digits that read back as the same double.
    const auto [son, hata_kodu] = std::to_chars(tampon.data(), tampon.data() + tampon.size(), d,
                                                std::chars_format::fixed);
    if (hata_kodu != std::errc()) return "0";
    return std::string(tampon.data(), son);
}

// Keeps to Excel's rules for sheet names: at most 31 characters and none of the seven tested
// below. Dropped characters do not count towards the 31.
std::string sayfa_adi_duzelt(std::string_view ad) {
    std::string temiz;
    std::size_t karakter = 0;
    std::size_t i = 0;
    while (i < ad.size() && karakter < 31) {
        const char32_t c = unicode::sonraki(ad, i);
        if (c == U'[' || c == U']' || c == U':' || c == U'*' || c == U'?' || c == U'/' || c == U'\\') continue;
        unicode::ekle(temiz, c);
        ++karakter;
    }
    if (temiz.empty()) temiz = "Sayfa1";
    // Escaping follows the cut, so an entity such as &amp; cannot be split. The result must not be
    // escaped again.
    return belge::xml_metni_kacisla(temiz);
}

std::string sayfa_xml(std::span<const Satir> satirlar) {
    std::string s(kBildirim);
    s += "<worksheet xmlns=\"";
    s += kAnaAd;
    s += "\"><sheetData>";
    for (std::size_t i = 0; i < satirlar.size(); ++i) {
        // Rows and columns count from 1 in the sheet; an empty row still gets its element.
        const std::uint64_t no = i + 1;
        s += "<row r=\"";
        s += std::to_string(no);
        s += "\">";
        for (std::size_t j = 0; j < satirlar[i].size(); ++j) hucre_yaz(s, satirlar[i][j], j + 1, no);
        s += "</row>";
    }
    s += "</sheetData></worksheet>";
    return s;
}

// Expects the name as sayfa_adi_duzelt returns it, since it goes into the attribute unchanged.
std::string kitap_xml(std::string_view duzeltilmis_ad) {
    std::string s(kBildirim);
    s += "<workbook xmlns=\"";
    s += kAnaAd;
    s += "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<sheets><sheet name=\"";
    s += duzeltilmis_ad;
    s += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    return s;
}

std::uint32_t crc32(std::string_view veri) {
    return static_cast<std::uint32_t>(
        ::crc32_z(0L, reinterpret_cast<const Bytef*>(veri.data()), veri.size()));
}

// Writes each entry's header and content, then the central directory, then the end record. The
// directory must repeat the values of the headers, which is why they are kept in girdiler.
std::string zip_paketle(std::span<const ZipParcasi> parcalar) {
    struct Girdi {
        std::uint32_t crc;
        std::uint32_t boyut;
        std::uint32_t konum;
    };
    std::vector<Girdi> girdiler;
    girdiler.reserve(parcalar.size());
    std::string z;
    for (const auto& p : parcalar) {
        // The offset is taken before the header is appended, so it points at the entry's first
        // byte.
        const Girdi g{crc32(p.icerik), static_cast<std::uint32_t>(p.icerik.size()),
                      static_cast<std::uint32_t>(z.size())};
        girdiler.push_back(g);
        u32(z, 0x04034B50);
        u16(z, kSurum);
        u16(z, kUtf8Bayragi);
        u16(z, 0);  // stored
        u16(z, 0);  // time
        u16(z, kTarih);
        u32(z, g.crc);
        // The compressed and the plain size are the same because the content is stored as it is.
        u32(z, g.boyut);
        u32(z, g.boyut);
        u16(z, static_cast<std::uint16_t>(p.ad.size()));
        u16(z, 0);  // extra field
        z += p.ad;
        z += p.icerik;
    }
    const auto dizin_konumu = static_cast<std::uint32_t>(z.size());
    for (std::size_t i = 0; i < parcalar.size(); ++i) {
        const auto& g = girdiler[i];
        u32(z, 0x02014B50);
        u16(z, kSurum);  // made by
        u16(z, kSurum);  // needed
        u16(z, kUtf8Bayragi);
        u16(z, 0);
        u16(z, 0);
        u16(z, kTarih);
        u32(z, g.crc);
        u32(z, g.boyut);
        u32(z, g.boyut);
        u16(z, static_cast<std::uint16_t>(parcalar[i].ad.size()));
        u16(z, 0);  // extra field
        u16(z, 0);  // comment
        u16(z, 0);  // disk
        u16(z, 0);  // internal attributes
        u32(z, 0);  // external attributes
        u32(z, g.konum);
        z += parcalar[i].ad;
    }
    // Has to be computed before the end record is appended, or the size would include part of it.
    const auto dizin_boyutu = static_cast<std::uint32_t>(z.size() - dizin_konumu);
    u32(z, 0x06054B50);
    u16(z, 0);
    u16(z, 0);
    // The count appears twice, for this disk and for the whole archive, which is a single disk.
    u16(z, static_cast<std::uint16_t>(parcalar.size()));
    u16(z, static_cast<std::uint16_t>(parcalar.size()));
    u32(z, dizin_boyutu);
    u32(z, dizin_konumu);
    u16(z, 0);  // comment
    return z;
}

std::string calisma_kitabi_yaz(std::string_view sayfa_adi, std::span<const Satir> satirlar) {
    const ZipParcasi parcalar[] = {
        {"[Content_Types].xml", xml_parcasi(kIcerikTurleri)},
        {"_rels/.rels", xml_parcasi(kPaketIliskileri)},
        {"xl/workbook.xml", kitap_xml(sayfa_adi_duzelt(sayfa_adi))},
        {"xl/_rels/workbook.xml.rels", xml_parcasi(kKitapIliskileri)},
        {"xl/worksheets/sheet1.xml", sayfa_xml(satirlar)},
    };
    return zip_paketle(parcalar);
}

}  // namespace tolva::cikti::excel

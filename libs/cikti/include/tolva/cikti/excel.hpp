#pragma once
// A one-sheet Office Open XML workbook (XLSX) written by hand: five XML parts in a ZIP
// container of uncompressed entries. Inline strings only, no styles, no shared strings, so the
// bytes depend on nothing but the cells. It refuses nothing.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolva::cikti::excel {

inline constexpr std::string_view kMedyaTuru = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// One cell: nothing (no element is written), a text, or a number.
using Hucre = std::variant<std::monostate, std::string, double>;
// A row's cells in column order from A.
using Satir = std::vector<Hucre>;

// One part of the container.
struct ZipParcasi {
    std::string ad;      // part name in UTF-8, e.g. "xl/workbook.xml"
    std::string icerik;
};

// Bijective base 26: 1 is "A", 26 "Z", 27 "AA". 0 gives "".
std::string sutun_harfleri(std::uint64_t n);

// The shortest decimal text that reads back as the same value, never with an exponent
// ("1234.5", "100", "0.1"). Only finite values are meant.
std::string sayi_yaz(double d);

// A sheet name as written: "[ ] : * ? / \" removed, the first 31 characters kept, "Sayfa1" for
// nothing left, then XML-escaped.
std::string sayfa_adi_duzelt(std::string_view ad);

// The worksheet part: declaration, worksheet, sheetData and a <row> per row numbered from 1.
// A number that is not finite is written as no cell (a spreadsheet could not read it).
std::string sayfa_xml(std::span<const Satir> satirlar);

// The workbook part naming one sheet (the name already through `sayfa_adi_duzelt`).
std::string kitap_xml(std::string_view duzeltilmis_ad);

// CRC-32 of ZIP (zlib's).
std::uint32_t crc32(std::string_view veri);

// A ZIP archive of stored entries in the given order: UTF-8 names, time 0, date 1 January
// 1980, no data descriptors, no ZIP64 (each size and offset must fit 32 bits).
std::string zip_paketle(std::span<const ZipParcasi> parcalar);

// The whole workbook: "[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
// "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml", in that order.
std::string calisma_kitabi_yaz(std::string_view sayfa_adi, std::span<const Satir> satirlar);

}  // namespace tolva::cikti::excel

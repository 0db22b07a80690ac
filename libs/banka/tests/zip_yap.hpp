/*
 * Builds small workbook parts in memory. One function wraps worksheet cells in XML, the other
 * packs name and content pairs into an archive, writing entries in list order and gathering their
 * directory alongside to append at the end.
 */
#pragma once
// A ZIP container of stored (uncompressed) entries, for workbooks made in tests and benchmarks.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

namespace tolva::banka::test {

inline std::string zip_yap(const std::vector<std::pair<std::string, std::string>>& girdiler) {
    // Low byte first, as ZIP requires: 20 becomes 14 00 in hex.
    auto u16 = [](std::string& s, unsigned v) { s += static_cast<char>(v & 0xFF), s += static_cast<char>((v >> 8) & 0xFF); };
    auto u32 = [&](std::string& s, std::uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
    std::string zip, dizin;
    for (const auto& [ad, icerik] : girdiler) {
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(icerik.data()), static_cast<uInt>(icerik.size())));
        const auto boy = static_cast<std::uint32_t>(icerik.size());
        // Taken before the header is appended, so the directory points at its signature. After a
        // first entry "a" of 5 bytes it is 30 + 1 + 5 = 36.
        const auto ofset = static_cast<std::uint32_t>(zip.size());
        zip += "PK\x03\x04";
        u16(zip, 20), u16(zip, 0), u16(zip, 0), u16(zip, 0), u16(zip, 0);
        // The size goes in twice because stored data has equal compressed and uncompressed sizes.
        u32(zip, crc), u32(zip, boy), u32(zip, boy), u16(zip, static_cast<unsigned>(ad.size())), u16(zip, 0);
        zip += ad + icerik;
        dizin += "PK\x01\x02";
        u16(dizin, 20), u16(dizin, 20), u16(dizin, 0), u16(dizin, 0), u16(dizin, 0), u16(dizin, 0);
        u32(dizin, crc), u32(dizin, boy), u32(dizin, boy), u16(dizin, static_cast<unsigned>(ad.size()));
        u16(dizin, 0), u16(dizin, 0), u16(dizin, 0), u16(dizin, 0), u32(dizin, 0), u32(dizin, ofset);
        dizin += ad;
    }
    // Must be read before the directory is appended, since the end record needs its start.
    const auto dizin_ofseti = static_cast<std::uint32_t>(zip.size());
    zip += dizin + "PK\x05\x06";
    u16(zip, 0), u16(zip, 0), u16(zip, static_cast<unsigned>(girdiler.size())), u16(zip, static_cast<unsigned>(girdiler.size()));
    u32(zip, static_cast<std::uint32_t>(dizin.size())), u32(zip, dizin_ofseti), u16(zip, 0);
    return zip;
}

// A worksheet of inline-string cells: one row per element, cells as (reference, text).
inline std::string sayfa_yap(const std::vector<std::vector<std::pair<std::string, std::string>>>& satirlar) {
    std::string s = "<worksheet><sheetData>";
    for (const auto& satir : satirlar) {
        s += "<row>";
        // Reference and text go in verbatim, so callers must pass them already XML-escaped.
        for (const auto& [r, m] : satir) s += "<c r=\"" + r + "\" t=\"inlineStr\"><is><t>" + m + "</t></is></c>";
        s += "</row>";
    }
    return s + "</sheetData></worksheet>";
}

}  // namespace tolva::banka::test

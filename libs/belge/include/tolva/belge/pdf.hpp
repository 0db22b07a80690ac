#pragma once
// The visible text of a PDF file without a PDF library: the file is scanned for streams, the
// compressed ones are inflated, and only the few text operators that carry invoice labels and
// amounts are interpreted. No object table, cross-reference table or page tree is read, and
// font encodings are not decoded (strings are taken as UTF-8 or as UTF-16 with a byte mark).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/ortak/sonuc.hpp"

namespace tolva::belge::pdf {

struct PdfMetni {
    std::string metin;            // one line per text line; each stream's text ends in a blank line
    std::uint64_t sayfa_sayisi = 1;
    std::size_t metin_akisi = 0;  // content streams that gave text
    bool sifreli = false;         // the file holds "/Encrypt"
    friend bool operator==(const PdfMetni&, const PdfMetni&) = default;
};

// Limits, inclusive: the output of one stream, the output of all streams of one file (later
// streams are skipped once it is used up), and the look-back for a stream's dictionary.
inline constexpr std::size_t kAkisSiniri = 64ull * 1024 * 1024;
inline constexpr std::size_t kToplamAcmaSiniri = 256ull * 1024 * 1024;
inline constexpr std::size_t kSozlukPenceresi = 8192;

// The text of the file's content streams. Error: "PDF imzası yok" when it does not start with
// "%PDF". Streams that fail to inflate, pass a limit or lack "endstream" are dropped.
Sonuc<PdfMetni, std::string> metin_cikar(std::string_view bayt);

// The JPEG page images in file order: DCT streams starting FF D8 of at least 1025 bytes and of
// at least a fifth of the longest one (and at least 1024 bytes), so logos are left out.
std::vector<std::string> sayfa_goruntuleri(std::string_view bayt);

// A string operand as text: UTF-16 after an FE FF or FF FE mark (an odd last byte dropped,
// unpaired surrogates as U+FFFD), else UTF-8 with invalid sequences as U+FFFD.
std::string metin_dizesi_coz(std::string_view bayt);

// Position of `aranan` in `dilim`, or none.
std::optional<std::size_t> bayt_ara(std::string_view dilim, std::string_view aranan);
bool bayt_iceriyor_mu(std::string_view dilim, std::string_view aranan);
// The tail of `dilim` from `konum`; empty when `konum` lies at or past its end.
std::string_view dilim_al(std::string_view dilim, std::size_t konum);

}  // namespace tolva::belge::pdf

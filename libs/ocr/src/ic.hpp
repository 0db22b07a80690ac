#pragma once
// Small pieces shared by the engines' sources.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/ocr/ocr.hpp"
#include "tolva/ortak/sonuc.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::ocr::ic {

// An engine's bytes as text: invalid UTF-8 replaced by U+FFFD, white space trimmed at both ends.
inline std::string temiz_kirp(std::string_view bayt) { return unicode::kirp(unicode::gecerli_metin(bayt)); }

inline std::uint64_t gecen_ms(std::chrono::steady_clock::time_point baslangic) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - baslangic).count());
}

// The first file named `ad` in the PATH folders (empty entries skipped).
std::optional<std::filesystem::path> yolda_bul(std::string_view ad);

// Runs tesseract on a prepared image into a work folder "ocr-motor-metin" of its own (removed
// on return) with the language and page mode given; the trimmed text, or MetinYok for fewer
// than eight letters or digits. With `sozcukler` the same run also writes its word table,
// read into it (`tsv_sozcukleri`); a table that cannot be read is Motor.
Sonuc<std::string, OcrHatasi> tesseract_metni(const std::filesystem::path& calistirilabilir,
                                              const std::filesystem::path& hazir, const std::string& dil,
                                              std::uint8_t psm, std::vector<OcrSozcugu>* sozcukler = nullptr);

// Writes the Windows engine's script "windows-ocr.ps1" into the folder; gives its path.
Sonuc<std::filesystem::path, OcrHatasi> betik_yaz(const std::filesystem::path& klasor);

}  // namespace tolva::ocr::ic

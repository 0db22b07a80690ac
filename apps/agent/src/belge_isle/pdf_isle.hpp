#pragma once
// The PDF branch of the pipeline: the text layer read into an invoice and stored like a
// text-read one; a scanned PDF (no text layer) read by OCR from its JPEG page images only
// when TOLVA_PDF_OCR is "1".
#include <filesystem>
#include <string_view>

#include "belge_isle/ortak.hpp"
#include "db/baglanti.hpp"

namespace tolva::belge_isle {

// Reads the file's bytes; every PDF problem becomes "Kontrol gerekli" with its reason. Status
// and summary are left to the caller (the pipeline writes them with its log row).
IslemeSonucu pdf_isle(db::Baglanti& b, std::string_view belge_id, const std::filesystem::path& dosya,
                      std::string_view bayt);

}  // namespace tolva::belge_isle

#pragma once
// The PDF branch of the pipeline: the text layer read into an invoice and stored like a
// text-read one; a scanned PDF (no text layer) read by OCR from its JPEG page images only
// when TOLVA_PDF_OCR is "1", its invoice held back as an image invoice is when the engine was
// unsure of its number or date or the date is after today (`fatura_okuma_bulgulari`, findings
// of group "ocr"). A sale of the document's firm (its `firma_vkn` is the seller's
// tax number) is recorded as a sale and left for a person: it is never posted as a purchase.
#include <filesystem>
#include <string_view>

#include "belge_isle/ortak.hpp"

namespace tolva::belge_isle {

// The reading half: extracts the text (and OCRs the pages) from the file's bytes `bayt`,
// touching no store, so that it runs before the reading's transaction (blocking while OCR
// runs; TOLVA_PDF_OCR is read on every call). The step it returns stores what was found
// (the direction "satis" or "alis" too, unless the invoice is a duplicate) and writes status,
// summary and the "okuma" log row; every PDF problem becomes "Kontrol gerekli" with its
// reason. Only a failed status write is an error of the step.
OkumaKaydi pdf_hazirla(const std::filesystem::path& dosya, std::string_view bayt);

// The text for a sale read from a PDF, which is not posted as a purchase.
inline constexpr std::string_view kSatisPdfMetni = "satış faturası metinden okundu; alış olarak işlenmez";

}  // namespace tolva::belge_isle

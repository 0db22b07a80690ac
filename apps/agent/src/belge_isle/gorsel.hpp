#pragma once
// The image branch of the pipeline: a photographed or scanned cash-register receipt, POS
// end-of-day slip, Z report or invoice (an interim X report is recognised and books nothing).
// The whole image is read by OCR once; the text decides the kind, and the kind's storage
// writes what was found, its log row, status and summary. Only a text that says "Z RAPORU" is
// a Z report.
// An invoice is read a second time by field OCR, whose fields are merged into the text's.
//
// The reading is split in two: `gorseli_oku` runs the OCR and touches no store, so that the
// pipeline can run it before it opens the reading's transaction (seconds of OCR would
// otherwise hold the store's write lock); the step it returns stores the result.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "belge_isle/ortak.hpp"
#include "db/baglanti.hpp"
#include "tolva/belge/metin.hpp"
#include "tolva/ocr/alan.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::belge_isle {

// OCR and classification of one image (blocking: whole-image OCR, and field OCR for an
// invoice). Reads no setting from the store.
OkumaKaydi gorseli_oku(const std::filesystem::path& dosya);

// Whether a file goes to the image reader (the reader table's "Görsel" row: jpg, jpeg, png,
// webp, tif, tiff or bmp).
bool gorsel_mi(const std::filesystem::path& dosya);

// TOLVA_OCR_ESKI trimmed and lower-cased is "1", "true" or "evet": field OCR is skipped.
bool eski_ocr_yolu_mu();

// The merge rules of field OCR. A text field takes the field-OCR value (as read) when that is
// present, not blank and different, and the field is empty or `degistirilebilir`; an amount
// only fills an empty field, and never with a negative amount. Each gives whether it changed.
bool alan_metin_yaz(std::optional<std::string>& alan, const std::optional<std::string>& yeni, bool degistirilebilir);
bool alan_tutar_yaz(std::optional<belge::Kurus>& alan, std::optional<belge::Kurus> yeni);

struct BirlesikAlanlar {
    belge::MetinAlanlari alanlar;
    std::vector<std::string> duzeltilen;  // "fatura_no", "tarih", "satici_vkn", "matrah", "kdv", "toplam"
    // The blocking finding when field OCR proposed amounts that no engine read.
    std::optional<std::string> tahmin_bulgusu;
};
// The text fields `f` with the field-OCR result merged in: a sixteen-character e-invoice
// number, a date already "YYYY-AA-GG" and a valid tax number may replace; amounts that pass
// the invoice checks together replace all three, unless one of them is a figure no engine
// read: then only what was read fills absent amounts, and the proposal becomes the finding
// "alan OCR tutarı tahmin etti: okunan …, önerilen …".
BirlesikAlanlar alanlari_birlestir(const belge::MetinAlanlari& f, const ocr::AlanOcrSonucu& o);

}  // namespace tolva::belge_isle

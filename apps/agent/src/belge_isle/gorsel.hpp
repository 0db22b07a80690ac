#pragma once
// The image branch of the pipeline: a photographed or scanned cash-register receipt, POS
// end-of-day slip, Z report or invoice (an interim X report is recognised and books nothing).
// The whole image is read by OCR once; the text decides the kind, and the kind's storage
// writes what was found, its log row, status and summary. Only a text that says "Z RAPORU" is
// a Z report.
// An invoice is read a second time by field OCR, whose fields are merged into the text's.
// What goes into the booking or a duplicate key and no arithmetic checks must stand in words
// tesseract was sure of, and a receipt's, Z report's, slip's or invoice's date must be there
// and not after today (`fis_okuma_bulgulari` and its kin); else the document waits for a person.
// `gorseli_oku` takes today from the agent's clock (`zaman::saat`), in local time.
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
#include "tolva/belge/okc.hpp"
#include "tolva/ocr/alan.hpp"
#include "tolva/ocr/ocr.hpp"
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
// The tesseract word confidence below which a figure or identifier counts as doubtful.
inline constexpr std::uint8_t kOkumaGuveni = 80;

// The blocking findings of a reading: what goes into the booking or the duplicate key and no
// arithmetic confirms must stand printed in words the engine read with `kOkumaGuveni` or more.
// Else "OCR okuması belirsiz: {alan} {değer} (güven {n})", or "… (sözcüğü bulunamadı)" for a
// value found in no word. `sozcukler` as `ocr::OcrSonucu::sozcukler`: without them (the Windows
// engine reports none) no confidence is checked.
//
// A receipt (`z_raporu` false): its date and receipt number; its total and items are checked
// by their sum, its items' rates by the VAT lines (`belge::okc::kalem_oranlari_tutuyor_mu`):
// VAT lines that do not confirm them give "kalemlerin KDV oranları KDV satırlarıyla tutmuyor",
// and without VAT lines each rate an item printed must be sure ("KDV oranı %20"). A Z report: its date, its Z number and, when only one of cash and card was
// read, that amount (the other is what it leaves of the total); its total and VAT lines are
// checked by their sum. Both, and a POS slip: a date that is missing ("tarih okunamadı"), no
// valid date ("tarih geçersiz: {}") or after `bugun` ("YYYY-AA-GG", the agent's local date;
// "tarih bugünden sonra: {}").
std::vector<std::string> fis_okuma_bulgulari(const belge::okc::OkcFisi& fis, bool z_raporu,
                                             const std::optional<std::vector<ocr::OcrSozcugu>>& sozcukler,
                                             std::string_view bugun);
// A POS slip: its date and terminal; its total unless the net (or cash and card together)
// checks it.
std::vector<std::string> pos_okuma_bulgulari(const belge::okc::PosGunSonu& pos,
                                             const std::optional<std::vector<ocr::OcrSozcugu>>& sozcukler,
                                             std::string_view bugun);
// An invoice read by OCR (an image, a scanned PDF's pages): its number and date, as stored;
// its amounts are checked by their sum. Its date as a receipt's: missing, no valid date or
// after `bugun`, also without word confidences.
std::vector<std::string> fatura_okuma_bulgulari(const belge::FaturaBilgisi& fatura,
                                                const std::optional<std::vector<ocr::OcrSozcugu>>& sozcukler,
                                                std::string_view bugun);

// The text fields `f` with the field-OCR result merged in: a sixteen-character e-invoice
// number, a date already "YYYY-AA-GG" and a valid tax number may replace; amounts that pass
// the invoice checks together replace all three, unless one of them is a figure no engine
// read: then only what was read fills absent amounts, and the proposal becomes the finding
// "alan OCR tutarı tahmin etti: okunan …, önerilen …".
BirlesikAlanlar alanlari_birlestir(const belge::MetinAlanlari& f, const ocr::AlanOcrSonucu& o);

}  // namespace tolva::belge_isle

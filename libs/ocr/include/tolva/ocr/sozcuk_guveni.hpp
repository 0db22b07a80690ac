#pragma once
// How sure the engine was of a value the text readers took from its text: the value is looked
// for among the engine's words (`OcrSozcugu`), and its confidence is the lowest confidence of
// the words where it stands printed. A value printed in several places is as sure as its
// weakest printing. A place is a run of neighbouring words of one line, the fewest that hold
// the value: a word alone, or the pieces OCR split it into ("05 /04/2026", "*192 ,40").
// None when the value stands nowhere. Pure functions.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tolva/belge/fatura.hpp"
#include "tolva/ocr/ocr.hpp"

namespace tolva::ocr {

// An amount: one word, or two neighbours, whose amount (letters read for digits repaired, as
// the receipt readers do) is `tutar`.
std::optional<std::uint8_t> tutar_guveni(std::span<const OcrSozcugu> sozcukler, belge::Kurus tutar);

// A text as a reader took it from a line (a date "05/04/2026"): up to five neighbours joined
// without their gaps hold it.
std::optional<std::uint8_t> yazi_guveni(std::span<const OcrSozcugu> sozcukler, std::string_view yazi);

// A date "YYYY-AA-GG" as `belge::tarih_normallestir` reads it from up to five neighbours
// joined without their gaps, from their first digit to their last.
std::optional<std::uint8_t> tarih_guveni(std::span<const OcrSozcugu> sozcukler, std::string_view tarih);

// A VAT rate in percent: up to two neighbours joined hold "%" with the rate's digits after it
// (letters read for digits repaired, leading zeros aside: "%20", "% 20", "KDV.%01").
std::optional<std::uint8_t> oran_guveni(std::span<const OcrSozcugu> sozcukler, std::uint32_t oran);

// An identifier of ASCII letters and digits ("0047", "PA482913", "YLD2026000000210"): the
// ASCII letters and digits of one word, in runs split by any other character, hold it as one
// run or as neighbouring runs joined ("NO:PA482913", "PA-482913"); ASCII case aside.
std::optional<std::uint8_t> kimlik_guveni(std::span<const OcrSozcugu> sozcukler, std::string_view kimlik);

}  // namespace tolva::ocr

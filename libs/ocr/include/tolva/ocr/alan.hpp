#pragma once
// Field OCR of an invoice image: the image is read again by one or more engines, each on a
// preprocessed copy, the invoice fields are read from every engine's text, and the readings
// are reconciled into one value per field (`uzlasma`): votes between engines, repair of the
// sixteen-character e-invoice number, the base/VAT/total triple that adds up (allowing one
// digit read as a similar one), and a tax number whose check digits hold.
//
// Blocking like ocr.hpp (one child per engine): call from the blocking pool only.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/belge/metin.hpp"
#include "tolva/ocr/ocr.hpp"
#include "tolva/ocr/onisleme.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ocr {

using Kurus = belge::Kurus;

// Which repairs run; all on by default.
struct DuzeltmeAyari {
    bool vkn = true;     // tax number: valid readings, raw-text scan, one-digit repair
    bool tutar = true;   // the base/VAT/total triple
    bool fatura = true;  // e-invoice number letters and digits
    bool oy = true;      // votes between engines (off: the first reading wins)
    friend bool operator==(const DuzeltmeAyari&, const DuzeltmeAyari&) = default;
};

struct AlanOcrAyarlari {
    std::vector<MotorTuru> motorlar;   // in order, no repeats
    std::optional<std::string> dil;    // TOLVA_OCR_DIL exactly as set
    onisleme::OnIslemeAyari onisleme;  // as written; tesseract drops the standard scaling
    DuzeltmeAyari duzelt;
    std::uint8_t psm = 6;
    friend bool operator==(const AlanOcrAyarlari&, const AlanOcrAyarlari&) = default;
};

// The amounts the engines read, voted field by field.
struct OkunanTutarlar {
    std::optional<Kurus> matrah;
    std::optional<Kurus> kdv;
    std::optional<Kurus> toplam;
    friend bool operator==(const OkunanTutarlar&, const OkunanTutarlar&) = default;
};

struct AlanOcrSonucu {
    std::optional<Kurus> matrah;
    std::optional<Kurus> kdv;
    std::optional<Kurus> toplam;
    std::optional<std::string> fatura_no;
    std::optional<std::string> tarih;
    std::optional<std::string> vkn;
    // Set when the chosen triple holds a figure no engine read (a one-digit variant): the
    // amounts above are then a proposal, and these are what was read.
    std::optional<OkunanTutarlar> tahmin_edilmeden;
    friend bool operator==(const AlanOcrSonucu&, const AlanOcrSonucu&) = default;
};

// One word of the Windows engine's word-position output.
struct KonumluKelime {
    std::string m;
    float x = 0, y = 0, g = 0, y2 = 0;  // left, top, width, height
    friend bool operator==(const KonumluKelime&, const KonumluKelime&) = default;
};

// Read at each call. Lists are split at ",", "+" and space; unknown words are ignored.
// TOLVA_OCR_ALAN_MOTORLARI: "windows", "tesseract" in the order written (default: tesseract on
// Linux, where the Windows engine does not exist; windows then tesseract on Windows).
// TOLVA_OCR_ONISLEM: from scaling 1 and all else off, "kontrast", "egim", "otsu",
// "uyarlamali", "icerik" (scaling 2), "x1" (no scaling), later words winning. TOLVA_OCR_DUZELT:
// blank or unset turns all four repairs on, else only those named ("vkn", "tutar", "fatura",
// "oy"). TOLVA_OCR_DIL as set; TOLVA_OCR_PSM through `psm_degeri`.
AlanOcrAyarlari alan_ayarlarini_oku();

// Runs the engines one after the other and reconciles their fields. Error: no engine produced
// a text; the first engine's error in order (MotorYok when none). The Windows engine runs only
// when a `powershell` is on the search path; otherwise it fails at once with Motor.
Sonuc<AlanOcrSonucu, OcrHatasi> alanlari_oku(const std::filesystem::path& goruntu, const AlanOcrAyarlari& ayar);

// The Windows engine's word JSON (control characters other than tab, LF and CR become spaces
// first): an array of lines or a single line object, each with `kelimeler` [{m, x, y, g, y2}].
// Words with empty text are skipped. Errors: Bicim for JSON that does not parse or is neither
// array nor object; MetinYok when no word remains.
Sonuc<std::vector<KonumluKelime>, OcrHatasi> konumlu_kelimeler(std::string_view cikti);
// The words as text: lines by vertical centre (tolerance 0.6 × the median height, at least 1;
// a word joins only the last line opened), each line's words by x, joined with spaces and LF.
std::string satirlari_kur(std::vector<KonumluKelime> kelimeler);

// Exactly ten ASCII digits whose check digits hold.
bool vkn_gecerli_mi(std::string_view metin);
// The first present text that passes `vkn_gecerli_mi`.
std::optional<std::string> ilk_gecerli_vkn(std::span<const std::optional<std::string>> metinler);

// The fields of the engines' texts (in engine order) reconciled under the repair flags.
AlanOcrSonucu alanlari_uzlastir(std::span<const std::string> metinler, const DuzeltmeAyari& duzelt);

namespace uzlasma {

// The vote: nothing without a present value; with `oy` off the first present one; else the
// one most often present (byte for byte), the earliest among equals.
std::optional<std::string> metin_oyu(std::span<const std::optional<std::string>> degerler, bool oy);
std::optional<Kurus> tutar_oyu(std::span<const std::optional<Kurus>> degerler, bool oy);

// Copies of the text with one ASCII digit replaced by a digit OCR confuses it with.
std::vector<std::string> rakam_varyantlari(std::string_view metin);

struct FiyatliTutar {
    Kurus tutar = 0;
    int maliyet = 0;  // 0 as read, 2 with one digit changed
    friend bool operator==(const FiyatliTutar&, const FiyatliTutar&) = default;
};
// The amounts as read (cost 0), then the one-digit variants of the non-negative ones (cost 2),
// each amount once.
std::vector<FiyatliTutar> tutar_adaylari(std::span<const Kurus> tutarlar);

struct TutarUclusu {
    Kurus matrah = 0, kdv = 0, toplam = 0;
    int maliyet = 0;
    friend bool operator==(const TutarUclusu&, const TutarUclusu&) = default;
};
// The cheapest base/VAT/total with base + VAT = total and VAT at most a fifth of the base plus
// 2 kuruş, over the priced candidates of each list; one less for a VAT within 1 kuruş of 0, 1,
// 10 or 20 % of the base. The first found wins among equal costs. Computed in 128 bits.
std::optional<TutarUclusu> tutar_uclusu_bul(std::span<const Kurus> matrahlar, std::span<const Kurus> kdvler,
                                            std::span<const Kurus> toplamlar);

// An invoice number trimmed; one of exactly 16 characters gets letters in its first three
// places and digits in the other thirteen where OCR confuses them.
std::string fatura_no_onar(std::string_view no);

// Ten-character runs of digits (and O, Q, o as 0; I, l, | as 1; S, s as 5; B as 8) with more
// than five real digits that pass `vkn_gecerli_mi`, each once per text, in text order.
std::vector<std::string> vkn_taramasi(std::span<const std::string> ham_metinler);

// The tax number by the four steps (flag `vkn` on), or the vote of the readings (off).
std::optional<std::string> vkn_sec(std::span<const std::optional<std::string>> okumalar,
                                   std::span<const std::string> ham_metinler, const DuzeltmeAyari& duzelt);

}  // namespace uzlasma

}  // namespace tolva::ocr

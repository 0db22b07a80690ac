#pragma once
// Whole-image OCR: one image file becomes plain text through an outside engine run as a child
// process, tesseract or the Windows OCR engine (windows_ocr.hpp). Also the pieces other
// readers reuse: the engine's discovery and settings, the private work folders, the
// time-limited child run and the confidence score.
//
// Everything here blocks the calling thread (a child runs for up to `zaman_asimi_sn`
// seconds): call it from the blocking pool only. No lock is taken; the only shared state is
// the process-wide work-folder counter.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/ortak/sonuc.hpp"
#include "tolva/ortak/surec.hpp"

namespace tolva::ocr {

// The error of every OCR operation; its message is fixed (`ocr_hatasi_yaz`).
struct OcrHatasi {
    enum class Tur : std::uint8_t {
        Bicim,     // "görüntü biçimi: {ayrinti}": the image cannot be decoded or encoded
        MotorYok,  // "OCR motoru bulunamadı (tesseract)"
        Motor,     // "OCR motoru hata verdi: {ayrinti}": system error, time-out, failed engine
        MetinYok,  // "OCR metin üretmedi": fewer than eight letters or digits
    };
    Tur tur;
    std::string ayrinti;  // only for Bicim and Motor

    static OcrHatasi bicim(std::string a) { return {Tur::Bicim, std::move(a)}; }
    static OcrHatasi motor_yok() { return {Tur::MotorYok, {}}; }
    static OcrHatasi motor(std::string a) { return {Tur::Motor, std::move(a)}; }
    static OcrHatasi metin_yok() { return {Tur::MetinYok, {}}; }
    std::string metin() const;
    friend bool operator==(const OcrHatasi&, const OcrHatasi&) = default;
};

// The error's fixed Turkish message.
std::string ocr_hatasi_yaz(const OcrHatasi& h);

// One recognised word with the engine's own confidence in it.
struct OcrSozcugu {
    std::string metin;        // as recognised, no white space
    std::uint8_t guven = 0;   // 0..100, the engine's confidence rounded down
    std::uint32_t satir = 0;  // the word's line, counted from 0 down the page
    friend bool operator==(const OcrSozcugu&, const OcrSozcugu&) = default;
};

// The result of a whole-image OCR.
struct OcrSonucu {
    std::uint64_t sure_ms = 0;  // from the start of the engine run to the accepted text
    std::string metin;          // trimmed of white space at both ends
    std::string motor;          // the tesseract path as found, or "windows-ocr"
    std::uint8_t guven = 0;     // 0..95, `metin_guveni`
    // Tesseract's words in reading order, from the same run as `metin`; none from the
    // Windows engine, which reports no confidence.
    std::optional<std::vector<OcrSozcugu>> sozcukler;
};

// OCR of one whole image with the engine chosen by TOLVA_OCR_MOTOR (`motor_secimi`); there is
// no fallback to the other engine. With tesseract the image is decoded (a declared size above
// 100 million pixels is refused before decoding), turned into 8-bit grey (BT.709 weights) and
// handed over as "on-isleme.png"; no other preprocessing is applied. The one run writes the
// text and the word table ("tesseract-cikti.tsv", `tsv_sozcukleri`). Errors: MotorYok without
// tesseract, Bicim for an image that cannot be read, Motor for a failed or timed-out child or
// an output file that cannot be read, MetinYok for fewer than eight letters or digits. Both
// work folders are removed on return.
Sonuc<OcrSonucu, OcrHatasi> goruntu_oku(const std::filesystem::path& goruntu);

enum class MotorTuru : std::uint8_t { Tesseract, Windows };
// TOLVA_OCR_MOTOR trimmed and lower-cased: "tesseract" is tesseract, any other text the
// Windows engine. Unset or blank: the platform's default (tesseract on Linux, where the
// Windows engine does not exist; the Windows engine on Windows).
MotorTuru motor_secimi();

// The tesseract executable, first hit wins: TOLVA_TESSERACT when it names an existing file;
// "tesseract", then "tesseract.exe", in each PATH folder (empty entries skipped); the fixed
// candidates (`tesseract_adaylari`). Nothing when none exists. The support snapshot only asks
// whether this finds a path.
std::optional<std::filesystem::path> tesseract_bul();
// The fixed candidates in order: %LOCALAPPDATA%\tolva\tesseract\tesseract.exe when
// LOCALAPPDATA is set, then the two Program Files installs. Only absolute ones are looked at,
// so the Windows paths never match anything on Linux.
std::vector<std::filesystem::path> tesseract_adaylari();

// %LOCALAPPDATA%\tolva (only read, never created); nothing when LOCALAPPDATA is missing or
// empty.
std::optional<std::filesystem::path> yerel_klasor();

// The child command for the executable, run with OMP_THREAD_LIMIT=1. When TESSDATA_PREFIX is in the agent's environment
// the child inherits it; else TOLVA_TESSDATA when it names a folder; else the best scored of
// E/tessdata, E/../tessdata, E/../share/tessdata, E/../../share/tessdata and
// %LOCALAPPDATA%/tolva/tessdata (E the executable's folder): two points per language file
// (tur, eng ".traineddata"), one for "configs/tsv", folders without a language file skipped,
// the earliest of equal scores. The chosen folder goes to the child as TESSDATA_PREFIX,
// written as built.
surec::Istek tessdata_bul(const std::filesystem::path& calistirilabilir);

// Settings, read at each call (a TOLVA_ value that is not valid UTF-8 counts as missing).
// TOLVA_OCR_DIL exactly as set, even empty; default "tur+eng".
std::string ocr_dili();
// TOLVA_OCR_PSM trimmed, an 8-bit number with one optional "+", kept when 1..13; else 6.
std::uint8_t psm_degeri();
// TOLVA_OCR_SN untrimmed, a 64-bit number with one optional "+", 0 not allowed; else 120.
std::uint64_t zaman_asimi_sn();

// Work folders: "tolva-{amac}-{pid}-{nanoseconds since 1970}-{counter}" directly in the
// system's temporary folder. `gecici_klasor_yolu` takes the next value of the process-wide
// counter and creates nothing (the scanned-PDF path creates and removes its "pdf-ocr" folder
// itself). `gecici_klasor_ac` creates the folder exclusively (an existing one is an error)
// and readable by the owner only (0700), its missing parents too; a failure is Motor with the
// system's text. `gecici_klasoru_sil` removes it with its contents, ignoring any failure, and
// never follows a link inside it.
// The temporary root of the work folders: TMPDIR as it stands when set and not empty, else
// "/tmp". The diagnostics look for leftover work folders there too.
std::filesystem::path gecici_kok();
std::filesystem::path gecici_klasor_yolu(std::string_view amac);
Sonuc<std::filesystem::path, OcrHatasi> gecici_klasor_ac(std::string_view amac);
void gecici_klasoru_sil(const std::filesystem::path& klasor);

// Removes a work folder when it goes out of scope.
class GeciciKlasor {
public:
    explicit GeciciKlasor(std::filesystem::path yol) : yol_(std::move(yol)) {}
    ~GeciciKlasor() { gecici_klasoru_sil(yol_); }
    GeciciKlasor(const GeciciKlasor&) = delete;
    GeciciKlasor& operator=(const GeciciKlasor&) = delete;
    const std::filesystem::path& yol() const { return yol_; }

private:
    std::filesystem::path yol_;
};

// Runs a child under a limit of `sn` seconds (kept below 10^9 so that the milliseconds never
// overflow), asking every 25 ms whether it has ended. Over the limit the child's whole
// process group is killed and reaped, and the error is Motor "OCR {sn} saniyede bitmedi";
// any other failure of the run is Motor with its text. Standard error is captured (16 MiB at
// most) in place of a "stderr.txt" file; standard input is the null device.
Sonuc<surec::SurecSonucu, OcrHatasi> sure_sinirli_bekle(surec::Istek istek, std::uint64_t sn);

// Runs a prepared tesseract command with standard output discarded. Exit code 0 is success;
// any other (-1 for a child ended by a signal) is Motor "tesseract çıkış kodu {}: {}" with
// the trimmed standard error.
Sonuc<void, OcrHatasi> sureci_calistir(surec::Istek komut, std::uint64_t sn);

// Confidence 0..95 of a recognised text: the share of letters, digits, white space and
// ",.:;%/-()" among its characters in percent (rounded down), minus 10, plus 10 with at least
// six ASCII digits, at most 95.
std::uint8_t metin_guveni(std::string_view metin);

// The words of tesseract's TSV output: the rows of level 5 with a confidence of 0 or more and
// a text that is not blank, in order; a row with fewer than twelve columns is passed over.
// Lines are numbered from 0 in the order their (page, block, paragraph, line) first appears.
std::vector<OcrSozcugu> tsv_sozcukleri(std::string_view tsv);

// The number of Unicode letters and digits; an engine's text with fewer than eight is MetinYok.
std::size_t harf_rakam_sayisi(std::string_view metin);

}  // namespace tolva::ocr

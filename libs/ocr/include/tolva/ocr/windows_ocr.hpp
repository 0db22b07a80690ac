#pragma once
// The Windows OCR engine, reached through a PowerShell script of the agent's own that it
// writes into a work folder before every run. On Linux this engine runs when it is chosen and
// a `powershell` is on the search path (the tests put a fake one there).
//
// Blocking, like everything in ocr.hpp: call from the blocking pool only.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tolva/ocr/ocr.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ocr {

// The script "windows-ocr.ps1": ASCII with CR LF line ends, one parameter `$Yol` (the image's
// full path). It creates the engine of the user profile's languages, or writes "MOTOR_YOK" to
// its error stream and exits with code 3. When the child's TOLVA_OCR_KONUM is "1" it prints
// one compressed JSON entry per line {"satir", "kelimeler": [{"m", "x", "y", "g", "y2"}]}
// (control characters in texts become spaces, numbers to one decimal; one line gives a single
// object, no line no output); otherwise each line's text on an output line of its own.
std::string_view windows_ocr_betigi();

// OCR of one image with the Windows engine in text mode: the image path goes to the script
// unchanged. The result's `motor` is "windows-ocr". Errors: those of `powershell_calistir`, and
// MetinYok for a non-empty text with fewer than eight letters or digits. The work folder
// "ocr-metin" is removed on return.
Sonuc<OcrSonucu, OcrHatasi> windows_ocr_oku(const std::filesystem::path& goruntu);

// Runs `powershell -NoProfile -ExecutionPolicy Bypass -File {betik} -Yol {goruntu}` found
// through the search path, with TOLVA_OCR_KONUM=1 added when `konum` is set, under the limit
// of `sure_sinirli_bekle`. The exit code is not examined: a non-empty trimmed standard output
// is the result; an empty one is Motor with the trimmed standard error (which may be empty).
// Both streams are captured (16 MiB each at most) in place of "ps-stdout.txt" and
// "ps-stderr.txt". PowerShell missing: Motor with the start failure's text.
Sonuc<std::string, OcrHatasi> powershell_calistir(const std::filesystem::path& betik,
                                                  const std::filesystem::path& goruntu, bool konum,
                                                  std::uint64_t sn);

}  // namespace tolva::ocr

/*
 * Reads the text of an image with the OCR engine built into Windows, reached through a PowerShell
 * script that is kept here as a string. A reading opens a temporary folder, writes the script
 * there, runs it under a time limit and turns the printed text into a result with confidence and
 * duration. A failing step returns its error at once, and the later steps are not run. The script
 * has a second mode, chosen by an environment variable, that prints words and boxes as JSON;
 * powershell_calistir offers both modes, while windows_ocr_oku asks for plain text.
 */
#include "tolva/ocr/windows_ocr.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include "tolva/ortak/unicode.hpp"
#include "ic.hpp"

namespace fs = std::filesystem;

namespace tolva::ocr {

namespace {

// Kept with CR LF line ends as Windows PowerShell expects of a script file; ASCII only.
constexpr std::string_view betik =
    "param([Parameter(Mandatory = $true)][string]$Yol)\r\n"
    "# Windows OCR of one image for the Tolva agent: the recognised lines as text, or with\r\n"
    "# TOLVA_OCR_KONUM=1 every line with its words and their boxes as JSON.\r\n"
    "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8\r\n"
    "Add-Type -AssemblyName System.Runtime.WindowsRuntime\r\n"
    "$asTask = [System.WindowsRuntimeSystemExtensions].GetMethods() | Where-Object {\r\n"
    "    $_.Name -eq 'AsTask' -and $_.GetParameters().Count -eq 1 -and\r\n"
    "    $_.GetParameters()[0].ParameterType.Name -eq 'IAsyncOperation`1'\r\n"
    "} | Select-Object -First 1\r\n"
    "function Bekle($islem, [Type]$tur) {\r\n"
    "    $gorev = $asTask.MakeGenericMethod($tur).Invoke($null, @($islem))\r\n"
    "    $null = $gorev.Wait(-1)\r\n"
    "    $gorev.Result\r\n"
    "}\r\n"
    "$null = [Windows.Media.Ocr.OcrEngine, Windows.Foundation, ContentType = WindowsRuntime]\r\n"
    "$null = [Windows.Storage.StorageFile, Windows.Storage, ContentType = WindowsRuntime]\r\n"
    "$null = [Windows.Graphics.Imaging.BitmapDecoder, Windows.Graphics, ContentType = WindowsRuntime]\r\n"
    "$motor = [Windows.Media.Ocr.OcrEngine]::TryCreateFromUserProfileLanguages()\r\n"
    "if ($null -eq $motor) {\r\n"
    "    Write-Error -Message 'MOTOR_YOK' -ErrorAction Continue\r\n"
    "    exit 3\r\n"
    "}\r\n"
    "$ErrorActionPreference = 'Stop'\r\n"
    "$dosya = Bekle ([Windows.Storage.StorageFile]::GetFileFromPathAsync($Yol)) ([Windows.Storage.StorageFile])\r\n"
    "$akis = Bekle ($dosya.OpenAsync([Windows.Storage.FileAccessMode]::Read)) "
    "([Windows.Storage.Streams.IRandomAccessStream])\r\n"
    "$cozucu = Bekle ([Windows.Graphics.Imaging.BitmapDecoder]::CreateAsync($akis)) "
    "([Windows.Graphics.Imaging.BitmapDecoder])\r\n"
    "$bitmap = Bekle ($cozucu.GetSoftwareBitmapAsync()) ([Windows.Graphics.Imaging.SoftwareBitmap])\r\n"
    "$sonuc = Bekle ($motor.RecognizeAsync($bitmap)) ([Windows.Media.Ocr.OcrResult])\r\n"
    "function Temiz([string]$s) { [regex]::Replace($s, '[\\x00-\\x1F]', ' ') }\r\n"
    "if ($env:TOLVA_OCR_KONUM -eq '1') {\r\n"
    "    $sonuc.Lines | ForEach-Object {\r\n"
    "        [pscustomobject][ordered]@{\r\n"
    "            satir = Temiz $_.Text\r\n"
    "            kelimeler = @($_.Words | ForEach-Object {\r\n"
    "                $k = $_.BoundingRect\r\n"
    "                [pscustomobject][ordered]@{\r\n"
    "                    m = Temiz $_.Text\r\n"
    "                    x = [math]::Round($k.X, 1)\r\n"
    "                    y = [math]::Round($k.Y, 1)\r\n"
    "                    g = [math]::Round($k.Width, 1)\r\n"
    "                    y2 = [math]::Round($k.Height, 1)\r\n"
    "                }\r\n"
    "            })\r\n"
    "        }\r\n"
    "    } | ConvertTo-Json -Compress -Depth 4\r\n"
    "} else {\r\n"
    "    $sonuc.Lines | ForEach-Object { $_.Text }\r\n"
    "}\r\n";

}  // namespace

Sonuc<fs::path, OcrHatasi> ic::betik_yaz(const fs::path& klasor) {
    const fs::path betik_yolu = klasor / "windows-ocr.ps1";
    // Binary mode matters on Windows: text mode would turn the CR LF already in the script into CR
    // CR LF.
    std::ofstream f(betik_yolu, std::ios::binary | std::ios::trunc);
    if (f) f.write(betik.data(), static_cast<std::streamsize>(betik.size()));
    // Buffered bytes may only reach the disk on closing. Closing before the last check reports a
    // full disk here, while the destructor would drop the error.
    if (f) f.close();
    if (!f) return hata(OcrHatasi::motor(std::string("betik yazılamadı: ") + std::strerror(errno)));
    return betik_yolu;
}

// The view points at a constant, so it stays valid for the whole run of the program.
std::string_view windows_ocr_betigi() { return betik; }

Sonuc<std::string, OcrHatasi> powershell_calistir(const fs::path& betik_yolu, const fs::path& goruntu,
                                                  bool konum, std::uint64_t sn) {
    surec::Istek istek;
    istek.program = "powershell";
    // PowerShell hands whatever follows the script path to the script, so -Yol and the image must
    // come last and the options for PowerShell itself before -File. -NoProfile keeps a user's
    // profile from printing into the output that is read as text.
    istek.argumanlar = {"-NoProfile", "-ExecutionPolicy", "Bypass", "-File", betik_yolu.string(), "-Yol",
                        goruntu.string()};
    if (konum) istek.ek_ortam.emplace_back("TOLVA_OCR_KONUM", "1");
    istek.cikti = surec::Akis::yakala;
    istek.hata_cikti = surec::Akis::yakala;
    // The waits inside the script have no limit of their own, so this one is what ends a
    // recognition that hangs.
    auto r = sure_sinirli_bekle(std::move(istek), sn);
    if (!r) return hata(std::move(r).hata());
    std::string metin = ic::temiz_kirp(r->cikti);
    if (!metin.empty()) return metin;
    // With nothing on standard output, the error stream becomes the message, such as the script's
    // MOTOR_YOK when no engine can be created for the user's languages.
    return hata(OcrHatasi::motor(ic::temiz_kirp(r->hata_cikti)));
}

Sonuc<OcrSonucu, OcrHatasi> windows_ocr_oku(const fs::path& goruntu) {
    auto acilan = gecici_klasor_ac("ocr-metin");
    if (!acilan) return hata(std::move(acilan).hata());
    // Lives until the function returns, so the folder is held while PowerShell still needs the
    // script in it.
    GeciciKlasor klasor(*acilan);
    auto betik_yolu = ic::betik_yaz(klasor.yol());
    if (!betik_yolu) return hata(std::move(betik_yolu).hata());
    // Started after the script is written: the duration covers starting PowerShell and the
    // recognition, not the preparation.
    const auto baslangic = std::chrono::steady_clock::now();
    auto metin = powershell_calistir(*betik_yolu, goruntu, false, zaman_asimi_sn());
    if (!metin) return hata(std::move(metin).hata());
    // Seven letters and digits count as no text, eight are enough.
    if (harf_rakam_sayisi(*metin) < 8) return hata(OcrHatasi::metin_yok());
    OcrSonucu s;
    // The confidence must be worked out before the next line moves the text away.
    s.guven = metin_guveni(*metin);
    s.metin = std::move(*metin);
    s.motor = "windows-ocr";
    s.sure_ms = ic::gecen_ms(baslangic);
    return s;
}

}  // namespace tolva::ocr

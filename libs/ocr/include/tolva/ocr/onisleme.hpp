#pragma once
// Preparing an image for field OCR: grey, then (as the settings ask) contrast stretch, skew
// correction, scaling and thresholding, always in that order, each step on the output of the
// one before. Pure computation on the caller's thread plus one file write; no shared state.
// Whole-image OCR (ocr.hpp) does not use it.
#include <cstdint>
#include <filesystem>
#include <span>

#include "tolva/ocr/goruntu.hpp"
#include "tolva/ocr/ocr.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ocr::onisleme {

enum class Esikleme : std::uint8_t { Yok = 0, Otsu = 1, Uyarlamali = 2 };
enum class Olcek : std::uint8_t { Yok = 0, Standart = 1, Icerik = 2 };

struct OnIslemeAyari {
    bool kontrast = false;
    bool egim = false;
    Esikleme esikleme = Esikleme::Yok;
    Olcek olcek = Olcek::Standart;
    friend bool operator==(const OnIslemeAyari&, const OnIslemeAyari&) = default;
};

// Decodes the image (`goruntu_coz`: a declared size above 100 million pixels is refused before
// decoding), runs `hazirla` and writes "on-isleme.png" into `klasor`; gives that file's path.
// Errors: Bicim from decoding or encoding.
Sonuc<std::filesystem::path, OcrHatasi> goruntuyu_hazirla(const std::filesystem::path& goruntu,
                                                          const OnIslemeAyari& ayar,
                                                          const std::filesystem::path& klasor);

// The steps of `goruntuyu_hazirla` on a grey image in memory.
GriGoruntu hazirla(GriGoruntu g, const OnIslemeAyari& ayar);

// Otsu's threshold: dark pixels are those at most this level; 128 for no pixels.
std::uint8_t otsu_esigi(std::span<const std::uint8_t> pikseller);

struct Nokta {
    float x, y;
};
// Score of a skew angle in degrees: the dark points projected across the angle into `bolme`
// bins shifted by `kayma`; the sum of squared bin counts. Straight lines score high.
double egim_puani(std::span<const Nokta> noktalar, float aci, std::int32_t bolme, float kayma);

// The single steps, each leaving the image unchanged where its guard says so.
// Stretches the levels between the 1st and 99th percentile to 0..255, unless they lie
// within 8 levels of each other.
void kontrast_uzat(GriGoruntu& g);
// The skew angle in degrees that `egimi_duzelt` turns back: 0 with fewer than 200 dark
// sampled points; a coarse search over ±3° in 0.25° steps, then a fine one in 0.05° steps.
float egim_acisi(const GriGoruntu& g);
// Rotates by the found angle about the centre (bilinear, white outside) unless it is below
// 0.02° in magnitude.
void egimi_duzelt(GriGoruntu& g);
// The scaling factor: 1, 2 for a smaller side below 1200 pixels (standard), or by the median
// height of the text lines (by content: up to 3, the longer side at most 9000 pixels).
double olcek_katsayisi(const GriGoruntu& g, Olcek olcek);
// Scales by the factor with Lanczos3 unless it is within 0.01 of 1 or the new size would pass
// `en_cok_piksel`.
void olcekle(GriGoruntu& g, Olcek olcek);
// Resamples to the given size with a separable Lanczos filter of radius 3.
GriGoruntu lanczos3(const GriGoruntu& g, std::uint32_t yeni_g, std::uint32_t yeni_y);
// The window radius of the adaptive threshold: min(W, H) / 40, at least 8 (below 9 it is 8).
std::uint32_t uyarlamali_yaricap(std::uint32_t g, std::uint32_t y);
void esikle(GriGoruntu& g, Esikleme esikleme);

}  // namespace tolva::ocr::onisleme

#pragma once
// 8-bit grey images and the image files behind them: decoding (JPEG, PNG, TIFF, WebP, BMP,
// recognised by content) and PNG encoding go through Leptonica; the pixels are ours.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "tolva/ocr/ocr.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ocr {

// Row-major, 0 black and 255 white; pixel (x, y) is p[y * g + x].
struct GriGoruntu {
    std::uint32_t g = 0;  // width
    std::uint32_t y = 0;  // height
    std::vector<std::uint8_t> p;

    GriGoruntu() = default;
    GriGoruntu(std::uint32_t genislik, std::uint32_t yukseklik, std::uint8_t dolgu = 255)
        : g(genislik), y(yukseklik), p(std::size_t{genislik} * yukseklik, dolgu) {}
    std::uint8_t& at(std::uint32_t x, std::uint32_t sy) { return p[std::size_t{sy} * g + x]; }
    std::uint8_t at(std::uint32_t x, std::uint32_t sy) const { return p[std::size_t{sy} * g + x]; }
    friend bool operator==(const GriGoruntu&, const GriGoruntu&) = default;
};

// Most pixels an image may declare, or be scaled to.
inline constexpr std::uint64_t en_cok_piksel = 100'000'000;

// Reads the file and decodes it to grey by the BT.709 weights (0.2126 red, 0.7152 green,
// 0.0722 blue, rounded to the nearest level; alpha dropped). The declared size is read from
// the header first: above `en_cok_piksel` it is Bicim "görüntü çok büyük ({g}×{y} piksel)"
// without decoding. An unreadable file, another format or a broken image is Bicim too.
Sonuc<GriGoruntu, OcrHatasi> goruntu_coz(const std::filesystem::path& dosya);

// The pixels the file's header declares (width × height), without decoding; Bicim as
// `goruntu_coz` gives it for a file it could not begin to decode.
Sonuc<std::uint64_t, OcrHatasi> beyan_edilen_piksel(const std::filesystem::path& dosya);

// Writes the image as a PNG whose pixels are RGB triples of three equal values; a failure is
// Bicim with the reason.
Sonuc<void, OcrHatasi> png_yaz(const GriGoruntu& goruntu, const std::filesystem::path& dosya);

}  // namespace tolva::ocr

/*
 * Turns image files into 8-bit grey pixels and grey pixels into PNG files, using Leptonica for the
 * formats. Both readers load the whole file into memory and pass it through the same header check,
 * which yields the declared size without decoding the pixels. The decoder compares that size with
 * the pixel cap before it decodes and compares the real size again afterwards. Failures come back
 * as Bicim errors with a text of their own. Each public function silences Leptonica before its
 * first call into it.
 */
#include "tolva/ocr/goruntu.hpp"

#include <leptonica/allheaders.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include <fmt/format.h>

namespace tolva::ocr {

namespace {

// Leptonica reports through stderr; the agent's console must not fill with its lines, and the
// callers get our own texts instead.
void leptonica_sustur() {
    // The severity is a process-wide setting and OCR jobs may run on several threads, so it is set
    // exactly once.
    static std::once_flag bir_kez;
    std::call_once(bir_kez, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

// `pixDestroy` wants the address of a pointer so that it can null it; here that is only the
// deleter's own copy.
struct PixSil {
    void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixSil>;

std::string sistem_hatasi(int no) { return std::strerror(no); }

// An empty file is no error here; it gives an empty string, which the length check in `baslik_oku`
// refuses.
Sonuc<std::string, OcrHatasi> dosya_oku(const std::filesystem::path& dosya) {
    std::ifstream f(dosya, std::ios::binary);
    if (!f) return hata(OcrHatasi::bicim("dosya açılamadı: " + sistem_hatasi(errno)));
    std::string veri((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) return hata(OcrHatasi::bicim("dosya okunamadı: " + sistem_hatasi(errno)));
    return veri;
}

// Reads four bytes, lowest first, whatever the byte order of the machine. The caller must make
// sure that `i + 3` lies inside the data. The cast through unsigned char keeps bytes from 0x80 up
// from being sign-extended over the others.
std::uint32_t le32(const std::string& v, std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(v[i])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(v[i + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(v[i + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(v[i + 3])) << 24;
}

// The declared width and height. Leptonica's header reader decodes a BMP whole, so its two
// fields are read here (a negative height means top-down rows).
Sonuc<std::pair<std::uint64_t, std::uint64_t>, OcrHatasi> beyan_edilen_boyut(const std::string& veri,
                                                                            int bicim) {
    const auto* d = reinterpret_cast<const l_uint8*>(veri.data());
    if (bicim == IFF_BMP) {
        // The height field occupies bytes 22 to 25, so 26 bytes are the least that both reads
        // below need.
        if (veri.size() < 26) return hata(OcrHatasi::bicim("BMP başlığı eksik"));
        auto g = static_cast<std::int32_t>(le32(veri, 18));
        auto y = static_cast<std::int32_t>(le32(veri, 22));
        // The absolute value is taken in 64 bits because -2147483648 has no positive counterpart
        // in 32. A height of -600 becomes 600.
        return std::pair{static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(g))),
                         static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(y)))};
    }
    l_int32 f = 0, g = 0, y = 0, bps = 0, spp = 0, renk = 0;
    // Sizes of zero or less are refused before the cast, which would turn a negative one into a
    // huge unsigned number.
    if (pixReadHeaderMem(d, veri.size(), &f, &g, &y, &bps, &spp, &renk) != 0 || g <= 0 || y <= 0)
        return hata(OcrHatasi::bicim("görüntü başlığı okunamadı"));
    return std::pair{static_cast<std::uint64_t>(g), static_cast<std::uint64_t>(y)};
}

// Leptonica recognises more formats than these; the rest are refused by name before any header is
// parsed.
bool desteklenir(int bicim) {
    return bicim == IFF_BMP || bicim == IFF_JFIF_JPEG || bicim == IFF_PNG || bicim == IFF_WEBP ||
           L_FORMAT_IS_TIFF(bicim);
}

// The file's format and declared size, checked as far as the header allows.
Sonuc<std::pair<std::uint64_t, std::uint64_t>, OcrHatasi> baslik_oku(const std::string& veri) {
    // The format detection takes a bare pointer without a length and looks at up to 12 leading
    // bytes, so shorter data must not reach it.
    if (veri.size() < 12) return hata(OcrHatasi::bicim("tanınmayan görüntü biçimi"));
    const auto* d = reinterpret_cast<const l_uint8*>(veri.data());
    l_int32 bicim = IFF_UNKNOWN;
    if (findFileFormatBuffer(d, &bicim) != 0 || bicim == IFF_UNKNOWN)
        return hata(OcrHatasi::bicim("tanınmayan görüntü biçimi"));
    if (!desteklenir(bicim)) return hata(OcrHatasi::bicim("desteklenmeyen görüntü biçimi"));
    auto boyut = beyan_edilen_boyut(veri, bicim);
    if (!boyut) return hata(std::move(boyut).hata());
    // Only a BMP can get here with a zero side, since the other formats are already refused for it
    // in `beyan_edilen_boyut`.
    if (boyut->first == 0 || boyut->second == 0) return hata(OcrHatasi::bicim("görüntü boş"));
    return *boyut;
}

}  // namespace

// Reports the size even when it is above the cap; the comparison is left to the caller, as
// `ocr_payi_al` does. The product can't overflow: each side is at most 2^31, so it stays within
// 2^62.
Sonuc<std::uint64_t, OcrHatasi> beyan_edilen_piksel(const std::filesystem::path& dosya) {
    leptonica_sustur();
    auto veri = dosya_oku(dosya);
    if (!veri) return hata(std::move(veri).hata());
    auto boyut = baslik_oku(*veri);
    if (!boyut) return hata(std::move(boyut).hata());
    return boyut->first * boyut->second;
}

// The steps go from cheap to costly: header, cap, decoding, then conversion to grey. The declared
// size has to be checked before `pixReadMem`, because decoding is what allocates memory for the
// pixels.
Sonuc<GriGoruntu, OcrHatasi> goruntu_coz(const std::filesystem::path& dosya) {
    leptonica_sustur();
    auto veri = dosya_oku(dosya);
    if (!veri) return hata(std::move(veri).hata());
    auto boyut = baslik_oku(*veri);
    if (!boyut) return hata(std::move(boyut).hata());
    auto [bg, by] = *boyut;
    const auto* d = reinterpret_cast<const l_uint8*>(veri->data());
    if (bg * by > en_cok_piksel)
        return hata(OcrHatasi::bicim(fmt::format("görüntü çok büyük ({}×{} piksel)", bg, by)));

    PixPtr pix(pixReadMem(d, veri->size()));
    if (!pix) return hata(OcrHatasi::bicim("görüntü çözülemedi"));
    // The header may lie about the size; the decoded image is what counts.
    if (static_cast<std::uint64_t>(pixGetWidth(pix.get())) * static_cast<std::uint64_t>(pixGetHeight(pix.get())) > en_cok_piksel)
        return hata(OcrHatasi::bicim(fmt::format("görüntü çok büyük ({}×{} piksel)", pixGetWidth(pix.get()),
                                                 pixGetHeight(pix.get()))));
    // Brings palette, black-and-white, grey and colour images to one layout of 32 bits per pixel,
    // so that the loop below needs a single case.
    PixPtr renkli(pixConvertTo32(pix.get()));
    if (!renkli) return hata(OcrHatasi::bicim("görüntü çözülemedi"));
    // The decoded image is no longer needed and is released before the grey buffer is allocated,
    // which lowers the peak memory.
    pix.reset();

    GriGoruntu gri(static_cast<std::uint32_t>(pixGetWidth(renkli.get())),
                   static_cast<std::uint32_t>(pixGetHeight(renkli.get())));
    const l_uint32* veri32 = pixGetData(renkli.get());
    const l_int32 satir = pixGetWpl(renkli.get());
    for (std::uint32_t sy = 0; sy < gri.y; ++sy) {
        // The row step comes from Leptonica in 32-bit words, while the grey rows are packed with
        // exactly `g` bytes each.
        const l_uint32* s = veri32 + std::size_t(sy) * satir;
        std::uint8_t* h = gri.p.data() + std::size_t(sy) * gri.g;
        for (std::uint32_t x = 0; x < gri.g; ++x) {
            l_uint32 v = s[x];
            float r = float((v >> L_RED_SHIFT) & 0xff), gg = float((v >> L_GREEN_SHIFT) & 0xff),
                  b = float((v >> L_BLUE_SHIFT) & 0xff);
            // Weighted brightness with 0.5 added, so that the cast rounds instead of cutting off:
            // pure red gives 54.2 + 0.5 and ends as 54. White reaches 255.5, which the next line
            // caps at 255.
            float l = 0.2126f * r + 0.7152f * gg + 0.0722f * b + 0.5f;
            h[x] = static_cast<std::uint8_t>(l >= 255.0f ? 255.0f : l);
        }
    }
    return gri;
}

// Writes the grey level into all three colour channels, encodes the PNG in memory and then writes
// it out in one go, replacing an existing file. A failed write can leave a partial file behind.
Sonuc<void, OcrHatasi> png_yaz(const GriGoruntu& goruntu, const std::filesystem::path& dosya) {
    leptonica_sustur();
    // Leptonica can't create an image with a zero side; without this check the caller would get
    // the out-of-memory text instead.
    if (goruntu.g == 0 || goruntu.y == 0) return hata(OcrHatasi::bicim("boş görüntü yazılamaz"));
    PixPtr pix(pixCreate(static_cast<l_int32>(goruntu.g), static_cast<l_int32>(goruntu.y), 32));
    if (!pix) return hata(OcrHatasi::bicim("PNG için bellek ayrılamadı"));
    // Three samples per pixel mean colour without an alpha channel in the PNG.
    pixSetSpp(pix.get(), 3);
    l_uint32* veri32 = pixGetData(pix.get());
    const l_int32 satir = pixGetWpl(pix.get());
    for (std::uint32_t sy = 0; sy < goruntu.y; ++sy) {
        l_uint32* h = veri32 + std::size_t(sy) * satir;
        const std::uint8_t* s = goruntu.p.data() + std::size_t(sy) * goruntu.g;
        for (std::uint32_t x = 0; x < goruntu.g; ++x) {
            // Widened to 32 unsigned bits before shifting; a plain byte would be promoted to a
            // signed int, which a shift into the top byte could overflow.
            l_uint32 v = s[x];
            h[x] = (v << L_RED_SHIFT) | (v << L_GREEN_SHIFT) | (v << L_BLUE_SHIFT);
        }
    }
    // Fast deflate: the file lives only until the engine has read it.
    pixSetZlibCompression(pix.get(), 1);
    l_uint8* bayt = nullptr;
    size_t uzunluk = 0;
    if (pixWriteMemPng(&bayt, &uzunluk, pix.get(), 0.0f) != 0 || !bayt)
        return hata(OcrHatasi::bicim("PNG kodlanamadı"));
    // The buffer comes from Leptonica's allocator and must go back through `lept_free`. The guard
    // is set up before the stream is opened, so the error returns below free it too.
    std::unique_ptr<l_uint8, decltype(&lept_free)> tut(bayt, &lept_free);
    std::ofstream f(dosya, std::ios::binary | std::ios::trunc);
    if (!f) return hata(OcrHatasi::bicim("PNG yazılamadı: " + sistem_hatasi(errno)));
    f.write(reinterpret_cast<const char*>(bayt), static_cast<std::streamsize>(uzunluk));
    // Closing flushes what is still buffered, so a full disk shows up in the check that follows;
    // left to the destructor, that failure would go unnoticed.
    f.close();
    if (!f) return hata(OcrHatasi::bicim("PNG yazılamadı: " + sistem_hatasi(errno)));
    return Tamam{};
}

}  // namespace tolva::ocr

#pragma once
// The fixture drawer's page: lines of text drawn with FreeType onto a grey page, turned,
// blurred or speckled, and written as PNG by Leptonica. Used by the drawer of the committed test
// images and by the reading-quality benchmark, which draws its set at run time.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tolva::ocr::cizim {

struct Sayfa {
    int g, y;
    std::vector<float> murekkep;  // 0 paper .. 1 full ink
};

// UTF-8 to code points; the texts drawn are valid.
inline std::u32string cozumle(const std::string& s) {
    std::u32string c;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char b = s[i];
        char32_t k;
        int n;
        if (b < 0x80) { k = b; n = 1; }
        else if (b < 0xE0) { k = b & 0x1F; n = 2; }
        else if (b < 0xF0) { k = b & 0x0F; n = 3; }
        else { k = b & 0x07; n = 4; }
        for (int j = 1; j < n; ++j) k = (k << 6) | (s[i + j] & 0x3F);
        c.push_back(k);
        i += n;
    }
    return c;
}

inline void yaz(FT_Face yuz, Sayfa& s, int x, int taban, const std::string& metin) {
    for (char32_t k : cozumle(metin)) {
        if (FT_Load_Char(yuz, k, FT_LOAD_RENDER)) continue;
        FT_GlyphSlot gl = yuz->glyph;
        for (unsigned r = 0; r < gl->bitmap.rows; ++r)
            for (unsigned c = 0; c < gl->bitmap.width; ++c) {
                int px = x + gl->bitmap_left + int(c), py = taban - gl->bitmap_top + int(r);
                if (px < 0 || py < 0 || px >= s.g || py >= s.y) continue;
                float v = gl->bitmap.buffer[r * gl->bitmap.pitch + c] / 255.0f;
                float& m = s.murekkep[py * s.g + px];
                m = std::max(m, v);
            }
        x += int(gl->advance.x >> 6);
    }
}

// Bilinear sample of the ink at a source position; paper outside.
inline float ornek(const Sayfa& s, float x, float y) {
    if (x < 0 || y < 0 || x >= s.g - 1 || y >= s.y - 1) return 0;
    int x0 = int(x), y0 = int(y);
    float fx = x - x0, fy = y - y0;
    auto p = [&](int a, int b) { return s.murekkep[b * s.g + a]; };
    return (p(x0, y0) * (1 - fx) + p(x0 + 1, y0) * fx) * (1 - fy) +
           (p(x0, y0 + 1) * (1 - fx) + p(x0 + 1, y0 + 1) * fx) * fy;
}

// Turns the page about its centre so that lines fall to the right by `derece`.
inline Sayfa dondur(const Sayfa& s, double derece) {
    Sayfa d{s.g, s.y, std::vector<float>(s.murekkep.size(), 0)};
    double r = derece * M_PI / 180.0, c = std::cos(r), n = std::sin(r);
    double cx = s.g / 2.0, cy = s.y / 2.0;
    for (int y = 0; y < s.y; ++y)
        for (int x = 0; x < s.g; ++x) {
            double dx = x - cx, dy = y - cy;
            d.murekkep[y * s.g + x] = ornek(s, float(c * dx + n * dy + cx), float(-n * dx + c * dy + cy));
        }
    return d;
}

// A 3×3 box blur, `kez` times.
inline Sayfa bulaniklastir(Sayfa s, int kez) {
    for (int k = 0; k < kez; ++k) {
        Sayfa d{s.g, s.y, std::vector<float>(s.murekkep.size(), 0)};
        for (int y = 0; y < s.y; ++y)
            for (int x = 0; x < s.g; ++x) {
                float t = 0;
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int a = x + dx, b = y + dy;
                        if (a < 0 || b < 0 || a >= s.g || b >= s.y) continue;
                        t += s.murekkep[b * s.g + a];
                        ++n;
                    }
                d.murekkep[y * s.g + x] = t / float(n);
            }
        s = std::move(d);
    }
    return s;
}

// Speckles: every pixel moved by a normal draw of deviation `sapma` (of full ink), seeded.
inline Sayfa gurultu_ekle(Sayfa s, float sapma, unsigned tohum) {
    std::mt19937 r(tohum);
    std::normal_distribution<float> n(0.0f, sapma);
    for (float& m : s.murekkep) m = std::clamp(m + n(r), 0.0f, 1.0f);
    return s;
}

// Lines `aralik` pixels apart on a page of the given width (the font size is the face's).
inline Sayfa sayfa(FT_Face yuz, const std::vector<std::string>& satirlar, int genislik, int aralik = 30) {
    Sayfa s{genislik, 40 + aralik * int(satirlar.size()) + 30, {}};
    s.murekkep.assign(std::size_t(s.g) * s.y, 0.0f);
    int taban = 50;
    for (const auto& satir : satirlar) {
        yaz(yuz, s, 24, taban, satir);
        taban += aralik;
    }
    return s;
}

inline bool png_kaydet(const Sayfa& s, int kagit, int murekkep, const std::string& yol) {
    PIX* pix = pixCreate(s.g, s.y, 8);
    for (int y = 0; y < s.y; ++y)
        for (int x = 0; x < s.g; ++x) {
            float m = s.murekkep[y * s.g + x];
            pixSetPixel(pix, x, y, l_uint32(std::lround(kagit + (murekkep - kagit) * m)));
        }
    bool tamam = pixWrite(yol.c_str(), pix, IFF_PNG) == 0;
    pixDestroy(&pix);
    return tamam;
}

}  // namespace tolva::ocr::cizim

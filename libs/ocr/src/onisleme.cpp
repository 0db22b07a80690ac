/*
 * Prepares a page image for OCR by stretching contrast, straightening tilt, enlarging and turning
 * it to black and white. hazirla runs these steps in a fixed order on one grey image, each working
 * on the result of the step before, and the settings can switch them off. Dark means at or below
 * the Otsu threshold, which the tilt measure, the content scale and the Otsu binarisation each
 * work out again from the pixels as they then stand. goruntuyu_hazirla wraps the chain with
 * decoding and PNG writing, and no state is kept between calls.
 */
#include "tolva/ocr/onisleme.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace fs = std::filesystem;

namespace tolva::ocr::onisleme {

namespace {

constexpr float derece_radyan = 0.017453292f;

std::uint8_t kirp_bayt(float v) {
    // Written as a negation so that NaN gives 0 too; converting NaN to an integer is undefined.
    // The fraction is cut off, not rounded.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(v);
}

// Lanczos kernel of radius 3.
double lanczos(double x) {
    x = std::abs(x);
    // The limit at zero is 1, while the formula below would divide zero by zero.
    if (x < 1e-9) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// One output position's source taps and normalised weights along an axis.
struct Agirliklar {
    std::vector<std::uint32_t> ilk;   // first tap per output index
    std::vector<std::uint32_t> adet;  // taps per output index
    std::vector<float> w;             // `genislik` weights per output index
    std::uint32_t genislik = 0;
};

// Both lengths must be above zero, which lanczos3 checks first. Going from 100 to 50 gives oran
// 0.5, yayilma 2, destek 6 and a genislik of 13; doubling gives destek 3 and a genislik of 7.
Agirliklar agirliklar(std::uint32_t kaynak, std::uint32_t hedef) {
    Agirliklar a;
    const double oran = double(hedef) / double(kaynak);
    // Shrinking widens the kernel so that every source pixel is seen.
    const double yayilma = oran < 1.0 ? 1.0 / oran : 1.0;
    const double destek = 3.0 * yayilma;
    a.genislik = static_cast<std::uint32_t>(std::ceil(destek)) * 2 + 1;
    a.ilk.resize(hedef);
    a.adet.resize(hedef);
    a.w.assign(std::size_t(hedef) * a.genislik, 0.0f);
    for (std::uint32_t i = 0; i < hedef; ++i) {
        // Maps pixel centres, not corners, so the image does not shift. When doubling, output 0
        // lies at 0.5 / 2 - 0.5 = -0.25 in the source.
        const double merkez = (i + 0.5) / oran - 0.5;
        auto bas = static_cast<std::int64_t>(std::ceil(merkez - destek));
        auto son = static_cast<std::int64_t>(std::floor(merkez + destek));
        // Taps outside the source are dropped: for the centre -0.25 with destek 3, the range -3 to
        // 2 becomes 0 to 2, three taps.
        bas = std::max<std::int64_t>(bas, 0);
        son = std::min<std::int64_t>(son, std::int64_t(kaynak) - 1);
        if (son - bas + 1 > std::int64_t(a.genislik)) son = bas + a.genislik - 1;
        double toplam = 0;
        float* w = &a.w[std::size_t(i) * a.genislik];
        for (std::int64_t k = bas; k <= son; ++k) {
            double d = lanczos((double(k) - merkez) / yayilma);
            w[k - bas] = float(d);
            toplam += d;
        }
        // Taps cut off at the border are made up for by normalising the rest.
        if (toplam != 0)
            for (std::int64_t k = bas; k <= son; ++k) w[k - bas] = float(w[k - bas] / toplam);
        a.ilk[i] = static_cast<std::uint32_t>(bas);
        a.adet[i] = static_cast<std::uint32_t>(son - bas + 1);
    }
    return a;
}

std::uint8_t yuvarla_bayt(float v) {
    // Adding a half before the cut rounds to the nearest value, unlike kirp_bayt.
    v += 0.5f;
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(v);
}

}  // namespace

// Tries each level t as a split into "at or below" and "above" and keeps the one with the largest
// variance between the two groups. Half the pixels at 10 and half at 200 give 10, the first of
// many equal splits. An empty or single-valued image gives 128.
std::uint8_t otsu_esigi(std::span<const std::uint8_t> pikseller) {
    if (pikseller.empty()) return 128;
    std::array<std::uint64_t, 256> h{};
    for (std::uint8_t p : pikseller) ++h[p];
    const double n = double(pikseller.size());
    double s = 0;
    for (int i = 0; i < 256; ++i) s += double(i) * double(h[i]);
    int esik = 128;
    double en_iyi = 0, wb = 0, sb = 0;
    for (int t = 0; t < 256; ++t) {
        wb += double(h[t]);
        // No pixel lies at or below t yet, so the group has no mean to compute.
        if (wb == 0) continue;
        const double wf = n - wb;
        // The upper group is empty from here on, and its mean would divide by zero.
        if (wf == 0) break;
        sb += double(t) * double(h[t]);
        const double mb = sb / wb, mf = (s - sb) / wf;
        const double ara = (mb - mf) * (mb - mf) * wb * wf;
        if (ara > en_iyi) {
            en_iyi = ara;
            esik = t;
        }
    }
    return static_cast<std::uint8_t>(esik);
}

// Drops each dark point into the bin of its row as seen at this angle and sums the squares. The
// sum grows when points gather in few rows, as text lines do at the right angle: bins of 5 and 5
// give 50, bins of 10 and 0 give 100.
double egim_puani(std::span<const Nokta> noktalar, float aci, std::int32_t bolme, float kayma) {
    if (bolme <= 0) return 0;
    std::vector<std::uint32_t> kutular(static_cast<std::size_t>(bolme), 0);
    const float r = aci * derece_radyan;
    const float c = std::cos(r), s = std::sin(r);
    for (const Nokta& n : noktalar) {
        float v = n.y * c - n.x * s + kayma;
        // The cast cuts towards zero, so -0.4 would otherwise land in bin 0.
        if (v < 0.0f) continue;
        auto k = static_cast<std::int64_t>(v);
        if (k < bolme) ++kutular[static_cast<std::size_t>(k)];
    }
    double toplam = 0;
    for (std::uint32_t k : kutular) toplam += double(k) * double(k);
    return toplam;
}

void kontrast_uzat(GriGoruntu& g) {
    const std::uint64_t n = g.p.size();
    if (n == 0) return;
    // One percent of the pixels may lie beyond each end, so a few extreme ones do not set the
    // range.
    const std::uint64_t q = n / 100;
    std::array<std::uint64_t, 256> h{};
    for (std::uint8_t p : g.p) ++h[p];
    int lo = -1, hi = -1;
    std::uint64_t birikim = 0;
    for (int i = 0; i < 256; ++i) {
        birikim += h[i];
        if (lo < 0 && birikim > q) lo = i;
        if (hi < 0 && birikim >= n - q) hi = i;
    }
    if (lo < 0) lo = 0;
    if (hi < 0) hi = 255;
    // With levels this close the page is almost plain, and stretching would mostly enlarge noise.
    if (hi <= std::min(lo + 8, 255)) return;
    const float aralik = float(hi - lo);
    std::array<std::uint8_t, 256> tablo{};
    // With lo 50 and hi 200, level 125 becomes 127; levels below 50 end at 0 and those above 200
    // at 255.
    for (int p = 0; p < 256; ++p) tablo[p] = kirp_bayt((float(p - lo) / aralik) * 255.0f);
    for (std::uint8_t& p : g.p) p = tablo[p];
}

float egim_acisi(const GriGoruntu& g) {
    const std::uint8_t t = otsu_esigi(g.p);
    // Thins out wide images to save work: a width of 2480 gives a step of 2, so 1240 columns are
    // looked at.
    const std::uint32_t adim = std::max<std::uint32_t>(g.g / 900, 1);
    std::vector<Nokta> noktalar;
    float en_x = 0, en_y = 0;
    for (std::uint32_t y = 0; y < g.y; y += adim)
        for (std::uint32_t x = 0; x < g.g; x += adim)
            if (g.at(x, y) <= t) {
                Nokta n{float(x / adim), float(y / adim)};
                en_x = std::max(en_x, n.x);
                en_y = std::max(en_y, n.y);
                noktalar.push_back(n);
            }
    // Too few dark points give no dependable angle, so the page counts as straight.
    if (noktalar.size() < 200) return 0.0f;
    // The search reaches 3.25 degrees, where a point moves by about 0.057 of its x. The shift of
    // 0.06 keeps points from going negative, and 0.12 leaves the same room at both ends.
    const auto bolme = static_cast<std::int32_t>(0.12f * en_x + en_y + 4.0f);
    const float kayma = 0.06f * en_x;

    double en_iyi = egim_puani(noktalar, 0.0f, bolme, kayma);
    float kaba = 0.0f;
    for (float a = -3.0f; a <= 3.001f; a += 0.25f) {
        double p = egim_puani(noktalar, a, bolme, kayma);
        // A coarse angle must beat the best so far by 0.05 percent, so near ties stay with zero or
        // the earlier angle.
        if (p > en_iyi * 1.0005) {
            kaba = a;
            en_iyi = p;
        }
    }
    float ince = kaba;
    // Refines around the coarse winner in steps of 0.05; the extra 0.001 in the bound absorbs the
    // rounding error of repeated addition.
    for (float a = kaba - 0.25f; a <= kaba + 0.251f; a += 0.05f) {
        double p = egim_puani(noktalar, a, bolme, kayma);
        if (p > en_iyi) {
            ince = a;
            en_iyi = p;
        }
    }
    return ince;
}

void egimi_duzelt(GriGoruntu& g) {
    const float aci = egim_acisi(g);
    // A tilt this small is not worth the softening that resampling brings.
    if (std::abs(aci) < 0.02f) return;
    const float phi = -aci * derece_radyan;
    const float c = std::cos(phi), n = std::sin(phi);
    const float cx = float(g.g) * 0.5f, cy = float(g.y) * 0.5f;
    const float sinir_x = float(g.g) - 1.0f, sinir_y = float(g.y) - 1.0f;
    // The size stays the same, and output pixels whose source falls outside the page keep this
    // white.
    GriGoruntu cikti(g.g, g.y, 255);
    for (std::uint32_t y = 0; y < g.y; ++y) {
        const float dy = float(y) - cy;
        for (std::uint32_t x = 0; x < g.g; ++x) {
            const float dx = float(x) - cx;
            // Works backwards from the output pixel to its source position, so the result has no
            // holes.
            const float sx = c * dx + n * dy + cx;
            const float sy = c * dy - n * dx + cy;
            // The blend below reads x0 + 1 and y0 + 1, so positions from the last column or row
            // onwards are refused.
            if (sx < 0.0f || sy < 0.0f || sx >= sinir_x || sy >= sinir_y) continue;
            const auto x0 = static_cast<std::uint32_t>(sx), y0 = static_cast<std::uint32_t>(sy);
            const float fx = sx - float(x0), fy = sy - float(y0);
            const float ust = float(g.at(x0, y0)) * (1 - fx) + float(g.at(x0 + 1, y0)) * fx;
            const float alt = float(g.at(x0, y0 + 1)) * (1 - fx) + float(g.at(x0 + 1, y0 + 1)) * fx;
            cikti.at(x, y) = kirp_bayt(ust * (1 - fy) + alt * fy);
        }
    }
    g = std::move(cikti);
}

double olcek_katsayisi(const GriGoruntu& g, Olcek olcek) {
    switch (olcek) {
        case Olcek::Yok: return 1.0;
        case Olcek::Standart: return std::min(g.g, g.y) < 1200 ? 2.0 : 1.0;
        case Olcek::Icerik: break;
    }
    const std::uint8_t t = otsu_esigi(g.p);
    // A row counts as text from one dark pixel per 400 of width, so at 2400 wide it needs 6.
    const std::uint32_t en_az = std::max<std::uint32_t>(g.g / 400, 1);
    std::vector<std::uint32_t> kosular;
    std::uint32_t kosu = 0;
    for (std::uint32_t y = 0; y < g.y; ++y) {
        const std::uint8_t* s = g.p.data() + std::size_t(y) * g.g;
        std::uint32_t koyu = 0;
        for (std::uint32_t x = 0; x < g.g; ++x) koyu += s[x] <= t;
        if (koyu >= en_az) {
            ++kosu;
        } else {
            // Runs of up to three rows are taken as specks or thin rules and do not enter the
            // median.
            if (kosu > 3) kosular.push_back(kosu);
            kosu = 0;
        }
    }
    // A run that touches the bottom edge has no light row after it to close it.
    if (kosu > 3) kosular.push_back(kosu);
    if (kosular.size() < 3) return 1.0;
    std::sort(kosular.begin(), kosular.end());
    const double m = kosular[kosular.size() / 2];
    const double uzun = std::max<double>({double(g.g), double(g.y), 1.0});
    // Aims at a median run of 34 rows. A median of 17 asks for 2; a longest side of 6000 limits
    // that to 1.5, and one of 12000 would give 0.75, which is raised to 1, so this never shrinks.
    return std::max(std::min(std::clamp(34.0 / m, 1.0, 3.0), 9000.0 / uzun), 1.0);
}

GriGoruntu lanczos3(const GriGoruntu& g, std::uint32_t yeni_g, std::uint32_t yeni_y) {
    // A zero length would lead to a division by zero in agirliklar.
    if (g.g == 0 || g.y == 0 || yeni_g == 0 || yeni_y == 0) return GriGoruntu(yeni_g, yeni_y);
    // Rows first into an 8-bit image of the new width, then columns.
    const Agirliklar ya = agirliklar(g.g, yeni_g);
    GriGoruntu ara(yeni_g, g.y);
    for (std::uint32_t y = 0; y < g.y; ++y) {
        const std::uint8_t* s = g.p.data() + std::size_t(y) * g.g;
        std::uint8_t* h = ara.p.data() + std::size_t(y) * yeni_g;
        for (std::uint32_t x = 0; x < yeni_g; ++x) {
            const float* w = &ya.w[std::size_t(x) * ya.genislik];
            const std::uint8_t* k = s + ya.ilk[x];
            float t = 0;
            for (std::uint32_t i = 0; i < ya.adet[x]; ++i) t += w[i] * float(k[i]);
            h[x] = yuvarla_bayt(t);
        }
    }
    const Agirliklar da = agirliklar(g.y, yeni_y);
    GriGoruntu cikti(yeni_g, yeni_y);
    std::vector<float> satir(yeni_g);
    // Adds whole source rows into `satir` instead of walking down each column, so memory is read
    // in the order it is stored.
    for (std::uint32_t y = 0; y < yeni_y; ++y) {
        std::fill(satir.begin(), satir.end(), 0.0f);
        const float* w = &da.w[std::size_t(y) * da.genislik];
        for (std::uint32_t i = 0; i < da.adet[y]; ++i) {
            const std::uint8_t* k = ara.p.data() + std::size_t(da.ilk[y] + i) * yeni_g;
            const float wi = w[i];
            for (std::uint32_t x = 0; x < yeni_g; ++x) satir[x] += wi * float(k[x]);
        }
        std::uint8_t* h = cikti.p.data() + std::size_t(y) * yeni_g;
        for (std::uint32_t x = 0; x < yeni_g; ++x) h[x] = yuvarla_bayt(satir[x]);
    }
    return cikti;
}

void olcekle(GriGoruntu& g, Olcek olcek) {
    const double f = olcek_katsayisi(g, olcek);
    if (std::abs(f - 1.0) < 0.01) return;
    // The sizes stay double until the limit check has passed, so neither the product nor the later
    // cast can overflow.
    const double yg = std::max(std::round(double(g.g) * f), 1.0);
    const double yy = std::max(std::round(double(g.y) * f), 1.0);
    // A size the decoder would have refused is not made here either.
    if (yg * yy > double(en_cok_piksel)) return;
    g = lanczos3(g, static_cast<std::uint32_t>(yg), static_cast<std::uint32_t>(yy));
}

std::uint32_t uyarlamali_yaricap(std::uint32_t g, std::uint32_t y) {
    std::uint32_t r = std::min(g, y) / 40;
    // A short side of 1200 gives 30, and one of 300 gives 8 instead of 7.
    return r < 9 ? 8 : r;
}

void esikle(GriGoruntu& g, Esikleme esikleme) {
    if (esikleme == Esikleme::Yok) return;
    if (esikleme == Esikleme::Otsu) {
        const std::uint8_t t = otsu_esigi(g.p);
        // A pixel equal to the threshold turns black, matching the dark test used for tilt and
        // scale.
        for (std::uint8_t& p : g.p) p = p > t ? 255 : 0;
        return;
    }
    if (g.g == 0 || g.y == 0) return;
    const std::uint32_t r = uyarlamali_yaricap(g.g, g.y);
    const std::size_t sg = std::size_t(g.g) + 1;
    // Summed-area table with an extra zero row and column, so windows at the top and left edges
    // need no special case.
    std::vector<std::uint64_t> toplam(sg * (std::size_t(g.y) + 1), 0);
    for (std::uint32_t y = 0; y < g.y; ++y) {
        std::uint64_t satir = 0;
        for (std::uint32_t x = 0; x < g.g; ++x) {
            satir += g.at(x, y);
            toplam[(y + 1) * sg + x + 1] = toplam[y * sg + x + 1] + satir;
        }
    }
    GriGoruntu cikti(g.g, g.y);
    for (std::uint32_t y = 0; y < g.y; ++y) {
        const std::uint32_t y0 = y > r ? y - r : 0, y1 = std::min(y + r, g.y - 1);
        for (std::uint32_t x = 0; x < g.g; ++x) {
            const std::uint32_t x0 = x > r ? x - r : 0, x1 = std::min(x + r, g.g - 1);
            // The sum of a window from four table entries, whatever its size. The unsigned steps
            // may wrap in between, but the final value is right.
            const std::uint64_t s = toplam[(y1 + 1) * sg + x1 + 1] - toplam[y0 * sg + x1 + 1] -
                                    toplam[(y1 + 1) * sg + x0] + toplam[y0 * sg + x0];
            const std::uint64_t adet = std::uint64_t(x1 - x0 + 1) * (y1 - y0 + 1);
            const auto ortalama = static_cast<std::int64_t>(s / adet);
            // Black needs a value at least 12 below the local mean: with a mean of 200, 188 turns
            // black and 189 white, so even paper stays white. The signed type matters for means
            // under 12.
            cikti.at(x, y) = std::int64_t(g.at(x, y)) > ortalama - 12 ? 255 : 0;
        }
    }
    g = std::move(cikti);
}

// Binarisation comes last because rotating and scaling blend neighbouring pixels and would bring
// grey values back; the content scale also measures rows after they are level.
GriGoruntu hazirla(GriGoruntu g, const OnIslemeAyari& ayar) {
    if (ayar.kontrast) kontrast_uzat(g);
    if (ayar.egim) egimi_duzelt(g);
    olcekle(g, ayar.olcek);
    esikle(g, ayar.esikleme);
    return g;
}

Sonuc<fs::path, OcrHatasi> goruntuyu_hazirla(const fs::path& goruntu, const OnIslemeAyari& ayar,
                                             const fs::path& klasor) {
    auto gri = goruntu_coz(goruntu);
    if (!gri) return hata(std::move(gri).hata());
    GriGoruntu hazir = hazirla(std::move(*gri), ayar);
    // The name is fixed, so calls that must keep their results apart need different folders.
    fs::path cikti = klasor / "on-isleme.png";
    if (auto y = png_yaz(hazir, cikti); !y) return hata(std::move(y).hata());
    return cikti;
}

}  // namespace tolva::ocr::onisleme

// Two OCR jobs on an image just under the 100-Mpx cap started at once through the real
// tesseract: the wall time, how many ran side by side under the OCR budget, and the peak
// resident memory of this process and of the largest engine child. Prints figures; asserts
// nothing.
//   ocr_butce_bench [width] [height]   (default 9990 × 9990)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tolva/ocr/butce.hpp"
#include "tolva/ocr/goruntu.hpp"
#include "tolva/ocr/ocr.hpp"

namespace fs = std::filesystem;
using namespace tolva;

int main(int argc, char** argv) {
    const std::uint32_t g = argc > 1 ? static_cast<std::uint32_t>(std::atoi(argv[1])) : 9990;
    const std::uint32_t y = argc > 2 ? static_cast<std::uint32_t>(std::atoi(argv[2])) : 9990;
    if (!ocr::tesseract_bul()) {
        std::puts("tesseract yok");
        return 0;
    }
    const fs::path klasor = fs::temp_directory_path() / ("ocr-butce-bench-" + std::to_string(::getpid()));
    fs::create_directories(klasor);
    const fs::path dosya = klasor / "buyuk.png";
    {
        // A white page with a few dark bars, so the engine has something to look at.
        ocr::GriGoruntu r(g, y);
        for (std::uint32_t sy = y / 10; sy < y; sy += y / 10)
            for (std::uint32_t s = sy; s < sy + 40 && s < y; ++s)
                for (std::uint32_t x = g / 10; x < g - g / 10; ++x) r.at(x, s) = 0;
        if (auto w = ocr::png_yaz(r, dosya); !w) {
            std::printf("görüntü yazılamadı: %s\n", w.hata().metin().c_str());
            return 1;
        }
    }
    std::printf("görüntü: %u × %u = %.1f Mpx, iş başına pay %.2f GB, bütçe 2 GiB\n", g, y,
                static_cast<double>(g) * y / 1e6, static_cast<double>(ocr::ocr_maliyeti(std::uint64_t{g} * y)) / 1e9);

    const auto bas = std::chrono::steady_clock::now();
    std::vector<double> bitis(2);
    std::vector<std::thread> isler;
    for (int i = 0; i < 2; ++i)
        isler.emplace_back([&, i] {
            auto r = ocr::goruntu_oku(dosya);
            bitis[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - bas).count();
            std::printf("iş %d: %s, %.1f s\n", i + 1, r ? "metin" : r.hata().metin().c_str(), bitis[i]);
        });
    for (auto& t : isler) t.join();
    rusage ben{}, cocuk{};
    getrusage(RUSAGE_SELF, &ben);
    getrusage(RUSAGE_CHILDREN, &cocuk);
    std::printf("toplam %.1f s; iki iş ayrı ayrı mı: %s\n", std::max(bitis[0], bitis[1]),
                std::abs(bitis[0] - bitis[1]) > 0.4 * std::min(bitis[0], bitis[1]) ? "evet" : "hayır");
    std::printf("en yüksek bellek: ajan %.2f GB, en büyük motor çocuğu %.2f GB\n", ben.ru_maxrss / 1e6,
                cocuk.ru_maxrss / 1e6);
    fs::remove_all(klasor);
    return 0;
}

// The image road end to end: S scan folders, each with C copies of the four test images
// (invoice, receipt, POS slip, Z report; one pixel changed per copy so that the scan registers
// every copy; the storage then finds most of them duplicates, after reading them), scanned at
// once through POST /api/tara into the built agent, which reads each scan's list in order on a
// worker of its own. Beside it, raw tesseract on the same
// files, S runs at a time. Prints images per minute of both and the agent's overhead over raw
// tesseract (the invoice road runs tesseract twice and preprocesses by design). Tesseract's
// threads are kept to one on both sides. Asserts nothing.
//
//   gorsel_bench [scans] [copies]        default 4 scans, 3 copies
#include <utility>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <boost/beast/http/verb.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ortak_bench.hpp"
#include "tolva/ocr/goruntu.hpp"
#include "tolva/ocr/ocr.hpp"
#include "tolva/ortak/surec.hpp"

namespace http = boost::beast::http;
namespace fs = std::filesystem;
using Saat = std::chrono::steady_clock;
using namespace tolva;

namespace {

double saniye(Saat::time_point bas) { return std::chrono::duration<double>(Saat::now() - bas).count(); }

// S folders of C copies of each image; the list of every folder's files.
std::vector<std::vector<fs::path>> kopyala(const fs::path& kok, int taramalar, int kopyalar) {
    const char* adlar[] = {"fatura.png", "okc-fis.png", "pos-gun-sonu.png", "z-raporu.png"};
    std::vector<std::vector<fs::path>> klasorler(static_cast<std::size_t>(taramalar));
    int sira = 0;
    for (const char* ad : adlar) {
        auto g = ocr::goruntu_coz(fs::path(TOLVA_OCR_VERI) / ad);
        if (!g) {
            std::fprintf(stderr, "%s: %s\n", ad, g.hata().metin().c_str());
            return {};
        }
        for (int t = 0; t < taramalar; ++t)
            for (int c = 0; c < kopyalar; ++c, ++sira) {
                ocr::GriGoruntu k = *g;
                k.at(static_cast<std::uint32_t>(sira % k.g), 0) = 254;  // a corner pixel: the text reads the same
                const fs::path yol = kok / fmt::format("tarama-{}", t) / fmt::format("{}-{}", c, ad);
                fs::create_directories(yol.parent_path());
                if (!ocr::png_yaz(k, yol)) return {};
                klasorler[static_cast<std::size_t>(t)].push_back(yol);
            }
    }
    return klasorler;
}

// Raw tesseract over every list, one thread per list.
double ham_tesseract(const fs::path& program, const std::vector<std::vector<fs::path>>& listeler, const fs::path& cikti) {
    const auto bas = Saat::now();
    std::vector<std::thread> isler;
    for (std::size_t t = 0; t < listeler.size(); ++t)
        isler.emplace_back([&, t] {
            for (const auto& d : listeler[t]) {
                surec::Istek i;
                i.program = program.string();
                i.argumanlar = {d.string(), (cikti / fmt::format("ham-{}", t)).string(), "-l", "tur+eng", "--psm", "6"};
                i.cikti = surec::Akis::bos;
                i.hata_cikti = surec::Akis::bos;
                i.sure_siniri = std::chrono::minutes(5);
                (void)surec::calistir(i);
            }
        });
    for (auto& i : isler) i.join();
    return saniye(bas);
}

}  // namespace

int main(int argc, char** argv) {
    const int taramalar = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    const int kopyalar = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    auto program = ocr::tesseract_bul();
    if (!program) {
        std::printf("tesseract bulunamadı\n");
        return 1;
    }
    ::setenv("OMP_THREAD_LIMIT", "1", 1);  // the agent inherits it

    bench::BenchAjani ajan("tolva-gorsel-bench");
    if (!ajan.klasor_acik()) return 1;
    const auto listeler = kopyala(ajan.klasor() / "gorseller", taramalar, kopyalar);
    if (listeler.empty()) return 1;
    const std::size_t n = static_cast<std::size_t>(taramalar) * static_cast<std::size_t>(kopyalar) * 4;

    const double ham_sn = ham_tesseract(*program, listeler, ajan.klasor());

    if (auto b = ajan.baslat(); !b) {
        std::fprintf(stderr, "%s\n", b.hata().c_str());
        return 1;
    }
    const auto bas = Saat::now();
    for (int t = 0; t < taramalar; ++t) {
        const auto klasor = ajan.klasor() / "gorseller" / fmt::format("tarama-{}", t);
        auto [durum, govde] =
            ajan.istek(http::verb::post, "/api/tara", nlohmann::json{{"klasor", klasor.string()}, {"firma", "BENCH"}}.dump());
        if (durum != 200) {
            std::fprintf(stderr, "tarama başarısız: %d %s\n", durum, govde.c_str());
            return 1;
        }
    }
    // "Yüklendi", percent-encoded.
    const std::string bekleyen = "/api/belgeler?boyut=1&durum=Y%C3%BCklendi";
    for (int yanitsiz = 0;;) {
        auto [d, g] = ajan.istek(http::verb::get, bekleyen);
        if (d == 200 && nlohmann::json::parse(g).value("toplam", -1) == 0) break;
        yanitsiz = d == 0 ? yanitsiz + 1 : 0;
        if (yanitsiz > 100) {
            std::fprintf(stderr, "ajan yanıt vermiyor\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double ajan_sn = saniye(bas);
    auto [dd, degerler] = ajan.istek(http::verb::get, "/api/belgeler/degerler?alan=durum");

    std::printf("%d tarama aynı anda, %zu görüntü (fatura, ÖKC, POS, Z raporu × %d)\n", taramalar, n,
                taramalar * kopyalar);
    std::printf("  ajan (tarama + okuma):        %8.3f sn  %8.1f görüntü/dk\n", ajan_sn, 60.0 * double(n) / ajan_sn);
    std::printf("  ham tesseract (%d iş parçası): %8.3f sn  %8.1f görüntü/dk\n", taramalar, ham_sn,
                60.0 * double(n) / ham_sn);
    std::printf("  ajanın ek yükü (ajan / ham):  %8.2f\n", ajan_sn / ham_sn);
    std::printf("  durumlar: %s\n", dd == 200 ? degerler.c_str() : "?");
    return 0;
}

// Whole-image OCR of a receipt-sized image: raw tesseract on the command line, the agent's
// `ocr::goruntu_oku`, and preprocessing (the default settings) followed by tesseract, side by
// side, with the ratio of each agent path to raw tesseract. Prints figures; asserts nothing.
//   ocr_bench [image] [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tolva/ocr/ocr.hpp"
#include "tolva/ocr/onisleme.hpp"

namespace fs = std::filesystem;
using namespace tolva;

namespace {

using Saat = std::chrono::steady_clock;

double saniye(Saat::time_point bas) { return std::chrono::duration<double>(Saat::now() - bas).count(); }

// Takes its own copy, so sorting leaves the caller's list in run order. With an even count it
// picks the upper middle value: for four timings, index 2, the third smallest. The list must not
// be empty.
double ortanca(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// tesseract {image} {folder}/cikti -l tur+eng --psm 6, as an office would type it.
bool tesseract_calistir(const fs::path& program, const fs::path& goruntu, const fs::path& klasor) {
    // Every call writes to the same "cikti" base name in the folder, so runs must follow one
    // another. Returns true only when the process could be run and exited with 0; a non-zero exit
    // counts as failure.
    surec::Istek i;
    i.program = program.string();
    i.argumanlar = {goruntu.string(), (klasor / "cikti").string(), "-l", "tur+eng", "--psm", "6"};
    i.cikti = surec::Akis::bos;
    i.sure_siniri = std::chrono::minutes(5);
    auto r = surec::calistir(i);
    return r && r->cikis_kodu == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path goruntu = argc > 1 ? fs::path(argv[1]) : fs::path(TOLVA_OCR_FIS);
    // Text that isn't a number becomes 0 and is raised to 1, so each list holds at least one
    // timing when the medians are taken.
    const int tekrar = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    auto program = ocr::tesseract_bul();
    if (!program) {
        std::printf("tesseract bulunamadı\n");
        return 1;
    }
    ::setenv("TOLVA_OCR_MOTOR", "tesseract", 1);
    auto klasor = ocr::gecici_klasor_ac("ocr-bench");
    if (!klasor) {
        std::printf("%s\n", klasor.hata().metin().c_str());
        return 1;
    }
    ocr::GeciciKlasor tut(*klasor);

    // Each completed round adds one timing to all four lists; any failure ends the program before
    // figures are printed.
    std::vector<double> ham, ajan, onisleme, hazirlik;
    for (int i = 0; i < tekrar; ++i) {
        // The three paths take turns within a round, so a slow spell of the machine isn't charged
        // to one path alone.
        auto bas = Saat::now();
        if (!tesseract_calistir(*program, goruntu, *klasor)) {
            std::printf("tesseract çalışmadı\n");
            return 1;
        }
        ham.push_back(saniye(bas));

        bas = Saat::now();
        auto s = ocr::goruntu_oku(goruntu);
        if (!s) {
            std::printf("goruntu_oku: %s\n", s.hata().metin().c_str());
            return 1;
        }
        ajan.push_back(saniye(bas));

        bas = Saat::now();
        auto hazir = ocr::onisleme::goruntuyu_hazirla(goruntu, {}, *klasor);
        if (!hazir) {
            std::printf("goruntuyu_hazirla: %s\n", hazir.hata().metin().c_str());
            return 1;
        }
        // The clock isn't restarted here, so the timing pushed after tesseract includes the
        // preparation. With 0.4 s of preparation and 1.6 s of tesseract, hazirlik gets 0.4 and
        // onisleme 2.0.
        hazirlik.push_back(saniye(bas));
        if (!tesseract_calistir(*program, *hazir, *klasor)) return 1;
        onisleme.push_back(saniye(bas));
    }
    // The raw median is the divisor for both ratios: 2.0 s against 1.6 s prints 1.250, a quarter
    // slower.
    const double h = ortanca(ham), a = ortanca(ajan), o = ortanca(onisleme);
    std::printf("görüntü: %s, %d tekrar, ortanca saniye\n", goruntu.c_str(), tekrar);
    std::printf("  ham tesseract               %7.3f s\n", h);
    std::printf("  ocr::goruntu_oku            %7.3f s   oran %.3f\n", a, a / h);
    std::printf("  goruntuyu_hazirla+tesseract %7.3f s   oran %.3f (hazırlık %.3f s)\n", o, o / h,
                ortanca(hazirlik));
    return 0;
}

// Document intake end to end: generates N UBL-TR invoices (1 to 50 lines each; purchases from
// a few dozen suppliers, some sales, some items the dictionary knows), starts the built agent
// on a fresh folder, scans them through POST /api/tara and waits until no document is left in
// "Yüklendi". Prints the time of the scan request alone, the whole time with the background
// reading, documents per second, and beside them what `sha256sum` takes over the same files,
// with the ratio of the whole road to it. Each side reads the files cold: they are pushed out
// of the page cache before it. Asserts nothing.
//
//   alim_bench [N,N,...]        default 1000,10000; TOLVA_ALIM_N overrides the default
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/beast/http/verb.hpp>
#include <nlohmann/json.hpp>

#include "ortak/ubl_uret.hpp"
#include "ortak_bench.hpp"
#include "tolva/ortak/surec.hpp"

namespace http = boost::beast::http;
namespace fs = std::filesystem;
using Saat = std::chrono::steady_clock;

namespace {

const char* const KALEMLER[] = {"A4 Fotokopi Kağıdı", "Toner Kartuş",     "Temizlik Hizmeti", "Kargo Bedeli",
                                "Ofis Kirası",        "Elektrik Bedeli",  "Su Bedeli",        "Yazılım Lisansı",
                                "Danışmanlık",        "Kırtasiye",        "Yemek Hizmeti",    "Akaryakıt",
                                "Bakım Onarım",       "Telefon Faturası", "İnternet Hizmeti", "Sigorta Primi"};

std::vector<fs::path> faturalari_uret(const fs::path& klasor, std::size_t n, const std::string& firma_vkn) {
    std::mt19937 rastgele(12345);
    std::vector<std::string> tedarikciler;
    for (int i = 0; i < 40; ++i) tedarikciler.push_back(tolva::test::gecerli_vkn(std::to_string(100000000 + i * 7919)));
    std::vector<fs::path> dosyalar;
    for (std::size_t i = 0; i < n; ++i) {
        tolva::test::UblFaturasi f;
        f.no = "BNC" + std::to_string(2024000000000 + i);
        f.ettn = fmt::format("00000000-0000-4000-8000-{:012}", i);
        const bool satis = rastgele() % 10 == 0;
        f.satici_vkn = satis ? firma_vkn : tedarikciler[rastgele() % tedarikciler.size()];
        f.alici_vkn = satis ? tolva::test::gecerli_vkn(std::to_string(200000000 + rastgele() % 1000)) : firma_vkn;
        f.satici = satis ? "Bench Ltd." : "Tedarikçi " + f.satici_vkn;
        const int satir_sayisi = 1 + static_cast<int>(rastgele() % 50);
        for (int k = 0; k < satir_sayisi; ++k) {
            const int yuzdeler[] = {20, 20, 20, 10, 1, 0};
            f.satirlar.push_back({KALEMLER[rastgele() % std::size(KALEMLER)] + std::string(" ") + std::to_string(k % 7),
                                  100 + static_cast<std::int64_t>(rastgele() % 500000), yuzdeler[rastgele() % 6]});
        }
        const fs::path yol = klasor / fmt::format("{:02}", i % 64) / fmt::format("fatura-{:06}.xml", i);
        fs::create_directories(yol.parent_path());
        std::ofstream(yol, std::ios::binary) << tolva::test::ubl_metni(f);
        dosyalar.push_back(yol);
    }
    return dosyalar;
}

// Pushes the files out of the page cache (written back first), so the next reader reads cold.
void onbellekten_cikar(const std::vector<fs::path>& dosyalar) {
    for (const auto& d : dosyalar) {
        const int fd = ::open(d.c_str(), O_RDONLY);
        if (fd < 0) continue;
        (void)::fdatasync(fd);
        (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

double saniye(Saat::time_point bas) { return std::chrono::duration<double>(Saat::now() - bas).count(); }

int olc(std::size_t n) {
    tolva::bench::BenchAjani ajan("tolva-alim-bench");
    if (!ajan.klasor_acik()) return 1;
    const fs::path& kok = ajan.klasor();
    const std::string firma_vkn = tolva::test::gecerli_vkn("314159265");
    const auto dosyalar = faturalari_uret(kok / "faturalar", n, firma_vkn);

    // sha256sum over the same files, for scale: reading and hashing alone.
    tolva::surec::Istek sha;
    sha.program = "sha256sum";
    for (const auto& d : dosyalar) sha.argumanlar.push_back(d.string());
    sha.cikti = tolva::surec::Akis::bos;
    sha.sure_siniri = std::chrono::minutes(10);
    onbellekten_cikar(dosyalar);
    const auto sha_bas = Saat::now();
    const bool sha_tamam = static_cast<bool>(tolva::surec::calistir(sha));
    const double sha_sn = saniye(sha_bas);

    if (auto b = ajan.baslat(); !b) {
        std::fprintf(stderr, "%s\n", b.hata().c_str());
        return 1;
    }
    ajan.istek(http::verb::post, "/api/kural-ayari",
          nlohmann::json{{"firma", "BENCH"}, {"firma_vkn", firma_vkn}}.dump());
    for (std::size_t k = 0; k < 8; ++k)
        ajan.istek(http::verb::post, "/api/kalem",
              nlohmann::json{{"kalem", std::string(KALEMLER[k]) + " 0"}, {"hesap", "770"}}.dump());

    onbellekten_cikar(dosyalar);
    const auto bas = Saat::now();
    auto [durum, govde] = ajan.istek(http::verb::post, "/api/tara",
                                nlohmann::json{{"klasor", (kok / "faturalar").string()}, {"firma", "BENCH"}}.dump());
    const double tarama_sn = saniye(bas);
    if (durum != 200) {
        std::fprintf(stderr, "tarama başarısız: %d %s\n", durum, govde.c_str());
        return 1;
    }
    // "Yüklendi", percent-encoded.
    const std::string bekleyen = "/api/belgeler?boyut=1&durum=Y%C3%BCklendi";
    for (;;) {
        auto [d, g] = ajan.istek(http::verb::get, bekleyen);
        if (d == 200 && nlohmann::json::parse(g).value("toplam", -1) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double toplam_sn = saniye(bas);
    auto [dd, degerler] = ajan.istek(http::verb::get, "/api/belgeler/degerler?alan=durum");

    std::printf("N=%zu  tarama yanıtı %s\n", n, govde.c_str());
    std::printf("  yalnız tarama (POST /api/tara):     %8.3f sn\n", tarama_sn);
    std::printf("  tarama + arka plan okuma:           %8.3f sn  (%.0f belge/sn)\n", toplam_sn,
                static_cast<double>(n) / toplam_sn);
    std::printf("  sha256sum aynı dosyalar üzerinde:   %8.3f sn%s\n", sha_sn, sha_tamam ? "" : "  (çalışmadı)");
    if (sha_tamam && sha_sn > 0)
        std::printf("  oran (tarama + okuma / sha256sum):  %8.2f  (hedef en çok 4)\n", toplam_sn / sha_sn);
    std::printf("  durumlar: %s\n\n", dd == 200 ? degerler.c_str() : "?");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string liste = "1000,10000";
    if (const char* e = std::getenv("TOLVA_ALIM_N"); e && *e) liste = e;
    if (argc > 1) liste = argv[1];
    std::stringstream ss(liste);
    int kod = 0;
    for (std::string p; std::getline(ss, p, ',');)
        if (const long n = std::atol(p.c_str()); n > 0) kod |= olc(static_cast<std::size_t>(n));
    return kod;
}

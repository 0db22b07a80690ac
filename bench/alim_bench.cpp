// Document intake end to end: generates N UBL-TR invoices (three lines each; purchases from a
// few dozen suppliers, some sales, some items the dictionary knows), starts the built agent on
// a fresh folder, scans them through POST /api/tara and waits until no document is left in
// "Yüklendi". Prints the time of the scan request alone, the whole time with the background
// reading, documents per second, the bytes the agent wrote per document (write calls, so the
// store's log pages with their frame headers), and beside them what `sha256sum` takes over the
// same files, with the ratio of the whole road to it. Twice: cold, each side reading files
// pushed out of the page cache just before it (written back, then dropped file by file with
// POSIX_FADV_DONTNEED, so the rest of a shared machine keeps its cache), and warm, on a second
// fresh agent with the files cached. Asserts nothing.
//
//   alim_bench [N,N,...] [S]    default 1000,10000; TOLVA_ALIM_N overrides the default. With S,
//                               the dictionary holds S more taught entries before the scan.
//                               TOLVA_ALIM_OKUMA=0: the scan alone, without waiting for reading.
//                               TOLVA_ALIM_SATIR=K: K lines per invoice (0: 1 to 50 at random).
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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

const char* const kKalemler[] = {"A4 Fotokopi Kağıdı", "Toner Kartuş",     "Temizlik Hizmeti", "Kargo Bedeli",
                                "Ofis Kirası",        "Elektrik Bedeli",  "Su Bedeli",        "Yazılım Lisansı",
                                "Danışmanlık",        "Kırtasiye",        "Yemek Hizmeti",    "Akaryakıt",
                                "Bakım Onarım",       "Telefon Faturası", "İnternet Hizmeti", "Sigorta Primi"};

std::vector<fs::path> faturalari_uret(const fs::path& klasor, std::size_t n, const std::string& firma_vkn,
                                      int satir_basina) {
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
        const int rastgele_satir = 1 + static_cast<int>(rastgele() % 50);
        const int satir_sayisi = satir_basina > 0 ? satir_basina : rastgele_satir;
        for (int k = 0; k < satir_sayisi; ++k) {
            const int yuzdeler[] = {20, 20, 20, 10, 1, 0};
            f.satirlar.push_back({kKalemler[rastgele() % std::size(kKalemler)] + std::string(" ") + std::to_string(k % 7),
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

// Teaches `adet` distinct items through the bulk teaching, in lists as long as it takes.
bool sozluk_doldur(const tolva::bench::BenchAjani& ajan, std::size_t adet) {
    constexpr std::size_t kListe = 500;
    for (std::size_t bas = 0; bas < adet; bas += kListe) {
        nlohmann::json kalemler = nlohmann::json::array();
        for (std::size_t i = bas; i < std::min(adet, bas + kListe); ++i)
            kalemler.push_back(fmt::format("sozluk kalemi {} paket {}", i, i % 97));
        auto [d, g] = ajan.istek(http::verb::post, "/api/kalem/toplu",
                                 nlohmann::json{{"kalemler", kalemler}, {"hesap", bas % 3 ? "770 01 01" : "153 01"}}.dump());
        if (d != 200) {
            std::fprintf(stderr, "sözlük doldurulamadı: %d %s\n", d, g.c_str());
            return false;
        }
    }
    return true;
}

// Bytes the process has passed to write calls so far (from /proc/<pid>/io); none when unreadable.
std::optional<std::uint64_t> yazilan_bayt(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/io");
    for (std::string ad; f >> ad;) {
        std::uint64_t deger = 0;
        if (!(f >> deger)) break;
        if (ad == "wchar:") return deger;
    }
    return std::nullopt;
}

// sha256sum over the files, for scale: reading and hashing alone. In runs of a few thousand
// files, since 100,000 paths do not fit one command line. Negative when it did not run.
double sha256sum_sure(const std::vector<fs::path>& dosyalar) {
    const auto bas = Saat::now();
    constexpr std::size_t kShaPartisi = 4000;
    for (std::size_t i0 = 0; i0 < dosyalar.size(); i0 += kShaPartisi) {
        tolva::surec::Istek sha;
        sha.program = "sha256sum";
        for (std::size_t i = i0; i < std::min(dosyalar.size(), i0 + kShaPartisi); ++i)
            sha.argumanlar.push_back(dosyalar[i].string());
        sha.cikti = tolva::surec::Akis::bos;
        sha.sure_siniri = std::chrono::minutes(10);
        if (!tolva::surec::calistir(sha)) return -1;
    }
    return saniye(bas);
}

// One intake of the folder by a fresh agent: scan, wait for the reading, print the figures.
int alim(const fs::path& faturalar, const std::vector<fs::path>& dosyalar, std::size_t sozluk_boyu,
         const std::string& firma_vkn, bool soguk) {
    const std::size_t n = dosyalar.size();
    tolva::bench::BenchAjani ajan("tolva-alim-bench");
    if (!ajan.klasor_acik()) return 1;
    if (soguk) onbellekten_cikar(dosyalar);
    const double sha_sn = sha256sum_sure(dosyalar);

    if (auto b = ajan.baslat(); !b) {
        std::fprintf(stderr, "%s\n", b.hata().c_str());
        return 1;
    }
    // A scan and a rule setting name a firm that exists.
    ajan.istek(http::verb::post, "/api/firma", nlohmann::json{{"kod", "BENCH"}}.dump());
    ajan.istek(http::verb::post, "/api/kural-ayari",
          nlohmann::json{{"firma", "BENCH"}, {"firma_vkn", firma_vkn}}.dump());
    for (std::size_t k = 0; k < 8; ++k)
        ajan.istek(http::verb::post, "/api/kalem",
              nlohmann::json{{"kalem", std::string(kKalemler[k]) + " 0"}, {"hesap", "770"}}.dump());
    if (sozluk_boyu > 0 && !sozluk_doldur(ajan, sozluk_boyu)) return 1;

    if (soguk) onbellekten_cikar(dosyalar);
    const auto yazilan_once = yazilan_bayt(ajan.pid());
    const auto bas = Saat::now();
    auto [durum, govde] = ajan.istek(http::verb::post, "/api/tara",
                                nlohmann::json{{"klasor", faturalar.string()}, {"firma", "BENCH"}}.dump());
    const double tarama_sn = saniye(bas);
    if (durum != 200) {
        std::fprintf(stderr, "tarama başarısız: %d %s\n", durum, govde.c_str());
        return 1;
    }
    const char* tur = soguk ? "soğuk" : "sıcak";
    if (const char* e = std::getenv("TOLVA_ALIM_OKUMA"); e && std::string(e) == "0") {
        std::printf("N=%zu  %s  sözlük +%zu kayıt  yalnız tarama (POST /api/tara): %.3f sn, sha256sum %.3f sn%s\n", n,
                    tur, sozluk_boyu, tarama_sn, sha_sn, sha_sn >= 0 ? "" : "  (çalışmadı)");
        return 0;
    }
    // The reading is over when nothing is in progress (the status is cheap to ask; the list
    // would sort the store on every poll), and then no document may be left "Yüklendi".
    for (;;) {
        auto [d, g] = ajan.istek(http::verb::get, "/api/durum");
        if (d == 200 && nlohmann::json::parse(g).value("isleniyor", -1) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double toplam_sn = saniye(bas);
    const auto yazilan_sonra = yazilan_bayt(ajan.pid());
    auto [yd, yg] = ajan.istek(http::verb::get, "/api/belgeler?boyut=1&durum=Y%C3%BCklendi");
    if (yd != 200 || nlohmann::json::parse(yg).value("toplam", -1) != 0)
        std::printf("  UYARI: okuma bitti ama \"Yüklendi\" belge kaldı: %s\n", yg.c_str());
    auto [dd, degerler] = ajan.istek(http::verb::get, "/api/belgeler/degerler?alan=durum");

    double yuk[3] = {0, 0, 0};
    if (getloadavg(yuk, 3) < 0) yuk[0] = yuk[1] = yuk[2] = -1;
    std::printf("N=%zu  %s  sözlük +%zu kayıt  yük %.1f %.1f %.1f  tarama yanıtı %s\n", n, tur, sozluk_boyu, yuk[0],
                yuk[1], yuk[2], govde.c_str());
    std::printf("  yalnız tarama (POST /api/tara):     %8.3f sn\n", tarama_sn);
    std::printf("  tarama + arka plan okuma:           %8.3f sn  (%.0f belge/sn)\n", toplam_sn,
                static_cast<double>(n) / toplam_sn);
    if (yazilan_once && yazilan_sonra && n > 0) {
        const double bayt = static_cast<double>(*yazilan_sonra - *yazilan_once) / static_cast<double>(n);
        std::printf("  yazılan, belge başına:              %8.1f KB  (%.1f sayfa × 4 KB)\n", bayt / 1024, bayt / 4096);
    }
    std::printf("  sha256sum aynı dosyalar üzerinde:   %8.3f sn%s\n", sha_sn, sha_sn >= 0 ? "" : "  (çalışmadı)");
    if (sha_sn > 0)
        std::printf("  oran (tarama + okuma / sha256sum):  %8.2f  (hedef en çok %s)\n", toplam_sn / sha_sn,
                    soguk ? "4" : "12");
    std::printf("  durumlar: %s\n\n", dd == 200 ? degerler.c_str() : "?");
    return 0;
}

int olc(std::size_t n, std::size_t sozluk_boyu, int satir_basina) {
    tolva::bench::BenchAjani dosya_klasoru("tolva-alim-bench-dosya");
    if (!dosya_klasoru.klasor_acik()) return 1;
    const fs::path faturalar = dosya_klasoru.klasor() / "faturalar";
    const std::string firma_vkn = tolva::test::gecerli_vkn("314159265");
    const auto dosyalar = faturalari_uret(faturalar, n, firma_vkn, satir_basina);
    int kod = alim(faturalar, dosyalar, sozluk_boyu, firma_vkn, true);
    kod |= alim(faturalar, dosyalar, sozluk_boyu, firma_vkn, false);
    return kod;
}

}  // namespace

int main(int argc, char** argv) {
    std::string liste = "1000,10000";
    if (const char* e = std::getenv("TOLVA_ALIM_N"); e && *e) liste = e;
    if (argc > 1) liste = argv[1];
    const std::size_t sozluk_boyu = argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) : 0;
    int satir_basina = 3;
    if (const char* e = std::getenv("TOLVA_ALIM_SATIR"); e && *e) satir_basina = std::atoi(e);
    std::stringstream ss(liste);
    int kod = 0;
    for (std::string p; std::getline(ss, p, ',');)
        if (const long n = std::atol(p.c_str()); n > 0) kod |= olc(static_cast<std::size_t>(n), sozluk_boyu, satir_basina);
    return kod;
}

// The compliance report over growing stores: 5,000, 20,000 and 50,000 e-invoice purchase
// documents of one firm and period (some with withholding, each with its header amounts and one
// item), each store served by the built agent. Prints the time of GET /api/kontrol/rapor at
// each size and the ratio of the largest to the smallest (the scan reads at most the newest
// 20,000 documents), then, on the largest store, how long a teaching (POST /api/kalem) takes
// alone and while a report is being built, and the report without a firm. Prints the load
// average beside the figures. Asserts nothing.
//
//   kontrol_bench [N ...]        default 5000 20000 50000
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/beast/http/verb.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/belge.hpp"
#include "db/db.hpp"
#include "db/hesap.hpp"
#include "olcum.hpp"
#include "ortak_bench.hpp"

namespace http = boost::beast::http;
using namespace tolva;
using bench::ms;
using bench::Saat;
using bench::zorunlu;

namespace {

constexpr const char* kRapor = "/api/kontrol/rapor?firma=BENCH&donem=2025-03&bugun=2025-04-15&saat=11";
constexpr const char* kFirmasizRapor = "/api/kontrol/rapor?donem=2025-03&bugun=2025-04-15&saat=11";

std::string yuk() {
    std::string satir;
    std::getline(std::ifstream("/proc/loadavg"), satir);
    return satir.substr(0, satir.find(' ', satir.find(' ', satir.find(' ') + 1) + 1));
}

void doldur(db::Baglanti& b, int n) {
    db::hesap_plani_yukle(b, "BENCH", {{"153 01", "Ticari Mallar"}, {"191 01", "İndirilecek KDV"},
                                       {"320 01", "Satıcılar"}, {"360 01", "Sorumlu Sıfatıyla Ödenecek KDV"}});
    zorunlu(b.calistir("begin"), "begin");
    auto belge = b.hazirla(
        "insert into belge (id, dosya, dosya_adi, tur, firma, durum, ozet_hash, olusturma) "
        "values (?1, ?2, ?1, 'e-Fatura', 'BENCH', 'Hazır', ?1, ?3)");
    if (!belge) std::exit(1);
    for (int i = 0; i < n; ++i) {
        const std::string id = fmt::format("belge-{:06}", i);
        belge->sifirla();
        belge->bagla(1, id).bagla(2, "/veri/" + id).bagla(3, fmt::format("2025-04-01T{:02}:{:02}:{:02}Z", i / 3600,
                                                                         i / 60 % 60, i % 60));
        zorunlu(belge->calistir(), "belge");
        const db::Kurus matrah = 10'000 + (i % 997) * 100;
        zorunlu(db::belge_tutari_yaz(b, id, matrah, matrah / 5, matrah + matrah / 5,
                                     fmt::format("2025-03-{:02}", 1 + i % 28), fmt::format("Tedarikçi {}", i % 40)),
                "tutar");
        zorunlu(db::evrak_vergi_no_yaz(b, id, fmt::format("GIB2025{:09}", i), fmt::format("{:010}", 1000000000 + i % 40)),
                "evrak");
        if (i % 10 == 0) zorunlu(db::tevkifat_yaz(b, id, matrah / 10), "tevkifat");
        zorunlu(db::belge_kalemi_yaz(b, id, "kirtasiye", "153 01", "sozluk"), "kalem");
    }
    zorunlu(b.calistir("commit"), "commit");
}

double medyan(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One teaching over HTTP; its time in ms, or -1 when it failed.
double ogret(const bench::BenchAjani& ajan, int sira) {
    const auto t0 = Saat::now();
    const auto [durum, govde] = ajan.istek(http::verb::post, "/api/kalem",
                                           fmt::format(R"({{"kalem":"toner {}","hesap":"770 01"}})", sira));
    if (durum != 200) {
        std::fprintf(stderr, "POST /api/kalem: %d %s\n", durum, govde.substr(0, 300).c_str());
        return -1;
    }
    return ms(Saat::now() - t0);
}

// A report over HTTP; its time in ms, or -1 when it failed.
double rapor(const bench::BenchAjani& ajan, std::string* govde_ = nullptr, const char* hedef = kRapor) {
    const auto t0 = Saat::now();
    const auto [durum, govde] = ajan.istek(http::verb::get, hedef);
    if (durum != 200) {
        std::fprintf(stderr, "GET %s: %d %s\n", hedef, durum, govde.substr(0, 300).c_str());
        return -1;
    }
    if (govde_) *govde_ = govde;
    return ms(Saat::now() - t0);
}

// Teachings alone, then each started a quarter into a report; prints both medians.
bool ogretim_bekleyisi(const bench::BenchAjani& ajan, double rapor_medyani) {
    std::vector<double> yalniz, raporla;
    int sira = 0;
    for (int i = 0; i < 5; ++i) {
        const double t = ogret(ajan, sira++);
        if (t < 0) return false;
        yalniz.push_back(t);
    }
    int ortusen = 0;
    for (int i = 0; i < 5; ++i) {
        std::atomic<bool> bitti{false};
        double rapor_suresi = -1;
        std::thread t([&] {
            rapor_suresi = rapor(ajan);
            bitti = true;
        });
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(rapor_medyani / 4));
        const double o = ogret(ajan, sira++);
        const bool rapor_suruyordu = !bitti;
        t.join();
        if (o < 0 || rapor_suresi < 0) return false;
        raporla.push_back(o);
        ortusen += rapor_suruyordu;
    }
    std::printf("teaching one item: alone median %.1f ms; during a report median %.1f ms, max %.1f ms "
                "(%d of 5 answered while the report was still running)\n",
                medyan(yalniz), medyan(raporla), *std::max_element(raporla.begin(), raporla.end()), ortusen);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> boylar;
    for (int i = 1; i < argc; ++i) boylar.push_back(std::atoi(argv[i]));
    if (boylar.empty()) boylar = {5'000, 20'000, 50'000};
    std::printf("load average at start: %s\n", yuk().c_str());

    std::vector<double> medyanlar;
    for (std::size_t s = 0; s < boylar.size(); ++s) {
        const int n = boylar[s];
        bench::BenchAjani ajan("tolva-kontrol-bench");
        if (!ajan.klasor_acik()) return 1;
        if (auto r = ajan.baslat(); !r) {
            std::fprintf(stderr, "%s\n", r.hata().c_str());
            return 1;
        }
        {
            auto b = db::ac(ajan.klasor() / "ajan" / "ajan.db");
            if (!b) {
                std::fprintf(stderr, "%s\n", b.hata().c_str());
                return 1;
            }
            doldur(*b, n);
        }
        std::vector<double> sureler;
        for (int i = 0; i < 5; ++i) {
            std::string govde;
            const double t = rapor(ajan, i == 0 ? &govde : nullptr);
            if (t < 0) return 1;
            sureler.push_back(t);
            if (i == 0)
                for (const auto j = nlohmann::json::parse(govde); const auto& b : j["alanlar"])
                    if (b["alan"] == "kdv2")
                        std::printf("  %d documents: %s %zu findings, ek %s\n", n,
                                    b["aciklama"].get<std::string>().c_str(), b["bulgular"].size(), b["ek"].dump().c_str());
        }
        std::sort(sureler.begin(), sureler.end());
        medyanlar.push_back(sureler[sureler.size() / 2]);
        std::printf("GET /api/kontrol/rapor over %d documents: min %.0f ms, median %.0f ms, max %.0f ms (load %s)\n", n,
                    sureler.front(), medyanlar.back(), sureler.back(), yuk().c_str());
        if (s + 1 == boylar.size()) {
            // The whole store's report, without a firm: the same documents found through the time order.
            std::vector<double> firmasiz;
            for (int i = 0; i < 3; ++i) {
                const double t = rapor(ajan, nullptr, kFirmasizRapor);
                if (t < 0) return 1;
                firmasiz.push_back(t);
            }
            std::printf("GET /api/kontrol/rapor without a firm over %d documents: median %.0f ms\n", n, medyan(firmasiz));
            if (!ogretim_bekleyisi(ajan, medyanlar.back())) return 1;
            std::printf("agent memory: %ld KiB\n", ajan.bellek_kib());
        }
    }
    if (boylar.size() > 1)
        std::printf("report median %d / %d documents: %.2fx (goal for 50,000 / 5,000: at most 12x)\n", boylar.back(),
                    boylar.front(), medyanlar.back() / medyanlar.front());
    std::printf("load average at end: %s\n", yuk().c_str());
    return 0;
}

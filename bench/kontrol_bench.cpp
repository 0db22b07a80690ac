// The compliance report over a large store: 20,000 e-invoice purchase documents of one firm and
// period (some with withholding, each with its header amounts and one item), served by the built
// agent. Prints the time of GET /api/kontrol/rapor; the report holds the shared store lock for
// that long, so every other request that needs the store waits as long. Asserts nothing.
//
//   kontrol_bench [N]        default 20000 documents
#include <utility>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/beast/http/verb.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/belge.hpp"
#include "db/db.hpp"
#include "olcum.hpp"
#include "db/hesap.hpp"
#include "ortak_bench.hpp"

namespace http = boost::beast::http;
using namespace tolva;
using bench::Saat;
using bench::ms;
using bench::zorunlu;

namespace {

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
        belge->bagla(1, id).bagla(2, "/veri/" + id).bagla(3, fmt::format("2025-04-01T00:{:02}:{:02}Z", i / 60 % 60, i % 60));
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

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 20'000;
    bench::BenchAjani ajan("tolva-kontrol-bench");
    if (!ajan.klasor_acik()) return 1;
    if (auto s = ajan.baslat(); !s) {
        std::fprintf(stderr, "%s\n", s.hata().c_str());
        return 1;
    }
    {
        auto b = db::ac(ajan.klasor() / "ajan" / "ajan.db");
        if (!b) {
            std::fprintf(stderr, "%s\n", b.hata().c_str());
            return 1;
        }
        const auto t0 = Saat::now();
        doldur(*b, n);
        std::printf("store: %d e-invoice purchase documents written in %.0f ms\n", n, ms(Saat::now() - t0));
    }

    const std::string hedef = "/api/kontrol/rapor?firma=BENCH&donem=2025-03&bugun=2025-04-15&saat=11";
    std::vector<double> sureler;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Saat::now();
        const auto [durum, govde] = ajan.istek(http::verb::get, hedef);
        sureler.push_back(ms(Saat::now() - t0));
        if (durum != 200) {
            std::fprintf(stderr, "GET %s: %d %s\n", hedef.c_str(), durum, govde.substr(0, 300).c_str());
            return 1;
        }
        if (i == 0) {
            const auto j = nlohmann::json::parse(govde);
            for (const auto& b : j["alanlar"])
                if (b["alan"] == "kdv2") std::printf("kdv2: %s, %zu findings\n", b["aciklama"].get<std::string>().c_str(),
                                                     b["bulgular"].size());
        }
    }
    std::sort(sureler.begin(), sureler.end());
    std::printf("GET /api/kontrol/rapor over %d documents: min %.0f ms, median %.0f ms, max %.0f ms "
                "(the store lock is held that long)\n",
                n, sureler.front(), sureler[sureler.size() / 2], sureler.back());
    std::printf("agent memory: %ld KiB\n", ajan.bellek_kib());
    return 0;
}

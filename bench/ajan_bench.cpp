// Throughput and latency of the agent's HTTP frame: starts the built agent on a free loopback
// port with a fresh folder (optionally holding generated documents), then drives GET
// /api/durum, GET /api/gunluk and a page of GET /api/belgeler over concurrent keep-alive
// connections. Prints requests per second, p50 and p99 latency, and the agent's resident
// memory idle, under load and idle again once the blocking pool has shrunk. First it prints the
// start-up time (until the agent takes connections) on a store of 1,000,000 documents beside an
// empty store. Asserts nothing.
//
//   ajan_bench [seconds per run, default 3] [connection counts, default 1,8,32] [documents, default 0]
//              [documents for the start-up figure, default 1000000; 0 skips it]
//   ajan_bench 3 1,256 100000
#include <utility>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "db/db.hpp"
#include "ortak_bench.hpp"

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Saat = std::chrono::steady_clock;

namespace {

struct Olcum {
    std::vector<double> gecikmeler_ms;
    std::map<int, long> durumlar;
    long hatalar = 0;
};

// One keep-alive connection sending GETs until `bitis`.
void surucu(std::uint16_t port, const std::string& yol, Saat::time_point bitis, Olcum& o) {
    asio::io_context io;
    tcp::socket s(io);
    boost::beast::flat_buffer tampon;
    const std::string istek = "GET " + yol + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    bool acik = false;
    while (Saat::now() < bitis) {
        boost::system::error_code ec;
        if (!acik) {
            s = tcp::socket(io);
            s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
            if (ec) {
                ++o.hatalar;
                continue;
            }
            s.set_option(tcp::no_delay(true));
            tampon.clear();
            acik = true;
        }
        auto t0 = Saat::now();
        asio::write(s, asio::buffer(istek), ec);
        http::response<http::string_body> y;
        if (!ec) http::read(s, tampon, y, ec);
        if (ec) {
            ++o.hatalar;
            acik = false;
            continue;
        }
        o.gecikmeler_ms.push_back(std::chrono::duration<double, std::milli>(Saat::now() - t0).count());
        ++o.durumlar[static_cast<int>(y.result_int())];
        if (!y.keep_alive()) acik = false;
    }
}

double yuzdelik(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i), v.end());
    return v[i];
}

// `n` documents in the agent's store before it starts, in three statuses that start-up does not
// queue for reading (an uploaded one would be read again in the background during the runs).
bool belgeleri_doldur(const std::filesystem::path& klasor, long n) {
    auto b = tolva::db::ac(klasor / "ajan" / "ajan.db");
    if (!b) {
        std::fprintf(stderr, "depo açılamadı: %s\n", b.hata().c_str());
        return false;
    }
    const std::string sql =
        "begin; with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(n) +
        ") insert into belge (id, dosya, dosya_adi, tur, durum, ozet_hash, olusturma) "
        "select printf('b%07d', i), printf('/veri/f%07d.xml', i), printf('f%07d.xml', i), 'e-Fatura', "
        "case i % 3 when 0 then 'Kontrol gerekli' when 1 then 'Hazır' else 'Zirve''ye yazıldı' end, printf('%064d', i), "
        "strftime('%Y-%m-%dT%H:%M:%SZ', 1767225600 + i, 'unixepoch') from n; commit;";
    if (auto s = b->calistir(sql); !s) {
        std::fprintf(stderr, "belgeler yazılamadı: %s\n", s.hata().c_str());
        return false;
    }
    return true;
}

// Median time from starting the agent until it takes connections, over five starts on the same
// folder after one that is not counted (on a fresh folder that one creates the store).
double baslangic_ms(tolva::bench::BenchAjani& ajan) {
    std::vector<double> sureler;
    for (int i = 0; i < 6; ++i) {
        const auto t0 = Saat::now();
        if (auto b = ajan.baslat(); !b) {
            std::fprintf(stderr, "%s\n", b.hata().c_str());
            std::exit(1);
        }
        const double ms = std::chrono::duration<double, std::milli>(Saat::now() - t0).count();
        ajan.durdur();
        if (i > 0) sureler.push_back(ms);
    }
    return yuzdelik(sureler, 0.5);
}

void baslangic_olc(long belge_sayisi) {
    tolva::bench::BenchAjani bos("tolva-bench-bos");
    if (!bos.klasor_acik()) std::exit(1);
    const double bos_ms = baslangic_ms(bos);
    tolva::bench::BenchAjani dolu("tolva-bench-dolu");
    if (!dolu.klasor_acik()) std::exit(1);
    const auto t0 = Saat::now();
    if (!belgeleri_doldur(dolu.klasor(), belge_sayisi)) std::exit(1);
    const double doldurma_sn = std::chrono::duration<double>(Saat::now() - t0).count();
    const double dolu_ms = baslangic_ms(dolu);
    std::printf("başlangıç (dinlemeye hazır olana kadar, 5 başlatmanın ortancası):\n");
    std::printf("  boş depo: %.1f ms\n", bos_ms);
    std::printf("  %ld belge (doldurma %.0f sn): %.1f ms\n", belge_sayisi, doldurma_sn, dolu_ms);
    std::printf("  oran: %.2f× (hedef ≤ 2×)\n\n", dolu_ms / bos_ms);
}

}  // namespace

int main(int argc, char** argv) {
    const double saniye = argc > 1 ? std::atof(argv[1]) : 3.0;
    std::vector<int> baglantilar = {1, 8, 32};
    if (argc > 2) {
        baglantilar.clear();
        std::stringstream ss(argv[2]);
        for (std::string p; std::getline(ss, p, ',');) baglantilar.push_back(std::atoi(p.c_str()));
    }

    const long belge_sayisi = argc > 3 ? std::atol(argv[3]) : 0;
    const long baslangic_belgesi = argc > 4 ? std::atol(argv[4]) : 1000000;
    if (baslangic_belgesi > 0) baslangic_olc(baslangic_belgesi);

    tolva::bench::BenchAjani ajan("tolva-bench");
    if (!ajan.klasor_acik()) return 1;
    if (belge_sayisi > 0 && !belgeleri_doldur(ajan.klasor(), belge_sayisi)) return 1;
    if (auto b = ajan.baslat(); !b) {
        std::fprintf(stderr, "%s\n", b.hata().c_str());
        return 1;
    }
    const auto port = ajan.port();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::printf("ajan pid %d, port %u, %ld belge\n", static_cast<int>(ajan.pid()), port, belge_sayisi);
    std::printf("bellek (boşta): %ld KiB\n\n", ajan.bellek_kib());
    std::printf("%-24s %5s %10s %9s %9s %12s  %s\n", "yol", "bağl.", "istek/sn", "p50 ms", "p99 ms", "bellek KiB",
                "durumlar");

    for (const std::string yol : {"/api/durum", "/api/gunluk", "/api/belgeler"}) {
        for (int c : baglantilar) {
            std::vector<Olcum> olcumler(static_cast<std::size_t>(c));
            std::vector<std::thread> isler;
            auto baslangic = Saat::now();
            auto bitis = baslangic + std::chrono::duration_cast<Saat::duration>(std::chrono::duration<double>(saniye));
            for (int k = 0; k < c; ++k)
                isler.emplace_back(surucu, port, yol, bitis, std::ref(olcumler[static_cast<std::size_t>(k)]));
            long en_cok_rss = 0;
            while (Saat::now() < bitis) {
                en_cok_rss = std::max(en_cok_rss, ajan.bellek_kib());
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            for (auto& t : isler) t.join();
            double sure = std::chrono::duration<double>(Saat::now() - baslangic).count();
            Olcum top;
            for (auto& o : olcumler) {
                top.gecikmeler_ms.insert(top.gecikmeler_ms.end(), o.gecikmeler_ms.begin(), o.gecikmeler_ms.end());
                for (auto [d, n] : o.durumlar) top.durumlar[d] += n;
                top.hatalar += o.hatalar;
            }
            std::string durumlar;
            for (auto [d, n] : top.durumlar) durumlar += std::to_string(d) + "×" + std::to_string(n) + " ";
            if (top.hatalar) durumlar += "hata×" + std::to_string(top.hatalar);
            const double adet = static_cast<double>(top.gecikmeler_ms.size());
            std::printf("%-24s %5d %10.0f %9.3f %9.3f %12ld  %s\n", yol.c_str(), c, adet / sure,
                        yuzdelik(top.gecikmeler_ms, 0.50), yuzdelik(top.gecikmeler_ms, 0.99), en_cok_rss,
                        durumlar.c_str());
        }
    }
    std::printf("\nbellek (yük sonrası boşta): %ld KiB\n", ajan.bellek_kib());
    // The blocking pool's threads end after 10 s idle and give their memory back.
    std::this_thread::sleep_for(std::chrono::seconds(12));
    std::printf("bellek (havuz küçüldükten sonra): %ld KiB\n", ajan.bellek_kib());
    return 0;
}

// Throughput and latency of the agent's HTTP frame: starts the built agent on a free loopback
// port with a fresh folder (optionally holding generated documents), then drives GET
// /api/durum, GET /api/gunluk and a page of GET /api/belgeler over concurrent keep-alive
// connections. Prints requests per second, p50 and p99 latency, and the agent's resident
// memory idle, under load and idle again once the blocking pool has shrunk. First it prints the
// start-up time (until the agent takes connections) on a store of 1,000,000 documents beside an
// empty store. Then the reads side by side: the document list's p50 with 32 clients beside one
// client, and GET /api/durum over 256 connections beside a fixed-reply reference server started
// in this process (Asio on raw sockets, as many threads as the agent's, answering every request
// head with the same bytes the agent's status reply had). Asserts nothing.
//
//   ajan_bench [seconds per run, default 3] [connection counts, default 1,8,32] [documents, default 0]
//              [documents for the start-up figure, default 1000000; 0 skips it]
//              [documents for the reads side by side, default 100000; 0 skips them]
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

// `c` keep-alive connections sending GET `yol` for `saniye`, joined into one measurement.
struct Kosu {
    Olcum olcum;
    double sure = 0;       // seconds
    long en_cok_rss = 0;   // KiB, while it ran (0 without an agent)
    double istek_sn() const { return static_cast<double>(olcum.gecikmeler_ms.size()) / sure; }
};

Kosu kos(std::uint16_t port, const std::string& yol, int c, double saniye,
         const tolva::bench::BenchAjani* ajan = nullptr) {
    std::vector<Olcum> olcumler(static_cast<std::size_t>(c));
    std::vector<std::thread> isler;
    auto baslangic = Saat::now();
    auto bitis = baslangic + std::chrono::duration_cast<Saat::duration>(std::chrono::duration<double>(saniye));
    for (int k = 0; k < c; ++k)
        isler.emplace_back(surucu, port, yol, bitis, std::ref(olcumler[static_cast<std::size_t>(k)]));
    Kosu k;
    while (Saat::now() < bitis) {
        if (ajan) k.en_cok_rss = std::max(k.en_cok_rss, ajan->bellek_kib());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (auto& t : isler) t.join();
    k.sure = std::chrono::duration<double>(Saat::now() - baslangic).count();
    for (auto& o : olcumler) {
        k.olcum.gecikmeler_ms.insert(k.olcum.gecikmeler_ms.end(), o.gecikmeler_ms.begin(), o.gecikmeler_ms.end());
        for (auto [d, n] : o.durumlar) k.olcum.durumlar[d] += n;
        k.olcum.hatalar += o.hatalar;
    }
    return k;
}

std::string durum_ozeti(const Olcum& o) {
    std::string durumlar;
    for (auto [d, n] : o.durumlar) durumlar += std::to_string(d) + "×" + std::to_string(n) + " ";
    if (o.hatalar) durumlar += "hata×" + std::to_string(o.hatalar);
    return durumlar;
}

// The reference: a server that answers every request head it reads with the same bytes, on Asio
// with raw sockets (no HTTP parser), `is_sayisi` threads.
class SabitSunucu {
public:
    SabitSunucu(std::string yanit, unsigned is_sayisi) : yanit_(std::move(yanit)) {
        kabul_.open(tcp::v4());
        kabul_.set_option(asio::socket_base::reuse_address(true));
        kabul_.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        kabul_.listen(1024);
        kabul_et();
        for (unsigned i = 0; i < is_sayisi; ++i) isler_.emplace_back([this] { io_.run(); });
    }
    ~SabitSunucu() {
        io_.stop();
        for (auto& t : isler_) t.join();
    }
    std::uint16_t port() const { return kabul_.local_endpoint().port(); }

private:
    struct Oturum : std::enable_shared_from_this<Oturum> {
        Oturum(tcp::socket s, const std::string& y) : soket(std::move(s)), yanit(y) {}
        tcp::socket soket;
        const std::string& yanit;
        std::string gelen;
        char parca[4096];
        void oku() {
            soket.async_read_some(asio::buffer(parca), [o = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                if (ec) return;
                o->gelen.append(o->parca, n);
                std::size_t adet = 0;
                for (std::size_t i; (i = o->gelen.find("\r\n\r\n")) != std::string::npos; ++adet) o->gelen.erase(0, i + 4);
                if (adet == 0) return o->oku();
                o->yaz(adet);
            });
        }
        void yaz(std::size_t adet) {
            asio::async_write(soket, asio::buffer(yanit), [o = shared_from_this(), adet](boost::system::error_code ec, std::size_t) {
                if (ec) return;
                if (adet > 1) return o->yaz(adet - 1);
                o->oku();
            });
        }
    };

    void kabul_et() {
        kabul_.async_accept([this](boost::system::error_code ec, tcp::socket s) {
            if (ec) return;
            s.set_option(tcp::no_delay(true));
            std::make_shared<Oturum>(std::move(s), yanit_)->oku();
            kabul_et();
        });
    }

    std::string yanit_;
    asio::io_context io_;
    tcp::acceptor kabul_{io_};
    std::vector<std::thread> isler_;
};

// One GET on a fresh connection: the whole reply as it came on the wire, status line to body.
std::string ham_yanit(std::uint16_t port, const std::string& yol) {
    asio::io_context io;
    tcp::socket s(io);
    boost::system::error_code ec;
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec) return {};
    const std::string istek = "GET " + yol + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    asio::write(s, asio::buffer(istek), ec);
    std::string yanit;
    char b[4096];
    for (std::size_t n; (n = s.read_some(asio::buffer(b), ec)) > 0 || !ec;) yanit.append(b, n);
    // The reference keeps its connections open.
    if (auto i = yanit.find("Connection: close\r\n"); i != std::string::npos) yanit.erase(i, 19);
    return yanit;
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

// The list with 32 clients beside one client, and the status beside the reference server, on a
// store of `belge_sayisi` documents.
void paralel_okuma_olc(long belge_sayisi, double saniye) {
    tolva::bench::BenchAjani ajan("tolva-bench-okuma");
    if (!ajan.klasor_acik()) std::exit(1);
    if (!belgeleri_doldur(ajan.klasor(), belge_sayisi)) std::exit(1);
    if (auto b = ajan.baslat(); !b) {
        std::fprintf(stderr, "%s\n", b.hata().c_str());
        std::exit(1);
    }
    const auto port = ajan.port();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const std::string liste = "/api/belgeler";
    const std::string ornek = ham_yanit(port, "/api/durum");
    const unsigned is_sayisi = std::max(1u, std::thread::hardware_concurrency());
    SabitSunucu referans(ornek, is_sayisi);
    (void)kos(port, liste, 4, 1.0);  // warms the page caches of the read connections
    (void)kos(referans.port(), "/api/durum", 256, 1.0);
    (void)kos(port, "/api/durum", 256, 1.0);

    // Three rounds, each measuring every side once, so that a change of the machine's load meets
    // both sides of a ratio; the ratios are the medians of the rounds.
    std::printf("okumalar yan yana (%ld belge; referans: Asio üzerinde ham soketli sabit yanıtlı sunucu, %u iş "
                "parçacığı, %zu bayt):\n",
                belge_sayisi, is_sayisi, ornek.size());
    std::printf("  %-5s %13s %13s %7s %16s %16s %7s %s\n", "tur", "liste 1 p50", "liste 32 p50", "oran",
                "referans ist/sn", "durum ist/sn", "oran", "yük");
    std::vector<double> liste_oranlari, durum_oranlari;
    std::string durumlar;
    for (int tur = 1; tur <= 3; ++tur) {
        auto tek = kos(port, liste, 1, saniye);
        auto cok = kos(port, liste, 32, saniye);
        auto r = kos(referans.port(), "/api/durum", 256, saniye);
        auto d = kos(port, "/api/durum", 256, saniye);
        const double tek_p50 = yuzdelik(tek.olcum.gecikmeler_ms, 0.5), cok_p50 = yuzdelik(cok.olcum.gecikmeler_ms, 0.5);
        liste_oranlari.push_back(cok_p50 / tek_p50);
        durum_oranlari.push_back(d.istek_sn() / r.istek_sn());
        double yuk[3] = {0, 0, 0};
        if (getloadavg(yuk, 3) < 1) yuk[0] = -1;
        std::printf("  %-5d %10.3f ms %10.3f ms %6.2f× %16.0f %16.0f %6.2f× %.1f\n", tur, tek_p50, cok_p50,
                    liste_oranlari.back(), r.istek_sn(), d.istek_sn(), durum_oranlari.back(), yuk[0]);
        for (const auto* k : {&tek, &cok, &r, &d})
            if (k->olcum.hatalar || k->olcum.durumlar.size() != 1 || !k->olcum.durumlar.count(200))
                durumlar += "  " + durum_ozeti(k->olcum) + "\n";
    }
    if (!durumlar.empty()) std::printf("  200 dışı yanıtlar ya da hatalar:\n%s", durumlar.c_str());
    std::printf("  liste, 32 istemci p50 / 1 istemci p50: %.2f× (hedef ≤ 3×)\n", yuzdelik(liste_oranlari, 0.5));
    std::printf("  /api/durum, 256 bağlantı / referans: %.2f× (hedef ≥ 0.25×)\n\n", yuzdelik(durum_oranlari, 0.5));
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
    const long okuma_belgesi = argc > 5 ? std::atol(argv[5]) : 100000;
    if (baslangic_belgesi > 0) baslangic_olc(baslangic_belgesi);
    if (okuma_belgesi > 0) paralel_okuma_olc(okuma_belgesi, saniye);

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
            auto k = kos(port, yol, c, saniye, &ajan);
            std::printf("%-24s %5d %10.0f %9.3f %9.3f %12ld  %s\n", yol.c_str(), c, k.istek_sn(),
                        yuzdelik(k.olcum.gecikmeler_ms, 0.50), yuzdelik(k.olcum.gecikmeler_ms, 0.99), k.en_cok_rss,
                        durum_ozeti(k.olcum).c_str());
        }
    }
    std::printf("\nbellek (yük sonrası boşta): %ld KiB\n", ajan.bellek_kib());
    // The blocking pool's threads end after 10 s idle and give their memory back.
    std::this_thread::sleep_for(std::chrono::seconds(12));
    std::printf("bellek (havuz küçüldükten sonra): %ld KiB\n", ajan.bellek_kib());
    return 0;
}

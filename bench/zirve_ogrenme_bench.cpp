// Learning supplier accounts from Zirve's ledger at the query's cap: 50,000 groups answered by
// the in-memory Zirve database, learned through POST /api/zirve/gecmis-ogren into a real store,
// first into an empty table and then replacing those rows. The replacement holds the shared
// store lock, so every other request waits: a second thread takes that lock over and over and
// prints the longest it had to wait. Prints the figures.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "olcum.hpp"
#include "ortak/test_ajan.hpp"
#include "zirve/ogrenme.hpp"

using namespace tolva;
using bench::ms;
using bench::Saat;

namespace {

constexpr int kSatir = 50000;

// 10,000 suppliers with five accounts each, counts falling as the query orders them.
zirve::SqlYaniti yevmiye() {
    const char* hesaplar[] = {"770.01.001", "760 01", "740", "153.01", "770.02.005"};
    zirve::SqlSonucu s{{"", "", ""}, {}};
    s.satirlar.reserve(kSatir);
    for (int i = 0; i < kSatir; ++i)
        s.satirlar.push_back({zirve::SqlDeger::metin_(fmt::format("{:010}", 1000000000 + i / 5)),
                              zirve::SqlDeger::metin_(hesaplar[i % 5]),
                              zirve::SqlDeger::metin_(std::to_string(kSatir - i))});
    return zirve::SqlYaniti{{std::move(s)}};
}

}  // namespace

int main() {
    test::TestAjani ajan;
    {
        auto z = ajan.durum().zirve->kilitle();
        **z = ajan::ZirveAyar{"sql01", "ZIRVE2024", "okur", "gizli"};
    }
    ajan.zirve().kaydet(std::string(zirve::kGecmisSorgusu), yevmiye());
    auto c = ajan.istemci();

    std::printf("Zirve geçmişinden öğrenme, %d satır\n", kSatir);
    for (const char* tur : {"boş tabloya", "aynı satırların yerine"}) {
        std::atomic<bool> bitti{false};
        Saat::duration en_uzun{};
        std::thread bekleyen([&] {
            while (!bitti.load()) {
                const auto t0 = Saat::now();
                { auto b = ajan.durum().db->kilitle(); }
                en_uzun = std::max(en_uzun, Saat::now() - t0);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        const auto t0 = Saat::now();
        auto y = c.post_json("/api/zirve/gecmis-ogren", R"({"firma": "ABC"})");
        const auto sure = Saat::now() - t0;
        bitti = true;
        bekleyen.join();
        if (y.durum != 200) {
            std::fprintf(stderr, "öğrenme başarısız: %d %s\n", y.durum, y.govde.c_str());
            return 1;
        }
        fmt::print("  {:<24} istek {:8.1f} ms, depo kilidinde en uzun bekleme {:8.1f} ms ({})\n", tur, ms(sure),
                   ms(en_uzun), y.govde);
    }
    return 0;
}

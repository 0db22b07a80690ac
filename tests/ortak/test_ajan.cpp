/*
 * Runs the agent's server on its own thread over a store in a temporary folder. The shorter
 * constructors delegate to the last one, which opens the store, attaches the in-memory Zirve peer,
 * builds the router, listens and only then starts the thread. es_adresi() and the server's
 * peer-address hook share one string under a mutex. Destruction stops the server, joins the thread
 * and waits for background readers before the server is freed.
 */
#include "ortak/test_ajan.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "kabuk/baslangic.hpp"
#include "kabuk/sunucu.hpp"

namespace tolva::test {

struct TestAjani::Ic {
    std::mutex m;
    std::string es;
    std::unique_ptr<ajan::Sunucu> sunucu;
    std::thread is;
};

namespace {

ajan::AjanDurumu kur(const std::filesystem::path& klasor) {
    auto d = ajan::durum_kur(klasor);
    if (!d) throw std::runtime_error("ajan veritabanı açılamadı: " + d.hata());
    return std::move(d).deger();
}

}  // namespace

TestAjani::TestAjani() : TestAjani(ajan::rota_tablosu()) {}

TestAjani::TestAjani(std::vector<ajan::Rota> rotalar) : TestAjani(std::move(rotalar), ajan::SunucuAyari{}) {}

TestAjani::TestAjani(ajan::SunucuAyari ayar) : TestAjani(ajan::rota_tablosu(), std::move(ayar)) {}

TestAjani::TestAjani(std::vector<ajan::Rota> rotalar, ajan::SunucuAyari ayar, std::string dinleme)
    : durum_(kur(klasor_.yol())), ic_(std::make_unique<Ic>()) {
    durum_.zirve_baglanti = zirve_;
    if (!ayar.is_parcacigi) ayar.is_parcacigi = 2;
    ayar.es_degistir = [ic = ic_.get()]() -> std::optional<std::string> {
        std::lock_guard<std::mutex> l(ic->m);
        if (ic->es.empty()) return std::nullopt;
        return ic->es;
    };
    ic_->sunucu = std::make_unique<ajan::Sunucu>(
        std::make_shared<const ajan::Yonlendirici>(std::move(rotalar), durum_), std::move(ayar));
    // Listening comes before the thread starts, so a failure to bind throws here in the
    // constructor, with no thread to join.
    if (auto d = ic_->sunucu->dinle(dinleme); !d) throw std::runtime_error("dinlenemedi: " + d.hata());
    ic_->is = std::thread([s = ic_->sunucu.get()] { s->calis(); });
}

TestAjani::~TestAjani() {
    ic_->sunucu->durdur();
    ic_->is.join();
    // Background readers use the store folder and process-wide state; the test process must
    // not remove the one or tear down the other under them.
    for (int i = 0; i < 6000 && durum_.isleniyor->load() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above is bounded: 6000 turns of 10 ms, about 60 seconds, after which teardown goes
    // on.
    ic_->sunucu.reset();
}

std::uint16_t TestAjani::port() const { return ic_->sunucu->port(); }

void TestAjani::es_adresi(std::string ip) {
    std::lock_guard<std::mutex> l(ic_->m);
    ic_->es = std::move(ip);
}

}  // namespace tolva::test

#pragma once
// The agent's HTTP server in-process for endpoint tests: a fresh agent folder in the temporary
// directory with its store opened as start-up opens it, the real route table (or a given one)
// and the real frame and guards, on a free port of 127.0.0.1. Stopped and removed on
// destruction.
//
//   tolva::test::TestAjani ajan;
//   auto y = ajan.istemci().get("/api/durum");
//   EXPECT_EQ(y.durum, 200);
//
// Requests can be made to look as if they came from another computer: es_adresi("192.168.1.20")
// changes the peer address recorded for connections opened afterwards.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cerceve/durum.hpp"
#include "kabuk/sunucu.hpp"
#include "ortak/gecici_klasor.hpp"
#include "ortak/zirve_benzeri.hpp"
#include "kabuk/yonlendirici.hpp"
#include "ortak/test_istemci.hpp"

namespace tolva::test {

class TestAjani {
public:
    // The agent's whole route table.
    TestAjani();
    // Only these routes (for tests of the frame itself).
    explicit TestAjani(std::vector<ajan::Rota> rotalar);
    // The whole route table with the frame's limits changed (e.g. shorter deadlines).
    explicit TestAjani(ajan::SunucuAyari ayar);
    // `dinleme`: the address it listens on ("host:port"; port 0 picks a free one).
    TestAjani(std::vector<ajan::Rota> rotalar, ajan::SunucuAyari ayar, std::string dinleme = "127.0.0.1:0");
    ~TestAjani();
    TestAjani(const TestAjani&) = delete;
    TestAjani& operator=(const TestAjani&) = delete;

    std::uint16_t port() const;
    // The shared state that handlers see (same handles).
    ajan::AjanDurumu& durum() { return durum_; }
    // The in-memory Zirve database every Zirve path of this agent connects to.
    ZirveBenzeri& zirve() { return *zirve_; }
    // The agent folder (holds ajan.db).
    const std::filesystem::path& klasor() const { return klasor_.yol(); }

    // The peer address recorded for connections opened from now on; "" for the real one.
    void es_adresi(std::string ip);

    // A new client (its own connection).
    HttpIstemci istemci() const { return HttpIstemci(port()); }

    // Runs `f` on the shared store connection under its lock; throws when the lock is poisoned.
    template <class F>
    auto depoda(F f) {
        auto b = durum_.db->kilitle();
        if (!b) throw std::runtime_error("kilit");
        return f(**b);
    }
    // Runs a batch of statements on the shared connection; throws with the store's text.
    void sql(const std::string& metin) {
        depoda([&](db::Baglanti& b) {
            if (auto s = b.calistir(metin); !s) throw std::runtime_error(metin + ": " + s.hata());
            return 0;
        });
    }

private:
    struct Ic;
    GeciciKlasor klasor_;
    ajan::AjanDurumu durum_;
    std::shared_ptr<ZirveBenzeri> zirve_ = std::make_shared<ZirveBenzeri>();
    std::unique_ptr<Ic> ic_;
};

}  // namespace tolva::test

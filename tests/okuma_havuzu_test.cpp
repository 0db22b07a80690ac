// The routes that only read, over HTTP on loopback: they run on read-only connections beside the
// writer, answer while the writer is held, and answer the same bytes as on the writer.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "cerceve/kilit_al.hpp"
#include "cerceve/okuma_havuzu.hpp"
#include "db/db.hpp"
#include "ortak/depo.hpp"
#include "ortak/test_ajan.hpp"

using namespace tolva;
using nlohmann::json;

namespace {

// Checks that routes marked as only reading do not need the writer's connection. The first test
// takes each marked route from the route table, calls its handler directly with a request built
// here to get the expected answer, then fetches the same route over HTTP while it holds the
// writer's lock. The second starts an agent with its own small routes and follows a refused write,
// a thrown exception and a poisoned writer. In both, handlers lock whatever connection the state
// they are given holds, and the route's mark decides which one that is.
ajan::Istek yerel_get(const std::string& yol, const std::string& sorgu, std::vector<std::string> parametreler) {
    ajan::Istek i;
    i.yontem = "GET";
    i.yol = yol;
    i.sorgu = sorgu;
    i.ham_yol = sorgu.empty() ? yol : yol + "?" + sorgu;
    i.parametreler = std::move(parametreler);
    i.basliklar = {{"host", "127.0.0.1"}};
    i.es_adresi = "127.0.0.1";
    i.es_yerel = true;
    return i;
}

TEST(OkumaHavuzu, SaltOkunurRotalarYaziciyiBeklemezAyniYanitiVerir) {
    test::TestAjani ajan;
    // The routes with an id need a stored document, because the expected answer of each route must
    // be a 200.
    ajan.depoda([](db::Baglanti& b) {
        test::belge_yaz(b, {.id = "b1", .durum = "Kontrol gerekli", .firma = "ACME", .dosya_adi = "fatura.xml",
                            .dosya = "/veri/fatura.xml", .olusturma = "2024-03-05T08:00:00+00:00", .ozet_hash = "h1"});
        test::tutar_yaz(b, "b1", 10000, 2000, 12000);
        test::kalem_yaz(b, "b1", "kağıt", "770", 10000, 2000);
        db::gunluk_ekle(b, "belge", "fatura.xml alındı");
        return 0;
    });
    ajan.sql("insert into firma (kod, ad, olusturma) values ('ACME', 'Acme Ltd.', '2024-01-01')");
    ajan.sql("insert into kalem (kalem, hesap, sayi, guncelleme) values ('toner', '770', 2, '2024-01-01')");

    std::set<std::string> salt_okunurlar;
    // Walking the real table means a newly marked route is tested without a change here, apart
    // from the list of names at the end.
    for (const auto& r : ajan::rota_tablosu()) {
        if (!r.salt_okunur) continue;
        salt_okunurlar.insert(r.yontem + " " + r.yol);
        std::string yol = r.yol;
        std::vector<std::string> parametreler;
        if (auto i = yol.find("{id}"); i != std::string::npos) {
            // The 4 is the length of "{id}": /api/belge/{id}/plan becomes /api/belge/b1/plan. The
            // direct call passes no router, so the parameter is also handed over separately.
            yol.replace(i, 4, "b1");
            parametreler.push_back("b1");
        }
        const std::string sorgu = yol == "/api/belgeler/degerler" ? "alan=durum" : "";
        // On the writer, as every route ran before.
        auto durum = ajan.durum();
        // Has to finish before the writer is locked below, since this call uses the writer itself.
        const auto beklenen = r.isleyici(durum, yerel_get(yol, sorgu, parametreler));
        ASSERT_EQ(beklenen.durum, 200) << yol << ": " << beklenen.govde;

        // Declared outside the block on purpose: the destructor of a future from std::async waits
        // for its task. Inside the block it would wait with the writer still locked, and a route
        // that needs the writer would hang the test for good.
        std::future<test::HttpYaniti> gelen;
        bool zamaninda = false;
        {
            auto yazici = ajan.durum().db->kilitle();  // a long write holds it
            const std::string hedef = sorgu.empty() ? yol : yol + "?" + sorgu;
            gelen = std::async(std::launch::async, [&ajan, hedef] { return ajan.istemci().get(hedef); });
            // The limit turns a route that waits for the writer into a failed check.
            zamaninda = gelen.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        }
        ASSERT_TRUE(zamaninda) << yol << ": yazıcıyı bekledi";
        const auto y = gelen.get();
        ASSERT_EQ(y.durum, 200) << yol << ": " << y.govde;
        // "zaman" differs between the two calls, so it is removed from both; the other routes are
        // compared byte for byte.
        if (yol == "/api/durum") {
            auto a = json::parse(y.govde), b = json::parse(beklenen.govde);
            a.erase("zaman");
            b.erase("zaman");
            EXPECT_EQ(a, b);
        } else {
            EXPECT_EQ(y.govde, beklenen.govde) << yol;
        }
    }
    const std::set<std::string> beklenen = {
        "GET /api/durum",
        "GET /api/gunluk",
        "GET /api/firma",
        "GET /api/belgeler",
        "GET /api/belgeler/degerler",
        "GET /api/belge/{id}",
        "GET /api/belge/{id}/kalemler",
        "GET /api/belge/{id}/plan",
        "GET /api/belge/{id}/gecmis",
        "GET /api/kalemler",
        "GET /api/bekleyen-kalemler",
    };
    // Works both ways: a route that loses its mark fails here, and so does a new one not listed.
    EXPECT_EQ(salt_okunurlar, beklenen);
}

// A route marked as only reading runs on a read-only connection: a write there fails and leaves
// no trace; a fault there spoils that connection only; a poisoned writer still answers "kilit".
TEST(OkumaHavuzu, YazmaReddiHataVeZehirliYazici) {
    // Serves both /salt-yaz and /yaz, so only the mark on the route decides whether the write
    // succeeds.
    auto yazan = [](ajan::AjanDurumu& d, const ajan::Istek&) {
        auto b = ajan::kilit_al(*d.db);
        if (!b) return std::move(b).hata();
        if (auto s = db::ayar_yaz(**b, "deneme", "1"); !s) return ajan::ic_hata_yaniti(s.hata());
        return ajan::Yanit::json(200, {{"durum", "yazildi"}});
    };
    auto okuyan = [](ajan::AjanDurumu& d, const ajan::Istek&) {
        auto b = ajan::kilit_al(*d.db);
        if (!b) return std::move(b).hata();
        return ajan::Yanit::json(200, {{"deger", db::ayar_oku(**b, "deneme").value_or("yok")}});
    };
    auto patlayan = [](ajan::AjanDurumu& d, const ajan::Istek&) -> ajan::Yanit {
        // Holds the lock while the exception passes through, which is what spoils the connection.
        [[maybe_unused]] auto b = ajan::kilit_al(*d.db);
        throw std::runtime_error("beklenmedik");
    };
    std::vector<ajan::Rota> rotalar = {
        {"GET", "/salt-yaz", ajan::RotaGrubu::Ana, yazan},
        {"GET", "/yaz", ajan::RotaGrubu::Ana, yazan},
        {"GET", "/oku", ajan::RotaGrubu::Ana, okuyan},
        {"GET", "/patla", ajan::RotaGrubu::Ana, patlayan},
    };
    for (auto& r : rotalar) r.salt_okunur = r.yol != "/yaz";
    test::TestAjani ajan(rotalar);

    auto y = ajan.istemci().get("/salt-yaz");
    EXPECT_EQ(y.durum, 500);
    EXPECT_EQ(y.govde, R"({"hata":"attempt to write a readonly database"})");
    EXPECT_EQ(ajan.istemci().get("/oku").govde, R"({"deger":"yok"})");
    EXPECT_EQ(ajan.istemci().get("/yaz").durum, 200);
    EXPECT_EQ(ajan.istemci().get("/oku").govde, R"({"deger":"1"})");  // the writer's commit is seen

    // Repeated so that every fault is followed by a read that must work: a spoiled connection may
    // not be handed out again.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ajan.istemci().get("/patla").govde, R"({"hata":"beklenmedik"})");
        EXPECT_EQ(ajan.istemci().get("/oku").govde, R"({"deger":"1"})");
    }
    EXPECT_FALSE(ajan.durum().db->zehirli());
    // The requests come one after another, so one open connection is enough, and the three spoiled
    // ones must not be counted.
    EXPECT_LE(ajan.durum().okuma_havuzu->acik_sayisi(), 1u);

    // The read would run on its own connection, yet it is refused once the writer is poisoned.
    ajan.durum().db->zehirle();
    EXPECT_EQ(ajan.istemci().get("/oku").govde, R"({"hata":"kilit"})");
}

}  // namespace

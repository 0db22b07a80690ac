// Read-only store connections: how they are opened and lent.
#include "cerceve/okuma_havuzu.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "db/ac.hpp"
#include "db/db.hpp"
#include "ortak/depo.hpp"
#include "ortak/gecici_ajan.hpp"

using namespace tolva;

namespace {

std::int64_t sayi(db::Baglanti& b, const char* sql) { return db::tek_sayi_sorgula(b, sql).deger_veya(-1); }

// The connection waits for a busy store, changes nothing in it and refuses every write.
TEST(SaltOkunurBaglan, BeklerDegistirmezYazmaz) {
    test::GeciciKlasor k;
    EXPECT_FALSE(db::salt_okunur_baglan(k.yol() / "yok.db"));
    EXPECT_FALSE(std::filesystem::exists(k.yol() / "yok.db"));

    // A file in the rollback journal mode stays in it.
    const auto dosya = k.yol() / "eski.db";
    {
        auto b = test::ham_ac(dosya);
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->calistir("create table t (x); insert into t values (1);"));
    }
    auto o = db::salt_okunur_baglan(dosya);
    ASSERT_TRUE(o) << o.hata();
    EXPECT_EQ(sayi(*o, "pragma busy_timeout"), 5000);
    {
        auto kip = o->hazirla("pragma journal_mode");
        ASSERT_TRUE(kip && *kip->adim());
        EXPECT_EQ(kip->metin(0), "delete");
    }
    for (const char* yazi : {"insert into t values (2)", "create table u (y)", "pragma journal_mode=WAL",
                             "pragma user_version=3"}) {
        auto s = o->calistir(yazi);
        ASSERT_FALSE(s) << yazi;
        EXPECT_EQ(s.hata(), "attempt to write a readonly database") << yazi;
    }
    EXPECT_FALSE(std::filesystem::exists(k.yol() / "eski.db-wal"));
    EXPECT_EQ(sayi(*o, "select count(*) from t"), 1);
}

// At most the ceiling is open at once; a borrower beyond it gets the next one handed back; a
// connection sees every commit of the writer made before its statement, none still open.
TEST(OkumaBaglantilari, SinirBeklemeVeGorunurluk) {
    test::GeciciAjan a;
    auto havuz = std::make_shared<ajan::OkumaHavuzu>(a.durum.db_yolu, 2);
    auto ilk = havuz->al();
    auto ikinci = havuz->al();
    ASSERT_TRUE(ilk && ikinci);
    EXPECT_NE(ilk->baglanti(), ikinci->baglanti());
    EXPECT_EQ(havuz->acik_sayisi(), 2u);

    auto ucuncu = std::async(std::launch::async, [&] { return havuz->al(); });
    EXPECT_EQ(ucuncu.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    const auto geri_verilen = ilk->baglanti();
    ilk.reset();
    auto alinan = ucuncu.get();
    ASSERT_TRUE(alinan);
    EXPECT_EQ(alinan->baglanti(), geri_verilen);
    EXPECT_EQ(havuz->acik_sayisi(), 2u);

    auto oku = [&] {
        auto b = alinan->baglanti()->kilitle();
        return sayi(**b, "select count(*) from ayar");
    };
    EXPECT_EQ(oku(), 0);
    a.sql("insert into ayar (anahtar, deger) values ('a', '1')");
    EXPECT_EQ(oku(), 1);
    a.sql("begin; insert into ayar (anahtar, deger) values ('b', '2')");
    EXPECT_EQ(oku(), 1);
    a.sql("commit");
    EXPECT_EQ(oku(), 2);

    // A poisoned connection is closed when handed back; its place opens again when needed.
    alinan->baglanti()->zehirle();
    alinan.reset();
    EXPECT_EQ(havuz->acik_sayisi(), 1u);
    auto yeni = havuz->al();
    ASSERT_TRUE(yeni);
    EXPECT_FALSE(yeni->baglanti()->zehirli());

    // A store that cannot be opened lends nothing and keeps no place.
    auto bos = std::make_shared<ajan::OkumaHavuzu>(a.klasor / "yok" / "ajan.db", 1);
    EXPECT_FALSE(bos->al());
    EXPECT_FALSE(bos->al());
    EXPECT_EQ(bos->acik_sayisi(), 0u);
}

}  // namespace

namespace {

// A request whose client has gone is answered before it takes a connection from the others.
TEST(OkumaBaglantilari, GidenIstemciBaglantiAlmaz) {
    test::GeciciAjan a;
    a.durum.okuma_havuzu = std::make_shared<ajan::OkumaHavuzu>(a.durum.db_yolu, 2);
    int calisan = 0;
    auto isleyici = ajan::salt_okunur_isleyici([&](ajan::AjanDurumu&, const ajan::Istek&) {
        ++calisan;
        return ajan::Yanit::bos(200);
    });
    ajan::Istek istek;
    bool gitti = true;
    istek.istemci_gitti = [&] { return gitti; };
    EXPECT_EQ(isleyici(a.durum, istek).durum, ajan::kIstemciGitti);
    EXPECT_EQ(calisan, 0);
    EXPECT_EQ(a.durum.okuma_havuzu->acik_sayisi(), 0u);
    gitti = false;
    EXPECT_EQ(isleyici(a.durum, istek).durum, 200);
    EXPECT_EQ(calisan, 1);
    EXPECT_EQ(a.durum.okuma_havuzu->acik_sayisi(), 1u);
}

}  // namespace

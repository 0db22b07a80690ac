// The status, log, firm, lock and backup routes through the real frame on loopback.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "ortak/test_ajan.hpp"
#include "ortak/yardimci.hpp"

using namespace tolva;
using nlohmann::json;

namespace {

// Runs on a fresh agent, so the log has to be read before anything else can write to it. The
// backup is then taken first and looked up in the status afterwards, which must report the same
// file and size.
TEST(DurumUcuHttp, DurumGunlukVeYedek) {
    test::TestAjani ajan;
    auto istemci = ajan.istemci();

    auto gunluk = istemci.get("/api/gunluk");
    EXPECT_EQ(gunluk.durum, 200);
    EXPECT_EQ(gunluk.govde, R"({"kayitlar":[]})");

    auto yedek = istemci.json_gonder("POST", "/api/yedek", "");
    ASSERT_EQ(yedek.durum, 200) << yedek.govde;
    EXPECT_EQ(yedek.json()["durum"], "alindi");

    auto durum = istemci.get("/api/durum");
    ASSERT_EQ(durum.durum, 200);
    EXPECT_EQ(durum.baslik("content-type"), "application/json");
    // Compared as raw text, because parsing would lose the order of the keys.
    EXPECT_TRUE(durum.govde.starts_with(R"({"entegrasyon":{"cekim":{)")) << durum.govde;
    const auto j = durum.json();
    EXPECT_EQ(j["yedek"]["son"], yedek.json()["dosya"]);
    EXPECT_EQ(j["yedek"]["boyut"], yedek.json()["boyut"]);
}

TEST(FirmaUcuHttp, KayitVeKilitYolu) {
    // Set before the agent is built and destroyed after it; the name comes back below as the owner
    // of the lock.
    test::OrtamDegiskeni ad("TOLVA_AJAN_ADI", "ofis-1");
    test::TestAjani ajan;
    auto istemci = ajan.istemci();

    test::HttpIstegi duz;
    duz.yontem = "POST";
    duz.yol = "/api/firma";
    duz.basliklar = {{"Content-Type", "text/plain"}};
    duz.govde = R"({"kod":"ab"})";
    // The content type is refused with 415 although the body is valid. A wrong JSON type gives
    // 422, and a well-formed but too short code gives 400.
    EXPECT_EQ(istemci.gonder(duz).durum, 415);
    EXPECT_EQ(istemci.post_json("/api/firma", R"({"kod":5})").durum, 422);
    auto kisa = istemci.post_json("/api/firma", R"({"kod":"a"})");
    EXPECT_EQ(kisa.durum, 400);
    EXPECT_EQ(kisa.hata(), "firma kodu 2-20 karakter olmalı");

    // The answer repeats the code in capitals with its spaces, while the list shows it stored
    // trimmed, with the name taken from the code.
    EXPECT_EQ(istemci.post_json("/api/firma", R"({"kod":" ab "})").govde, R"({"durum":"eklendi","kod":" AB "})");
    EXPECT_EQ(istemci.get("/api/firma").govde, R"({"kayitlar":[{"ad":"ab","kod":"AB"}]})");

    auto kilit = istemci.post_json("/api/kilit", R"({"firma":"ab","dakika":5})");
    EXPECT_EQ(kilit.govde, R"({"dakika":5,"durum":"kilitli","firma":"AB","sahip":"ofis-1"})");
    // The path value arrives percent-decoded and is trimmed before the lookup.
    auto okunan = istemci.get("/api/kilit/%20ab").json();
    EXPECT_EQ(okunan["kilitli"], true);
    EXPECT_EQ(okunan["sahip"], "ofis-1");

    // The lock is released through the lower-case code and checked through the upper-case one, so
    // both reach the same lock.
    auto birak = istemci.json_gonder("DELETE", "/api/kilit/ab", "");
    EXPECT_EQ(birak.govde, R"({"durum":"birakildi","firma":"AB"})");
    EXPECT_EQ(istemci.get("/api/kilit/AB").govde, R"({"kilitli":false})");
}

}  // namespace

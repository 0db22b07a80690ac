// The exchange-rate table over loopback: reading is open, changing it only from this computer.
#include <gtest/gtest.h>

#include <chrono>

#include "cerceve/durum.hpp"
#include "ortak/test_ajan.hpp"
#include "tolva/ortak/zaman.hpp"

namespace {

using namespace std::chrono_literals;

constexpr const char* kGovde =
    R"({"kurlar":[{"tarih":"2024-01-05","para_birimi":"USD","alis_kuru":"30,25","kaynak":"banka"}]})";

TEST(KurCetveliUcu, YalnizBuBilgisayardanDegisir) {
    tolva::test::TestAjani ajan;
    auto yerel = ajan.istemci();
    auto y = yerel.json_gonder("PUT", "/api/kur-cetveli", kGovde);
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.json()["kurlar"][0]["alis_kuru"], "30.250000");

    // Another computer with a valid pairing token passes the token guard but not the local-only one.
    ajan.es_adresi("192.168.1.20");
    {
        auto slot = ajan.durum().eslesme->kilitle();
        **slot = tolva::ajan::EslesmeJetonu{"000042", tolva::zaman::saat().simdi() + 30min};
    }
    auto uzak = ajan.istemci();
    y = uzak.json_gonder("PUT", "/api/kur-cetveli", R"({"sil":[{"tarih":"2024-01-05","para_birimi":"USD"}]})",
                         {{"x-tolva-jeton", "000042"}});
    EXPECT_EQ(y.durum, 403);
    EXPECT_EQ(y.hata(), "entegrasyon işlemleri yalnız bu bilgisayardan yapılabilir");
    y = uzak.get("/api/kur-cetveli", {{"x-tolva-jeton", "000042"}});
    ASSERT_EQ(y.durum, 200);
    EXPECT_EQ(y.json()["kurlar"].size(), 1u);
}

}  // namespace

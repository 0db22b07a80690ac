// The dictionary and library endpoints through the agent's own HTTP frame on loopback: mounted
// on their routes, strict or loose bodies as each route reads them.
#include <gtest/gtest.h>

#include "ortak/test_ajan.hpp"

using tolva::test::TestAjani;

TEST(SozlukUclari, RotalarVeGovdeler) {
    TestAjani ajan;
    auto c = ajan.istemci();
    struct Durum { const char* yontem; const char* yol; const char* govde; int durum; const char* beklenen; };
    const Durum durumlar[] = {
        {"POST", "/api/kalem", R"({"kalem":"Çay","hesap":"770"})", 200, R"({"durum":"ogrenildi"})"},
        {"POST", "/api/kalem", R"({"kalem":"Çay","hesap":"770","hesap":"153"})", 422, nullptr},  // strict
        {"POST", "/api/kalem/toplu", R"({"kalemler":["su","--"],"hesap":"770"})", 200, R"({"adet":1,"durum":"ogrenildi"})"},
        {"GET", "/api/bekleyen-kalemler?boyut=5", "", 200, R"({"boyut":5,"kayitlar":[],"sayfa":1,"toplam":0})"},
        {"GET", "/api/bekleyen-kalemler?sayfa=1&sayfa=2", "", 400, nullptr},
        {"POST", "/api/kutuphane/senkron", "", 400, R"({"hata":"merkez erişim anahtarı tanımlı değil"})"},
        {"POST", "/api/oneri", R"({"kalem":"a","kalem":"çay bardağı"})", 200, nullptr},  // loose: the last wins
    };
    for (const auto& d : durumlar) {
        auto y = std::string(d.yontem) == "GET" ? c.get(d.yol) : c.json_gonder(d.yontem, d.yol, d.govde);
        EXPECT_EQ(y.durum, d.durum) << d.yol << " " << d.govde << " " << y.govde;
        if (d.beklenen) {
            EXPECT_EQ(y.json(), nlohmann::json::parse(d.beklenen)) << d.yol;
        }
    }
    auto oneri = c.json_gonder("POST", "/api/oneri", R"({"kalem":"a","kalem":"çay bardağı"})");
    EXPECT_EQ(oneri.json()["durum"], "anahtar-yok");
}

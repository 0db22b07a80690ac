// The chart, rule-setting and default-account routes through the real frame on loopback.
#include <gtest/gtest.h>

#include "ortak/test_ajan.hpp"

using namespace tolva;
using nlohmann::json;

namespace {

// All steps share one agent, so later ones read back what earlier ones stored.
TEST(HesapAyarUclariHttp, PlanKuralVeVarsayilanHesaplar) {
    test::TestAjani ajan;
    auto istemci = ajan.istemci();
    ASSERT_EQ(istemci.post_json("/api/firma", R"({"kod":"ab"})").durum, 200);

    // The second row has a code but no name: it is skipped and counted while the first is still
    // written.
    auto yukle = istemci.post_json("/api/hesap-plani", R"({"firma":"ab","satirlar":[["770 08 001","Gider"],["x"]]})");
    ASSERT_EQ(yukle.durum, 200) << yukle.govde;
    EXPECT_EQ(yukle.govde, R"({"atlanan":1,"yazilan":1})");
    // The search ignores case and matches part of a name: "gid" finds "Gider".
    EXPECT_EQ(istemci.get("/api/hesap?firma=ab&arama=gid").govde,
              R"({"adet":1,"kayitlar":[{"ad":"Gider","kod":"770 08 001"}]})");
    // A query key given twice is refused, unlike the repeated body key further down.
    EXPECT_EQ(istemci.get("/api/hesap?firma=ab&firma=cd").durum, 400);

    auto kural = istemci.post_json("/api/kural-ayari", R"({"firma":"ab","vergi_kurali":true})");
    EXPECT_EQ(kural.govde,
              R"({"doviz_kurali":false,"firma":"AB","firma_vkn":"","kural_seti":"eski","vergi_kurali":true})");
    // The path decodes to " ab", which is trimmed and uppercased to the same firm, "AB".
    EXPECT_EQ(istemci.get("/api/kural-ayari/%20ab").json()["vergi_kurali"], true);

    // The default-account body is read loosely: the repeated key keeps its last value.
    auto ayar = istemci.post_json("/api/hesap-ayarlari", R"({"hesap_kasa":"999","hesap_kasa":"100 01"})");
    ASSERT_EQ(ayar.durum, 200) << ayar.govde;
    EXPECT_EQ(ayar.json()["hesap_kasa"], "100 01");
    auto red = istemci.post_json("/api/hesap-ayarlari", R"({"hesap_kasa":"100","hesap_kasa":"999"})");
    EXPECT_EQ(red.durum, 400);
    EXPECT_EQ(red.hata(), "hesap_kasa: 999 hesap olarak seçilemez");
    // The refused request changed nothing; the earlier value is still stored.
    EXPECT_EQ(istemci.get("/api/hesap-ayarlari").json()["hesap_kasa"], "100 01");
}

}  // namespace

#include "kabuk/arayuz.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "ortak/test_ajan.hpp"

using namespace tolva;

namespace {

std::string kaynak_sayfa() {
    std::ifstream f(TOLVA_ARAYUZ_SAYFASI, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The built-in page is the page joined from apps/agent/web byte for byte, with CR LF line
// ends throughout whatever line ends the parts were checked out with.
TEST(Arayuz, GomuluSayfaKaynakDosyasininAynisi) {
    const auto kaynak = kaynak_sayfa();
    ASSERT_FALSE(kaynak.empty());
    EXPECT_EQ(ajan::arayuz_sayfasi(), kaynak);
    std::size_t lf = 0, crlf = 0;
    for (std::size_t i = 0; i < kaynak.size(); ++i) {
        if (kaynak[i] != '\n') continue;
        ++lf;
        if (i > 0 && kaynak[i - 1] == '\r') ++crlf;
    }
    EXPECT_GT(lf, 100u);
    EXPECT_EQ(lf, crlf) << "satır sonları CR LF olmalı";
}

// Over loopback through the real frame and guards: whatever the request carries, the page
// comes as UTF-8 HTML, without a cache header.
TEST(Arayuz, KokYoluSayfayiVerir) {
    test::TestAjani ajan;
    const std::vector<std::vector<std::pair<std::string, std::string>>> basliklar = {
        {},
        {{"Accept", "application/json"}, {"Accept-Encoding", "gzip"}},
        {{"Origin", "http://127.0.0.1:" + std::to_string(ajan.port())}, {"Sec-Fetch-Site", "same-origin"}},
        {{"Cache-Control", "no-cache"}, {"If-None-Match", "\"x\""}, {"Range", "bytes=0-10"}},
    };
    for (const auto& b : basliklar) {
        auto y = ajan.istemci().get("/", b);
        ASSERT_EQ(y.durum, 200);
        EXPECT_EQ(y.baslik("content-type"), "text/html; charset=utf-8");
        EXPECT_FALSE(y.baslik("cache-control").has_value());
        EXPECT_EQ(y.govde, ajan::arayuz_sayfasi());
    }
    auto bas = ajan.istemci().gonder({"HEAD", "/"});
    EXPECT_EQ(bas.durum, 200);
    EXPECT_EQ(bas.baslik("content-type"), "text/html; charset=utf-8");
}

}  // namespace

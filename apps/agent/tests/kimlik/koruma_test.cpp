// The request guards, called the way the frame calls them (their order in front of the routes
// over a real socket is in kabuk/sunucu_test.cpp).
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cerceve/durum.hpp"
#include "kimlik/koruma.hpp"
#include "ortak/yardimci.hpp"

namespace ajan = tolva::ajan;
namespace koruma = tolva::koruma;
using namespace std::chrono_literals;

namespace {

using Basliklar = std::vector<std::pair<std::string, std::string>>;

// The local flag is computed from the peer address with the same yerel_es_mi that is tested below,
// so a row picks local or remote by address alone. It reads i.es_adresi because the parameter has
// been moved from by then.
ajan::Istek istek(std::string yontem, std::string yol, Basliklar basliklar, std::string es = "127.0.0.1") {
    ajan::Istek i;
    i.yontem = std::move(yontem);
    i.yol = std::move(yol);
    i.basliklar = std::move(basliklar);
    i.es_adresi = std::move(es);
    i.es_yerel = koruma::yerel_es_mi(i.es_adresi);
    return i;
}

// Folds an empty optional, meaning the guard lets the request through, into 0. No HTTP status is
// 0, so a table can hold passes and refusals in one integer.
int durum_kodu(const std::optional<ajan::Yanit>& y) { return y ? y->durum : 0; }

}  // namespace

TEST(Koruma, AnaMakineVeKaynakAdlari) {
    struct Durum { const char* girdi; const char* beklenen; };
    // The host is trimmed, lowercased and freed of brackets and port. A port counts only as digits
    // after the last colon, or as nothing: "ofis:" loses its colon while "ofis:80a" stays whole. A
    // bare "::1" therefore loses its final ":1" and comes out as ":", so an IPv6 host needs its
    // opening bracket to be read as an address.
    const Durum hostlar[] = {
        {"127.0.0.1:8770", "127.0.0.1"}, {"[::1]:8770", "::1"}, {"OFIS:8770", "ofis"}, {"ofis:", "ofis"},
        {"::1", ":"},                   {" ofis ", "ofis"},    {"[::1", "::1"},       {"ofis:80a", "ofis:80a"},
    };
    for (const auto& d : hostlar) EXPECT_EQ(koruma::host_ana_makinesi(d.girdi), d.beklenen) << d.girdi;

    struct Kaynak { const char* girdi; std::optional<std::string> beklenen; };
    // Unlike the host helper, the result keeps the port, as an origin has to match host and port
    // together. Case, outer blanks and the path are dropped; a file scheme, a text without a
    // scheme or an empty host gives no value.
    const Kaynak kaynaklar[] = {
        {"http://127.0.0.1:8770", "127.0.0.1:8770"}, {" https://Ofis-PC:8770/yol ", "ofis-pc:8770"},
        {"HTTP://ofis", std::nullopt},              {"file:///etc", std::nullopt},
        {"ofis:8770", std::nullopt},                {"http:///x", std::nullopt},
    };
    for (const auto& k : kaynaklar) EXPECT_EQ(koruma::origin_ana_makinesi(k.girdi), k.beklenen) << k.girdi;

    // The whole 127 block is local, also when written as an IPv4-mapped IPv6 address. The form
    // without ffff is not a mapped address and counts as remote, and so does an empty or
    // unreadable peer.
    for (auto [es, yerel] : std::vector<std::pair<const char*, bool>>{
             {"127.0.0.1", true}, {"127.255.0.9", true}, {"::1", true}, {"::ffff:127.0.0.1", true},
             {"::ffff:127.9.9.9", true}, {"::ffff:192.168.1.20", false}, {"::127.0.0.1", false},
             {"192.168.1.20", false}, {"::2", false}, {"", false}, {"yerel", false}})
        EXPECT_EQ(koruma::yerel_es_mi(es), yerel) << es;
}

// Drives kaynak_denetle with combinations of headers and settings. The codes tell the checks
// apart: 421 comes from the host check, 403 from the origin or sec-fetch-site check.
TEST(Koruma, KaynakDenetimi) {
    struct Durum {
        Basliklar basliklar;
        const char* izinli;   // TOLVA_IZINLI_HOST
        const char* dis;      // TOLVA_DIS_ADRES
        int beklenen;         // 0: passes
    };
    // The IP addresses and localhost pass with no setting, while a name such as ofis-pc needs an
    // entry in TOLVA_IZINLI_HOST or an http address in TOLVA_DIS_ADRES. The origin must match the
    // host with its port: 9000 against 8770 is refused, and so is an origin without a port against
    // port 80, since no default port is filled in.
    const Durum durumlar[] = {
        {{{"host", "127.0.0.1:8770"}}, nullptr, nullptr, 0},
        {{{"host", "localhost:8770"}}, nullptr, nullptr, 0},
        {{{"host", "[::1]:8770"}}, nullptr, nullptr, 0},
        {{{"host", "192.168.1.20:8770"}}, nullptr, nullptr, 0},
        {{{"host", "LOCALHOST"}}, nullptr, nullptr, 0},
        {{{"host", "ofis-pc:8770"}}, nullptr, nullptr, 421},
        {{{"host", "ofis-pc:8770"}}, " , ,  OFIS-PC ", nullptr, 0},
        {{{"host", "OFIS-pc:8770"}}, "ofis-pc", nullptr, 0},
        {{{"host", "ofis-pc:8770"}}, "ofis-pc:8770", nullptr, 421},  // an entry with a port never matches
        {{{"host", "ofis-pc:8770"}}, nullptr, "http://ofis-pc:8770/", 0},
        {{{"host", "ofis-pc:8770"}}, nullptr, "ftp://ofis-pc", 421},
        {{}, nullptr, nullptr, 421},
        {{{"host", "ofis\xc3\xa7:8770"}}, "ofis\xc3\xa7", nullptr, 421},  // unreadable header
        {{{"host", "127.0.0.1:8770"}, {"origin", "http://127.0.0.1:8770"}}, nullptr, nullptr, 0},
        {{{"host", "127.0.0.1:8770"}, {"origin", "NuLL"}}, nullptr, nullptr, 403},
        {{{"host", "127.0.0.1:8770"}, {"origin", "http://127.0.0.1:9000"}}, nullptr, nullptr, 403},
        {{{"host", "127.0.0.1:80"}, {"origin", "http://127.0.0.1"}}, nullptr, nullptr, 403},
        {{{"host", "127.0.0.1:8770"}, {"origin", "file://127.0.0.1:8770"}}, nullptr, nullptr, 403},
        {{{"host", "127.0.0.1:8770"}, {"sec-fetch-site", "SAME-ORIGIN"}}, nullptr, nullptr, 0},
        {{{"host", "127.0.0.1:8770"}, {"sec-fetch-site", "none"}}, nullptr, nullptr, 0},
        {{{"host", "127.0.0.1:8770"}, {"sec-fetch-site", "same-site"}}, nullptr, nullptr, 403},
        {{{"host", "127.0.0.1:8770"}, {"sec-fetch-site", "cross-site"}}, nullptr, nullptr, 403},
        // The host test comes first: a refused host is never looked at further.
        {{{"host", "evil.example"}, {"origin", "null"}}, nullptr, nullptr, 421},
    };
    for (const auto& d : durumlar) {
        // Both objects must exist before the guard is called and live until the end of the pass,
        // so the row's settings are in force during the check.
        tolva::test::OrtamDegiskeni izinli("TOLVA_IZINLI_HOST", d.izinli), dis("TOLVA_DIS_ADRES", d.dis);
        // The counters are globals that other tests in the process can move too, so differences
        // are compared and not absolute values.
        auto once_host = koruma::REDDEDILEN_HOST.load(), once_kaynak = koruma::REDDEDILEN_KAYNAK.load(),
             once_site = koruma::REDDEDILEN_SITE.load();
        auto y = koruma::kaynak_denetle(istek("GET", "/", d.basliklar));
        // The label is the first header's value. Rows that share a host give the same label, so
        // look up the origin or sec-fetch-site in the table when one fails.
        std::string ad = d.basliklar.empty() ? "(no host)" : d.basliklar.front().second;
        ASSERT_EQ(durum_kodu(y), d.beklenen) << ad;
        // Exactly one counter moves, by one, on a refusal.
        auto artis = (koruma::REDDEDILEN_HOST - once_host) + (koruma::REDDEDILEN_KAYNAK - once_kaynak) +
                     (koruma::REDDEDILEN_SITE - once_site);
        EXPECT_EQ(artis, d.beklenen ? 1u : 0u) << ad;
        // Together with the sum above this shows that a refused host moves the host counter alone,
        // also in the last row, whose origin would be refused too.
        if (d.beklenen == 421) {
            EXPECT_EQ(koruma::REDDEDILEN_HOST - once_host, 1u);
        }
    }
    // The table checks codes only; this call pins the JSON text a client gets for a foreign
    // origin.
    auto y = koruma::kaynak_denetle(istek("GET", "/", {{"host", "127.0.0.1"}, {"origin", "null"}}));
    ASSERT_TRUE(y);
    EXPECT_EQ(y->govde, R"({"hata":"istek başka bir kaynaktan geldi"})");
}

// Walks one AjanDurumu through the life of a token: none, valid, removed after wrong tries,
// expired, poisoned. The steps share that state and build on each other, so their order matters.
TEST(Koruma, EslesmeJetonu) {
    ajan::AjanDurumu durum;
    // Replaces the whole token, so the count of wrong tries starts again at 0. The slot is let go
    // when the lambda returns, before the next check runs.
    auto jeton_ver = [&](std::string jeton, auto sure) {
        auto slot = durum.eslesme->kilitle();
        **slot = ajan::EslesmeJetonu{std::move(jeton), tolva::zaman::saat().simdi() + sure};
    };
    // The default peer is another computer on the network, so a call without the last argument
    // tests remote access.
    auto denetle = [&](std::string yontem, std::string yol, Basliklar b, std::string es = "192.168.1.20") {
        return durum_kodu(koruma::eslesme_jetonu_denetle(istek(std::move(yontem), std::move(yol), std::move(b), es), &durum));
    };
    // The blanks belong to the test: the header value still has to match the stored token without
    // them.
    const Basliklar dogru = {{"x-tolva-jeton", " 123456 "}};
    const Basliklar yanlis = {{"x-tolva-jeton", "654321"}};

    // No token issued yet: every request from another computer is refused, reads included.
    EXPECT_EQ(denetle("POST", "/api/tara", {}), 401);
    EXPECT_EQ(denetle("POST", "/api/tara", {{"x-tolva-jeton", "  "}}), 401);
    EXPECT_EQ(denetle("POST", "/api/yok", {}), 401);
    EXPECT_EQ(denetle("GET", "/api/durum", {}), 401);
    EXPECT_EQ(denetle("HEAD", "/", {}), 401);
    EXPECT_EQ(denetle("OPTIONS", "/api/belgeler", {}), 401);
    EXPECT_EQ(denetle("GET", "/api/yukle", {}), 401);
    // The exemption goes by method and path together: POST to /api/yukle passes without a token,
    // GET to the same path does not.
    EXPECT_EQ(denetle("POST", "/api/yukle", {}), 0);
    EXPECT_EQ(denetle("POST", "/api/eslesme", {}), 0);
    EXPECT_EQ(denetle("POST", "/api/tara", {}, "127.0.0.1"), 0);
    EXPECT_EQ(denetle("GET", "/api/belgeler", {}, "::1"), 0);
    EXPECT_EQ(denetle("GET", "/api/belgeler", {}, "::ffff:127.0.0.1"), 0);
    EXPECT_EQ(denetle("GET", "/api/belgeler", {}, "::ffff:192.168.1.20"), 401);
    EXPECT_EQ(denetle("GET", "/api/belgeler", {}, ""), 401);  // a peer that could not be read
    {
        auto y = koruma::eslesme_jetonu_denetle(istek("GET", "/", {}, "10.0.0.7"), &durum);
        ASSERT_TRUE(y);
        EXPECT_EQ(y->govde, R"({"hata":"bu bilgisayar dışından erişim için geçerli eşleştirme jetonu gerekir"})");
    }

    jeton_ver("123456", 30min);
    // None of the six refusals without a header in this loop may raise the count of wrong tries,
    // or the check for exactly 4 further down would fail.
    for (const char* y : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE"}) {
        EXPECT_EQ(denetle(y, "/api/kilit/ABC", dogru), 0) << y;
        EXPECT_EQ(denetle(y, "/api/kilit/ABC", {}), 401) << y;
    }
    // Missing headers are not counted; four wrong tokens keep it, the fifth removes it, reads
    // counting like writes.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(denetle("GET", "/api/belgeler", {}), 401);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(denetle(i % 2 ? "POST" : "GET", "/api/belge/x/plan", yanlis), 401);
    EXPECT_EQ((*durum.eslesme->kilitle())->value().hatali_deneme, 4);
    // A right token after four wrong ones still passes but does not reset the count: the next
    // wrong one is the fifth and empties the slot.
    EXPECT_EQ(denetle("POST", "/api/tara", dogru), 0);
    auto once = koruma::REDDEDILEN_JETON.load();
    EXPECT_EQ(denetle("POST", "/api/tara", yanlis), 401);
    EXPECT_EQ(koruma::REDDEDILEN_JETON - once, 1u);
    EXPECT_FALSE((**durum.eslesme->kilitle()).has_value());
    EXPECT_EQ(denetle("POST", "/api/tara", dogru), 401);

    // An expired token no longer opens the door.
    jeton_ver("123456", -1s);
    EXPECT_EQ(denetle("POST", "/api/tara", dogru), 401);

    // A poisoned token slot counts as no token.
    jeton_ver("123456", 30min);
    // The token set just before is valid for 30 minutes, so only the poisoning can cause the
    // refusal.
    durum.eslesme->zehirle();
    EXPECT_EQ(denetle("POST", "/api/tara", dogru), 401);
}

// The three guards share one rule and differ in their message: the peer and the Host header must
// both be local.
TEST(Koruma, YalnizYerel) {
    using Guard = tolva::Sonuc<void, ajan::Yanit> (*)(const ajan::Istek&);
    const std::pair<Guard, const char*> korumalar[] = {
        {koruma::onay_yerel_denetle, "onay işlemleri yalnız bu bilgisayardan yapılabilir"},
        {koruma::entegrasyon_yerel_denetle, "entegrasyon işlemleri yalnız bu bilgisayardan yapılabilir"},
        {koruma::yalniz_yerel_denetle, "bu işlem yalnız bu bilgisayardan yapılabilir"},
    };
    struct Durum { const char* es; const char* host; bool gecer; };
    // A network address as host is refused here even from a loopback peer, although kaynak_denetle
    // lets the same host through. A missing host is refused as well.
    const Durum durumlar[] = {
        {"127.0.0.1", "localhost:8770", true},  {"127.0.0.1", "127.0.0.1:8770", true},
        {"::1", "[::1]:8770", true},            {"127.0.0.1", "192.168.1.20:8770", false},
        {"192.168.1.20", "localhost", false},   {"127.0.0.1", nullptr, false},
        {"::ffff:127.0.0.1", "localhost", true}, {"::ffff:192.168.1.20", "localhost", false},
        {"", "localhost", false},
    };
    for (auto [koru, mesaj] : korumalar) {
        for (const auto& d : durumlar) {
            Basliklar b;
            if (d.host) b.emplace_back("host", d.host);
            auto s = koru(istek("POST", "/x", b, d.es));
            ASSERT_EQ(s.tamam(), d.gecer) << d.es << " " << (d.host ? d.host : "-");
            if (!d.gecer) {
                EXPECT_EQ(s.hata().durum, 403);
                EXPECT_EQ(s.hata().govde, std::string(R"({"hata":")") + mesaj + "\"}");
            }
        }
    }
}

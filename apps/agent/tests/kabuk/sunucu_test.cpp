// The HTTP frame over real loopback sockets: routing, the framework's own replies, body
// limits (declared and chunked), HEAD, the input extractors, the connection handling and the
// request guards in front of the routes.
#include <chrono>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"
#include "kabuk/yonlendirici.hpp"
#include "ortak/test_ajan.hpp"
#include "tolva/ortak/zaman.hpp"

namespace ajan = tolva::ajan;
using tolva::test::HttpIstegi;
using tolva::test::TestAjani;
using G = ajan::RotaGrubu;
using namespace std::chrono_literals;

namespace {

// Replies with the byte count of the raw body rather than the parsed value, so a 200 shows both
// that the extractor accepted the body and how much of it arrived. A refusal from json_govdesi
// already carries a complete reply, which is passed on unchanged.
ajan::Yanit yanki(ajan::AjanDurumu&, const ajan::Istek& i) {
    auto j = ajan::json_govdesi(i);
    if (!j) return j.hata();
    return ajan::Yanit::json(200, {{"boyut", i.govde.size()}});
}

// Sends the parsed value back as it is, so a test can see which value of a repeated member
// survived the loose reader.
ajan::Yanit gevsek(ajan::AjanDurumu&, const ajan::Istek& i) {
    auto j = ajan::gevsek_json_govdesi(i);
    if (!j) return j.hata();
    return ajan::Yanit::json(200, *j);
}

// Asks for two field names only. Other names in the query are left out of the answer and may
// repeat freely, while a repeated firma is refused by the extractor with its own 400.
ajan::Yanit sorgu(ajan::AjanDurumu&, const ajan::Istek& i) {
    auto a = ajan::sorgu_alanlari(i, {"firma", "sayfa"});
    if (!a) return a.hata();
    nlohmann::json j = nlohmann::json::object();
    for (auto& [k, v] : *a) j[k] = v;
    // By now sayfa has been copied as text. The number replaces that text, so a decoded "+3" is
    // answered as 3 and not as "+3"; text that is no number ends in the error reply.
    if (auto s = a->find("sayfa"); s != a->end()) {
        auto n = ajan::sorgu_tam(s->second);
        if (!n) return n.hata();
        j["sayfa"] = *n;
    }
    return ajan::Yanit::json(200, j);
}

// Echoes the decoded value of the route's one parameter, which makes the path decoding visible in
// the body.
ajan::Yanit parametre(ajan::AjanDurumu&, const ajan::Istek& i) { return ajan::Yanit::duz(200, i.parametreler.at(0)); }
ajan::Yanit selam(ajan::AjanDurumu&, const ajan::Istek&) { return ajan::Yanit::duz(200, "merhaba"); }
ajan::Yanit patlar(ajan::AjanDurumu&, const ajan::Istek&) { throw std::runtime_error("beklenmedik durum"); }

ajan::Yanit havuzdan(ajan::AjanDurumu&, const ajan::Istek&) { return ajan::Yanit::duz(200, "havuz"); }
// Picks one of three outcomes from the query: "hayir" gives no reply and leaves the request to
// havuzdan, "patla" throws, and anything else is answered here. The differing bodies, "hemen ..."
// and "havuz", tell the test which of the two handlers ran.
std::optional<ajan::Yanit> hemen(const ajan::AjanDurumu&, const ajan::Istek& i) {
    if (i.sorgu == "hayir") return std::nullopt;
    if (i.sorgu == "patla") throw std::runtime_error("hemen patladı");
    return ajan::Yanit::duz(200, "hemen " + i.parametreler.at(0));
}

// The /g/ rows share one handler and differ in their group, so a difference in the body limit can
// come only from the group. /p/{id} stands before /p/sabit on purpose: a plain first-match search
// would send /p/sabit to the parameter route and the precedence test would fail.
std::vector<ajan::Rota> deneme_rotalari() {
    return {
        {"GET", "/h/{ad}", G::Ana, havuzdan, {}, hemen},
        {"GET", "/selam", G::Ana, selam},
        {"POST", "/g/1", G::Ana, yanki},
        {"POST", "/g/2", G::Yukleme, yanki},
        {"PUT", "/g/4", G::Onay, yanki},
        {"POST", "/g/5", G::ParmakIzi, yanki},
        {"POST", "/g/7", G::BordroMahsup, yanki},
        {"POST", "/gevsek", G::Ana, gevsek},
        {"GET", "/sorgu", G::Ana, sorgu},
        {"GET", "/p/{id}", G::Ana, parametre},
        {"GET", "/p/sabit", G::Ana, selam},
        {"GET", "/patlar", G::Ana, patlar},
    };
}

// A JSON text of exactly `n` bytes: one string.
std::string json_metni(std::size_t n) { return "\"" + std::string(n - 2, 'a') + "\""; }

}  // namespace

TEST(Yonlendirici, Tablo) {
    // No (method, path) twice, and the routes of one path next to each other (the table is
    // joined from the subsystems' lists; Allow names a path's methods in table order).
    auto rotalar = ajan::rota_tablosu();
    std::set<std::pair<std::string, std::string>> gorulen;
    // Holds the paths whose run of rows has ended. With rows GET /a, POST /a, GET /b, the path /a
    // enters at the second row, so a further /a row after /b is reported as scattered.
    std::set<std::string> biten_yollar;
    for (std::size_t i = 0; i < rotalar.size(); ++i) {
        const auto& r = rotalar[i];
        EXPECT_TRUE(gorulen.insert({r.yontem, r.yol}).second) << r.yontem << " " << r.yol << " iki kez";
        EXPECT_FALSE(biten_yollar.count(r.yol)) << r.yol << " yolunun rotaları dağınık";
        // The end test has to come first, as it keeps rotalar[i + 1] from being read past the last
        // row.
        if (i + 1 == rotalar.size() || rotalar[i + 1].yol != r.yol) biten_yollar.insert(r.yol);
        EXPECT_TRUE(r.yol == "/" || r.yol.rfind("/api/", 0) == 0) << r.yol;
        EXPECT_TRUE(r.isleyici) << r.yol;
    }
    ajan::Yonlendirici y(rotalar, {});
    struct Durum { const char* yontem; const char* yol; G grup; };
    const Durum durumlar[] = {
        {"POST", "/api/yukle", G::Yukleme},
        {"POST", "/api/bordro/mahsup", G::BordroMahsup},
        {"POST", "/api/belge/x/onay", G::Onay},
        {"POST", "/api/zirve/parmak-izi/onayla", G::ParmakIzi},
        {"PUT", "/api/kontrol/takvim", G::Kontrol},
        {"DELETE", "/api/entegrasyon/mikro/kimlik", G::Entegrasyon},
        {"POST", "/api/entegrasyon/entegrator/cek", G::Entegrasyon},
        {"DELETE", "/api/kilit/ABC", G::Ana},
    };
    for (const auto& d : durumlar) {
        auto e = y.bul(d.yontem, d.yol);
        // Stops the test on a miss, because the next line dereferences the matched route.
        ASSERT_EQ(e.tur, ajan::RotaEslesmesi::Tur::Bulundu) << d.yol;
        EXPECT_EQ(e.rota->grup, d.grup) << d.yol;
    }
}

TEST(Sunucu, YolVeYontem) {
    TestAjani a;
    auto i = a.istemci();
    // Paths are matched as written: a trailing slash, a doubled leading slash or a bare prefix is
    // not folded into a known route. Such a path gets a 404 with an empty body.
    for (const char* yol : {"/api/durum/", "/api/yok", "/api", "//api/durum"}) {
        auto y = i.get(yol);
        EXPECT_EQ(y.durum, 404) << yol;
        EXPECT_EQ(y.govde, "") << yol;
    }
    struct Durum { const char* yontem; const char* yol; const char* izinli; };
    // The expected Allow value is compared as exact text: no space after the commas, and HEAD
    // directly after GET.
    const Durum durumlar[] = {
        {"DELETE", "/api/durum", "GET,HEAD"},
        {"PUT", "/api/firma", "GET,HEAD,POST"},
        {"OPTIONS", "/", "GET,HEAD"},
        {"POST", "/api/kilit/ABC", "GET,HEAD,DELETE"},
    };
    for (const auto& d : durumlar) {
        auto y = i.gonder({d.yontem, d.yol});
        EXPECT_EQ(y.durum, 405) << d.yol;
        EXPECT_EQ(y.baslik("allow"), d.izinli) << d.yol;
        EXPECT_EQ(y.govde, "");
    }
}

TEST(Sunucu, BildirilenUzunlukSiniri) {
    TestAjani a;
    struct Durum { const char* yontem; const char* yol; std::size_t sinir; };
    // The limit belongs to the group of the matched route, and a GET is held to one as well. In
    // binary units the values are 256 KiB, 20 MiB, 64 KiB, 16 KiB and 4 MiB.
    const Durum durumlar[] = {
        {"POST", "/api/kalem", 262'144},           {"GET", "/api/durum", 262'144},
        {"POST", "/api/yukle", 20'971'520},        {"POST", "/api/masak/kontrol", 262'144},
        {"POST", "/api/belge/x/onay", 65'536},     {"POST", "/api/zirve/parmak-izi/onayla", 16'384},
        {"POST", "/api/kontrol/rapor", 262'144},   {"POST", "/api/bordro/mahsup", 4'194'304},
    };
    for (const auto& d : durumlar) {
        // Each row opens its own connection, because the request promises a body that is never
        // sent and the stream is of no use for another request afterwards.
        auto i = a.istemci();
        HttpIstegi r{d.yontem, d.yol, {{"Content-Length", std::to_string(d.sinir + 1)}}};
        auto y = i.gonder(r);  // refused before any byte of the body is sent
        EXPECT_EQ(y.durum, 413) << d.yol;
        EXPECT_EQ(y.govde, "length limit exceeded") << d.yol;
        EXPECT_EQ(y.baslik("content-type"), "text/plain; charset=utf-8");
    }
    // A path that no route has is answered 404 whatever its declared length.
    EXPECT_EQ(a.istemci().gonder({"POST", "/api/yok", {{"Content-Length", "999999999"}}}).durum, 404);
}

// A route's answer on the I/O thread replaces the pool's; none hands the request to the pool.
TEST(Sunucu, HemenYanit) {
    TestAjani a(deneme_rotalari());
    auto i = a.istemci();
    // The rows cover a direct answer, a hand-over to the pool, a throw turned into a 500, and a
    // percent-encoded parameter that reaches the handler decoded.
    const std::tuple<const char*, int, const char*> durumlar[] = {
        {"/h/bir", 200, "hemen bir"},
        {"/h/iki?hayir", 200, "havuz"},
        {"/h/uc?patla", 500, R"({"hata":"hemen patladı"})"},
        {"/h/d%C3%B6rt", 200, "hemen dört"},
    };
    for (const auto& [yol, kod, govde] : durumlar) {
        auto y = i.gonder({"GET", yol});
        EXPECT_EQ(y.durum, kod) << yol;
        EXPECT_EQ(y.govde, govde) << yol;
        // The connection must outlive each answer, the 500 from the throwing handler included.
        EXPECT_FALSE(y.kapandi) << yol;
    }
    // A lone FF byte is never valid UTF-8, so the parameter cannot be decoded and the request is
    // refused.
    EXPECT_EQ(i.gonder({"GET", "/h/%FF"}).durum, 400);
    EXPECT_EQ(i.gonder({"HEAD", "/h/bes"}).govde, "");
}

TEST(Sunucu, OkunanGovdeSiniri) {
    TestAjani a(deneme_rotalari());
    // The approval group is not in this list; it is checked at the end with a single chunked body.
    const std::pair<const char*, std::size_t> gruplar[] = {
        {"/g/1", 262'144}, {"/g/2", 20'971'520}, {"/g/5", 16'384}, {"/g/7", 4'194'304}};
    for (auto [yol, sinir] : gruplar) {
        auto i = a.istemci();
        // The limit is inclusive: a body of exactly that many bytes passes. It has to be valid
        // JSON too, or the extractor would refuse it for another reason.
        EXPECT_EQ(i.post_json(yol, json_metni(sinir)).durum, 200) << yol;
        // Chunked: the limit is found while reading.
        HttpIstegi r{"POST", yol, {{"Content-Type", "application/json"}, {"Transfer-Encoding", "chunked"}},
                     tolva::test::parcali_govde(sinir + 1)};
        auto y = i.gonder(r);
        EXPECT_EQ(y.durum, 413) << yol;
        // The wording differs from the refusal of a declared length, which is "length limit
        // exceeded" alone, so the text shows at which stage the request was stopped.
        EXPECT_EQ(y.govde, "Failed to buffer the request body: length limit exceeded") << yol;
        r.govde = tolva::test::parcali_govde(sinir);
        // Only the absence of 413 is checked, as this step is about size and not about whether the
        // filler parses as JSON.
        EXPECT_NE(i.gonder(r).durum, 413) << yol;
    }
    // 70,000 chunked bytes to an approval route.
    auto i = a.istemci();
    auto y = i.gonder({"PUT", "/g/4", {{"Content-Type", "application/json"}, {"Transfer-Encoding", "chunked"}},
                       tolva::test::parcali_govde(70'000)});
    EXPECT_EQ(y.durum, 413);
    // Chunks beyond the limit may still be on their way, and on a connection kept open they would
    // be taken for the next request.
    EXPECT_TRUE(y.kapandi);
}

TEST(Sunucu, JsonGovdesi) {
    TestAjani a(deneme_rotalari());
    auto i = a.istemci();
    struct Durum { std::optional<std::string> tur; std::string govde; int durum; std::string on_ek; };
    // The media type is matched without regard to case, parameters are ignored and a +json suffix
    // counts, but "application/jsonx" does not. Broken syntax gives 400, while well-formed JSON
    // with a repeated member gives 422, even when the repeat is in a nested object.
    const Durum durumlar[] = {
        {"application/json", "{\"kod\":5}", 200, ""},
        {"application/json; charset=utf-8", "{}", 200, ""},
        {"Application/Problem+JSON", "{}", 200, ""},
        {"text/plain", "{}", 415, "Expected request with `Content-Type: application/json`"},
        {std::nullopt, "{}", 415, "Expected request with `Content-Type: application/json`"},
        {"application/jsonx", "{}", 415, "Expected"},
        {"application/json", "{", 400, "Failed to parse the request body as JSON: "},
        {"application/json", "", 400, "Failed to parse the request body as JSON: "},
        {"application/json", "{\"a\":1,\"b\":{\"a\":2,\"a\":3}}", 422,
         "Failed to deserialize the JSON body into the target type: "},
    };
    for (const auto& d : durumlar) {
        HttpIstegi r{"POST", "/g/1", {}, d.govde};
        if (d.tur) r.basliklar.emplace_back("Content-Type", *d.tur);
        auto y = i.gonder(r);
        EXPECT_EQ(y.durum, d.durum) << d.govde;
        // Searching backwards from position 0 makes this a starts-with test, so the parser's own
        // words after the prefix are not pinned. The empty prefix of the 200 rows matches any
        // body.
        EXPECT_EQ(y.govde.rfind(d.on_ek, 0), 0u) << y.govde;
        if (d.durum != 200) {
            EXPECT_EQ(y.baslik("content-type"), "text/plain; charset=utf-8");
        }
    }
    // The loose reader keeps the last value of a repeated member.
    auto y = i.post_json("/gevsek", R"({"a":1,"a":2})");
    EXPECT_EQ(y.durum, 200);
    EXPECT_EQ(y.json()["a"], 2);
}

TEST(Sunucu, SorguVeYolParametresi) {
    TestAjani a(deneme_rotalari());
    auto i = a.istemci();
    struct Durum { const char* yol; int durum; std::string govde; };
    // In a query "+" decodes to a space, so sayfa=+3 becomes " 3" and is refused, while %2B3
    // becomes "+3" and is read as 3. In a path "+" stays as it is. A malformed escape such as %zz
    // is kept literally, and a parameter matches neither an empty segment nor two segments.
    const Durum durumlar[] = {
        {"/sorgu?firma=%C3%87ARK+A&baska=1&baska=2", 200, R"({"firma":"ÇARK A"})"},
        {"/sorgu?firma=", 200, R"({"firma":""})"},
        {"/sorgu?firma=%zz", 200, R"({"firma":"%zz"})"},
        {"/sorgu", 200, "{}"},
        {"/sorgu?sayfa=%2B3", 200, R"({"sayfa":3})"},
        {"/sorgu?sayfa=+3", 400, "Failed to deserialize query string: invalid digit found in string"},
        {"/sorgu?firma=A&firma=B", 400, "Failed to deserialize query string: duplicate field `firma`"},
        {"/sorgu?sayfa=x", 400, "Failed to deserialize query string: invalid digit found in string"},
        {"/p/a%20b+c", 200, "a b+c"},
        {"/p/sabit", 200, "merhaba"},  // a fixed segment wins over a parameter
        {"/p/%FF", 400, "Invalid URL: Invalid UTF-8 in `id`"},
        {"/p/", 404, ""},
        {"/p/a/b", 404, ""},
    };
    for (const auto& d : durumlar) {
        auto y = i.get(d.yol);
        EXPECT_EQ(y.durum, d.durum) << d.yol;
        EXPECT_EQ(y.govde, d.govde) << d.yol;
    }
}

TEST(Sunucu, BaglantiVeHead) {
    TestAjani a(deneme_rotalari());
    auto i = a.istemci();
    auto get = i.get("/selam");
    auto bas = i.gonder({"HEAD", "/selam"});
    EXPECT_EQ(bas.durum, 200);
    EXPECT_EQ(bas.govde, "");
    // HEAD reports the length a GET would have sent, the 7 bytes of "merhaba", although no body
    // follows.
    EXPECT_EQ(bas.baslik("content-length"), "7");
    EXPECT_EQ(bas.baslik("content-type"), get.baslik("content-type"));
    EXPECT_FALSE(bas.kapandi);

    // A failing handler answers 500 with its text; the connection stays usable.
    auto y = i.get("/patlar");
    EXPECT_EQ(y.durum, 500);
    EXPECT_EQ(y.hata(), "beklenmedik durum");
    EXPECT_EQ(i.get("/selam").govde, "merhaba");

    // HTTP/1.0 closes unless asked to keep the connection.
    HttpIstegi eski{"GET", "/selam"};
    eski.surum = 10;
    EXPECT_TRUE(i.gonder(eski).kapandi);
    eski.basliklar = {{"Connection", "keep-alive"}};
    EXPECT_FALSE(i.gonder(eski).kapandi);

    // A client that waits for 100 Continue gets it.
    auto devam = a.istemci().ham(
        "POST /g/1 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
        "Expect: 100-continue\r\n\r\n{}");
    ASSERT_TRUE(devam);
    EXPECT_EQ(devam->durum, 100);

    // The HTTP/2 preface gets the connection closed without an answer.
    EXPECT_TRUE(a.istemci().yanitsiz_kapatir("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n"));
}

// The layers in front of the routes, over a real socket.
TEST(Koruma, SunucuOnunde) {
    tolva::test::TestAjani ajan_;
    auto i = ajan_.istemci();
    // The host guard answers before the route is looked up and before the body limit.
    auto y = i.gonder({"POST", "/api/kalem", {{"Host", "evil.example"}, {"Content-Length", "300000"}}});
    EXPECT_EQ(y.durum, 421);
    EXPECT_EQ(y.hata(), "bu ana makine adıyla erişime izin verilmiyor");

    // The peer address is changed before the new client is opened, so its requests count as coming
    // from another machine and need a token.
    ajan_.es_adresi("192.168.1.20");
    auto uzak = ajan_.istemci();
    EXPECT_EQ(uzak.post_json("/api/yok", "{}").durum, 401);  // the guard, not 404
    EXPECT_EQ(uzak.get("/api/yok").durum, 401);
    {
        // The inner scope gives the lock back before the next request, whose token check needs the
        // same slot.
        auto slot = ajan_.durum().eslesme->kilitle();
        **slot = ajan::EslesmeJetonu{"000042", tolva::zaman::saat().simdi() + 30min};
    }
    // With a valid token the request gets past the guard, and the unknown path is at last answered
    // as such.
    EXPECT_EQ(uzak.post_json("/api/yok", "{}", {{"x-tolva-jeton", "000042"}}).durum, 404);
}

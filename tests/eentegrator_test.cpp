// The two integrator connectors against scripted loopback peers: the forms they send, the
// replies they read, sessions, retries and limits.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ortak/entegrator_benzeri.hpp"
#include "tolva/eentegrator/elpo.hpp"
#include "tolva/eentegrator/izibiz.hpp"
#include "tolva/ortak/base64.hpp"

namespace tolva {
namespace {

using namespace std::chrono_literals;
using eentegrator::EntegratorHatasi;
using eentegrator::EntegratorTarihi;
using eentegrator::FaturaYonu;
using eentegrator::HataTuru;
using test::BetikYanit;
namespace ee = eentegrator;

// Shared by the listing calls in these tests. The dates appear in the requests in ISO form, as
// 2025-01-01 and 2025-01-31, and the invoices scripted below carry issue dates inside the range.
const EntegratorTarihi kBas{2025, 1, 1}, kBit{2025, 1, 31};
const std::string kXml = "<Invoice><ID>A1</ID></Invoice>";

// The number fills the first group as eight hex digits, so ettn(1) is
// 00000001-1111-4222-8333-444455556666 and ettn(10) starts with 0000000a. Different non-negative
// numbers therefore give different, well-formed identifiers.
std::string ettn(int n) { return fmt::format("{:08x}-1111-4222-8333-444455556666", n); }

// Records the waits instead of sleeping them.
struct Uyku {
    std::mutex m;
    std::vector<std::chrono::nanoseconds> sureler;
    // The callback captures this, so the Uyku must outlive the client it is given to and must not
    // move. Waits are appended in call order, which lets a test check how long each retry would
    // have paused without spending that time.
    ee::Uyuyucu uyuyucu() {
        return [this](std::chrono::nanoseconds s) {
            std::lock_guard<std::mutex> k(m);
            sureler.push_back(s);
        };
    }
};

// A refused configuration throws with the connector's own error text, so the test fails at once
// instead of running on without a client. The settings are moved into kur, and the Uyku is held
// through its callback.
ee::elpo::ElpoIstemcisi elpo_kur(const test::ElpoBenzeri& p, Uyku& u, std::optional<std::string> musteri = {}) {
    ee::elpo::ElpoAyari a;
    // The space and the dotless ı, together with & and = in the password, are characters that a
    // form body must encode. FormlarVeAkis expects ofis+kullan%C4%B1c%C4%B1 and p%26ss%3D1.
    a.kullanici = "ofis kullanıcı";
    a.parola = "p&ss=1";
    a.musteri_kimligi = std::move(musteri);
    // The extra slashes check that the base address is normalised: the listing request is still
    // expected at /api/v1/EInvoice/inbox/invoices, without a doubled slash.
    a.api_adresi = p.api_adresi() + "//";
    a.token_adresi = p.token_adresi();
    a.ayar.uyu = u.uyuyucu();
    auto b = ee::elpo::ElpoIstemcisi::kur(std::move(a));
    if (!b) throw std::runtime_error(b.hata().goster());
    return std::move(b).deger();
}

// The user name and password contain &, < and >, so an envelope built without XML escaping would
// differ from the one expected in ZarflarVeAkis. The default header limit of 5000 is the value
// looked for there as LIMIT; HatalarVeSinirlar passes small limits to reach the boundary.
ee::izibiz::IzibizIstemcisi izibiz_kur(const test::IzibizBenzeri& p, Uyku& u, std::uint32_t baslik_siniri = 5000) {
    ee::izibiz::IzibizAyari a;
    a.kullanici = "a&b";
    a.parola = "<gizli>";
    a.kimlik_adresi = p.kimlik_adresi();
    a.fatura_adresi = p.fatura_adresi();
    a.baslik_siniri = baslik_siniri;
    a.ayar.uyu = u.uyuyucu();
    auto b = ee::izibiz::IzibizIstemcisi::kur(std::move(a));
    if (!b) throw std::runtime_error(b.hata().goster());
    return std::move(b).deger();
}

TEST(Elpo, FormlarVeAkis) {
    test::ElpoBenzeri p;
    // One invoice is served as plain XML and the other as a zip. The amounts test the conversion
    // to hundredths: 19.99 becomes 1999, and 0.125 is 12.5 hundredths, which must round up to 13.
    // Rounding halves to the even neighbour would give 12.
    p.faturalar = {{ettn(1), "A1", "2025-01-03", "1111111111", "19.99", kXml},
                   {ettn(2), "A2", "2025-01-04", "2222222222", "0.125", test::xml_zipi(kXml)}};
    Uyku u;
    auto b = elpo_kur(p, u, "MUS-1");
    // The last argument is the page limit. Two invoices fit on one page, so the listing costs a
    // single request after the log-in.
    auto liste = ee::baglayici::faturalari_listele(b, FaturaYonu::Gelen, kBas, kBit, 20);
    ASSERT_TRUE(liste) << liste.hata().goster();
    ASSERT_EQ(liste->size(), 2u);
    EXPECT_EQ((*liste)[0].tutar, 1999);
    EXPECT_EQ((*liste)[1].tutar, 13);
    EXPECT_EQ((*liste)[0].karsi_taraf, "1111111111");
    // The same client is used again, so the download must reuse the token obtained for the
    // listing. That is why three requests are expected below, not four.
    auto xml = ee::baglayici::belge_indir_oturumla(b, ettn(1), FaturaYonu::Gelen);
    ASSERT_TRUE(xml) << xml.hata().goster();
    EXPECT_EQ(*xml, kXml);

    auto istekler = p.sunucu.alinanlar();
    ASSERT_EQ(istekler.size(), 3u);  // one log-in for the run
    // Compared as raw text, so both the order of the fields and their encoding are fixed. The
    // customer identifier comes last and is present because this client was built with one.
    EXPECT_EQ(istekler[0].govde, "grant_type=password&username=ofis+kullan%C4%B1c%C4%B1&password=p%26ss%3D1&customer_id=MUS-1");
    EXPECT_EQ(istekler[1].yol, "/api/v1/EInvoice/inbox/invoices");
    EXPECT_EQ(istekler[1].baslik("user-agent"), "TOLVA/0.4.3 (Pelvor Yazilim)");
    // The body is parsed before comparing, so the order of object members does not matter. The
    // order inside externalParameters does, since JSON arrays compare element by element.
    auto liste_govdesi = nlohmann::json::parse(istekler[1].govde);
    EXPECT_EQ(liste_govdesi, nlohmann::json::parse(R"({"startDate":"2025-01-01","endDate":"2025-01-31","externalParameters":[
        {"key":"PageSize","data":"100","objectData":"100"},{"key":"PageNumber","data":"1","objectData":"1"}]})"));
    // The customer identifier from the settings appears again as gibUserIdentifier. The demandType
    // is 1 for an incoming invoice; IndirmeHatalari checks that an outgoing one sends 2.
    EXPECT_EQ(nlohmann::json::parse(istekler[2].govde),
              nlohmann::json::parse("{\"uuid\":[\"" + ettn(1) +
                                    R"("],"viewDocumentType":1,"demandType":1,"downloadKind":2,"gibUserIdentifier":"MUS-1"})"));
    // Nothing failed in this run, so the retry code must not have asked for a wait.
    EXPECT_TRUE(u.sureler.empty());
}

TEST(Elpo, YenidenGirisVeYanitHatalari) {
    test::ElpoBenzeri p;
    p.faturalar = {{ettn(1), "A1", "2025-01-03", "1", "1", kXml}};
    Uyku u;
    auto b = elpo_kur(p, u);
    // Opens the session and fills the token cache. Without this call the download would perform
    // the first log-in itself, and the refusal of a cached token would not be exercised.
    ASSERT_TRUE(ee::baglayici::faturalari_listele(b, FaturaYonu::Gelen, kBas, kBit, 1));
    p.tokeni_yenile();  // the cached token is refused once: one new log-in
    auto xml = ee::baglayici::belge_indir_oturumla(b, ettn(1), FaturaYonu::Gelen);
    ASSERT_TRUE(xml) << xml.hata().goster();
    std::size_t giris = 0;
    // The comparison adds 0 or 1 for each request. Two log-ins are expected: the one for the
    // listing and the one that replaces the refused token. A third would mean that the renewal was
    // repeated.
    for (const auto& i : p.sunucu.alinanlar()) giris += i.yol == "/token";
    EXPECT_EQ(giris, 2u);

    // yol selects the request that gets the scripted reply, so one table covers failures of the
    // log-in and of the listing.
    struct Durum { const char* ad; std::string yol; BetikYanit yanit; EntegratorHatasi beklenen; };
    const std::string liste = "/api/v1/EInvoice/inbox/invoices";
    // The meaning of a status depends on the request: a 403 for the token is a plain server error,
    // while a 403 for the listing is a missing permission. A 200 reply can fail too, through
    // success false, an empty token, an amount sent as text, a negative amount or a repeated
    // member. The 9e15 case must be reported for its missing counterparty and not for its large
    // amount.
    const Durum durumlar[] = {
        {"token 401", "/token", BetikYanit::json(401, R"({"error":"invalid_grant","error_description":"parola yanlış"})"),
         EntegratorHatasi::yap(HataTuru::KimlikReddedildi, "parola yanlış")},
        {"token 401 düz", "/token", {401, {}, "olmadı"}, EntegratorHatasi::yap(HataTuru::KimlikReddedildi, "")},
        {"token 403", "/token", BetikYanit::json(403, R"({"message":"yasak"})"), EntegratorHatasi::sunucu(403, "yasak")},
        {"token boş", "/token", BetikYanit::json(200, R"({"access_token":""})"),
         EntegratorHatasi::yap(HataTuru::YanitAnlasilamadi, "token yanıtında access_token yok")},
        {"token 429", "/token", {429, {{"Retry-After", "5"}}, ""}, EntegratorHatasi::hiz(5)},
        {"liste 403", liste, BetikYanit::json(403, R"({"message":"izin yok"})"),
         EntegratorHatasi::yap(HataTuru::YetkiYok, "izin yok")},
        {"success false", liste, BetikYanit::json(200, R"({"success":false,"message":"kapalı"})"),
         EntegratorHatasi::sunucu(200, "kapalı")},
        {"tutar metin", liste, BetikYanit::json(200, R"({"data":[{"uuid":"u","invoiceNo":"1","invoiceDate":"2025-01-01",
            "senderIdentifier":"1","payableAmount":"5"}]})"),
         EntegratorHatasi::yap(HataTuru::YanitAnlasilamadi, "")},
        {"yinelenen üye", liste, BetikYanit::json(200, R"({"success":true,"success":true})"),
         EntegratorHatasi::yap(HataTuru::YanitAnlasilamadi, "")},
        {"negatif tutar", liste, BetikYanit::json(200, R"({"data":[{"uuid":"u","invoiceNo":"1","invoiceDate":"2025-01-01",
            "senderIdentifier":"1","payableAmount":-1}]})"),
         EntegratorHatasi::yap(HataTuru::YanitAnlasilamadi, "payableAmount okunamadı")},
        {"karşı taraf yok", liste, BetikYanit::json(200, R"({"data":[{"uuid":"u","invoiceNo":"1","invoiceDate":"2025-01-01",
            "payableAmount":9e15}]})"),
         EntegratorHatasi::yap(HataTuru::YanitAnlasilamadi, "yanıtta karşı taraf kimliği yok")},
    };
    for (const auto& d : durumlar) {
        // A new peer and client for each case keep a token cached by one case from skipping the
        // log-in that the next one scripts.
        test::ElpoBenzeri q;
        // Requests to other paths return nullopt and fall through to the peer's normal behaviour.
        // A listing case thus still gets a valid token before it meets its scripted reply.
        q.araya_gir = [&](const test::AlinanIstek& i) -> std::optional<BetikYanit> {
            if (i.yol == d.yol) return d.yanit;
            return std::nullopt;
        };
        Uyku v;
        auto c = elpo_kur(q, v);
        // No log-in is made beforehand: sayfa_getir opens the session on demand, so the token
        // errors surface through it as well.
        auto r = c.sayfa_getir(1, FaturaYonu::Gelen, kBas, kBit);
        ASSERT_FALSE(r) << d.ad;
        EXPECT_EQ(r.hata().tur, d.beklenen.tur) << d.ad << ": " << r.hata().goster();
        // An empty expected text means that only the kind is compared, which suits errors whose
        // wording comes from the JSON parser. KimlikReddedildi is the exception: there the empty
        // text is itself checked, so the plain body "olmadı" must not be passed on as a message.
        if (!d.beklenen.metin.empty() || d.beklenen.tur == HataTuru::KimlikReddedildi)
            EXPECT_EQ(r.hata(), d.beklenen) << d.ad << ": " << r.hata().goster();
    }
}

TEST(Elpo, IndirmeHatalari) {
    test::ElpoBenzeri p;
    // With the trailing flag set, the invoice exists at the peer, yet its download must end as
    // Bulunamadi with the ETTN in the text.
    p.faturalar = {{ettn(1), "A1", "2025-01-03", "1", "1", kXml, true}};
    Uyku u;
    auto b = elpo_kur(p, u);
    auto yok = ee::baglayici::belge_indir_oturumla(b, ettn(1), FaturaYonu::Gelen);
    EXPECT_EQ(yok.hata(), EntegratorHatasi::yap(HataTuru::Bulunamadi, "ETTN " + ettn(1)));
    auto bilinmeyen = ee::baglayici::belge_indir_oturumla(b, ettn(9), FaturaYonu::Gelen);
    EXPECT_EQ(bilinmeyen.hata().tur, HataTuru::Bulunamadi);
    (void)ee::baglayici::belge_indir_oturumla(b, ettn(9), FaturaYonu::Giden);
    // The result of the outgoing download is discarded because only its request matters here. It
    // is the latest one received, hence back().
    EXPECT_EQ(nlohmann::json::parse(p.sunucu.alinanlar().back().govde)["demandType"], 2);
}

TEST(Denemeler, BeklemelerVeSinirlar) {
    // Each row pairs a series of replies with the final outcome, the number of listing requests
    // and, where they are predictable, the exact waits.
    struct Durum {
        const char* ad;
        std::vector<BetikYanit> yanitlar;  // in order; the last repeats
        std::optional<HataTuru> hata;
        int durum;
        std::size_t istek;
        std::vector<std::chrono::nanoseconds> beklemeler;  // empty: not checked, -1: none
    };
    const BetikYanit tamam = BetikYanit::json(200, R"({"success":true,"data":[]})");
    const BetikYanit r503 = {503, {}, "meşgul"};
    // The rows fix the retry limits. A 429 asking for 30 seconds is waited out and retried, but
    // one asking for 31 fails after a single request. A 503 asking for 120 seconds is still
    // retried, with the wait cut to 30. Without a usable Retry-After, both statuses are tried
    // three times in all.
    const Durum durumlar[] = {
        {"429 30 sn", {{429, {{"Retry-After", "30"}}, ""}, tamam}, std::nullopt, 200, 2, {30s}},
        {"429 31 sn", {{429, {{"Retry-After", "31"}}, ""}}, HataTuru::HizSiniri, 0, 1, {}},
        {"503 120 sn", {{503, {{"Retry-After", "120"}}, ""}, tamam}, std::nullopt, 200, 2, {30s}},
        {"üç 503", {r503}, HataTuru::SunucuHatasi, 503, 3, {}},
        {"429 sonuna dek", {{429, {}, ""}}, HataTuru::HizSiniri, 0, 3, {}},
    };
    for (const auto& d : durumlar) {
        test::ElpoBenzeri p;
        std::mutex m;
        // Counts the listing requests alone, since the log-in returns before reaching it. It is
        // therefore the number of attempts that the retry code made.
        std::size_t sira = 0;
        p.araya_gir = [&](const test::AlinanIstek& i) -> std::optional<BetikYanit> {
            if (i.yol == "/token") return std::nullopt;
            std::lock_guard<std::mutex> k(m);
            // The index stops at the last reply. With two replies the requests get 0, 1, 1 and so
            // on; with one reply each request gets the same answer, which is how a lasting failure
            // is scripted.
            return d.yanitlar[std::min(sira++, d.yanitlar.size() - 1)];
        };
        Uyku u;
        auto b = elpo_kur(p, u);
        auto r = b.sayfa_getir(1, FaturaYonu::Gelen, kBas, kBit);
        if (d.hata) {
            ASSERT_FALSE(r) << d.ad;
            EXPECT_EQ(r.hata().tur, *d.hata) << d.ad;
            if (*d.hata == HataTuru::SunucuHatasi) EXPECT_EQ(r.hata().durum, d.durum) << d.ad;
        } else {
            EXPECT_TRUE(r) << d.ad << ": " << r.hata().goster();
        }
        EXPECT_EQ(sira, d.istek) << d.ad;
        // Rows with no listed waits are skipped here; those for the 31-second and the triple 503
        // cases are checked separately below.
        if (!d.beklemeler.empty()) EXPECT_EQ(u.sureler, d.beklemeler) << d.ad;
        // Above the limit the client must give up without waiting at all, and it hands the
        // requested 31 seconds to the caller so that they can be shown or acted on.
        if (std::string(d.ad) == "429 31 sn") {
            EXPECT_TRUE(u.sureler.empty());
            EXPECT_EQ(r.hata().saniye, 31u);
        }
        if (std::string(d.ad) == "üç 503") {
            ASSERT_EQ(u.sureler.size(), 2u);  // backoff of attempts 1 and 2
            // The backoff has a random part, so ranges are checked instead of values. The first
            // wait lies in 250 to 500 ms and the second in 500 ms to 1 s: the range doubles and
            // its lower half is never used. Three attempts have two gaps, and no wait follows the
            // last failure.
            EXPECT_GE(u.sureler[0], 250ms);
            EXPECT_LT(u.sureler[0], 500ms);
            EXPECT_GE(u.sureler[1], 500ms);
            EXPECT_LT(u.sureler[1], 1s);
        }
    }
}

TEST(Denemeler, ZamanAsimiVeBuyukYanit) {
    {
        test::ElpoBenzeri p;
        p.araya_gir = [](const test::AlinanIstek& i) -> std::optional<BetikYanit> {
            if (i.yol == "/token") return std::nullopt;
            BetikYanit y = BetikYanit::json(200, "{}");
            // The delay is far longer than the 300 ms timeout set below, so each attempt runs into
            // the timeout. The log-in is let through without delay, which places the failure in
            // the listing request.
            y.gecikme = 2s;
            return y;
        };
        Uyku u;
        // Filled in by hand because elpo_kur offers no way to set the timeout.
        ee::elpo::ElpoAyari a;
        a.kullanici = "k";
        a.parola = "p";
        a.api_adresi = p.api_adresi();
        a.token_adresi = p.token_adresi();
        a.ayar.zaman_asimi = 300ms;
        a.ayar.uyu = u.uyuyucu();
        auto b = ee::elpo::ElpoIstemcisi::kur(std::move(a));
        ASSERT_TRUE(b);
        auto r = b->sayfa_getir(1, FaturaYonu::Gelen, kBas, kBit);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.hata().tur, HataTuru::ZamanAsimi);
        EXPECT_EQ(u.sureler.size(), 2u);  // three attempts
    }
    {
        test::ElpoBenzeri p;
        p.araya_gir = [](const test::AlinanIstek& i) -> std::optional<BetikYanit> {
            if (i.yol == "/token") return std::nullopt;
            // The declared length is one byte over the limit while the real body has two bytes.
            // The refusal must therefore come from the header, before a body of that size is read.
            BetikYanit y{200, {{"Content-Length", std::to_string(ee::http::kAzamiYanit + 1)}}, "{}"};
            y.uzunluk_yok = true;
            return y;
        };
        Uyku u;
        auto b = elpo_kur(p, u);
        auto r = b.sayfa_getir(1, FaturaYonu::Gelen, kBas, kBit);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.hata(), EntegratorHatasi::yap(HataTuru::YanitAnlasilamadi, "yanıt gövdesi çok büyük"));
    }
    {
        // A closed port: ag-hatasi without the address in its text.
        Uyku u;
        ee::elpo::ElpoAyari a;
        a.kullanici = "k";
        a.parola = "p";
        // The test relies on nothing listening on port 1 of the loopback address, so the
        // connection is refused without any outside network.
        a.api_adresi = "http://127.0.0.1:1";
        a.token_adresi = "http://127.0.0.1:1/token";
        a.ayar.uyu = u.uyuyucu();
        auto b = ee::elpo::ElpoIstemcisi::kur(std::move(a));
        ASSERT_TRUE(b);
        // The session is opened directly, so the token address is the one that fails and whose
        // text is searched for below.
        auto r = b->oturum_ac();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.hata().tur, HataTuru::AgHatasi);
        EXPECT_EQ(r.hata().metin.find("127.0.0.1:1/token"), std::string::npos) << r.hata().metin;
    }
}

TEST(Izibiz, ZarflarVeAkis) {
    test::IzibizBenzeri p;
    // The numbers run against the ETTNs: ettn(0) is B249 and ettn(249) is B000. As the dates are
    // equal, the first page can start with B000 only if the client sorts by number. The amount
    // 1.234,56 uses the Turkish separators and must be read as 123456 hundredths.
    for (int n = 0; n < 250; ++n)
        p.faturalar.push_back({ettn(n), fmt::format("B{:03}", 249 - n), "2025-01-05", "3333333333", "1.234,56", kXml});
    // This is the invoice downloaded below, so the test also covers unpacking a zip from this
    // provider.
    p.faturalar[0].icerik = test::xml_zipi(kXml);
    Uyku u;
    auto b = izibiz_kur(p, u);
    // One request brings back the headers, and the client cuts them into pages of 100. The 250
    // invoices make three pages of 100, 100 and 50.
    auto s1 = b.sayfa_getir(1, FaturaYonu::Gelen, kBas, kBit);
    ASSERT_TRUE(s1) << s1.hata().goster();
    EXPECT_EQ(s1->ozetler.size(), 100u);
    EXPECT_EQ(s1->sayfa_sayisi, 3u);
    EXPECT_TRUE(s1->devami_var);
    EXPECT_EQ(s1->ozetler[0].fatura_no, "B000");  // same date: by number
    EXPECT_EQ(s1->ozetler[0].tutar, 123456);
    // Taken after the first page so that the later pages can be shown to cost no further request.
    const auto istek_sayisi = p.sunucu.istek_sayisi();
    auto s3 = b.sayfa_getir(3, FaturaYonu::Gelen, kBas, kBit);
    ASSERT_TRUE(s3);
    EXPECT_EQ(s3->ozetler.size(), 50u);
    EXPECT_FALSE(s3->devami_var);
    // A page past the end is an empty success, not an error.
    EXPECT_TRUE(b.sayfa_getir(4, FaturaYonu::Gelen, kBas, kBit)->ozetler.empty());
    EXPECT_EQ(p.sunucu.istek_sayisi(), istek_sayisi);  // served from the listing cache

    auto liste = ee::baglayici::faturalari_listele(b, FaturaYonu::Gelen, kBas, kBit, 20);
    ASSERT_TRUE(liste);
    EXPECT_EQ(liste->size(), 250u);
    auto xml = ee::baglayici::belge_indir_oturumla(b, ettn(0), FaturaYonu::Gelen);
    ASSERT_TRUE(xml) << xml.hata().goster();
    EXPECT_EQ(*xml, kXml);

    auto istekler = p.sunucu.alinanlar();
    // The log-in comes first, so front() is the LoginRequest, istekler[1] the first listing and
    // back() the download. Adding calls to this test would shift these positions.
    const auto& giris = istekler.front();
    EXPECT_EQ(giris.baslik("content-type"), "text/xml; charset=utf-8");
    EXPECT_EQ(giris.baslik("soapaction"), "\"\"");
    // The whole envelope is compared as text, including element order and namespaces. The values
    // a&b and <gizli> must arrive escaped, or the envelope would not be well-formed XML.
    EXPECT_EQ(giris.govde,
              "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:wsdl=\"" +
                  std::string(ee::izibiz::kWsdlAdAlani) +
                  "\"><soapenv:Header/><soapenv:Body><wsdl:LoginRequest><REQUEST_HEADER><APPLICATION_NAME>TOLVA/0.4.3 "
                  "(Pelvor Yazilim)</APPLICATION_NAME></REQUEST_HEADER><USER_NAME>a&amp;b</USER_NAME><PASSWORD>&lt;gizli&gt;"
                  "</PASSWORD></wsdl:LoginRequest></soapenv:Body></soapenv:Envelope>");
    const auto& indirme = istekler.back();
    // The download is a search for one UUID with full content. READ_INCLUDED is true, so the
    // request also covers invoices already marked as read, and COMPRESSED asks for packed content.
    EXPECT_NE(indirme.govde.find("<COMPRESSED>Y</COMPRESSED></REQUEST_HEADER><INVOICE_SEARCH_KEY><LIMIT>1</LIMIT><UUID>" +
                                 ettn(0) + "</UUID><READ_INCLUDED>true</READ_INCLUDED><DIRECTION>IN</DIRECTION>"
                                           "</INVOICE_SEARCH_KEY><HEADER_ONLY>N</HEADER_ONLY>"),
              std::string::npos)
        << indirme.govde;
    EXPECT_NE(istekler[1].govde.find("<LIMIT>5000</LIMIT><DATE_TYPE>ISSUE</DATE_TYPE><START_DATE>2025-01-01</START_DATE>"
                                     "<END_DATE>2025-01-31</END_DATE>"),
              std::string::npos);
}

TEST(Izibiz, HatalarVeSinirlar) {
    Uyku u;
    {
        // A fault naming the session gives one new log-in.
        test::IzibizBenzeri p;
        p.faturalar = {{ettn(1), "B1", "2025-01-05", "3", "1", kXml}};
        auto b = izibiz_kur(p, u);
        ASSERT_TRUE(b.sayfa_getir(1, FaturaYonu::Gelen, kBas, kBit));
        // Drops the session at the peer while the client still holds its identifier, so the next
        // call meets the fault and has to recover from it.
        p.oturumu_dusur();
        ASSERT_TRUE(ee::baglayici::belge_indir_oturumla(b, ettn(1), FaturaYonu::Gelen));
        std::size_t giris = 0;
        for (const auto& i : p.sunucu.alinanlar()) giris += i.yol == "/AuthenticationWS";
        EXPECT_EQ(giris, 2u);
    }
    {
        // 10013: an empty listing, a missing download.
        test::IzibizBenzeri p;
        auto b = izibiz_kur(p, u);
        // The peer has no invoices, and the same service code must be read in two ways: a listing
        // succeeds with zero pages, while a download of a named invoice reports Bulunamadi.
        auto s = b.sayfa_getir(1, FaturaYonu::Gelen, kBas, kBit);
        ASSERT_TRUE(s) << s.hata().goster();
        EXPECT_EQ(s->toplam, 0u);
        EXPECT_EQ(s->sayfa_sayisi, 0u);
        EXPECT_FALSE(s->devami_var);
        EXPECT_EQ(ee::baglayici::belge_indir_oturumla(b, ettn(1), FaturaYonu::Gelen).hata().tur, HataTuru::Bulunamadi);
    }
    {
        // The header limit: reached fails, one fewer passes.
        test::IzibizBenzeri p;
        for (int n = 0; n < 3; ++n) p.faturalar.push_back({ettn(n), "B", "2025-01-05", "3", "1", kXml});
        // Three invoices against a limit of 3. A reply that fills the limit may have been cut
        // short by it, so the client reports an error instead of presenting a possibly incomplete
        // list. With a limit of 4, three headers show that nothing was cut off.
        auto dolu = izibiz_kur(p, u, 3);
        EXPECT_EQ(dolu.sayfa_getir(1, FaturaYonu::Gelen, kBas, kBit).hata(), EntegratorHatasi::sayfa_siniri(3));
        auto bos = izibiz_kur(p, u, 4);
        EXPECT_TRUE(bos.sayfa_getir(1, FaturaYonu::Gelen, kBas, kBit));
    }
    struct Durum { const char* ad; BetikYanit yanit; EntegratorHatasi beklenen; };
    // The cases separate a service error inside a 200 reply from a SOAP fault. The word OTURUM is
    // recognised in capitals too and gives OturumSuresiDoldu; another fault becomes a server error
    // whose text joins code and message, as in "s:Server: bakım". A 500 that cannot be parsed
    // keeps its status.
    const Durum durumlar[] = {
        {"servis hatası", {200, {}, test::soap_zarfi("<LoginResponse><ERROR_TYPE><ERROR_CODE>1</ERROR_CODE>"
                                                   "<ERROR_SHORT_DES>Kullanıcı bulunamadı</ERROR_SHORT_DES></ERROR_TYPE>"
                                                   "</LoginResponse>")},
         EntegratorHatasi::yap(HataTuru::KimlikReddedildi, "Kullanıcı bulunamadı")},
        {"oturum büyük harf", {500, {}, test::soap_zarfi("<s:Fault><faultcode>x</faultcode><faultstring>Geçersiz OTURUM "
                                                        "bilgisi verildi</faultstring></s:Fault>")},
         EntegratorHatasi::yap(HataTuru::OturumSuresiDoldu)},
        {"başka hata", {500, {}, test::soap_zarfi("<s:Fault><faultcode>s:Server</faultcode><faultstring>bakım"
                                                 "</faultstring></s:Fault>")},
         EntegratorHatasi::sunucu(500, "s:Server: bakım")},
        {"500 XML değil", {500, {}, "<html"}, EntegratorHatasi::sunucu(500, "SOAP hatası okunamadı")},
        {"SESSION_ID yok", {200, {}, test::soap_zarfi("<LoginResponse/>")},
         EntegratorHatasi::yap(HataTuru::YanitAnlasilamadi, "LoginResponse içinde SESSION_ID yok")},
    };
    for (const auto& d : durumlar) {
        test::IzibizBenzeri p;
        // Each request gets the scripted reply whatever its path; only the log-in is made here.
        p.araya_gir = [&](const test::AlinanIstek&) -> std::optional<BetikYanit> { return d.yanit; };
        auto b = izibiz_kur(p, u);
        auto r = b.oturum_ac();
        ASSERT_FALSE(r) << d.ad;
        EXPECT_EQ(r.hata(), d.beklenen) << d.ad << ": " << r.hata().goster();
    }
    // A 404 reply that is not XML.
    test::IzibizBenzeri p;
    // Unlike the unreadable 500 above, an unreadable 404 is reported as a reply that could not be
    // understood.
    p.araya_gir = [](const test::AlinanIstek&) -> std::optional<BetikYanit> { return BetikYanit{404, {}, "yok"}; };
    auto r = izibiz_kur(p, u).oturum_ac();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.hata().tur, HataTuru::YanitAnlasilamadi);
    // Only the beginning is compared, because the rest of the text comes from the XML parser.
    EXPECT_EQ(r.hata().metin.rfind("SOAP yanıtı XML değil: ", 0), 0u) << r.hata().metin;
}

}  // namespace
}  // namespace tolva

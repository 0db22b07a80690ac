// The outside-service client against a real server on loopback.

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ortak/test_sertifika.hpp"
#include "ortak/test_sunucu.hpp"
#include "tolva/http_istemci/http_istemci.hpp"

namespace hi = tolva::http_istemci;
using tolva::test::BetikYanit;
using tolva::test::TestSunucu;
using namespace std::chrono_literals;

namespace {

// For settings that are expected to work. Tests of refused settings call kur directly, because
// here a failure is reported and the value is taken out regardless.
hi::Istemci istemci(hi::Ayar ayar = {}) {
    auto i = hi::Istemci::kur(std::move(ayar));
    EXPECT_TRUE(i.tamam());
    return std::move(i).deger();
}

// The process id and the test name keep parallel runs apart, as in tolva-http-4711-DosyayaIndirme.
// Anything left under that name is deleted first. Call it only inside a running test, since there
// is no current test info otherwise.
std::filesystem::path gecici_klasor() {
    auto k = std::filesystem::temp_directory_path() /
             ("tolva-http-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(k);
    std::filesystem::create_directories(k);
    return k;
}

// Reads raw bytes without newline translation; a file that can't be opened gives an empty string.
std::string dosya_oku(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(HttpIstemci, JsonGovdeBearerVeKullaniciAraciYok) {
    TestSunucu s;
    BetikYanit y = BetikYanit::json(201, R"({"tamam":true})");
    // The spaces around the value are there to be dropped: the client must return "bir", whatever
    // case the header name is asked in.
    y.basliklar.emplace_back("X-Deneme", "  bir  ");
    s.yanitla("POST", "/v1/yanki", y);

    // The reply is registered for the path alone; the server hands the part after the question
    // mark back separately as sorgu.
    auto istek = hi::Istek::json_gonder(s.adres() + "/v1/yanki?a=1", {{"kalem", "çay"}, {"adet", 2}});
    istek.bearer = "gizli-anahtar";
    auto r = istemci().gonder(istek);
    ASSERT_TRUE(r.tamam()) << r.hata().metin();
    EXPECT_EQ(r->durum, 201);
    EXPECT_EQ(r->neden, "Created");
    EXPECT_EQ(r->govde, R"({"tamam":true})");
    EXPECT_EQ(r->baslik("x-deneme"), "bir");
    EXPECT_EQ(r->baslik("X-DENEME"), "bir");

    auto alinan = s.alinanlar();
    ASSERT_EQ(alinan.size(), 1u);
    EXPECT_EQ(alinan[0].yontem, "POST");
    EXPECT_EQ(alinan[0].sorgu, "a=1");
    EXPECT_EQ(alinan[0].baslik("authorization"), "Bearer gizli-anahtar");
    EXPECT_EQ(alinan[0].baslik("content-type"), "application/json");
    EXPECT_FALSE(alinan[0].baslik("user-agent").has_value());
    // An Expect header would ask the server for an interim reply before the body is sent.
    EXPECT_FALSE(alinan[0].baslik("expect").has_value());
    // Compared as parsed JSON, so the order of the keys in the sent text does not matter.
    EXPECT_EQ(nlohmann::json::parse(alinan[0].govde), (nlohmann::json{{"kalem", "çay"}, {"adet", 2}}));
}

TEST(HttpIstemci, DurumVeNedenSatiri) {
    TestSunucu s;
    struct Durum { int durum; std::string gonderilen; std::string beklenen; };
    const Durum durumlar[] = {
        {200, "", "OK"},
        {404, "", "Not Found"},
        {503, "Bakimda", "Bakimda"},  // the phrase as sent, not the standard one
        {299, "Garip Durum", "Garip Durum"},
    };
    for (const auto& d : durumlar) {
        BetikYanit y;
        y.durum = d.durum;
        y.neden = d.gonderilen;
        y.govde = "govde";
        // Registering the same path again replaces the reply of the previous round.
        s.yanitla("GET", "/d", y);
        auto r = istemci().gonder(hi::Istek::al(s.adres() + "/d"));
        ASSERT_TRUE(r.tamam()) << d.durum;
        EXPECT_EQ(r->durum, d.durum);
        EXPECT_EQ(r->neden, d.beklenen);
        EXPECT_EQ(r->govde, "govde");  // every status is a reply with its body
    }
    EXPECT_EQ(hi::durum_metni(404), "404 Not Found");
    EXPECT_EQ(hi::durum_metni(401), "401 Unauthorized");
    // A code without a known phrase gives the number alone, with no trailing space.
    EXPECT_EQ(hi::durum_metni(599), "599");
}

TEST(HttpIstemci, KullaniciAraciVeYontemler) {
    TestSunucu s;
    s.yanitla("PUT", "/k", BetikYanit{204, {}, "", {}, false, ""});
    s.yanitla("DELETE", "/k", BetikYanit{200, {}, "silindi", {}, false, ""});
    hi::Ayar ayar;
    ayar.kullanici_araci = "tolva-ajan/0.4.3";
    // One client sends both requests; the user agent belongs to its settings and not to a single
    // request.
    auto i = istemci(ayar);

    hi::Istek put;
    put.yontem = "PUT";
    put.url = s.adres() + "/k";
    put.govde = "a=b";
    auto r1 = i.gonder(put);
    ASSERT_TRUE(r1.tamam());
    EXPECT_EQ(r1->durum, 204);

    hi::Istek sil;
    sil.yontem = "DELETE";
    sil.url = s.adres() + "/k";
    auto r2 = i.gonder(sil);
    ASSERT_TRUE(r2.tamam());
    EXPECT_EQ(r2->govde, "silindi");

    // The received requests are in order of arrival: index 0 is the PUT, index 1 the DELETE.
    auto alinan = s.alinanlar();
    ASSERT_EQ(alinan.size(), 2u);
    EXPECT_EQ(alinan[0].govde, "a=b");
    // A raw body goes without a content type the caller did not ask for.
    EXPECT_FALSE(alinan[0].baslik("content-type").has_value());
    EXPECT_EQ(alinan[0].baslik("user-agent"), "tolva-ajan/0.4.3");
    EXPECT_EQ(alinan[1].yontem, "DELETE");
}

TEST(HttpIstemci, IletimHatalari) {
    TestSunucu s;
    BetikYanit yavas;
    // Ten times the 300 ms limit set below, so the limit is sure to run out first even on a slow
    // machine.
    yavas.gecikme = 3s;
    s.yanitla("GET", "/yavas", yavas);

    hi::Ayar kisa;
    kisa.toplam_sure = 300ms;
    auto r = istemci(kisa).gonder(hi::Istek::al(s.adres() + "/yavas"));
    ASSERT_FALSE(r.tamam());
    EXPECT_EQ(r.hata().tur, hi::HataTuru::ZamanAsimi);
    // The connection was made and only the reply was late, so the server may already have acted on
    // the request. The flag tells this case from those where nothing can have reached it.
    EXPECT_FALSE(r.hata().baglanti_kurulmadi);
    EXPECT_FALSE(r.hata().metin().empty());

    // Nobody listens on the port of a server that has stopped.
    std::string kapali;
    { TestSunucu gecici; kapali = gecici.adres(); }
    auto r2 = istemci().gonder(hi::Istek::al(kapali + "/x"));
    ASSERT_FALSE(r2.tamam());
    EXPECT_EQ(r2.hata().tur, hi::HataTuru::Baglanti);
    EXPECT_TRUE(r2.hata().baglanti_kurulmadi);

    // TLS spoken to a plain HTTP server fails in the handshake.
    auto r3 = istemci().gonder(hi::Istek::al("https://127.0.0.1:" + std::to_string(s.port()) + "/x"));
    ASSERT_FALSE(r3.tamam());
    EXPECT_EQ(r3.hata().tur, hi::HataTuru::Tls);
    // The flag is also set when TCP connected but the handshake failed, because no request can
    // have been sent by then.
    EXPECT_TRUE(r3.hata().baglanti_kurulmadi);

    // Only the web: another scheme is refused without reaching anything.
    auto r4 = istemci().gonder(hi::Istek::al("file:///etc/passwd"));
    ASSERT_FALSE(r4.tamam());
    EXPECT_EQ(r4.hata().tur, hi::HataTuru::Diger);
}

TEST(HttpIstemci, BaslikEnjeksiyonuGonderilmez) {
    TestSunucu s;
    s.yanitla("GET", "/x", BetikYanit{});
    auto i = istemci();
    auto istek = hi::Istek::al(s.adres() + "/x");
    // Sent as it stands, the line break would end the authorization header and add a second one,
    // x-sahte.
    istek.bearer = "abc\r\nx-sahte: 1";
    EXPECT_FALSE(i.gonder(istek).tamam());
    auto istek2 = hi::Istek::al(s.adres() + "/x");
    // A lone newline without a carriage return has to be refused as well.
    istek2.baslik("x-a", "b\nc");
    EXPECT_FALSE(i.gonder(istek2).tamam());
    // The count shows that both requests were stopped in the client, before anything was sent.
    EXPECT_EQ(s.istek_sayisi(), 0u);

    hi::Ayar ayar;
    ayar.kullanici_araci = "ajan\r\nx: y";
    // The user agent is fixed when the client is built, so a bad one already fails there and not
    // at the first request.
    EXPECT_FALSE(hi::Istemci::kur(ayar).tamam());
}

// The cap is inclusive: with a limit of 10, a body of 10 bytes passes and one of 11 is refused,
// whether or not the server announces the length.
TEST(HttpIstemci, BellekSiniri) {
    TestSunucu s;
    struct Durum { std::size_t boy; bool uzunluk_yok; bool kabul; };
    const Durum durumlar[] = {
        {10, false, true}, {11, false, false},  // announced length
        {10, true, true},  {11, true, false},   // counted while reading
    };
    hi::Ayar ayar;
    ayar.en_cok_govde = 10;
    for (const auto& d : durumlar) {
        BetikYanit y;
        y.govde = std::string(d.boy, 'x');
        y.uzunluk_yok = d.uzunluk_yok;
        s.yanitla("GET", "/b", y);
        auto r = istemci(ayar).gonder(hi::Istek::al(s.adres() + "/b"));
        EXPECT_EQ(r.tamam(), d.kabul) << d.boy << " " << d.uzunluk_yok;
        if (!r.tamam()) {
            EXPECT_EQ(r.hata().tur, hi::HataTuru::CokBuyuk);
            // The message names the configured limit, not the size of the body.
            EXPECT_EQ(r.hata().metin(), "yanıt gövdesi 10 bayt sınırını aştı");
        }
    }
}

TEST(HttpIstemci, DosyayaIndirme) {
    TestSunucu s;
    auto klasor = gecici_klasor();
    const std::string icerik(200000, 'p');
    BetikYanit tam;
    tam.govde = icerik;
    s.yanitla("GET", "/paket", tam);
    BetikYanit uzunluksuz = tam;
    uzunluksuz.uzunluk_yok = true;
    s.yanitla("GET", "/uzunluksuz", uzunluksuz);
    BetikYanit yok{404, {}, "bulunamadi", {}, false, ""};
    s.yanitla("GET", "/yok", yok);
    auto i = istemci();
    // Every download but the last uses this one path. The second starts with the finished file of
    // the first in place, so finding nothing there afterwards means that the old content is gone
    // too.
    const auto hedef = klasor / "paket.part";

    std::string gorulen;
    // A cap equal to the size is still accepted. The callback gets the pieces as they arrive, the
    // content goes to the file, and the reply holds only its length, with govde left empty.
    auto r = i.indir(hi::Istek::al(s.adres() + "/paket"), hedef, icerik.size(),
                     [&](std::string_view p) { gorulen += p; });
    ASSERT_TRUE(r.tamam()) << r.hata().metin();
    EXPECT_EQ(gorulen, icerik);  // every piece seen once, in order
    EXPECT_EQ(r->govde_boyu, icerik.size());
    EXPECT_TRUE(r->govde.empty());
    EXPECT_EQ(dosya_oku(hedef), icerik);
    // Only the owner may read and write the file; the mask limits the comparison to the permission
    // bits.
    EXPECT_EQ(std::filesystem::status(hedef).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Over the cap while streaming: refused and the partial file removed.
    auto r2 = i.indir(hi::Istek::al(s.adres() + "/uzunluksuz"), hedef, icerik.size() - 1);
    ASSERT_FALSE(r2.tamam());
    EXPECT_EQ(r2.hata().tur, hi::HataTuru::CokBuyuk);
    EXPECT_FALSE(std::filesystem::exists(hedef));

    // An announced length over the cap writes nothing.
    EXPECT_GT(r2.hata().asan_boy, icerik.size() - 1);
    // The target is already absent here, so its absence afterwards shows that no file was left.
    // The refused size is exact, 200000, while the download without a length can only report
    // having passed its cap.
    auto r3 = i.indir(hi::Istek::al(s.adres() + "/paket"), hedef, 1000);
    ASSERT_FALSE(r3.tamam());
    EXPECT_EQ(r3.hata().tur, hi::HataTuru::CokBuyuk);
    EXPECT_EQ(r3.hata().asan_boy, icerik.size());  // the announced length
    EXPECT_FALSE(std::filesystem::exists(hedef));

    // A refusal is a reply with its body in memory; no file.
    auto r4 = i.indir(hi::Istek::al(s.adres() + "/yok"), hedef, 1000);
    // Success here means that a reply came, not that a file was written: a caller must check durum
    // before using the target.
    ASSERT_TRUE(r4.tamam());
    EXPECT_EQ(r4->durum, 404);
    EXPECT_EQ(r4->govde, "bulunamadi");
    EXPECT_FALSE(std::filesystem::exists(hedef));

    // A folder that does not exist: the error, not a crash.
    auto r5 = i.indir(hi::Istek::al(s.adres() + "/paket"), klasor / "yok" / "p", icerik.size());
    ASSERT_FALSE(r5.tamam());
    EXPECT_EQ(r5.hata().tur, hi::HataTuru::Diger);
    std::filesystem::remove_all(klasor);
}

TEST(HttpIstemci, EkSertifikaDosyasi) {
    auto klasor = gecici_klasor();
    hi::Ayar yok;
    yok.ek_ca_dosyasi = klasor / "yok.pem";
    // A missing certificate file fails when the client is built; it is not skipped in favour of
    // the system roots.
    EXPECT_FALSE(hi::Istemci::kur(yok).tamam());

    // The file exists and can be read but holds no certificate, which has to fail as well. The
    // temporary stream closes at the end of the statement, so the text is on disk before kur looks
    // at it.
    std::ofstream(klasor / "bos.pem") << "sertifika degil";
    hi::Ayar bozuk;
    bozuk.ek_ca_dosyasi = klasor / "bos.pem";
    EXPECT_FALSE(hi::Istemci::kur(bozuk).tamam());

    // A server whose certificate only the extra file vouches for: refused by the system roots
    // alone, accepted with the file.
    const auto pem = klasor / "ca.pem";
    const auto sertifika = tolva::test::test_sertifikasi_uret({"127.0.0.1"});
    std::ofstream(pem) << sertifika.ca_pem;
    TestSunucu tls(tolva::test::TlsAyari{sertifika.sertifika_pem, sertifika.anahtar_pem});
    tls.yanitla("GET", "/x", BetikYanit{200, {}, "ok", {}, false, ""});
    // This client has default settings and does not know the issuer, so it must give up in the
    // handshake before sending the request.
    auto r = istemci().gonder(hi::Istek::al(tls.adres() + "/x"));
    ASSERT_FALSE(r.tamam());
    EXPECT_EQ(r.hata().tur, hi::HataTuru::Tls);
    EXPECT_TRUE(r.hata().baglanti_kurulmadi);

    // The server and its certificate are unchanged; the extra file is the only difference from the
    // refused attempt, so it alone explains the success.
    hi::Ayar ek;
    ek.ek_ca_dosyasi = pem;
    auto r2 = istemci(ek).gonder(hi::Istek::al(tls.adres() + "/x"));
    ASSERT_TRUE(r2.tamam()) << r2.hata().metin();
    EXPECT_EQ(r2->durum, 200);
    EXPECT_EQ(r2->govde, "ok");
    std::filesystem::remove_all(klasor);
}

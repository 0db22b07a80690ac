/*
 * Checks the connector's helpers with fixed inputs and its listing loop with scripted pages. The
 * helper tests compare exact results and error texts, so rewording a message breaks them. For the
 * loop, SahteBaglayici supplies the log-in and the page answers, while the session handling is the
 * real baglayici::sayfa_getir, working through the session cache the fake holds. Its log-in
 * counter then shows how often a session was opened.
 */
#include "tolva/eentegrator/http.hpp"

#include <gtest/gtest.h>

#include "tolva/eentegrator/baglayici.hpp"
#include "tolva/eentegrator/tipler.hpp"

namespace tolva::eentegrator {
namespace {

using namespace std::chrono_literals;

// Each refusal has its own text but the same kind, GecersizGirdi. The rows sit on the borders of
// the rules: port 65535 passes while 0, 65536 and an empty port fail; plain http passes for
// loopback hosts but not for a private network address. The scheme must be lower case, though the
// host need not be. 0x7f000001 and 2130706433 are one number in two notations, and both are
// refused as hosts.
TEST(AdresDenetimi, Tablo) {
    const char* gecersiz = "entegratör adresi geçerli bir https adresi olmalı";
    const char* yasak = "entegratör adresi izin verilmeyen bir sunucuya işaret ediyor";
    const char* https = "entegratör adresi https olmalı";
    struct Durum { const char* adres; const char* beklenen; };  // null: accepted
    const Durum durumlar[] = {
        {"https://api.ornek.com.tr/v1", nullptr},
        {"https://api.ornek.com.tr:65535", nullptr},
        {"https://api.ornek.com.tr:0", gecersiz},
        {"https://api.ornek.com.tr:", gecersiz},
        {"https://api.ornek.com.tr:65536", gecersiz},
        {"https://kisi@api.ornek.com.tr", gecersiz},
        {"HTTPS://api.ornek.com.tr", gecersiz},
        {"ftp://api.ornek.com.tr", gecersiz},
        {"https://", gecersiz},
        {"https://a b", gecersiz},
        {"https://a%2e", gecersiz},
        {"https://a:1:2", gecersiz},
        {"https://[::1", gecersiz},
        {"http://127.0.0.1:8080/token", nullptr},
        {"http://localhost", nullptr},
        {"http://LOCALHOST:1", nullptr},
        {"http://[::1]:9000", nullptr},
        {"http://192.168.1.10", https},
        {"http://ornek.com.tr", https},
        {"https://169.254.169.254/latest", yasak},
        {"https://168.63.129.16", yasak},
        {"https://METADATA.google.internal", yasak},
        {"https://metadata", yasak},
        {"https://[fe80::1]", yasak},
        {"https://[::ffff:169.254.1.2]", yasak},
        {"https://[fd00:ec2::254]", yasak},
        {"https://[zz::1]", yasak},
        {"https://0x7f000001", yasak},
        {"https://2130706433", yasak},
        {"https://1.2.3", yasak},
        {"https://01.2.3.4", yasak},
        {"https://169.254.10.10", yasak},
        {"https://8.8.8.8", nullptr},
        {"https://[2001:db8::1]", nullptr},
        {"https://ornek.", nullptr},
    };
    for (const auto& d : durumlar) {
        auto r = http::adresi_denetle(d.adres);
        if (!d.beklenen) {
            EXPECT_TRUE(r) << d.adres << ": " << (r ? "" : r.hata().goster());
        } else {
            // ASSERT rather than EXPECT, because a result that was accepted has no error for the
            // next two lines to read.
            ASSERT_FALSE(r) << d.adres;
            EXPECT_EQ(r.hata().tur, HataTuru::GecersizGirdi) << d.adres;
            EXPECT_EQ(r.hata().metin, d.beklenen) << d.adres;
        }
    }
}

TEST(Bekleme, SureVeRetryAfter) {
    auto ayar = http::varsayilan_ayar();
    // Attempt 1: [0.25 s, 0.5 s); attempt 2: [0.5 s, 1 s); the cap halves 30 s.
    EXPECT_EQ(http::bekleme_suresi(ayar, 1, 0), 250ms);
    // The random number wraps within the 250 ms above the lower bound: 249 gives 250 + 249 = 499
    // ms, and 250 starts again at 250 ms.
    EXPECT_EQ(http::bekleme_suresi(ayar, 1, 249), 499ms);
    EXPECT_EQ(http::bekleme_suresi(ayar, 1, 250), 250ms);
    EXPECT_EQ(http::bekleme_suresi(ayar, 2, 0), 500ms);
    // A late attempt must stop at the cap instead of overflowing: 500 ms doubled 39 times is about
    // 2.7e20 ns, beyond a signed 64-bit count.
    EXPECT_EQ(http::bekleme_suresi(ayar, 40, 0), 15s);
    EXPECT_NE(http::rastgele_sayi(), http::rastgele_sayi());

    // Zero is a valid wait and differs from no value. The date form, a sign and an absent header
    // all give no value, as does the twenty-digit number, which exceeds 64 bits and must not wrap
    // into a short wait.
    EXPECT_EQ(http::retry_after_oku(" 30 "), 30u);
    EXPECT_EQ(http::retry_after_oku("0"), 0u);
    EXPECT_EQ(http::retry_after_oku("Wed, 21 Oct 2015 07:28:00 GMT"), std::nullopt);
    EXPECT_EQ(http::retry_after_oku("-1"), std::nullopt);
    EXPECT_EQ(http::retry_after_oku(""), std::nullopt);
    EXPECT_EQ(http::retry_after_oku("99999999999999999999"), std::nullopt);
    EXPECT_EQ(http::retry_after_oku(std::nullopt), std::nullopt);
}

TEST(Yardimcilar, HataMetniVeZorunluAlan) {
    // `message` wins over `error_description`, but only when it is a string; the number 1 is
    // passed over. A body that is not a JSON object gives an empty text, not an error.
    EXPECT_EQ(http::hata_mesaji_cikar(R"({"message":"olmadı","error_description":"x"})"), "olmadı");
    EXPECT_EQ(http::hata_mesaji_cikar(R"({"message":1,"error_description":"x"})"), "x");
    EXPECT_EQ(http::hata_mesaji_cikar("<html>"), "");
    EXPECT_EQ(http::hata_mesaji_cikar("[]"), "");
    // 400 letters are cut to 300, which bounds what a reply can put into an error text.
    EXPECT_EQ(http::hata_mesaji_cikar(R"({"message":")" + std::string(400, 'a') + "\"}").size(), 300u);
    EXPECT_EQ(*http::zorunlu_metin("uuid", std::string(" a ")), "a");
    // A field holding only blanks counts as absent, and the error names the field.
    auto z = http::zorunlu_metin("uuid", std::string("  "));
    ASSERT_FALSE(z);
    EXPECT_EQ(z.hata().goster(), "entegratör yanıtı anlaşılamadı: yanıtta uuid yok");
    EXPECT_TRUE(http::onaltilik_mi('f') && http::onaltilik_mi('A') && !http::onaltilik_mi('g'));
}

TEST(Tipler, Tarih) {
    auto t = tipler::tarih_ayristir("2024-02-29");
    ASSERT_TRUE(t);
    EXPECT_EQ(tipler::tarih_ayristir("29.02.2024"), t);
    // The time and offset are dropped without conversion, so the day stays as written.
    EXPECT_EQ(tipler::tarih_ayristir(" 2024-02-29T10:00:00+03:00"), t);
    EXPECT_EQ(tipler::tarih_yaz(*t), "2024-02-29");
    // Covers a day missing from a common year, the years just outside 1900 to 2200, a foreign
    // separator, and single-digit parts that leave only nine characters.
    for (const char* kotu : {"2023-02-29", "1899-12-31", "2024-2-01", "2024/02/01", "2201-01-01", "29.2.2024", ""})
        EXPECT_FALSE(tipler::tarih_ayristir(kotu)) << kotu;
    EXPECT_TRUE(tipler::tarih_ayristir("29.02.2000"));
    EXPECT_FALSE(tipler::tarih_ayristir("29.02.1900"));
}

TEST(Tipler, HataMetinleri) {
    struct Durum { EntegratorHatasi h; const char* kod; const char* metin; };
    const Durum durumlar[] = {
        {EntegratorHatasi::hiz(31), "hiz-siniri", "entegratör istek sınırına ulaşıldı, 31 sn sonra yeniden deneyin"},
        {EntegratorHatasi::hiz(std::nullopt), "hiz-siniri", "entegratör istek sınırına ulaşıldı"},
        {EntegratorHatasi::sunucu(503, "x"), "sunucu-hatasi", "entegratör hatası (503): x"},
        {EntegratorHatasi::sayfa_siniri(1), "sayfa-siniri-asildi", "sayfa sınırı aşıldı (1); tarih aralığını daraltın"},
        {EntegratorHatasi::yap(HataTuru::OturumSuresiDoldu), "oturum-suresi-doldu", "entegratör oturumu sona erdi"},
        {EntegratorHatasi::yap(HataTuru::Bulunamadi, "ETTN x"), "bulunamadi", "entegratörde bulunamadı: ETTN x"},
    };
    for (const auto& d : durumlar) {
        EXPECT_EQ(d.h.kod(), d.kod);
        EXPECT_EQ(d.h.goster(), d.metin);
    }
}

TEST(Baglayici, TekillestirVeSiralama) {
    // a and b share an ETTN once blanks and letter case are set aside. The first one given is
    // kept, even though b is older, which the surviving number "2" shows.
    FaturaOzeti a{" ABC-1 ", "2", "", 0, {2024, 1, 2}}, b{"abc-1", "1", "", 0, {2024, 1, 1}}, c{"x", "1", "", 0, {2024, 1, 2}};
    auto t = baglayici::tekillestir({a, b, c});
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].fatura_no, "2");
    EXPECT_TRUE(tipler::fatura_karsilastir(b, a));
    EXPECT_TRUE(tipler::fatura_karsilastir(c, a));  // same date: by number
}

// A connector with scripted pages, to drive the listing loop.
struct SahteBaglayici {
    // Page s is answered by element s - 1; asking beyond the script makes at() throw and fails the
    // test.
    std::vector<EntegratorSonucu<FaturaSayfasi>> sayfalar;
    int giris = 0;
    baglayici::OturumOnbellegi on;
    // Numbered tokens make a renewed session differ from the one before.
    EntegratorSonucu<std::string> oturum_ac() { return "o" + std::to_string(++giris); }
    // Ignores the token, so a page scripted as expired stays expired after a new log-in.
    EntegratorSonucu<FaturaSayfasi> sayfa(const std::string&, std::uint32_t s, FaturaYonu, const EntegratorTarihi&,
                                          const EntegratorTarihi&) {
        return sayfalar.at(s - 1);
    }
    EntegratorSonucu<FaturaSayfasi> sayfa_getir(std::uint32_t s, FaturaYonu y, const EntegratorTarihi& a,
                                                const EntegratorTarihi& b) {
        return baglayici::sayfa_getir(*this, s, y, a, b);
    }
    baglayici::OturumOnbellegi& onbellek() { return on; }
};

TEST(Baglayici, ListelemeDongusu) {
    const EntegratorTarihi g{2024, 1, 1};
    FaturaOzeti o{"e", "1", "k", 1, g};
    // The last member says whether more pages follow: devam and bos_devam claim so, son ends the
    // listing.
    FaturaSayfasi devam{{}, {o}, {}, 1, true}, bos_devam{{}, {}, {}, 1, true}, son{{}, {o}, {}, 2, false};
    {
        SahteBaglayici b{{devam, son}};
        auto r = baglayici::faturalari_listele(b, FaturaYonu::Gelen, g, g, 5);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->size(), 1u);  // the same ETTN on both pages
        EXPECT_EQ(b.giris, 1);     // one log-in for the run
    }
    {
        SahteBaglayici b{{bos_devam}};
        // An empty page that promises more is an error, since following it could go on without
        // yielding an invoice.
        auto r = baglayici::faturalari_listele(b, FaturaYonu::Gelen, g, g, 5);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.hata().metin, "sayfa boş ama devam bildiriyor");
    }
    {
        SahteBaglayici b{{devam, devam}};
        // A limit of 0 is treated as 1: the error reports 1 when the first page still announces
        // another.
        auto r = baglayici::faturalari_listele(b, FaturaYonu::Gelen, g, g, 0);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.hata(), EntegratorHatasi::sayfa_siniri(1));
    }
    {
        // An expired session is renewed once; the second answer is final.
        SahteBaglayici b{{hata(EntegratorHatasi::yap(HataTuru::OturumSuresiDoldu))}};
        // Log-in o1, expired answer, log-in o2, expired answer: two log-ins, and the second error
        // is returned.
        auto r = b.sayfa_getir(1, FaturaYonu::Gelen, g, g);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.hata().tur, HataTuru::OturumSuresiDoldu);
        EXPECT_EQ(b.giris, 2);
        // Page 0 is refused before sayfa() runs, where s - 1 would wrap to 4294967295.
        auto s = b.sayfa_getir(0, FaturaYonu::Gelen, g, g);
        EXPECT_EQ(s.hata().metin, "sayfa 1'den başlar");
        EXPECT_EQ(b.giris, 2);
    }
}

}  // namespace
}  // namespace tolva::eentegrator

// The upload's pure parts: the stored names, the token digits and the token check.
#include "belge_isle/yukleme.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "ortak/yardimci.hpp"

using namespace tolva;
using namespace std::chrono;

namespace {

TEST(Yukleme, SaklananAdlar) {
    // The expected stamp 20260115_093012 carries the same digits as this UTC instant, so no zone
    // offset shows in the stored name.
    const zaman::SistemAni an = sys_days{year{2026} / 1 / 15} + hours{9} + minutes{30} + seconds{12};
    struct Durum {
        const char* ad;
        const char* beklenen;
    };
    // The extension is lowercased, jpeg and heic become jpg, and a missing or unusable one becomes
    // jpg as well. In the label each unsuitable character gives one underscore, not one per byte:
    // the two-byte ş and the space in "fiş 01" give "fi__01". Underscores at the ends are dropped,
    // and when nothing is left, as with "...jpg", goruntu stands in for the label.
    const Durum durumlar[] = {
        {"IMG.PNG", "tolva_IMG.png"},
        {"a.b.heic", "tolva_a_b.jpg"},
        {"...jpg", "goruntu.jpg"},
        {"çiçek.jpeg", "tolva_i_ek.jpg"},
        {"fiş 01.JPEG", "tolva_fi__01.jpg"},
        {"foto", "tolva_foto.jpg"},
        {"x.WEBP", "tolva_x.webp"},
        {".png", "goruntu.png"},
        {"__a-b__.Png", "tolva_a-b.png"},
        {"../../etc/passwd", "goruntu.jpg"},
        {"a/b.png", "tolva_a_b.png"},
        {"", "goruntu.jpg"},
    };
    for (const auto& d : durumlar)
        EXPECT_EQ(ajan::yukleme_adi(d.ad, an, "0a1b2c3d"), std::string("TEL_20260115_093012_0a1b2c3d_") + d.beklenen)
            << d.ad;
    // A name of 304 characters: the label is cut to 100.
    EXPECT_EQ(ajan::yukleme_adi(std::string(300, 'a') + ".png", an, "0a1b2c3d"),
              "TEL_20260115_093012_0a1b2c3d_tolva_" + std::string(94, 'a') + ".png");
}

// The code is the identifier read as a 128-bit number, modulo 1,000,000, padded to six digits. Hex
// f4240 is 1,000,000 and gives "000000". In the first case 2^78 ends in 676544 and 2^63 in 775808;
// they add up to 1452352, which leaves 452352.
TEST(Yukleme, JetonRakamlari) {
    EXPECT_EQ(ajan::eslesme_kodu("00000000-0000-4000-8000-000000000000"), "452352");
    EXPECT_EQ(ajan::eslesme_kodu("ffffffff-ffff-4fff-bfff-ffffffffffff"), "213055");
    EXPECT_EQ(ajan::eslesme_kodu("00000000-0000-0000-0000-0000000f4240"), "000000");
    EXPECT_EQ(ajan::eslesme_kodu("00000000-0000-0000-0000-000000000001"), "000001");
    const auto simdi = zaman::saat().simdi();
    const auto j = ajan::yeni_jeton(simdi);
    EXPECT_EQ(j.jeton.size(), 6u);
    EXPECT_EQ(j.jeton.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(j.bitis - simdi, minutes{30});
    EXPECT_EQ(j.kalan_yukleme, 50);
    EXPECT_EQ(j.hatali_deneme, 0);
}

TEST(Yukleme, JetonDenetimi) {
    const auto t0 = zaman::saat().simdi();
    // The fields are the token, its end, the uploads left and the wrong tries. The check takes the
    // optional itself, because it changes these counts and can empty it.
    std::optional<ajan::EslesmeJetonu> j = ajan::EslesmeJetonu{"012345", t0 + minutes{30}, 2, 0};
    EXPECT_FALSE(ajan::jetonla_yukle(j, " 012345", t0));  // compared exactly
    EXPECT_TRUE(ajan::jetonla_yukle(j, "012345", t0));
    EXPECT_TRUE(ajan::jetonla_yukle(j, "012345", t0));
    EXPECT_FALSE(ajan::jetonla_yukle(j, "012345", t0));  // no uploads left: the token stays
    ASSERT_TRUE(j);
    // Two calls have been refused by now, yet the count is 1.
    EXPECT_EQ(j->hatali_deneme, 1);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(ajan::jetonla_yukle(j, "999999", t0));
    ASSERT_TRUE(j);  // four wrong so far
    // The fifth wrong try empties the optional, so even the right digits would fail from here on.
    EXPECT_FALSE(ajan::jetonla_yukle(j, "999999", t0));
    EXPECT_FALSE(j);

    // Validity ends at bitis itself, with 50 uploads still left. The expired token is removed
    // during the check, and the last call shows that an empty optional is simply refused.
    j = ajan::EslesmeJetonu{"012345", t0, 50, 0};
    EXPECT_FALSE(ajan::jetonla_yukle(j, "012345", t0));  // at the instant of bitis
    EXPECT_FALSE(j);
    EXPECT_FALSE(ajan::jetonla_yukle(j, "012345", t0));
}

TEST(Yukleme, Klasor) {
    const std::filesystem::path ajan_klasoru = "/ev/ajan";
    {
        // The inner block ends this object's life before another one for the same variable is
        // created.
        test::OrtamDegiskeni y("TOLVA_YUKLEME", "/bir/yer");
        EXPECT_EQ(ajan::yukleme_klasoru(ajan_klasoru), std::filesystem::path("/bir/yer"));
    }
    test::OrtamDegiskeni y("TOLVA_YUKLEME", nullptr);
    // On Linux the agent's own folder, whatever LOCALAPPDATA says.
    test::OrtamDegiskeni l("LOCALAPPDATA", "/ev/yerel");
    EXPECT_EQ(ajan::yukleme_klasoru(ajan_klasoru), std::filesystem::path("/ev/ajan/gelen"));
}

TEST(Yukleme, EslesmeAdresi) {
    using ajan::AG_YOK_UYARISI;
    using ajan::YALNIZ_YEREL_UYARISI;
    // Order matters: wlan0 and eth1 are both usable, and the expected address is that of wlan0,
    // which comes first.
    const std::vector<ajan::AgArayuzu> ag = {
        {"lo", "127.0.0.1", true, true},
        {"eth0", "10.0.0.9", false, false},    // down
        {"tun0", "127.0.1.1", true, false},    // a loopback address on another interface
        {"wlan0", "192.168.1.34", true, false},
        {"eth1", "172.16.0.2", true, false},
    };
    // Only loopback and an interface that is down, so no address can be offered to another device.
    const std::vector<ajan::AgArayuzu> yalniz_lo = {ag[0], ag[1]};
    const auto* tum = &ag;
    const auto* lo = &yalniz_lo;
    const std::vector<ajan::AgArayuzu> hic;
    struct Durum {
        const char* ad;
        const char* dis;  // null: TOLVA_DIS_ADRES unset
        const char* ip;
        std::uint16_t port;
        const std::vector<ajan::AgArayuzu>* arayuzler;
        const char* adres;
        const char* uyari;  // null: none
    };
    // An external address wins and is returned unchecked, even "bir şey". Otherwise a wildcard
    // listener takes an interface address, falling back to loopback with a warning. A specific
    // address is used as it stands, which the empty list hic proves, and IPv6 gets square
    // brackets.
    const Durum durumlar[] = {
        {"dis adres aynen", "http://ofis.local:9000/x", "0.0.0.0", 8771, tum, "http://ofis.local:9000/x", nullptr},
        {"dis adres yerel dinlemede de", "bir şey", "127.0.0.1", 8770, tum, "bir şey", nullptr},
        {"tum adresler", nullptr, "0.0.0.0", 8771, tum, "http://192.168.1.34:8771", nullptr},
        {"tum adresler v6", nullptr, "::", 9001, tum, "http://192.168.1.34:9001", nullptr},
        {"tum adresler ag yok", nullptr, "0.0.0.0", 8770, lo, "http://127.0.0.1:8770", AG_YOK_UYARISI},
        {"yerel", nullptr, "127.0.0.1", 18770, tum, "http://127.0.0.1:18770", YALNIZ_YEREL_UYARISI},
        {"yerel v6", nullptr, "::1", 8770, tum, "http://[::1]:8770", YALNIZ_YEREL_UYARISI},
        {"ag adresi", nullptr, "192.168.1.34", 8080, &hic, "http://192.168.1.34:8080", nullptr},
        {"ag adresi v6", nullptr, "fd00::5", 8770, &hic, "http://[fd00::5]:8770", nullptr},
    };
    for (const auto& d : durumlar) {
        // The null test must come first, since building a std::string from a null pointer is
        // undefined.
        const auto dis = d.dis ? std::optional<std::string>(d.dis) : std::nullopt;
        const auto a = ajan::eslesme_adresi(dis, {d.ip, d.port}, *d.arayuzler);
        EXPECT_EQ(a.adres, d.adres) << d.ad;
        EXPECT_EQ(a.uyari, d.uyari ? std::optional<std::string>(d.uyari) : std::nullopt) << d.ad;
    }
}

}  // namespace

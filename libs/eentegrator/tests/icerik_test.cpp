/*
 * Checks the two steps that turn a delivered document into XML text: lenient Base64 decoding, and
 * unpacking of bytes that are either plain XML or a zip archive. Archives are built in memory by
 * zip_yap, so no sample files are needed.
 */
#include "tolva/eentegrator/icerik.hpp"

#include <gtest/gtest.h>

#include "../../banka/tests/zip_yap.hpp"
#include "tolva/ortak/base64.hpp"

namespace tolva::eentegrator {
namespace {

using banka::test::zip_yap;

TEST(Base64, Gevsek) {
    EXPECT_EQ(icerik::base64_coz("SGVs bG8=\r\n"), "Hello");
    EXPECT_EQ(icerik::base64_coz("SGVsbG8"), "Hello");  // padding left out
    EXPECT_EQ(icerik::base64_coz("SG=="), "H");          // two leftover characters: one byte
    EXPECT_EQ(icerik::base64_coz("SGk=\t= "), "Hi");
    EXPECT_EQ(icerik::base64_coz(""), "");
    // Refused are data after the padding, a single leftover character, whose 6 bits cannot fill a
    // byte, and "-" from the URL alphabet.
    for (const char* kotu : {"SGVsbG8=A", "SGVsb", "SGV-", "S", "SG==a"}) EXPECT_FALSE(icerik::base64_coz(kotu)) << kotu;
}

TEST(Icerik, XmlVeZip) {
    const std::string xml = "<Invoice><ID>A1</ID></Invoice>";
    struct Durum { const char* ad; std::string bayt; std::optional<std::string> beklenen; HataTuru tur; std::string metin; };
    // A leading BOM is removed from the result. The oversized row exceeds the limit by the 7 bytes
    // of its tags. In an archive the first .xml entry in stored order wins, so b.xml beats a.xml;
    // a lone entry is taken whatever its name, but among several the suffix must be lower case.
    const Durum durumlar[] = {
        {"düz", xml, xml, {}, {}},
        {"BOM", "\xEF\xBB\xBF" + xml, xml, {}, {}},
        {"boş", "", std::nullopt, HataTuru::Bulunamadi, "belge içeriği boş"},
        {"XML değil", "<a>", std::nullopt, HataTuru::YanitAnlasilamadi, "belge XML değil: kapanmamış etiket: a"},
        {"UTF-8 değil", "<a>\xff</a>", std::nullopt, HataTuru::YanitAnlasilamadi, "belge UTF-8 değil"},
        {"çok büyük", "<a>" + std::string(icerik::kAzamiBelge, 'x') + "</a>", std::nullopt, HataTuru::YanitAnlasilamadi,
         "belge XML boyutu sınırı aşıyor"},
        {"zip ilk xml", zip_yap({{"oku.txt", "x"}, {"b.xml", xml}, {"a.xml", "<b/>"}}), xml, {}, {}},
        {"zip tek girdi", zip_yap({{"fatura.bin", xml}}), xml, {}, {}},
        {"zip büyük harf", zip_yap({{"oku.txt", "x"}, {"F.XML", xml}}), std::nullopt, HataTuru::SikistirmaHatasi,
         "zip içinde XML dosyası bulunamadı"},
        {"bozuk zip", std::string("PK\x03\x04", 4) + "bozuk", std::nullopt, HataTuru::SikistirmaHatasi, ""},
    };
    for (const auto& d : durumlar) {
        auto r = icerik::icerigi_coz(d.bayt);
        if (d.beklenen) {
            ASSERT_TRUE(r) << d.ad << ": " << r.hata().goster();
            EXPECT_EQ(*r, *d.beklenen) << d.ad;
        } else {
            ASSERT_FALSE(r) << d.ad;
            EXPECT_EQ(r.hata().tur, d.tur) << d.ad;
            // An empty `metin` leaves the text unchecked, so the damaged archive fixes only the
            // error kind.
            if (!d.metin.empty()) EXPECT_EQ(r.hata().metin, d.metin) << d.ad;
        }
    }
}

}  // namespace
}  // namespace tolva::eentegrator

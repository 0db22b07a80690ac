// Every fixture under veri/banka read as the pipeline reads it, against its golden file.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "altin.hpp"
#include "tolva/banka/camt053.hpp"
#include "tolva/banka/kodlama.hpp"
#include "tolva/banka/mt940.hpp"
#include "tolva/banka/ofx.hpp"
#include "tolva/banka/tablo.hpp"

namespace {

namespace banka = tolva::banka;
using banka::test::dok;
using banka::test::dosya;

// The readings of a statement file or sheet, as text.
std::string oku(const std::string& ad) {
    const std::string bayt = dosya("banka/" + ad);
    const std::string uzanti = ad.substr(ad.rfind('.') + 1);
    if (uzanti == "xlsx" || uzanti == "csv") {
        auto e = banka::tablo_oku(bayt, uzanti);
        return e ? dok(*e) : "hata: " + e.hata() + "\n";
    }
    const std::string metin = banka::kodlama::metne_cevir(bayt);
    switch (banka::bicim_tani(metin, ad)) {
        case banka::BankaDosyaBicimi::Mt940:
            return "mt940\n" + dok(banka::mt940::oku(metin)) + dok(banka::mt940::ekstreler(metin));
        case banka::BankaDosyaBicimi::Camt053: {
            auto e = banka::camt053::oku(metin);
            if (!e) return "hata: " + banka::hata_metni(e.hata()) + "\n";
            return "camt053\n" + dok(*e) + dok(banka::camt053::ekstreler(metin));
        }
        case banka::BankaDosyaBicimi::Ofx: return "ofx\n" + dok(banka::ofx::oku(metin));
        case banka::BankaDosyaBicimi::Bilinmiyor: break;
    }
    return "bilinmiyor\n";
}

TEST(BankaAltin, Dosyalar) {
    for (const char* ad : {"mt940_yalin.sta", "mt940_swift.sta", "camt053.xml", "ofx_sgml.ofx", "ofx_xml.ofx",
                           "tablo.xlsx", "tablo_noktali.csv", "tablo_virgul.csv", "tablo_1254.csv"}) {
        const std::string a(ad);
        const std::string altin = "banka/" + a.substr(0, a.rfind('.')) + ".txt";
        const std::string okunan = oku(a);
        if (std::getenv("TOLVA_ALTIN_GUNCELLE"))  // rewrites the golden files after a deliberate change
            std::ofstream(std::string(TOLVA_TEST_VERI) + "/" + altin, std::ios::binary) << okunan;
        EXPECT_EQ(okunan, dosya(altin)) << ad;
    }
}

// The twins of one statement in two encodings or two syntaxes give the same movements.
TEST(BankaAltin, Ikizler) {
    EXPECT_EQ(oku("ofx_sgml.ofx").substr(0), oku("ofx_xml.ofx"));
    auto w1254 = banka::tablo_oku(dosya("banka/tablo_1254.csv"), "csv");
    auto utf8 = banka::tablo_oku(dosya("banka/tablo_utf8.csv"), "csv");
    ASSERT_TRUE(w1254 && utf8);
    EXPECT_EQ(*w1254, *utf8);
    ASSERT_EQ(w1254->hareketler.size(), 1u);
    EXPECT_EQ(w1254->hareketler[0].aciklama, "ÖDEME ŞUBAT şığ");
}

}  // namespace

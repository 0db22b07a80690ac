/*
 * Checks how version strings are split and ordered, and which package in the update folder counts
 * as ready. The table tests call the parser and the comparer directly. The fixture tests write
 * files into the folder of a temporary agent, then ask for the ready package both through the
 * finder functions and through the status reply, and the two must agree. The package files hold
 * one byte, so the results rest on names, file kinds and side files, not on archive content.
 */
#include "bakim/guncelleme.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "gecici_ajan.hpp"
#include "kabuk/durum_ucu.hpp"

namespace fs = std::filesystem;
using namespace tolva;
using guncelleme::surum_karsilastir;
using guncelleme::surum_parcala;

namespace {

TEST(Surum, Parcalama) {
    struct Durum {
        const char* girdi;
        std::vector<std::uint64_t> beklenen;
    };
    // A group that is not a plain number becomes 0 and is not an error: "3-rc1" gives 0, the empty
    // group in "1..2" gives 0, and 2^64, one past the largest value, gives 0 too.
    const Durum durumlar[] = {
        {"0.4.10", {0, 4, 10}},
        {"v0.5.0", {0, 5, 0}},
        {"0.4.3-rc1", {0, 4, 0}},
        {"+1..2", {1, 0, 2}},
        {"", {0}},
        {"+", {0}},
        {"18446744073709551615.18446744073709551616", {18446744073709551615u, 0}},
        {" 1", {0}},
    };
    for (const auto& d : durumlar) EXPECT_EQ(surum_parcala(d.girdi), d.beklenen) << '"' << d.girdi << '"';
}

TEST(Surum, Karsilastirma) {
    struct Durum {
        const char* a;
        const char* b;
        std::strong_ordering beklenen;
    };
    // "0.4.3-rc1" parses to 0.4.0, which is why it ranks below 0.4.3; "1" wins on its first group.
    const Durum durumlar[] = {
        {"0.4.10", "0.4.3", std::strong_ordering::greater},
        {"1", "0.4.3", std::strong_ordering::greater},
        {"0.4.3-rc1", "0.4.3", std::strong_ordering::less},
        {"v0.5.0", "0.4.3", std::strong_ordering::greater},
        {"0.4.3", "0.4.3", std::strong_ordering::equal},
    };
    for (const auto& d : durumlar) EXPECT_TRUE(surum_karsilastir(d.a, d.b) == d.beklenen) << d.a << " / " << d.b;
}

class HazirPaket : public ::testing::Test {
protected:
    fs::path klasor() { return ajan.klasor / "guncelleme"; }
    void dosya(const std::string& ad) {
        fs::create_directories(klasor());
        std::ofstream(klasor() / ad) << "x";
    }
    // A package with its side file.
    void paket(const std::string& ad) {
        dosya(ad);
        dosya(ad + ".sha256");
    }
    // Called only once the folder is filled, since the status reply may reuse a folder reading for
    // up to a second.
    nlohmann::json durumdaki_hazir() {
        return test::govde(ajan::durum_ucu(ajan.durum, test::istek("GET")))["guncelleme"]["hazir"];
    }

    test::GeciciAjan ajan;
};

TEST_F(HazirPaket, HicbiriHazirDegil) {
    EXPECT_EQ(guncelleme::hazir_surum(klasor()), std::nullopt);  // no folder
    dosya("tolva-ajan-0.9.0.zip");                                 // no side file
    paket("tolva-ajan-0.5.zip");                                   // two groups
    paket("tolva-ajan-0.4.3.zip");                                 // not newer
    paket("tolva-ajan-0.6.0.tar");                                 // not a zip
    dosya("tolva-ajan-0.7.0.zip.sha256");                          // side file alone
    fs::create_directories(klasor() / "tolva-ajan-0.8.0.zip");     // a folder, not a file
    dosya("tolva-ajan-0.8.0.zip.sha256");
    EXPECT_EQ(guncelleme::hazir_surum(klasor()), std::nullopt);
    EXPECT_EQ(durumdaki_hazir(), nullptr);
}

TEST_F(HazirPaket, EnYenisiSecilir) {
    paket("tolva-ajan-0.5.0.zip");
    // As text "0.10.0" would sort before "0.5.0", so this package wins only if groups compare as
    // numbers.
    paket("tolva-ajan-0.10.0.zip");
    paket("eski-0.9.9-1.2.3.zip");  // the first three-part piece is its version
    dosya("tolva-ajan-0.11.0.zip");
    const auto p = guncelleme::hazir_paket_bul(klasor());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->yol, klasor() / "tolva-ajan-0.10.0.zip");
    EXPECT_EQ(p->surum, "0.10.0");
    EXPECT_EQ(guncelleme::hazir_surum(klasor()), "tolva-ajan-0.10.0");
    EXPECT_EQ(durumdaki_hazir(), "tolva-ajan-0.10.0");
}

}  // namespace

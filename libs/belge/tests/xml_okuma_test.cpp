// The reader takes common tag forms by short paths and builds long child lists apart; these
// cases hold each form to the tree the general rules give, over repeated parses of one thread.
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "agac_dokumu.hpp"

#include "tolva/belge/xlsx.hpp"
#include "tolva/belge/xml.hpp"

namespace {

namespace xml = tolva::belge::xml;

using tolva::belge::test::agac;
using tolva::belge::test::dok;

constexpr const char* kYedek = "\xEF\xBF\xBD";  // U+FFFD

TEST(XmlOkuma, EtiketBicimleri) {
    struct Durum {
        std::string girdi, beklenen;
    };
    const std::string y = kYedek;
    const Durum durumlar[] = {
        // Names longer than a scan block, the first ":" past it.
        {"<a><bcdefghijklmnopqrstu:vwxyz0123456789>t</bcdefghijklmnopqrstu:vwxyz0123456789></a>",
         "a \"\"\n  vwxyz0123456789 \"t\"\n"},
        {"<abcdefghijklmnopq:r/>", "r \"\"\n"},
        // A closing tag that does not repeat the opening one is still matched by local name.
        {"<x:a>t</y:a >", "a \"t\"\n"},
        {"<a>x</B>", "HATA: kapanış uyuşmuyor: a ≠ B"},
        {"<a><b></a>", "HATA: kapanış uyuşmuyor: b ≠ a"},
        // White space other than a plain space around names and attributes.
        {"<a\tk='v'\n/>", "a [k=v] \"\"\n"},
        {"<ş\u00A0k=\"v\">x</ş>", "ş [k=v] \"x\"\n"},
        {"<a\x01z>t</a\x01z>", "a\x01z \"t\"\n"},
        // One attribute and several; entities, the other quote, no value, spaces around "=".
        {"<a k=\"1&amp;2\" l='x\"y' m n = \"o\"/>", "a [k=1&2] [l=x\"y] [m=] [n=o] \"\"\n"},
        {"<a k=\"v\"  />", "a [k=v] \"\"\n"},
        {"<a k=v>t</a>", "a [k=v] \"t\"\n"},
        // A "/" that is not at the end of the tag is part of it.
        {"<a k=\"v\" / ></a>", "a [k=v] [/=] \"\"\n"},
        {"<a/ ></a/>", "a/ \"\"\n"},
        // Invalid UTF-8 reads as one U+FFFD per maximal invalid subpart, in names, values and text.
        {"<a k=\"\xE2\x82x\" \xC0\xAF=\"\xED\xA0\x80\">\xF0\x9F\x98|\xF4\x90\x80\x80|\xE2\x82\xAC</a>",
         "a [k=" + y + "x] [" + y + y + "=" + y + y + y + "] \"" + y + "|" + y + y + y + y + "|€\"\n"},
    };
    for (int tur = 0; tur < 2; ++tur)
        for (const auto& d : durumlar) EXPECT_EQ(agac(d.girdi), d.beklenen) << d.girdi;
}

// A parent's child list is sized from what the previous parent of its name held: counts that
// go up and down, past the size at which children are gathered apart, at two depths.
TEST(XmlOkuma, DegisenCocukSayilari) {
    const std::vector<int> sayilar = {0, 1, 2, 9, 1, 40, 3, 0, 12, 8, 9, 1};
    std::string belge = "<r>";
    for (std::size_t k = 0; k < sayilar.size(); ++k) {
        belge += "<e>";
        for (int c = 0; c < sayilar[k]; ++c) belge += "<c>" + std::to_string(c) + "</c><d/>";
        belge += "</e>";
    }
    belge += "</r>";
    for (int tur = 0; tur < 3; ++tur) {
        auto r = xml::ayristir(belge);
        ASSERT_TRUE(r) << r.hata();
        ASSERT_EQ(r->cocuklar.size(), sayilar.size());
        for (std::size_t k = 0; k < sayilar.size(); ++k) {
            const auto& e = r->cocuklar[k];
            ASSERT_EQ(e.cocuklar.size(), 2u * sayilar[k]) << k;
            for (int c = 0; c < sayilar[k]; ++c) {
                EXPECT_EQ(e.cocuklar[2 * c].ad, "c");
                EXPECT_EQ(e.cocuklar[2 * c].metin, std::to_string(c));
                EXPECT_EQ(e.cocuklar[2 * c + 1].ad, "d");
            }
        }
    }
}

// A parse that fails inside long child lists leaves nothing behind for the next one.
TEST(XmlOkuma, UzunListedeHata) {
    std::string govde;
    for (int c = 0; c < 30; ++c) govde += "<s><c>" + std::to_string(c) + "</c></s>";
    const std::string iyi = "<r><e>" + govde + "</e>" + govde + "</r>";
    auto once = xml::ayristir(iyi);
    ASSERT_TRUE(once);
    const std::string bozuk = "<r><e>" + govde + "</e>" + govde + "<s></x></r>";
    auto r = xml::ayristir(bozuk);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.hata(), "kapanış uyuşmuyor: s ≠ x");
    EXPECT_EQ(xml::ayristir("<r>" + govde).hata(), "kapanmamış etiket: r");
    auto sonra = xml::ayristir(iyi);
    ASSERT_TRUE(sonra);
    std::string a, b;
    dok(*once, 0, a);
    dok(*sonra, 0, b);
    EXPECT_EQ(a, b);
    ASSERT_EQ(sonra->cocuklar.size(), 31u);
    EXPECT_EQ(sonra->cocuklar[0].cocuklar.size(), 30u);
    EXPECT_EQ(sonra->cocuklar[30].cocuklar[0].metin, "29");
}

// A tree's lists may be given back on another thread than the one that read it, also after
// that thread has ended, and a thread may end holding lists another one read.
TEST(XmlOkuma, AgacBaskaIsParcacigindaBirakilir) {
    std::string belge = "<r>";
    for (int c = 0; c < 300; ++c)
        belge += "<e k='" + std::to_string(c) + "' l='x'><c/><d>" + std::to_string(c) + "</d></e>";
    belge += "</r>";
    const std::string beklenen = agac(belge);

    std::optional<xml::XmlDugumu> oradan;
    std::thread([&] { oradan.emplace(*xml::ayristir(belge)); }).join();
    ASSERT_TRUE(oradan);
    std::string h;
    dok(*oradan, 0, h);
    EXPECT_EQ(h, beklenen);
    oradan.reset();

    for (int tur = 0; tur < 2; ++tur) {
        auto buradan = xml::ayristir(belge);
        ASSERT_TRUE(buradan);
        std::thread([t = std::move(*buradan)]() mutable { xml::XmlDugumu birak = std::move(t); }).join();
        EXPECT_EQ(agac(belge), beklenen);
    }
}

// Workbook cells read invalid bytes the same way.
TEST(XmlOkuma, HucreMetniGecersizUtf8) {
    const std::vector<std::string> satir = {" a\xE2\x82 ", "\xED\xA0\x80"};
    EXPECT_EQ(tolva::belge::xlsx::hucre_metni(satir, 0), std::string("a") + kYedek);
    EXPECT_EQ(tolva::belge::xlsx::hucre_metni(satir, 1), std::string(kYedek) + kYedek + kYedek);
}

}  // namespace

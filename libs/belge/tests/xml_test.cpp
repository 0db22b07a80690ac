/*
 * Holds the XML reader to exact trees and exact error texts, then checks the lookup helpers and
 * the text escaper. Well-formed and tolerated inputs go through `agac`, which turns a parse into
 * text that can be compared with a literal or a stored file. Failing inputs call `ayristir`
 * directly and compare its message. `ic_ice` generates the nesting that probes the depth limit
 * from both sides.
 */
#include "tolva/belge/xml.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "agac_dokumu.hpp"

namespace {

using tolva::belge::xml::XmlDugumu;
namespace xml = tolva::belge::xml;

std::string dosya(const std::string& ad) {
    // Binary mode keeps line ends and byte order marks as stored. A file that cannot be opened
    // gives an empty string here, without an error of its own.
    std::ifstream f(std::string(TOLVA_TEST_VERI) + "/" + ad, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

using tolva::belge::test::agac;

std::string ic_ice(int derinlik, bool son_kendinden_kapali) {
    std::string s;
    for (int i = 0; i < derinlik; ++i) s += "<e>";
    if (son_kendinden_kapali) s += "<s/>";
    for (int i = 0; i < derinlik; ++i) s += "</e>";
    return s;
}

TEST(Xml, AltinDosyalar) {
    for (const char* ad : {"ad_alanlari", "varlik_cdata"}) {
        EXPECT_EQ(agac(dosya(std::string("xml/") + ad + ".xml")), dosya(std::string("xml/") + ad + ".txt")) << ad;
    }
}

TEST(Xml, AgacVeMetin) {
    struct Durum {
        std::string girdi, beklenen;
    };
    // Text before a child element is dropped in favour of the text after it, while a comment does
    // not split the text: "x", "z" become "xz". A tag ends at the first ">" even inside quotes, so
    // `x="1>2"` leaves the value 1 and pushes the rest into the text.
    const Durum durumlar[] = {
        {"<a><b>1</b></a>", "a \"\"\n  b \"1\"\n"},
        {"<a>x<b/>y</a>", "a \"y\"\n  b \"\"\n"},
        {"<a>x<!-- y -->z<?pi ?></a>", "a \"xz\"\n"},
        {"<a k=v/>", "a [k=v] \"\"\n"},
        {"<a k />", "a [k=] \"\"\n"},
        {"< a ></a>", "a \"\"\n"},
        {"\xEF\xBB\xBF<a>b</a>", "a \"b\"\n"},
        {"<a>\xFF\xC3</a>", "a \"\xEF\xBF\xBD\xEF\xBF\xBD\"\n"},
        {"<a>&#0;</a>", std::string("a \"") + '\0' + "\"\n"},
        {"<a x=\"1>2\">t</a>", "a [x=1] \"2\">t\"\n"},
        {"<!DOCTYPE a><a/>", "HATA: kapanmamış etiket: !DOCTYPE"},
    };
    for (const auto& d : durumlar) EXPECT_EQ(agac(d.girdi), d.beklenen) << d.girdi;
}

TEST(Xml, Hatalar) {
    struct Durum {
        std::string girdi, beklenen;
    };
    // "#kok" is the name the reader reports when no element is open, so closing it by name gives
    // "kök yok" instead of a mismatch. An unfinished tag runs on to the next ">", which is why
    // `<b</a>` is reported as "b</a".
    const Durum durumlar[] = {
        {"<a><!-- sonsuz", "'-->' bulunamadı"},
        {"<?xml version='1.0'", "'?>' bulunamadı"},
        {"<a><![CDATA[x</a>", "']]>' bulunamadı"},
        {"<a><b</a>", "kapanmamış etiket: b</a"},
        {"<a", "'>' bulunamadı"},
        {"<a></a", "'>' bulunamadı"},
        {"<a><  //></a>", "boş etiket"},
        {"<>", "boş etiket"},
        {"<a></b></a>", "kapanış uyuşmuyor: a ≠ b"},
        {"</x>", "kapanış uyuşmuyor: #kok ≠ x"},
        {"</#kok>", "kök yok"},
        {"<a>", "kapanmamış etiket: a"},
        {"", "belge boş"},
        {"  <!-- yalnız yorum -->  ", "belge boş"},
        {ic_ice(200, false), "XML derinliği 200 sınırını aşıyor"},
    };
    for (const auto& d : durumlar) {
        auto r = xml::ayristir(d.girdi);
        // Must come before `hata()` is read; it also ends the test at the first input that parses.
        ASSERT_FALSE(r) << d.girdi;
        EXPECT_EQ(r.hata(), d.beklenen) << d.girdi;
    }
}

TEST(Xml, DerinlikSiniri) {
    EXPECT_TRUE(xml::ayristir(ic_ice(199, false)));
    EXPECT_TRUE(xml::ayristir(ic_ice(199, true)));  // a self-closing element at depth 200 is accepted
}

TEST(Xml, Aramalar) {
    auto r = xml::ayristir(
        "<r xmlns:cbc='u'><cbc:ID a='1'>x</cbc:ID><k><ID>y</ID><z><ID>w</ID></z></k><ID>v</ID></r>");
    ASSERT_TRUE(r);
    const XmlDugumu& kok = *r;
    ASSERT_NE(xml::dugum_ara(kok, "ID"), nullptr);
    EXPECT_EQ(xml::dugum_ara(kok, "ID")->metin, "x");
    EXPECT_EQ(xml::dugum_ara(kok, "r"), &kok);
    EXPECT_EQ(xml::dugum_ara(kok, "id"), nullptr);
    std::string sira;
    // Matches come in document order, parents before their children: x, then y and w from inside
    // `k`, then v.
    for (const XmlDugumu* d : xml::hepsini_topla(kok, "ID")) sira += d->metin;
    EXPECT_EQ(sira, "xywv");
    EXPECT_EQ(xml::cocuk_bul(kok.cocuklar, "ID")->metin, "x");
    // `z` sits below `k`, and this lookup does not descend past the given list.
    EXPECT_EQ(xml::cocuk_bul(kok.cocuklar, "z"), nullptr);
    EXPECT_EQ(xml::nitelik_oku(kok.nitelikler, "xmlns:cbc"), "u");
    // Attributes keep their prefix in the name, unlike elements, where `cbc:ID` is found as "ID".
    EXPECT_EQ(xml::nitelik_oku(kok.nitelikler, "cbc"), std::nullopt);
    EXPECT_EQ(xml::metin(*xml::cocuk_bul(kok.cocuklar, "k")), "");
}

TEST(Xml, Kacisla) {
    // Tab and newline survive, while \x01 and the carriage return are removed, not escaped.
    EXPECT_EQ(tolva::belge::xml_metni_kacisla("\"<>&'\t\x01\n\rş"), "&quot;&lt;&gt;&amp;'\t\n\rş");
}

}  // namespace

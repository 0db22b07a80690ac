/*
 * Pins status, content type and body of error answers: a JSON object whose single key hata carries
 * the message, and which stays parseable when the message is not valid UTF-8. ic_hata_yaniti
 * answers with 500, hata_yaniti with its caller's status, and both turn a busy store into 503.
 */
#include "cerceve/http.hpp"

#include "db/baglanti.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using tolva::ajan::hata_yaniti;
using tolva::ajan::ic_hata_yaniti;

TEST(HataYaniti, TekAnahtarliDuzJson) {
    struct Durum {
        int durum;
        std::string mesaj;
        std::string govde;
    };
    const Durum durumlar[] = {
        {404, "belge bulunamadı", R"({"hata":"belge bulunamadı"})"},
        {400, "\"tırnak\"\nve \\ ters", R"({"hata":"\"tırnak\"\nve \\ ters"})"},
        {500, "kilit", R"({"hata":"kilit"})"},
    };
    for (const auto& d : durumlar) {
        // Only the 500 row goes through ic_hata_yaniti, which takes no status.
        const auto y = d.durum == 500 ? ic_hata_yaniti(d.mesaj) : hata_yaniti(d.durum, d.mesaj);
        EXPECT_EQ(y.durum, d.durum);
        EXPECT_EQ(y.icerik_turu, "application/json");
        EXPECT_EQ(y.govde, d.govde);
        EXPECT_EQ(nlohmann::json::parse(y.govde).at("hata"), d.mesaj);
    }
}

TEST(HataYaniti, GecersizUtf8YanitiBozmaz) {
    // Platform texts (file names in error messages) need not be valid UTF-8.
    const auto y = ic_hata_yaniti("dosya \xff\xfe açılamadı");
    EXPECT_EQ(y.durum, 500);
    EXPECT_TRUE(nlohmann::json::accept(y.govde)) << y.govde;
}

// A store that stayed busy is answered alike on every route, whatever status the route chose.
TEST(HataYaniti, MesgulDepo503) {
    const std::string mesgul(tolva::db::kDepoMesgul);
    const std::string govde = R"({"hata":"depo meşgul; biraz sonra tekrar deneyin"})";
    struct Durum {
        int durum;
        std::string mesaj;
        int beklenen;
        std::string govde;
    };
    // The busy text counts behind a prefix too, and the fixed wording then replaces the whole
    // message. SQLite's own "database is locked" is not that text and keeps its 400.
    const Durum durumlar[] = {
        {400, mesgul, 503, govde},
        {500, "kayıt yazılamadı: " + mesgul, 503, govde},
        {409, "ACME firması ajan-1 tarafından kilitli", 409, R"({"hata":"ACME firması ajan-1 tarafından kilitli"})"},
        {400, "database is locked", 400, R"({"hata":"database is locked"})"},
    };
    for (const auto& d : durumlar) {
        const auto y = hata_yaniti(d.durum, d.mesaj);
        EXPECT_EQ(y.durum, d.beklenen) << d.mesaj;
        EXPECT_EQ(y.govde, d.govde) << d.mesaj;
    }
    EXPECT_EQ(ic_hata_yaniti(mesgul).durum, 503);
}

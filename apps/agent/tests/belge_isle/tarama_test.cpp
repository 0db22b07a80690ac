// Kinds by extension, the camt.053 sniff, and the background reader's own rules: a document
// that an approval moved on since it was queued is not read again, and a store that cannot be
// opened takes the whole queue off the waiting count.
#include "belge_isle/tarama.hpp"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>
#include <optional>

#include <gtest/gtest.h>

#include "db/belge.hpp"
#include "ortak/gecici_ajan.hpp"
#include "ortak/ubl_uret.hpp"

namespace {

namespace fs = std::filesystem;

TEST(Tarama, BelgeTuru) {
    struct Durum { const char* ad; std::optional<std::string> tur; };
    const Durum durumlar[] = {
        {"FATURA.XML", "e-Fatura"}, {"a.pdf", "PDF"},      {"b.JPEG", "Görsel"}, {"c.webp", "Görsel"},
        {"d.mt940", "Ekstre"},      {"e.xls", "Ekstre"},   {"f.940", "Ekstre"},  {"xml", std::nullopt},
        {".xml", std::nullopt},     {"..xml", "e-Fatura"}, {"g.tif", std::nullopt}, {"h.txt", std::nullopt},
        {"i.", std::nullopt},
    };
    for (const auto& d : durumlar) EXPECT_EQ(tolva::belge_isle::belge_turu_bul(d.ad), d.tur) << d.ad;
}

TEST(Tarama, CamtIsareti) {
    tolva::test::GeciciKlasor k;
    const std::string dolgu(16'384 - 5, ' ');
    struct Durum { const char* ad; std::string icerik; bool camt; };
    const Durum durumlar[] = {
        {"a.xml", "<Document><BkToCstmrStmt>", true},
        {"b.xml", "\xFF\xFE<BkToCstmrStmt>", true},       // invalid UTF-8 before it
        {"c.xml", dolgu + "BkToCstmrStmt", false},          // beyond the first 16 KB
        {"d.xml", "<Invoice/>", false},
    };
    for (const auto& d : durumlar) {
        std::ofstream(k.yol() / d.ad, std::ios::binary) << d.icerik;
        EXPECT_EQ(tolva::belge_isle::camt_mi(k.yol() / d.ad), d.camt) << d.ad;
    }
    EXPECT_FALSE(tolva::belge_isle::camt_mi(k.yol() / "yok.xml"));
}

// The walk's order is the path's, component by component: "a/z" before "a-b" and "ab" (a name
// is less than a longer one it begins), deeper levels included, unsupported files left out.
TEST(Tarama, DosyalarYolSirasinda) {
    tolva::test::GeciciKlasor k;
    const char* const adlar[] = {"ab.xml", "a-b.xml",   "a/z.pdf", "a/b/c.xml", "a b/x.xml", "a.b/y.xml",
                                 "A/q.xml", "\xC3\xA7.xml", "a/b.xml",  "a/notlar.txt"};
    for (const char* ad : adlar) {
        fs::create_directories((k.yol() / ad).parent_path());
        std::ofstream(k.yol() / ad) << "x";
    }
    const auto dosyalar = tolva::ajan::desteklenen_dosyalari_topla(k.yol(), tolva::ajan::kTaramaDerinligi);
    std::vector<std::string> goreli;
    for (const auto& d : dosyalar) goreli.push_back(d.lexically_relative(k.yol()).string());
    EXPECT_EQ(goreli, (std::vector<std::string>{"A/q.xml", "a/b/c.xml", "a/b.xml", "a/z.pdf", "a b/x.xml", "a-b.xml",
                                                "a.b/y.xml", "ab.xml", "\xC3\xA7.xml"}));
    std::vector<fs::path> yollar(dosyalar);
    std::sort(yollar.begin(), yollar.end());
    EXPECT_EQ(dosyalar, yollar);
}

TEST(Tarama, YenidenOkumaOkunduguAndakiDuruma) {
    tolva::test::GeciciAjan ajan;
    tolva::test::UblFaturasi f;
    f.satirlar = {{"Kalem", 1000, 20}};
    const fs::path yol = ajan.klasor / "f.xml";
    std::ofstream(yol) << tolva::test::ubl_metni(f);
    std::string onayli, okunan, bekleyen;
    {
        auto b = ajan.durum.db->kilitle();
        onayli = **tolva::db::belge_ekle(**b, yol, "e-Fatura", "h1");
        okunan = **tolva::db::belge_ekle(**b, yol, "e-Fatura", "h2");
        bekleyen = **tolva::db::belge_ekle(**b, yol, "e-Fatura", "h3");
    }
    // Approved after it was queued, and being read by another reader.
    ajan.sql("update belge set durum = 'Onaylandı', ozet = 'onaylı özet' where id = '" + onayli + "'");
    ASSERT_TRUE(tolva::ajan::okumaya_al(okunan));

    ajan.durum.isleniyor->store(3);
    tolva::ajan::yeniden_okuma_gorevi(ajan.durum.db_yolu, {{onayli, yol}, {okunan, yol}, {bekleyen, yol}},
                                      ajan.durum.isleniyor, 3);
    tolva::ajan::okumadan_birak(okunan);
    EXPECT_EQ(ajan.durum.isleniyor->load(), 0u);
    auto b = ajan.durum.db->kilitle();
    EXPECT_TRUE(tolva::db::belge_kalemleri_oku(**b, onayli).empty());
    EXPECT_TRUE(tolva::db::belge_kalemleri_oku(**b, okunan).empty());
    EXPECT_EQ(tolva::db::belge_kalemleri_oku(**b, bekleyen).size(), 1u);
    auto k = (*b)->hazirla("select ozet from belge where id = ?1");
    k->bagla(1, onayli);
    ASSERT_TRUE(*k->adim());
    EXPECT_EQ(k->metin(0), "onaylı özet");
}

TEST(Tarama, VeritabaniAcilamazsaSayacBirden) {
    tolva::test::GeciciKlasor k;
    std::ofstream(k.yol() / "dosya") << "x";
    auto sayac = std::make_shared<std::atomic<std::uint64_t>>(5);
    // The store's folder would have to be created under a plain file.
    tolva::ajan::arka_plan_okuma_gorevi(k.yol() / "dosya" / "ajan.db", {{"a", "a.xml"}, {"b", "b.xml"}}, sayac, 2);
    EXPECT_EQ(sayac->load(), 3u);
}

}  // namespace

/*
 * Drives the per-firm bookkeeping rule settings through the request handlers and through the
 * direct readers, all on one temporary agent's database. The save test posts JSON bodies in a
 * fixed order, checks status and body, then reads the stored texts back under keys of the form
 * "name.FIRM". The reader test goes the other way: it writes raw texts into the store and checks
 * how tolerantly they are read. The last test needs no store and checks the parser of the KKEG
 * rule names.
 */
#include "muhasebe/baglama_ayar.hpp"

#include <gtest/gtest.h>

#include <string>

#include "db/db.hpp"
#include "db/firma.hpp"
#include "ortak/gecici_ajan.hpp"

using namespace tolva;
using nlohmann::json;

namespace {

class KuralAyari : public ::testing::Test {
protected:
    ajan::Yanit kaydet(const std::string& g) {
        return baglama_ayar::kural_ayari_kaydet_ucu(ajan.durum, test::istek("POST", g));
    }
    std::optional<std::string> ayar(const std::string& anahtar) {
        auto b = ajan.durum.db->kilitle();
        return db::ayar_oku(**b, anahtar);
    }
    // A failed ASSERT here leaves only this helper; the calling test runs on with the setting
    // missing.
    void yaz(const std::string& anahtar, const std::string& deger) {
        auto b = ajan.durum.db->kilitle();
        ASSERT_TRUE(db::ayar_yaz(**b, anahtar, deger));
    }

    test::GeciciAjan ajan;
};

TEST_F(KuralAyari, Kaydetme) {
    {
        // The block releases the database before the handler calls below, which work on the same
        // one.
        auto b = ajan.durum.db->kilitle();
        ASSERT_TRUE(db::firma_kaydet(**b, "ABC", "Abc", "2024-01-01T00:00:00Z"));
    }
    const char* varsayilan = R"({"doviz_kurali":false,"firma":"ABC","firma_vkn":"","kural_seti":"nuvar","vergi_kurali":false})";
    struct Durum {
        const char* govde;
        int durum;
        const char* yanit;
    };
    // The rows share one store, so their order matters: the "eski" saved by the row refused for
    // VKN "1" is what the later "ABC\t" row answers. The rule set is checked before the firm code,
    // so a blank firm with "yeni" reports the rule set. A blank firm with no setting is a plain
    // read and gets the defaults.
    const Durum durumlar[] = {
        {R"({"firma":" abc","kural_seti":" NUVAR "})", 200, varsayilan},
        {R"({"firma":"abc","kural_seti":"yeni"})", 400, R"({"hata":"kural_seti nuvar ya da eski olmalı"})"},
        {R"({"firma":"  ","kural_seti":"yeni"})", 400, R"({"hata":"kural_seti nuvar ya da eski olmalı"})"},
        {R"({"firma":"  ","kural_seti":"eski"})", 400, R"({"hata":"firma kodu boş"})"},
        {R"({"firma":"  ","doviz_kurali":true})", 400, R"({"hata":"firma kodu boş"})"},
        {R"({"firma":"  ","firma_vkn":"1234567890"})", 400, R"({"hata":"firma kodu boş"})"},
        {R"({"firma":"  "})", 200,
         R"({"doviz_kurali":false,"firma":"","firma_vkn":"","kural_seti":"eski","vergi_kurali":false})"},
        {R"({"firma":"abc","firma_vkn":"12345"})", 400, R"({"hata":"firma VKN 10 ya da 11 haneli olmalı"})"},
        {R"({"firma":"abc","firma_vkn":""})", 400, R"({"hata":"firma VKN 10 ya da 11 haneli olmalı"})"},
        // A valid member before a refused one stays stored.
        {R"({"firma":"abc","kural_seti":"eski","firma_vkn":"1"})", 400, R"({"hata":"firma VKN 10 ya da 11 haneli olmalı"})"},
        // Only a firm that was added; a code with a line break never is.
        {R"({"firma":"xyz","kural_seti":"eski"})", 404, R"({"hata":"firma bulunamadı: XYZ"})"},
        {R"({"firma":"abcı","doviz_kurali":true})", 404, R"({"hata":"firma bulunamadı: ABCI"})"},
        {R"({"firma":"AB\nC","firma_vkn":"1234567890"})", 400, R"({"hata":"firma kodu geçersiz"})"},
        {R"({"firma":"ABC\t","doviz_kurali":false})", 200,
         R"({"doviz_kurali":false,"firma":"ABC","firma_vkn":"","kural_seti":"eski","vergi_kurali":false})"},
        {R"({"firma":"abc","firma_vkn":"123 456 789 0","doviz_kurali":true,"vergi_kurali":false})", 200,
         R"({"doviz_kurali":true,"firma":"ABC","firma_vkn":"1234567890","kural_seti":"eski","vergi_kurali":false})"},
    };
    for (const auto& d : durumlar) {
        const auto y = kaydet(d.govde);
        EXPECT_EQ(y.durum, d.durum) << d.govde;
        // Compared as parsed JSON, so the order of keys does not matter.
        EXPECT_EQ(test::govde(y), json::parse(d.yanit)) << d.govde;
    }
    // What the whole table leaves behind: true is stored as "acik", false as "kapali", and the VKN
    // without its spaces.
    EXPECT_EQ(ayar("kural_seti.ABC"), "eski");
    EXPECT_EQ(ayar("firma_vkn.ABC"), "1234567890");
    EXPECT_EQ(ayar("doviz_kurali.ABC"), "acik");
    EXPECT_EQ(ayar("vergi_kurali.ABC"), "kapali");

    // A missing firm or a member of the wrong JSON type gives 422, while a well-typed but
    // unacceptable value gives 400 above.
    for (const char* g : {R"({"kural_seti":"eski"})", R"({"firma":"abc","doviz_kurali":"acik"})", R"({"firma":1})"})
        EXPECT_EQ(kaydet(g).durum, 422) << g;

    auto oku = test::istek("GET", {}, {" abc"});
    EXPECT_EQ(test::govde(baglama_ayar::kural_ayari_ucu(ajan.durum, oku))["firma_vkn"], "1234567890");
    // Must stay the last step: after it, the request that has just succeeded answers 500.
    ajan.durum.db->zehirle();
    EXPECT_EQ(baglama_ayar::kural_ayari_ucu(ajan.durum, oku).durum, 500);
}

TEST_F(KuralAyari, Okuyucular) {
    // Switches are trimmed but case counts, so " acik\t" is on and "Acik" is off. Rule set names
    // ignore case, and an unknown one reads as Eski.
    yaz("doviz_kurali.ABC", " acik\t");
    yaz("vergi_kurali.ABC", "Acik");
    yaz("kural_seti.ABC", "yeni");
    yaz("kural_seti.XY", " Nuvar ");
    // Only the digits count: this text holds 11 and is accepted, while the nine of XY give no
    // value.
    yaz("firma_vkn.ABC", "VKN: 123-456-789-01");
    yaz("firma_vkn.XY", "123456789");
    yaz("hesap_kredi_karti", "  ");
    // Taken after the last yaz, since yaz locks the database itself.
    auto b = ajan.durum.db->kilitle();
    EXPECT_EQ(baglama_ayar::anahtar("kural_seti", " abc "), "kural_seti.ABC");
    EXPECT_TRUE(baglama_ayar::doviz_kurali_acik(**b, "abc"));
    EXPECT_FALSE(baglama_ayar::vergi_kurali_acik(**b, "abc"));
    EXPECT_FALSE(baglama_ayar::doviz_kurali_acik(**b, "XY"));
    EXPECT_EQ(baglama_ayar::kural_seti_oku(**b, "abc"), baglama_ayar::KuralSeti::Eski);
    EXPECT_EQ(baglama_ayar::kural_seti_oku(**b, "xy"), baglama_ayar::KuralSeti::Nuvar);
    EXPECT_EQ(baglama_ayar::firma_vkn_oku(**b, "abc"), "12345678901");
    EXPECT_EQ(baglama_ayar::firma_vkn_oku(**b, "xy"), std::nullopt);
    EXPECT_EQ(baglama_ayar::kredi_karti_hesabi_oku(**b), std::nullopt);
    EXPECT_EQ(baglama_ayar::acik_kapali_yaz(**b, "doviz_kurali", " ", true),
              (Sonuc<void, std::string>{hata(std::string("firma kodu boş"))}));
}

// Names are trimmed and matched without regard to ASCII case, and an empty text means no rule. The
// Turkish capital İ is not folded, so "TAKSİ" is refused although "taksi" is known.
TEST(Kkeg, Ayristirma) {
    using domain::KkegKurali;
    struct Durum {
        const char* metin;
        std::optional<KkegKurali> beklenen;
    };
    const Durum durumlar[] = {
        {" Binek ", KkegKurali::Binek}, {"", KkegKurali::Yok},         {"NONE", KkegKurali::Yok},
        {"tekel", KkegKurali::Tekel},   {"TAKSİ", std::nullopt},       {"taksi", KkegKurali::Taksi},
        {"BİNEK", std::nullopt},        {"otomobil", std::nullopt},
    };
    for (const auto& d : durumlar) EXPECT_EQ(domain::plan::kkeg_kurali_ayristir(d.metin), d.beklenen) << d.metin;
    // Each rule's written name must parse back to the same rule.
    for (auto k : {KkegKurali::Yok, KkegKurali::Binek, KkegKurali::Tekel, KkegKurali::Taksi})
        EXPECT_EQ(domain::plan::kkeg_kurali_ayristir(domain::plan::kkeg_kurali_metni(k)), k);
}

}  // namespace

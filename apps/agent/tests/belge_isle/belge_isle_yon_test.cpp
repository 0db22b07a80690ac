/*
 * Checks how an invoice is judged to be a sale, a purchase or undecided by comparing the seller
 * and buyer numbers with the one stored for the firm. The decision also rewrites the document's
 * "satis" findings in the database, so the tests read both the returned value and the rows left
 * behind. Each test starts from one seeded document with an old finding in that group and one in
 * another.
 */
#include "belge_isle/yon.hpp"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "db/belge.hpp"
#include "db/db.hpp"
#include "ortak/depo.hpp"

namespace {

namespace fs = std::filesystem;
using tolva::belge_isle::FaturaYonu;
using T = FaturaYonu::Tur;

class Yon : public ::testing::Test {
protected:
    void SetUp() override {
        tolva::test::belge_yaz(b_, {.id = "b1", .firma = "ACME", .dosya_adi = "f.xml", .dosya = "/x/f.xml",
                                    .olusturma = "2024-03-05T00:00:00Z", .ozet_hash = "h1"});
        // Two groups are seeded so a test can tell clearing "satis" from clearing every finding of
        // the document.
        sql("insert into baglama_bulgu (belge_id, tur, sira, kural, onem, engeller, mesaj) "
            "values ('b1', 'satis', 0, 'K-080', 'uyari', 0, 'eski'), ('b1', 'okc', 0, '', 'bilgi', 0, 'kalır')");
    }
    // ASSERT_TRUE needs a void function and returns only from this one, so the caller carries on
    // after a failed statement.
    void sql(const std::string& s) { ASSERT_TRUE(b_.calistir(s)) << s << ": " << b_.son_hata(); }
    // Flattens each "satis" finding to rule/severity number/blocking/message, so one string
    // comparison covers all four.
    std::vector<std::string> satis_mesajlari() {
        std::vector<std::string> h;
        for (const auto& f : tolva::db::bulgulari_oku(b_, "b1"))
            if (f.tur == "satis") h.push_back(f.kural + "/" + std::to_string(static_cast<int>(f.onem)) + "/" +
                                              (f.engeller ? "engel" : "serbest") + "/" + f.mesaj);
        return h;
    }

    // depo_ must stay declared before b_: members are initialised in declaration order and b_ is
    // taken from depo_.
    tolva::test::TazeDepo depo_;
    tolva::db::Baglanti& b_ = depo_.b();
};

tolva::belge::FaturaBilgisi fatura(std::string satici, std::string alici) {
    tolva::belge::FaturaBilgisi f;
    f.satici_vkn = std::move(satici);
    f.alici_vkn = std::move(alici);
    return f;
}

TEST_F(Yon, FirmaNumarasizHepAlis) {
    auto r = tolva::belge_isle::fatura_yonu(b_, "b1", fatura("1234567890", ""));
    ASSERT_TRUE(r) << r.hata();
    EXPECT_EQ(r->tur, T::Alis);
    EXPECT_TRUE(satis_mesajlari().empty());  // the earlier "satis" finding is cleared
    EXPECT_EQ(tolva::db::bulgulari_oku(b_, "b1").size(), 1u);  // other groups stay
}

TEST_F(Yon, Kararlar) {
    // Stored with spaces on purpose: it must still match "123 456 78 90" and "1234567890" below.
    ASSERT_TRUE(tolva::db::ayar_yaz(b_, "firma_vkn.ACME", "123 456 7890"));
    struct Durum {
        const char* satici;
        const char* alici;
        FaturaYonu beklenen;
    };
    const Durum durumlar[] = {
        {"123 456 78 90", "9876543217", {T::Satis, {}}},
        {"9876543217", "1234567890", {T::Alis, {}}},
        {"", " ", {T::Belirsiz, "satıcı ve alıcı VKN boş, yön belirlenemez"}},
        // Another company's invoice: the only undecided row that blocks.
        {"9876543217", "10000000146", {T::Belirsiz, "firma ne satıcı ne alıcı, yön belirlenemez", true}},
        {"1234567890", "1234567890", {T::Belirsiz, "firma hem satıcı hem alıcı, yön belirlenemez"}},
    };
    // The rows share one database, so each starts with the findings of the row before. The three
    // undecided rows follow one another and still show a single message each, which proves the
    // finding is replaced and not appended.
    for (const auto& d : durumlar) {
        auto r = tolva::belge_isle::fatura_yonu(b_, "b1", fatura(d.satici, d.alici));
        ASSERT_TRUE(r) << r.hata();
        EXPECT_EQ(*r, d.beklenen) << d.satici << " / " << d.alici;
        if (r->tur == T::Belirsiz)
            EXPECT_EQ(satis_mesajlari(),
                      std::vector<std::string>{std::string("K-034/1/") + (r->engeller ? "engel" : "serbest") +
                                               "/fatura yönü belirlenemedi (" + r->neden + "); alış olarak işlendi"});
    }
    // The last, undecidable one left a single non-blocking finding; a sale would have left
    // the group untouched.
    EXPECT_EQ(satis_mesajlari(), (std::vector<std::string>{
                                     "K-034/1/serbest/fatura yönü belirlenemedi (firma hem satıcı hem alıcı, yön "
                                     "belirlenemez); alış olarak işlendi"}));
    ASSERT_TRUE(tolva::belge_isle::fatura_yonu(b_, "b1", fatura("1234567890", "9876543217")));
    EXPECT_EQ(satis_mesajlari().size(), 1u);
}

TEST_F(Yon, DepoHatasi) {
    sql("drop table baglama_bulgu");
    // No firm number is stored here, so this takes the purchase path that clears the "satis"
    // findings and therefore needs the dropped table.
    auto r = tolva::belge_isle::fatura_yonu(b_, "b1", fatura("1", "2"));
    ASSERT_FALSE(r);
    EXPECT_NE(r.hata().find("baglama_bulgu"), std::string::npos) << r.hata();
}

}  // namespace

#include "entegrasyon/defter.hpp"

#include <gtest/gtest.h>

#include "gecici_ajan.hpp"
#include "ortak/yardimci.hpp"

namespace tolva::entegrasyon::defter {
namespace {

using T = SahiplenmeSonucu::Tur;

class Defter : public ::testing::Test {
protected:
    test::GeciciAjan a;
    const std::filesystem::path& yol() const { return a.durum.db_yolu; }
    void sql(const std::string& s) {
        auto b = defteri_ac(yol());
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->calistir(s)) << s;
    }
    SahiplenmeSonucu sahiplen(const std::string& eski, const std::string& belge, const std::string& anahtar,
                              std::int64_t fis = 0) {
        auto s = gonderimi_sahiplen_isi(yol(), "logo", eski, belge, fis, anahtar);
        EXPECT_TRUE(s) << (s ? "" : s.hata());
        return s ? *s : SahiplenmeSonucu{};
    }
    GonderimKaydi oku(const std::string& anahtar) { return **kaydi_oku_isi(yol(), "logo", anahtar); }
};

TEST_F(Defter, SahiplenmeVeYenidenSahiplenme) {
    auto ilk = sahiplen("eski", "b1", "k1");
    EXPECT_EQ(ilk.tur, T::Sahiplenildi);
    EXPECT_EQ(ilk.deneme, 1);
    EXPECT_EQ(sahiplen("eski", "b1", "k1").tur, T::Suruyor);
    ASSERT_TRUE(sonucu_yaz_isi(yol(), "logo", "k1", GonderimDurumu::basarisiz, "R-9", "olmadı", 1));
    auto ikinci = sahiplen("eski", "b1", "k1");
    EXPECT_EQ(ikinci.deneme, 2);
    EXPECT_EQ(oku("k1").vendor_referans, "R-9");  // kept on a re-claim
    EXPECT_EQ(oku("k1").hata, "");
    // A write of the earlier claim finds nothing to change.
    EXPECT_EQ(sonucu_yaz_isi(yol(), "logo", "k1", GonderimDurumu::basarili, "", "", 1).hata(), "gönderim kaydı bulunamadı");
    ASSERT_TRUE(sonucu_yaz_isi(yol(), "logo", "k1", GonderimDurumu::belirsiz, "", "x", 2));
    EXPECT_EQ(sahiplen("eski", "b1", "k1").tur, T::Belirsiz);
    // A state text the ledger does not know reads as basladi and is never cleared.
    sql("update erp_gonderim set durum = 'tuhaf', guncelleme = '2000-01-01T00:00:00+00:00' where anahtar = 'k1'");
    EXPECT_EQ(sahiplen("eski", "b1", "k1").tur, T::Suruyor);
    EXPECT_FALSE(*belirsizi_temizle_isi(yol(), "logo", "k1", "eski", "b1", 0));
}

TEST_F(Defter, EskiAnahtarVeTemizleme) {
    sql("insert into erp_gonderim (sistem, anahtar, belge_id, durum, guncelleme) values "
        "('logo', 'eski', 'b1', 'basarili', '2024-01-01T00:00:00+00:00'), "
        "('logo', 'eski2', 'baska', 'belirsiz', '2024-01-01T00:00:00+00:00')");
    EXPECT_EQ(sahiplen("eski", "b1", "k1").tur, T::ZatenBasarili);
    EXPECT_EQ(sahiplen("eski2", "b2", "k2").tur, T::Sahiplenildi);  // another document's legacy row
    EXPECT_FALSE(*belirsizi_temizle_isi(yol(), "logo", "k2", "eski2", "b2", 0));  // basladi, not yet 300 s old
    EXPECT_EQ(oku("eski2").durum, GonderimDurumu::belirsiz);
    sql("update erp_gonderim set guncelleme = '2000-01-01T00:00:00+00:00' where anahtar = 'k2'");
    EXPECT_TRUE(*belirsizi_temizle_isi(yol(), "logo", "k2", "eski2", "b2", 0));
    EXPECT_EQ(oku("k2").durum, GonderimDurumu::basarisiz);
    EXPECT_EQ(oku("k2").hata, "belirsiz kayıt kullanıcı onayıyla temizlendi");
    // The legacy row of the same document is cleared through statement B.
    sql("update erp_gonderim set belge_id = 'b3' where anahtar = 'eski2'");
    EXPECT_TRUE(*belirsizi_temizle_isi(yol(), "logo", "yok", "eski2", "b3", 0));
    EXPECT_EQ(oku("eski2").durum, GonderimDurumu::basarisiz);
}

// A voucher whose content changed since its send has another key; its position still ties the
// rows together, on a table written before positions were kept too.
TEST_F(Defter, AyniFisBaskaIcerik) {
    {
        auto b = db::Baglanti::ac(yol().string());
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->calistir("create table erp_gonderim (sistem text not null, anahtar text not null, belge_id text "
                                "not null, durum text not null, vendor_referans text not null default '', hata text not "
                                "null default '', deneme integer not null default 0, guncelleme text not null, primary "
                                "key (sistem, anahtar)); insert into erp_gonderim (sistem, anahtar, belge_id, durum, "
                                "guncelleme) values ('logo', 'onceki', 'b1', 'belirsiz', '2024-01-01T00:00:00+00:00')"));
    }
    EXPECT_EQ(sahiplen("e", "b1", "k1").tur, T::Sahiplenildi);  // a row without position blocks nothing
    ASSERT_TRUE(sonucu_yaz_isi(yol(), "logo", "k1", GonderimDurumu::belirsiz, "", "zaman aşımı", 1));
    struct Durum { const char* anahtar; const char* belge; std::int64_t fis; T tur; };
    const Durum durumlar[] = {
        {"k2", "b1", 0, T::Belirsiz},      // same voucher, new content
        {"k1", "b1", 0, T::Belirsiz},      // same content
        {"k2", "b2", 0, T::Sahiplenildi},  // another document
        {"k3", "b1", 1, T::Sahiplenildi},  // another voucher of the document
    };
    for (const auto& d : durumlar) EXPECT_EQ(sahiplen("e", d.belge, d.anahtar, d.fis).tur, d.tur) << d.anahtar << d.belge;
    sql("update erp_gonderim set durum = 'basladi' where anahtar = 'k1'");
    EXPECT_EQ(sahiplen("e", "b1", "k4").tur, T::Suruyor);
    sql("update erp_gonderim set durum = 'belirsiz' where anahtar = 'k1'");

    // The clearing under the current content clears the row of the earlier one.
    EXPECT_TRUE(*belirsizi_temizle_isi(yol(), "logo", "k4", "e", "b1", 0));
    EXPECT_EQ(oku("k1").durum, GonderimDurumu::basarisiz);
    EXPECT_EQ(oku("k3").durum, GonderimDurumu::basladi);  // another position
    EXPECT_EQ(oku("onceki").durum, GonderimDurumu::belirsiz);
    auto yeni = sahiplen("e", "b1", "k4");
    ASSERT_EQ(yeni.tur, T::Sahiplenildi);
    ASSERT_TRUE(sonucu_yaz_isi(yol(), "logo", "k4", GonderimDurumu::basarili, "R-1", "", yeni.deneme));
    auto sonra = sahiplen("e", "b1", "k5");
    EXPECT_EQ(sonra.tur, T::BaskaIcerikleBasarili);
    ASSERT_TRUE(sonra.kayit);
    EXPECT_EQ(sonra.kayit->vendor_referans, "R-1");
    EXPECT_EQ(sahiplen("e", "b1", "k1").tur, T::BaskaIcerikleBasarili);  // the cleared row may not go again either
}

}  // namespace
}  // namespace tolva::entegrasyon::defter

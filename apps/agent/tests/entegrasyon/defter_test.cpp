#include "entegrasyon/defter.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ortak/gecici_ajan.hpp"
#include "ortak/yardimci.hpp"
#include "tolva/ortak/zaman.hpp"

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
    // A plan of `fis_sayisi` vouchers where only voucher `fis` has a legacy key, `eski`.
    static std::vector<std::string> plan(const std::string& eski, std::int64_t fis = 0, std::size_t fis_sayisi = 1) {
        std::vector<std::string> v(fis_sayisi);
        v.at(static_cast<std::size_t>(fis)) = eski;
        return v;
    }
    SahiplenmeSonucu sahiplen(const std::vector<std::string>& eskiler, const std::string& belge, const std::string& anahtar,
                              std::int64_t fis) {
        auto s = gonderimi_sahiplen_isi(yol(), "logo", eskiler, belge, fis, anahtar);
        EXPECT_TRUE(s) << (s ? "" : s.hata());
        return s ? *s : SahiplenmeSonucu{};
    }
    SahiplenmeSonucu sahiplen(const std::string& eski, const std::string& belge, const std::string& anahtar,
                              std::int64_t fis = 0, std::size_t fis_sayisi = 1) {
        return sahiplen(plan(eski, fis, fis_sayisi), belge, anahtar, fis);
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
    EXPECT_FALSE(*belirsizi_temizle_isi(yol(), "logo", "k1", plan("eski"), "b1", 0));
}

TEST_F(Defter, EskiAnahtarVeTemizleme) {
    sql("insert into erp_gonderim (sistem, anahtar, belge_id, durum, guncelleme) values "
        "('logo', 'eski', 'b1', 'basarili', '2024-01-01T00:00:00+00:00'), "
        "('logo', 'eski2', 'baska', 'belirsiz', '2024-01-01T00:00:00+00:00')");
    EXPECT_EQ(sahiplen("eski", "b1", "k1").tur, T::ZatenBasarili);
    EXPECT_EQ(sahiplen("eski2", "b2", "k2").tur, T::Sahiplenildi);  // another document's legacy row
    EXPECT_FALSE(*belirsizi_temizle_isi(yol(), "logo", "k2", plan("eski2"), "b2", 0));  // basladi, not yet 300 s old
    EXPECT_EQ(oku("eski2").durum, GonderimDurumu::belirsiz);
    sql("update erp_gonderim set guncelleme = '2000-01-01T00:00:00+00:00' where anahtar = 'k2'");
    EXPECT_TRUE(*belirsizi_temizle_isi(yol(), "logo", "k2", plan("eski2"), "b2", 0));
    EXPECT_EQ(oku("k2").durum, GonderimDurumu::basarisiz);
    EXPECT_EQ(oku("k2").hata, "belirsiz kayıt kullanıcı onayıyla temizlendi");
    // The legacy row of the same document is cleared through statement B.
    sql("update erp_gonderim set belge_id = 'b3' where anahtar = 'eski2'");
    EXPECT_TRUE(*belirsizi_temizle_isi(yol(), "logo", "yok", plan("eski2"), "b3", 0));
    EXPECT_EQ(oku("eski2").durum, GonderimDurumu::basarisiz);
}

// A voucher whose content changed since its send has another key; its position still ties the
// rows together, on a table written before positions were kept too.
TEST_F(Defter, AyniFisBaskaIcerik) {
    {
        auto b = defteri_ac(yol());
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->calistir("drop table erp_gonderim; create table erp_gonderim (sistem text not null, anahtar text not null, belge_id text "
                                "not null, durum text not null, vendor_referans text not null default '', hata text not "
                                "null default '', deneme integer not null default 0, guncelleme text not null, primary "
                                "key (sistem, anahtar)); insert into erp_gonderim (sistem, anahtar, belge_id, durum, "
                                "guncelleme) values ('logo', 'onceki', 'b0', 'belirsiz', '2024-01-01T00:00:00+00:00')"));
        ASSERT_TRUE(db::ac(yol()));  // start-up adds the position column
    }
    EXPECT_EQ(oku("onceki").fis, std::nullopt);

    // The row without position, by its state and the size of its document's plan: (position,
    // vouchers in the plan) -> the claim of a new content.
    struct Sirasiz { const char* durum; std::int64_t fis; std::size_t fis_sayisi; T tur; };
    const Sirasiz sirasizlar[] = {
        {"belirsiz", 0, 1, T::Belirsiz},         {"belirsiz", 1, 2, T::Belirsiz},
        {"basladi", 0, 1, T::Suruyor},           {"basladi", 1, 3, T::Suruyor},
        {"basarili", 0, 1, T::BaskaIcerikleBasarili},  // position 0 of a one-voucher document
        {"basarili", 0, 2, T::SirasizBasarili},  {"basarili", 1, 2, T::SirasizBasarili},
        {"basarisiz", 1, 2, T::Sahiplenildi},
    };
    int n = 0;
    for (const auto& d : sirasizlar) {
        sql(std::string("update erp_gonderim set durum = '") + d.durum + "', vendor_referans = 'R-0', guncelleme = '" +
            zaman::simdi_rfc3339() + "' where anahtar = 'onceki'");
        const std::string anahtar = "y" + std::to_string(n++);
        auto s = sahiplen("e", "b0", anahtar, d.fis, d.fis_sayisi);
        EXPECT_EQ(s.tur, d.tur) << d.durum << " " << d.fis << "/" << d.fis_sayisi;
        if (s.tur != T::Sahiplenildi) EXPECT_EQ(s.kayit->anahtar, "onceki");
        if (s.tur == T::SirasizBasarili) EXPECT_EQ(s.kayit->vendor_referans, "R-0");
    }
    EXPECT_EQ(oku("y7").fis, 1);
    sql("delete from erp_gonderim where anahtar = 'y7'");
    EXPECT_EQ(sahiplen("e", "b9", "z1").tur, T::Sahiplenildi);  // another document

    // The clearing from any position clears an uncertain row without position; a booked one
    // only in a document of several vouchers, where the user says it was not booked.
    sql("update erp_gonderim set durum = 'belirsiz' where anahtar = 'onceki'");
    EXPECT_TRUE(*belirsizi_temizle_isi(yol(), "logo", "k9", plan("e", 1, 2), "b0", 1));
    EXPECT_EQ(oku("onceki").durum, GonderimDurumu::basarisiz);
    EXPECT_EQ(oku("onceki").hata, "belirsiz kayıt kullanıcı onayıyla temizlendi");
    sql("update erp_gonderim set durum = 'basarili' where anahtar = 'onceki'");
    EXPECT_FALSE(*belirsizi_temizle_isi(yol(), "logo", "k9", plan("e"), "b0", 0));
    EXPECT_EQ(oku("onceki").durum, GonderimDurumu::basarili);
    EXPECT_TRUE(*belirsizi_temizle_isi(yol(), "logo", "k9", plan("e", 1, 2), "b0", 1));
    EXPECT_EQ(oku("onceki").durum, GonderimDurumu::basarisiz);
    EXPECT_EQ(oku("onceki").hata, "sırasız kayıt kullanıcı onayıyla gönderilmemiş sayıldı");
    EXPECT_EQ(oku("onceki").vendor_referans, "R-0");
    EXPECT_EQ(sahiplen("e", "b0", "k9", 1, 2).tur, T::Sahiplenildi);
    sql("update erp_gonderim set durum = 'belirsiz' where anahtar = 'onceki'");

    EXPECT_EQ(sahiplen("e", "b1", "k1").tur, T::Sahiplenildi);
    ASSERT_TRUE(sonucu_yaz_isi(yol(), "logo", "k1", GonderimDurumu::belirsiz, "", "zaman aşımı", 1));
    struct Durum { const char* anahtar; const char* belge; std::int64_t fis; T tur; };
    const Durum durumlar[] = {
        {"k2", "b1", 0, T::Belirsiz},      // same voucher, new content
        {"k1", "b1", 0, T::Belirsiz},      // same content
        {"k2", "b2", 0, T::Sahiplenildi},  // another document
        {"k3", "b1", 1, T::Sahiplenildi},  // another voucher of the document
    };
    for (const auto& d : durumlar)
        EXPECT_EQ(sahiplen("e", d.belge, d.anahtar, d.fis, static_cast<std::size_t>(d.fis) + 1).tur, d.tur)
            << d.anahtar << d.belge;
    sql("update erp_gonderim set durum = 'basladi' where anahtar = 'k1'");
    EXPECT_EQ(sahiplen("e", "b1", "k4").tur, T::Suruyor);
    sql("update erp_gonderim set durum = 'belirsiz' where anahtar = 'k1'");

    // The clearing under the current content clears the row of the earlier one.
    EXPECT_TRUE(*belirsizi_temizle_isi(yol(), "logo", "k4", plan("e"), "b1", 0));
    EXPECT_EQ(oku("k1").durum, GonderimDurumu::basarisiz);
    EXPECT_EQ(oku("k3").durum, GonderimDurumu::basladi);  // another position
    EXPECT_EQ(oku("onceki").durum, GonderimDurumu::belirsiz);  // another document's
    auto yeni = sahiplen("e", "b1", "k4");
    ASSERT_EQ(yeni.tur, T::Sahiplenildi);
    ASSERT_TRUE(sonucu_yaz_isi(yol(), "logo", "k4", GonderimDurumu::basarili, "R-1", "", yeni.deneme));
    auto sonra = sahiplen("e", "b1", "k5");
    EXPECT_EQ(sonra.tur, T::BaskaIcerikleBasarili);
    ASSERT_TRUE(sonra.kayit);
    EXPECT_EQ(sonra.kayit->vendor_referans, "R-1");
    EXPECT_EQ(sahiplen("e", "b1", "k1").tur, T::BaskaIcerikleBasarili);  // the cleared row may not go again either
}

// A row without position whose key is the legacy key of one voucher of the plan is that
// voucher's row; one that matches no voucher of the plan may be any voucher's.
TEST_F(Defter, SirasizKayitPlandakiFisinin) {
    constexpr int kSahipsiz = -1;
    const auto satir = [&](const std::string& belge, const std::string& anahtar, const char* durum) {
        sql("insert into erp_gonderim (sistem, anahtar, belge_id, durum, vendor_referans, guncelleme) values ('logo', '" +
            anahtar + "', '" + belge + "', '" + durum + "', 'R-0', '2000-01-01T00:00:00+00:00')");
    };
    // Voucher `sahip` of a two-voucher plan (or none) owns the row; the claim of `fis` with a new key.
    struct Sahiplenme { int sahip; const char* durum; std::int64_t fis; T tur; };
    const Sahiplenme sahiplenmeler[] = {
        {0, "basarili", 0, T::ZatenBasarili},         {0, "basarili", 1, T::Sahiplenildi},
        {0, "belirsiz", 0, T::Belirsiz},              {0, "belirsiz", 1, T::Sahiplenildi},
        {1, "basladi", 1, T::Suruyor},                {1, "basladi", 0, T::Sahiplenildi},
        {kSahipsiz, "basarili", 0, T::SirasizBasarili}, {kSahipsiz, "basarili", 1, T::SirasizBasarili},
        {kSahipsiz, "belirsiz", 1, T::Belirsiz},        {kSahipsiz, "basladi", 0, T::Suruyor},
    };
    int n = 0;
    for (const auto& d : sahiplenmeler) {
        const std::string belge = fmt::format("s{}", n++);
        const std::vector<std::string> eskiler{belge + "-0", belge + "-1"};
        const std::string anahtar = d.sahip == kSahipsiz ? belge + "-onceki" : eskiler[static_cast<std::size_t>(d.sahip)];
        satir(belge, anahtar, d.durum);
        auto s = sahiplen(eskiler, belge, belge + "-yeni", d.fis);
        EXPECT_EQ(s.tur, d.tur) << d.sahip << " " << d.durum << " " << d.fis;
        if (s.tur != T::Sahiplenildi) {
            EXPECT_EQ(s.kayit->anahtar, anahtar) << d.sahip << " " << d.durum << " " << d.fis;
        }
    }

    // The clearing from position `fis`: what the row holds afterwards.
    struct Temizleme { int sahip; const char* durum; std::int64_t fis; bool degisti; GonderimDurumu sonra; };
    const Temizleme temizlemeler[] = {
        {0, "belirsiz", 1, false, GonderimDurumu::belirsiz},  // another voucher's row
        {0, "basarili", 1, false, GonderimDurumu::basarili},
        {0, "basladi", 1, false, GonderimDurumu::basladi},
        {0, "belirsiz", 0, true, GonderimDurumu::basarisiz},
        {0, "basarili", 0, false, GonderimDurumu::basarili},  // a booked row is never cleared
        {kSahipsiz, "belirsiz", 0, true, GonderimDurumu::basarisiz},
        {kSahipsiz, "basladi", 1, true, GonderimDurumu::basarisiz},
        {kSahipsiz, "basarili", 1, true, GonderimDurumu::basarisiz},
    };
    for (const auto& d : temizlemeler) {
        const std::string belge = fmt::format("t{}", n++);
        const std::vector<std::string> eskiler{belge + "-0", belge + "-1"};
        const std::string anahtar = d.sahip == kSahipsiz ? belge + "-onceki" : eskiler[static_cast<std::size_t>(d.sahip)];
        satir(belge, anahtar, d.durum);
        auto t = belirsizi_temizle_isi(yol(), "logo", belge + "-yeni", eskiler, belge, d.fis);
        ASSERT_TRUE(t) << t.hata();
        EXPECT_EQ(*t, d.degisti) << d.sahip << " " << d.durum << " " << d.fis;
        EXPECT_EQ(oku(anahtar).durum, d.sonra) << d.sahip << " " << d.durum << " " << d.fis;
    }

    // Booked under voucher 0's content: voucher 1 goes out, voucher 0 never again.
    satir("iki", "iki-0", "basarili");
    const std::vector<std::string> eskiler{"iki-0", "iki-1"};
    EXPECT_EQ(sahiplen(eskiler, "iki", "iki-y0", 0).tur, T::ZatenBasarili);
    EXPECT_FALSE(*belirsizi_temizle_isi(yol(), "logo", "iki-y1", eskiler, "iki", 1));
    auto bir = sahiplen(eskiler, "iki", "iki-y1", 1);
    ASSERT_EQ(bir.tur, T::Sahiplenildi);
    ASSERT_TRUE(sonucu_yaz_isi(yol(), "logo", "iki-y1", GonderimDurumu::basarili, "R-1", "", bir.deneme));
    EXPECT_FALSE(*belirsizi_temizle_isi(yol(), "logo", "iki-y1", eskiler, "iki", 1));
    auto sifir = sahiplen(eskiler, "iki", "iki-y0", 0);
    EXPECT_EQ(sifir.tur, T::ZatenBasarili);
    EXPECT_EQ(sifir.kayit->anahtar, "iki-0");

    // A position outside the plan is refused before the ledger is touched.
    EXPECT_EQ(gonderimi_sahiplen_isi(yol(), "logo", eskiler, "iki", 2, "iki-y2").hata(), "fiş sırası planda yok");
    EXPECT_EQ(belirsizi_temizle_isi(yol(), "logo", "iki-y2", eskiler, "iki", 2).hata(), "fiş sırası planda yok");
}

}  // namespace
}  // namespace tolva::entegrasyon::defter

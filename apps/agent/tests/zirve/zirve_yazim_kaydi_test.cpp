// The Zirve write journal on a real SQLite file, and the write settings from the environment.
#include <cstdlib>

#include <gtest/gtest.h>

#include "db/db.hpp"
#include "ortak/gecici_klasor.hpp"
#include "zirve/yazim_kaydi.hpp"

namespace tolva::zirve_yaz {
namespace {

// Fixture with one journal connection on a fresh file. The tests drive the row through its states
// with the journal functions, and use sql() where a state has to be forced from outside.
class YazimKaydiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db::ac(klasor_.yol() / "ajan.db"));
        ASSERT_TRUE(db::ac(klasor_.yol() / "ajan.db"));  // idempotent
        auto b = db::baglan(klasor_.yol() / "ajan.db");
        ASSERT_TRUE(b);
        k_ = std::make_unique<KayitBaglantisi>(std::move(b).deger());
    }
    // The lock lasts for this one statement, so the journal functions called next can take it
    // themselves.
    void sql(const char* s) {
        auto t = k_->kilitle();
        ASSERT_TRUE((*t)->calistir(s));
    }
    // Uses EXPECT because gtest's ASSERT macros work only in functions returning void. A missing
    // row fails the test but still gives an empty record to compare.
    YazimKaydi oku(const char* anahtar) {
        auto r = yazim_kaydi_oku(*k_, anahtar);
        EXPECT_TRUE(r && *r);
        return r && *r ? **r : YazimKaydi{};
    }
    test::GeciciKlasor klasor_;
    std::unique_ptr<KayitBaglantisi> k_;
};

// A claim opens the row and a finish closes it with the voucher number. The key is free text, so
// "12#1" is a row of its own beside "12".
TEST_F(YazimKaydiTest, BaslatVeBitir) {
    ASSERT_TRUE(yazim_kaydi_baslat(*k_, "12", "E-1", 2));
    EXPECT_EQ(oku("12"), (YazimKaydi{"12", "basladi", "", "E-1", 2, ""}));
    ASSERT_TRUE(yazim_kaydi_bitir(*k_, "12", YazimBitisi::Yazildi, "000000007", ""));
    EXPECT_EQ(oku("12"), (YazimKaydi{"12", "yazildi", "000000007", "E-1", 2, ""}));

    // A written row is left unchanged by a claim, which still succeeds.
    ASSERT_TRUE(yazim_kaydi_baslat(*k_, "12", "E-2", 5));
    EXPECT_EQ(oku("12"), (YazimKaydi{"12", "yazildi", "000000007", "E-1", 2, ""}));
    // The failure statement touches only a claimed row.
    ASSERT_TRUE(yazim_kaydi_basarisiz(*k_, "12", "x"));
    EXPECT_EQ(oku("12").durum, "yazildi");

    ASSERT_TRUE(yazim_kaydi_baslat(*k_, "12#1", "E-1", 1));
    ASSERT_TRUE(yazim_kaydi_bitir(*k_, "12#1", YazimBitisi::Dogrulanamadi, "8", "satır 1 borç: ..."));
    EXPECT_EQ(oku("12#1"), (YazimKaydi{"12#1", "dogrulanamadi", "8", "E-1", 1, "satır 1 borç: ..."}));
    // A key without a row is a successful read with no value, not an error.
    EXPECT_EQ(*yazim_kaydi_oku(*k_, "13"), std::nullopt);
}

// A failed row can be claimed again. The new claim replaces the document number and line count and
// clears the note, but keeps the voucher number, here 9.
TEST_F(YazimKaydiTest, BasarisizSatirYenidenBaslar) {
    ASSERT_TRUE(yazim_kaydi_baslat(*k_, "5", "E-1", 2));
    ASSERT_TRUE(yazim_kaydi_basarisiz(*k_, "5", "Zirve'ye erişilemedi: x"));
    EXPECT_EQ(oku("5"), (YazimKaydi{"5", "basarisiz", "", "E-1", 2, "Zirve'ye erişilemedi: x"}));
    sql("update zirve_yazim set fis_no = '9' where belge_id = '5'");
    ASSERT_TRUE(yazim_kaydi_baslat(*k_, "5", "E-3", 4));
    EXPECT_EQ(oku("5"), (YazimKaydi{"5", "basladi", "9", "E-3", 4, ""}));
}

// The finish closes only an open attempt; a row another request finished keeps its state.
TEST_F(YazimKaydiTest, BitisYalnizAcikDenemeyi) {
    // A row marked "basarisiz" can also be finished, so two states accept the finish and two
    // refuse it.
    const struct {
        const char* durum;
        bool degisir;
    } durumlar[] = {{"basladi", true}, {"basarisiz", true}, {"yazildi", false}, {"dogrulanamadi", false}};
    for (const auto& d : durumlar) {
        sql("delete from zirve_yazim");
        ASSERT_TRUE(yazim_kaydi_baslat(*k_, "7", "E-1", 2));
        {
            // Forces the state by hand. The block releases the lock before the finish needs it.
            auto t = k_->kilitle();
            auto u = (*t)->hazirla("update zirve_yazim set durum = ?1, fis_no = '5', not_metni = 'önceki'");
            ASSERT_TRUE(u);
            u->bagla(1, std::string(d.durum));
            ASSERT_TRUE(u->calistir());
        }
        auto b = yazim_kaydi_bitir(*k_, "7", YazimBitisi::Yazildi, "9", "");
        EXPECT_EQ(bool(b), d.degisir) << d.durum;
        if (d.degisir) {
            EXPECT_EQ(oku("7"), (YazimKaydi{"7", "yazildi", "9", "E-1", 2, ""})) << d.durum;
        } else {
            // The error is the same as for a missing row, as the finish finds no row it may
            // change; the old number and note remain.
            EXPECT_EQ(b.hata(), kayit_hatasindan("kayıt bulunamadı: 7"));
            EXPECT_EQ(oku("7"), (YazimKaydi{"7", d.durum, "5", "E-1", 2, "önceki"}));
        }
    }
}

// A missing row, a failing statement and a broken lock are all returned as journal errors and not
// thrown.
TEST_F(YazimKaydiTest, Hatalar) {
    auto b = yazim_kaydi_bitir(*k_, "yok", YazimBitisi::Yazildi, "1", "");
    ASSERT_FALSE(b);
    EXPECT_EQ(b.hata(), kayit_hatasindan("kayıt bulunamadı: yok"));
    sql("drop table zirve_yazim");
    auto c = yazim_kaydi_baslat(*k_, "1", "E", 1);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.hata().tur, HataTuru::Kayit);
    EXPECT_NE(c.hata().metin.find("zirve_yazim"), std::string::npos);
    // The table is still missing, yet the lock error is returned, so the lock is checked before
    // any SQL runs. This comes last because the connection stays unusable.
    k_->zehirle();
    auto d = yazim_kaydi_baslat(*k_, "1", "E", 1);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.hata(), kayit_hatasindan("kayıt kilidi bozuk"));
}

// The environment is shared by the whole process, so the variables are removed again at the end.
TEST(YazmaAyarlari, OrtamdanOkunur) {
    // Entries are trimmed, empty ones skipped and repeats merged. 2024-1 and 2024/02 do not have
    // the expected shape and are dropped, which leaves one month.
    EXPECT_EQ(donem_listesi_coz(" 2024-01 ,2024-1,2024/02,,2024-01"), (std::set<std::string>{"2024-01"}));
    // Only the shape is tested, not digits or the month's range, so both entries are kept.
    EXPECT_EQ(donem_listesi_coz("abcd-ef,2024-13"), (std::set<std::string>{"2024-13", "abcd-ef"}));
    EXPECT_EQ(donem_kaynak_mesaji("e-Defter kapalı ay listesi", "TOLVA_ZIRVE_EDEFTER_KAPALI"),
              "e-Defter kapalı ay listesi: Zirve'de okunacağı yer doğrulanmadı, TOLVA_ZIRVE_EDEFTER_KAPALI ortam "
              "değişkeni verilmeli");

    const ajan::ZirveAyar ayar{"sql01", "ZIRVE", "okur", "p"};
    ::unsetenv("TOLVA_ZIRVE_EDEFTER_KAPALI");
    ::setenv("TOLVA_ZIRVE_BEYANNAME_VERILMIS", "", 1);
    ::setenv("TOLVA_ZIRVE_YAZMA_KULLANICI", " yazar ", 1);
    ::setenv("TOLVA_ZIRVE_YAZMA_PAROLA", " gizli ", 1);
    // An unset list stays absent and a list set to nothing becomes an empty set, a difference the
    // period gate depends on.
    auto a = yazma_ayarlarini_oku(ayar);
    EXPECT_EQ(a.edefter_kapali, std::nullopt);
    EXPECT_EQ(a.beyanname_verilmis, std::set<std::string>{});
    ASSERT_TRUE(a.yazma);
    // User and password are taken with their spaces, as these may belong to the value; server and
    // database come from the read settings.
    EXPECT_EQ(a.yazma->kullanici, " yazar ");
    EXPECT_EQ(a.yazma->parola, " gizli ");
    EXPECT_EQ(a.yazma->sunucu, "sql01");
    EXPECT_EQ(baglanti_metinlerini_kopyala(a).kullanici, "okur");

    ::setenv("TOLVA_ZIRVE_YAZMA_KULLANICI", "   ", 1);
    // A user name of spaces alone counts as not given, so there is no write login at all. The same
    // holds when the password is unset.
    EXPECT_FALSE(yazma_ayarlarini_oku(ayar).yazma);
    ::setenv("TOLVA_ZIRVE_YAZMA_KULLANICI", "yazar", 1);
    ::unsetenv("TOLVA_ZIRVE_YAZMA_PAROLA");
    EXPECT_FALSE(yazma_ayarlarini_oku(ayar).yazma);
    ::unsetenv("TOLVA_ZIRVE_YAZMA_KULLANICI");
    ::unsetenv("TOLVA_ZIRVE_BEYANNAME_VERILMIS");
}

}  // namespace
}  // namespace tolva::zirve_yaz

/*
 * Checks the building blocks of voucher preparation directly on structs, without JSON: reading
 * type names, finding a role's account, validating and normalising codes, merging lines, and month
 * and branch lookups. Roles are small numbers that tie these together, since a role decides the
 * card account, the debit or credit side and the wording of messages. Lines are merged per account
 * and side, and sums are then taken over the merged lines.
 */
#include "tolva/bordro/mahsup.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tolva::bordro::mahsup {
namespace {

using KanunS = Sonuc<KanunTuru, std::string>;
using YerS = Sonuc<GiderYeriTuru, std::string>;

// The number and name carry outer spaces so that the expected label "Ayşe Yılmaz (P1)" also proves
// trimming.
Personel kisi(KanunTuru kanun = KanunTuru::Genel) {
    Personel p;
    p.personel_no = " P1 ";
    p.ad_soyad = " Ayşe Yılmaz ";
    p.kanun = kanun;
    return p;
}

// Type names are trimmed and matched without regard to case. An empty text means the general type,
// but an unknown one such as "5511" is an error, so a typing mistake cannot silently become the
// general type.
TEST(Mahsup, TurMetinleri) {
    EXPECT_EQ(kanun_turu_oku(" ARGE "), KanunS(KanunTuru::Arge));
    EXPECT_EQ(kanun_turu_oku("5746_4691"), KanunS(KanunTuru::Arge));
    EXPECT_EQ(kanun_turu_oku("5510"), KanunS(KanunTuru::K5510));
    EXPECT_EQ(kanun_turu_oku("0000"), KanunS(KanunTuru::Genel));
    EXPECT_EQ(kanun_turu_oku(""), KanunS(KanunTuru::Genel));
    EXPECT_EQ(kanun_turu_oku("5511"), KanunS(hata(std::string("kanun türü bilinmiyor: 5511"))));
    EXPECT_EQ(gider_yeri_turu_oku("Maliyet740"), YerS(GiderYeriTuru::Maliyet740));
    EXPECT_EQ(gider_yeri_turu_oku(" maliyet "),
              YerS(hata(std::string("gider yeri türü bilinmiyor: maliyet"))));
}

TEST(Mahsup, RolTablosuVeKart) {
    KartGirdisi kart;
    // Each slot holds its own key name, so a lookup reveals which card field the role reads.
    for (std::size_t i = 0; i < kart.hesaplar.size(); ++i) kart.hesaplar[i] = kKartAnahtarlari[i];
    EXPECT_EQ(kart_hesabi(kart, 4), "damga_vergisi_hesap");
    EXPECT_EQ(kart_hesabi(kart, 13), "damga_vergisi_karsit_hesap");
    EXPECT_EQ(kart_hesabi(kart, 15), "mek10");
    EXPECT_EQ(kart_hesabi(kart, 11), "mek9");
    EXPECT_EQ(kart_hesabi(kart, 16), "");
    EXPECT_EQ(rol_adi(14), "SGK teşviki (alacak)");
    ASSERT_NE(rol_bilgisi(11), nullptr);
    EXPECT_STREQ(rol_bilgisi(11)->kural_idleri, "BR-006 BR-011 BR-017");
    EXPECT_EQ(rol_bilgisi(16), nullptr);
    // Roles 0 to 5 and 15 are debit, 6 to 14 credit. Role 15 breaks the sequence, so the side
    // cannot be derived from one threshold.
    for (BordroSatirRolu r = 0; r < 16; ++r) EXPECT_EQ(rol_bilgisi(r)->yon, (r <= 5 || r == 15) ? Borc : Alacak) << int(r);
}

TEST(Mahsup, HesapDenetimi) {
    const auto p = kisi();
    EXPECT_EQ(kisi_etiketi(p), "Ayşe Yılmaz (P1)");
    EXPECT_EQ(hesap_kodu_denetle(p, 0, "   ").hata().mesaj,
              "Ayşe Yılmaz (P1): brüt ücret için personel kartında hesap kodu boş (BR-020)");
    EXPECT_EQ(hesap_kodu_denetle(p, 6, " 12 ").hata().mesaj, "Ayşe Yılmaz (P1): net ücret hesap kodu geçersiz: 12");
    // Separators do not count: both spellings become the same code, which lets their lines merge
    // later.
    EXPECT_EQ(*hesap_kodu_denetle(p, 0, " 770.01.01 "), *hesap_kodu_denetle(p, 0, "7700101"));

    // Zero adds and checks nothing.
    std::vector<BordroSatiri> satirlar;
    EXPECT_TRUE(rol_satiri_ekle(satirlar, p, 0, "", 0));
    EXPECT_TRUE(satirlar.empty());
    ASSERT_TRUE(rol_satiri_ekle(satirlar, p, 6, "335 01", 500));
    EXPECT_EQ(satirlar[0].yon, Alacak);

    // BR-045 only for 5510.
    EXPECT_TRUE(arge_750_denetle(kisi(KanunTuru::Arge), 0, "750 18 01 01"));
    EXPECT_EQ(arge_750_denetle(kisi(KanunTuru::K5510), 0, "750 18 01 01").hata().mesaj,
              "Ayşe Yılmaz (P1): 5510 personeli 750 hesabına (750180101) yazılamaz (BR-045)");
    EXPECT_TRUE(arge_750_denetle(kisi(KanunTuru::K5510), 0, "770 01 01"));
}

TEST(Mahsup, TesvikHesabi) {
    auto p = kisi();
    // Slot and role numbers differ here: slot 11 serves role 12 and slot 13 serves role 14.
    p.kart.hesaplar[11] = "602 07 002";
    p.kart.hesaplar[13] = "602 07 001";
    std::vector<std::string> uyarilar;
    EXPECT_EQ(tesvik_hesabi_sec(p, 12, true, uyarilar), "602 07 002");
    EXPECT_TRUE(uyarilar.empty());
    // Once separate accounts exist, a missing one is worth a warning. `gv_diger` is used silently,
    // while the 4691 part of role 12 and the other part of role 14 fall back to the card, giving
    // two warnings.
    p.tesvik_hesaplari = TesvikHesaplariGirdisi{};
    p.tesvik_hesaplari->gv_diger = "602 99";
    EXPECT_EQ(tesvik_hesabi_sec(p, 12, false, uyarilar), "602 99");
    EXPECT_EQ(tesvik_hesabi_sec(p, 12, true, uyarilar), "602 07 002");
    EXPECT_EQ(tesvik_hesabi_sec(p, 14, false, uyarilar), "602 07 001");
    ASSERT_EQ(uyarilar.size(), 2u);
    EXPECT_EQ(uyarilar[0], "Ayşe Yılmaz (P1): GV teşviki (alacak) teknokent 602 hesabı tanımlı değil, kart hesabı "
                           "602 07 002 kullanıldı (BR-066)");
    EXPECT_NE(uyarilar[1].find("SGK teşviki (alacak) 4691 dışı"), std::string::npos);
}

TEST(Mahsup, Birlestirme) {
    SubeSatirlari s;
    // The debit postings give 100 + 50 + 5 = 155. Role 0 is recorded once although it posts twice,
    // role 15 is appended, and the first role stays 0, which later decides the line's position.
    ASSERT_TRUE(satir_ekle(s, {"7700101", 100, Borc, 0}));
    ASSERT_TRUE(satir_ekle(s, {"7700101", 50, Borc, 0}));
    ASSERT_TRUE(satir_ekle(s, {"7700101", 20, Alacak, 6}));  // same account, other side
    ASSERT_TRUE(satir_ekle(s, {"7700101", 5, Borc, 15}));
    ASSERT_EQ(s.satirlar.size(), 2u);
    EXPECT_EQ(s.satirlar[0].tutar, 155);
    EXPECT_EQ(s.satirlar[0].kaynaklar, (std::vector<BordroSatirRolu>{0, 15}));
    EXPECT_EQ(s.satirlar[0].ilk_rol, 0);
    EXPECT_EQ(satir_ekle(s, {"7700101", std::numeric_limits<Kurus>::max(), Borc, 0}), hata(tutar_tasti()));
    EXPECT_EQ(s.satirlar[0].tutar, 155);  // unchanged
    EXPECT_EQ(*yon_toplami(s.satirlar, Borc), 155);
    // A new account takes the maximum without trouble because nothing is added to it; the overflow
    // appears only when the side is summed with the other 155.
    ASSERT_TRUE(satir_ekle(s, {"1000", std::numeric_limits<Kurus>::max(), Borc, 0}));
    EXPECT_EQ(yon_toplami(s.satirlar, Borc), hata(tutar_tasti()));

    // These voucher totals clamp at the maximum, unlike `yon_toplami`, which reports an error.
    // Debit max + 10 becomes max and so equals the credit side.
    const std::vector<BordroFisSatiri> fis = {{"1", {}, "", std::numeric_limits<Kurus>::max(), 0},
                                              {"2", {}, "", 10, 0},
                                              {"3", {}, "", 0, std::numeric_limits<Kurus>::max()}};
    EXPECT_EQ(borc_toplami(fis), std::numeric_limits<Kurus>::max());
    EXPECT_TRUE(fis_dengeli_mi(fis));  // saturated sums compare equal
}

TEST(Mahsup, AylarVeSubeler) {
    // The years cover the leap rule: 2000 divides by 400 and has 29 days in February, 1900 and
    // 2100 divide only by 100 and have 28.
    const std::tuple<std::int32_t, std::uint32_t, int> gunler[] = {
        {2000, 2, 29}, {2024, 2, 29}, {1900, 2, 28}, {2023, 2, 28}, {2100, 2, 28}, {2026, 4, 30}, {2026, 12, 31}};
    for (const auto& [y, a, g] : gunler) EXPECT_EQ(*ay_gun_sayisi(y, a), g) << y << "-" << a;
    EXPECT_EQ(ay_gun_sayisi(2026, 0).hata().mesaj, "ay geçersiz: 0");
    EXPECT_EQ(ay_gun_sayisi(2026, 13).hata().mesaj, "ay geçersiz: 13");
    EXPECT_EQ(*ay_adi(8), "AĞUSTOS");
    EXPECT_EQ(ay_adi(13).hata().tur, BordroHatasiTuru::AyGecersiz);
    // With a repeated branch number the first entry wins. An unknown number gives a null pointer,
    // so callers must test before use.
    const std::vector<SubeGirdisi> subeler = {{3, "A"}, {3, "B"}};
    EXPECT_EQ(sube_bul(subeler, 3)->ad, "A");
    EXPECT_EQ(sube_bul(subeler, 4), nullptr);
}

}  // namespace
}  // namespace tolva::bordro::mahsup

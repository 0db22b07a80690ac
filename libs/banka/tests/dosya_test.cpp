#include "tolva/banka/dosya.hpp"

#include <gtest/gtest.h>

#include "altin.hpp"

namespace {

namespace banka = tolva::banka;
using banka::BankaDosyaHatasi;
using banka::Ekstre;
using banka::EkstreHareketi;

Ekstre ekstre(std::vector<std::string> hesaplar, std::vector<EkstreHareketi> hareketler) {
    Ekstre e;
    e.hesap_nolari = std::move(hesaplar);
    e.hareketler = std::move(hareketler);
    return e;
}

TEST(HareketKimligi, ParcaAyiracla) {
    std::string a;
    banka::kimlik_parcasi_ekle(a, "2024-01-15");
    banka::kimlik_parcasi_ekle(a, "");
    EXPECT_EQ(a, std::string("2024-01-15\x1F\x1F"));
}

TEST(HareketKimligi, HareketKimlikleri) {
    const EkstreHareketi h{"2024-01-15", "EFT GELEN", 123456, true};
    // FNV-1a 64 of "2024-01-15␟123456␟G␟EFT GELEN␟TR123456␟", worked out apart from the code.
    EXPECT_EQ(banka::hareket_kimlikleri(ekstre({"TR123456"}, {h})), std::vector<std::string>{"ddeda71b91cd8760"});

    struct Durum {
        const char* ad;
        Ekstre a, b;
        bool ayni;
    };
    const Durum durumlar[] = {
        {"hesap boşluk ve harf büyüklüğü", ekstre({" tr12 3456 "}, {h}), ekstre({"TR123456"}, {h}), true},
        {"hesap sırası ve tekrarı", ekstre({"TR2", "TR1", "", "TR2"}, {h}), ekstre({"TR1", "TR2"}, {h}), true},
        {"iki hesaplı dosya", ekstre({"TR1", "TR2"}, {h}), ekstre({"TR1"}, {h}), false},
        {"açıklamada boşluk farkı", ekstre({"TR1"}, {{"2024-01-15", "EFT   GELEN ", 123456, true}}),
         ekstre({"TR1"}, {h}), true},
        {"yön", ekstre({"TR1"}, {{"2024-01-15", "EFT GELEN", 123456, false}}), ekstre({"TR1"}, {h}), false},
        {"tutar", ekstre({"TR1"}, {{"2024-01-15", "EFT GELEN", 123457, true}}), ekstre({"TR1"}, {h}), false},
        {"tarih", ekstre({"TR1"}, {{"2024-01-16", "EFT GELEN", 123456, true}}), ekstre({"TR1"}, {h}), false},
        // The separator keeps field edges apart: "A" + "B C" is not "A B" + "C".
        {"alan sınırı", ekstre({"B"}, {{"2024-01-15", "A", 1, true}}), ekstre({""}, {{"2024-01-15", "A\x1F" "B", 1, true}}),
         false},
    };
    for (const auto& d : durumlar) {
        const auto ka = banka::hareket_kimlikleri(d.a), kb = banka::hareket_kimlikleri(d.b);
        ASSERT_EQ(ka.size(), 1u) << d.ad;
        EXPECT_EQ(ka == kb, d.ayni) << d.ad << ": " << ka[0] << " / " << kb[0];
        EXPECT_EQ(ka[0].size(), 16u) << d.ad;
    }
}

TEST(HareketKimligi, TekrarlarSiraNumarasiAlir) {
    const EkstreHareketi h{"2024-01-15", "POS", 500, false}, g{"2024-01-15", "POS", 600, false};
    const auto k = banka::hareket_kimlikleri(ekstre({"TR1"}, {h, g, h, h}));
    ASSERT_EQ(k.size(), 4u);
    EXPECT_EQ(k[2], k[0] + "-2");
    EXPECT_EQ(k[3], k[0] + "-3");
    EXPECT_NE(k[1], k[0]);
    EXPECT_EQ(banka::hareket_kimlikleri(ekstre({"TR1"}, {h, g, h, h})), k);
    EXPECT_TRUE(banka::hareket_kimlikleri(Ekstre{}).empty());
}

TEST(DosyaOku, HatalarVeOzetler) {
    EXPECT_EQ(banka::dosya_oku("", "a.sta").hata(), (BankaDosyaHatasi{BankaDosyaHatasi::Tur::Bos, {}}));
    EXPECT_EQ(banka::dosya_oku("merhaba", "a.sta").hata().tur, BankaDosyaHatasi::Tur::BicimTaninmadi);
    const auto bozuk = banka::dosya_oku("<?xml version=\"1.0\"?><Document><BkToCstmrStmt>", "a.xml");
    ASSERT_FALSE(bozuk.tamam());
    EXPECT_EQ(bozuk.hata().tur, BankaDosyaHatasi::Tur::Ayristirilamadi);
    EXPECT_TRUE(banka::ekstre_ozetleri("<?xml version=\"1.0\"?><Document><BkToCstmrStmt>", "a.xml").empty());

    struct Durum {
        const char* dosya;
        std::size_t hareket, ozet;
    };
    const Durum durumlar[] = {
        {"mt940_yalin.sta", 5, 2}, {"mt940_swift.sta", 0, 1}, {"camt053.xml", 0, 2}, {"ofx_sgml.ofx", 0, 0},
    };
    for (const auto& d : durumlar) {
        const std::string bayt = banka::test::dosya(std::string("banka/") + d.dosya);
        const auto e = banka::dosya_oku(bayt, d.dosya);
        ASSERT_TRUE(e.tamam()) << d.dosya;
        EXPECT_FALSE(e.deger().hareketler.empty()) << d.dosya;
        if (d.hareket) {
            EXPECT_EQ(e.deger().hareketler.size(), d.hareket) << d.dosya;
        }
        const auto ozetler = banka::ekstre_ozetleri(bayt, d.dosya);
        EXPECT_EQ(ozetler.size(), d.ozet) << d.dosya;
        const auto k = banka::hareket_kimlikleri(e.deger());
        EXPECT_EQ(k.size(), e.deger().hareketler.size()) << d.dosya;
    }
}

}  // namespace

/*
 * Checks the building blocks of the invoice download and the accessors for integration settings,
 * each without running a real download. The download side covers cleaning names, recognising the
 * ETTN shape, limiting the list, closing an interrupted job and choosing a target file that
 * overwrites no stored document. The settings side covers what is returned for absent, empty or
 * malformed values.
 */
#include "entegrasyon/cekim.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "cerceve/entegrasyon_durumu.hpp"
#include "db/belge.hpp"
#include "entegrasyon/kimlik_kaydi.hpp"
#include "ortak/gecici_ajan.hpp"

namespace tolva::entegrasyon {
namespace {

namespace fs = std::filesystem;

TEST(Cekim, AdlarVeBicimler) {
    // Outer blanks are trimmed, then each character outside the allowed set becomes one
    // underscore; "ş" gives a single one although it takes two bytes in UTF-8.
    EXPECT_EQ(cekim::guvenli_ad_uret("  ab-C/1.ş "), "ab-C_1__");
    EXPECT_EQ(cekim::guvenli_ad_uret("   "), "belgesiz");
    EXPECT_EQ(cekim::guvenli_ad_uret(std::string(70, 'x')).size(), 64u);
    EXPECT_TRUE(cekim::ettn_bicimi_mi("0123abcd-ABCD-4ef0-8a9b-0123456789ab"));
    // In order: one digit short, a plus in place of a hyphen, a letter beyond f, and nothing.
    for (const char* kotu : {"0123abcd-ABCD-4ef0-8a9b-0123456789a", "0123abcd+ABCD-4ef0-8a9b-0123456789ab",
                             "0123abcg-ABCD-4ef0-8a9b-0123456789ab", ""})
        EXPECT_FALSE(cekim::ettn_bicimi_mi(kotu)) << kotu;
    std::vector<eentegrator::FaturaOzeti> liste(250);
    cekim::belge_sinirina_kirp(liste);
    EXPECT_EQ(liste.size(), 200u);
}

TEST(Cekim, BekciEtkinEvreyiKapatir) {
    test::GeciciAjan a;
    auto& e = *a.durum.entegrasyon;
    // An active phase must end as an error, while a finished one must stay untouched and gain no
    // error.
    for (auto [evre, sonra] : {std::pair{cekim::CekimEvresi::Indiriliyor, cekim::CekimEvresi::Hata},
                               {cekim::CekimEvresi::Bitti, cekim::CekimEvresi::Bitti}}) {
        e.cekim = {};
        e.cekim.evre = evre;
        // Raised by hand because no job runs; the guard then lives only within its braces, and its
        // end must lower the flag in both cases.
        e.cekim_suruyor = true;
        { cekim::GorevBekcisi b(a.durum); }
        EXPECT_EQ(e.cekim.evre, sonra);
        EXPECT_FALSE(e.cekim_suruyor.load());
        if (sonra == cekim::CekimEvresi::Hata) {
            ASSERT_TRUE(e.cekim.hata);
            EXPECT_EQ(e.cekim.hata->tur, "beklenmeyen-kesinti");
            EXPECT_EQ(e.cekim.hata->mesaj, "çekim görevi beklenmedik biçimde sonlandı");
            EXPECT_TRUE(e.cekim.bitis);
        } else {
            EXPECT_FALSE(e.cekim.hata);
        }
    }
}

TEST(Cekim, IndirmeYolu) {
    test::GeciciAjan a;
    const fs::path k = a.klasor / "gelen";
    fs::create_directories(k);
    auto b = a.durum.db->kilitle();
    // A name is reusable until a stored document points to its file; then the next number is
    // tried, starting with -2.
    EXPECT_EQ(*cekim::indirme_yolu(&**b, k, "x"), k / "ettn-x.xml");
    std::ofstream(k / "ettn-x.xml") << "<a/>";
    EXPECT_EQ(*cekim::indirme_yolu(&**b, k, "x"), k / "ettn-x.xml");  // nobody points to it
    ASSERT_TRUE(db::belge_ekle(**b, k / "ettn-x.xml", "e-Fatura", "h1"));
    EXPECT_EQ(*cekim::indirme_yolu(&**b, k, "x"), k / "ettn-x-2.xml");
    std::ofstream(k / "ettn-x-2.xml") << "<b/>";
    ASSERT_TRUE(db::belge_ekle(**b, k / "ettn-x-2.xml", "e-Fatura", "h2"));
    EXPECT_EQ(*cekim::indirme_yolu(&**b, k, "x"), k / "ettn-x-3.xml");
    // Without a store nobody can tell whether a file is referenced, so existing files are skipped
    // and the first free name is -3.
    EXPECT_EQ(*cekim::indirme_yolu(nullptr, k, "x"), k / "ettn-x-3.xml");  // no store: never replace
}

TEST(KimlikKaydi, Erisimciler) {
    // Blanks around a number are tolerated. Trailing letters, empty text, a double sign, a value
    // beyond 64 bits and an absent key all read as 0, so callers cannot tell these from a real 0.
    const AlanHaritasi k = {{"firma_no", " 12 "}, {"sube_no", "-3"}, {"a", "12a"}, {"b", ""}, {"c", "+-1"},
                            {"d", "99999999999999999999"}};
    EXPECT_EQ(sayi_ayari(k, "firma_no"), 12);
    EXPECT_EQ(sayi_ayari(k, "sube_no"), -3);
    for (const char* a : {"a", "b", "c", "d", "yok"}) EXPECT_EQ(sayi_ayari(k, a), 0) << a;
    EXPECT_EQ(sayi_ayari(std::nullopt, "firma_no"), 0);
    // An empty value that is present wins over the placeholder, whereas a required setting treats
    // it as missing and returns the field's name as the error.
    EXPECT_EQ(ayar_ya_da_yer_tutucu(k, "b", "<x>"), "");
    EXPECT_EQ(ayar_ya_da_yer_tutucu(std::nullopt, "b", "<x>"), "<x>");
    EXPECT_EQ(zorunlu_ayar(k, "b").hata(), "b");
    EXPECT_EQ(*zorunlu_ayar(k, "a"), "12a");
    // The error detail carries at most 40 characters of the rejected text.
    EXPECT_EQ(entegrasyon_turu_ayristir(std::string(50, 'x')).hata().ayrinti, std::string(40, 'x'));
}

}  // namespace
}  // namespace tolva::entegrasyon

/*
 * Pins down how the free text, amount and direction of a bank movement become a rule code, a pair
 * of accounts, a decision and a category. The tests work upwards: text folding and word splitting
 * first, then the base amount a text states for a charge, then whole classifications. Many rows
 * are near misses, where a text resembles a rule but fails on direction, amount limit or word form
 * and must fall back to the unclassified result.
 */
#include "tolva/banka/siniflandirma.hpp"

#include <gtest/gtest.h>

namespace {

namespace sn = tolva::banka::siniflandirma;
using sn::SiniflandirmaSonucu;

TEST(BankaSiniflandirma, MetniNormalle) {
    struct Durum {
        const char* metin;
        const char* normal;
    };
    // Letters fold to lower-case ASCII, including both Turkish i forms, circumflexed vowels and a
    // combining dot, while each run of punctuation or blanks becomes one space. The result starts
    // and ends with a space, so even the first and last words are bounded on both sides; text
    // without any word collapses to a single space.
    const Durum durumlar[] = {
        {"EFT Ücreti: 102", " eft ucreti 102 "},
        {"KREDİ KARTI ÖDEMESİ", " kredi karti odemesi "},
        {"HESAP İŞLETİM ÜCRETİ", " hesap isletim ucreti "},
        {"MAAŞ/PRİM-ÂLÎ ĞÛ", " maas prim ali gu "},
        {"i\u0307stanbul IŞIK", " istanbul isik "},
        {"  .,;- // ", " "},
        {"", " "},
    };
    for (const auto& d : durumlar) EXPECT_EQ(sn::metni_normalle(d.metin), d.normal) << d.metin;

    // ilk_kelime takes words off the front of the view it is given, so the calls depend on their
    // order. It splits at white space before folding, which is why the punctuated number comes
    // back as one word, "10 000 00". Once only blanks remain it returns nullopt.
    std::string_view kalan = "  10.000,00 TL\tÜZERİNDEN  ";
    EXPECT_EQ(sn::ilk_kelime(kalan), "10 000 00");
    EXPECT_EQ(sn::ilk_kelime(kalan), "tl");
    EXPECT_EQ(sn::ilk_kelime(kalan), "uzerinden");
    EXPECT_EQ(sn::ilk_kelime(kalan), std::nullopt);
}

TEST(BankaSiniflandirma, BelirtilenTutar) {
    struct Durum {
        const char* metin;
        std::optional<std::int64_t> tutar;
    };
    // Results are in kuruş. A dot before three digits groups thousands, so 1.500 is 150000, while
    // a dot before one digit is a decimal point, so 12.5 is 1250. The number has to be followed by
    // TL or TRY and then by "üzerinden" or its short form "üz."; another currency, a missing
    // phrase or a number without digits gives nullopt.
    const Durum durumlar[] = {
        {"10.000,00 TL ÜZERİNDEN KESİNTİ", 1000000},
        {"12.5 TL üzerinden", 1250},
        {"1.500 TRY ÜZERİNDEN", 150000},
        {"1.5 TL ÜZERİNDEN", std::nullopt},           // a number needs at least four characters
        {"1.000.000 TL üzerinden", 100000000},
        {"2000 TL ÜZERİNDEN, 3000 TL ÜZ.", 300000},      // the largest candidate
        {"10.000,00 USD ÜZERİNDEN", std::nullopt},
        {"10.000,00 TL KESİNTİ", std::nullopt},
        {"..,, TL ÜZERİNDEN", std::nullopt},
    };
    for (const auto& d : durumlar) EXPECT_EQ(sn::belirtilen_tutar(d.metin), d.tutar) << d.metin;
}

// Realistic bank texts. Some codes carry several meanings, so each case names what it checks.
TEST(BankaSiniflandirma, BankaMetinleri) {
    struct Durum {
        const char* metin;
        // Not signed by direction: the amount is positive for money in and out alike, and giris
        // carries the direction.
        std::int64_t kurus;
        bool giris;
        SiniflandirmaSonucu beklenen;
        // Only printed when a case fails; it takes no part in the comparison.
        const char* anlam;
    };
    // The fallback result: no accounts and no category. KMH texts also end without accounts, but
    // under their own rule B-024 and category, so the two must not be merged.
    const SiniflandirmaSonucu yok{"B-032", "", "", sn::Karar::HesapYok, sn::Kategori::Siniflanmadi};
    // In rows with accounts, 102 is the first of the pair for money in and the second for money
    // out; a virman has it on both sides. Fees, interest and BSMV are applied at once, while
    // virman, tax, SGK and loan principal wait for approval. Limits depend on the rule: an account
    // fee passes at 5,000 kuruş and fails at 5,001, but an EFT fee passes even at 250,000. Numbers
    // must match whole: 10480 is not tax code 1048, and an SGK number needs exactly 20 digits,
    // separators aside.
    const Durum durumlar[] = {
        {"EFT ÜCRETİ", 1, false, {"B-070", "770", "102", sn::Karar::Uygulandi, sn::Kategori::BankaMasrafi}, "B-070 havale/EFT masrafı, küçük tutar"},
        {"EFT ÜCRETİ", 250000, false, {"B-070", "770", "102", sn::Karar::Uygulandi, sn::Kategori::BankaMasrafi}, "B-070 havale/EFT masrafı her tutarda"},
        {"HAVALE MASRAFI", 1500, false, {"B-070", "770", "102", sn::Karar::Uygulandi, sn::Kategori::BankaMasrafi}, "B-070 havale masrafı"},
        {"HAVALE AHMET YILMAZ", 150000, false, yok, "B-032 masrafsız havale sınıflanmaz"},
        {"HAVALE AHMET YILMAZ", 150000, true, yok, "B-032 gelen havale sınıflanmaz"},
        {"POS KOMİSYONU", 1500, false, {"B-022", "760", "102", sn::Karar::Uygulandi, sn::Kategori::BankaMasrafi}, "B-022 POS komisyonu 760"},
        {"ÜYE İŞYERİ NO 1234 KOMİSYON", 1500, false, {"B-022", "760", "102", sn::Karar::Uygulandi, sn::Kategori::BankaMasrafi}, "B-022 üye işyeri POS sayılır"},
        {"POS SATIS MARKET", 25000, false, yok, "B-032 POS harcaması masraf değil"},
        {"KREDİ KARTI ÖDEMESİ", 150000, false, yok, "B-032 kredi kartı ödemesi sınıflanmaz (çıkış)"},
        {"KREDİ KARTI ÖDEMESİ", 150000, true, yok, "B-032 kredi kartı ödemesi sınıflanmaz (giriş)"},
        {"KKH TAHSILAT", 1000, false, yok, "B-032 KKH"},
        {"VİRMAN", 500000, false, {"B-012", "102", "102", sn::Karar::OnayBekler, sn::Kategori::Virman}, "B-012 virman çıkış"},
        {"VİRMAN", 500000, true, {"B-012", "102", "102", sn::Karar::OnayBekler, sn::Kategori::Virman}, "B-012 virman giriş"},
        {"VERGİ DAİRESİ ÖDEMESİ", 1234500, false, {"B-025", "360", "102", sn::Karar::OnayBekler, sn::Kategori::Vergi}, "B-025 vergi dairesi"},
        {"GIB VERGI TAHSILATI 0015 KDV", 1234500, false, {"B-025", "360", "102", sn::Karar::OnayBekler, sn::Kategori::Vergi}, "B-025 vergi kodu 0015"},
        {"KDV 1048 ÖDEME", 50000, false, {"B-025", "360", "102", sn::Karar::OnayBekler, sn::Kategori::Vergi}, "B-025 KDV ile vergi kodu"},
        {"KDV 10480 ÖDEME", 50000, false, yok, "B-032 vergi kodu tam kelime olmalı"},
        {"SGK PRİM 12345678901234567890", 850000, false, {"B-026", "361", "102", sn::Karar::OnayBekler, sn::Kategori::Sgk}, "B-026 SGK 20 hane"},
        {"SGK PRİM 1234-5678.9012/3456-7890", 850000, false, {"B-026", "361", "102", sn::Karar::OnayBekler, sn::Kategori::Sgk},
         "B-026 ayraçlı sicil numarası"},
        {"SGK PRİM 4B 12345678901234567890", 850000, false, yok, "B-032 4B (Bağ-Kur) SGK sayılmaz"},
        {"SGK PRİM 1234567890123456789", 850000, false, yok, "B-032 19 hane sicil değil"},
        {"SGK PRİM TR123456789012345678901234", 850000, false, yok, "B-032 IBAN sicil değil"},
        {"MEVDUAT FAİZİ", 12345, true, {"B-021", "102", "642", sn::Karar::Uygulandi, sn::Kategori::FaizGeliri}, "B-021 faiz geliri 642"},
        {"MEVDUAT FAİZİ", 12345, false, yok, "B-032 faiz geliri ifadesi çıkışta gider sayılmaz"},
        {"NEMA ÖDEMESİ", 500, true, {"B-021", "102", "642", sn::Karar::Uygulandi, sn::Kategori::FaizGeliri}, "B-021 nema tam kelime"},
        {"STOPAJ MEVDUAT", 1800, false, {"B-021", "193", "102", sn::Karar::Uygulandi, sn::Kategori::FaizStopaji}, "B-021 faiz stopajı 193"},
        {"KREDİ FAİZİ", 80000, false, {"B-023", "780", "102", sn::Karar::Uygulandi, sn::Kategori::FaizGideri}, "B-023 faiz gideri 780"},
        {"BSMV POS", 4800, false, {"B-022", "760", "102", sn::Karar::Uygulandi, sn::Kategori::Bsmv}, "B-022 BSMV POS 4.800 kuruş"},
        {"BSMV POS", 6000, false, yok, "B-032 BSMV POS 6.000 kuruş sınırın üstünde"},
        {"BSMV", 4800, false, {"B-022", "770", "102", sn::Karar::Uygulandi, sn::Kategori::Bsmv}, "B-022 BSMV POS'suz 770"},
        {"KREDİ BSMV", 60000, false, {"B-023", "780", "102", sn::Karar::Uygulandi, sn::Kategori::Bsmv}, "B-023 kredi BSMV'si"},
        {"KMH FAİZ TAHSİLATI", 10000, true, {"B-024", "", "", sn::Karar::HesapYok, sn::Kategori::Kmh}, "B-024 KMH giriş"},
        {"KREDİLİ MEVDUAT HESABI", 10000, false, {"B-024", "", "", sn::Karar::HesapYok, sn::Kategori::Kmh}, "B-024 KMH çıkış"},
        {"KREDİ KULLANDIRIM", 10000000, true, {"B-023", "102", "300", sn::Karar::OnayBekler, sn::Kategori::KrediAnapara}, "B-023 kredi kullanımı"},
        {"KREDİ TAKSİT ANAPARA", 2000000, false, {"B-023", "300", "102", sn::Karar::OnayBekler, sn::Kategori::KrediAnapara}, "B-023 kredi anapara ödemesi"},
        {"HESAP İŞLETİM ÜCRETİ", 5000, false, {"B-022", "770", "102", sn::Karar::Uygulandi, sn::Kategori::BankaMasrafi}, "B-022 hesap işletim 5.000 kuruş"},
        {"HESAP İŞLETİM ÜCRETİ", 5001, false, yok, "B-032 hesap işletim 5.001 kuruş"},
        {"MAAŞ ÜCRETİ", 3000, false, yok, "B-032 maaş ücreti tutar belirtmiyor"},
        {"10.000,00 TL ÜZERİNDEN KESİNTİ", 500, false, {"B-096", "770", "102", sn::Karar::Uygulandi, sn::Kategori::BankaMasrafi}, "B-096 belirtilen tutar"},
        {"10.000,00 TL ÜZERİNDEN KESİNTİ", 60000, false, yok, "B-032 belirtilen tutar, 5.000 kuruş üstü"},
        {"EFT ÜCRETİ", 0, false, yok, "B-032 sıfır tutar"},
        {".,;-", 100, false, yok, "B-032 yalnız noktalama"},
    };
    // A mismatch does not end the loop, so one run reports every failing text. The message spells
    // out the result field by field, with decision and category cast to int so that they print as
    // plain numbers.
    for (const auto& d : durumlar) {
        const auto s = sn::siniflandir(d.metin, d.kurus, d.giris);
        EXPECT_EQ(s, d.beklenen) << d.anlam << " — \"" << d.metin << "\" " << d.kurus << (d.giris ? " giriş" : " çıkış")
                                 << ": " << s.kural << " " << s.borc_hesap << "/" << s.alacak_hesap << " karar "
                                 << int(s.karar) << " kategori " << int(s.kategori);
    }
}

}  // namespace

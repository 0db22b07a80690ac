/*
 * Checks the invoice audit by changing one sound invoice a little at a time and comparing the
 * first finding with the expected one. Further tests pin the exact Turkish text of each finding
 * and the way document findings are formatted, joined and judged as blocking. An empty optional
 * stands for "nothing to report" in both the audit and the joined text.
 */
#include "tolva/belge/denetim.hpp"

#include <gtest/gtest.h>

#include "tolva/belge/bulgu.hpp"

namespace {

namespace b = tolva::belge;
using T = b::FaturaBulgusu::Tur;

// Baseline that passes the audit: 100000 + 20000 = 120000, and the single line carries the same
// 100000 as matrah. Keep it free of findings, because each table case relies on its own change
// being the sole cause of the result.
b::FaturaBilgisi saglam() {
    b::FaturaBilgisi f;
    f.fatura_no = "ABC2024000000001";
    f.tarih = "2024-03-05";
    f.satici_vkn = "1234567890";
    f.alici_vkn = "10000000146";
    f.matrah = 100000;
    f.kdv = 20000;
    f.toplam = 120000;
    f.kalemler.push_back({"Kırtasiye", "1", 100000, 100000, tolva::domain::KdvOrani::Yuzde20});
    return f;
}

TEST(FaturaDenetimi, IlkBulgu) {
    struct Durum {
        const char* ad;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*degistir)(b::FaturaBilgisi&);
        std::optional<b::FaturaBulgusu> beklenen;
    };
    const b::FaturaBulgusu iade{T::IadeFaturasi, {}}, doviz{T::DovizliBelge, {}}, vergi_no{T::VergiNoGecersiz, {}},
        okunamadi{T::TutarOkunamadi, {}}, tutmuyor{T::ToplamTutmuyor, {}};
    // Several rows break more than one rule to fix the order of checks: a return with no number is
    // still reported as a return, and a negative matrah as unreadable before the total is
    // compared. The gap is toplam against matrah + kdv - tevkifat, so 120000 - 3000 = 117000
    // passes. The allowed gap depends on the amounts: at matrah 100000 a gap of 499 passes and 501
    // fails, while at 300 + 60 = 360 a total of 362 passes and 363 fails. The last row has an
    // expected total of -INT64_MAX, so a plain 64-bit subtraction from toplam would overflow.
    const Durum durumlar[] = {
        {"sağlam", [](b::FaturaBilgisi&) {}, std::nullopt},
        {"iade eksik alanla", [](b::FaturaBilgisi& f) { f.tip = " iade "; f.fatura_no = ""; }, iade},
        {"usd", [](b::FaturaBilgisi& f) { f.para_birimi = "usd"; }, doviz},
        {"try küçük harf", [](b::FaturaBilgisi& f) { f.para_birimi = "try"; }, std::nullopt},
        {"no boş", [](b::FaturaBilgisi& f) { f.fatura_no = "  "; }, b::FaturaBulgusu::eksik_alan("fatura_no")},
        {"tarih boş", [](b::FaturaBilgisi& f) { f.tarih = ""; }, b::FaturaBulgusu::eksik_alan("tarih")},
        {"satıcı dokuz hane", [](b::FaturaBilgisi& f) { f.satici_vkn = "123456789"; }, vergi_no},
        {"satıcı boş", [](b::FaturaBilgisi& f) { f.satici_vkn = ""; }, std::nullopt},
        {"alıcı geçersiz", [](b::FaturaBilgisi& f) { f.alici_vkn = "10000000147"; }, vergi_no},
        {"ihracat alıcısı", [](b::FaturaBilgisi& f) { f.alici_vkn = "2222222222"; }, std::nullopt},
        {"ihracat numaralı satıcı", [](b::FaturaBilgisi& f) { f.satici_vkn = "2222222222"; }, vergi_no},
        {"taşma", [](b::FaturaBilgisi& f) { f.matrah = INT64_MAX; f.kdv = 1; }, okunamadi},
        {"negatif", [](b::FaturaBilgisi& f) { f.matrah = -5; f.kdv = 0; }, okunamadi},
        {"D=499", [](b::FaturaBilgisi& f) { f.toplam = 120499; }, std::nullopt},
        {"D=501", [](b::FaturaBilgisi& f) { f.toplam = 120501; }, tutmuyor},
        {"oran 0: T=2", [](b::FaturaBilgisi& f) { f.matrah = 10000; f.kdv = 50; f.toplam = 10053; }, tutmuyor},
        {"küçük matrah: T=2", [](b::FaturaBilgisi& f) { f.matrah = 300; f.kdv = 60; f.toplam = 363; }, tutmuyor},
        {"küçük matrah D=2", [](b::FaturaBilgisi& f) { f.matrah = 300; f.kdv = 60; f.toplam = 362; }, std::nullopt},
        {"tevkifat", [](b::FaturaBilgisi& f) { f.tevkifat = 3000; f.toplam = 117000; }, std::nullopt},
        {"sıfır kalem", [](b::FaturaBilgisi& f) { f.kalemler.push_back({"x", "1", 0, 0, {}}); }, okunamadi},
        {"uç farkı", [](b::FaturaBilgisi& f) { f.matrah = 0; f.kdv = 0; f.tevkifat = INT64_MAX; f.toplam = INT64_MAX; }, tutmuyor},
    };
    for (const auto& d : durumlar) {
        // A fresh invoice for each row keeps one row's change from leaking into the next.
        auto f = saglam();
        d.degistir(f);
        EXPECT_EQ(b::faturayi_denetle(f), d.beklenen) << d.ad;
    }
    auto f = saglam();
    f.tip = "IADE";
    f.para_birimi = "EUR";
    EXPECT_EQ(b::fatura_alanlarini_denetle(f), std::nullopt);  // no return or currency test here
}

TEST(FaturaDenetimi, Metinler) {
    struct Durum {
        b::FaturaBulgusu bulgu;
        const char* metin;
    };
    // The missing-field finding is the one whose text includes its detail, here the field name.
    const Durum durumlar[] = {
        {b::FaturaBulgusu::eksik_alan("tarih"), "zorunlu alan eksik: tarih"},
        {{T::TutarOkunamadi, {}}, "tutar okunamadı"},
        {{T::ToplamTutmuyor, {}}, "matrah + KDV toplamı belgedeki toplamla tutmuyor"},
        {{T::VergiNoGecersiz, {}}, "VKN/TCKN geçersiz"},
        {{T::IadeFaturasi, {}}, "iade faturası: ters kayıt gerekir, elle kontrol edin"},
        {{T::DovizliBelge, {}}, "dövizli belge: kur ve TL karşılığı elle girilmeli"},
    };
    for (const auto& d : durumlar) EXPECT_EQ(b::fatura_bulgusu_metni(d.bulgu), d.metin);
    // The existing prefix must survive, which shows that the text is appended and not assigned.
    std::string h = "önek: ";
    b::fatura_bulgusu_yaz(h, {T::VergiNoGecersiz, {}});
    EXPECT_EQ(h, "önek: VKN/TCKN geçersiz");
}

TEST(BelgeBulgusu, MetinVeEngel) {
    namespace bi = tolva::belge_isle;
    const auto k080 = bi::bulgu_olustur("satis", "K-080", bi::Onem::Uyari, false,
                                        "yurt dışı satış: gelir hesabı elle seçilmeli");
    EXPECT_EQ(bi::bulgu_metni(k080), "[K-080] yurt dışı satış: gelir hesabı elle seçilmeli");
    // With an empty code the brackets and the space after them are dropped too.
    EXPECT_EQ(bi::bulgu_metni(bi::bulgu_olustur("satis", "", bi::Onem::Bilgi, false, "yalnız mesaj")), "yalnız mesaj");
    const std::vector<bi::BaglamaBulgusu> iki = {bi::bulgu_olustur("satis", "K-034", bi::Onem::Yuksek, false, "a"),
                                                 bi::bulgu_olustur("satis", "K-092", bi::Onem::Bilgi, false, "b")};
    EXPECT_EQ(bi::bulgulari_birlestir(iki), "[K-034] a | [K-092] b");
    // No findings give an empty optional, not an empty string.
    EXPECT_EQ(bi::bulgulari_birlestir({}), std::nullopt);
    EXPECT_FALSE(bi::engelleyen_var_mi(iki));  // severity alone does not block
    auto uc = iki;
    // The lowest severity with the flag set is enough to block, so the flag decides and one such
    // finding in the list suffices.
    uc.push_back(bi::bulgu_olustur("okc", "", bi::Onem::Bilgi, true, "c"));
    EXPECT_TRUE(bi::engelleyen_var_mi(uc));
    // Each severity must survive being written and read back; unknown text falls back to Bilgi
    // instead of failing.
    for (auto o : {bi::Onem::Bilgi, bi::Onem::Uyari, bi::Onem::Yuksek}) EXPECT_EQ(bi::onem_oku(bi::onem_metni(o)), o);
    EXPECT_EQ(bi::onem_oku("başka"), bi::Onem::Bilgi);
}

}  // namespace

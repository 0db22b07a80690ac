/*
 * Pins the user-facing text of the domain errors and the way one error kind wraps another. Amount,
 * account code and voucher errors can sit inside a rule error, and a rule error inside a currency
 * error. Each wrapper puts its own prefix before the inner text, so a message shows the path the
 * failure took. The second test checks that the implicit conversions build the same values as the
 * named constructors.
 */
#include "tolva/domain/hata.hpp"
#include "tolva/ortak/sonuc.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolva::domain {
namespace {

TEST(Hata, Metinler) {
    // The actual text is stored as a std::string, so the row owns the message whatever string type
    // the writing function returns.
    struct Durum {
        std::string metin;
        const char* beklenen;
    };
    // Nested rows show the prefixes adding up: an amount error in a rule error in a currency error
    // reads "kural hatası: tutar hatası: tutar aralık dışında". The preview errors are the
    // exception, as their text is the bare enumerator name. A change of wording in the domain code
    // has to be made here too.
    const Durum durumlar[] = {
        {metin(TutarHatasi::Bos), "tutar boş"},
        {metin(TutarHatasi::Bicim), "tutar biçimi geçersiz"},
        {metin(TutarHatasi::Negatif), "tutar negatif olamaz"},
        {metin(TutarHatasi::Aralik), "tutar aralık dışında"},
        {hesap::kod_hatasi_yaz(HesapKoduHatasi::Bos), "hesap kodu boş"},
        {hesap::kod_hatasi_yaz(HesapKoduHatasi::Bicim), "hesap kodu biçimi geçersiz"},
        {hesap::kod_hatasi_yaz(HesapKoduHatasi::CokUzun), "hesap kodu çok uzun"},
        {fis_yapisi::fis_hatasi_yaz(FisHatasi::SatirYok), "fişte satır yok"},
        {fis_yapisi::fis_hatasi_yaz(FisHatasi::IkisiDolu), "satırda hem borç hem alacak dolu"},
        {fis_yapisi::fis_hatasi_yaz(FisHatasi::IkisiSifir), "satırda borç da alacak da sıfır"},
        {fis_yapisi::fis_hatasi_yaz(FisHatasi::Dengesiz), "borç ve alacak toplamı eşit değil"},
        {fis_yapisi::fis_hatasi_yaz(FisHatasi::BilinmeyenHesap), "hesap kodu bilinmiyor (999)"},
        {fis_yapisi::tarih_hatasi_yaz(TarihHatasi::Gecersiz), "tarih geçersiz"},
        {metin(TarihHatasi::Okunamadi), "belge tarihi hiçbir kaynaktan okunamadı, onaya düşer"},
        {metin(TarihHatasi::EvrakNoBos), "evrak numarası boş, satır fişe giremez"},
        {metin(OnizlemeHatasi::BosFis), "BosFis"},
        {metin(OnizlemeHatasi::Dengesiz), "Dengesiz"},
        {kural_hatasi_yaz(KuralHatasi::Tutar(TutarHatasi::Negatif)), "tutar hatası: tutar negatif olamaz"},
        {metin(KuralHatasi::HesapKodu(HesapKoduHatasi::CokUzun)), "hesap kodu hatası: hesap kodu çok uzun"},
        {metin(KuralHatasi::Fis(FisHatasi::IkisiSifir)), "fiş hatası: satırda borç da alacak da sıfır"},
        {metin(KuralHatasi::TutarSifir), "tutar sıfır, kural uygulanamaz"},
        {metin(KuralHatasi::TutarlarTutmuyor), "belge tutarları birbirini tutmuyor"},
        {metin(KuralHatasi::HesapBelirsiz), "hesap belirsiz (999), onaya düşer"},
        {metin(KuralHatasi::HesapTekAnlamliDegil), "hesap tek anlamlı seçilemedi, onaya düşer"},
        {metin(KuralHatasi::CariHesapTuruGecersiz), "cari hesap türü bu kural için geçersiz"},
        {metin(KuralHatasi::HesapTuruGecersiz), "hesap türü bu kural için geçersiz"},
        {metin(KuralHatasi::IadeAynasiReddedildi), "iade aynası reddedildi"},
        {metin(KuralHatasi::KapsamDisi), "belge bu kuralın kapsamı dışında"},
        {metin(KuralHatasi::BolenSifir), "bölen sıfır"},
        {doviz::doviz_hatasi_yaz(DovizHatasi::Kural(KuralHatasi::BolenSifir)), "kural hatası: bölen sıfır"},
        {metin(DovizHatasi::Kural(KuralHatasi::Tutar(TutarHatasi::Aralik))),
         "kural hatası: tutar hatası: tutar aralık dışında"},
        {metin(DovizHatasi::Tarih(TarihHatasi::Gecersiz)), "tarih hatası: tarih geçersiz"},
        {metin(DovizHatasi::Tutar(TutarHatasi::Negatif)), "tutar hatası: tutar negatif olamaz"},
        {metin(DovizHatasi::DovizCinsiGecersiz), "döviz cinsi geçersiz"},
        {metin(DovizHatasi::TlDovizDegil), "TL döviz cinsi değildir"},
        {metin(DovizHatasi::KurGecersiz), "kur geçersiz"},
        {metin(DovizHatasi::KurBulunamadi), "kur bulunamadı, tahmin edilmez, onaya düşer"},
        {metin(DovizHatasi::TlTutarDogrulanamiyor), "faturadaki TL tutarı doğrulanamıyor"},
    };
    // No case label is needed, since a failed comparison prints both texts.
    for (const auto& d : durumlar) EXPECT_EQ(d.metin, d.beklenen);
}

TEST(Hata, SarmalamaVeEsitlik) {
    // The implicit conversions wrap the inner kind, and equality looks at what is held.
    const KuralHatasi k = TutarHatasi::Aralik;
    EXPECT_EQ(k, KuralHatasi::Tutar(TutarHatasi::Aralik));
    EXPECT_NE(k, KuralHatasi::Tutar(TutarHatasi::Negatif));
    // The kind tells which inner error is held. Comparing kinds alone would not tell Aralik from
    // Negatif, which the inequality above requires.
    EXPECT_EQ(k.tur(), KuralHatasi::Tur::Tutar);
    // Wraps the whole rule error, so kural() gives back an equal value with the amount error still
    // inside.
    const DovizHatasi d = k;
    EXPECT_EQ(d.kural(), k);
    EXPECT_NE(DovizHatasi(TutarHatasi::Aralik), d);  // wrapped in Tutar, not in Kural(Tutar)
    // The error converts twice on the way, from a voucher error to a rule error and then into the
    // failed result. This lets a function that returns rule errors pass on a voucher error without
    // naming the wrapper.
    const Sonuc<int, KuralHatasi> s = hata(FisHatasi::Dengesiz);
    EXPECT_EQ(s.hata(), KuralHatasi::Fis(FisHatasi::Dengesiz));
}

}  // namespace
}  // namespace tolva::domain

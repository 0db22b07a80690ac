/*
 * Turns the domain's error values into text, almost entirely Turkish sentences. Plain enums go
 * through the overloaded free function `metin`, one switch per enum. KuralHatasi and DovizHatasi
 * hold a tag that for some cases comes with an inner error, and their member `metin` puts a prefix
 * before that inner error's text. A currency error can wrap a rule error that wraps an amount
 * error, so prefixes chain from the outside in. The `_yaz` functions at the end only forward here.
 */
#include "tolva/domain/hata.hpp"

namespace tolva::domain {

std::string metin(TutarHatasi h) {
    switch (h) {
        case TutarHatasi::Bos: return "tutar boş";
        case TutarHatasi::Bicim: return "tutar biçimi geçersiz";
        case TutarHatasi::Negatif: return "tutar negatif olamaz";
        case TutarHatasi::Aralik: return "tutar aralık dışında";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast; the caller then
    // gets an empty string. Without a default label, compilers can warn when a new enumerator has
    // no case.
    return {};
}

std::string metin(HesapKoduHatasi h) {
    switch (h) {
        case HesapKoduHatasi::Bos: return "hesap kodu boş";
        case HesapKoduHatasi::Bicim: return "hesap kodu biçimi geçersiz";
        case HesapKoduHatasi::CokUzun: return "hesap kodu çok uzun";
    }
    return {};
}

std::string metin(FisHatasi h) {
    switch (h) {
        case FisHatasi::SatirYok: return "fişte satır yok";
        case FisHatasi::IkisiDolu: return "satırda hem borç hem alacak dolu";
        case FisHatasi::IkisiSifir: return "satırda borç da alacak da sıfır";
        case FisHatasi::Dengesiz: return "borç ve alacak toplamı eşit değil";
        case FisHatasi::BilinmeyenHesap: return "hesap kodu bilinmiyor (999)";
    }
    return {};
}

std::string metin(TarihHatasi h) {
    switch (h) {
        case TarihHatasi::Gecersiz: return "tarih geçersiz";
        case TarihHatasi::Okunamadi: return "belge tarihi hiçbir kaynaktan okunamadı, onaya düşer";
        case TarihHatasi::EvrakNoBos: return "evrak numarası boş, satır fişe giremez";
    }
    return {};
}

// Unlike the other overloads, this one returns the bare enumerator name instead of a sentence.
std::string metin(OnizlemeHatasi h) {
    switch (h) {
        case OnizlemeHatasi::BosFis: return "BosFis";
        case OnizlemeHatasi::Dengesiz: return "Dengesiz";
    }
    return {};
}

// Inside the class the member `metin` hides the free overloads, so the using declaration brings
// them back into this block; without it `metin(tutar())` would not compile.
std::string KuralHatasi::metin() const {
    using domain::metin;
    switch (tur_) {
        // The inner error is read only under the tag it belongs to. A Tutar error holding Negatif
        // reads "tutar hatası: tutar negatif olamaz".
        case Tur::Tutar: return "tutar hatası: " + metin(tutar());
        case Tur::HesapKodu: return "hesap kodu hatası: " + metin(hesap_kodu());
        case Tur::Fis: return "fiş hatası: " + metin(fis());
        case Tur::TutarSifir: return "tutar sıfır, kural uygulanamaz";
        case Tur::TutarlarTutmuyor: return "belge tutarları birbirini tutmuyor";
        case Tur::HesapBelirsiz: return "hesap belirsiz (999), onaya düşer";
        case Tur::HesapTekAnlamliDegil: return "hesap tek anlamlı seçilemedi, onaya düşer";
        case Tur::CariHesapTuruGecersiz: return "cari hesap türü bu kural için geçersiz";
        case Tur::HesapTuruGecersiz: return "hesap türü bu kural için geçersiz";
        case Tur::IadeAynasiReddedildi: return "iade aynası reddedildi";
        case Tur::KapsamDisi: return "belge bu kuralın kapsamı dışında";
        case Tur::BolenSifir: return "bölen sıfır";
    }
    return {};
}

std::string DovizHatasi::metin() const {
    using domain::metin;
    switch (tur_) {
        // Calls the member function of the inner error, which adds its own prefix: a wrapped
        // negative amount reads "kural hatası: tutar hatası: tutar negatif olamaz".
        case Tur::Kural: return "kural hatası: " + kural().metin();
        case Tur::DovizCinsiGecersiz: return "döviz cinsi geçersiz";
        case Tur::TlDovizDegil: return "TL döviz cinsi değildir";
        case Tur::KurGecersiz: return "kur geçersiz";
        case Tur::KurBulunamadi: return "kur bulunamadı, tahmin edilmez, onaya düşer";
        case Tur::TlTutarDogrulanamiyor: return "faturadaki TL tutarı doğrulanamıyor";
        case Tur::Tarih: return "tarih hatası: " + metin(tarih());
        case Tur::Tutar: return "tutar hatası: " + metin(tutar());
    }
    return {};
}

std::string kural_hatasi_yaz(const KuralHatasi& h) { return h.metin(); }
// Defined from outside its namespace with a qualified name, which compiles only while that
// namespace already declares the same signature; the same holds for the qualified definitions
// below.
std::string tutar::tutar_hatasi_yaz(TutarHatasi h) { return metin(h); }
std::string hesap::kod_hatasi_yaz(HesapKoduHatasi h) { return metin(h); }
std::string fis_yapisi::fis_hatasi_yaz(FisHatasi h) { return metin(h); }
std::string fis_yapisi::tarih_hatasi_yaz(TarihHatasi h) { return metin(h); }
std::string doviz::doviz_hatasi_yaz(const DovizHatasi& h) { return h.metin(); }

}  // namespace tolva::domain

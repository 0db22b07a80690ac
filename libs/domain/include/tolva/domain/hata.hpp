#pragma once
// Error kinds of the accounting model. Every operation of the model reports failure as one of
// these values; nothing here throws for bad input. Their texts are shown to people unchanged
// (usually inside the caller's own message), so the wording is part of the interface.
//
// The four plain kinds are scoped enumerations; the two wrapping kinds are small value classes
// whose wrapping variants hold another kind and print a fixed prefix before its text.
// `metin(e)` gives the text of any kind (found by argument-dependent lookup).
#include <cstdint>
#include <string>
#include <variant>

namespace tolva::domain {

// Amount error.
enum class TutarHatasi : std::uint8_t { Bos, Bicim, Negatif, Aralik };
// Account-code error.
enum class HesapKoduHatasi : std::uint8_t { Bos, Bicim, CokUzun };
// Voucher-structure error. The balance check gives the first four; callers that refuse a line
// on the placeholder account "999" give `BilinmeyenHesap`.
enum class FisHatasi : std::uint8_t { SatirYok, IkisiDolu, IkisiSifir, Dengesiz, BilinmeyenHesap };
// Date error. The date reader gives `Gecersiz`; the rules give the other two.
enum class TarihHatasi : std::uint8_t { Gecersiz, Okunamadi, EvrakNoBos };
// Voucher-preview error; its text is the variant's own name ("BosFis", "Dengesiz").
enum class OnizlemeHatasi : std::uint8_t { BosFis, Dengesiz };

std::string metin(TutarHatasi h);
std::string metin(HesapKoduHatasi h);
std::string metin(FisHatasi h);
std::string metin(TarihHatasi h);
std::string metin(OnizlemeHatasi h);

// Rule error. Build it from a plain kind through the static constants
// (`KuralHatasi::TutarSifir`), or wrap another kind with `KuralHatasi::Tutar(e)`,
// `KuralHatasi::HesapKodu(e)`, `KuralHatasi::Fis(e)`; an amount, account-code or voucher error
// also converts implicitly into its wrapping variant, so `return hata(TutarHatasi::Aralik);`
// works where a `Sonuc<T, KuralHatasi>` is returned.
class KuralHatasi {
public:
    enum class Tur : std::uint8_t {
        Tutar,
        HesapKodu,
        Fis,
        TutarSifir,
        TutarlarTutmuyor,
        HesapBelirsiz,
        HesapTekAnlamliDegil,
        CariHesapTuruGecersiz,
        HesapTuruGecersiz,
        IadeAynasiReddedildi,
        KapsamDisi,
        BolenSifir,
    };

    constexpr KuralHatasi() : tur_(Tur::TutarSifir) {}
    // A plain variant; a wrapping one given here holds its inner kind's first value.
    constexpr explicit KuralHatasi(Tur t) : tur_(t), ic_(varsayilan_ic(t)) {}
    constexpr KuralHatasi(TutarHatasi h) : tur_(Tur::Tutar), ic_(h) {}
    constexpr KuralHatasi(HesapKoduHatasi h) : tur_(Tur::HesapKodu), ic_(h) {}
    constexpr KuralHatasi(FisHatasi h) : tur_(Tur::Fis), ic_(h) {}

    static constexpr KuralHatasi Tutar(TutarHatasi h) { return KuralHatasi(h); }
    static constexpr KuralHatasi HesapKodu(HesapKoduHatasi h) { return KuralHatasi(h); }
    static constexpr KuralHatasi Fis(FisHatasi h) { return KuralHatasi(h); }
    static const KuralHatasi TutarSifir;
    static const KuralHatasi TutarlarTutmuyor;
    static const KuralHatasi HesapBelirsiz;
    static const KuralHatasi HesapTekAnlamliDegil;
    static const KuralHatasi CariHesapTuruGecersiz;
    static const KuralHatasi HesapTuruGecersiz;
    static const KuralHatasi IadeAynasiReddedildi;
    static const KuralHatasi KapsamDisi;
    static const KuralHatasi BolenSifir;

    constexpr Tur tur() const { return tur_; }
    // The held kind of a wrapping variant; only valid when `tur()` is the matching variant.
    constexpr TutarHatasi tutar() const { return std::get<TutarHatasi>(ic_); }
    constexpr HesapKoduHatasi hesap_kodu() const { return std::get<HesapKoduHatasi>(ic_); }
    constexpr FisHatasi fis() const { return std::get<FisHatasi>(ic_); }

    // "tutar hatası: tutar negatif olamaz", "bölen sıfır", ...
    std::string metin() const;

    friend constexpr bool operator==(const KuralHatasi&, const KuralHatasi&) = default;

private:
    using Ic = std::variant<std::monostate, TutarHatasi, HesapKoduHatasi, FisHatasi>;
    static constexpr Ic varsayilan_ic(Tur t) {
        switch (t) {
            case Tur::Tutar: return TutarHatasi::Bos;
            case Tur::HesapKodu: return HesapKoduHatasi::Bos;
            case Tur::Fis: return FisHatasi::SatirYok;
            default: return std::monostate{};
        }
    }
    Tur tur_;
    Ic ic_;
};

inline constexpr KuralHatasi KuralHatasi::TutarSifir{KuralHatasi::Tur::TutarSifir};
inline constexpr KuralHatasi KuralHatasi::TutarlarTutmuyor{KuralHatasi::Tur::TutarlarTutmuyor};
inline constexpr KuralHatasi KuralHatasi::HesapBelirsiz{KuralHatasi::Tur::HesapBelirsiz};
inline constexpr KuralHatasi KuralHatasi::HesapTekAnlamliDegil{KuralHatasi::Tur::HesapTekAnlamliDegil};
inline constexpr KuralHatasi KuralHatasi::CariHesapTuruGecersiz{KuralHatasi::Tur::CariHesapTuruGecersiz};
inline constexpr KuralHatasi KuralHatasi::HesapTuruGecersiz{KuralHatasi::Tur::HesapTuruGecersiz};
inline constexpr KuralHatasi KuralHatasi::IadeAynasiReddedildi{KuralHatasi::Tur::IadeAynasiReddedildi};
inline constexpr KuralHatasi KuralHatasi::KapsamDisi{KuralHatasi::Tur::KapsamDisi};
inline constexpr KuralHatasi KuralHatasi::BolenSifir{KuralHatasi::Tur::BolenSifir};

// Currency error, built the same way: `DovizHatasi::KurGecersiz`, `DovizHatasi::Kural(e)`,
// `DovizHatasi::Tarih(e)`, `DovizHatasi::Tutar(e)`; a rule, date or amount error converts
// implicitly into its wrapping variant.
class DovizHatasi {
public:
    enum class Tur : std::uint8_t {
        Kural,
        DovizCinsiGecersiz,
        TlDovizDegil,
        KurGecersiz,
        KurBulunamadi,
        TlTutarDogrulanamiyor,
        Tarih,
        Tutar,
    };

    constexpr DovizHatasi() : tur_(Tur::KurGecersiz) {}
    constexpr explicit DovizHatasi(Tur t) : tur_(t), ic_(varsayilan_ic(t)) {}
    constexpr DovizHatasi(KuralHatasi h) : tur_(Tur::Kural), ic_(h) {}
    constexpr DovizHatasi(TarihHatasi h) : tur_(Tur::Tarih), ic_(h) {}
    constexpr DovizHatasi(TutarHatasi h) : tur_(Tur::Tutar), ic_(h) {}

    static constexpr DovizHatasi Kural(KuralHatasi h) { return DovizHatasi(h); }
    static constexpr DovizHatasi Tarih(TarihHatasi h) { return DovizHatasi(h); }
    static constexpr DovizHatasi Tutar(TutarHatasi h) { return DovizHatasi(h); }
    static const DovizHatasi DovizCinsiGecersiz;
    static const DovizHatasi TlDovizDegil;
    static const DovizHatasi KurGecersiz;
    static const DovizHatasi KurBulunamadi;
    static const DovizHatasi TlTutarDogrulanamiyor;

    constexpr Tur tur() const { return tur_; }
    constexpr const KuralHatasi& kural() const { return std::get<KuralHatasi>(ic_); }
    constexpr TarihHatasi tarih() const { return std::get<TarihHatasi>(ic_); }
    constexpr TutarHatasi tutar() const { return std::get<TutarHatasi>(ic_); }

    // "kural hatası: tutar hatası: tutar aralık dışında", "kur geçersiz", ...
    std::string metin() const;

    friend constexpr bool operator==(const DovizHatasi&, const DovizHatasi&) = default;

private:
    using Ic = std::variant<std::monostate, KuralHatasi, TarihHatasi, TutarHatasi>;
    static constexpr Ic varsayilan_ic(Tur t) {
        switch (t) {
            case Tur::Kural: return KuralHatasi{};
            case Tur::Tarih: return TarihHatasi::Gecersiz;
            case Tur::Tutar: return TutarHatasi::Bos;
            default: return std::monostate{};
        }
    }
    Tur tur_;
    Ic ic_;
};

inline constexpr DovizHatasi DovizHatasi::DovizCinsiGecersiz{DovizHatasi::Tur::DovizCinsiGecersiz};
inline constexpr DovizHatasi DovizHatasi::TlDovizDegil{DovizHatasi::Tur::TlDovizDegil};
inline constexpr DovizHatasi DovizHatasi::KurGecersiz{DovizHatasi::Tur::KurGecersiz};
inline constexpr DovizHatasi DovizHatasi::KurBulunamadi{DovizHatasi::Tur::KurBulunamadi};
inline constexpr DovizHatasi DovizHatasi::TlTutarDogrulanamiyor{DovizHatasi::Tur::TlTutarDogrulanamiyor};

inline std::string metin(const KuralHatasi& h) { return h.metin(); }
inline std::string metin(const DovizHatasi& h) { return h.metin(); }

// The named text functions of each module; the same texts as `metin`.
std::string kural_hatasi_yaz(const KuralHatasi& h);
namespace tutar {
std::string tutar_hatasi_yaz(TutarHatasi h);
}
namespace hesap {
std::string kod_hatasi_yaz(HesapKoduHatasi h);
}
namespace fis_yapisi {
std::string fis_hatasi_yaz(FisHatasi h);
std::string tarih_hatasi_yaz(TarihHatasi h);
}
namespace doviz {
std::string doviz_hatasi_yaz(const DovizHatasi& h);
}

}  // namespace tolva::domain

/*
 * Checks a read invoice and reports the first problem found, or none. faturayi_denetle first turns
 * away documents that need handling by hand, then hands over to fatura_alanlarini_denetle, which
 * tests required fields, tax numbers and amounts in that order. The amounts must agree within
 * toplam_toleransi. A finding becomes text through fatura_bulgusu_yaz.
 */
#include "tolva/belge/denetim.hpp"

#include "tolva/belge/ubl.hpp"
#include "tolva/belge/vergi_no.hpp"
#include "utf8_ic.hpp"

namespace tolva::belge {

namespace {

// The number the tax authority gives foreign buyers; it has no valid check digits.
constexpr std::string_view kIhracatAlicisi = "2222222222";

// An empty number passes, so a number that was not read is no error; one of blanks only goes on to
// the check and fails.
bool vergi_no_kabul(std::string_view no) { return no.empty() || vergi_no_gecerli(no); }

}  // namespace

// When kdv is at least 1% of matrah, the tolerance is half a percent of matrah, otherwise 2. With
// matrah 100000 and kdv 20000 it is 500; with matrah 500 the half percent truncates to 2, below 3,
// so the floor applies.
Kurus toplam_toleransi(Kurus matrah, Kurus kdv) {
    if (matrah != 0 && static_cast<__int128>(kdv) * 100 / matrah >= 1) {
        const Kurus yarim = matrah / 200;
        if (yarim >= 3) return yarim;
    }
    return 2;
}

std::optional<FaturaBulgusu> faturayi_denetle(const FaturaBilgisi& f) {
    if (!f.para_tutarsizligi.empty()) return FaturaBulgusu{FaturaBulgusu::Tur::ParaBirimiTutarsiz, f.para_tutarsizligi};
    if (ic::ascii_esit_kucuk_buyuk(ic::kirpik(f.tip), "IADE")) return FaturaBulgusu{FaturaBulgusu::Tur::IadeFaturasi, {}};
    if (dovizli_mi(f.para_birimi)) return FaturaBulgusu{FaturaBulgusu::Tur::DovizliBelge, {}};
    return fatura_alanlarini_denetle(f);
}

std::optional<FaturaBulgusu> fatura_alanlarini_denetle(const FaturaBilgisi& f) {
    using T = FaturaBulgusu::Tur;
    // Repeated from faturayi_denetle because this check can also be called by itself.
    if (!f.para_tutarsizligi.empty()) return FaturaBulgusu{T::ParaBirimiTutarsiz, f.para_tutarsizligi};
    if (ic::kirpik(f.fatura_no).empty()) return FaturaBulgusu::eksik_alan("fatura_no");
    if (ic::kirpik(f.tarih).empty()) return FaturaBulgusu::eksik_alan("tarih");
    if (!vergi_no_kabul(f.satici_vkn)) return FaturaBulgusu{T::VergiNoGecersiz, {}};
    // Only the buyer may carry the foreign buyers' number.
    if (ic::kirpik(f.alici_vkn) != kIhracatAlicisi && !vergi_no_kabul(f.alici_vkn))
        return FaturaBulgusu{T::VergiNoGecersiz, {}};
    std::int64_t brut;
    if (__builtin_add_overflow(f.matrah, f.kdv, &brut) || brut < 0) return FaturaBulgusu{T::TutarOkunamadi, {}};
    // Example: 100000 + 20000 against a toplam of 120400 differs by 400 and passes under the
    // tolerance of 500; 120600 differs by 600 and fails.
    __int128 fark = static_cast<__int128>(brut) - f.tevkifat - f.toplam;
    if (fark < 0) fark = -fark;
    if (fark > toplam_toleransi(f.matrah, f.kdv)) return FaturaBulgusu{T::ToplamTutmuyor, {}};
    for (const auto& k : f.kalemler)
        if (k.tutar == 0) return FaturaBulgusu{T::TutarOkunamadi, {}};
    return std::nullopt;
}

void fatura_bulgusu_yaz(std::string& h, const FaturaBulgusu& b) {
    using T = FaturaBulgusu::Tur;
    switch (b.tur) {
        case T::EksikAlan: h += "zorunlu alan eksik: "; h += b.alan; return;
        case T::TutarOkunamadi: h += "tutar okunamadı"; return;
        case T::ToplamTutmuyor: h += "matrah + KDV toplamı belgedeki toplamla tutmuyor"; return;
        case T::VergiNoGecersiz: h += "VKN/TCKN geçersiz"; return;
        case T::IadeFaturasi: h += "iade faturası: ters kayıt gerekir, elle kontrol edin"; return;
        case T::DovizliBelge: h += "dövizli belge: kur ve TL karşılığı elle girilmeli"; return;
        case T::ParaBirimiTutarsiz: h += "para birimi tutarsız: "; h += b.alan; return;
    }
}

std::string fatura_bulgusu_metni(const FaturaBulgusu& b) {
    std::string h;
    fatura_bulgusu_yaz(h, b);
    return h;
}

}  // namespace tolva::belge

#pragma once
// Checks of an invoice record before it is planned: at most one finding, the first that applies.
#include <cstdint>
#include <optional>
#include <string>

#include "tolva/belge/fatura.hpp"

namespace tolva::belge {

struct FaturaBulgusu {
    enum class Tur : std::uint8_t {
        EksikAlan,       // "zorunlu alan eksik: {alan}"
        TutarOkunamadi,  // "tutar okunamadı"
        ToplamTutmuyor,  // "matrah + KDV toplamı belgedeki toplamla tutmuyor"
        VergiNoGecersiz, // "VKN/TCKN geçersiz"
        IadeFaturasi,    // "iade faturası: ters kayıt gerekir, elle kontrol edin"
        DovizliBelge,    // "dövizli belge: kur ve TL karşılığı elle girilmeli"
        ParaBirimiTutarsiz,  // "para birimi tutarsız: {alan}"
    };
    Tur tur;
    // EksikAlan: "fatura_no" or "tarih"; ParaBirimiTutarsiz: the invoice's `para_tutarsizligi`.
    std::string alan;

    static FaturaBulgusu eksik_alan(std::string alan) { return {Tur::EksikAlan, std::move(alan)}; }
    friend bool operator==(const FaturaBulgusu&, const FaturaBulgusu&) = default;
};

// Amounts in another currency than the invoice's, then a return (type "IADE", any case), then
// a foreign currency, then `fatura_alanlarini_denetle`.
// The export buyer's number "2222222222" counts as a valid tax number for the buyer only.
std::optional<FaturaBulgusu> faturayi_denetle(const FaturaBilgisi& f);
// Amounts in another currency than the invoice's, missing number or date, invalid tax numbers,
// unreadable or inconsistent amounts, an item of net 0; without the return and foreign-currency
// tests.
std::optional<FaturaBulgusu> fatura_alanlarini_denetle(const FaturaBilgisi& f);

// How far matrah + KDV − withholding may differ from the total: half a percent of the base
// (at least 3 kuruş) when the VAT is at least 1 % of it, else 2 kuruş.
Kurus toplam_toleransi(Kurus matrah, Kurus kdv);

// Appends the finding's fixed Turkish text to `hedef`.
void fatura_bulgusu_yaz(std::string& hedef, const FaturaBulgusu& b);
// The finding's text as an owned string.
std::string fatura_bulgusu_metni(const FaturaBulgusu& b);

}  // namespace tolva::belge

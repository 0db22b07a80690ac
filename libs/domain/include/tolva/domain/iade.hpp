#pragma once
// Mirror entries: the voucher lines of a sales-side document.
#include <cstdint>
#include <span>
#include <vector>

#include "tolva/domain/fis_yapisi.hpp"
#include "tolva/domain/hata.hpp"
#include "tolva/domain/hesap.hpp"
#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::domain {

// One revenue amount given to the mirror entries.
struct GelirSatiri {
    HesapKodu hesap;
    Kurus tutar = 0;
};

struct AynaFisi {
    std::vector<FisSatiri> satirlar;
    std::uint8_t tur = 0;  // the caller's kind, given back unchanged

    friend bool operator==(const AynaFisi&, const AynaFisi&) = default;
};

namespace iade {

// Debit the customer (main account 120) for `toplam`, credit the revenues (600, 601, 602;
// lines on one account merged, in order of first appearance) and, when `kdv` is above 0, the VAT
// account (391). The revenues may differ from `net` by up to 5 kuruş, which the largest revenue
// line takes up; the lines must then balance. Refusals: `TutarSifir`, `HesapBelirsiz`,
// `CariHesapTuruGecersiz`, `HesapTuruGecersiz`, `TutarlarTutmuyor`, `Tutar`(...), `Fis`(...).
Sonuc<AynaFisi, KuralHatasi> iade_aynasi(std::uint8_t tur, const HesapKodu& cari,
                                         std::span<const GelirSatiri> gelirler,
                                         const HesapKodu& kdv_hesabi, Kurus kdv, Kurus toplam,
                                         Kurus net);

}  // namespace iade
}  // namespace tolva::domain

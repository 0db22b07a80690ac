#pragma once
// Pieces of the voucher computed from a document's amounts and items: the split of a
// non-deductible-expense (KKEG) item into its debit lines, and the grouping of items still on
// the placeholder account "999" by VAT rate.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/domain/fis_yapisi.hpp"
#include "tolva/domain/hata.hpp"
#include "tolva/domain/hesap.hpp"
#include "tolva/domain/kkeg.hpp"
#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::domain {

// One document item as the computed voucher sees it.
struct PlanKalemi {
    std::string kalem;
    std::string hesap;  // account text as stored
    Kurus net = 0;
    Kurus kdv = 0;
    KkegKurali kkeg = KkegKurali::Yok;

    friend bool operator==(const PlanKalemi&, const PlanKalemi&) = default;
};

namespace plan {

// The rule code a KKEG kind books under: "K-028" (passenger car), "OK-062" (tobacco and
// alcohol), "OK-137" (taxi); empty for `Yok`.
std::string_view kkeg_kural_kodu(KkegKurali kural);

// The debit lines of one KKEG item on its parsed account `hesap`, zero amounts left out:
// - binek: net − 30 % on `hesap` and 30 % on "770 08 002", VAT − 30 % on "191" and 30 % on
//   "770 08 003"; each 30 % rounded half away from zero, the 70 % being the remainder;
// - tekel: net on "770 08 099" and VAT on "770 08 003" (`hesap` plays no part);
// - taksi (for an item whose VAT is 0, its net being the gross fare): the fare less 20/120 of
//   it on `hesap`, that VAT (rounded half up) on "191".
// Errors: `HesapBelirsiz` for binek and taksi on "999"; `TutarSifir` for a zero net (tekel: net
// and VAT both zero); `Tutar`(`Aralik`) on overflow, `Tutar`(`Negatif`) for a negative part;
// `KapsamDisi` for `Yok`.
Sonuc<std::vector<FisSatiri>, KuralHatasi> kkeg_bol(const PlanKalemi& kalem, const HesapKodu& hesap);

}  // namespace plan

namespace bilinmeyen_yonetimi {

// The VAT rate of an item in whole percent, rounded to nearest (halves up); 0 when net ≤ 0 or
// when the ratio does not fit.
std::int64_t yuzde_oran(Kurus net, Kurus kdv);

// Debit lines on "999" (without display text), one per VAT rate of the placeholder items,
// largest sum first (equal sums: higher rate first), each described by the seller name cut so
// that " %{rate}" fits in 50 characters. Items with a zero net are left out; a difference
// between the groups and the items' total of at most max(5, total / 1000) kuruş goes to the
// first group. Empty (no grouping) with fewer than two rates, on overflow, on a negative sum,
// or when the difference is beyond the tolerance.
std::vector<FisSatiri> oran_gruplari(std::span<const PlanKalemi> kalemler, std::string_view satici);

}  // namespace bilinmeyen_yonetimi
}  // namespace tolva::domain

#pragma once
// Money amounts: whole kuruş, never floating point.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "tolva/domain/hata.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::domain {

// A signed count of kuruş (hundredths of a lira). Every `_kurus` column and every amount passed
// between modules is one.
using Kurus = std::int64_t;

namespace tutar {

// Reads an amount as people type it. White space (the no-break space included), the capital
// letters T and L and the lira sign are dropped wherever they stand; one leading "-" then one
// leading "+" are taken off; the later of the last "." and the last "," is the decimal mark and
// must be followed by one or two digits (so "1.500" is refused, "1.500,00" and "1500" read);
// earlier marks group thousands. Gives `Bos` when nothing remains, `Bicim` for a malformed
// text or an integer part beyond 64 bits, `Aralik` when the kuruş value overflows, `Negatif`
// for any text that had the minus sign and is otherwise well formed.
Sonuc<Kurus, TutarHatasi> tutar_ayristir(std::string_view metin);

// The Turkish money text for people: "1.234,56", "-0,05", "0,00".
std::string tutar_yazi(Kurus tutar);

// a × b / c rounded half up, computed exactly in 128 bits. `BolenSifir` when c < 1 (tested
// first), `Tutar`(`Negatif`) when a or b is negative, `Tutar`(`Aralik`) when the result does
// not fit 64 bits.
Sonuc<std::int64_t, KuralHatasi> oranla(std::int64_t a, std::int64_t b, std::int64_t c);

// Splits a VAT-inclusive amount into (net, VAT) at a rate in per mille (200 is 20 %); the VAT is
// the rounded ratio brut × oran / (oran + 1000) and net + VAT always equals the gross.
// `KurGecersiz` when oran + 1000 overflows; the ratio's error wrapped in `Kural`; `Tutar`
// (`Negatif` or `Aralik`) for a negative or overflowing part.
Sonuc<std::pair<Kurus, Kurus>, DovizHatasi> kdv_ayir(Kurus brut, std::int64_t oran_binde);

// Sum and product held at the limits of 64 bits instead of wrapping: for totals that are shown
// or compared, never for balances (an exact sum decides those).
std::int64_t doygun_topla(std::int64_t a, std::int64_t b);
std::int64_t doygun_carp(std::int64_t a, std::int64_t b);

}  // namespace tutar
}  // namespace tolva::domain

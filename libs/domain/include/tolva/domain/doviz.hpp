#pragma once
// Foreign currencies and exchange rates. The lira is never a foreign currency; a rate is an
// exact count of millionths of a lira, never floating point.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/domain/fis_yapisi.hpp"
#include "tolva/domain/hata.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::domain {

// Millionths of a lira per unit of a foreign currency (38.500000 is 38500000). A parsed rate is
// always above zero.
using Kur = std::int64_t;

// A foreign currency: USD, EUR or any other three letters A-Z.
class DovizCinsi {
public:
    enum class Tur : std::uint8_t { Usd, Eur, Diger };

    static constexpr DovizCinsi Usd() { return DovizCinsi(Tur::Usd, {'U', 'S', 'D'}); }
    static constexpr DovizCinsi Eur() { return DovizCinsi(Tur::Eur, {'E', 'U', 'R'}); }
    // The letters must be A-Z; "USD" and "EUR" give the named kinds. Only the parse builds others.
    static constexpr DovizCinsi Diger(std::array<char, 3> harfler) {
        if (harfler == std::array<char, 3>{'U', 'S', 'D'}) return Usd();
        if (harfler == std::array<char, 3>{'E', 'U', 'R'}) return Eur();
        return DovizCinsi(Tur::Diger, harfler);
    }

    constexpr Tur tur() const { return tur_; }
    // "USD", "EUR" or the three letters.
    std::string kod() const { return std::string(harfler_.data(), harfler_.size()); }

    friend constexpr bool operator==(const DovizCinsi&, const DovizCinsi&) = default;

private:
    constexpr DovizCinsi(Tur t, std::array<char, 3> h) : tur_(t), harfler_(h) {}
    Tur tur_;
    std::array<char, 3> harfler_;
};

namespace doviz {

// Trims, upper-cases (generic Unicode mapping); "TRY" and "TL" give `TlDovizDegil`, three
// letters A-Z a currency, anything else `DovizCinsiGecersiz`.
Sonuc<DovizCinsi, DovizHatasi> doviz_cinsi_ayristir(std::string_view metin);

// "USD", "EUR" or the three letters.
std::string doviz_kodu(const DovizCinsi& cins);

// Reads a rate as people write it: with a comma, the comma is the decimal mark and full stops
// group thousands ("1.234,56"); without one, a full stop is the decimal mark ("38.5"). At most
// six decimals; no sign, no inner blanks. Zero, an empty text and values beyond 64 bits give
// `KurGecersiz`.
Sonuc<Kur, DovizHatasi> kur_ayristir(std::string_view metin);

// The last business day (Monday-Friday, not in `tatiller`) strictly before `tarih`, looking at
// most 30 days back: `Tarih`(`Gecersiz`) when the search steps before 1 January 1990,
// `KurBulunamadi` when none of the 30 days is a business day.
Sonuc<Tarih, DovizHatasi> onceki_is_gunu(const Tarih& tarih, const std::vector<Tarih>& tatiller);

}  // namespace doviz
}  // namespace tolva::domain

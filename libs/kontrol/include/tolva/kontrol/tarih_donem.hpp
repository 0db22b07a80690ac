#pragma once
// Reading and printing the periods, dates, declaration kinds and firm keys of the compliance
// checks. Every error is a Turkish text whose placeholder holds the input exactly as given.
#include <cstdint>
#include <string>
#include <string_view>

#include "tolva/kontrol/kontrol.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::kontrol::tarih_donem {

// A period: the month 1..12 for monthly kinds, the quarter 1..4 for `gecici`, 1 for `kurumlar`.
struct Donem {
    std::int32_t yil;
    std::uint8_t ay;
    friend bool operator==(const Donem&, const Donem&) = default;
};

// The text trimmed of white space and upper-cased by the general Unicode mapping (not the
// Turkish one): the form of firm keys in the compliance and Zirve approval tables ("ab1" ->
// "AB1", "i" -> "I").
std::string metni_kirp(std::string_view metin);

// "YYYY-AA" (one-digit months accepted, blanks around ignored).
Sonuc<Donem, std::string> donem_coz(std::string_view metin);
// The period of a calendar row: "YYYY-Qn" for `gecici`, "YYYY" for `kurumlar`, else donem_coz.
Sonuc<Donem, std::string> beyanname_donemi_coz(BeyannameTuru tur, std::string_view metin);
// Trimmed and lower-cased, then one of the six key texts.
Sonuc<BeyannameTuru, std::string> beyanname_turu_coz(std::string_view metin);
std::string_view beyanname_turu_metni(BeyannameTuru tur);
// "YYYY-AA-GG", a real date.
Sonuc<KontrolTarihi, std::string> tarih_coz(std::string_view metin);
// "YYYY-AA-GG" zero-padded (year 999 -> "0999").
std::string tarih_metni(const KontrolTarihi& t);

}  // namespace tolva::kontrol::tarih_donem

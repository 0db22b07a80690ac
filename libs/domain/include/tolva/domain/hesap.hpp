#pragma once
// Account codes of the uniform chart of accounts and a firm's chart in memory.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tolva/domain/hata.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::domain {

// An account code. `kod` is the stored form: 3 to 14 characters of 0-9, A-Z and Ç Ğ İ Ö Ş Ü,
// the first three digits and the first not 0. `gosterim` is the text the code was written with,
// absent when it would equal `kod`. Two codes are the same account when their `kod` are equal;
// `==` compares both fields, so compare `kod` where the account is what matters.
struct HesapKodu {
    std::string kod;
    std::optional<std::string> gosterim;

    friend bool operator==(const HesapKodu&, const HesapKodu&) = default;
};

// One entry of a chart of accounts.
struct HesapKaydi {
    HesapKodu hesap;
    std::string ad;

    friend bool operator==(const HesapKaydi&, const HesapKaydi&) = default;
};

// A firm's chart merged with the shared chart (firm rows win), keyed by `kod` in byte order;
// `hesaplar` empty means no chart is loaded. `gosterimler` holds the display texts of the
// display-text table, consulted only for codes `hesaplar` does not hold. Built per use by the
// store and owned by its caller.
struct HesapPlani {
    std::map<std::string, HesapKaydi> hesaplar;
    std::map<std::string, HesapKodu> gosterimler;
};

namespace hesap {

// Turkish upper case of one character: i → İ, ı → I, ç ö ü ğ ş → Ç Ö Ü Ğ Ş, a-z → A-Z; every
// other character unchanged (â and é stay as they are).
char32_t turkce_buyuk_harf(char32_t c);

// The normalised characters of a code text, unchecked (may be empty): decomposed dotted I forms
// become İ, white space and "-", ".", "/", "_" are dropped, the rest goes through
// `turkce_buyuk_harf`.
std::string kod_normalle(std::string_view metin);

// Parses a code text in any spelling ("770 08 001", "770.08.001", "770-ab", "120 çiğ").
// `Bos` when nothing is left, `CokUzun` above 14 characters, `Bicim` otherwise invalid. A code
// with a letter keeps the written form (blanks collapsed, Turkish upper case) as `gosterim`
// when it differs from `kod`; a code of digits only never gets one here.
Sonuc<HesapKodu, HesapKoduHatasi> kod_ayristir(std::string_view metin);

// Parses a code as written in a chart that people typed: like `kod_ayristir`, but the display
// text is the text itself, trimmed (and, for digits-only codes, inner blanks collapsed), not
// upper-cased; none when it equals `kod`.
Sonuc<HesapKodu, HesapKoduHatasi> hesap_kaydi_olustur(std::string_view metin);

// The display form: the code's own display text when it has one, else `kod` grouped with
// spaces ("770 08 001", "770 08 00 12", "770 0 AB").
std::string kod_gruplu_yaz(const HesapKodu& kod);

// The main account: the first three characters of the stored form.
std::string ana_hesap(const HesapKodu& kod);
std::string ana_hesap(std::string_view kod);

// A built-in code constant, parsed; a failure comes back as `KuralHatasi::HesapKodu`.
Sonuc<HesapKodu, KuralHatasi> sabit_kod(std::string_view metin);

// The code with the display text the chart has for it (its entry's, else the display-text
// table's); the code unchanged when the chart has none.
HesapKodu plandaki_gosterim(const HesapPlani& plan, const HesapKodu& kod);

}  // namespace hesap
}  // namespace tolva::domain

#pragma once
// Cash-register receipts (ÖKC fişi), POS end-of-day slips and Z reports read from the trimmed,
// non-blank lines of cleaned OCR text (`dolu_satirlar`): values after labels that OCR misreads,
// the per-rate VAT lines, the item lines, one-line descriptions and the amount checks. Pure
// functions; nothing here fails: what cannot be read is left unset.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/belge/fatura.hpp"

namespace tolva::belge::okc {

// One VAT-rate line: base and VAT of one rate.
struct OkcKdvSatiri {
    Kurus matrah = 0;
    Kurus kdv = 0;
    std::uint32_t oran = 0;  // percent
    friend bool operator==(const OkcKdvSatiri&, const OkcKdvSatiri&) = default;
};

// One item line.
struct OkcKalemi {
    std::string ad;
    std::optional<std::string> miktar;  // as printed, "2 ADT" when a unit followed the number
    std::optional<std::uint32_t> oran;  // percent
    Kurus tutar = 0;                    // VAT included
    friend bool operator==(const OkcKalemi&, const OkcKalemi&) = default;
};

// The receipt record.
struct OkcFisi {
    std::optional<Kurus> toplam;
    std::optional<Kurus> nakit;
    std::optional<Kurus> kart;
    std::vector<OkcKdvSatiri> kdv_satirlari;  // top to bottom
    std::vector<OkcKalemi> kalemler;          // top to bottom
    std::optional<std::string> satici;        // business-name line, at most 80 characters
    std::optional<std::string> tarih;         // as printed, 10 characters
    std::optional<std::string> fis_no;        // ASCII digits as printed, leading zeros kept
    std::optional<std::string> z_no;          // ASCII digits as printed
    std::optional<std::string> vkn;           // the business's tax number, check digits holding
    friend bool operator==(const OkcFisi&, const OkcFisi&) = default;
};

// The POS end-of-day record.
struct PosGunSonu {
    std::optional<Kurus> toplam;
    std::optional<Kurus> komisyon;
    std::optional<Kurus> net;
    std::optional<Kurus> nakit;
    std::optional<Kurus> kart;
    std::optional<std::string> terminal;  // ASCII letters and digits as printed
    std::optional<std::string> tarih;     // as printed
    std::optional<std::uint32_t> islem_adedi;
    friend bool operator==(const PosGunSonu&, const PosGunSonu&) = default;
};

using Etiketler = std::span<const std::string_view>;

// Whether the label window at `i` of the normal-form line matches: equal, or the same first
// character and at most one other position differing, both characters there ASCII letters;
// and the window is a whole word: no ASCII letter just before it or just after it.
bool konumda_eslesir_mi(std::string_view normal, std::size_t i, std::string_view etiket);
// Fuzzy containment of a label in a line's normal form (`domain::eslesme::kalem_normalle`),
// as whole words ("tid" is not in "limited"). The normal form holds only letters, digits and
// spaces, so "k.karti" never matches. A label word of five letters or more may stand split by
// one space, two letters or more on each side, as OCR splits a widely set word ("TOP LAM");
// this holds wherever the readers below look for a label.
bool etiket_iceriyor_mu(std::string_view normal, std::string_view etiket);

// The last positive amount of the first line, top to bottom, that carries one of the labels.
// With `bolunmusu_birlestir` (total lines) an amount OCR split with a space ("*192 ,40") is
// read as one.
std::optional<Kurus> etiketli_tutar_bul(std::span<const std::string> satirlar, Etiketler etiketler,
                                       bool bolunmusu_birlestir = false);
// The first run of ASCII digits after the label, on the first labelled line that holds one.
std::optional<std::string> etiketli_deger_bul(std::span<const std::string> satirlar, Etiketler etiketler);
// Whether a line says "Z RAPORU" (fuzzily, as the labels, whole words).
bool z_raporu_yazili_mi(std::span<const std::string> satirlar);
// Whether a line says "X RAPORU", an interim report of no fiscal value (as above).
bool x_raporu_yazili_mi(std::span<const std::string> satirlar);
// The first "GG.AA.YYYY" (with ".", "-" or "/") as printed, line by line: on each line one
// printed as such, else one whose separators OCR set apart by spaces ("05 /04/2026" is read
// "05/04/2026"). Year-first dates are not found; the date is not checked.
std::optional<std::string> tarih_bul(std::span<const std::string> satirlar);
// A word read strictly as an amount with two decimals ("*118,00", "1.234,5O"); positive only.
std::optional<Kurus> kuruslu_tutar_oku(std::string_view sozcuk);

// A digit, and only digits, "." and "," from the first digit to the last.
bool sayi_gibi_mi(std::string_view sozcuk);
// "x", "adt", "ad", "adet", "kg", "gr", "lt", "l" (by normal form).
bool birim_mi(std::string_view sozcuk);
// An ASCII letter, or an alphabetic character above U+00A9.
bool harf_mi(char32_t c);
// 0, 1, 8, 10, 18 or 20.
bool kdv_orani_gecerli_mi(std::uint32_t oran);
// Byte position of the first exact occurrence of `aranan`.
std::optional<std::size_t> metin_ara(std::string_view metin, std::string_view aranan);

// The receipt record of the lines. The receipt number is that of a receipt-number label, else
// the digits right after the word "fiş" ("FİŞ : 0042"). The tax number is 10 or 11 ASCII digits
// after "vkn", "vergi no", "vergi kimlik no", "tckn" or "vd" whose check digits hold.
//
// Where OCR bent an item's rate, the word before the item's amount (a one-character speck
// between them passed over) may name it: a legal rate today (0, 1, 10 or 20, one or two digits)
// at its end, bare or after at most two characters of any kind, which is what "%" is read as
// ("*20", "“10", "W20", "910", "9620", "310", "4001"); and an amount OCR split ("*96 ,00") is
// joined as on the total lines. These readings are taken only when every item then has a rate,
// the items of each rate add up to that rate's VAT lines and all items to the total, each
// within 2 kuruş; otherwise the items are read as printed, those without a "%" rate left
// without one.
OkcFisi fis_oku(std::span<const std::string> satirlar);
// The POS end-of-day record of the lines.
PosGunSonu pos_gun_sonu_oku(std::span<const std::string> satirlar);

// Whether the VAT lines confirm the items' rates: every item has a rate (its own, else the one
// VAT line's), the items of each rate add up to that rate's VAT lines (base + VAT), rate for
// rate, and all items to the total, each within 2 kuruş.
bool kalem_oranlari_tutuyor_mu(const OkcFisi& fis);

// "Z 12 · 1.180,00 · 1 KDV satırı".
std::string fis_ozeti_yaz(const OkcFisi& fis);
// "terminal 123 · 42 işlem · 1.000,00 · komisyon 25,00".
std::string pos_satiri_yaz(const PosGunSonu& pos);
// The first failing check's message: no or zero total, VAT lines or payments that miss the
// total by more than 2 kuruş.
std::optional<std::string> fisi_denetle(const OkcFisi& fis);
// Sum of the items' amounts; an amount that would overflow the sum or make it negative is
// left out.
Kurus kalem_toplami(std::span<const OkcKalemi> kalemler);
// The amount-error text of an overflow (`tasma`) or of a negative result.
std::string tutar_hatasi(bool tasma);

}  // namespace tolva::belge::okc

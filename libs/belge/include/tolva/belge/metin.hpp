#pragma once
// Invoice fields from unstructured text (PDF text layers, OCR): label search that tolerates
// Turkish letters, letter-for-letter misreads and digits read as letters, OCR digit repair,
// amounts and dates. Pure functions; invalid UTF-8 is read as U+FFFD.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/belge/fatura.hpp"

namespace tolva::belge {

// The fields read from one text.
struct MetinAlanlari {
    std::optional<Kurus> matrah;
    std::optional<Kurus> kdv;
    std::optional<Kurus> toplam;
    std::optional<std::string> fatura_no;
    std::optional<std::string> tarih;  // "YYYY-AA-GG"
    std::optional<std::string> vkn;    // 10 or 11 digits, check digits not tested
    std::size_t uzunluk = 0;           // characters of the text read
    friend bool operator==(const MetinAlanlari&, const MetinAlanlari&) = default;
};

// Invoice number, date, base, VAT, total and seller tax number found by their labels.
MetinAlanlari metinden_alanlari_oku(std::string_view metin);
// The invoice record of text fields, or none unless number, date, base and total are all
// present. `satici` is the seller text the caller chooses.
std::optional<FaturaBilgisi> metinden_fatura_kur(const MetinAlanlari& alanlar, std::string_view satici);

// The first date found in the text as "YYYY-AA-GG" (years 2000-2100), or none.
std::optional<std::string> tarih_normallestir(std::string_view metin);
// Joins label lines with their values and closes "1.234, 56" to "1.234,56".
std::string ocr_metnini_duzenle(std::string_view metin);
// Repairs letters misread for digits inside number-like runs ("1O.5OO,OO" -> "10.500,00");
// ordinary words stay.
std::string rakamlari_duzelt(std::string_view metin);
// The amount in a value text (digits repaired), or none. A percentage is never an amount: a
// number after "%", a bracketed group holding "%", and a bracketed number of at most five
// characters without a decimal mark ("(9620)", OCR's "(%20)") are dropped.
std::optional<Kurus> metinden_tutar(std::string_view metin);
// Folds Turkish and a few accented letters to ASCII lower case, one character for one.
std::string ascii_katla(std::string_view metin);
// Reads 0 as o, 1 and "|" as i, 5 as s and 8 as b (for label search).
std::string rakamlari_harfe_cevir(std::string_view metin);

// Up to 64 values that follow the label in the text (see the label search above).
std::vector<std::string> etiket_degerleri(std::string_view metin, std::string_view etiket);
// The label's first value, or with `son` its last one.
std::optional<std::string> etiket_degeri(std::string_view metin, std::string_view etiket, bool son = false);
// The label's first value read as an amount.
std::optional<Kurus> etiket_tutari(std::string_view metin, std::string_view etiket);
// Every value of the label that reads as an amount, in order.
std::vector<Kurus> etiket_tutarlari(std::string_view metin, std::string_view etiket);

// The first word of a line that looks like an amount (digits with "." or ","), as text.
std::optional<std::string> tutar_sozcugu_bul(std::string_view satir);
// The amount of the first word of a line that reads as an amount above zero.
std::optional<Kurus> pozitif_tutar_bul(std::string_view satir);
// The text's lines, trimmed, blank ones left out.
std::vector<std::string> dolu_satirlar(std::string_view metin);

// Digit-like: ASCII digits and "OoQIl|iSsBeE".
bool rakamsi_mi(char32_t c);
// Neither an ASCII digit nor one of the confusable letters "OoQIl|iSsB".
bool rakamsi_degil(char32_t c);
// ".", "-", ":", ",", ";" and white space.
bool ayrac_mi(char32_t c);

// Names the statement readers use for the same operations.
inline std::string baslik_normali(std::string_view metin) { return ascii_katla(metin); }
inline std::string rakam_onar(std::string_view metin) { return rakamlari_duzelt(metin); }

}  // namespace tolva::belge

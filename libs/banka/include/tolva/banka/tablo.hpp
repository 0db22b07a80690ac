#pragma once
// Statement sheets exported from online banking: an XLSX workbook or a CSV text becomes rows
// of cell texts, the header row is found by keywords, the columns date, description, amount,
// debit and credit by name lists, and every later row gives at most one movement. Sheets carry
// no account number, balance or period; a currency only when they name one.
#include <string>
#include <string_view>

#include "tolva/banka/ekstre.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::banka {

// Reads a sheet by its lower-cased extension: "xlsx" as a workbook (its first worksheet by
// entry name), "csv" and "txt" as delimited text decoded like statement files (";" when the
// first line that is a header row under either separator, else the first line, holds more ";"
// than ","). Only `hareketler`, the totals, `atlanan`, the mark `tablo` and, when the sheet
// names a currency, `para_birimi` and `kaynaklar` are filled; a movement's `tarih` is the date
// cell's text (a serial day 20000-80000 written DD.MM.YYYY) and its `aciklama` the description
// cell trimmed.
//
// A header holding "bakiye" or "balance" takes no amount, debit or credit role; one that is
// "B/A" or "BA", or names both "borç" and "alacak", is the sign column of the amount column.
// "B"/"Borç" is money out and "A"/"Alacak" money in, in the sign column or after the amount
// ("750,25 B", read before digit repair); another value there, or an inflow mark against a
// minus, skips the row. The currency is the word after "Döviz Cinsi", "Para Birimi" or
// "Currency" in a row above the header (or in the next cell), "(XXX)" in an amount, debit,
// credit or balance header, or the cell of a currency column; "TL" is "TRY", and a value that
// is no three-letter code is kept as written with `para_okunamadi`.
//
// A sheet without a header row or amount column gives no movements, not an error. Errors:
// "desteklenmeyen ekstre biçimi: {}", "çalışma sayfası yok", "sayfa XML: {}" and the ZIP
// reader's texts.
Sonuc<Ekstre, std::string> tablo_oku(std::string_view bayt, std::string_view uzanti);

}  // namespace tolva::banka

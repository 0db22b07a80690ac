#pragma once
// Statement sheets exported from online banking: an XLSX workbook or a CSV text becomes rows
// of cell texts, the header row is found by keywords, the columns date, description, amount,
// debit and credit by name lists, and every later row gives at most one movement. Sheets carry
// no account number, balance, period or currency.
#include <string>
#include <string_view>

#include "tolva/banka/ekstre.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::banka {

// Reads a sheet by its lower-cased extension: "xlsx" as a workbook (its first worksheet by
// entry name), "csv" and "txt" as delimited text decoded like statement files (";" when the
// first line that is a header row under either separator, else the first line, holds more ";"
// than ","). Only `hareketler`, the totals, `atlanan` and the mark `tablo` are filled;
// a movement's `tarih` is the date cell's text (a serial day 20000-80000 written DD.MM.YYYY)
// and its `aciklama` the description cell trimmed. A sheet without a header row or amount
// column gives no movements, not an error. Errors: "desteklenmeyen ekstre biçimi: {}",
// "çalışma sayfası yok", "sayfa XML: {}" and the ZIP reader's texts.
Sonuc<Ekstre, std::string> tablo_oku(std::string_view bayt, std::string_view uzanti);

}  // namespace tolva::banka

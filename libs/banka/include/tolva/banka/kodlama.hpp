#pragma once
// The text of a bank statement file.
#include <string>
#include <string_view>

namespace tolva::banka::kodlama {

// A UTF-8 byte order mark is dropped; valid UTF-8 is the text as it stands; anything else is
// decoded byte by byte as Windows-1254 (Turkish), the whole file at once, its seven unassigned
// bytes becoming U+FFFD. Always valid UTF-8.
std::string metne_cevir(std::string_view bayt);

}  // namespace tolva::banka::kodlama

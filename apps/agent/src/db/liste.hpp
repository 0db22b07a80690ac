#pragma once
// Building blocks of the list statements: conditions with their parameters, collected in
// order and bound by position to anonymous "?" placeholders. Values never enter the
// statement text; only the caller's fixed column names do.
#include <string>
#include <string_view>
#include <vector>

namespace tolva::db {

// Appends "{kolon} in (?,?,...)" with one placeholder per value and the values as text
// parameters, upper-cased by the default Unicode mapping when `buyut` is set. No values: no
// condition. `kolon` must be a fixed name of the caller's, never outside input.
void icinde_kosulu_ekle(std::vector<std::string>& kosullar, std::vector<std::string>& parametreler,
                        std::string_view kolon, const std::vector<std::string>& degerler, bool buyut);

// The conditions joined with " and "; "1 = 1" when there are none.
std::string kosullari_birlestir(const std::vector<std::string>& kosullar);

}  // namespace tolva::db

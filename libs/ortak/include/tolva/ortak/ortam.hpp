#pragma once
// Environment variables.
#include <optional>
#include <string>

namespace tolva::ortam {

// The variable's value; none when unset or when the value is not valid UTF-8.
std::optional<std::string> oku(const char* ad);

}  // namespace tolva::ortam

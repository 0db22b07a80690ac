#pragma once
// The agent's version: the one text that the status reply, update checks and the user agent
// use. It comes from the project version in CMake.
#include <string_view>

namespace tolva::ajan {

inline constexpr std::string_view kSurum = TOLVA_SURUM;

}  // namespace tolva::ajan

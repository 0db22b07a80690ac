#pragma once
// Periods in seconds from the environment (the loops, the status and the diagnostics read them).
#include <cstdint>
#include <optional>
#include <string>

namespace tolva::ajan {

// A period in seconds: unsigned decimal digits with an optional leading "+" within 64 bits;
// anything else (none included) gives `varsayilan`.
std::uint64_t periyot_coz(const std::optional<std::string>& metin, std::uint64_t varsayilan);
// The same for an environment variable (not valid Unicode counts as missing).
std::uint64_t periyot_oku(const char* degisken, std::uint64_t varsayilan);

}  // namespace tolva::ajan

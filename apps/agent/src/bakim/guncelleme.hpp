#pragma once
// Self-update: version texts and the ready packages of the update folder (the folder
// "guncelleme" beside ajan.db). A package is ready once its digest side file
// "{package}.sha256" exists beside it.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::guncelleme {

// Splits at every "." (empty pieces count); each piece is read whole as an unsigned 64-bit
// decimal number, a leading "+" allowed; any other piece is 0. "v0.5.0" gives 0, 5, 0.
std::vector<std::uint64_t> surum_parcala(std::string_view surum);

// `a` against `b` over `surum_parcala`, position by position, a missing position counting as 0.
std::strong_ordering surum_karsilastir(std::string_view a, std::string_view b);

struct HazirPaket {
    std::filesystem::path yol;  // the package file
    std::string surum;          // three dot-separated numbers taken from the name
};

// The ready package of `klasor` with the greatest version newer than the running one. A file
// counts when its extension is exactly "zip", a regular file "{name}.sha256" sits beside it and
// one "-"-separated piece of its stem (the first such, from the left) is three "."-separated
// groups of ASCII digits. Among equal versions the first listed stays. A missing or unreadable
// folder gives none; unreadable entries are skipped. Reads the file system only.
std::optional<HazirPaket> hazir_paket_bul(const std::filesystem::path& klasor);

// The file name without ".zip" of the package `hazir_paket_bul` finds ("tolva-ajan-0.5.0"),
// bytes that are not UTF-8 replaced by U+FFFD; none when no package is ready.
std::optional<std::string> hazir_surum(const std::filesystem::path& klasor);

}  // namespace tolva::guncelleme

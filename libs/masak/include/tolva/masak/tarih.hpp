#pragma once
// Strict dates of the MASAK check: "YYYY-AA-GG" only, years 1900 to 2200. A text that does not
// read is simply no date; the callers turn that into a finding or a missing-information item.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolva::masak {

// Ordered by year, then month, then day.
struct MasakTarihi {
    std::int32_t yil = 0;
    std::uint32_t ay = 0;
    std::uint32_t gun = 0;
    friend auto operator<=>(const MasakTarihi&, const MasakTarihi&) = default;
};

namespace tarih {

// A piece of exactly `genislik` ASCII digits (no sign, no blanks), or none.
std::optional<std::uint32_t> sabit_rakam_coz(std::string_view parca, std::size_t genislik);

// The trimmed text as three pieces split at "-" of 4, 2 and 2 digits forming a real date of the
// Gregorian calendar between 1900-01-01 and 2200-12-31, or none.
std::optional<MasakTarihi> tarih_coz(std::string_view metin);

// "YYYY-AA-GG", zero-padded.
std::string tarih_yaz(const MasakTarihi& t);

// Days since 1970-01-01 in the proleptic Gregorian calendar: the difference of two is the number
// of days between them.
std::int64_t gun_numarasi(const MasakTarihi& t);

}  // namespace tarih
}  // namespace tolva::masak

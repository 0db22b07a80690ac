#pragma once
// The non-deductible-expense (KKEG) kind of a learned item.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tolva::domain {

// Stored as its text: "none", "binek" (passenger car), "tekel" (tobacco and alcohol), "taksi".
enum class KkegKurali : std::uint8_t { Yok = 0, Binek = 1, Tekel = 2, Taksi = 3 };

namespace plan {

// Trimmed and lower-cased by the ordinary Unicode rules: "" and "none" give `Yok`, "binek",
// "tekel" and "taksi" their kind; any other text is invalid (none). "BİNEK" with the dotted
// capital is invalid, since ordinary lower-casing does not make it "binek".
std::optional<KkegKurali> kkeg_kurali_ayristir(std::string_view metin);

// The stored text of a kind.
std::string_view kkeg_kurali_metni(KkegKurali kural);

}  // namespace plan
}  // namespace tolva::domain

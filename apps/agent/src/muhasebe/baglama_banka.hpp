#pragma once
// Bank-statement posting: what other modules use of it.
#include <string>
#include <string_view>

namespace tolva::baglama_banka {

// The source text of an account chosen by a rule: "kural:" followed by the rule code as given.
std::string kural_kaynagi(std::string_view kod);

}  // namespace tolva::baglama_banka

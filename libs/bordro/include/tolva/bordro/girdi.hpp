#pragma once
// Reading the JSON body of the payroll voucher request into its records.
#include <string>

#include <nlohmann/json.hpp>

#include "tolva/bordro/mahsup.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::bordro {

// Strict record reading: a required key missing fails with "missing field `x`", a wrong type
// or an integer outside its width with the decoder's text; unknown keys are skipped. Only
// `kusurat`, `satir_aciklamasi`, `bicim` and `tesvik_hesaplari` take null. (Repeated keys are
// refused earlier, by the strict JSON parser.) Amount texts are not parsed here.
Sonuc<mahsup::MahsupGirdisi, std::string> mahsup_girdisi_oku(const nlohmann::json& govde);

}  // namespace tolva::bordro

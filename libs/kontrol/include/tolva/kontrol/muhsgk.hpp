#pragma once
// The report's section "muhsgk": the month's payroll against the MUH-SGK summary and the
// accrual receipt of that return.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/kontrol/girdi.hpp"
#include "tolva/kontrol/kontrol.hpp"
#include "tolva/kontrol/rapor.hpp"
#include "tolva/kontrol/tarih_donem.hpp"

namespace tolva::kontrol::muhsgk {

// The summary rows that the payroll gives: the codes 011, 012, 014 that occur, in code order,
// then 302. TutarAralikDisinda when a sum overflows.
Sonuc<std::vector<OzetSatiri>, KontrolHatasi> bordrodan_ozet(const std::vector<girdi::BordroKisiGirdisi>& bordro,
                                                           const std::vector<std::vector<Kurus>>& tutarlar);

// The section; without input it is the section with nothing to check. An unreadable amount is
// the error that ends the report. `donem` is the report's period when it has one.
Sonuc<rapor::RaporBolumu, std::string> muhsgk_bolumu(const std::optional<girdi::MuhsgkGirdisi>& girdi,
                                                     std::string_view kaynak,
                                                     const std::optional<tarih_donem::Donem>& donem);

}  // namespace tolva::kontrol::muhsgk

#pragma once
// Amount and default texts of the check inputs (sales invoices, payroll returns) and of the
// payroll lists: the labelled amount reader and the defaults of missing amount fields.
#include <string>
#include <string_view>

#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::kontrol::girdi {

// The amount through the shared amount reader, or "{alan}: tutar okunamadı ({metin})" with
// the label and the text exactly as given (the reader's own reason is not shown).
Sonuc<domain::Kurus, std::string> adli_tutar_coz(std::string_view alan, std::string_view metin);
// The amount, or 0 when the text cannot be read.
domain::Kurus tutar_kurus_veya_sifir(std::string_view metin);
// Only the ASCII digits 0 to 9 of the text, in order.
std::string yalniz_rakamlar(std::string_view metin);

// What a missing field of an input record takes.
std::string varsayilan_sifir();   // "0", for amount texts
std::string varsayilan_tip();     // "satis"
std::string varsayilan_ulke();    // "TR"
std::string varsayilan_kaynak();  // "xml"

}  // namespace tolva::kontrol::girdi

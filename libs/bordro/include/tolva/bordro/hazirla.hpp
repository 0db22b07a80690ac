#pragma once
// The payroll voucher builder: one month's payroll list in, one balanced accrual voucher per
// branch out, with the JSON reply of the voucher endpoint. Pure: touches no store, file,
// setting or clock, so several builds may run at once.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolva/bordro/mahsup.hpp"
#include "tolva/domain/fis_yapisi.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::bordro {

inline constexpr std::size_t kEnCokPersonel = 5000;

// A built voucher as the export needs it.
struct HazirFis {
    std::string fis_no;
    domain::FisOnizleme onizleme;
    std::vector<domain::FisSatiri> satirlar;  // the preview's lines in kuruş, in its order
};

struct MahsupSonucu {
    std::vector<HazirFis> fisler;  // empty unless `yanit` is "hazir"
    nlohmann::json yanit;          // `durum` "hazir", "yok" or "gecersiz"
};

// One labelled amount text; "{label}: tutar okunamadı ({text})" when it does not read.
Sonuc<domain::Kurus, std::string> tutar_alani_oku(std::string_view etiket, std::string_view metin);

// Reads every person in list order (deduction amounts, cost-centre kinds, `kanun`, the 13
// amounts); the first failure, and more than 5000 persons, is the refusal text.
Sonuc<std::vector<mahsup::Personel>, std::string> personelleri_oku(const mahsup::MahsupGirdisi& girdi);

// The whole build; `girdi.bicim` is not read. A refusal text, or the vouchers with the reply.
// Rule failures are the `gecersiz` reply, not refusals.
Sonuc<MahsupSonucu, std::string> mahsup_hazirla(const mahsup::MahsupGirdisi& girdi);

// {"durum": "gecersiz", "mesaj": mesaj}.
nlohmann::json gecersiz_yaniti(std::string_view mesaj);
// 12345 → "123.45", 5 → "0.05".
std::string kurus_metni(domain::Kurus tutar);
// "BRD-{yyyy}{mm}-S{nnn}".
std::string fis_no_olustur(std::int32_t yil, std::uint32_t ay, std::uint32_t sube_no);

}  // namespace tolva::bordro

#pragma once
// Sales VAT checks of the report's first section ("kdv1"): each invoice of the list is read into
// a check record, then tested for its arithmetic, the agreement of its type with its VAT,
// exemption and withholding, its withholding code against the legal rate of its date, the
// withholding threshold and the document it was read from.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tolva/kontrol/girdi.hpp"
#include "tolva/kontrol/kontrol.hpp"
#include "tolva/kontrol/rapor.hpp"

namespace tolva::kontrol::satis {

enum class SatisFaturaTipi : std::uint8_t { Satis = 0, Istisna, Tevkifat, Iade };
enum class FaturaKaynagi : std::uint8_t { Xml = 0, Pdf, Yok };

struct KdvSatiri {
    std::int64_t yuzde;
    Kurus matrah;
    Kurus kdv;
};

struct SatisKontrolKaydi {
    std::string fatura_no;
    KontrolTarihi tarih;
    std::string alici_vkn;
    std::string alici_ulke;
    SatisFaturaTipi tipi = SatisFaturaTipi::Satis;
    Kurus matrah = 0, kdv = 0, toplam = 0, tevkifat = 0, odenecek = 0;
    std::vector<KdvSatiri> kdv_satirlari{};
    std::optional<std::uint16_t> tevkifat_ubl_kodu{};
    std::optional<std::uint8_t> tevkifat_pay_ondalik{};
    std::optional<std::string> istisna_kodu{};
    bool iptal = false;
    FaturaKaynagi kaynak = FaturaKaynagi::Xml;
};

// The check record, or the first unreadable field's message (amount, date, type or source).
Sonuc<SatisKontrolKaydi, std::string> kayit_oku(const girdi::SatisGirdisi& g);

// Appends the findings of one record; TutarAralikDisinda when an amount computation overflows.
Sonuc<void, KontrolHatasi> kaydi_denetle(const SatisKontrolKaydi& k, std::vector<KontrolBulgusu>& bulgular);

// The whole section from the list and its source ("govde" or "kayitli"); an unreadable invoice
// is the error that ends the report.
Sonuc<rapor::RaporBolumu, std::string> satis_bolumu(const std::vector<girdi::SatisGirdisi>& liste,
                                                    std::string_view kaynak);

}  // namespace tolva::kontrol::satis

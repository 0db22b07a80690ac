#pragma once
// The strict validation of one planned voucher before it goes to an ERP, and its two digests:
// `anahtar` (the send ledger's key, the preview's plan_ozeti, Logo's document number) and the
// legacy `eski_anahtar`. Pure computation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/domain/fis_yapisi.hpp"
#include "tolva/erp/hata.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::erp {

enum class Yon : std::uint8_t { Borc, Alacak };

struct ErpSatiri {
    std::string hesap;     // digit groups joined with "."
    std::string aciklama;  // as the preview has it
    std::int64_t tutar = 0;
    Yon yon = Yon::Borc;
    friend bool operator==(const ErpSatiri&, const ErpSatiri&) = default;
};

struct DogrulanmisPlan {
    std::string baslik;
    std::vector<ErpSatiri> satirlar;
    std::string fis_kimligi;
    std::string anahtar;       // 16 lower-case hex digits
    std::string eski_anahtar;  // 16 lower-case hex digits
    std::int64_t toplam = 0;
    ErpTarihi tarih;
};

}  // namespace tolva::erp

namespace tolva::erp::dogrulama {

Sonuc<DogrulanmisPlan, ErpHatasi> plani_dogrula(const domain::FisOnizleme& onizleme, std::string_view fis_kimligi);
// "12" 1200, "12.5" 1250, "12.05" 1205; no sign, spaces, grouping or second ".".
std::optional<std::int64_t> tutar_metni_ayristir(std::string_view metin);
bool rakam_mi(std::string_view metin);
void satirlari_yaz(std::string& hedef, const std::vector<ErpSatiri>& satirlar);
std::uint64_t ozet_hesapla(std::string_view metin);  // FNV-1a 64

}  // namespace tolva::erp::dogrulama

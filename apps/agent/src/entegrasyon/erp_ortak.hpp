#pragma once
// What the ERP endpoints and the send task share: the target ERP, the voucher identity text, the
// transfer label, the Mikro header numbers, the reply of an ERP failure and the recording of a
// transfer in the approval flow's transfer ledger.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"
#include "entegrasyon/kimlik_kaydi.hpp"
#include "tolva/erp/hata.hpp"
#include "tolva/erp/mikro.hpp"

namespace tolva::entegrasyon::erp {

enum class ErpSistemi : std::uint8_t { Mikro = 0, Logo = 1 };

std::string_view sistem_metni(ErpSistemi s);  // "mikro", "logo"
EntegrasyonTuru kimlik_turu(ErpSistemi s);
// "{trimmed belge_id}#{n}".
std::string fis_kimligi_metni(std::string_view belge_id, std::uint64_t n);
// "erp:mikro", "erp:logo".
std::string hedef_etiketi(ErpSistemi s);
// firma_no and sube_no of the record (0 without one), 11, 0.
::tolva::erp::mikro::MikroSabitleri mikro_sabitleri(const std::optional<AlanHaritasi>& kimlik);
int erp_hatasi_durumu(const ::tolva::erp::ErpHatasi& h);
// The shared error reply with the status of the variant, stored values masked when given.
ajan::Yanit erp_hatasi_yaniti(const ::tolva::erp::ErpHatasi& h, const std::optional<AlanHaritasi>& kimlik);
// Records the voucher's transfer (shared connection under its lock; nothing when unusable).
void erp_aktarimini_kaydet(const ajan::AjanDurumu& durum, ErpSistemi s, std::string_view belge_id, std::uint64_t fis,
                           std::string_view referans);

}  // namespace tolva::entegrasyon::erp

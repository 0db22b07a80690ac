/*
 * Keeps the preview, the send and the clearing in agreement on how an ERP is named, how a voucher
 * is identified and how a failure is answered. The functions hold no state; only
 * erp_aktarimini_kaydet writes, through the shared connection.
 */
#include "entegrasyon/erp_ortak.hpp"

#include <nlohmann/json.hpp>

#include "kimlik/sir_maske.hpp"
#include "muhasebe/fis_plani.hpp"
#include "onay/onay_akisi.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::entegrasyon::erp {

using ::tolva::erp::ErpHataTuru;

std::string_view sistem_metni(ErpSistemi s) { return s == ErpSistemi::Mikro ? "mikro" : "logo"; }

EntegrasyonTuru kimlik_turu(ErpSistemi s) { return s == ErpSistemi::Mikro ? EntegrasyonTuru::mikro : EntegrasyonTuru::logo; }

// Document " A1 " with position 2 gives "A1#2". Validation takes this text, so each caller must
// build it here.
std::string fis_kimligi_metni(std::string_view belge_id, std::uint64_t n) {
    return unicode::kirp(belge_id) + "#" + std::to_string(n);
}

std::string hedef_etiketi(ErpSistemi s) { return "erp:" + std::string(sistem_metni(s)); }

::tolva::erp::mikro::MikroSabitleri mikro_sabitleri(const std::optional<AlanHaritasi>& kimlik) {
    return {sayi_ayari(kimlik, "firma_no"), sayi_ayari(kimlik, "sube_no"), 11, 0};
}

int erp_hatasi_durumu(const ::tolva::erp::ErpHatasi& h) {
    // Faults of the voucher give 422, a missing credential field 400 and a timeout 504. Kinds not
    // listed, new ones included, fall to 502.
    switch (h.tur) {
        case ErpHataTuru::PlanSatirsiz:
        case ErpHataTuru::BilinmeyenHesap:
        case ErpHataTuru::Dengesiz:
        case ErpHataTuru::ToplamUyusmuyor:
        case ErpHataTuru::TarihGecersiz:
        case ErpHataTuru::SatirGecersiz:
        case ErpHataTuru::CalismaYiliUyusmuyor:
        case ErpHataTuru::AnahtarGecersiz: return 422;
        case ErpHataTuru::KimlikAlaniEksik: return 400;
        case ErpHataTuru::ZamanAsimi: return 504;
        default: return 502;
    }
}

ajan::Yanit erp_hatasi_yaniti(const ::tolva::erp::ErpHatasi& h, const std::optional<AlanHaritasi>& kimlik) {
    std::string metin = ::tolva::erp::gonderim_hatasi_metni(h);
    // Without a record the text goes out unmasked, so pass the credentials wherever they were
    // used.
    if (kimlik) metin = kimlik_deposu::sirlari_maskele(metin, *kimlik);
    return ajan::hata_yaniti(erp_hatasi_durumu(h), metin);
}

void erp_aktarimini_kaydet(const ajan::AjanDurumu& durum, ErpSistemi s, std::string_view belge_id, std::uint64_t fis,
                           std::string_view referans) {
    auto b = durum.db->kilitle();
    // Callers get no sign of a skipped record; the send itself is already done by then.
    if (!b) return;
    (void)onay_akisi::aktarim_kaydet(**b, belge_id, hedef_etiketi(s), onay_akisi::fis_birimi(fis), referans,
                                     ajan::planli_fis_sayisi);
}

}  // namespace tolva::entegrasyon::erp

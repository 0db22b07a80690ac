/*
 * Decides an invoice's direction from tax numbers and records the undecided case as a finding. The
 * decision itself touches no store; the lookup before it and the write after it do. The caller
 * gets the direction back only if the write, where one is needed, succeeds.
 */
#include "belge_isle/yon.hpp"

#include <fmt/format.h>

#include "belge_isle/ortak.hpp"
#include "db/belge.hpp"
#include "muhasebe/baglama_ayar.hpp"
#include "tolva/belge/bulgu.hpp"

namespace tolva::belge_isle {

FaturaYonu yon_belirle(const std::optional<std::string>& firma_vkn, const belge::FaturaBilgisi& f) {
    using T = FaturaYonu::Tur;
    if (!firma_vkn) return {T::Alis, {}};
    const std::string firma = rakamlar(*firma_vkn);
    const std::string satici = rakamlar(f.satici_vkn);
    const std::string alici = rakamlar(f.alici_vkn);
    if (satici.empty() && alici.empty()) return {T::Belirsiz, "satıcı ve alıcı VKN boş, yön belirlenemez"};
    const bool satici_firma = satici == firma, alici_firma = alici == firma;
    if (satici_firma && !alici_firma) return {T::Satis, {}};
    if (alici_firma && !satici_firma) return {T::Alis, {}};
    // Both flags are equal here, so testing one settles both. Firm 111 with seller 222 and buyer
    // 333 is neither party and blocks; 111 on both sides falls through to the non-blocking result.
    if (!satici_firma) return {T::Belirsiz, "firma ne satıcı ne alıcı, yön belirlenemez", true};
    return {T::Belirsiz, "firma hem satıcı hem alıcı, yön belirlenemez"};
}

Sonuc<FaturaYonu, std::string> fatura_yonu(db::Baglanti& b, std::string_view belge_id,
                                           const belge::FaturaBilgisi& fatura) {
    const std::string firma = db::belge_firmasi(b, belge_id).deger_veya(std::string());
    return fatura_yonunu_yaz(b, belge_id, yon_belirle(baglama_ayar::firma_vkn_oku(b, firma), fatura));
}

Sonuc<FaturaYonu, std::string> fatura_yonunu_yaz(db::Baglanti& b, std::string_view belge_id, FaturaYonu yon) {
    std::vector<BaglamaBulgusu> bulgular;
    switch (yon.tur) {
        case FaturaYonu::Tur::Satis:
            // Returns before the write below, so existing "satis" findings stay as they are.
            return yon;
        case FaturaYonu::Tur::Belirsiz:
            bulgular.push_back(
                bulgu_olustur("satis", "K-034", Onem::Uyari, yon.engeller,
                              fmt::format(fmt::runtime(kYonBulgusu), yon.neden)));
            break;
        case FaturaYonu::Tur::Alis:
            break;
    }
    // For a purchase the list is empty, and writing it is what removes a finding left by an
    // earlier undecided reading.
    if (auto r = db::bulgulari_yaz(b, belge_id, "satis", bulgular); !r) return hata(std::move(r).hata());
    return yon;
}

}  // namespace tolva::belge_isle

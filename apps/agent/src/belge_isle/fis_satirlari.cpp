/*
 * Stores a voucher's planned lines and derives the document's totals from their debit side. Lines
 * and rule ids are paired by position, then the lines, the totals and the document number are
 * written in that order, each step only if the one before it succeeded.
 */
#include "belge_isle/fis_satirlari.hpp"

#include <cstdint>

#include "db/belge.hpp"

namespace tolva::belge_isle {

PlanSatiri borc_satiri(std::string_view hesap, domain::Kurus borc, std::string_view aciklama) {
    return {std::string(hesap), std::string(aciklama), borc, 0};
}

PlanSatiri alacak_satiri(std::string_view hesap, domain::Kurus alacak, std::string_view aciklama) {
    return {std::string(hesap), std::string(aciklama), 0, alacak};
}

db::DbSonuc fis_satirlarini_kaydet(db::Baglanti& b, std::string_view belge_id, const std::vector<PlanSatiri>& satirlar,
                                   std::string_view tarih, std::string_view satici, std::string_view evrak_no,
                                   const std::vector<std::optional<std::string>>& kurallar) {
    std::vector<db::PlanliSatir> planli;
    planli.reserve(satirlar.size());
    // Summed in 128 bits so that adding 64-bit amounts cannot overflow before the range is tested
    // below.
    __int128 borc = 0;
    for (std::size_t i = 0; i < satirlar.size(); ++i) {
        const auto& s = satirlar[i];
        // `kurallar` may be shorter than `satirlar`, and is empty by default, so the index is
        // tested before the entry is touched.
        std::string kural = i < kurallar.size() && kurallar[i] ? *kurallar[i] : std::string();
        planli.push_back({s.hesap, s.aciklama, s.borc, s.alacak, std::move(kural)});
        borc += s.borc;
    }
    if (auto s = db::belge_satirlarini_yaz(b, belge_id, planli); !s) return s;
    // Held to 64 bits: a sum beyond them cannot balance anyway, and the plan refuses the lines.
    const domain::Kurus toplam = borc > INT64_MAX ? INT64_MAX : borc < INT64_MIN ? INT64_MIN : static_cast<domain::Kurus>(borc);
    if (auto s = db::belge_tutari_yaz(b, belge_id, toplam, 0, toplam, tarih, satici); !s) return s;
    return db::evrak_vergi_no_yaz(b, belge_id, evrak_no, "");
}

}  // namespace tolva::belge_isle

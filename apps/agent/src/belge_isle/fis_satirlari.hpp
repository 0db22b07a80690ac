#pragma once
// Planned voucher lines of the documents whose voucher the intake decides itself (POS
// end-of-day slips, Z reports): the line record, its two constructors and the store of a
// document's lines, totals and document number. The plan builder turns the stored lines into
// the document's one voucher.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/baglanti.hpp"
#include "tolva/domain/tutar.hpp"

namespace tolva::belge_isle {

// One planned line; the account text is stored as the setting or the chart gives it.
struct PlanSatiri {
    std::string hesap;
    std::string aciklama;
    domain::Kurus borc = 0;
    domain::Kurus alacak = 0;
    friend bool operator==(const PlanSatiri&, const PlanSatiri&) = default;
};

// One side set, the other 0; zero and negative amounts are not refused here.
PlanSatiri borc_satiri(std::string_view hesap, domain::Kurus borc, std::string_view aciklama);
PlanSatiri alacak_satiri(std::string_view hesap, domain::Kurus alacak, std::string_view aciklama);

// Replaces the document's planned lines with `satirlar` (the rule id of each line at the same
// position of `kurallar`; a missing or empty entry is none), then writes the totals
// (base = total = the sum of the debits, VAT 0, the date and seller texts) and the document
// number with an empty tax number. Opens no transaction: the first failing step ends the call
// with the store's text and the earlier steps stay written.
db::DbSonuc fis_satirlarini_kaydet(db::Baglanti& b, std::string_view belge_id, const std::vector<PlanSatiri>& satirlar,
                                   std::string_view tarih, std::string_view satici, std::string_view evrak_no,
                                   const std::vector<std::optional<std::string>>& kurallar = {});

}  // namespace tolva::belge_isle

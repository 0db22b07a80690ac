#pragma once
// A sales e-invoice of the firm: its voucher is planned at once (customer debit, revenue and
// output VAT credits). Technology-zone, export and VAT-exempt sales are planned all the same
// but carry a blocking finding, since a person must choose their revenue account.
#include <filesystem>
#include <string_view>

#include "belge_isle/isle.hpp"
#include "db/baglanti.hpp"
#include "tolva/belge/fatura.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::baglama_satis {

// Registers the invoice's keys (a duplicate ends in "Mükerrer" before anything else is
// written), checks the invoice and the account settings, plans the voucher, stores lines,
// values and findings and writes the status. Invoice findings, unparsable settings and a
// voucher that cannot be built become "Kontrol gerekli" with the reason and leave earlier
// rows as they were. Errors: the store's text of a failed write.
Sonuc<belge_isle::IslemeSonucu, std::string> satis_faturasini_isle(db::Baglanti& b, std::string_view belge_id,
                                                                   const std::filesystem::path& dosya,
                                                                   std::string_view firma,
                                                                   const belge::FaturaBilgisi& fatura);

}  // namespace tolva::baglama_satis

#pragma once
// The store side of the voucher export: which documents it selects and its export mark
// (belge_tutar.yazim_tarihi, '' while a document was never exported).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::db {

// Ids of the documents in status `durum` (exactly as given) with a total above 0, of firm
// `firma` when given (already normalised), and, with `yalniz_yeni`, never exported; oldest
// first (creation time, then id). The store's error text on failure.
Sonuc<std::vector<std::string>, std::string> disa_aktarilacak_belgeler(Baglanti& b, std::string_view durum,
                                                                       const std::optional<std::string>& firma,
                                                                       bool yalniz_yeni);

// Stamps the export mark of one document with `zaman`; a document without amounts is no
// error (nothing to mark).
DbSonuc yazim_tarihi_yaz(Baglanti& b, std::string_view belge_id, std::string_view zaman);

}  // namespace tolva::db

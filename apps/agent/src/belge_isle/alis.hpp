#pragma once
// Storage of a purchase e-invoice: items with suggested accounts and VAT, the header values,
// the duplicate keys, then the purchase rules or the invoice checks decide the status.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "belge_isle/isle.hpp"
#include "db/baglanti.hpp"
#include "tolva/belge/fatura.hpp"
#include "tolva/domain/fis_yapisi.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::belge_isle {

// Stores the invoice of document `belge_id` and writes its status, summary and log row. A
// duplicate (a key another document holds) ends in "Mükerrer" with the rows written so far
// kept. Errors: a failed status write or the purchase rules' error text. With `on` (read
// beforehand for this firm and still current) its chart and item matches are taken instead of
// reading them.
Sonuc<IslemeSonucu, std::string> alis_faturasini_kaydet(db::Baglanti& b, std::string_view belge_id,
                                                        const std::filesystem::path& dosya, std::string_view firma,
                                                        const belge::FaturaBilgisi& fatura,
                                                        const FaturaOnOkumasi* on = nullptr);

// "{fatura_no} · {tarih} · {satici} · {toplam}" and, for an invoice with lines,
// " · {eslesen}/{lines} kalem eşleşti".
std::string fatura_ozeti(const belge::FaturaBilgisi& fatura, std::size_t eslesen);

// The VAT of a line: net × the rate's per-mille value / 1000 to the nearest kuruş, halves away
// from zero; 0 when the product does not fit 64 bits.
domain::Kurus satir_kdv(domain::Kurus net, domain::KdvOrani oran);

}  // namespace tolva::belge_isle

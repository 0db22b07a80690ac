#pragma once
// Storage of an invoice read from text (a PDF text layer or OCR): it has no item lines that
// can be trusted, only number, date, seller and amounts, so it is stored as one item for the
// whole invoice with a suggested account.
#include <filesystem>
#include <string_view>

#include "belge_isle/ortak.hpp"
#include "db/baglanti.hpp"
#include "tolva/belge/fatura.hpp"

namespace tolva::belge_isle {

// Refuses an invoice whose keys ("F:{no}|{vkn}", "E:{ettn}") another document holds, else
// writes amounts, withholding, number and tax number, replaces the items by the single one
// and registers the keys last. The summary starts with `ocr_faturasi_ozeti`. Never fails: store failures become "Kontrol gerekli" with the
// store's text. Status and summary are not written; the caller writes them, and removes what
// an earlier reading of the document stored first (`onceki_okumayi_sil`).
IslemeSonucu ocr_faturasini_kaydet(db::Baglanti& b, std::string_view belge_id, const std::filesystem::path& dosya,
                                   const belge::FaturaBilgisi& fatura, std::string_view on, std::string_view son);

// The summary's base: `on`, number, date, total and `son`, the empty ones left out.
std::string ocr_faturasi_ozeti(const belge::FaturaBilgisi& fatura, std::string_view on, std::string_view son);

// The single item's text: "Fatura VKN {vkn}", else the seller's name, else "Fatura {no}"
// (each trimmed).
std::string ocr_kalem_metni(const belge::FaturaBilgisi& fatura);

}  // namespace tolva::belge_isle

#pragma once
// The UBL-TR e-invoice reader and the small field readers it is built from. All element
// names are local names (the XML reader drops prefixes).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolva/belge/fatura.hpp"
#include "tolva/belge/xml.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::belge {

// The file's text to the invoice record, or an error text: the XML reader's messages,
// "Invoice düğümü yok (UBL değil)", "tedarikçi tarafı yok", "tutar okunamadı". Missing
// optional elements leave empty texts, 0 amounts or absent values. The currencies named by
// the amounts read as base, VAT, total and tax subtotals are compared with
// DocumentCurrencyCode (`para_tutarsizligi`); without a code, their one currency is the
// invoice's. Pure.
Sonuc<FaturaBilgisi, std::string> ubl_fatura_oku(std::string_view metin);

// Sum of `tutar` over the entries whose `kod` equals `kod` exactly; 0 for none.
Kurus vergi_toplami(const std::vector<VergiSatiri>& satirlar, std::string_view kod);
// True when a tax other than VAT is present: some entry's `kod` differs from "0015".
// False for an empty list and for VAT-only lists.
bool kdv_satiri_var_mi(const std::vector<VergiSatiri>& satirlar);
// The VAT within the invoice's tax total: its "0015" subtotals, or without any, the tax total
// less the other subtotals.
Kurus kdv_tutari(const FaturaBilgisi& f);
// The codes of the subtotals other than VAT ("0015"), trimmed, each once in order: "4080, 0059";
// "" for none.
std::string kdv_disi_kodlar(const std::vector<VergiSatiri>& satirlar);
// The taxes other than VAT an invoice carries: those codes, then "0003" when it withholds income
// tax ("4080, 0003"); "" for none.
std::string kdv_disi_vergi_kodlari(const FaturaBilgisi& f);
// A currency code as codes are compared: trimmed, ASCII letters upper-cased, "TL" read as
// "TRY"; "" for a blank code.
std::string para_birimi_normali(std::string_view kod);
// True when the code names a currency other than lira (`para_birimi_normali` neither empty
// nor "TRY").
bool dovizli_mi(std::string_view para_birimi);
// Trimmed text of the first node named `ad` in the subtree (the node itself first), or "".
std::string dugum_metni(const xml::XmlDugumu& dugum, std::string_view ad);

// Withholding amounts: the first `TaxAmount` among the children, read as kuruş; none when
// there is none or it does not read (a later one is not tried).
std::optional<Kurus> tevkifat_tutari(const xml::Cocuklar& cocuklar);
// The nodes named `WithholdingTaxTotal`, in order.
std::vector<const xml::XmlDugumu*> tevkifat_dugumleri(const xml::Cocuklar& dugumler);
// For each `WithholdingTaxTotal` among the invoice's direct children, its `tevkifat_tutari`,
// leaving out those that give nothing.
std::vector<Kurus> belge_tevkifatlari(const xml::Cocuklar& dugumler);
// The same over each line's direct children, lines in document order.
std::vector<Kurus> satir_tevkifatlari(const std::vector<const xml::XmlDugumu*>& satirlar);

namespace ek_alanlar {

// Trimmed text of the first `TaxTypeCode` in the subtree (the node itself first), or "".
std::string vergi_turu_kodu(const xml::XmlDugumu& dugum);
// True without a `currencyID`, with a blank expected code, or when both name one currency
// (`para_birimi_normali`).
bool para_birimi_uyar_mi(const xml::Nitelikler& nitelikler,
                         std::string_view beklenen);
// The text trimmed and read as kuruş (negative amounts and three decimals refused), or none.
std::optional<Kurus> tutar_oku(std::string_view metin);
// Amount of the first sibling named `ad` whose `currencyID` is lira ("TRY" or "TL", trimmed,
// any case); none when there is no such node or its text does not read (no later node is
// tried).
std::optional<Kurus> try_tutari_bul(const xml::Cocuklar& kardesler, std::string_view ad);

}  // namespace ek_alanlar
}  // namespace tolva::belge

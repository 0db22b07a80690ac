#pragma once
// ISO 20022 bank-to-customer statements (camt.053). The XML is read by the documents' XML
// reader into a tree whose nodes are looked up by local name; node texts are used trimmed.
// Two readings of one decoded text: `oku`, one `Ekstre` with every entry of every statement,
// and `ekstreler`, one summary per `Stmt`.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/banka/ekstre.hpp"
#include "tolva/belge/xml.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::banka::camt053 {

// Run before every parse: a text without "<!DOCTYPE" comes back unchanged; a DTD that declares
// an entity anywhere is refused with "DTD varlık tanımı desteklenmiyor"; otherwise the
// declaration up to its first ">" is cut out, and without that ">" the error is
// "DOCTYPE kapanmıyor".
Sonuc<std::string, std::string> dtd_denetle(std::string_view metin);

// Follows `yol` through direct children; the trimmed text reached, none when a step is missing
// or the text is empty.
std::optional<std::string> yol_metni(const belge::xml::XmlDugumu& dugum, std::initializer_list<std::string_view> yol);

// `Acct/Id/IBAN`, else `Acct/Id/Othr/Id`.
std::optional<std::string> hesap_no_oku(const belge::xml::XmlDugumu& stmt);

// One `Ntry`: booked status (none, "BOOK" in any case, or an empty `Sts`), direction from
// `CdtDbtInd`, the first readable of BookgDt/Dt, BookgDt/DtTm, ValDt/Dt, ValDt/DtTm, the text
// from each `TxDtls` (counterparty name and remittance, parts joined by "; ") or else
// `AddtlNtryInf`, "İPTAL: " before a reversal's text, `Amt` with the decimal point only.
// A pending entry (status "PDNG") is not taken and counts in `bekleyen` only; any other
// unbooked entry and an undirected one count in `atlanan` and `atlanan_tutar`.
void kayit_oku(const belge::xml::XmlDugumu& ntry, HareketListesi& liste);

// A `Bal`: `Amt` required (negated for "DBIT"), the date from Dt/Dt or Dt/DtTm.
std::optional<Bakiye> bakiye_oku(const belge::xml::XmlDugumu& bal);

// Every entry of every `Stmt` in document order, the statements' account numbers, and
// `para_birimi` from the first `Acct/Ccy`, else the first `Ccy` of an `Amt`. Each movement's
// `kaynaklar` entry: its statement's account and its own `Amt` currency, else its statement's
// `Acct/Ccy`, else the first `Amt` currency of its statement. A DTD or XML error is
// `Ayristirilamadi` with its text.
Sonuc<Ekstre, BankaDosyaHatasi> oku(std::string_view metin);

// One summary per `Stmt` (even an empty one): opening from the first readable OPBD or PRCD
// balance, closing from the first readable CLBD, `donem` from FrToDt/FrDtTm and ToDtTm.
// Empty when the text cannot be parsed.
std::vector<EkstreOzeti> ekstreler(std::string_view metin);

}  // namespace tolva::banka::camt053

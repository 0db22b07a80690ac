#pragma once
// Open Financial Exchange downloads (".ofx", ".qfx"): the SGML form of OFX 1.x, whose leaf
// elements are not closed, and the XML form, through one tolerant tag reader. OFX carries no
// statement summaries.
#include <optional>
#include <string>
#include <string_view>

#include "tolva/banka/ekstre.hpp"

namespace tolva::banka::ofx {

// XML and SGML character references decoded: amp, lt, gt, quot, apos (exact case), "#x"/"#X"
// hexadecimal and "#" decimal scalar values. The ";" must fall within the twelve bytes after
// the "&" (a window ending inside a multi-byte character decodes nothing); any other "&" is
// kept as it stands.
std::string varliklari_coz(std::string_view metin);

// The first eight bytes YYYYMMDD of an OFX date-time as "YYYY-MM-DD"; time, fraction and zone
// after them are ignored.
std::optional<std::string> tarih_coz(std::string_view metin);

// One movement per `STMTTRN` closed by its end tag: `TRNAMT` with "." or "," as the decimal
// mark (its sign gives the direction; DEBIT with an amount of 0 or more, or CREDIT below 0, is
// refused), `DTPOSTED` else `DTUSER`, text "{NAME} - {MEMO}". A transaction never closed is
// refused. Account numbers from `ACCTID` and `para_birimi` from the first `CURDEF`, both
// outside transactions; each movement's `kaynaklar` entry holds the first ACCTID and CURDEF of
// its statement (STMTRS or CCSTMTRS), or the transaction's own currency: the `CURSYM` of its
// `CURRENCY` or `ORIGCURRENCY` (`para_okunamadi` without a three-letter one). Amounts are never
// converted with `CURRATE`. A "<" without a later ">" ends the reading.
Ekstre oku(std::string_view metin);

}  // namespace tolva::banka::ofx

#pragma once
// The read-only guard every statement typed by a user, and every catalogue query of the schema
// reader, passes before it is sent to Zirve.
#include <string>
#include <string_view>

#include "tolva/ortak/sonuc.hpp"

namespace tolva::zirve {

// Takes a statement; gives the statement to send (trimmed, trailing ";" run removed, case
// kept) or one of the refusal texts "noktalı virgülle ayrılmış çoklu ifade reddedildi",
// "yalnız select/with sorguları çalıştırılabilir", "yazma/yonetim ifadesi içeren sorgu
// reddedildi", "sorguda select bulunmuyor".
//
// Beside the substring list, a tokenizer reads the statement: string literals ('…' with '',
// N'…') and quoted names ([…] with ]], "…" with "") are skipped; a comment outside them, INTO
// as a word anywhere and the server's file readers are refused as writes.
//
// Then, with "salt okuma dışı ifade reddedildi: {}" and the word or token, what reads nothing
// but changes, locks or consumes: a token that starts like a number (a digit, "." and a digit,
// "$", "0x") but is not wholly one ("1kill" is 1 and KILL to the server); LINE SEPARATOR, NEXT
// LINE, OGHAM SPACE MARK, ZERO WIDTH SPACE and ZERO WIDTH NO-BREAK SPACE outside literals; a
// statement word at parenthesis depth 0 after the leading one (a SELECT after UNION, EXCEPT or
// INTERSECT [ALL], the main query after a CTE list, WITH before "(", TOP … WITH TIES, GROUP BY …
// WITH ROLLUP|CUBE and OFFSET … ROWS FETCH NEXT|FIRST … ROWS ONLY pass; a word that is the part
// of a name after "." is no keyword); the further statement words (WRITETEXT, SEND, RECEIVE,
// END CONVERSATION, … ; an END closing a CASE passes) at depth 0; the locking hints and
// isolation levels and NEXT VALUE FOR at any depth; and a word outside literals and quoted
// names whose compatibility form (NFKC) differs from its NFC form. Never throws.
Sonuc<std::string, std::string> salt_okuma_kapisi(std::string_view sql);

}  // namespace tolva::zirve

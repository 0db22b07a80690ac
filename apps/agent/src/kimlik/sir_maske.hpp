#pragma once
// Masking of stored secrets: the values of a credential record must never reach a reply, the
// activity log or a stored status text, in any of the forms they travel in.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tolva::kimlik_deposu {

// Every value of `alanlar` (field names play no part) replaced by "***" in `metin`: as it
// stands, JSON-escaped, form-encoded and form-encoded with "%20" for a space, longest forms
// first so that no tail of a longer value stays visible. A value of one or two characters is
// masked only where it stands as a word of its own (no word character either side). Empty
// values are skipped. Never fails.
std::string sirlari_maskele(std::string_view metin, const std::map<std::string, std::string>& alanlar);

// A Unicode letter or number, or "_"; no character (the start or end of a text) is not.
bool kelime_karakteri_mi(std::optional<char32_t> karakter);

}  // namespace tolva::kimlik_deposu

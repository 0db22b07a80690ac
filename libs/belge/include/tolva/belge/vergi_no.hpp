#pragma once
// Turkish tax numbers: the 10-digit VKN of a company and the 11-digit TCKN of a person.
#include <string_view>

namespace tolva::belge {

// True when the text, trimmed, is ASCII digits only and a VKN or TCKN whose check digits hold.
bool vergi_no_gecerli(std::string_view metin);

}  // namespace tolva::belge

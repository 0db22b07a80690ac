#pragma once
// Base64 (RFC 4648) with strict decoding.
#include <optional>
#include <string>
#include <string_view>

namespace tolva::base64 {

std::string kodla(std::string_view bayt);       // standard alphabet, with padding
std::string url_kodla(std::string_view bayt);   // url-safe alphabet, no padding

// Strict: standard alphabet, length a multiple of 4, canonical padding (unused bits zero),
// no white space. None on any deviation.
std::optional<std::string> coz(std::string_view metin);
// Url-safe alphabet, padding optional but canonical when present; unused bits must be zero.
std::optional<std::string> url_coz(std::string_view metin);

}  // namespace tolva::base64

#pragma once
// Downloaded documents: lenient Base64 and the way from the bytes (XML or a ZIP holding it) to
// the XML text the fetch stores.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tolva/eentegrator/http.hpp"

namespace tolva::eentegrator::icerik {

inline constexpr std::size_t kAzamiBelge = 5'242'880;  // 5 MiB of XML

// Standard alphabet; tab, CR, LF and space skipped anywhere; "=" ends the data and may be left
// out; a lone final character makes the text invalid; unused low bits are ignored.
std::optional<std::string> base64_coz(std::string_view metin);

// Empty: bulunamadi; a ZIP: its first "*.xml" entry in directory order (or its only entry);
// over 5 MiB, not UTF-8 or not XML: yanit-anlasilamadi; a leading BOM is dropped.
EntegratorSonucu<std::string> icerigi_coz(std::string bayt);

}  // namespace tolva::eentegrator::icerik

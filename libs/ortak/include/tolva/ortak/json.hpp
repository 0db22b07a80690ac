#pragma once
// Strict JSON reading over nlohmann::json: duplicate members refused, integer widths checked,
// and the framework's rejection texts for typed bodies.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tolva/ortak/sonuc.hpp"

namespace tolva::json {

using Json = nlohmann::json;

// Parses a whole text. Refuses malformed JSON, trailing data and a repeated member name in any
// object ("duplicate field `x`"). The error text is the parser's message.
Sonuc<Json, std::string> kati_oku(std::string_view metin);
// Lenient: a repeated member keeps its last value.
Sonuc<Json, std::string> gevsek_oku(std::string_view metin);

// Compact UTF-8 output (non-ASCII unescaped; invalid UTF-8 replaced).
std::string yaz(const Json& j);

// Field access for typed bodies; the error texts are those the framework's 422 reply carries:
// "missing field `ad`", "invalid type: ..., expected ..." and integer range errors.
Sonuc<std::string, std::string> metin_alani(const Json& nesne, const char* ad);
Sonuc<std::optional<std::string>, std::string> secimli_metin(const Json& nesne, const char* ad);
Sonuc<std::int64_t, std::string> tam_alani(const Json& nesne, const char* ad);
Sonuc<std::optional<std::int64_t>, std::string> secimli_tam(const Json& nesne, const char* ad);
Sonuc<bool, std::string> mantik_alani(const Json& nesne, const char* ad);
Sonuc<std::optional<bool>, std::string> secimli_mantik(const Json& nesne, const char* ad);

// An integer that must fit the given width ("invalid value: integer `300`, expected u8").
Sonuc<std::int64_t, std::string> tam_aralikta(const Json& deger, std::int64_t en_az, std::int64_t en_cok,
                                              const char* tur_adi);

}  // namespace tolva::json

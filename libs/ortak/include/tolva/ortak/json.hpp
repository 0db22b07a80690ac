#pragma once
// Strict JSON reading over nlohmann::json: duplicate members refused, integer widths checked,
// and the framework's rejection texts for typed bodies.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolva/ortak/sonuc.hpp"

namespace tolva::json {

using Json = nlohmann::json;

// Why a text was refused: its syntax (malformed, trailing data, nesting deeper than 128) or a
// repeated member. The frame answers the first with 400 and the second with 422.
struct OkumaHatasi {
    enum class Tur { Sozdizimi, Yineleme };
    Tur tur;
    std::string mesaj;  // the parser's message, or "duplicate field `x`"
    friend bool operator==(const OkumaHatasi&, const OkumaHatasi&) = default;
};

// Parses a whole text. Refuses malformed JSON, trailing data, nesting deeper than 128 arrays
// and objects ("recursion limit exceeded") and a repeated member name in any object
// ("duplicate field `x`"). The error text is the parser's message.
Sonuc<Json, std::string> kati_oku(std::string_view metin);
Sonuc<Json, OkumaHatasi> kati_oku_ayrintili(std::string_view metin);
// Lenient: a repeated member keeps its last value; everything else as strict.
Sonuc<Json, std::string> gevsek_oku(std::string_view metin);
Sonuc<Json, OkumaHatasi> gevsek_oku_ayrintili(std::string_view metin);

// Compact UTF-8 output (non-ASCII unescaped; invalid UTF-8 replaced).
std::string yaz(const Json& j);

// How a decoder names a value it did not expect: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string beklenmeyen(const Json& deger);
// "invalid type: {beklenmeyen}, expected {beklenen}", e.g. expected "a string", "i64", "a boolean".
std::string tur_hatasi(const Json& deger, std::string_view beklenen);

// Field access for typed bodies; the error texts are those the framework's 422 reply carries:
// "missing field `ad`", "invalid type: ..., expected ..." and integer range errors. The optional
// forms read an absent member and null as none. A `nesne` that is not an object is a type error.
Sonuc<std::string, std::string> metin_alani(const Json& nesne, const char* ad);
Sonuc<std::optional<std::string>, std::string> secimli_metin(const Json& nesne, const char* ad);
Sonuc<std::int64_t, std::string> tam_alani(const Json& nesne, const char* ad);
Sonuc<std::optional<std::int64_t>, std::string> secimli_tam(const Json& nesne, const char* ad);
Sonuc<bool, std::string> mantik_alani(const Json& nesne, const char* ad);
Sonuc<std::optional<bool>, std::string> secimli_mantik(const Json& nesne, const char* ad);

// A list of texts, with the same texts: "invalid type: ..., expected a sequence" for a value
// that is no list, "... expected a string" for the first element that is no text.
Sonuc<std::vector<std::string>, std::string> metin_listesi(const Json& deger);
Sonuc<std::vector<std::string>, std::string> metin_listesi_alani(const Json& nesne, const char* ad);
Sonuc<std::optional<std::vector<std::string>>, std::string> secimli_metin_listesi(const Json& nesne, const char* ad);

// An integer that must fit the given width ("invalid value: integer `300`, expected u8").
Sonuc<std::int64_t, std::string> tam_aralikta(const Json& deger, std::int64_t en_az, std::int64_t en_cok,
                                              const char* tur_adi);

}  // namespace tolva::json

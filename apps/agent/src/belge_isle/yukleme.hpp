#pragma once
// Phone pairing and picture upload, the parts without HTTP: the six-digit token, its check on
// each upload, the stored file name and the upload folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cerceve/durum.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::ajan {

inline constexpr std::size_t EN_BUYUK_GORUNTU = 12'582'912;  // 12 MiB
inline constexpr auto JETON_SURESI = std::chrono::minutes(30);
inline constexpr std::uint16_t JETON_YUKLEME_HAKKI = 50;

// The six digits of a version-4 UUID text read as a 128-bit big-endian number, modulo
// 1,000,000, with leading zeros.
std::string eslesme_kodu(std::string_view uuid);

// A new token: digits from a fresh random UUID, valid for 30 minutes from `simdi`, 50 uploads.
EslesmeJetonu yeni_jeton(zaman::SistemAni simdi);

// The upload's token check on the stored token (in this order): none, expired (removed), a
// different token (counted; the fifth removes it), no uploads left; otherwise one upload is
// spent. True when the upload may go on.
bool jetonla_yukle(std::optional<EslesmeJetonu>& saklanan, std::string_view gelen, zaman::SistemAni simdi);
// The part of that check that needs no body: false for none, and for an expired token (removed).
bool jeton_yasiyor_mu(std::optional<EslesmeJetonu>& saklanan, zaman::SistemAni simdi);

// "TEL_{YYYYmmdd_HHMMSS}_{rastgele}_{label}.{ext}" for a picture named `dosya_adi` on the
// phone: the stem keeps ASCII letters, digits, "_" and "-" (every other character and "." become
// "_", then leading and trailing "_" go); the label is "tolva_{stem}" or "goruntu", cut to 100
// characters so a long name never passes the file system's limit; the extension is png, webp
// or jpg (jpeg and anything else).
std::string yukleme_adi(std::string_view dosya_adi, zaman::SistemAni an, std::string_view rastgele);

// TOLVA_YUKLEME as set; else "gelen" inside the agent's folder `ajan_klasoru` (on Windows
// "gelen" in "tolva-ajan" under LOCALAPPDATA, or under the working folder without it). Read at
// each call.
std::filesystem::path yukleme_klasoru(const std::filesystem::path& ajan_klasoru);

}  // namespace tolva::ajan

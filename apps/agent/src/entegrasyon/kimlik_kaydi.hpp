#pragma once
// The credential records of the outside systems: their keys and field lists, the checks a
// record passes before it is stored, the save and delete jobs, and the accessors through which
// the fetch and the ERP clients read single fields. Module header: no HTTP types beyond the
// shared reply of an EntegrasyonHatasi.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cerceve/entegrasyon_hatasi.hpp"
#include "cerceve/http.hpp"
#include "kimlik/kimlik_deposu.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::entegrasyon {

using kimlik_deposu::AlanHaritasi;

enum class EntegrasyonTuru : std::uint8_t { entegrator = 0, mikro = 1, logo = 2 };

std::string_view entegrasyon_turu_metni(EntegrasyonTuru tur);
// Exact, case-sensitive; otherwise bilinmeyen_entegrasyon with the first 40 characters.
Sonuc<EntegrasyonTuru, EntegrasyonHatasi> entegrasyon_turu_ayristir(std::string_view ad);

// The kind's required fields in order, and its optional ones.
std::span<const std::string_view> zorunlu_alanlar(EntegrasyonTuru tur);
std::span<const std::string_view> secimli_alanlar(EntegrasyonTuru tur);

// Every check of a PUT body, in order; the map to store (blank values dropped, `saglayici` and
// `ortam` normalised) or the first refusal.
Sonuc<AlanHaritasi, EntegrasyonHatasi> kaydi_denetle(EntegrasyonTuru tur, const nlohmann::json& govde);

// A present field through the integrator address guard; a refusal is alan_gecersiz
// "{alan}: {guard's text}".
Sonuc<void, EntegrasyonHatasi> adres_alanini_denetle(const AlanHaritasi& alanlar, std::string_view alan);

// The save and delete jobs (blocking; the store takes its own lock).
Sonuc<void, EntegrasyonHatasi> kimlik_kaydet_isi(const kimlik_deposu::KimlikDeposu& depo, EntegrasyonTuru tur,
                                                 const AlanHaritasi& alanlar);
Sonuc<bool, EntegrasyonHatasi> kimlik_sil_isi(const kimlik_deposu::KimlikDeposu& depo, EntegrasyonTuru tur);

// Accessors of a stored record.
std::optional<std::string> ayar_degeri(const AlanHaritasi& alanlar, std::string_view anahtar);
// The value when present and not empty (untrimmed), else the key as the failure.
Sonuc<std::string, std::string> zorunlu_ayar(const AlanHaritasi& alanlar, std::string_view anahtar);
// The trimmed value as a decimal integer with an optional sign; 0 otherwise.
std::int64_t sayi_ayari(const std::optional<AlanHaritasi>& alanlar, std::string_view anahtar);
// The stored value (even empty) when the key is there, else the placeholder.
std::string ayar_ya_da_yer_tutucu(const std::optional<AlanHaritasi>& alanlar, std::string_view anahtar,
                                  std::string_view yer_tutucu);

ajan::Yanit entegrasyon_hatasi_yaniti(const EntegrasyonHatasi& h);

}  // namespace tolva::entegrasyon

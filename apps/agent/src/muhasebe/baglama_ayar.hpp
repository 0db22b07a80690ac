#pragma once
// Per-firm rule settings in the table ayar under "{name}.{FIRMA}" (FIRMA trimmed and
// upper-cased by the ordinary Unicode rules): the rule set of the receipt reader, the firm's
// own tax number, and the switches of the foreign-currency and withholding rules; and the
// office-wide credit-card account. A blank stored value counts as absent; a failed read gives
// the same as an absent value. The KKEG kind of learned items is read by
// domain::plan::kkeg_kurali_ayristir.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"
#include "db/baglanti.hpp"
#include "tolva/domain/kkeg.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::baglama_ayar {

enum class KuralSeti : std::uint8_t { Eski = 0, Nuvar = 1 };

// "{ad}.{FIRMA}".
std::string anahtar(std::string_view ad, std::string_view firma);

// The stored value trimmed; none when absent, blank or unreadable.
std::optional<std::string> ayar_degeri_oku(db::Baglanti& b, std::string_view anahtar);

// "eski" or "nuvar" after trimming and lower-casing; none for anything else.
std::optional<KuralSeti> kural_seti_ayristir(std::string_view metin);
// `Nuvar` only when the firm's stored value parses as nuvar.
KuralSeti kural_seti_oku(db::Baglanti& b, std::string_view firma);
// The ASCII digits of the stored value when there are 10 or 11 of them.
std::optional<std::string> firma_vkn_oku(db::Baglanti& b, std::string_view firma);
// True when the stored value, trimmed, is exactly "acik".
bool acik_mi(db::Baglanti& b, std::string_view ad, std::string_view firma);
bool doviz_kurali_acik(db::Baglanti& b, std::string_view firma);
bool vergi_kurali_acik(db::Baglanti& b, std::string_view firma);
// Writes "acik" or "kapali"; "firma kodu boş" for a blank firm, else the store's text.
Sonuc<void, std::string> acik_kapali_yaz(db::Baglanti& b, std::string_view ad, std::string_view firma, bool acik);
// The global setting hesap_kredi_karti.
std::optional<std::string> kredi_karti_hesabi_oku(db::Baglanti& b);

// {doviz_kurali, firma, firma_vkn, kural_seti, vergi_kurali} of the firm.
nlohmann::json ayar_json(db::Baglanti& b, std::string_view firma);

// GET /api/kural-ayari/{firma}: the firm's settings (defaults for a firm without any).
ajan::Yanit kural_ayari_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);
// POST /api/kural-ayari, body {firma, kural_seti?, firma_vkn?, doviz_kurali?, vergi_kurali?}:
// stores each given member once it passes its check, in that order (a refused later member
// leaves the earlier ones stored) and answers the firm's settings; refusals are 400.
ajan::Yanit kural_ayari_kaydet_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);

}  // namespace tolva::baglama_ayar

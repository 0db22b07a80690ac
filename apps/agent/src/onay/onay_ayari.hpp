#pragma once
// Approval settings: whether transfers need approval, in general (`onay_gerekli`) or for one
// firm (`onay_gerekli.{FIRMA}`, which overrides the general key once set), and who counts as
// the approver (`onaylayan`). The transfer gate reads them through onay_gerekli_mi and
// onaylayan_adi (onay_akisi.hpp); the endpoints here show and change them for callers on this
// computer only.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cerceve/http.hpp"
#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::onay_akisi {

// Every character is a letter or a digit by Unicode's definitions, "-" or "_" (true for "").
bool kod_karakterleri_gecerli(std::string_view metin);

// None for an absent or blank firm; else the trimmed code upper-cased by the general Unicode
// rules when it has 2 to 20 valid characters; else the refusal text
// "firma kodu 2-20 karakter olmalı (harf, rakam, - ve _)".
Sonuc<std::optional<std::string>, std::string> firma_kodu_denetle(const std::optional<std::string>& firma);

// Where the effective requirement of a firm ("" for none) comes from: "firma" (its own key
// reads as "1" or "0"), "genel" (the general key does), else "varsayilan". Never fails.
std::string onay_ayari_kaynagi(db::Baglanti& b, std::string_view firma);

// A new approver name: the trimmed text when it has 2 to 60 characters, no control character
// and is not "ajan", "asistan" or "sistem" in any case; else the Turkish refusal text.
Sonuc<std::string, std::string> onaylayan_denetle(std::string_view ad);

// The settings reply for a validated firm code ("" for none):
// {"firma","genel_onay_gerekli","kaynak","onay_gerekli","onaylayan"}.
nlohmann::json onay_ayari_yaniti(db::Baglanti& b, std::string_view firma);

// Stores what is given: the requirement under the firm's key (or the general one when `firma`
// is ""), logging "onay zorunluluğu {açıldı|kapatıldı}: {firma|tüm firmalar}", then the
// approver name (already checked). Two separate statements; the store's message on failure.
Sonuc<void, std::string> onay_ayari_yaz(db::Baglanti& b, std::string_view firma, std::optional<bool> onay_gerekli,
                                        const std::optional<std::string>& onaylayan);

// GET /api/onay-ayari?firma=: the settings reply.
ajan::Yanit onay_ayari_oku_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);
// PUT /api/onay-ayari {firma?, onay_gerekli?, onaylayan?}: the settings reply after the writes,
// with "durum": "kaydedildi".
ajan::Yanit onay_ayari_yaz_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);

}  // namespace tolva::onay_akisi

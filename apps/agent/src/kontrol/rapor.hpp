#pragma once
// The compliance report: four sections (sales VAT, purchase withholding, MUH-SGK, declaration
// calendar) built from the request body, kept inputs, the agent's own documents and the
// calendar, then counted and answered as one JSON object.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/baglanti.hpp"
#include "tolva/kontrol/girdi.hpp"
#include "tolva/kontrol/kontrol.hpp"
#include "tolva/kontrol/rapor.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::kontrol_uclari {

// The error of the control endpoints: bad input (400) or an internal failure (500).
struct KontrolUcuHatasi {
    enum class Tur : std::uint8_t { Girdi, Ic };
    Tur tur;
    std::string mesaj;
    static KontrolUcuHatasi girdi(std::string m) { return {Tur::Girdi, std::move(m)}; }
    static KontrolUcuHatasi ic(std::string m) { return {Tur::Ic, std::move(m)}; }
    friend bool operator==(const KontrolUcuHatasi&, const KontrolUcuHatasi&) = default;
};

// The firm key of the calendar: trimmed and upper-cased (general mapping), not empty, at most
// 32 characters.
Sonuc<std::string, std::string> firma_kodu_dogrula(std::string_view metin);

namespace rapor {

struct RaporParametreleri {
    std::string firma;  // the firm key: trimmed and upper-cased
    std::string donem;  // the trimmed period text as given; empty: no period
    kontrol::KontrolTarihi bugun;
    std::uint8_t saat;
};

// Reads the parameters; the local date and hour come from the program's clock, read once.
Sonuc<RaporParametreleri, KontrolUcuHatasi> rapor_parametreleri_coz(std::string_view firma, std::string_view donem,
                                                                    const std::optional<std::string>& bugun,
                                                                    const std::optional<std::uint8_t>& saat);

// The purchase withholding section over the agent's documents, read on `ortak` (the report's
// read-only connection, inside its read transaction); the store's message when the document
// list fails. Of more than 20,000 listed documents the newest 20,000 are scanned and the rest
// are counted in an AJ-KDV2-02 finding.
Sonuc<kontrol::rapor::RaporBolumu, std::string> tevkifat_bolumu(db::Baglanti& ortak, std::string_view firma,
                                                               std::string_view donem);

// The report JSON without `kaydedilen_girdi`.
Sonuc<json::Json, KontrolUcuHatasi> rapor_olustur(db::Baglanti& kontrol, db::Baglanti& ortak,
                                                  const RaporParametreleri& p, const kontrol::girdi::RaporGirdisi& g);

}  // namespace rapor

// The whole report job: parameters, the control connection, a read-only connection of its own
// on the store at `db_yolu` read in one transaction for the building only (no lock of the
// shared connection is taken), then the kept inputs when asked. Blocks; run it on the
// blocking pool.
Sonuc<json::Json, KontrolUcuHatasi> rapor_hazirla(const std::filesystem::path& db_yolu,
                                                  const kontrol::girdi::RaporGirdisi& g);

}  // namespace tolva::kontrol_uclari

#pragma once
// Time texts and the clock seam.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace tolva::zaman {

using SistemAni = std::chrono::system_clock::time_point;

// The clock of the program; tests install a fake one.
class Saat {
public:
    virtual ~Saat() = default;
    virtual SistemAni simdi() const = 0;            // wall clock (UTC); the system's in 100 ns steps
    virtual std::chrono::steady_clock::time_point tekduze() const = 0;  // monotonic
};

// The process-wide clock: the system clock unless a test replaced it.
const Saat& saat();
// Replaces the process-wide clock (nullptr restores the system clock). Tests only.
void saat_degistir(std::shared_ptr<const Saat> yeni);

// RFC 3339 in UTC: "2024-03-05T08:15:02+00:00", with a fraction of 3, 6 or 9 digits only when
// the sub-second part is not zero (the fewest that show it exactly), offset always "+00:00".
std::string rfc3339(SistemAni an);
std::string simdi_rfc3339();  // rfc3339(saat().simdi())

// "2024-03-05T08:15:02Z": the form SQLite's strftime('%Y-%m-%dT%H:%M:%SZ','now') writes.
std::string utc_saniye_z(SistemAni an);

// Local-time stamps for file names and exports: "YYYYMMDD-HHMMSS".
std::string yerel_damga(SistemAni an);

// Today's date "YYYY-AA-GG" in UTC and in local time.
std::string utc_tarih(SistemAni an);
std::string yerel_tarih(SistemAni an);

// strftime forms for the other fixed stamps ("%Y-%m-%d %H:%M:%S" local, "%Y%m%d_%H%M%S" UTC, ...).
std::string utc_bicimle(SistemAni an, const char* bicim);
std::string yerel_bicimle(SistemAni an, const char* bicim);

// Reads an RFC 3339 text: date, "T", "t" or a blank, time with an optional fraction (digits past
// the ninth are dropped), then "Z", "z" or a ±hh:mm offset. False, `an` untouched, when malformed.
bool rfc3339_oku(const std::string& metin, SistemAni& an);

}  // namespace tolva::zaman

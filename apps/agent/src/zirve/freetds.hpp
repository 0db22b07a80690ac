#pragma once
// The SQL Server client on FreeTDS (db-lib). FreeTDS takes its encryption level, trust list and
// host-name check only from a configuration file, so this layer keeps one of its own: an
// owner-only folder holding a generated `freetds.conf` (no password in it) and the trust
// bundle `guven.pem` (the system roots and the certificate named by TOLVA_ZIRVE_SERTIFIKA,
// DER converted, rebuilt when the variable changes). A host or port that could change that
// file (a control character or one of [ ] = ; #) is refused before any network activity.
#include <filesystem>
#include <memory>
#include <string>

#include "cerceve/sql.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::zirve::freetds {

// Prepares the process once: creates `klasor` (0700) with the configuration (0600), sets
// FREETDSCONF and installs FreeTDS's process-wide message handlers. Call it before any other
// thread starts (setenv beside getenv in other threads is a data race). A second call does
// nothing and succeeds. The error text when the folder or file cannot be written.
Sonuc<void, std::string> hazirla(const std::filesystem::path& klasor);

// The factory; `hazirla` must have succeeded. Each connect runs in a thread of its own so
// that the deadline also covers the name lookup (FreeTDS's login time-out misses it).
std::shared_ptr<SqlFabrikasi> fabrika();

}  // namespace tolva::zirve::freetds

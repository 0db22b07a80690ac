#pragma once
// Read-only connections to the store, for readers beside the one writer.
#include <filesystem>
#include <string>

#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::db {

// Opens the store file at `yol` read-only (SQLITE_OPEN_READONLY) and sets the 5000 ms busy
// time-out before anything else. Changes nothing in the file: no journal-mode switch, no schema
// work, so it never waits for the write lock. In write-ahead mode each statement sees every
// transaction committed before it began. Any write through it fails with SQLite's "attempt to
// write a readonly database". Fails when the file is missing; nothing is left open on failure.
Sonuc<Baglanti, std::string> salt_okunur_baglan(const std::filesystem::path& yol);

}  // namespace tolva::db

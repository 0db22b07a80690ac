#pragma once
// The doors to an existing store for every connection after start-up's `ac` (db.hpp): the
// writers' and the readers'. Neither runs a schema statement; start-up has made the schema.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::db {

// How long a connection waits for a lock another connection holds before its statement fails
// with `kDepoMesgul`.
inline constexpr std::chrono::milliseconds kBeklemeSuresi{5000};

// The page cache of the connections that write much at a time: the handlers' one (start-up's
// `ac`) and the scan reader's.
inline constexpr const char* kYaziciOnbellegi = "pragma cache_size = -32768";

// Opens the existing store file at `yol` read-write: sets the wait first (`kBeklemeSuresi`,
// counted for the writers of this process as `Baglanti::bekleme_kur` says), so that a lock
// another connection holds for a moment is waited for, then write-ahead logging (copied back
// into the file every 4096 pages) and synchronous NORMAL. Runs no schema statement. Fails
// with SQLite's text when the file is missing, or `kDepoMesgul` when the wait runs out;
// nothing is left open on failure.
Sonuc<Baglanti, std::string> baglan(const std::filesystem::path& yol);

// Opens the store file at `yol` read-only (SQLITE_OPEN_READONLY) and sets the kBeklemeSuresi busy
// time-out before anything else. Changes nothing in the file: no journal-mode switch, no schema
// work, so it never waits for the write lock. In write-ahead mode each statement sees every
// transaction committed before it began. Any write through it fails with SQLite's "attempt to
// write a readonly database". Fails when the file is missing; nothing is left open on failure.
Sonuc<Baglanti, std::string> salt_okunur_baglan(const std::filesystem::path& yol);

// Moves forward after every commit that wrote to a store through a connection of this process
// opened by `ac` (db.hpp) or `baglan`, once the commit is visible to every other connection: a
// reading of the store kept from before it may be out of date. Lock-free, from any thread.
std::uint64_t yazim_sayaci();

}  // namespace tolva::db

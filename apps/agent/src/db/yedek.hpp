#pragma once
// Backups of the store: consistent copies of ajan.db in the folder `yedek` beside it, the
// newest seven kept. Names are "ajan-YYYYMMDD-HHMMSS-mmm.db" in local time, so name order is
// time order; every entry whose extension is exactly "db" counts as a backup.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::db {

// Creates the folder `klasor` (owner-only, 0700, when it is made here) below its missing
// parents; an existing folder is left as it is. Errors: the file system's text.
DbSonuc klasor_hazirla(const std::filesystem::path& klasor);

inline constexpr std::size_t kYedekSaklanan = 7;

struct YedekDosyasi {
    std::filesystem::path yol;  // full path of the new file
    std::uint64_t boyut = 0;    // bytes; 0 when the size cannot be read
};

struct SonYedek {
    std::string ad;             // file name, invalid UTF-8 replaced by U+FFFD
    std::uint64_t boyut = 0;
};

// Writes one copy with "vacuum into" from `b` into `klasor` (created with its parents; a new
// folder is owner-only, the file 0600) under "{name}.part", syncs it and the folder and only
// then renames it to its ".db" name, so a copy cut short never counts as a backup; then
// deletes the oldest backups by name until seven remain. The caller must hold `b` alone for
// the whole copy. A failed copy leaves no file of its own and the older backups untouched. Errors: "yedek klasörü: {}", "yedek alınamadı: {}",
// or the system's text when the folder cannot be listed afterwards (the new copy stays).
Sonuc<YedekDosyasi, std::string> yedekle(Baglanti& b, const std::filesystem::path& klasor);

// Start-up: copies cut short in `klasor` are cleared away. "*.db.part" files and their
// journals are removed; a ".db" beside its "-journal" (a copy cut short before copies were
// written under ".part") is renamed with its journal to "{name}.bozuk", never deleted.
struct YarimYedekler {
    std::size_t silinen = 0;     // ".part" files removed
    std::size_t ayrilan = 0;     // ".db" files renamed to ".bozuk"
};
YarimYedekler yarim_yedekleri_temizle(const std::filesystem::path& klasor);

// Moves forward each time this process has changed a backup folder (`yedekle` and
// `yarim_yedekleri_temizle`, whatever their outcome), after the change. Lock-free.
std::uint64_t yedek_sayaci();

// The backup with the greatest name in `klasor`; none when the folder is missing, unreadable
// or holds no ".db" entry. Never fails.
std::optional<SonYedek> son_yedek(const std::filesystem::path& klasor);

}  // namespace tolva::db


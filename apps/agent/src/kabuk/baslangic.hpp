#pragma once
// Start-up of the agent: console log, agent folder, store, settings, the locks of agents that
// have ended, shared state, loops, router, listener, then serving until the process is killed
// or stopped in order (SIGINT, SIGTERM), which releases this agent's firm locks.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "cerceve/durum.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {

// TOLVA_AJAN_KLASOR as it is; else LOCALAPPDATA (or ".") followed by "/tolva-ajan".
std::filesystem::path ajan_klasoru();

// The listening address: TOLVA_AJAN_ADRES as it is, else "127.0.0.1:8770".
std::string dinleme_adresi();

// How many read-only store connections the reading routes may hold at once: one per core,
// 4 to 16 (each keeps its own page cache).
std::size_t okuma_baglantisi_siniri();

// Opens the store in `klasor`, reads the Zirve settings and the scan folder, and builds the
// shared state on it (kimlik/kimlik.json with this platform's protector; nothing is touched
// on disk for it; the read-only connections open when first needed). The error is the store's
// opening text.
Sonuc<AjanDurumu, std::string> durum_kur(const std::filesystem::path& klasor);

// The whole start-up; returns the process exit code: 1 when the store cannot be opened or no
// address binds, 101 when the console log cannot be installed, 0 when serving ends (an orderly
// stop included).
// `hazirla` may change the shared state before anything runs on it (the test build of the
// agent puts its in-memory Zirve database there).
int ana_govde(const std::function<void(AjanDurumu&)>& hazirla = {});

}  // namespace tolva::ajan

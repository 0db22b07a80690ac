#pragma once
// The two read-only endpoints the web console polls: GET /api/durum (a summary of the
// agent's state) and GET /api/gunluk (the newest activity-log rows).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cerceve/http.hpp"
#include "db/baglanti.hpp"
#include "db/sayim.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {

// GET /api/durum. Takes the Zirve lock, then the folder lock, then for the counts the read-only
// connection or, when that fails, the store lock (each released before the next); 500 "kilit"
// when one is poisoned. The Zirve password is never part of the reply, only whether one is held.
Yanit durum_ucu(AjanDurumu& durum, const Istek& istek);
// The same reply on the I/O thread, or none when the read-only connection cannot give the
// counts at once or a lock is poisoned: then durum_ucu answers from the blocking pool.
std::optional<Yanit> durum_hemen(const AjanDurumu& durum, const Istek& istek);

// GET /api/gunluk: {"kayitlar":[{"mesaj","tur","zaman"}]}, the newest 100 rows first; 500
// "kilit" or the store's error text.
Yanit gunluk_ucu(AjanDurumu& durum, const Istek& istek);

}  // namespace tolva::ajan

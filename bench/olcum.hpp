#pragma once
// What the store-filling benchmarks share: stop on a failed store step, and milliseconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "db/db.hpp"

namespace tolva::bench {

using Saat = std::chrono::steady_clock;

// A benchmark whose fixture could not be written has nothing to measure.
inline void zorunlu(const db::DbSonuc& r, const char* ne) {
    if (!r) {
        std::fprintf(stderr, "%s: %s\n", ne, r.hata().c_str());
        std::exit(1);
    }
}

inline double ms(Saat::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace tolva::bench

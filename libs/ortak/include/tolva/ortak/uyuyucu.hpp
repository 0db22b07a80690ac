#pragma once
// The sleeper seam: every wait between attempts or before a download goes through one, so
// tests put in one that records the asked durations instead of sleeping them.
#include <chrono>
#include <functional>

namespace tolva {

using Uyuyucu = std::function<void(std::chrono::nanoseconds)>;

// Sleeps the calling thread for `sure`: the sleeper of the program.
void gercekten_uyu(std::chrono::nanoseconds sure);

}  // namespace tolva

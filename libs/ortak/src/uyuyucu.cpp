/*
 * Blocks the calling thread for at least the requested duration.
 */
#include "tolva/ortak/uyuyucu.hpp"

#include <thread>

namespace tolva {

void gercekten_uyu(std::chrono::nanoseconds sure) { std::this_thread::sleep_for(sure); }

}  // namespace tolva

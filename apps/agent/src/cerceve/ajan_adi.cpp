/*
 * Yields a name that differs between running processes unless the environment fixes it; process
 * 4321 gives "ajan-4321".
 */
#include "cerceve/ajan_adi.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include "tolva/ortak/ortam.hpp"

namespace tolva::ajan {

std::string ajan_adi() {
    if (auto ad = ortam::oku("TOLVA_AJAN_ADI")) return *ad;
    return fmt::format("ajan-{}", ::getpid());
}

}  // namespace tolva::ajan

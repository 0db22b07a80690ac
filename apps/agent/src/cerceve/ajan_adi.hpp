#pragma once
// The name this agent gives itself as the owner of the locks it takes.
#include <string>

namespace tolva::ajan {

// The owner name of this agent's locks: TOLVA_AJAN_ADI when set (even empty), else
// "ajan-" and the process id. Read afresh at every call.
std::string ajan_adi();

}  // namespace tolva::ajan

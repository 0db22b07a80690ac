#pragma once
// The delayed exit after the update installer has been started.

namespace tolva::ajan {

// Ends the whole process with code 0 after 1.5 s, from a detached thread; returns at once.
void gecikmeli_cikis();

}  // namespace tolva::ajan

#pragma once
// The ends of the process: the orderly release of what this agent holds, and the delayed exit
// after the update installer has been started.

namespace tolva::ajan {

struct AjanDurumu;

// At an orderly stop: deletes the firm locks held under this agent's owner name, so that the
// next start finds its firms free. A poisoned store lock or a failed delete is logged.
void kendi_kilitlerini_birak(const AjanDurumu& durum);

// Releases this agent's locks (through the published shared state), then ends the whole
// process with code 0 after 1.5 s, from a detached thread; returns at once.
void gecikmeli_cikis();

}  // namespace tolva::ajan

// Entry point of the agent: no arguments; start-up does the rest, its orderly stop included.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>

#include "kabuk/baslangic.hpp"

int main() {
    // Few malloc arenas: each of the many pool threads would otherwise get one, and the memory
    // freed after load would stay spread over them instead of going back to the system. One per
    // read-only store connection, so that reads side by side do not queue for the allocator.
    mallopt(M_ARENA_MAX, static_cast<int>(tolva::ajan::okuma_baglantisi_siniri()));
    const int kod = tolva::ajan::ana_govde();
    // Detached loops may still be running: end without tearing down static state under them.
    std::fflush(nullptr);
    std::_Exit(kod);
}

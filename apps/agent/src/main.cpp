// Entry point of the agent: no arguments, no signal handling; start-up does the rest.
#include <cstdio>
#include <cstdlib>

#include "kabuk/baslangic.hpp"

int main() {
    const int kod = tolva::ajan::ana_govde();
    // Detached loops may still be running: end without tearing down static state under them.
    std::fflush(nullptr);
    std::_Exit(kod);
}

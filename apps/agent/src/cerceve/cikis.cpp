#include "cerceve/cikis.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "cerceve/kayit.hpp"

namespace tolva::ajan {

void gecikmeli_cikis() {
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        olay().flush();
        std::_Exit(0);
    }).detach();
}

}  // namespace tolva::ajan

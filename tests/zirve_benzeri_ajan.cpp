// The test build of the agent, for the browser tests: the program itself with the in-memory
// Zirve database in its Zirve seam instead of FreeTDS. Never shipped.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "kabuk/baslangic.hpp"
#include "ortak/zirve_benzeri.hpp"

int main() {
    const int kod = tolva::ajan::ana_govde(
        [](tolva::ajan::AjanDurumu& d) { d.zirve_baglanti = std::make_shared<tolva::test::ZirveBenzeri>(); });
    std::fflush(nullptr);
    std::_Exit(kod);
}

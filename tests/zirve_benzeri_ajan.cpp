// The test build of the agent, for the browser tests: the program itself with the in-memory
// Zirve database in its Zirve seam instead of FreeTDS. Never shipped.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "kabuk/baslangic.hpp"
#include "ortak/zirve_benzeri.hpp"

namespace {

using tolva::zirve::SqlDeger;

// A small ledger to learn from and one query of the console's placeholder, with a cell that
// holds markup (the page must show it as text).
std::shared_ptr<tolva::test::ZirveBenzeri> zirve_benzeri() {
    auto z = std::make_shared<tolva::test::ZirveBenzeri>();
    for (const char* kod : {"770.01.005", "770.01.005", "770.01.005", "153"})
        z->yevmiye.push_back(tolva::test::YevmiyeSatiri{.gmkod = kod, .vergino = "1234567890"});
    for (int i = 0; i < 2; ++i) z->yevmiye.push_back(tolva::test::YevmiyeSatiri{.gmkod = "760", .vergino = "9876543217"});
    const auto bos = SqlDeger::null(tolva::zirve::SqlTuru::Metin);
    z->kaydet("select top 20 * from dbo.hesplan",
              tolva::zirve::SqlYaniti{{tolva::zirve::SqlSonucu{
                  {"Kod", "Detay"},
                  {{SqlDeger::metin_("770"), SqlDeger::metin_("Genel Yönetim Giderleri")},
                   {SqlDeger::metin_("770.01.005"), bos},
                   {SqlDeger::metin_("<b>kalın</b>"), bos}}}}});
    return z;
}

}  // namespace

int main() {
    const int kod = tolva::ajan::ana_govde([](tolva::ajan::AjanDurumu& d) { d.zirve_baglanti = zirve_benzeri(); });
    std::fflush(nullptr);
    std::_Exit(kod);
}

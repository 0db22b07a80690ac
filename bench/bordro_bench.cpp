// The payroll voucher builder on a month of 5,000 persons in 20 branches, each with two cost
// centres and a deduction. Prints the time per build; asserts nothing.
#include <chrono>
#include <cstdio>
#include <string>

#include "tolva/bordro/girdi.hpp"
#include "tolva/bordro/hazirla.hpp"

// Builds the input as JSON, reads it once into the builder's own form and then times only the
// repeated builds, so neither generating nor reading the JSON is in the figure. Input that cannot
// be read, or a build that fails, ends the run with exit code 1 and no timing.
int main() {
    using nlohmann::json;
    json subeler = json::array(), kisiler = json::array();
    for (unsigned s = 1; s <= 20; ++s) subeler.push_back({{"no", s}, {"ad", "Şube " + std::to_string(s)}});
    // One card shared by all persons and copied into each of them, so persons differ only in
    // number, name and branch.
    const json kart = {{"mek1", "770 01 01"}, {"mek2", "770 01 02"},  {"mek3", "770 01 03"}, {"mek4", "335 01"},
                       {"mek5", "360 02 002"}, {"mek6", "360 02 001"}, {"mek7", "361 01"},    {"mek8", "361 02"},
                       {"mek9", "196 01 001"}};
    for (int i = 0; i < 5000; ++i) {
        // The branch number runs from 1 to 20 as in the list above, 250 persons each. The amounts
        // fit together: 1,000.00 less 140.00, 10.00, 100.00, 7.59 and the 50.00 deduction leaves
        // the net of 692.41, and the 10 and 20 days of the cost centres make up the 30 premium
        // days. Change one and its counterparts must follow.
        kisiler.push_back({{"personel_no", std::to_string(i)},
                           {"ad_soyad", "Kişi " + std::to_string(i)},
                           {"sube_no", 1 + i % 20},
                           {"kart", kart},
                           {"brut", "1.000,00"},
                           {"isci_sgk", "140,00"},
                           {"isci_issizlik", "10,00"},
                           {"isveren_sgk", "217,50"},
                           {"isveren_issizlik", "20,00"},
                           {"gelir_vergisi", "100,00"},
                           {"damga_vergisi", "7,59"},
                           {"net", "692,41"},
                           {"kesintiler", json::array({{{"ad", "Avans"}, {"tutar", "50,00"}}})},
                           {"prim_gunu", 30},
                           {"gider_yerleri",
                            json::array({{{"tur", "genel770"}, {"gun", 10},
                                          {"hesaplar", {{"brut", "770 01 01"}, {"sgk_isveren", "770 01 02"},
                                                        {"issizlik_isveren", "770 01 03"}}}},
                                         {{"tur", "maliyet740"}, {"gun", 20},
                                          {"hesaplar", {{"brut", "740 01 01"}, {"sgk_isveren", "740 01 02"},
                                                        {"issizlik_isveren", "740 01 03"}}}}})}});
    }
    const json govde = {{"yil", 2026}, {"ay", 3}, {"subeler", subeler}, {"personeller", kisiler}};
    const auto girdi = tolva::bordro::mahsup_girdisi_oku(govde);
    if (!girdi) {
        std::fprintf(stderr, "girdi okunamadı: %s\n", girdi.hata().c_str());
        return 1;
    }
    constexpr int kTur = 10;
    std::size_t fis = 0;
    const auto bas = std::chrono::steady_clock::now();
    for (int t = 0; t < kTur; ++t) {
        // Each round builds from the same input, and the result is released at the end of the
        // round, so freeing it is timed as well.
        auto s = tolva::bordro::mahsup_hazirla(*girdi);
        if (!s) return 1;
        fis = s->fisler.size();
    }
    // The average over the rounds, not a best or a median: 250 ms for the ten builds prints as
    // 25.00.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - bas).count() / kTur;
    std::printf("mahsup_hazirla: 5000 personel, 20 şube, %zu fiş: %.2f ms/istek\n", fis, ms);
    return 0;
}

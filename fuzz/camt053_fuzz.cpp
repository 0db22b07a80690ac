// The camt.053 reader on arbitrary bytes: both readings agree and every movement is well formed.
#include <cstdint>
#include <string>
#include <string_view>

#include "banka_fuzz.hpp"
#include "tolva/banka/camt053.hpp"
#include "tolva/banka/kodlama.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
    namespace banka = tolva::banka;
    const std::string metin = banka::kodlama::metne_cevir(std::string_view(reinterpret_cast<const char*>(veri), boy));
    const auto ozetler = banka::camt053::ekstreler(metin);
    if (const auto e = banka::camt053::oku(metin)) {
        banka::fuzz::liste_denetle(*e, true);
        banka::fuzz::bolunme_denetle(*e, ozetler);
    } else {
        banka::fuzz::denetle(ozetler.empty());
    }
    return 0;
}

// The MT940 reader on arbitrary bytes: both readings agree and every movement is well formed.
#include <cstdint>
#include <string>
#include <string_view>

#include "banka_fuzz.hpp"
#include "tolva/banka/kodlama.hpp"
#include "tolva/banka/mt940.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
    namespace banka = tolva::banka;
    const std::string metin = banka::kodlama::metne_cevir(std::string_view(reinterpret_cast<const char*>(veri), boy));
    banka::fuzz::denetle(tolva::unicode::gecerli_utf8(metin));
    (void)banka::bicim_tani(metin, "ekstre.sta");
    const auto e = banka::mt940::oku(metin);
    banka::fuzz::liste_denetle(e, true);
    banka::fuzz::bolunme_denetle(e, banka::mt940::ekstreler(metin));
    return 0;
}

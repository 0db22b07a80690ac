// The OFX reader on arbitrary bytes: every movement is well formed.
#include <cstdint>
#include <string>
#include <string_view>

#include "banka_fuzz.hpp"
#include "tolva/banka/kodlama.hpp"
#include "tolva/banka/ofx.hpp"

// Decodes the bytes to text first; the checks then abort on the first broken rule.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
    namespace banka = tolva::banka;
    const std::string_view girdi(reinterpret_cast<const char*>(veri), boy);
    const std::string metin = banka::kodlama::metne_cevir(girdi);
    // `true` adds the statement-file rules: date form, totals and skip counts.
    banka::fuzz::liste_denetle(banka::ofx::oku(metin), true);
    // Takes the whole text, not single field values.
    banka::fuzz::denetle(tolva::unicode::gecerli_utf8(banka::ofx::varliklari_coz(metin)));
    return 0;
}

// The PDF text-layer reader on arbitrary bytes.
#include <cstdint>
#include <string_view>

#include "tolva/belge/pdf.hpp"

// Hands the same bytes to three readers independently and discards the results, so only a crash,
// hang or sanitizer report fails.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
    namespace pdf = tolva::belge::pdf;
    const std::string_view girdi(reinterpret_cast<const char*>(veri), boy);
    (void)pdf::metin_cikar(girdi);
    (void)pdf::sayfa_goruntuleri(girdi);
    (void)pdf::metin_dizesi_coz(girdi);
    return 0;
}

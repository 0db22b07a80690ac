// The ZIP reader on arbitrary bytes: never more than the limits allow.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tolva/belge/xlsx.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
    namespace xlsx = tolva::belge::xlsx;
    auto r = xlsx::zip_ac(std::string_view(reinterpret_cast<const char*>(veri), boy));
    if (r) {
        std::uint64_t toplam = 0;
        for (const auto& [ad, icerik] : *r) toplam += icerik.size();
        if (r->empty() || r->size() > xlsx::kAzamiGirdi || toplam > xlsx::kAzamiBoyut) std::abort();
    }
    return 0;
}

// The statement sheet reader on arbitrary bytes, as a workbook and as delimited text; run under
// a memory limit, since a small ZIP can unpack to a large worksheet.
#include <cstdint>
#include <string_view>

#include "banka_fuzz.hpp"
#include "tolva/banka/tablo.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
    namespace banka = tolva::banka;
    const std::string_view girdi(reinterpret_cast<const char*>(veri), boy);
    for (const char* uzanti : {"xlsx", "csv"})
        if (const auto e = banka::tablo_oku(girdi, uzanti)) {
            banka::fuzz::liste_denetle(*e, false);
            banka::fuzz::denetle(e->atlanan_tarih == 0 && e->atlanan_tutar == 0 && e->hesap_nolari.empty());
        }
    return 0;
}

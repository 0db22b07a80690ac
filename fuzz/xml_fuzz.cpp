// The XML reader and the UBL-TR reader on arbitrary bytes; escaped text must read back as itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tolva/belge/ubl.hpp"
#include "tolva/belge/xml.hpp"

namespace {

// Strict UTF-8, as the reader takes it without replacing anything.
bool gecerli_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so 2 bytes; a stray
        // continuation byte such as 0x80 matches nothing and gives 0.
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        // 0xC0 and 0xC1 could only spell code points below 0x80, which fit in one byte.
        if (n == 2 && b < 0xC2) return false;
        if (n == 3) {
            const auto c = static_cast<unsigned char>(s[i + 1]);
            // After 0xE0 a low second byte is an overlong form; after 0xED a high one lands in the
            // surrogates, from U+D800.
            if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c > 0x9F)) return false;
        }
        if (n == 4) {
            const auto c = static_cast<unsigned char>(s[i + 1]);
            // Bars overlong forms below U+10000 and values above U+10FFFF.
            if (b > 0xF4 || (b == 0xF0 && c < 0x90) || (b == 0xF4 && c > 0x8F)) return false;
        }
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
    const std::string_view girdi(reinterpret_cast<const char*>(veri), boy);
    namespace xml = tolva::belge::xml;
    if (auto kok = xml::ayristir(girdi)) {
        (void)xml::dugum_ara(*kok, "ID");
        (void)xml::hepsini_topla(*kok, "TaxSubtotal");
        (void)xml::cocuk_bul(kok->cocuklar, "Invoice");
        (void)xml::nitelik_oku(kok->nitelikler, "currencyID");
    }
    (void)tolva::belge::ubl_fatura_oku(girdi);

    if (gecerli_utf8(girdi)) {
        std::string beklenen;
        // XML 1.0 has no place for other control characters, so they are expected to vanish: "a",
        // 0x01, "b" must read back as "ab". A carriage return must survive as itself, not become a
        // newline.
        for (char c : girdi)
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') beklenen.push_back(c);
        auto geri = xml::ayristir("<a>" + tolva::belge::xml_metni_kacisla(girdi) + "</a>");
        if (!geri || geri->metin != beklenen) std::abort();
    }
    return 0;
}

/*
 * Converts KKEG rules to and from their lower-case keywords, so that a keyword written by one
 * function is read back as the same rule by the other.
 */
#include "tolva/domain/kkeg.hpp"

#include <string>

#include "tolva/ortak/unicode.hpp"

namespace tolva::domain::plan {

std::optional<KkegKurali> kkeg_kurali_ayristir(std::string_view metin) {
    const std::string kucuk = unicode::kucuk(unicode::kirp(metin));
    // Empty text means no rule, whereas an unknown word returns nullopt, so callers can tell the
    // two apart.
    if (kucuk.empty() || kucuk == "none") return KkegKurali::Yok;
    if (kucuk == "binek") return KkegKurali::Binek;
    if (kucuk == "tekel") return KkegKurali::Tekel;
    if (kucuk == "taksi") return KkegKurali::Taksi;
    return std::nullopt;
}

std::string_view kkeg_kurali_metni(KkegKurali kural) {
    switch (kural) {
        case KkegKurali::Binek: return "binek";
        case KkegKurali::Tekel: return "tekel";
        case KkegKurali::Taksi: return "taksi";
        case KkegKurali::Yok: break;
    }
    return "none";
}

}  // namespace tolva::domain::plan

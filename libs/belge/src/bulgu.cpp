/*
 * Builds findings and turns them into text: a severity maps to a fixed lowercase word and back,
 * and a finding is written as its rule in brackets before its message. The joined form is built
 * from the single form, so both read the same.
 */
#include "tolva/belge/bulgu.hpp"

namespace tolva::belge_isle {

std::string_view onem_metni(Onem o) {
    switch (o) {
        case Onem::Uyari: return "uyari";
        case Onem::Yuksek: return "yuksek";
        case Onem::Bilgi: break;
    }
    return "bilgi";
}

// Matching is exact and case-sensitive, and an unknown or empty word reads as Bilgi.
Onem onem_oku(std::string_view metin) {
    if (metin == "yuksek") return Onem::Yuksek;
    if (metin == "uyari") return Onem::Uyari;
    return Onem::Bilgi;
}

BaglamaBulgusu bulgu_olustur(std::string_view tur, std::string_view kural, Onem onem, bool engeller,
                             std::string_view mesaj) {
    return BaglamaBulgusu{std::string(tur), std::string(kural), onem, engeller, std::string(mesaj)};
}

std::string bulgu_metni(const BaglamaBulgusu& b) {
    if (b.kural.empty()) return b.mesaj;
    return "[" + b.kural + "] " + b.mesaj;
}

bool engelleyen_var_mi(const std::vector<BaglamaBulgusu>& bulgular) {
    for (const auto& b : bulgular)
        if (b.engeller) return true;
    return false;
}

std::optional<std::string> bulgulari_birlestir(const std::vector<BaglamaBulgusu>& bulgular) {
    // No findings give none, not an empty string.
    if (bulgular.empty()) return std::nullopt;
    std::string h;
    for (std::size_t i = 0; i < bulgular.size(); ++i) {
        if (i > 0) h += " | ";
        h += bulgu_metni(bulgular[i]);
    }
    return h;
}

}  // namespace tolva::belge_isle

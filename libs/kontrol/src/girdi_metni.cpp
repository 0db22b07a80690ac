/*
 * Turns amount texts into kuruş, either failing with the field's name or falling back to zero,
 * filters digits and supplies the defaults of missing input fields.
 */
#include "tolva/kontrol/girdi_metni.hpp"

#include <fmt/format.h>

namespace tolva::kontrol::girdi {

Sonuc<domain::Kurus, std::string> adli_tutar_coz(std::string_view alan, std::string_view metin) {
    auto t = domain::tutar::tutar_ayristir(metin);
    if (!t) return hata(fmt::format("{}: tutar okunamadı ({})", alan, metin));
    return *t;
}

// Unreadable text and a real zero give the same result; use adli_tutar_coz where they must differ.
domain::Kurus tutar_kurus_veya_sifir(std::string_view metin) {
    return domain::tutar::tutar_ayristir(metin).deger_veya(domain::Kurus{0});
}

// "12-34 5" gives "12345"; text without digits gives an empty string.
std::string yalniz_rakamlar(std::string_view metin) {
    std::string s;
    for (char c : metin)
        if (c >= '0' && c <= '9') s.push_back(c);
    return s;
}

std::string varsayilan_sifir() { return "0"; }
std::string varsayilan_tip() { return "satis"; }
std::string varsayilan_ulke() { return "TR"; }
std::string varsayilan_kaynak() { return "xml"; }

}  // namespace tolva::kontrol::girdi

#include "tolva/banka/mukerrer.hpp"

#include <utility>

#include "ic.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::banka::mukerrer {

namespace {

bool yalniz_bosluk(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto n = ic::bosluk_boyu(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::optional<HareketEslesmesi> eslesme(const TaramaHareketi& a, const TaramaHareketi& b) {
    using enum EslesmeTuru;
    const auto ga = *a.gun, gb = *b.gun;
    // Day numbers of real dates are small; the difference cannot overflow for them, and a
    // huge one is simply outside the window.
    const std::uint64_t d = ga >= gb ? static_cast<std::uint64_t>(ga) - static_cast<std::uint64_t>(gb)
                                     : static_cast<std::uint64_t>(gb) - static_cast<std::uint64_t>(ga);
    const HareketKonumu ka{a.ekstre, a.sira}, kb{b.ekstre, b.sira};
    const auto kayit = [&](EslesmeTuru tur, std::string_view kural, bool guclu) {
        return eslesme_kaydi(tur, kural, guclu, ka, kb);
    };
    const auto pencere = static_cast<std::uint64_t>(TaramaSiniri::pencere);
    const auto virman_gunu = static_cast<std::uint64_t>(TaramaSiniri::virman_gunu);

    if (a.hesap_anahtari == b.hesap_anahtari) {
        if (a.giris != b.giris) return std::nullopt;
        const bool ayni_ekstre = a.ekstre == b.ekstre;
        if (d == static_cast<std::uint64_t>(TaramaSiniri::ayni_gun)) {
            const bool ayni_metin = a.normal_metin == b.normal_metin;
            if (ayni_ekstre) {
                if (ayni_metin) return kayit(EkstredeTekrar, "B-113", false);
                return std::nullopt;
            }
            // A bank charge or an empty text says too little to tell two movements apart.
            if (ayni_metin || yalniz_bosluk(a.normal_metin) || yalniz_bosluk(b.normal_metin) || a.kategori < 2 ||
                b.kategori < 2)
                return kayit(IkiEkstredeAyni, "B-045", true);
            return kayit(IkiEkstredeAyni, "B-113", false);
        }
        if (ayni_ekstre) return std::nullopt;
        if (d <= pencere) return kayit(Benzer, "B-148", false);
        return std::nullopt;
    }

    if (a.giris == b.giris) return std::nullopt;
    const bool hesap_adi = ortak_parca_var_mi(a.aciklama, b.hesap_anahtari) ||
                           ortak_parca_var_mi(b.aciklama, a.hesap_anahtari);
    const bool virman = a.kategori == 5 || b.kategori == 5;
    if (virman) {
        if (d <= virman_gunu) return kayit(Virman, "B-012", true);
        if (d <= pencere) return kayit(GecVirman, "B-012", false);
        return std::nullopt;
    }
    if (d <= virman_gunu) return kayit(Virman, "B-012", hesap_adi);
    if (d <= pencere && hesap_adi) return kayit(GecVirman, "B-012", false);
    return std::nullopt;
}

}  // namespace

std::string anahtar_normalle(std::string_view metin) {
    std::string harfler;
    for (std::size_t i = 0; i < metin.size();) {
        const char32_t c = unicode::sonraki(metin, i);
        if (unicode::harf_rakam_mi(c)) unicode::ekle(harfler, c);
    }
    return unicode::buyuk(harfler);
}

bool ortak_parca_var_mi(std::string_view metin, std::string_view anahtar) {
    if (anahtar.size() < 10) return false;
    for (const auto p : ic::bosluk_parcalari(metin)) {
        const std::string parca = anahtar_normalle(p);
        if (parca.size() >= 10 &&
            (parca.find(anahtar) != std::string::npos || anahtar.find(parca) != std::string_view::npos))
            return true;
    }
    return false;
}

HareketEslesmesi eslesme_kaydi(EslesmeTuru tur, std::string_view kural, bool guclu, HareketKonumu a,
                               HareketKonumu b) {
    if (b < a) std::swap(a, b);
    return {tur, std::string(kural), guclu, a, b};
}

bool cift_karsilastir(TaramaDurumu& durum, std::size_t a, std::size_t b) {
    if (durum.karsilastirma >= TaramaSiniri::karsilastirma_butcesi) {
        durum.sinira_ulasti = true;
        return true;
    }
    ++durum.karsilastirma;
    const auto& ha = durum.hareketler[a];
    const auto& hb = durum.hareketler[b];
    if (ha.hesap_anahtari.empty() || hb.hesap_anahtari.empty() || !ha.gun || !hb.gun) return false;
    auto e = eslesme(ha, hb);
    if (!e) return false;
    if (durum.eslesmeler.size() >= TaramaSiniri::sonuc_siniri) {
        durum.sinira_ulasti = true;
        return true;
    }
    durum.eslesmeler.push_back(std::move(*e));
    return false;
}

}  // namespace tolva::banka::mukerrer

#include "tolva/domain/eslesme.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tolva/domain/bilinmeyen_yonetimi.hpp"
#include "tolva/domain/plan.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::domain::eslesme {
namespace {

// Turkish and a few accented letters folded to ASCII before lower-casing; 0 when not folded.
char katla(char32_t c) {
    switch (c) {
        case U'I': case U'i': case U'Î': case U'í': case U'î': case U'İ': case U'ı': return 'i';
        case U'Â': case U'à': case U'á': case U'â': case U'ä': return 'a';
        case U'Ç': case U'ç': return 'c';
        case U'Ö': case U'ö': return 'o';
        case U'Û': case U'Ü': case U'ú': case U'û': case U'ü': return 'u';
        case U'é': return 'e';
        case U'Ğ': case U'ğ': return 'g';
        case U'Ş': case U'ş': return 's';
        default: return 0;
    }
}

bool kelime_karakteri(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

constexpr std::size_t kEnFazlaKelime = 12;

}  // namespace

std::string kalem_normalle(std::string_view metin) {
    // First every character mapped (fold table, else generic lower case), then runs of
    // anything but a-z and 0-9 collapsed to one space.
    std::string eslenmis;
    eslenmis.reserve(metin.size());
    for (std::size_t i = 0; i < metin.size();) {
        const std::size_t once = i;
        const char32_t c = unicode::sonraki(metin, i);
        if (char k = katla(c)) {
            eslenmis.push_back(k);
        } else if (c < 0x80) {
            eslenmis.push_back(static_cast<char>(c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c));
        } else {
            eslenmis += unicode::kucuk(metin.substr(once, i - once));
        }
    }
    std::string s;
    s.reserve(eslenmis.size());
    bool ara = false;
    for (char c : eslenmis) {
        if (kelime_karakteri(c)) {
            if (ara && !s.empty()) s.push_back(' ');
            ara = false;
            s.push_back(c);
        } else {
            ara = true;
        }
    }
    return s;
}

namespace {

// The score of an entry against the item's words (at most the first 12), 0 to 99.
std::size_t puan_hesapla(const std::vector<std::string>& a, const SozlukKaydi& kayit) {
    const std::size_t nb = std::min(kayit.kelimeler.size(), kEnFazlaKelime);
    const auto b_bas = kayit.kelimeler.begin();
    const auto b_son = b_bas + static_cast<std::ptrdiff_t>(nb);
    std::size_t k = 0;
    for (const auto& w : a)
        if (std::find(b_bas, b_son, w) != b_son) ++k;
    const std::size_t bolen = a.size() + nb - k;  // at least nb, since k <= |A|
    const std::size_t jaccard = bolen == 0 ? 0 : k * 100 / bolen;
    const std::size_t pay = (k * 100 / a.size()) / 2;
    return std::min<std::size_t>(std::max(jaccard, pay), 99);
}

// The exact key, or the item's words for the overlap search (none: no match at all).
struct Hazirlik {
    std::optional<EslesmeSonucu> sonuc;
    std::vector<std::string> kelimeler;
};

Hazirlik hazirla(const KalemSozlugu& sozluk, std::string_view kalem) {
    const EslesmeSonucu yok{bilinmeyen_yonetimi::bilinmeyen_hesap(), 2, 0};
    const std::string anahtar = kalem_normalle(kalem);
    if (anahtar.empty()) return {yok, {}};
    if (auto k = sozluk.find(anahtar); k != sozluk.end()) return {EslesmeSonucu{k->second.hesap, 0, 100}, {}};
    std::vector<std::string> a = plan::kelimelere_ayir(anahtar);
    if (a.empty()) return {yok, {}};
    if (a.size() > kEnFazlaKelime) a.resize(kEnFazlaKelime);
    return {std::nullopt, std::move(a)};
}

// The best of the entries given in key order: ties to the larger count, then to the first.
template <class Kayitlar, class Al>
EslesmeSonucu en_iyisi(const std::vector<std::string>& a, const Kayitlar& kayitlar, Al al) {
    const SozlukKaydi* en_iyi = nullptr;
    std::size_t en_iyi_puan = 0;
    for (const auto& k : kayitlar) {
        const SozlukKaydi& kayit = al(k);
        if (kayit.kelimeler.empty()) continue;
        const std::size_t puan = puan_hesapla(a, kayit);
        if (puan < 60) continue;
        if (!en_iyi || puan > en_iyi_puan || (puan == en_iyi_puan && kayit.sayi > en_iyi->sayi)) {
            en_iyi = &kayit;
            en_iyi_puan = puan;
        }
    }
    if (!en_iyi) return {bilinmeyen_yonetimi::bilinmeyen_hesap(), 2, 0};
    return {en_iyi->hesap, 1, static_cast<std::uint8_t>(en_iyi_puan)};
}

}  // namespace

EslesmeSonucu sozlukte_esle(const KalemSozlugu& sozluk, std::string_view kalem) {
    auto h = hazirla(sozluk, kalem);
    if (h.sonuc) return *h.sonuc;
    return en_iyisi(h.kelimeler, sozluk, [](const auto& c) -> const SozlukKaydi& { return c.second; });
}

SozlukDizini::SozlukDizini(const KalemSozlugu& sozluk) : sozluk_(&sozluk) {
    sirali_.reserve(sozluk.size());
    for (const auto& kayit : sozluk) {
        const auto yer = static_cast<std::uint32_t>(sirali_.size());
        sirali_.push_back(&kayit);
        const std::size_t nb = std::min(kayit.second.kelimeler.size(), kEnFazlaKelime);
        for (std::size_t i = 0; i < nb; ++i) {
            auto& liste = kelimeler_[kayit.second.kelimeler[i]];
            if (liste.empty() || liste.back() != yer) liste.push_back(yer);  // a word twice: listed once
        }
    }
}

EslesmeSonucu SozlukDizini::esle(std::string_view kalem) const {
    auto h = hazirla(*sozluk_, kalem);
    if (h.sonuc) return *h.sonuc;
    // An entry sharing no word scores 0, so the others decide, walked in key order as the
    // whole dictionary would be. Words common to most entries make the whole walk cheaper.
    std::vector<std::uint32_t> adaylar;
    for (const auto& w : h.kelimeler)
        if (auto k = kelimeler_.find(w); k != kelimeler_.end()) {
            adaylar.insert(adaylar.end(), k->second.begin(), k->second.end());
            if (adaylar.size() > sirali_.size() / 2) return sozlukte_esle(*sozluk_, kalem);
        }
    std::sort(adaylar.begin(), adaylar.end());
    adaylar.erase(std::unique(adaylar.begin(), adaylar.end()), adaylar.end());
    return en_iyisi(h.kelimeler, adaylar, [&](std::uint32_t i) -> const SozlukKaydi& { return sirali_[i]->second; });
}

}  // namespace tolva::domain::eslesme

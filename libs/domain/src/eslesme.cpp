#include "tolva/domain/eslesme.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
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

constexpr std::size_t kEsik = 60;  // the least score of a word match

// The score of `k` item words found among an entry's `nb` counted words, for an item of `na`
// words (na > 0), 0 to 99; it grows with k.
std::size_t puan_degeri(std::size_t k, std::size_t na, std::size_t nb) {
    const std::size_t bolen = na + nb - k;  // at least nb, since k <= na
    const std::size_t jaccard = bolen == 0 ? 0 : k * 100 / bolen;
    const std::size_t pay = (k * 100 / na) / 2;
    return std::min<std::size_t>(std::max(jaccard, pay), 99);
}

// The score of an entry against the item's words (at most the first 12), 0 to 99.
std::size_t puan_hesapla(const std::vector<std::string>& a, const SozlukKaydi& kayit) {
    const std::size_t nb = std::min(kayit.kelimeler.size(), kEnFazlaKelime);
    const auto b_bas = kayit.kelimeler.begin();
    const auto b_son = b_bas + static_cast<std::ptrdiff_t>(nb);
    std::size_t k = 0;
    for (const auto& w : a)
        if (std::find(b_bas, b_son, w) != b_son) ++k;
    return puan_degeri(k, a.size(), nb);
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
        if (puan < kEsik) continue;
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

// The indexed dictionary, shared by every copy made from it.
struct SozlukDizini::Taban {
    KalemSozlugu sozluk;
    std::vector<const KalemSozlugu::value_type*> sirali;  // the entries in key order
    std::vector<std::uint8_t> boy;                         // by position: the words that count, at most 12
    // Word → positions of the entries holding it among their counted words, ordered by (boy,
    // position).
    std::unordered_map<std::string, std::vector<std::uint32_t>> kelimeler;
};

// The changes over the indexed dictionary, with the changed entries by their words.
struct SozlukDizini::Ust {
    SozlukDegisiklikleri degisiklikler;
    std::unordered_map<std::string, std::vector<const SozlukDegisiklikleri::value_type*>> kelimeler;
};

SozlukDizini::SozlukDizini(KalemSozlugu sozluk) {
    auto t = std::make_shared<Taban>();
    t->sozluk = std::move(sozluk);
    const std::size_t n = t->sozluk.size();
    t->sirali.reserve(n);
    t->boy.reserve(n);
    t->kelimeler.reserve(n);
    for (const auto& kayit : t->sozluk) {
        t->sirali.push_back(&kayit);
        t->boy.push_back(static_cast<std::uint8_t>(std::min(kayit.second.kelimeler.size(), kEnFazlaKelime)));
    }
    // Entries by their word count, then by position: each word's list comes out in that order.
    for (std::uint8_t b = 1; b <= kEnFazlaKelime; ++b)
        for (std::size_t yer = 0; yer < n; ++yer) {
            if (t->boy[yer] != b) continue;
            const auto& kelimeler = t->sirali[yer]->second.kelimeler;
            for (std::size_t i = 0; i < b; ++i) {
                auto& liste = t->kelimeler[kelimeler[i]];
                if (liste.empty() || liste.back() != yer) liste.push_back(static_cast<std::uint32_t>(yer));  // listed once
            }
        }
    taban_ = std::move(t);
}

SozlukDizini::SozlukDizini(const SozlukDizini& onceki, const SozlukDegisiklikleri& degisiklikler)
    : taban_(onceki.taban_) {
    auto u = std::make_shared<Ust>();
    if (onceki.ust_) u->degisiklikler = onceki.ust_->degisiklikler;
    for (const auto& [anahtar, kayit] : degisiklikler) u->degisiklikler.insert_or_assign(anahtar, kayit);
    for (const auto& d : u->degisiklikler) {
        if (!d.second) continue;
        const auto& kelimeler = d.second->kelimeler;
        for (std::size_t i = 0; i < std::min(kelimeler.size(), kEnFazlaKelime); ++i) {
            auto& liste = u->kelimeler[kelimeler[i]];
            if (liste.empty() || liste.back() != &d) liste.push_back(&d);
        }
    }
    ust_ = std::move(u);
}

namespace {

// The best word match so far: the highest score, then the larger count, then the first key.
struct EnIyi {
    const std::string* anahtar = nullptr;
    const SozlukKaydi* kayit = nullptr;
    std::size_t puan = 0;

    void dene(const std::string& k, const SozlukKaydi& kayit_, const std::vector<std::string>& a) {
        if (kayit_.kelimeler.empty()) return;
        const std::size_t p = puan_hesapla(a, kayit_);
        if (p < kEsik) return;
        if (!kayit || p > puan ||
            (p == puan && (kayit_.sayi > kayit->sayi || (kayit_.sayi == kayit->sayi && k < *anahtar)))) {
            anahtar = &k;
            kayit = &kayit_;
            puan = p;
        }
    }
};

}  // namespace

EslesmeSonucu SozlukDizini::esle(std::string_view kalem) const {
    const EslesmeSonucu yok{bilinmeyen_yonetimi::bilinmeyen_hesap(), 2, 0};
    const std::string anahtar = kalem_normalle(kalem);
    if (anahtar.empty()) return yok;
    const auto degisen = ust_ ? ust_->degisiklikler.find(anahtar) : SozlukDegisiklikleri::const_iterator{};
    if (ust_ && degisen != ust_->degisiklikler.end()) {
        if (degisen->second) return {degisen->second->hesap, 0, 100};
    } else if (auto k = taban_->sozluk.find(anahtar); k != taban_->sozluk.end()) {
        return {k->second.hesap, 0, 100};
    }
    std::vector<std::string> a = plan::kelimelere_ayir(anahtar);
    if (a.empty()) return yok;
    if (a.size() > kEnFazlaKelime) a.resize(kEnFazlaKelime);

    // The item's distinct words, each with how often it stands in the item.
    struct Kelime {
        const std::string* metin;
        std::size_t adet;
        const std::vector<std::uint32_t>* liste;  // null: no indexed entry holds it
    };
    std::vector<Kelime> kelimeler;
    for (const auto& w : a) {
        auto ayni = std::find_if(kelimeler.begin(), kelimeler.end(), [&](const Kelime& k) { return *k.metin == w; });
        if (ayni != kelimeler.end()) {
            ++ayni->adet;
            continue;
        }
        auto l = taban_->kelimeler.find(w);
        kelimeler.push_back({&w, 1, l == taban_->kelimeler.end() ? nullptr : &l->second});
    }

    EnIyi en_iyi;
    if (ust_)
        for (const auto& k : kelimeler)
            if (auto l = ust_->kelimeler.find(*k.metin); l != ust_->kelimeler.end())
                for (const auto* d : l->second) en_iyi.dene(d->first, *d->second, a);
    const std::size_t na = a.size();
    const std::size_t n = taban_->sirali.size();
    auto taban_kaydi = [&](std::uint32_t yer) {
        const auto& k = *taban_->sirali[yer];
        if (ust_ && ust_->degisiklikler.count(k.first)) return;  // changed or removed
        en_iyi.dene(k.first, k.second, a);
    };

    // The scores an entry can reach (k item words among its nb counted ones), highest first. At
    // each, the entries that could reach it are looked at: when one does, no other entry scores
    // higher, and every entry scoring as high was among them, ties included.
    std::vector<std::size_t> duzeyler;
    for (std::size_t nb = 1; nb <= kEnFazlaKelime; ++nb)
        for (std::size_t k = 1; k <= na; ++k)
            if (const std::size_t p = puan_degeri(k, na, nb); p >= kEsik) duzeyler.push_back(p);
    std::sort(duzeyler.begin(), duzeyler.end(), std::greater<>());
    duzeyler.erase(std::unique(duzeyler.begin(), duzeyler.end()), duzeyler.end());

    const auto& boy = taban_->boy;
    struct Aralik {
        const std::uint32_t* bas;
        const std::uint32_t* son;
        std::size_t adet;
    };
    // Per entry word count, each item word's entries of that many words, fewest first: the same
    // at every score, so made at the first score that needs them.
    std::array<std::vector<Aralik>, kEnFazlaKelime + 1> nb_araliklari;
    auto araliklari = [&](std::size_t nb) -> const std::vector<Aralik>& {
        auto& araliklar = nb_araliklari[nb];
        if (!araliklar.empty() || kelimeler.empty()) return araliklar;
        for (const auto& k : kelimeler) {
            if (!k.liste) {
                araliklar.push_back({nullptr, nullptr, k.adet});
                continue;
            }
            const auto bas = std::partition_point(k.liste->begin(), k.liste->end(),
                                                  [&](std::uint32_t y) { return boy[y] < nb; });
            const auto son = std::partition_point(bas, k.liste->end(), [&](std::uint32_t y) { return boy[y] == nb; });
            araliklar.push_back({k.liste->data() + (bas - k.liste->begin()), k.liste->data() + (son - k.liste->begin()),
                                 k.adet});
        }
        std::sort(araliklar.begin(), araliklar.end(),
                  [](const Aralik& x, const Aralik& y) { return x.son - x.bas < y.son - y.bas; });
        return araliklar;
    };
    std::vector<std::uint32_t> adaylar;
    for (const std::size_t duzey : duzeyler) {
        adaylar.clear();
        bool hepsi = false;
        for (std::size_t nb = 1; nb <= kEnFazlaKelime && !hepsi; ++nb) {
            // The least number of item words an entry of nb words must hold to reach the score:
            // an entry holding none of the rarest words, beyond what the others could still
            // give, falls short, so only those words' entries are candidates.
            std::size_t gereken = 0;
            for (std::size_t k = 1; k <= na && !gereken; ++k)
                if (puan_degeri(k, na, nb) >= duzey) gereken = k;
            if (!gereken) continue;
            std::size_t disarida = na;  // item words not yet among the chosen ones
            for (const auto& r : araliklari(nb)) {
                if (disarida < gereken) break;
                disarida -= r.adet;
                adaylar.insert(adaylar.end(), r.bas, r.son);
            }
            // Sorting most of the dictionary costs more than walking all of it.
            if (adaylar.size() > n / 2) hepsi = true;
        }
        if (hepsi) {
            for (std::uint32_t yer = 0; yer < n; ++yer) taban_kaydi(yer);
            break;
        }
        std::sort(adaylar.begin(), adaylar.end());
        adaylar.erase(std::unique(adaylar.begin(), adaylar.end()), adaylar.end());
        for (const auto yer : adaylar) taban_kaydi(yer);
        if (en_iyi.kayit && en_iyi.puan >= duzey) break;
    }
    if (!en_iyi.kayit) return yok;
    return {en_iyi.kayit->hesap, 1, static_cast<std::uint8_t>(en_iyi.puan)};
}

KalemSozlugu SozlukDizini::kayitlar() const {
    KalemSozlugu s = taban_->sozluk;
    if (ust_)
        for (const auto& [anahtar, kayit] : ust_->degisiklikler) {
            if (kayit)
                s.insert_or_assign(anahtar, *kayit);
            else
                s.erase(anahtar);
        }
    return s;
}

std::size_t SozlukDizini::degisiklik_sayisi() const { return ust_ ? ust_->degisiklikler.size() : 0; }

}  // namespace tolva::domain::eslesme

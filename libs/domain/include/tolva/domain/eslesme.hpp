#pragma once
// Item normal form and the match of an item against the learned dictionary.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tolva/domain/hesap.hpp"

namespace tolva::domain {

// One taught pair of the learned item dictionary.
struct SozlukKaydi {
    HesapKodu hesap;
    std::vector<std::string> kelimeler;  // the words of the item text (plan::kelimelere_ayir)
    std::uint32_t sayi = 0;              // how often it was taught; breaks ties
};

// The learned dictionary: item normal form → entry, in byte order of the keys.
using KalemSozlugu = std::map<std::string, SozlukKaydi>;

// Result of a dictionary match.
struct EslesmeSonucu {
    HesapKodu hesap;        // "999" without display text when nothing matched
    std::uint8_t tur = 2;   // 0 exact key, 1 word match, 2 no match
    std::uint8_t guven = 0; // 100 exact, 60-99 word match, 0 none

    friend bool operator==(const EslesmeSonucu&, const EslesmeSonucu&) = default;
};

namespace eslesme {

// The item normal form: Turkish and a few accented letters folded to ASCII, everything lower
// case, every run of characters other than a-z and 0-9 one space, no space at either end
// ("Çay (500 gr)" → "cay 500 gr"). May be empty.
std::string kalem_normalle(std::string_view metin);

// Exact normal-form key first (guven 100), else the best word overlap of 60 or more among the
// first 12 words (ties to the larger `sayi`, then to the first key), else no match.
EslesmeSonucu sozlukte_esle(const KalemSozlugu& sozluk, std::string_view kalem);

// The entries of one dictionary by the words they hold, for matching many items against it:
// `esle` gives what `sozlukte_esle` gives, looking only at the entries that share a word with
// the item. The dictionary must outlive the index and stay unchanged.
class SozlukDizini {
public:
    explicit SozlukDizini(const KalemSozlugu& sozluk);
    EslesmeSonucu esle(std::string_view kalem) const;

private:
    using Kayit = KalemSozlugu::value_type;
    const KalemSozlugu* sozluk_;
    std::vector<const Kayit*> sirali_;  // the entries in key order
    // Word → positions in `sirali_` of the entries holding it, ascending.
    std::unordered_map<std::string, std::vector<std::uint32_t>> kelimeler_;
};

}  // namespace eslesme
}  // namespace tolva::domain

#pragma once
// Item normal form and the match of an item against the learned dictionary.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// Changes put over an indexed dictionary: the entry a key now has, none for a key removed.
using SozlukDegisiklikleri = std::map<std::string, std::optional<SozlukKaydi>>;

// One dictionary indexed by the words its entries hold, for matching many items against it:
// `esle` gives what `sozlukte_esle` gives on the same entries, looking only at the entries that
// share enough words with the item to reach the word-match threshold. Copies share the index;
// nothing changes after construction, so it may be read from any thread.
class SozlukDizini {
public:
    explicit SozlukDizini(KalemSozlugu sozluk);
    // `onceki`'s entries with `degisiklikler` put over them (its own changes included), sharing
    // its index: costs the changes, not the dictionary.
    SozlukDizini(const SozlukDizini& onceki, const SozlukDegisiklikleri& degisiklikler);

    EslesmeSonucu esle(std::string_view kalem) const;

    // The entries as matched, changes applied (a copy of the whole dictionary).
    KalemSozlugu kayitlar() const;
    // How many keys the changes put over the indexed dictionary touch.
    std::size_t degisiklik_sayisi() const;

private:
    struct Taban;
    struct Ust;
    std::shared_ptr<const Taban> taban_;
    std::shared_ptr<const Ust> ust_;  // null: no changes
};

}  // namespace eslesme
}  // namespace tolva::domain

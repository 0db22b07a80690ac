#pragma once
// The account of one item, proposed from four sources in a fixed order of trust: the office's
// learned dictionary, the supplier's posting history, the shared rule library, and last the
// firm's chart of accounts, which confirms, adjusts or replaces the candidate.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "db/baglanti.hpp"
#include "tolva/domain/eslesme.hpp"
#include "tolva/domain/hesap.hpp"

namespace tolva::belge_isle {

struct KalemOnerisi {
    std::string hesap;   // account code as stored; "999" when nothing fits
    std::string kaynak;  // "sozluk", "tedarikci", "kutuphane" or "yok"
    friend bool operator==(const KalemOnerisi&, const KalemOnerisi&) = default;
};

// Never fails: a store error of the history or library step only skips that step. Without a
// supplier tax number (sales lines, bank descriptions) the history is not asked. Reads the
// store on the caller's connection; takes no lock.
KalemOnerisi kalem_hesabi_oner(db::Baglanti& b, const domain::KalemSozlugu& sozluk, const domain::HesapPlani& plan,
                               std::string_view kalem, std::string_view firma,
                               const std::optional<std::string>& satici_vkn);

// The same with the dictionary's match of the item already made (one dictionary index serving
// many items).
KalemOnerisi kalem_hesabi_oner(db::Baglanti& b, const domain::EslesmeSonucu& sozluk_eslesmesi,
                               const domain::HesapPlani& plan, std::string_view kalem, std::string_view firma,
                               const std::optional<std::string>& satici_vkn);

}  // namespace tolva::belge_isle

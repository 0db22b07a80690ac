#pragma once
// Words of an item and the check of a suggested account against the firm's chart.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolva/domain/hesap.hpp"

namespace tolva::domain {

// Result of the chart check of a suggested account.
struct HesapOnerisi {
    std::string aciklama;             // the chosen account's name, or a reason
    std::optional<HesapKodu> hesap;
    std::uint8_t tur = 3;             // 0 stands, 1 sub-account, 2 name match in chart, 3 none
    std::uint8_t guven = 0;

    friend bool operator==(const HesapOnerisi&, const HesapOnerisi&) = default;
};

namespace plan {

// The words of the item normal form that have at least two characters, in order.
std::vector<std::string> kelimelere_ayir(std::string_view metin);

// The entry whose name shares the most words with the item, with its score (1-99); the first
// one wins a tie. Nothing when the item has no words or no entry shares one.
std::optional<std::pair<HesapKaydi, std::uint8_t>> en_iyi_eslesme(
    std::string_view kalem, std::span<const HesapKaydi> kayitlar);

// Copies of the chart entries whose stored form begins with the main account of `kod`, in key
// order (the main account itself included when the chart holds it).
std::vector<HesapKaydi> alt_hesaplar(const HesapPlani& plan, std::string_view kod);

// Checks a suggestion against the chart: "999" is refused; a suggestion the chart holds, or any
// suggestion when no chart is loaded, stands; else the single sub-account of its main account,
// the best name match among several (any score), or the best name match among the chart's
// sub-accounts from score 60; else no account.
HesapOnerisi hesap_oner(const HesapPlani& plan, const std::optional<HesapKodu>& oneri,
                        std::string_view kalem);

}  // namespace plan
}  // namespace tolva::domain

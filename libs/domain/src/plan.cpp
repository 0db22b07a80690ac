/*
 * Suggests an account from the chart for an item text. `hesap_oner` tries the proposed code
 * itself, then the accounts sharing its main account, then all sub-accounts, and stops at the
 * first stage that answers. The last two stages compare the words of the item with those of the
 * account names. The closing pair of numbers in a result is the stage, 0 to 3, and a score up to
 * 100; stage 3 carries no account.
 */
#include "tolva/domain/plan.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "tolva/domain/bilinmeyen_yonetimi.hpp"
#include "tolva/domain/eslesme.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::domain::plan {
namespace {

// Chart entries that are sub-accounts (stored form longer than the main account).
std::vector<HesapKaydi> alt_hesap_kayitlari(const HesapPlani& plan) {
    std::vector<HesapKaydi> v;
    for (const auto& [kod, kayit] : plan.hesaplar)
        if (unicode::karakter_sayisi(kod) > 3) v.push_back(kayit);
    return v;
}

}  // namespace

std::vector<std::string> kelimelere_ayir(std::string_view metin) {
    const std::string normal = eslesme::kalem_normalle(metin);
    std::vector<std::string> kelimeler;
    std::size_t bas = 0;
    while (bas < normal.size()) {
        std::size_t son = normal.find(' ', bas);
        if (son == std::string::npos) son = normal.size();
        // Length is in bytes. The test drops one-byte words and also the empty pieces between
        // adjacent spaces.
        if (son - bas >= 2) kelimeler.emplace_back(normal.substr(bas, son - bas));
        bas = son + 1;
    }
    return kelimeler;
}

// Returns a copy of the best record, so the result does not depend on the lifetime of `kayitlar`.
// On equal scores the earlier record stays.
std::optional<std::pair<HesapKaydi, std::uint8_t>> en_iyi_eslesme(
    std::string_view kalem, std::span<const HesapKaydi> kayitlar) {
    const std::vector<std::string> w = kelimelere_ayir(kalem);
    if (w.empty()) return std::nullopt;
    const HesapKaydi* en_iyi = nullptr;
    std::size_t en_iyi_puan = 0;
    for (const auto& kayit : kayitlar) {
        const std::vector<std::string> e = kelimelere_ayir(kayit.ad);
        if (e.empty()) continue;
        std::size_t k = 0;
        for (const auto& x : w)
            if (std::find(e.begin(), e.end(), x) != e.end()) ++k;
        if (k == 0) continue;
        const std::size_t bolen = w.size() + e.size() - k;  // at least |E|
        // Takes the better of two ratios: shared words to all distinct words, and shared words to
        // item words. With 3 item words, 4 name words and 2 shared, that is 40 and 66, so 66.
        // Repeated item words count each time and can lift the first ratio above 100; the cap of
        // 99 absorbs this and leaves 100 to an exact code match.
        const std::size_t puan =
            std::min<std::size_t>(std::max(k * 100 / bolen, k * 100 / w.size()), 99);
        if (!en_iyi || puan > en_iyi_puan) {
            en_iyi = &kayit;
            en_iyi_puan = puan;
        }
    }
    if (!en_iyi) return std::nullopt;
    return std::pair{*en_iyi, static_cast<std::uint8_t>(en_iyi_puan)};
}

// Searches by main account, so a proposal of 77008002 yields everything starting with 770,
// including 770 itself if the chart has it.
std::vector<HesapKaydi> alt_hesaplar(const HesapPlani& plan, std::string_view kod) {
    const std::string ana = hesap::kod_normalle(hesap::ana_hesap(kod));
    std::vector<HesapKaydi> v;
    for (const auto& [k, kayit] : plan.hesaplar)
        if (k.starts_with(ana)) v.push_back(kayit);
    return v;
}

HesapOnerisi hesap_oner(const HesapPlani& plan, const std::optional<HesapKodu>& oneri,
                        std::string_view kalem) {
    if (oneri) {
        if (bilinmeyen_yonetimi::bilinmeyen_mi(oneri->kod))
            return {"kalem bilinmiyor (999)", std::nullopt, 3, 0};
        if (auto k = plan.hesaplar.find(oneri->kod); k != plan.hesaplar.end())
            return {k->second.ad, hesap::plandaki_gosterim(plan, *oneri), 0, 100};
        // Has to come before the searches, which would find nothing in an empty chart and lose the
        // proposal.
        if (plan.hesaplar.empty())
            return {"hesap planı yüklenmemiş, öneri kullanıldı", *oneri, 0, 90};
        const std::vector<HesapKaydi> altlar = alt_hesaplar(plan, oneri->kod);
        if (altlar.size() == 1)
            return {altlar.front().ad + " (tek alt hesap)", altlar.front().hesap, 1, 80};
        if (altlar.size() >= 2) {
            // Any shared word is enough here because the main account already narrows the choice;
            // with none, the search widens to the whole chart.
            if (auto e = en_iyi_eslesme(kalem, altlar)) return {e->first.ad, e->first.hesap, 1, e->second};
        }
    }
    // Across the whole chart a weak match is refused: one word of two scores 50 and fails, two of
    // three score 66 and pass.
    if (auto e = en_iyi_eslesme(kalem, alt_hesap_kayitlari(plan)); e && e->second >= 60)
        return {e->first.ad, e->first.hesap, 2, e->second};
    return {"plan içinde eşleşme yok", std::nullopt, 3, 0};
}

}  // namespace tolva::domain::plan

/*
 * Proposes an account for one item by asking the sources in turn and stopping at the first that
 * gives a candidate. The chart then has the last word through `hesap_oner`, which also runs when
 * there is no candidate. A candidate the chart turns down does not send the search back to a later
 * source.
 */
#include "belge_isle/oneri.hpp"

#include <vector>

#include "db/belge.hpp"
#include "db/firma.hpp"
#include "muhasebe/kutuphane.hpp"
#include "tolva/domain/plan.hpp"

namespace tolva::belge_isle {

namespace {

// A supplier's postings must agree this much before they speak for a new item.
constexpr double kTedarikciEsigi = 0.8;

struct Aday {
    domain::HesapKodu hesap;
    const char* kaynak;
};

std::optional<Aday> tedarikci_adayi(db::Baglanti& b, std::string_view vkn, std::string_view firma) {
    auto okunan = db::tedarikci_hesaplari(b, vkn, db::firma_kodu_duzelt(firma));
    if (!okunan) return std::nullopt;
    std::vector<std::pair<std::string, std::int64_t>> satirlar;
    // With only positive counts left, the sum below can overflow in one direction only, so capping
    // it at INT64_MAX is enough.
    for (auto& s : *okunan)
        if (s.second > 0) satirlar.push_back(std::move(s));
    std::int64_t toplam = 0;
    const std::pair<std::string, std::int64_t>* en_iyi = nullptr;
    for (const auto& s : satirlar) {
        if (__builtin_add_overflow(toplam, s.second, &toplam)) toplam = INT64_MAX;
        // On equal counts the smaller account text wins, so the choice does not depend on row
        // order.
        if (!en_iyi || s.second > en_iyi->second || (s.second == en_iyi->second && s.first < en_iyi->first))
            en_iyi = &s;
    }
    // A total of 1 would always agree with itself fully, so a lone posting is no evidence.
    if (toplam <= 1 || !en_iyi) return std::nullopt;
    // Counts 8 and 2 give 0.8 and pass; 7 and 2 give about 0.78 and yield no candidate.
    if (static_cast<double>(en_iyi->second) / static_cast<double>(toplam) < kTedarikciEsigi) return std::nullopt;
    auto kod = domain::hesap::kod_ayristir(en_iyi->first);
    if (!kod) return std::nullopt;
    return Aday{std::move(kod).deger(), "tedarikci"};
}

std::optional<Aday> kutuphane_adayi(db::Baglanti& b, std::string_view kalem) {
    auto satir = db::kutuphane_eslesmeleri(b, domain::eslesme::kalem_normalle(kalem));
    if (!satir || !*satir) return std::nullopt;
    auto kod = domain::hesap::kod_ayristir((*satir)->hesap);
    if (!kod) return std::nullopt;
    return Aday{std::move(kod).deger(), "kutuphane"};
}

}  // namespace

KalemOnerisi kalem_hesabi_oner(db::Baglanti& b, const domain::KalemSozlugu& sozluk, const domain::HesapPlani& plan,
                               std::string_view kalem, std::string_view firma,
                               const std::optional<std::string>& satici_vkn) {
    return kalem_hesabi_oner(b, domain::eslesme::sozlukte_esle(sozluk, kalem), plan, kalem, firma, satici_vkn);
}

KalemOnerisi kalem_hesabi_oner(db::Baglanti& b, const domain::EslesmeSonucu& sozluk_eslesmesi,
                               const domain::HesapPlani& plan, std::string_view kalem, std::string_view firma,
                               const std::optional<std::string>& satici_vkn) {
    std::optional<Aday> aday;
    if (sozluk_eslesmesi.tur != 2) aday = Aday{sozluk_eslesmesi.hesap, "sozluk"};
    if (!aday && satici_vkn) {
        if (const auto vkn = ajan::vkn_normalle(*satici_vkn)) aday = tedarikci_adayi(b, *vkn, firma);
    }
    if (!aday) aday = kutuphane_adayi(b, kalem);

    std::optional<domain::HesapKodu> oneri;
    if (aday) oneri = aday->hesap;
    const auto sonuc = domain::plan::hesap_oner(plan, oneri, kalem);
    if (!sonuc.hesap) return {"999", "yok"};
    // The source stays the candidate's even when the chart settled on another account; an account
    // found without any candidate is marked "yok".
    return {sonuc.hesap->kod, aday ? aday->kaynak : "yok"};
}

}  // namespace tolva::belge_isle

/*
 * Builds report sections and turns them into JSON. A check module gets its section from
 * bolum_olustur, which sorts the findings, or from girdi_yok_bolumu when there was nothing to
 * check. bolum_json then writes one section with its findings, and ozet_json counts findings over
 * a list of sections.
 */
#include "tolva/kontrol/rapor.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace tolva::kontrol::rapor {

// Puts the heaviest first, which relies on KontrolSiddeti values growing with weight. ozet_json
// depends on the same order for en_agir.
bool bulgu_sirasi(const KontrolBulgusu& a, const KontrolBulgusu& b) {
    if (a.siddet != b.siddet) return a.siddet > b.siddet;
    if (a.kural_id != b.kural_id) return a.kural_id < b.kural_id;  // byte order, prefix first
    return a.mesaj < b.mesaj;
}

RaporBolumu bolum_olustur(std::string_view alan, std::string_view baslik, std::string_view kaynak,
                          std::string aciklama, std::vector<KontrolBulgusu> bulgular, json::Json ek) {
    // The stable sort keeps findings that differ only in their evidence in the order they were
    // pushed.
    std::stable_sort(bulgular.begin(), bulgular.end(), bulgu_sirasi);
    return RaporBolumu{std::string(alan), std::string(baslik), "kontrol_edildi", std::string(kaynak),
                       std::move(aciklama), std::move(bulgular), std::move(ek)};
}

RaporBolumu girdi_yok_bolumu(std::string_view alan, std::string_view baslik, std::string_view aciklama) {
    return RaporBolumu{std::string(alan), std::string(baslik), "girdi_yok", "yok", std::string(aciklama), {}, nullptr};
}

json::Json bulgu_json(const KontrolBulgusu& b) {
    json::Json kanit = json::Json::array();
    for (const auto& [k, v] : b.kanit) kanit.push_back({{"alan", k}, {"deger", v}});
    return {{"kanit", std::move(kanit)},
            {"kural_id", b.kural_id},
            {"mesaj", b.mesaj},
            {"siddet", siddet_adi(b.siddet)},
            {"siddet_etiketi", siddet_etiketi(b.siddet)}};
}

json::Json bolum_json(const RaporBolumu& b) {
    json::Json bulgular = json::Json::array();
    for (const auto& f : b.bulgular) bulgular.push_back(bulgu_json(f));
    return {{"aciklama", b.aciklama}, {"alan", b.alan},     {"baslik", b.baslik}, {"bulgu_sayisi", b.bulgular.size()},
            {"bulgular", bulgular},   {"durum", b.durum},   {"ek", b.ek},         {"kaynak", b.kaynak}};
}

json::Json ozet_json(const std::vector<RaporBolumu>& bolumler) {
    // Indexed by the enum value, so the severities must run from 0 to kSiddetSayisi - 1.
    std::array<std::size_t, kSiddetSayisi> sayilar{};
    std::size_t toplam = 0;
    // Stays empty when no section has findings, and is then written as null.
    std::optional<KontrolSiddeti> en_agir;
    for (const auto& b : bolumler)
        for (const auto& f : b.bulgular) {
            ++toplam;
            ++sayilar[static_cast<std::size_t>(f.siddet)];
            if (!en_agir || f.siddet > *en_agir) en_agir = f.siddet;
        }
    json::Json o{{"toplam", toplam}, {"en_agir", en_agir ? json::Json(siddet_adi(*en_agir)) : json::Json(nullptr)}};
    // A severity without findings still gets its key, with the count 0.
    for (int i = 0; i < kSiddetSayisi; ++i)
        o[std::string(siddet_adi(static_cast<KontrolSiddeti>(i)))] = sayilar[static_cast<std::size_t>(i)];
    return o;
}

}  // namespace tolva::kontrol::rapor

/*
 * Previews vouchers as JSON along two paths that meet in one line format. The stored-document path
 * builds its plan under the store lock, then turns the vouchers into lines and item records once
 * the lock is released. The hand-written path parses each posted line into an account and two
 * amounts and stops at the first bad one, so a preview is built only from a fully parsed list.
 * Totals are the preview's own when there is one voucher and are summed again from the line texts
 * when there are several.
 */
#include "muhasebe/plan_ucu.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "cerceve/kilit_al.hpp"
#include "tolva/domain/fis_yapisi.hpp"
#include "tolva/domain/hesap.hpp"
#include "tolva/domain/tutar.hpp"

namespace tolva::ajan {
namespace {

// Limits only the lines and item records in the reply. With 130 vouchers the reply has
// gosterilen_fis 100, fis_sayisi 130 and kisaltildi true.
constexpr std::size_t kGosterilenFis = 100;

// The member `ad` when the value is an object holding it as a text.
std::optional<std::string> metin_uyesi(const nlohmann::json& j, const char* ad) {
    // find is used on objects only, so a body or line that is an array, number or null gives
    // nullopt here, just like a missing member.
    if (!j.is_object()) return std::nullopt;
    const auto u = j.find(ad);
    if (u == j.end() || !u->is_string()) return std::nullopt;
    return u->get<std::string>();
}

// A preview amount text as kuruş, its dots removed; 0 when it does not read.
std::int64_t kurus_oku(std::string_view metin) {
    std::string rakamlar;
    for (char c : metin)
        if (c != '.') rakamlar.push_back(c);
    std::string_view s = rakamlar;
    // from_chars accepts a leading minus but not a plus, so the plus is dropped first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t deger = 0;
    const auto [son, hata_kodu] = std::from_chars(s.data(), s.data() + s.size(), deger);
    // The whole text must be consumed: "1.234.567" becomes 1234567, while "12a" stops early and
    // counts as 0, as do an empty text and a number beyond 64 bits.
    if (s.empty() || hata_kodu != std::errc() || son != s.data() + s.size()) return 0;
    return deger;
}

}  // namespace

std::string plan_toplami_yaz(const std::vector<FisPlani>& fisler, bool borc) {
    // The sum is kept in 128 bits so that many large amounts cannot wrap before the clamp below;
    // the cast to Kurus then always fits.
    __int128 toplam = 0;
    for (const auto& f : fisler)
        for (const auto& s : f.onizleme.satirlar) toplam += kurus_oku(borc ? s.borc : s.alacak);
    // Saturates like the preview's own totals.
    toplam = std::clamp<__int128>(toplam, std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max());
    return domain::fis_yapisi::kurus_yazi(static_cast<domain::Kurus>(toplam));
}

nlohmann::json yevmiye_satiri_yaz(const domain::OnizlemeSatiri& satir) {
    return {{"aciklama", satir.aciklama}, {"alacak", satir.alacak}, {"borc", satir.borc}, {"hesap", satir.hesap}};
}

nlohmann::json kalem_hesap_yaz(const KalemHesabi& kalem) {
    auto kod = domain::hesap::kod_ayristir(kalem.hesap);
    // An account that does not parse is shown as stored, so the item still appears in the reply.
    return {{"hesap", kod ? domain::hesap::kod_gruplu_yaz(*kod) : kalem.hesap},
            {"kalem", kalem.kalem},
            {"kaynak", kalem.kaynak}};
}

Yanit belge_plani_ucu(AjanDurumu& durum, const Istek& istek) {
    const std::string id = istek.parametre();
    PlanSonucu plan;
    {
        // The guard lives only in this block, so the JSON below is built from the local plan
        // without keeping other requests waiting for the store.
        auto b = kilit_al(*durum.db);
        if (!b) return std::move(b).hata();
        plan = fis_plani_olustur(**b, id);
    }

    switch (plan.tur) {
        case PlanSonucu::Tur::Yok: return Yanit::json(200, {{"durum", "yok"}, {"mesaj", plan.mesaj}});
        case PlanSonucu::Tur::Gecersiz: return Yanit::json(200, {{"durum", "gecersiz"}, {"mesaj", plan.mesaj}});
        case PlanSonucu::Tur::Planlar: break;
    }
    const auto& fisler = plan.planlar;
    // Besides answering the caller, this guarantees that the front() calls below have a voucher to
    // read.
    if (fisler.empty()) return Yanit::json(200, {{"durum", "yok"}, {"mesaj", "Plan satırı üretilemedi."}});

    const std::size_t gosterilen = std::min(fisler.size(), kGosterilenFis);
    nlohmann::json satirlar = nlohmann::json::array();
    nlohmann::json kalemler = nlohmann::json::array();
    for (std::size_t i = 0; i < gosterilen; ++i) {
        // Each line names its voucher: the export's refusals name vouchers by that code.
        for (const auto& s : fisler[i].onizleme.satirlar) {
            auto satir = yevmiye_satiri_yaz(s);
            satir["fis_no"] = fisler[i].fis_no;
            satirlar.push_back(std::move(satir));
        }
        for (const auto& k : fisler[i].kalemler) kalemler.push_back(kalem_hesap_yaz(k));
    }
    // Looks at all vouchers, including those past the display limit, so an unknown account in
    // voucher 101 still raises the flag.
    const bool bilinmeyen = std::any_of(fisler.begin(), fisler.end(),
                                        [](const FisPlani& f) { return f.onizleme.bilinmeyen_hesap; });
    const auto& ilk = fisler.front();
    const bool tek = fisler.size() == 1;
    // With several vouchers, evrak_no, fis_no, karsi_hesap and tarih describe the first one only,
    // while the totals and counts cover all of them.
    return Yanit::json(200, {
                                {"alacak_toplam", tek ? ilk.onizleme.alacak_toplam : plan_toplami_yaz(fisler, false)},
                                {"bilinmeyen_hesap", bilinmeyen},
                                {"borc_toplam", tek ? ilk.onizleme.borc_toplam : plan_toplami_yaz(fisler, true)},
                                {"durum", "hazir"},
                                {"evrak_no", ilk.evrak_no},
                                {"fis_no", ilk.fis_no},
                                {"fis_sayisi", fisler.size()},
                                {"gosterilen_fis", gosterilen},
                                {"kalemler", std::move(kalemler)},
                                {"karsi_hesap", ilk.karsi_hesap},
                                {"kisaltildi", fisler.size() > kGosterilenFis},
                                {"satirlar", std::move(satirlar)},
                                {"tarih", ilk.onizleme.tarih},
                            });
}

Yanit yazim_plani_ucu(AjanDurumu&, const Istek& istek) {
    auto govde = gevsek_json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    const std::string tarih = metin_uyesi(*govde, "tarih").value_or("");
    const std::string baslik = metin_uyesi(*govde, "aciklama").value_or("");
    static const nlohmann::json bos = nlohmann::json::array();
    // dizi points either at the shared empty array or into govde, so govde must stay alive and
    // unchanged until the loop ends. A body without a satirlar array is not refused here: the
    // empty list goes on to the preview, which decides the outcome.
    const nlohmann::json* dizi = &bos;
    if (govde->is_object())
        if (auto s = govde->find("satirlar"); s != govde->end() && s->is_array()) dizi = &*s;

    std::vector<domain::FisSatiri> satirlar;
    for (const auto& eleman : *dizi) {
        const auto hesap = metin_uyesi(eleman, "hesap");
        if (!hesap) return hata_yaniti(400, "her satırda hesap gerekli");
        auto kod = domain::hesap::kod_ayristir(*hesap);
        if (!kod) return hata_yaniti(400, domain::metin(kod.hata()));
        // A missing or non-text amount is read as "0", so a line may give only its debit or only
        // its credit.
        auto borc = domain::tutar::tutar_ayristir(metin_uyesi(eleman, "borc").value_or("0"));
        if (!borc) return hata_yaniti(400, domain::metin(borc.hata()));
        auto alacak = domain::tutar::tutar_ayristir(metin_uyesi(eleman, "alacak").value_or("0"));
        if (!alacak) return hata_yaniti(400, domain::metin(alacak.hata()));
        satirlar.push_back({std::move(kod).deger(), metin_uyesi(eleman, "aciklama").value_or(""), *borc, *alacak});
    }

    auto onizleme = domain::fis_yapisi::onizleme_olustur(satirlar, tarih, baslik);
    // Every line has parsed by now, so a failure here is the voucher breaking an accounting rule,
    // not a malformed request, and it is answered with 200.
    if (!onizleme) return Yanit::json(200, {{"durum", "gecersiz"}, {"mesaj", domain::metin(onizleme.hata())}});
    nlohmann::json cikti = nlohmann::json::array();
    for (const auto& s : onizleme->satirlar) cikti.push_back(yevmiye_satiri_yaz(s));
    return Yanit::json(200, {
                                {"aciklama", onizleme->baslik},
                                {"alacak_toplam", onizleme->alacak_toplam},
                                {"bilinmeyen_hesap", onizleme->bilinmeyen_hesap},
                                {"borc_toplam", onizleme->borc_toplam},
                                {"durum", "hazir"},
                                {"satirlar", std::move(cikti)},
                                {"tarih", onizleme->tarih},
                            });
}

}  // namespace tolva::ajan

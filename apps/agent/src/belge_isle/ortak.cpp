#include "belge_isle/ortak.hpp"

#include <fmt/format.h>

#include "db/belge.hpp"
#include "db/hesap.hpp"
#include "tolva/belge/metin.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::belge_isle {

using db::BelgeDurumu;

OrtakPlanlar::OrtakPlanlar(std::function<void(std::string_view)> yuklendi) : yuklendi_(std::move(yuklendi)) {}

std::shared_ptr<const domain::HesapPlani> OrtakPlanlar::firmanin(db::Baglanti& b, std::string_view firma) {
    auto nesil = db::hesap_nesli(b);
    if (!nesil) return nullptr;
    // Held while loading: workers asking for the same firm at once wait for the one load.
    std::lock_guard l(m_);
    if (auto it = kopyalar_.find(firma); it != kopyalar_.end() && it->second.nesil == *nesil) return it->second.plan;
    auto okunan = db::hesap_gosterimleri(b, firma);
    if (!okunan) return nullptr;
    auto plan = std::make_shared<const domain::HesapPlani>(std::move(okunan).deger());
    if (yuklendi_) yuklendi_(firma);
    // Outside a transaction the load is several snapshots: kept only when no write to the
    // chart committed meanwhile.
    if (db::hesap_nesli(b).deger_veya(*nesil + 1) == *nesil)
        kopyalar_.insert_or_assign(std::string(firma), Kopya{*nesil, plan});
    return plan;
}

bool saklanacak_bicime_kes(std::string& metin) {
    const auto bas = unicode::utf8_bas(metin, kSaklananMetinSiniri);
    if (bas.size() == metin.size()) return false;
    metin.resize(bas.size());
    return true;
}

std::vector<BaglamaBulgusu> kesme_bulgulari(std::size_t adet, std::string_view ne) {
    if (adet == 0) return {};
    return {bulgu_olustur("okuma", "", Onem::Uyari, false,
                          fmt::format("{} {} {} bayttan uzun: ilk {} baytı saklandı", adet, ne, kSaklananMetinSiniri,
                                      kSaklananMetinSiniri))};
}

std::string dosya_adi(const std::filesystem::path& yol) {
    const std::string ad = yol.filename().string();
    if (ad.empty() || !unicode::gecerli_utf8(ad)) return "belge";
    return ad;
}

std::string rakamlar(std::string_view s) {
    std::string h;
    for (char c : s)
        if (c >= '0' && c <= '9') h.push_back(c);
    return h;
}

std::string tarih_duzelt(std::string_view tarih) {
    return belge::tarih_normallestir(tarih).value_or(std::string(tarih));
}

Sonuc<void, std::string> onceki_okumayi_sil(db::Baglanti& b, std::string_view belge_id) {
    auto islem = db::Islem::baslat(b);
    if (!islem) return hata(std::move(islem).hata());
    if (auto s = db::belge_fis_kayitlarini_sil(b, belge_id); !s) return s;
    // A key of the earlier kind would make a later document of that kind its duplicate.
    if (auto s = db::belge_anahtarlarini_sil(b, belge_id, ""); !s) return s;
    // The findings of the lines' and counter account's rules and of the earlier kind's
    // duplicate guard speak of what is gone; each road writes its own again.
    for (const char* grup : {"okc", "pos", "mukerrer"})
        if (auto s = db::bulgulari_yaz(b, belge_id, grup, {}); !s) return s;
    return islem->bitir();
}

Sonuc<IslemeSonucu, std::string> durum_ve_ozet_yaz(db::Baglanti& b, std::string_view belge_id, BelgeDurumu durum,
                                                   std::string ozet) {
    if (auto s = db::belge_durumu_yaz(b, belge_id, durum, ozet); !s) return hata(std::move(s).hata());
    IslemeSonucu sonuc;
    sonuc.ozet = std::move(ozet);
    sonuc.durum = durum;
    return sonuc;
}

Sonuc<domain::HesapKodu, std::string> hesap_ayari_ayristir(std::string_view metin) {
    auto kod = domain::hesap::kod_ayristir(metin);
    if (!kod) return hata(fmt::format("{}: {}", metin, domain::metin(kod.hata())));
    return std::move(kod).deger();
}

}  // namespace tolva::belge_isle

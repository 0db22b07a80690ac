#include "belge_isle/okc_kaydi.hpp"

#include <map>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "belge_isle/oneri.hpp"
#include "db/belge.hpp"
#include "db/db.hpp"
#include "db/hesap.hpp"
#include "db/kalem.hpp"
#include "muhasebe/baglama_ayar.hpp"
#include "muhasebe/hesap_ayarlari.hpp"
#include "tolva/domain/bilinmeyen_yonetimi.hpp"
#include "tolva/domain/eslesme.hpp"
#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::belge_isle {

namespace {

using belge::okc::OkcFisi;
using db::BelgeDurumu;
using domain::Kurus;
using domain::tutar::tutar_yazi;

constexpr std::string_view kOdemeKurali = "OK-059";

BaglamaBulgusu okc_bulgusu(std::string_view mesaj) {
    return bulgu_olustur("okc", kOdemeKurali, Onem::Uyari, false, mesaj);
}

__int128 fark(__int128 a, __int128 b) { return a > b ? a - b : b - a; }

// Net of a VAT-inclusive amount at a percent rate, to the nearest kuruş. In 128 bits: the
// amount times 100 leaves 64 bits for the long digit runs OCR produces.
Kurus net_tutar(Kurus tutar, std::uint32_t oran) {
    const __int128 bolen = 100 + static_cast<__int128>(oran);
    return static_cast<Kurus>((static_cast<__int128>(tutar) * 100 + bolen / 2) / bolen);
}

// What storing the items left: the note that stopped it, and the count text of a full store.
struct KalemKaydi {
    std::optional<std::string> not_;
    std::string adet;
};

KalemKaydi kalemleri_kaydet(db::Baglanti& b, std::string_view belge_id, std::string_view firma, const OkcFisi& fis) {
    const Kurus toplam = fis.toplam.value_or(0);
    const Kurus s = belge::okc::kalem_toplami(fis.kalemler);
    if (fark(s, toplam) >= 3)
        return {fmt::format("kalem toplamı {} ≠ fiş toplamı {}", tutar_yazi(s), tutar_yazi(toplam)), {}};

    const domain::HesapPlani plan = db::hesap_gosterimleri(b, firma).deger_veya(domain::HesapPlani{});
    auto sozluk = db::dizinli_sozluk_al(b);
    if (!sozluk) return {std::move(sozluk).hata(), {}};

    __int128 net_toplam = 0, kdv_toplam = 0;
    // A text printed twice is one stored item (keyed by its normal form) carrying both amounts.
    std::map<std::string, std::pair<Kurus, Kurus>> birikim;
    for (const auto& k : fis.kalemler) {
        std::uint32_t oran;
        if (k.oran) oran = *k.oran;
        else if (fis.kdv_satirlari.size() == 1) oran = fis.kdv_satirlari.front().oran;
        else return {fmt::format("'{}' için KDV oranı okunamadı", k.ad), {}};

        const auto oneri = kalem_hesabi_oner(b, (*sozluk)->dizin.esle(k.ad), plan, k.ad, firma, std::nullopt);
        if (auto w = db::belge_kalemi_yaz(b, belge_id, k.ad, oneri.hesap, oneri.kaynak); !w) return {w.hata(), {}};
        const Kurus net = net_tutar(k.tutar, oran);
        const Kurus kdv = k.tutar - net;
        net_toplam += net;
        kdv_toplam += kdv;
        if (net_toplam > INT64_MAX || kdv_toplam > INT64_MAX) return {belge::okc::tutar_hatasi(true), {}};
        auto& [net_birikim, kdv_birikim] = birikim[domain::eslesme::kalem_normalle(k.ad)];
        net_birikim += net;
        kdv_birikim += kdv;
        if (auto w = db::kalem_tutari_yaz(b, belge_id, k.ad, net_birikim, kdv_birikim); !w) return {w.hata(), {}};
    }

    const std::string tarih = fis.tarih ? tarih_duzelt(*fis.tarih) : std::string();
    if (auto w = db::belge_tutari_yaz(b, belge_id, static_cast<Kurus>(net_toplam), static_cast<Kurus>(kdv_toplam),
                                      toplam, tarih, fis.satici.value_or(""));
        !w)
        return {w.hata(), {}};
    const OdemeHesabi odeme = okc_odeme_hesabi(b, firma, fis);
    if (auto w = db::karsi_hesap_yaz(b, belge_id, odeme.hesap, odeme.kural.value_or("")); !w) return {w.hata(), {}};
    if (auto w = db::bulgulari_yaz(b, belge_id, "okc", odeme.bulgular); !w) return {w.hata(), {}};
    if (auto w = db::evrak_vergi_no_yaz(b, belge_id, fis.fis_no.value_or(""), ""); !w) return {w.hata(), {}};
    return {std::nullopt, fmt::format(" · {} kalem", fis.kalemler.size())};
}

}  // namespace

Sonuc<void, std::string> okuma_bulgularini_yaz(db::Baglanti& b, std::string_view belge_id,
                                               const std::vector<std::string>& okuma) {
    std::vector<BaglamaBulgusu> bulgular;
    for (const auto& m : okuma) bulgular.push_back(bulgu_olustur("ocr", "", Onem::Yuksek, true, m));
    return db::bulgulari_yaz(b, belge_id, "ocr", bulgular);
}

OdemeHesabi odeme_hesabi_sec(bool nakit_okundu, bool kart_okundu, std::vector<BaglamaBulgusu> bulgular) {
    return {!nakit_okundu && kart_okundu ? "102" : "100", std::move(bulgular), std::nullopt};
}

std::optional<domain::HesapKodu> hesap_kodu_dogrula(std::string_view metin) {
    auto k = domain::hesap::kod_ayristir(metin);
    if (!k) return std::nullopt;
    return std::move(k).deger();
}

OdemeHesabi okc_odeme_hesabi(db::Baglanti& b, std::string_view firma, const OkcFisi& fis) {
    if (baglama_ayar::kural_seti_oku(b, firma) != baglama_ayar::KuralSeti::Nuvar)
        return odeme_hesabi_sec(fis.nakit.has_value(), fis.kart.has_value());

    const auto kasa = hesap_kodu_dogrula(ajan::varsayilan_hesaplar_oku(b).hesap_kasa);
    const auto ortak = hesap_kodu_dogrula(baglama_ayar::ayar_degeri_oku(b, "hesap_ortak_cari").value_or("331"));
    std::optional<domain::HesapKodu> kart;
    if (const auto k = baglama_ayar::kredi_karti_hesabi_oku(b)) kart = hesap_kodu_dogrula(*k);

    using domain::bilinmeyen_yonetimi::karsi_hesap_denetle;
    if (!kasa || !ortak || !karsi_hesap_denetle(*kasa) || !karsi_hesap_denetle(*ortak) ||
        (kart && !karsi_hesap_denetle(*kart)))
        return odeme_hesabi_sec(fis.nakit.has_value(), fis.kart.has_value(),
                                {okc_bulgusu("ÖKC ödeme hesabı ayarı geçersiz (kasa, kart ya da ortak cari; 320 ve 999 "
                                             "olamaz); eski kural kullanıldı")});

    const Kurus nakit = fis.nakit.value_or(0), kart_tutari = fis.kart.value_or(0);
    OdemeHesabi h{ortak->kod, {}, std::string(kOdemeKurali)};
    if (nakit > 0 && kart_tutari == 0) {
        h.hesap = kasa->kod;
    } else if (nakit == 0 && kart_tutari > 0) {
        if (kart) h.hesap = kart->kod;
        else h.bulgular.push_back(okc_bulgusu("kartla ödeme: firma kredi kartı hesabı tanımlı değil, ortak cari kullanıldı"));
    } else {
        h.bulgular.push_back(okc_bulgusu("ödeme şekli belirsiz: ortak cari kullanıldı"));
    }
    return h;
}

std::optional<std::string> okc_anahtari(const OkcFisi& fis) {
    if (!fis.fis_no) return std::nullopt;
    return fmt::format("O:{}|{}|{}", *fis.fis_no, fis.tarih.value_or(""), fis.toplam.value_or(0));
}

std::optional<std::string> okc_vkn_anahtari(const OkcFisi& fis) {
    if (!fis.fis_no || !fis.vkn) return std::nullopt;
    return fmt::format("O:{}|{}|{}|{}", *fis.vkn, *fis.fis_no, fis.tarih ? tarih_duzelt(*fis.tarih) : std::string(),
                       fis.toplam.value_or(0));
}

namespace {

// The shop's tax number of another document's reading of this receipt: the one its key with
// a tax number names; none when it holds no such key (its number was not read, or it was
// read before receipts were keyed by shop).
std::optional<std::string> sahibin_vkn(db::Baglanti& b, std::string_view sahip, const OkcFisi& fis) {
    auto anahtarlar = db::belge_anahtarlari(b, sahip);
    if (!anahtarlar) return std::nullopt;
    OkcFisi ornek = fis;
    ornek.vkn = "";
    const std::string kuyruk = okc_vkn_anahtari(ornek).value_or("").substr(2);  // "|{no}|{date}|{total}"
    for (const auto& a : *anahtarlar) {
        if (!a.starts_with("O:") || !a.ends_with(kuyruk) || a.size() <= 2 + kuyruk.size()) continue;
        const std::string vkn = a.substr(2, a.size() - 2 - kuyruk.size());
        if (unicode::ascii_rakamlar_mi(vkn)) return vkn;
    }
    return std::nullopt;
}

}  // namespace

Sonuc<OkcMukerrerDenetimi, std::string> okc_mukerrer_denetle(db::Baglanti& b, std::string_view belge_id,
                                                             const OkcFisi& fis) {
    OkcMukerrerDenetimi d;
    const auto anahtar = okc_anahtari(fis);
    if (!anahtar) {
        d.bulgu = "fiş numarası okunamadı; mükerrer denetimi yapılamadı";
        return d;
    }
    // Receipt keys are the firm's: two firms may hold the same receipt. A failed registration
    // is ignored, as a free key.
    if (const auto vkn_li = okc_vkn_anahtari(fis)) {
        auto sahip = db::belge_anahtari_kaydet(b, *vkn_li, belge_id, db::AnahtarKapsami::Firma);
        if (sahip && *sahip) {
            auto yazildi = durum_ve_ozet_yaz(b, belge_id, BelgeDurumu::Mukerrer,
                                             fmt::format("Mükerrer ÖKC fişi ({})", std::string_view(**sahip).substr(0, 8)));
            if (!yazildi) return hata(std::move(yazildi).hata());
            d.mukerrer = std::move(yazildi).deger();
            return d;
        }
    }
    // The key without the shop is another shop's too when its number, date and total are alike:
    // a holder of it is shown, never taken for this receipt, unless both shops' numbers differ.
    auto sahip = db::belge_anahtari_kaydet(b, *anahtar, belge_id, db::AnahtarKapsami::Firma);
    if (!sahip || !*sahip) return d;
    if (fis.vkn) {
        const auto onun = sahibin_vkn(b, **sahip, fis);
        if (onun && *onun != *fis.vkn) return d;
    }
    d.bulgu = fmt::format("aynı fiş no, tarih ve toplamla başka fiş var ({})", std::string_view(**sahip).substr(0, 8));
    return d;
}

Sonuc<IslemeSonucu, std::string> okc_fisini_kaydet(db::Baglanti& b, std::string_view belge_id,
                                                   const std::filesystem::path& dosya, std::string_view firma,
                                                   const OkcFisi& fis, std::int64_t ocr_ms, std::int64_t guven,
                                                   const std::vector<std::string>& okuma) {
    // A document read before as a Z report or a POS slip keeps none of its planned lines, nor
    // its key: they would stand in for this receipt's voucher and refuse the real report.
    std::optional<std::string> silinemedi;
    if (auto s = onceki_okumayi_sil(b, belge_id); !s) silinemedi = s.hata();
    // The reading's own findings replace an earlier reading's, whatever the outcome.
    if (auto s = okuma_bulgularini_yaz(b, belge_id, okuma); !s && !silinemedi) silinemedi = s.hata();

    auto mukerrer = okc_mukerrer_denetle(b, belge_id, fis);
    if (!mukerrer) return hata(std::move(mukerrer).hata());
    if (mukerrer->mukerrer) return std::move(*mukerrer->mukerrer);

    KalemKaydi kayit;
    if (silinemedi) kayit.not_ = *silinemedi;
    else if (!fis.kalemler.empty()) kayit = kalemleri_kaydet(b, belge_id, firma, fis);
    else kayit.not_ = "fiş kalemleri okunamadı; gider satırı yok";  // nothing would be posted

    std::vector<BaglamaBulgusu> bulgular;
    if (mukerrer->bulgu) bulgular.push_back(bulgu_olustur("mukerrer", "", Onem::Yuksek, true, *mukerrer->bulgu));
    if (auto s = db::bulgulari_yaz(b, belge_id, "mukerrer", bulgular); !s && !kayit.not_) kayit.not_ = s.hata();

    // What holds the receipt for a person whatever else the reading found: a figure OCR was
    // unsure of, a copy the guard could not rule out.
    std::vector<std::string> engeller = okuma;
    if (mukerrer->bulgu) engeller.push_back(*mukerrer->bulgu);

    BelgeDurumu durum;
    std::string ozet;
    if (const auto hata_metni = belge::okc::fisi_denetle(fis)) {
        durum = BelgeDurumu::KontrolGerekli;
        ozet = fmt::format("ÖKC fişi okundu ama tutmuyor: {} · güven {}", *hata_metni, guven);
    } else if (kayit.not_) {
        durum = BelgeDurumu::KontrolGerekli;
        ozet = fmt::format("ÖKC fişi · {} · kalemler: {}", belge::okc::fis_ozeti_yaz(fis), *kayit.not_);
    } else if (!engeller.empty()) {
        durum = BelgeDurumu::KontrolGerekli;
        ozet = fmt::format("ÖKC fişi · {}{}", belge::okc::fis_ozeti_yaz(fis), kayit.adet);
    } else {
        durum = BelgeDurumu::Hazir;
        ozet = fmt::format("ÖKC fişi · {}{} · OCR {} ms güven {}", belge::okc::fis_ozeti_yaz(fis), kayit.adet, ocr_ms,
                           guven);
    }
    if (!engeller.empty()) {
        durum = BelgeDurumu::KontrolGerekli;
        ozet = fmt::format("{} · kontrol: {}", ozet, fmt::join(engeller, " | "));
    }
    db::gunluk_ekle(b, "ocr", fmt::format("{} · ÖKC · {} ms", dosya_adi(dosya), ocr_ms));
    return durum_ve_ozet_yaz(b, belge_id, durum, std::move(ozet));
}

}  // namespace tolva::belge_isle

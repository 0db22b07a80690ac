/*
 * Stores an invoice as its amounts, one item with a suggested account, and the keys by which a
 * later copy is recognised. The result is decided by the order of steps: keys are looked up before
 * anything is written, then amounts, item and keys are stored in turn, and the first failure or
 * match on a firm key ends the run. Store errors reach the caller as a summary asking for a check,
 * not as an error value, so writes made before one are not undone here. Only the last return gives
 * `Hazir`.
 */
#include "belge_isle/ocr_faturasi.hpp"

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "belge_isle/oneri.hpp"
#include "db/belge.hpp"
#include "db/db.hpp"
#include "db/hesap.hpp"
#include "db/kalem.hpp"
#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::belge_isle {

namespace {

using db::BelgeDurumu;

IslemeSonucu kontrol(std::string ozet) { return IslemeSonucu{std::move(ozet), {}, BelgeDurumu::KontrolGerekli}; }

// The journal gets the full key that matched, while the summary shows only the first eight
// characters of the holder's id.
IslemeSonucu mukerrer(db::Baglanti& b, const std::filesystem::path& dosya, std::string_view anahtar,
                      std::string_view sahip) {
    db::gunluk_ekle(b, "mukerrer", fmt::format("{} · {}", dosya_adi(dosya), anahtar));
    return IslemeSonucu{fmt::format("Mükerrer: aynı belge daha önce alınmış ({})", sahip.substr(0, 8)), {},
                        BelgeDurumu::Mukerrer};
}

}  // namespace

// With the tax number first, two invoices of one seller get the same item text even where the name
// was read differently.
std::string ocr_kalem_metni(const belge::FaturaBilgisi& f) {
    if (auto vkn = unicode::kirp(f.satici_vkn); !vkn.empty()) return fmt::format("Fatura VKN {}", vkn);
    if (auto ad = unicode::kirp(f.satici); !ad.empty()) return ad;
    return fmt::format("Fatura {}", unicode::kirp(f.fatura_no));
}

// Only `on` and `son` are dropped when empty; an empty number or date keeps its place and leaves
// two separators in a row.
std::string ocr_faturasi_ozeti(const belge::FaturaBilgisi& f, std::string_view on, std::string_view son) {
    std::vector<std::string> parcalar;
    if (!on.empty()) parcalar.emplace_back(on);
    parcalar.push_back(f.fatura_no);
    parcalar.push_back(f.tarih);
    parcalar.push_back(domain::tutar::tutar_yazi(f.toplam));
    if (!son.empty()) parcalar.emplace_back(son);
    return fmt::format("{}", fmt::join(parcalar, " · "));
}

IslemeSonucu ocr_faturasini_kaydet(db::Baglanti& b, std::string_view belge_id, const std::filesystem::path& dosya,
                                   const belge::FaturaBilgisi& f, std::string_view on, std::string_view son) {
    const std::string taban = ocr_faturasi_ozeti(f, on, son);
    const auto yazilamadi = [&](std::string_view neden) {
        return kontrol(fmt::format("{} · kayıt yazılamadı: {}", taban, neden));
    };

    // Number "12" with tax number "34" gives "F:12|34"; if either is blank after trimming, that
    // key is left out, so the list may hold two keys, one or none.
    std::vector<std::string> anahtarlar;
    const std::string no = unicode::kirp(f.fatura_no);
    const std::string vkn = unicode::kirp(f.satici_vkn);
    if (!no.empty() && !vkn.empty()) anahtarlar.push_back(fmt::format("F:{}|{}", no, vkn));
    if (f.ettn)
        if (auto ettn = unicode::kirp(*f.ettn); !ettn.empty()) anahtarlar.push_back(fmt::format("E:{}", ettn));

    for (const auto& anahtar : anahtarlar) {
        auto sahip = db::belge_anahtari_bul(b, anahtar, belge_id);
        if (!sahip) return yazilamadi(sahip.hata());
        if (*sahip) return mukerrer(b, dosya, anahtar, **sahip);
    }
    const std::string firma = db::belge_firmasi(b, belge_id).deger_veya(std::string());
    // Without a tax number the same invoice read from a PDF and from a photo would be stored
    // twice. The match is not certain enough to refuse it: it is shown for checking.
    std::optional<std::string> no_anahtari;
    if (vkn.empty())
        no_anahtari = fmt::format("N:{}|{}|{}|{}", firma, no, tarih_duzelt(f.tarih), f.toplam);
    std::optional<std::string> benzeri;
    // A holder found here does not stop the storing: it is kept in `benzeri` and decides the
    // status at the end.
    if (no_anahtari) {
        auto sahip = db::belge_anahtari_bul(b, *no_anahtari, belge_id, db::AnahtarKapsami::Firma);
        if (!sahip) return yazilamadi(sahip.hata());
        benzeri = std::move(*sahip);
    }

    // No tax other than VAT is read here; the caller removed the earlier reading, so the
    // zeros written for them are what the row held.
    const std::string tarih = tarih_duzelt(f.tarih);
    if (auto s = db::fatura_tutarlarini_yaz(b, belge_id,
                                            {.matrah = f.matrah,
                                             .kdv = f.kdv,
                                             .toplam = f.toplam,
                                             .tarih = tarih,
                                             .satici = f.satici,
                                             .tevkifat = f.tevkifat,
                                             .diger = {},
                                             .evrak_no = f.fatura_no,
                                             .vergi_no = f.satici_vkn});
        !s)
        return yazilamadi(s.hata());

    // An unreadable chart only leaves the suggestion an empty plan, but an unreadable dictionary
    // ends the run, with the amounts already written.
    const domain::HesapPlani plan = db::hesap_gosterimleri(b, firma).deger_veya(domain::HesapPlani{});
    auto sozluk = db::dizinli_sozluk_al(b);
    if (!sozluk) return kontrol(fmt::format("{} · sözlük okunamadı: {}", taban, sozluk.hata()));

    const std::string kalem = ocr_kalem_metni(f);
    const auto oneri = kalem_hesabi_oner(b, (*sozluk)->dizin.esle(kalem), plan, kalem, firma, std::optional<std::string>(f.satici_vkn));
    if (auto s = db::belge_kalemlerini_sil(b, belge_id); !s) return yazilamadi(s.hata());
    if (auto s = db::belge_kalemi_yaz(b, belge_id, kalem, oneri.hesap, oneri.kaynak); !s) return yazilamadi(s.hata());
    // The amounts are addressed by document and item text, so this must be the same `kalem` as in
    // the call before.
    if (auto s = db::kalem_tutari_yaz(b, belge_id, kalem, f.matrah, f.kdv); !s) return yazilamadi(s.hata());

    // Registered last, so a return above leaves no key of this run that would make another copy a
    // duplicate. Registering can itself report a holder, which is handled like one found by the
    // lookup.
    for (const auto& anahtar : anahtarlar) {
        auto sahip = db::belge_anahtari_kaydet(b, anahtar, belge_id);
        if (!sahip) return yazilamadi(sahip.hata());
        if (*sahip) return mukerrer(b, dosya, anahtar, **sahip);
    }

    if (no_anahtari && !benzeri) {
        auto sahip = db::belge_anahtari_kaydet(b, *no_anahtari, belge_id, db::AnahtarKapsami::Firma);
        if (!sahip) return yazilamadi(sahip.hata());
        benzeri = std::move(*sahip);
    }
    std::vector<BaglamaBulgusu> bulgular;
    if (benzeri)
        bulgular.push_back(bulgu_olustur(
            "mukerrer", "", Onem::Yuksek, true,
            fmt::format("aynı evrak no, tarih ve toplamla başka belge var ({})", std::string_view(*benzeri).substr(0, 8))));
    if (auto s = db::bulgulari_yaz(b, belge_id, "mukerrer", bulgular); !s) return yazilamadi(s.hata());
    // `front()` is valid because a set `benzeri` has just added the one finding.
    if (benzeri) return kontrol(fmt::format("{} · kontrol: {}", taban, bulgular.front().mesaj));

    // The item stays stored under "999"; only the status holds the invoice back.
    if (oneri.hesap == "999") return kontrol(fmt::format("{} · hesap planı boş ya da eşleşme yok", taban));
    return IslemeSonucu{fmt::format("{} · {}", taban, oneri.hesap), {{kalem, oneri.hesap}}, BelgeDurumu::Hazir};
}

}  // namespace tolva::belge_isle

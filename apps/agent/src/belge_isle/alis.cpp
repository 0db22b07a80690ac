/*
 * Turns a read purchase invoice into stored rows and a status. Item rows and header amounts are
 * written first, then the duplicate keys are registered, and after that the purchase rules, the
 * invoice checks and the number of matched lines are asked in that order; the first to decide sets
 * the outcome. Accounts come from the firm's chart and the dictionary, either read here or handed
 * over by an earlier pass.
 */
#include "belge_isle/alis.hpp"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "belge_isle/oneri.hpp"
#include "db/belge.hpp"
#include "db/hesap.hpp"
#include "db/kalem.hpp"
#include "muhasebe/alis_kurallari.hpp"
#include "tolva/belge/denetim.hpp"
#include "tolva/belge/ubl.hpp"
#include "tolva/domain/tutar.hpp"

namespace tolva::belge_isle {

namespace {

using db::BelgeDurumu;

// Keeps the first failure of a run of writes that must all be tried.
void ilk_hatayi_tut(std::optional<std::string>& ilk, const db::DbSonuc& s) {
    if (!s && !ilk) ilk = s.hata();
}

// The taxes the voucher keeps off the VAT account: the tax total's other codes with what it
// holds beside the VAT, and the income-tax withholding.
db::DigerVergi diger_vergi(const belge::FaturaBilgisi& f) {
    // The difference of two 64-bit amounts may not fit 64 bits, so it is taken in 128 and then
    // clamped to the Kurus range instead of wrapping.
    const __int128 fark = static_cast<__int128>(f.kdv) - belge::kdv_tutari(f);
    const domain::Kurus tutar =
        fark > INT64_MAX ? INT64_MAX : fark < INT64_MIN ? INT64_MIN : static_cast<domain::Kurus>(fark);
    return {belge::kdv_disi_kodlar(f.vergi_satirlari), tutar, f.stopaj};
}

}  // namespace

std::string fatura_ozeti(const belge::FaturaBilgisi& f, std::size_t eslesen) {
    std::string ozet =
        fmt::format("{} · {} · {} · {}", f.fatura_no, f.tarih, f.satici, domain::tutar::tutar_yazi(f.toplam));
    if (!f.kalemler.empty()) ozet += fmt::format(" · {}/{} kalem eşleşti", eslesen, f.kalemler.size());
    return ozet;
}

// Division truncates toward zero and the remainder keeps the sign, so each sign needs its own
// rounding step. At 200 per mille a net of 1003 gives 200600, quotient 200 and remainder 600,
// hence 201; -1003 gives -201.
domain::Kurus satir_kdv(domain::Kurus net, domain::KdvOrani oran) {
    domain::Kurus carpim = 0;
    if (__builtin_mul_overflow(net, domain::fis_yapisi::kdv_orani_binde(oran), &carpim)) return 0;
    domain::Kurus bolum = carpim / 1000;
    const domain::Kurus kalan = carpim % 1000;
    if (kalan >= 500) ++bolum;
    if (kalan <= -500) --bolum;
    return bolum;
}

Sonuc<IslemeSonucu, std::string> alis_faturasini_kaydet(db::Baglanti& b, std::string_view belge_id,
                                                        const std::filesystem::path& dosya, std::string_view firma,
                                                        const belge::FaturaBilgisi& f, const FaturaOnOkumasi* on) {
    domain::HesapPlani okunan_plan;
    // A chart that cannot be read counts as an empty one.
    if (!on) okunan_plan = db::hesap_gosterimleri(b, firma).deger_veya(domain::HesapPlani{});
    const domain::HesapPlani& plan = on ? *on->plan : okunan_plan;
    // Starts as a success holding a null pointer, so with `on` the item loop below still runs. The
    // pointer is dereferenced only when `on` is null, after a real read.
    Sonuc<std::shared_ptr<const db::DizinliSozluk>, std::string> sozluk = std::shared_ptr<const db::DizinliSozluk>();
    if (!on) sozluk = db::dizinli_sozluk_al(b);

    IslemeSonucu sonuc;
    std::optional<std::string> yazim_hatasi;
    // When the dictionary cannot be read no item rows are written and nothing counts as matched.
    // An invoice with lines then ends in KontrolGerekli, unless the rules or a duplicate decide
    // earlier.
    if (sozluk) {
        const std::optional<std::string> vkn = f.satici_vkn;
        for (std::size_t i = 0; i < f.kalemler.size(); ++i) {
            const auto& k = f.kalemler[i];
            // The matches read beforehand are taken by position, so they must follow f.kalemler in
            // order and length.
            const auto eslesme = on ? on->eslesmeler[i] : (*sozluk)->dizin.esle(k.ad);
            const auto oneri = kalem_hesabi_oner(b, eslesme, plan, k.ad, firma, vkn);
            // "999" stands for no account found: the row is still written, but the line does not
            // count as matched.
            if (oneri.hesap != "999") sonuc.eslesenler.emplace_back(k.ad, oneri.hesap);
            ilk_hatayi_tut(yazim_hatasi, db::belge_kalemi_ve_tutari_yaz(b, belge_id, k.ad, oneri.hesap, oneri.kaynak,
                                                                         k.tutar, satir_kdv(k.tutar, k.kdv_orani)));
        }
    }
    const db::DigerVergi diger = diger_vergi(f);
    ilk_hatayi_tut(yazim_hatasi, db::fatura_tutarlarini_yaz(b, belge_id,
                                                            {.matrah = f.matrah,
                                                             .kdv = f.kdv,
                                                             .toplam = f.toplam,
                                                             .tarih = f.tarih,
                                                             .satici = f.satici,
                                                             .tevkifat = f.tevkifat,
                                                             .diger = diger,
                                                             .evrak_no = f.fatura_no,
                                                             .vergi_no = f.satici_vkn}));
    // A failed write fails the reading, whose transaction then leaves nothing half-written.
    if (yazim_hatasi) return hata(fmt::format("kayıt yazılamadı: {}", *yazim_hatasi));

    std::vector<std::string> anahtarlar;
    // The seller's number is part of the key because two sellers may use the same invoice number:
    // number A1 from seller 123 gives "F:A1|123".
    if (!f.fatura_no.empty()) anahtarlar.push_back(fmt::format("F:{}|{}", f.fatura_no, f.satici_vkn));
    if (f.ettn) anahtarlar.push_back(fmt::format("E:{}", *f.ettn));
    // The first key held by another document ends the run as a duplicate; keys registered before
    // it stay registered.
    for (const auto& anahtar : anahtarlar) {
        auto sahip = db::belge_anahtari_kaydet(b, anahtar, belge_id);
        if (!sahip || !*sahip) continue;  // a key that could not be registered protects nothing
        std::string ozet =
            fmt::format("Mükerrer: aynı belge daha önce alınmış ({})", std::string_view(**sahip).substr(0, 8));
        auto yazildi = durum_ve_ozet_yaz(b, belge_id, BelgeDurumu::Mukerrer, std::move(ozet));
        if (!yazildi) return yazildi;
        db::gunluk_ekle(b, "mukerrer", fmt::format("{} · {}", dosya_adi(dosya), anahtar));
        return yazildi;
    }

    const std::string satir = fatura_ozeti(f, sonuc.eslesenler.size());
    {
        // A decision by the purchase rules is final and skips the invoice checks and the match
        // count below. KararYok lets them run.
        const auto kural = alis_kurallarini_uygula(b, belge_id, f, firma, satir);
        switch (kural.tur()) {
            case AlisKuralSonucu::Tur::Hata:
                return hata(kural.hata());
            case AlisKuralSonucu::Tur::Karar: {
                if (auto s = db::belge_durumu_yaz(b, belge_id, kural.karar().durum, kural.karar().metin); !s)
                    return hata(std::move(s).hata());
                db::gunluk_ekle(b, "okuma",
                                fmt::format("{} → {} (ek kural)", f.fatura_no, db::durum_adi(kural.karar().durum)));
                sonuc.ozet = kural.karar().metin;
                sonuc.durum = kural.karar().durum;
                return sonuc;
            }
            case AlisKuralSonucu::Tur::KararYok:
                break;
        }
        // A finding outweighs any match. Without one, a single matched line out of ten is enough
        // for Hazir, and so is an invoice with no lines, which has nothing to match.
        if (const auto bulgu = belge::faturayi_denetle(f)) {
            sonuc.ozet = fmt::format("{} · {}", satir, alis_hata_metni(f.iade_fatura_no, *bulgu));
            sonuc.durum = BelgeDurumu::KontrolGerekli;
        } else if (f.kalemler.empty() || !sonuc.eslesenler.empty()) {
            sonuc.ozet = satir;
            sonuc.durum = BelgeDurumu::Hazir;
        } else {
            sonuc.ozet = fmt::format("{} · hesap planı boş ya da eşleşme yok", satir);
            sonuc.durum = BelgeDurumu::KontrolGerekli;
        }
    }
    // Hazir is not stored here but flagged in durum_yazilacak, while KontrolGerekli is written at
    // once.
    if (sonuc.durum == BelgeDurumu::Hazir)
        sonuc.durum_yazilacak = true;
    else if (auto s = db::belge_durumu_yaz(b, belge_id, sonuc.durum, sonuc.ozet); !s)
        return hata(std::move(s).hata());
    db::gunluk_ekle(b, "okuma", fmt::format("{} → {}", f.fatura_no, db::durum_adi(sonuc.durum)));
    return sonuc;
}

}  // namespace tolva::belge_isle

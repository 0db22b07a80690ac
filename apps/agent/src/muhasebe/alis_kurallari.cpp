/*
 * Decides which purchase rule family handles one stored invoice and supplies the helpers for
 * building voucher lines. The dispatcher sorts the invoice by currency and taxes, reads the firm's
 * switch for the matching family and hands over to it; a refusal becomes a verdict text, a store
 * failure an error result. When no family takes the invoice, lines left by an earlier run are
 * cleared. The helpers below it touch no shared state, and just the settings reader uses the
 * store.
 */
#include "muhasebe/alis_kurallari.hpp"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "db/alis_kurali.hpp"
#include "muhasebe/alis_kurallari_ic.hpp"
#include "muhasebe/baglama_ayar.hpp"
#include "tolva/belge/ubl.hpp"
#include "tolva/domain/fis_yapisi.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::belge_isle {

AlisKuralSonucu alis_kurallarini_uygula(db::Baglanti& b, std::string_view belge_id, const belge::FaturaBilgisi& f,
                                        std::string_view firma, std::string_view ozet) {
    const bool dovizli = belge::dovizli_mi(f.para_birimi);
    const bool baska_vergi = f.stopaj >= 1 || belge::kdv_satiri_var_mi(f.vergi_satirlari);

    // The two switch branches exclude each other by currency, so at most one family runs. A
    // foreign invoice whose switch is off passes both and ends in the cleanup with no verdict.
    if (dovizli && baglama_ayar::doviz_kurali_acik(b, firma)) {
        if (baska_vergi)
            return ic::reddet(ozet, "dövizli belgede stopaj/KDV dışı vergi için kural tanımlı değil, elle girilmeli");
        return ic::doviz_kurali(b, belge_id, f, ozet);
    }
    // A family here sees just invoices without findings, because the first finding is turned into
    // a refusal before it is called. Withholding takes precedence: an invoice with both
    // withholding and another tax goes to the withholding family.
    if (!dovizli && baska_vergi && baglama_ayar::vergi_kurali_acik(b, firma)) {
        if (const auto bulgu = belge::faturayi_denetle(f))
            return ic::reddet(ozet, alis_hata_metni(f.iade_fatura_no, *bulgu));
        return f.stopaj >= 1 ? ic::stopaj_kurali(b, belge_id, f, ozet) : ic::diger_vergi_kurali(b, belge_id, f, ozet);
    }

    // The cleanup comes before the verdict, so lines planned while a switch was on do not outlive
    // its being turned off. If it fails, the run ends as an error instead of giving a verdict over
    // stale lines.
    if (auto sil = db::kurallu_satirlari_sil(b, belge_id); !sil) return AlisKuralSonucu::Hata(sil.hata());
    // Without the tax rules the voucher keeps the other taxes off 191 on a "999" line, which a
    // person has to book; the invoice checks' own findings come first.
    if (!dovizli && baska_vergi && !belge::faturayi_denetle(f))
        return ic::reddet(ozet,
                          fmt::format("KDV dışı vergi ({}) var; vergi kuralı kapalı", belge::kdv_disi_vergi_kodlari(f)));
    return AlisKuralSonucu::KararYok();
}

KuralKarari kural_hatasi_metni(std::string_view ozet, std::string_view mesaj) {
    return KuralKarari{db::BelgeDurumu::KontrolGerekli, fmt::format("{} · {}", ozet, mesaj)};
}

std::string alis_hata_metni(std::string_view kaynak_fatura_no, const belge::FaturaBulgusu& bulgu) {
    if (bulgu.tur != belge::FaturaBulgusu::Tur::IadeFaturasi) return belge::fatura_bulgusu_metni(bulgu);
    // Trimmed first, so that a number of blanks alone takes the branch for a missing number.
    const std::string no = unicode::kirp(kaynak_fatura_no);
    if (no.empty())
        return "iade faturası: kaynak fatura numarası belgede yok; ters kayıt için kaynak fiş gerekir (K-112/K-133), "
               "elle kontrol edin";
    return fmt::format("iade faturası: ters kayıt için kaynak fatura {} fişi gerekir (K-112/K-133), elle kontrol edin",
                       no);
}

Sonuc<domain::HesapKodu, std::string> sabit_hesap_ayristir(std::string_view metin) {
    auto kod = domain::hesap::kod_ayristir(metin);
    if (!kod) return hata(fmt::format("hesap kodu geçersiz '{}': {}", metin, domain::metin(kod.hata())));
    return std::move(kod).deger();
}

std::string tek_gider_hesabi(const std::vector<db::BelgeKalemi>& kalemler) {
    std::vector<std::string> hesaplar;
    for (const auto& k : kalemler) hesaplar.push_back(k.hesap);
    // Sorting brings equal accounts together, which std::unique needs to drop every repeat. Items
    // on 770.01, 740, 770.01 leave two accounts and give "999"; two items on 770.01 give 770.01.
    // The texts are compared as stored, so two spellings of one account count as two.
    std::sort(hesaplar.begin(), hesaplar.end());
    hesaplar.erase(std::unique(hesaplar.begin(), hesaplar.end()), hesaplar.end());
    return hesaplar.size() == 1 ? hesaplar.front() : std::string("999");
}

std::optional<std::string> ayar_metni_oku(db::Baglanti& b, std::string_view anahtar) {
    return baglama_ayar::ayar_degeri_oku(b, anahtar);
}

DovizliSatir kurallu_satir(const domain::DovizCinsi& cins, std::string_view hesap, Kurus borc, Kurus alacak,
                           Kurus doviz_tutari, std::string_view metin) {
    using domain::fis_yapisi::aciklama_kisalt;
    const std::string kirpik = unicode::kirp(metin);
    DovizliSatir s{std::string(hesap), {}, "K-025", borc, alacak, doviz_tutari, 0};
    switch (cins.tur()) {
        case domain::DovizCinsi::Tur::Usd: s.doviz_kodu = 2; break;
        case domain::DovizCinsi::Tur::Eur: s.doviz_kodu = 3; break;
        // The amount moves into the text here, so the currency column is reset to 0 and the code
        // keeps its initial 0. Shortening comes after joining, so the length limit covers the
        // currency code and amount as well.
        case domain::DovizCinsi::Tur::Diger:
            s.aciklama = aciklama_kisalt(
                fmt::format("{} {} {}", domain::doviz::doviz_kodu(cins), domain::tutar::tutar_yazi(doviz_tutari), kirpik));
            s.kural = "K-025/K-054";
            s.doviz_tutari = 0;
            return s;
    }
    s.aciklama = aciklama_kisalt(kirpik);
    return s;
}

Sonuc<std::vector<Kurus>, std::string> tl_dagit(Kurus tutar, const std::vector<Kurus>& agirliklar) {
    // Summed in 128 bits so that adding 64-bit weights cannot overflow before the range check
    // below.
    __int128 toplam128 = 0;
    for (Kurus a : agirliklar) toplam128 += a;
    // Also keeps a zero divisor away from the ratio.
    if (agirliklar.empty() || toplam128 <= 0) return hata(std::string("kalem tutarları sıfır, TL dağıtılamadı"));
    if (toplam128 > INT64_MAX) return hata(domain::KuralHatasi::Tutar(domain::TutarHatasi::Aralik).metin());
    const auto toplam = static_cast<std::int64_t>(toplam128);

    std::vector<Kurus> paylar;
    paylar.reserve(agirliklar.size());
    // With negative weights a running sum may leave 64 bits although the total does not.
    __int128 yuruyen = 0;
    // Each share is the difference of two rounded running products, so rounding errors cancel out
    // and the last product is the whole amount. 100 over weights 1, 1, 1 gives running products
    // 33, 67, 100 and shares 33, 34, 33; rounding each share alone would give 99.
    Kurus onceki = 0;  // the running product before this weight
    for (Kurus a : agirliklar) {
        yuruyen += a;
        // Weights INT64_MAX, 1, -1 pass the total check but are refused here at the second weight.
        if (yuruyen > INT64_MAX || yuruyen < INT64_MIN)
            return hata(domain::KuralHatasi::Tutar(domain::TutarHatasi::Aralik).metin());
        auto sonraki = domain::tutar::oranla(tutar, static_cast<std::int64_t>(yuruyen), toplam);
        if (!sonraki) return hata(sonraki.hata().metin());
        paylar.push_back(*sonraki - onceki);
        onceki = *sonraki;
    }
    return paylar;
}

}  // namespace tolva::belge_isle

/*
 * Builds a balanced voucher that debits a 120 account with the gross total and credits revenue
 * accounts 600 to 602 and, where there is VAT, a 391 account. Accounts are checked first, then
 * revenues are merged per account and reconciled with the net total, and only then are the lines
 * made. The first failed check decides the error, and no partial voucher is returned.
 */
#include "tolva/domain/iade.hpp"

#include <cstddef>
#include <string>
#include <vector>

#include "tolva/domain/bilinmeyen_yonetimi.hpp"

namespace tolva::domain::iade {
namespace {

// The largest difference between the revenues and the net total that a revenue line absorbs.
constexpr Kurus kEnFazlaFark = 5;

// Expects the three-character main account from `ana_hesap`; a full sub-account code would not
// match.
bool gelir_hesabi(const std::string& ana) { return ana == "600" || ana == "601" || ana == "602"; }

}  // namespace

// With a total of 12000, net 10000, VAT 2000 and revenues of 6000 and 3998, the missing 2 goes to
// the larger revenue: the credits 6002, 3998 and 2000 equal the debit.
Sonuc<AynaFisi, KuralHatasi> iade_aynasi(std::uint8_t tur, const HesapKodu& cari,
                                         std::span<const GelirSatiri> gelirler,
                                         const HesapKodu& kdv_hesabi, Kurus kdv, Kurus toplam,
                                         Kurus net) {
    using bilinmeyen_yonetimi::bilinmeyen_mi;
    if (toplam == 0) return hata(KuralHatasi::TutarSifir);
    if (bilinmeyen_mi(cari.kod)) return hata(KuralHatasi::HesapBelirsiz);
    if (hesap::ana_hesap(cari) != "120") return hata(KuralHatasi::CariHesapTuruGecersiz);
    // Without VAT the VAT account is not looked at, so it may then be unknown or empty.
    if (kdv != 0) {
        if (bilinmeyen_mi(kdv_hesabi.kod)) return hata(KuralHatasi::HesapBelirsiz);
        if (hesap::ana_hesap(kdv_hesabi) != "391") return hata(KuralHatasi::HesapTuruGecersiz);
    }
    if (gelirler.empty()) return hata(KuralHatasi::TutarSifir);

    // One line per revenue account, in order of first appearance.
    std::vector<GelirSatiri> birlesik;
    for (const auto& g : gelirler) {
        if (bilinmeyen_mi(g.hesap.kod)) return hata(KuralHatasi::HesapBelirsiz);
        if (!gelir_hesabi(hesap::ana_hesap(g.hesap))) return hata(KuralHatasi::HesapTuruGecersiz);
        // Compares the stored code only, so spellings of one account that differ in display form
        // merge, and the first one's form is kept.
        auto onceki = birlesik.begin();
        while (onceki != birlesik.end() && onceki->hesap.kod != g.hesap.kod) ++onceki;
        if (onceki == birlesik.end()) {
            birlesik.push_back(g);
            continue;
        }
        Kurus t = 0;
        if (__builtin_add_overflow(onceki->tutar, g.tutar, &t))
            return hata(KuralHatasi::Tutar(TutarHatasi::Aralik));
        if (t < 0) return hata(KuralHatasi::Tutar(TutarHatasi::Negatif));
        onceki->tutar = t;
    }

    Kurus toplam_gelir = 0;
    for (const auto& g : birlesik) {
        if (__builtin_add_overflow(toplam_gelir, g.tutar, &toplam_gelir))
            return hata(KuralHatasi::Tutar(TutarHatasi::Aralik));
        if (toplam_gelir < 0) return hata(KuralHatasi::Tutar(TutarHatasi::Negatif));
    }

    // Widened to 128 bits so that the subtraction cannot overflow; the limit of 5 either way then
    // makes the narrowing cast below lossless.
    const __int128 fark = static_cast<__int128>(net) - toplam_gelir;
    if (fark > kEnFazlaFark || fark < -kEnFazlaFark) return hata(KuralHatasi::TutarlarTutmuyor);
    std::size_t en_buyuk = 0;
    // The strict comparison leaves the correction with the first of equally large lines.
    for (std::size_t i = 1; i < birlesik.size(); ++i)
        if (birlesik[i].tutar > birlesik[en_buyuk].tutar) en_buyuk = i;
    Kurus yeni = 0;
    if (__builtin_add_overflow(birlesik[en_buyuk].tutar, static_cast<Kurus>(fark), &yeni))
        return hata(KuralHatasi::Tutar(TutarHatasi::Aralik));
    if (yeni < 0) return hata(KuralHatasi::Tutar(TutarHatasi::Negatif));
    birlesik[en_buyuk].tutar = yeni;

    AynaFisi fis;
    fis.tur = tur;
    fis.satirlar.push_back(fis_yapisi::borc_satiri(cari, toplam, "satış cari"));
    for (const auto& g : birlesik) {
        // A revenue that was zero, or became zero through the correction, gets no line.
        if (g.tutar == 0) continue;
        auto satir = fis_yapisi::alacak_satiri(g.hesap, g.tutar, "satış geliri");
        if (!satir) return hata(KuralHatasi::Fis(satir.hata()));
        fis.satirlar.push_back(std::move(satir).deger());
    }
    if (kdv > 0) {
        auto satir = fis_yapisi::alacak_satiri(kdv_hesabi, kdv, "hesaplanan kdv");
        if (!satir) return hata(KuralHatasi::Fis(satir.hata()));
        fis.satirlar.push_back(std::move(satir).deger());
    }
    // Nothing before this ties `toplam` to net plus VAT. A total of 12000 against net 10000 and
    // VAT 1800 is caught only here.
    if (!fis_yapisi::denge_denetle(fis.satirlar)) return hata(KuralHatasi::TutarlarTutmuyor);
    return fis;
}

}  // namespace tolva::domain::iade

/*
 * Computes one month's payroll from gross pay: premiums, progressive income tax, the minimum-wage
 * exemption, stamp duty, net pay, incentives and employer cost. bordro_hesapla parses the request
 * and runs two stages in order, since the incentive stage works on the tax and premium found by
 * the first. Amounts are whole kuruş in 64-bit integers, and the arithmetic helpers return an
 * error on overflow or a negative result. Yearly figures come from a YilTablosu, so a different
 * year needs another table rather than other code.
 */
#include "tolva/bordro/vergi.hpp"

#include <algorithm>

#include "tolva/domain/hata.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::bordro {

// Two scales are in use: bracket rates are per thousand, so 150 is 15%, while the other rates are
// per million, so 140'000 is 14% and 7'590 is 0.759%. Bracket limits are cumulative over the year
// and must ascend; the last bracket is unlimited, and its 0 limit is not read. The incentive
// arrays are indexed by the integer value of an enum, so their order must match it.
const YilTablosu kTablo2026{
    .yil = 2026,
    .dilimler = {{{true, 19'000'000, 150},
                  {true, 40'000'000, 200},
                  {true, 150'000'000, 270},
                  {true, 530'000'000, 350},
                  {false, 0, 400}}},
    .sgk_tavani = 29'727'000,
    .asgari_ucret = 3'303'000,
    .isci_sgk_orani = 140'000,
    .isci_issizlik_orani = 10'000,
    .isveren_sgk_orani = 217'500,
    .isveren_issizlik_orani = 20'000,
    .damga_orani = 7'590,
    .gv_terkin_orani = {0, 1'000'000, 0},
    .gv_terkin_5746_orani = {950'000, 900'000, 800'000},
    .prim_destek_orani = {0, 500'000, 500'000},
};

namespace {

const std::string kNegatif = domain::metin(domain::TutarHatasi::Negatif);
const std::string kAralik = domain::metin(domain::TutarHatasi::Aralik);

// Both this and cikar reject a negative result as well as an overflow, so a wrong sign stops the
// calculation at the step where it arises.
Sonuc<Kurus, std::string> topla(Kurus a, Kurus b) {
    Kurus s;
    if (__builtin_add_overflow(a, b, &s)) return hata(kAralik);
    if (s < 0) return hata(kNegatif);
    return s;
}
Sonuc<Kurus, std::string> cikar(Kurus a, Kurus b) {
    Kurus s;
    if (__builtin_sub_overflow(a, b, &s)) return hata(kAralik);
    if (s < 0) return hata(kNegatif);
    return s;
}

}  // namespace

// Multiplies by a per-million rate and rounds to the nearest kuruş, halves away from zero. For
// example, 50 at 10'000 gives 500'000, plus 500'000 is 1'000'000, so the result is 1.
Sonuc<Kurus, std::string> oran_uygula(Kurus tutar, std::int64_t oran) {
    std::int64_t carpim;
    if (__builtin_mul_overflow(tutar, oran, &carpim)) return hata(std::string("oran taştı"));
    std::int64_t toplam;
    // The half is added in the direction of the sign because the division below truncates toward
    // zero.
    const bool tasti = carpim >= 0 ? __builtin_add_overflow(carpim, 500'000, &toplam)
                                   : __builtin_sub_overflow(carpim, 500'000, &toplam);
    if (tasti) return hata(std::string("oran taştı"));
    // Only a result that would round to -1 or lower is refused; a smaller negative product ends as
    // 0.
    if (toplam <= -1'000'000) return hata(kNegatif);
    return toplam / 1'000'000;
}

// Walks the brackets upward, taxing in each the part of the base that falls inside it. With the
// 2026 table a base of 20'000'000 pays 2'850'000 on the first 19'000'000 and 200'000 on the
// remaining 1'000'000, in total 3'050'000. A base of zero or less gives 0.
Sonuc<Kurus, std::string> dilimli_vergi(std::span<const VergiDilimi> dilimler, Kurus matrah) {
    Kurus kalan = matrah, onceki = 0, vergi = 0;
    for (const auto& d : dilimler) {
        Kurus ust;
        // An unlimited bracket gets an upper limit that makes its width equal to whatever is left.
        if (d.sinirli) {
            ust = d.ust_sinir;
        } else if (__builtin_add_overflow(onceki, kalan, &ust)) {
            return hata(kAralik);
        }
        // Besides ending the walk, this keeps the upper bound of the clamp below positive;
        // std::clamp requires its bounds to be in order.
        if (kalan <= 0) break;
        Kurus genislik;
        if (__builtin_sub_overflow(ust, onceki, &genislik)) return hata(kAralik);
        const Kurus pay = std::clamp<Kurus>(genislik, 0, kalan);
        std::int64_t carpim;
        if (__builtin_mul_overflow(d.oran, pay, &carpim)) return hata(std::string("oran taştı"));
        // Each bracket's tax is cut to whole kuruş on its own, so fractions from different
        // brackets are never combined.
        if (__builtin_add_overflow(vergi, carpim / 1000, &vergi)) return hata(kAralik);
        kalan -= pay;
        onceki = ust;
    }
    if (vergi < 0) return hata(kNegatif);
    return vergi;
}

// Unrecognised text means no incentive rather than an error; the "yok" default from bordro_hesapla
// takes the same way out.
TesvikTuru tesvik_turu(std::string_view metin) {
    const auto k = unicode::kucuk(metin);
    if (k == "4691" || k == "arge4691") return TesvikTuru::Kanun4691;
    if (k == "5746" || k == "arge5746") return TesvikTuru::Kanun5746;
    return TesvikTuru::Yok;
}

EgitimDuzeyi egitim_duzeyi(std::string_view metin) {
    const auto k = unicode::kucuk(metin);
    if (k == "doktora") return EgitimDuzeyi::Doktora;
    if (k == "yuksek_lisans" || k == "yl") return EgitimDuzeyi::YuksekLisans;
    return EgitimDuzeyi::Diger;
}

// Failures in parsing and in the first stage carry false in BordroHesapHatasi, those in the
// incentive stage carry true. A failure returns only the error, never a half-filled result.
Sonuc<BordroSonucu, BordroHesapHatasi> bordro_hesapla(const BordroGirdisi& g, const YilTablosu& t) {
    auto istek_hatasi = [](std::string m) { return hata(BordroHesapHatasi{false, std::move(m)}); };
    auto ic_hata = [](std::string m) { return hata(BordroHesapHatasi{true, std::move(m)}); };

    auto brut_okunan = domain::tutar::tutar_ayristir(g.brut);
    if (!brut_okunan) return istek_hatasi("brüt tutar okunamadı (ör. 50.000,00)");
    Kurus onceki = 0;
    if (g.onceki_matrah) {
        const auto kirpik = unicode::kirp(*g.onceki_matrah);
        // A missing or blank earlier base means 0, as for the first pay of the year; only text
        // that is present but unreadable fails.
        if (!kirpik.empty()) {
            auto o = domain::tutar::tutar_ayristir(kirpik);
            if (!o) return istek_hatasi("önceki matrah okunamadı");
            onceki = *o;
        }
    }
    const auto tesvik = tesvik_turu(g.tesvik.value_or("yok"));
    const auto egitim = egitim_duzeyi(g.egitim.value_or("diger"));
    if (g.ay < 1 || g.ay > 12) return istek_hatasi("ay 1 ile 12 arasında olmalı");

    BordroSonucu s;
    s.yil = t.yil;
    s.brut = *brut_okunan;
    const std::span<const VergiDilimi> dilimler(t.dilimler);

    // Steps 1-12: a failure is the request's (400).
    auto hesapla = [&]() -> Sonuc<void, std::string> {
// Evaluates the expression once, then assigns its value or returns its error from the enclosing
// lambda. The do/while wrapper makes it a single statement, which the unbraced if further down
// relies on.
#define TOLVA_AL(hedef, ifade)                                     \
    do {                                                           \
        auto _s = (ifade);                                         \
        if (!_s) return hata(std::move(_s).hata());                \
        hedef = *_s;                                               \
    } while (0)
        if (s.brut <= 0) return hata(std::string("brüt ücret sıfır olamaz"));
        // Premiums stop growing at the ceiling: a gross of 35'000'000 is charged on 29'727'000 in
        // 2026. Income tax and stamp duty still start from the full gross.
        s.sgk_matrahi = std::min(s.brut, t.sgk_tavani);
        TOLVA_AL(s.isci_prim, oran_uygula(s.sgk_matrahi, t.isci_sgk_orani));
        TOLVA_AL(s.isci_issizlik, oran_uygula(s.sgk_matrahi, t.isci_issizlik_orani));
        TOLVA_AL(s.isveren_prim, oran_uygula(s.sgk_matrahi, t.isveren_sgk_orani));
        TOLVA_AL(s.isveren_issizlik, oran_uygula(s.sgk_matrahi, t.isveren_issizlik_orani));
        Kurus ara;
        TOLVA_AL(ara, cikar(s.brut, s.isci_prim));
        TOLVA_AL(s.gelir_vergisi_matrahi, cikar(ara, s.isci_issizlik));
        Kurus kumulatif, vergi_sonra, vergi_once;
        TOLVA_AL(kumulatif, topla(onceki, s.gelir_vergisi_matrahi));
        TOLVA_AL(vergi_sonra, dilimli_vergi(dilimler, kumulatif));
        TOLVA_AL(vergi_once, dilimli_vergi(dilimler, onceki));
        // This month's tax is the growth of the cumulative tax, so a month that crosses a bracket
        // limit is split between both rates.
        TOLVA_AL(s.gelir_vergisi, cikar(vergi_sonra, vergi_once));

        // The exemption is the tax of the minimum wage's own base over the year so far: the
        // difference of the cumulative taxes of ay and ay − 1 months of that base.
        Kurus asgari_isci, asgari_issizlik, asgari_taban;
        TOLVA_AL(asgari_isci, oran_uygula(t.asgari_ucret, t.isci_sgk_orani));
        TOLVA_AL(asgari_issizlik, oran_uygula(t.asgari_ucret, t.isci_issizlik_orani));
        TOLVA_AL(ara, cikar(t.asgari_ucret, asgari_isci));
        TOLVA_AL(asgari_taban, cikar(ara, asgari_issizlik));
        Kurus taban_bu, taban_onceki, istisna_bu, istisna_onceki;
        // In January the second product is 0, so nothing is subtracted and the exemption is the
        // full tax on one month's base.
        if (__builtin_mul_overflow(asgari_taban, g.ay, &taban_bu) ||
            __builtin_mul_overflow(asgari_taban, g.ay - 1, &taban_onceki))
            return hata(kAralik);
        // With the 2026 table the monthly base is 2'807'550. In July seven months are taxed
        // 2'980'570 and six months 2'526'795, so the exemption is 453'775, higher than January's
        // 421'132 because the seventh month reaches the second bracket.
        TOLVA_AL(istisna_bu, dilimli_vergi(dilimler, taban_bu));
        TOLVA_AL(istisna_onceki, dilimli_vergi(dilimler, taban_onceki));
        TOLVA_AL(s.asgari_ucret_istisnasi, cikar(istisna_bu, istisna_onceki));
        s.odenecek_vergi = 0;
        // When the exemption covers the whole tax, the payable tax stays 0. Without this test
        // cikar would turn that ordinary case into an error.
        if (s.gelir_vergisi > s.asgari_ucret_istisnasi)
            TOLVA_AL(s.odenecek_vergi, cikar(s.gelir_vergisi, s.asgari_ucret_istisnasi));

        // Stamp duty spares the minimum wage.
        Kurus damga_brut, damga_asgari;
        TOLVA_AL(damga_brut, oran_uygula(s.brut, t.damga_orani));
        TOLVA_AL(damga_asgari, oran_uygula(t.asgari_ucret, t.damga_orani));
        // In 2026 the minimum wage's duty is 25'070, so a gross of 5'000'000 with a duty of 37'950
        // pays 12'880.
        s.damga = damga_brut > damga_asgari ? damga_brut - damga_asgari : 0;

        TOLVA_AL(ara, cikar(s.gelir_vergisi_matrahi, s.odenecek_vergi));
        TOLVA_AL(s.net, cikar(ara, s.damga));
        return Tamam{};
    };
    if (auto r = hesapla(); !r) return istek_hatasi(std::move(r).hata());

    // Steps 13-16: inputs are already the server's own figures (500).
    auto tesvik_hesapla = [&]() -> Sonuc<void, std::string> {
        // Education level matters only for Kanun5746, which has its own rate table; the other
        // kinds take their rate by incentive kind.
        const std::int64_t terkin_orani = tesvik == TesvikTuru::Kanun5746
                                              ? t.gv_terkin_5746_orani[static_cast<int>(egitim)]
                                              : t.gv_terkin_orani[static_cast<int>(tesvik)];
        TOLVA_AL(s.gelir_vergisi_terkini, oran_uygula(s.odenecek_vergi, terkin_orani));
        TOLVA_AL(s.isveren_prim_destegi,
                 oran_uygula(s.isveren_prim, t.prim_destek_orani[static_cast<int>(tesvik)]));
        TOLVA_AL(s.tesvik_toplam, topla(s.gelir_vergisi_terkini, s.isveren_prim_destegi));
        Kurus ara;
        // Employer cost is gross plus both employer contributions; the incentives are reported
        // separately and not deducted from it.
        TOLVA_AL(ara, topla(s.brut, s.isveren_prim));
        TOLVA_AL(s.isveren_maliyeti, topla(ara, s.isveren_issizlik));
        return Tamam{};
#undef TOLVA_AL
    };
    if (auto r = tesvik_hesapla(); !r) return ic_hata(std::move(r).hata());
    return s;
}

}  // namespace tolva::bordro

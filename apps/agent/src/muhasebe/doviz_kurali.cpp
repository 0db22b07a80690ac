// The foreign-currency purchase voucher: the invoice converted into lira only from what is
// known for certain (its TL amounts, its own rate, its TL total, or the rate table on the
// business day before the invoice date). A rate is never estimated.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/alis_kurali.hpp"
#include "db/belge.hpp"
#include "muhasebe/alis_kurallari_ic.hpp"
#include "muhasebe/kur_cetveli.hpp"
#include "tolva/belge/denetim.hpp"
#include "tolva/belge/metin.hpp"
#include "tolva/domain/bilinmeyen_yonetimi.hpp"
#include "tolva/domain/fis_yapisi.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::belge_isle::ic {

namespace {

using domain::DovizHatasi;
using domain::Kur;
using domain::Tarih;
using domain::TutarHatasi;

// A row of the rate table as the rule uses it.
struct KurKaydi {
    std::string kod;
    Tarih tarih;
    // Lira per unit of currency times 1,000,000: a rate of 34.50 is 34500000, which is why
    // kurdan_hesapla divides by a million.
    Kur kur = 0;
};

// Rows whose date cannot be parsed or whose rate is below 1 are dropped, so such a row ends in the
// "kur bulunamadı" refusal instead of converting the invoice to zero.
std::vector<KurKaydi> kur_kayitlari(db::Baglanti& b) {
    std::vector<KurKaydi> kayitlar;
    for (const auto& s : kur_cetveli::cetveli_oku(b)) {
        const auto tarih = domain::fis_yapisi::tarih_ayristir(s.tarih);
        if (tarih && s.alis_mikro >= 1) kayitlar.push_back({s.para_birimi, *tarih, s.alis_mikro});
    }
    return kayitlar;
}

struct TlTutarlari {
    std::string kaynak;
    Kurus toplam = 0;
    Kurus kdv = 0;
    Kurus matrah = 0;
    // Set when the amounts rest on the rate table or stray from the stated TL total; the voucher
    // is still written, but the document ends as KontrolGerekli.
    bool onay_gerekir = false;
};

using TlSonucu = Sonuc<TlTutarlari, std::string>;

constexpr std::string_view kKdvTutmuyor = "dövizli belgede KDV oranı faturadaki KDV ile tutmuyor; elle girilmeli";

std::string doviz_metni(const DovizHatasi& h) { return h.metin(); }

// The type "IADE", trimmed, ignoring ASCII case only.
bool iade_mi(std::string_view tip) { return unicode::ascii_kucuk(unicode::kirp(tip)) == "iade"; }

// Converts the foreign base and takes the VAT from the lira base, not from the foreign VAT. Base
// 100000 at kur 34500000 gives 3450000 kuruş, and kdv_binde 200 gives VAT 690000 and a total of
// 4140000.
TlSonucu kurdan_hesapla(const belge::FaturaBilgisi& f, Kur kur, std::int64_t kdv_binde, std::string kaynak,
                        bool onay_gerekir) {
    const auto matrah = domain::tutar::oranla(f.matrah, kur, 1'000'000);
    if (!matrah) return hata(doviz_metni(DovizHatasi::Kural(matrah.hata())));

    // VAT rounded half a kuruş away from zero.
    std::int64_t carpim = 0, kdv = 0;
    // Integer division cuts towards zero, so the 500 takes the sign of the product before the
    // division by 1000: 1234 × 200 = 246800, plus 500 is 247300, giving 247. The sum is tried only
    // when the product did not overflow.
    if (__builtin_mul_overflow(*matrah, kdv_binde, &carpim) ||
        __builtin_add_overflow(carpim, carpim < 0 ? -500 : 500, &carpim))
        return hata(doviz_metni(DovizHatasi::Tutar(TutarHatasi::Aralik)));
    kdv = carpim / 1000;

    std::int64_t toplam = 0;
    if (__builtin_add_overflow(*matrah, kdv, &toplam)) return hata(doviz_metni(DovizHatasi::Tutar(TutarHatasi::Aralik)));
    if (toplam < 0) return hata(doviz_metni(DovizHatasi::Tutar(TutarHatasi::Negatif)));

    TlTutarlari tl{std::move(kaynak), toplam, kdv, *matrah, onay_gerekir};
    if (f.toplam_tl) {
        // The stated TL total wins; the base takes the difference.
        std::int64_t fark_matrah = 0;
        // The computed VAT stays and the base absorbs the gap: a stated total of 4140010 with VAT
        // 690000 gives base 3450010. A stated total below the VAT would make the base negative and
        // is refused.
        if (__builtin_sub_overflow(*f.toplam_tl, kdv, &fark_matrah) || fark_matrah < 0)
            return hata(doviz_metni(DovizHatasi::TlTutarDogrulanamiyor));
        const __int128 sapma = static_cast<__int128>(*f.toplam_tl) - toplam;
        // A gap of 5 kuruş passes as rounding; 6 or more either way asks for approval. An approval
        // already demanded by a table rate is kept, however small the gap.
        tl = TlTutarlari{"faturadaki TL toplam", *f.toplam_tl, kdv, fark_matrah,
                         tl.onay_gerekir || sapma >= 6 || sapma <= -6};
    }
    std::int64_t kontrol = 0;
    if (__builtin_add_overflow(tl.matrah, tl.kdv, &kontrol) || kontrol < 0 || kontrol != tl.toplam)
        return hata(std::string("döviz TL karşılığı dengeli çıkmadı; elle girilmeli"));
    return tl;
}

// Tries the sources in a fixed order: the three TL amounts, the invoice's own rate, its TL total,
// then the rate table. The first source present decides, and its failure is returned without
// trying the next one, so figures that contradict each other are refused and not replaced by a
// table rate.
TlSonucu tl_tutarlari(const belge::FaturaBilgisi& f, const domain::DovizCinsi& cins, std::int64_t kdv_binde,
                      const Tarih& fatura_tarihi, const std::vector<KurKaydi>& kurlar,
                      const std::vector<Tarih>& tatiller) {
    if (f.matrah_tl && f.kdv_tl && f.toplam_tl) {
        std::int64_t toplam = 0;
        if (__builtin_add_overflow(*f.matrah_tl, *f.kdv_tl, &toplam)) return hata(domain::metin(TutarHatasi::Aralik));
        if (toplam < 0) return hata(domain::metin(TutarHatasi::Negatif));
        if (toplam != *f.toplam_tl)
            return hata(std::string("faturadaki TL matrah + TL KDV, TL toplamla tutmuyor; elle girilmeli"));
        return TlTutarlari{"faturadaki TL tutarlar", *f.toplam_tl, *f.kdv_tl, *f.matrah_tl, false};
    }
    if (f.kur && *f.kur >= 1) return kurdan_hesapla(f, *f.kur, kdv_binde, "faturadaki kur", false);
    if (f.toplam_tl) {
        // With no usable rate the VAT is split out of the TL total, and the foreign base plays no
        // part. The first of the pair is the base, the second the VAT.
        const auto ayrim = domain::tutar::kdv_ayir(*f.toplam_tl, kdv_binde);
        if (!ayrim) return hata(doviz_metni(ayrim.hata()));
        return TlTutarlari{"faturadaki TL toplam", *f.toplam_tl, ayrim->second, ayrim->first, false};
    }

    const std::string kod = domain::doviz::doviz_kodu(cins);
    const auto gun = domain::doviz::onceki_is_gunu(fatura_tarihi, tatiller);
    if (gun) {
        // Only a row of exactly that currency and that day will do; an older or later rate is not
        // borrowed. Of duplicate rows the first one read is used, and the result asks for
        // approval.
        for (const auto& k : kurlar)
            if (k.kod == kod && k.tarih == *gun)
                return kurdan_hesapla(f, k.kur, kdv_binde, kur_cetveli::tablo_kaynagi(kod, *gun, k.kur), true);
    }
    return hata(fmt::format(
        "kur bulunamadı: faturada kur ve TL tutar yok, kur cetvelinde {} için {} kaydı yok ({}); tahmin edilmez, "
        "/api/kur-cetveli ile girin",
        kod, gun ? domain::fis_yapisi::tarih_yazi(*gun) : std::string("önceki iş günü"), f.fatura_no));
}

// (account, foreign net) per expense group, in byte order of the account.
std::vector<std::pair<std::string, Kurus>> gider_gruplari(const std::vector<db::BelgeKalemi>& kalemler, Kurus matrah) {
    // Items are grouped only if each net is at least 1 and together they lie within 2 kuruş of the
    // base: 600 + 401 against 1000 passes. Otherwise one group carries the whole base. The foreign
    // nets returned serve as weights for splitting the lira base.
    bool uygun = !kalemler.empty();
    __int128 toplam = 0;
    for (const auto& k : kalemler) {
        uygun = uygun && k.net_kurus >= 1;
        toplam += k.net_kurus;
    }
    const __int128 fark = toplam - matrah;
    if (uygun && fark <= 2 && fark >= -2) {
        std::map<std::string, Kurus> gruplar;  // sums fit: every net is positive and the total is near matrah
        for (const auto& k : kalemler) gruplar[k.hesap] += k.net_kurus;
        return {gruplar.begin(), gruplar.end()};
    }
    return {{tek_gider_hesabi(kalemler), matrah}};
}

}  // namespace

// Everything is read and calculated before the one write block, so a refusal needs no undoing. The
// path runs from the checks through tl_tutarlari to the lira amounts, splits the base over the
// expense accounts, compares debit and credit, writes, and then chooses between Hazir and
// KontrolGerekli.
AlisKuralSonucu doviz_kurali(db::Baglanti& b, std::string_view belge_id, const belge::FaturaBilgisi& f,
                             std::string_view ozet) {
    // Checks, in order; each refusal writes nothing.
    if (iade_mi(f.tip))
        return reddet(ozet, belge::fatura_bulgusu_metni({belge::FaturaBulgusu::Tur::IadeFaturasi, {}}));
    if (const auto bulgu = belge::fatura_alanlarini_denetle(f)) return reddet(ozet, belge::fatura_bulgusu_metni(*bulgu));
    const auto kurlar = kur_kayitlari(b);
    const auto tatiller = db::tam_gun_tatilleri(b);
    if (f.tevkifat >= 1) return reddet(ozet, "dövizli tevkifatlı belge için kural tanımlı değil, elle girilmeli");
    const auto cins = domain::doviz::doviz_cinsi_ayristir(f.para_birimi);
    if (!cins) return reddet(ozet, cins.hata().metin());
    if (f.kalemler.empty()) return reddet(ozet, "dövizli belgede kalem satırı yok, KDV oranı belirlenemedi");
    std::int64_t kdv_binde = domain::fis_yapisi::kdv_orani_binde(f.kalemler.front().kdv_orani);
    for (const auto& k : f.kalemler)
        if (domain::fis_yapisi::kdv_orani_binde(k.kdv_orani) != kdv_binde)
            return reddet(ozet, "dövizli belgede karışık KDV oranı: kural tanımlı değil, elle girilmeli");
    // The voucher books only the VAT the invoice carries: none when it has none, and a rate
    // that does not give the invoice's own VAT is not trusted.
    if (f.kdv == 0) {
        // The item rate is dropped too; otherwise the conversion would compute lira VAT that the
        // invoice does not charge.
        kdv_binde = 0;
    } else {
        // Worked in 128 bits so the product cannot overflow: base 12345 at 200 gives (2469000 +
        // 500) / 1000 = 2469, which is held against the invoice's VAT within the tolerance.
        const __int128 beklenen = (static_cast<__int128>(f.matrah) * kdv_binde + 500) / 1000;
        const __int128 fark = beklenen - f.kdv;
        if (fark > belge::toplam_toleransi(f.matrah, f.kdv) || -fark > belge::toplam_toleransi(f.matrah, f.kdv))
            return reddet(ozet, std::string(kKdvTutmuyor));
    }
    const auto tarih_metni = belge::tarih_normallestir(f.tarih);
    if (!tarih_metni) return reddet(ozet, fmt::format("fatura tarihi okunamadı: '{}'", f.tarih));
    const auto tarih = domain::fis_yapisi::tarih_ayristir(*tarih_metni);
    if (!tarih) return reddet(ozet, fmt::format("fatura tarihi geçersiz: '{}'", f.tarih));

    auto tl = tl_tutarlari(f, *cins, kdv_binde, *tarih, kurlar, tatiller);
    if (!tl) return reddet(ozet, tl.hata());
    // Needed although kdv_binde is 0 by now: the route through the three TL amounts takes the lira
    // VAT as printed and does not look at the rate.
    if (f.kdv == 0 && tl->kdv != 0) return reddet(ozet, std::string(kKdvTutmuyor));

    const auto kalemler = db::belge_kalemleri_oku(b, belge_id);
    const std::string karsi = db::karsi_hesap_oku(b, belge_id);
    const auto gruplar = gider_gruplari(kalemler, f.matrah);
    std::vector<Kurus> netler;
    for (const auto& g : gruplar) netler.push_back(g.second);
    const auto paylar = tl_dagit(tl->matrah, netler);
    if (!paylar) return reddet(ozet, paylar.hata());

    std::vector<DovizliSatir> satirlar;
    for (std::size_t i = 0; i < gruplar.size(); ++i)
        satirlar.push_back(kurallu_satir(*cins, gruplar[i].first, (*paylar)[i], 0, gruplar[i].second, f.satici));
    if (tl->kdv > 0) satirlar.push_back(kurallu_satir(*cins, "191", tl->kdv, 0, f.kdv, "KDV"));
    satirlar.push_back(kurallu_satir(*cins, karsi, 0, tl->toplam, f.toplam, f.satici));

    __int128 borc = 0, alacak = 0;
    for (const auto& s : satirlar) {
        borc += s.borc;
        alacak += s.alacak;
    }
    // Compared before the write, so lira shares that do not add up to the base cannot reach the
    // stored lines.
    if (borc != alacak) return reddet(ozet, "döviz fişi borç ve alacak eşit çıkmadı");

    // Item shares in lira; when either split fails the items keep their amounts.
    std::vector<std::pair<Kurus, Kurus>> kalem_paylari;
    {
        bool uygun = !f.kalemler.empty();
        std::vector<Kurus> agirlik;
        for (const auto& k : f.kalemler) {
            uygun = uygun && k.tutar >= 1;
            agirlik.push_back(k.tutar);
        }
        // Zero or negative item amounts are not used as weights. kalem_paylari is filled only when
        // both splits succeed, so it is either empty or matches f.kalemler index by index, as the
        // write loop below relies on.
        if (uygun) {
            const auto m = tl_dagit(tl->matrah, agirlik);
            const auto v = tl_dagit(tl->kdv, agirlik);
            if (m && v)
                for (std::size_t i = 0; i < agirlik.size(); ++i) kalem_paylari.emplace_back((*m)[i], (*v)[i]);
        }
    }

    const auto yaz = ic::tek_islemde(b, [&]() -> db::DbSonuc {
        std::vector<db::PlanliSatir> planli;
        for (const auto& s : satirlar) planli.push_back({s.hesap, s.aciklama, s.borc, s.alacak, s.kural});
        // The lines go first because satir_dovizi_yaz addresses them by their position in this
        // list. The first failing step returns its error and skips the rest.
        if (auto r = db::belge_satirlarini_yaz(b, belge_id, planli); !r) return r;
        for (std::size_t i = 0; i < satirlar.size(); ++i)
            if (satirlar[i].doviz_kodu != 0)
                if (auto r = db::satir_dovizi_yaz(b, belge_id, static_cast<std::int64_t>(i), satirlar[i].doviz_kodu,
                                                  satirlar[i].doviz_tutari);
                    !r)
                    return r;
        if (auto r = db::belge_tutari_yaz(b, belge_id, tl->matrah, tl->kdv, tl->toplam, *tarih_metni, f.satici); !r)
            return r;
        for (std::size_t i = 0; i < kalem_paylari.size(); ++i)
            if (auto r = db::kalem_tutari_yaz(b, belge_id, f.kalemler[i].ad, kalem_paylari[i].first,
                                              kalem_paylari[i].second);
                !r)
                return r;
        return Tamam{};
    });
    if (!yaz) return AlisKuralSonucu::Hata(yaz.hata());

    const std::string metin =
        fmt::format("{} · {} {} → {} TL [{}] · {}", ozet, unicode::buyuk(unicode::kirp(f.para_birimi)),
                    domain::tutar::tutar_yazi(f.toplam), domain::tutar::tutar_yazi(tl->toplam), satirlar.front().kural,
                    tl->kaynak);
    // The approval is tested first, so its note wins when an expense account is unknown as well;
    // both lead to KontrolGerekli.
    if (tl->onay_gerekir) return AlisKuralSonucu::Karar({db::BelgeDurumu::KontrolGerekli, metin + " · onay gerekir"});
    for (const auto& s : satirlar)
        if (domain::bilinmeyen_yonetimi::bilinmeyen_mi(s.hesap))
            return AlisKuralSonucu::Karar(
                {db::BelgeDurumu::KontrolGerekli, fmt::format("{} · {}", metin, db::kKalemHesabiBelirsiz)});
    return AlisKuralSonucu::Karar({db::BelgeDurumu::Hazir, metin});
}

}  // namespace tolva::belge_isle::ic

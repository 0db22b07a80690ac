/*
 * Evaluates a KontrolGirdisi against the rule tables and returns the findings, most severe first.
 * kurallari_calistir owns one result vector that each rule appends to. The customer rules run
 * first, then dogrula drops unusable transactions, and the three transaction rules see only what
 * it returns. Findings carry positions in the original input list, so they stay meaningful after
 * that filtering. A table row or setting that cannot be found produces a TBL-001 finding, so a
 * rule that could not run is visible in the result.
 */
#include "tolva/masak/kurallar.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tolva/belge/vergi_no.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::masak {

// bulgu_json writes these spellings to the output, so changing one changes what consumers of the
// JSON receive.
std::string_view siddet_metni(RiskSeviyesi s) {
    switch (s) {
        case RiskSeviyesi::Bilgi: return "Bilgi";
        case RiskSeviyesi::Dusuk: return "Dusuk";
        case RiskSeviyesi::Orta: return "Orta";
        case RiskSeviyesi::Yuksek: break;
    }
    return "Yuksek";
}

namespace kurallar {
namespace {

using R = RiskSeviyesi;
using D = KaynakDurumu;

// Sources of the rules that no table row carries.
KuralKaynagi s_kimlik() {
    return tablolar::rehber_kaynagi(
        "4.2.3 ve 4.2.4: 5549 sayılı Kanun md. 3 ile Tedbirler Yönetmeliği md. 5-26/A kimlik tespiti ve "
        "müşterinin tanınması",
        D::RehberAtfiylaBelirtilmis);
}
KuralKaynagi s_dogrulama() {
    return tablolar::rehber_kaynagi("4.2.3: Tedbirler Yönetmeliği md. 5/1-d atfı (tutar gözetmeksizin kimlik tespiti)",
                                    D::BirincilKaynakOkundu);
}
KuralKaynagi s_faydalanici() { return tablolar::rehber_kaynagi("4.2.3", D::BirincilKaynakOkundu); }
KuralKaynagi s_risk() {
    return tablolar::rehber_kaynagi(
        "4.2.7: Uyum Programı Yönetmeliği md. 13 atfı (yüksek riskli gruplara ilave tedbirler)",
        D::RehberAtfiylaBelirtilmis);
}
KuralKaynagi s_doviz() { return tablolar::rehber_kaynagi("4.2.5 Tablo 5: İşlem Tutarı (TP)", D::BirincilKaynakOkundu); }

// Text made only of whitespace counts as empty throughout the rules, since dolu_mu builds on this
// test too.
bool bos_mu(std::string_view s) { return unicode::kirp(s).empty(); }

// Attaches the indicator, or keeps the finding without one and adds TBL-001 for the code.
void gostergeli_ekle(std::vector<MasakBulgusu>& hedef, MasakBulgusu b, const std::vector<GostergeKaydi>& gostergeler,
                     std::string_view kod) {
    // `b` is passed as a copy on purpose: when the indicator is not found, the untouched original
    // is still needed below.
    if (auto bagli = gosterge_bagla(b, gostergeler, kod)) {
        hedef.push_back(std::move(*bagli));
        return;
    }
    hedef.push_back(std::move(b));
    hedef.push_back(tablo_eksik_bulgusu(kod));
}

void musteri_kurallari(const MusteriKaydi& m, const KuralTablolari& t, std::vector<MasakBulgusu>& bulgular) {
    if (bos_mu(m.ad))
        bulgular.push_back(bulgu_olustur("KYC-001", R::Yuksek, "Müşteri adı veya unvanı eksik",
                                         "Müşteri kaydında ad veya unvan alanı boş.", s_kimlik(), {}));
    const auto no = kimlik_no_turu(m.vkn_tckn);
    // A legal person must have a VKN, while for a natural person either kind will do. A valid
    // 11-digit number therefore raises KYC-002 for Tuzel but not for Gercek.
    if (m.tur == KisiTuru::Tuzel ? no != KimlikNoTuru::Vkn : no == KimlikNoTuru::Gecersiz)
        bulgular.push_back(bulgu_olustur(
            "KYC-002", R::Yuksek, "Kimlik numarası geçersiz veya müşteri türüyle uyumsuz",
            "VKN (10 hane) veya TCKN (11 hane) sağlama kontrolünden geçmedi. Gerçek kişi için TCKN ya da VKN, "
            "tüzel kişi için VKN beklenir. Yabancı Kimlik No ve pasaport numarası bu denetimde doğrulanmaz.",
            s_kimlik(), {}));
    if (!m.kimlik_dogrulandi)
        bulgular.push_back(bulgu_olustur(
            "KYC-003", R::Yuksek, "Kimlik doğrulaması yapılmamış",
            "Müşteri kaydında kimlik doğrulaması işaretli değil. Şüpheli işlem bildirimini gerektiren durumlarda "
            "tutar gözetmeksizin kimlik tespiti yapılır.",
            s_dogrulama(), {}));
    // A beneficial owner text that is present but blank is treated like a missing one.
    if (m.tur == KisiTuru::Tuzel && !dolu_mu(m.gercek_faydalanici_bilgisi))
        gostergeli_ekle(bulgular,
                        bulgu_olustur("KYC-004", R::Orta, "Tüzel müşteri için gerçek faydalanıcı bilgisi yok",
                                      "Tüzel kişi müşteri için gerçek faydalanıcı bilgisi kayıtlı değil. Gizlenme "
                                      "belirtisi varsa ilişkili göstergeyi ayrıca değerlendirin.",
                                      s_faydalanici(), {}),
                        t.gostergeler, "T-018-2.11");
    // The views point into m.risk_notlari, which outlives this vector. Blank notes are skipped, so
    // a list holding only blanks gives no finding.
    std::vector<std::string_view> notlar;
    for (const auto& n : m.risk_notlari)
        if (!bos_mu(n)) notlar.push_back(n);
    if (!notlar.empty())
        bulgular.push_back(bulgu_olustur(
            "KYC-005", R::Bilgi, "Müşteri kaydında risk notu var",
            fmt::format("Kayıtlı risk notları manuel değerlendirilmelidir: {}", fmt::join(notlar, " | ")), s_risk(),
            {}));
}

// A transaction that passed validation.
struct GecerliIslem {
    // Index in the original input list, not in the filtered one; the findings report this number.
    std::size_t konum;
    // Not owned: it points into the input vector, which must not change while the rules run.
    const IslemKaydi* kayit;
    MasakTarihi tarih;
    // A running day number, so that distances between dates can be taken by subtraction across
    // month and year ends.
    std::int64_t gun;
};

std::vector<GecerliIslem> dogrula(const std::vector<IslemKaydi>& islemler, std::vector<MasakBulgusu>& bulgular) {
    std::vector<GecerliIslem> gecerli;
    std::vector<std::size_t> gecersiz;
    for (std::size_t i = 0; i < islemler.size(); ++i) {
        const auto t = tarih::tarih_coz(islemler[i].tarih);
        // Both conditions are needed by the later rules, which use the date and the amount without
        // testing them again.
        if (t && islemler[i].tutar_kurus > 0)
            gecerli.push_back({i, &islemler[i], *t, tarih::gun_numarasi(*t)});
        else
            gecersiz.push_back(i);
    }
    // The rejected positions are gathered into a single finding, however many there are.
    if (!gecersiz.empty())
        bulgular.push_back(bulgu_olustur(
            "ISL-001", R::Dusuk, "Geçersiz işlem kaydı atlandı",
            "Tarihi YYYY-AA-GG biçiminde olmayan veya tutarı sıfır/negatif olan işlemler kural değerlendirmesine "
            "alınmadı.",
            tablolar::ic_kural("girdi doğrulaması"), std::move(gecersiz)));
    return gecerli;
}

void nakit_esik(const std::vector<GecerliIslem>& islemler, const KuralTablolari& t,
                std::vector<MasakBulgusu>& bulgular) {
    // Remembers a missing threshold so that it is reported once after the loop, not once per
    // transaction.
    bool eksik = false;
    for (const auto& i : islemler) {
        // Amounts in other currencies are passed over without a finding here, because doviz
        // reports them.
        if (!i.kayit->nakit_mi || !tl_mi(i.kayit->para_birimi)) continue;
        // The threshold depends on the date of the transaction. With the default tables,
        // 20,000,000 kuruş in cash is reported on 2026-10-06 (threshold 18,500,000) but not on
        // 2026-10-07 (threshold 37,000,000).
        const EsikKaydi* esik = gecerli_esik_bul(t.esikler, i.tarih);
        if (!esik) {
            eksik = true;
            continue;
        }
        // An amount equal to the threshold is reported. The near-threshold rule uses the opposite
        // bound, so one transaction cannot fall under both.
        if (i.kayit->tutar_kurus < esik->tutar_kurus) continue;
        gostergeli_ekle(bulgular,
                        bulgu_olustur("ISL-002", R::Orta, "Nakit işlem kimlik tespiti eşiğinin üzerinde",
                                      fmt::format("{} tarihli nakit işlem {} kuruş; geçerli eşik {} kuruş ({}). Bu "
                                                  "bir şüphe tespiti değildir; ödemenin nakit yapılması konusunda "
                                                  "ısrar gibi ilgili göstergeler değerlendirilmelidir.",
                                                  tarih::tarih_yaz(i.tarih), i.kayit->tutar_kurus, esik->tutar_kurus,
                                                  esik->kaynak.madde),
                                      esik->kaynak, {i.konum}),
                        t.gostergeler, "T-018-2.17");
    }
    if (eksik) bulgular.push_back(tablo_eksik_bulgusu(tablolar::kGenelEsikKodu));
}

void bolunmus_islemler(const std::vector<GecerliIslem>& islemler, const KuralTablolari& t,
                       std::vector<MasakBulgusu>& bulgular) {
    const auto oran = yapilandirma_degeri(t.yapilandirma, tablolar::kYakinEsikOrani);
    const auto en_az = yapilandirma_degeri(t.yapilandirma, tablolar::kMinIslemAdedi);
    const auto yuksek = yapilandirma_degeri(t.yapilandirma, tablolar::kYuksekSiddetAdedi);
    const auto pencere = yapilandirma_degeri(t.yapilandirma, tablolar::kPencereGun);
    // The rule needs all four settings; a single missing one skips it as a whole and is reported
    // as one finding.
    if (!oran || !en_az || !yuksek || !pencere) {
        bulgular.push_back(tablo_eksik_bulgusu("yakın-eşik yapılandırma parametreleri"));
        return;
    }
    // A percentage from 1 to 99 keeps the lower bound below the threshold, and a minimum of 2
    // keeps a lone transaction from counting as a repetition.
    if (*oran < 1 || *oran > 99 || *en_az < 2 || *pencere < 1) {
        bulgular.push_back(tablo_eksik_bulgusu("geçerli aralıkta yakın-eşik yapılandırma parametreleri"));
        return;
    }
    struct Aday {
        std::size_t konum;
        std::int64_t gun;
        Kurus tutar;
        // Points into t.esikler and is kept per candidate, because candidates on different dates
        // may fall under different thresholds.
        const EsikKaydi* esik;
    };
    std::vector<Aday> adaylar;
    bool eksik = false;
    for (const auto& i : islemler) {
        // Cash and non-cash transactions both count here, unlike in nakit_esik.
        if (!tl_mi(i.kayit->para_birimi)) continue;
        const EsikKaydi* esik = gecerli_esik_bul(t.esikler, i.tarih);
        if (!esik) {
            eksik = true;
            continue;
        }
        // Multiplying first matters, since 80 / 100 alone would be 0 in integers. For 37,000,000
        // and 80 the bound is 29,600,000, so amounts from 29,600,000 to 36,999,999 become
        // candidates.
        const Kurus alt = domain::tutar::doygun_carp(esik->tutar_kurus, *oran) / 100;
        if (i.kayit->tutar_kurus >= alt && i.kayit->tutar_kurus < esik->tutar_kurus)
            adaylar.push_back({i.konum, i.gun, i.kayit->tutar_kurus, esik});
    }
    // The window scan relies on ascending days, which the input does not promise. The position
    // settles ties, so equal days always come out in the same order.
    std::sort(adaylar.begin(), adaylar.end(),
              [](const Aday& a, const Aday& b) { return a.gun != b.gun ? a.gun < b.gun : a.konum < b.konum; });
    if (eksik) bulgular.push_back(tablo_eksik_bulgusu(tablolar::kGenelEsikKodu));

    std::size_t i = 0;
    while (i < adaylar.size()) {
        std::size_t son = i;
        Kurus toplam = 0;
        // The bound is inclusive: with a window of 30, a transaction exactly 30 days after the
        // first one still belongs to it.
        while (son < adaylar.size() && adaylar[son].gun - adaylar[i].gun <= *pencere) {
            toplam = domain::tutar::doygun_topla(toplam, adaylar[son].tutar);
            ++son;
        }
        const auto adet = static_cast<std::int64_t>(son - i);
        // The first candidate always fits its own window (distance 0), so son is at least i + 1
        // and this index is valid. The threshold of the latest transaction is used when the window
        // spans a change of threshold.
        const EsikKaydi& esik = *adaylar[son - 1].esik;
        // The total matters for loose settings: two transactions at 40 percent of the threshold
        // reach only 80 percent of it and give no finding. On failure the start moves by one, so
        // the next candidate gets a full window of its own.
        if (adet < *en_az || toplam < esik.tutar_kurus) {
            ++i;
            continue;
        }
        std::vector<std::size_t> konumlar;
        for (std::size_t k = i; k < son; ++k) konumlar.push_back(adaylar[k].konum);
        // With the default settings, three or four transactions give Orta and five or more give
        // Yuksek.
        gostergeli_ekle(
            bulgular,
            bulgu_olustur("ISL-003", adet >= *yuksek ? R::Yuksek : R::Orta, "Eşiğin hemen altında tekrarlayan işlemler",
                          fmt::format("{} gün içinde, her biri kimlik tespiti eşiğinin altında kalan ancak eşiğe yakın "
                                      "{} işlem var; toplamları {} kuruş (eşik {} kuruş). Bölme için makul bir "
                                      "gerekçe olup olmadığı müşteri bilgileriyle değerlendirilmelidir. Yakınlık "
                                      "oranı, pencere ve adet TOLVA yapılandırmasıdır, mevzuat değeri değildir.",
                                      *pencere, adet, toplam, esik.tutar_kurus),
                          esik.kaynak, std::move(konumlar)),
            t.gostergeler, "T-018-2.3");
        i = son;  // windows with a finding never share a transaction
    }
}

void doviz(const std::vector<GecerliIslem>& islemler, std::vector<MasakBulgusu>& bulgular) {
    std::vector<std::size_t> dovizli;
    // Covers each valid transaction that is not in lira, cash or not, and gathers them into one
    // finding whatever their currencies.
    for (const auto& i : islemler)
        if (!tl_mi(i.kayit->para_birimi)) dovizli.push_back(i.konum);
    if (dovizli.empty()) return;
    bulgular.push_back(bulgu_olustur(
        "ISL-004", R::Bilgi, "Dövizli işlemlerde eşik karşılaştırması yapılmadı",
        "Kur verisi TOLVA içinde bulunmadığından dövizli işlemler eşiklerle karşılaştırılmadı. Bildirim formunda "
        "TL karşılık, bildirimin düzenlendiği gün T.C. Merkez Bankası gişe alış kuru ile hesaplanır.",
        s_doviz(), std::move(dovizli)));
}

}  // namespace

KimlikNoTuru kimlik_no_turu(std::string_view metin) {
    const std::string no = unicode::kirp(metin);
    // Digits and checksum are tested before the length decides the kind, so a well-formed length
    // alone is not enough. An 11-digit number starting with 0 is refused even when it passes both.
    if (!hepsi_rakam_mi(no) || !belge::vergi_no_gecerli(no)) return KimlikNoTuru::Gecersiz;
    if (no.size() == 10) return KimlikNoTuru::Vkn;
    if (no.size() == 11 && no[0] != '0') return KimlikNoTuru::Tckn;
    return KimlikNoTuru::Gecersiz;
}

bool hepsi_rakam_mi(std::string_view metin) {
    return unicode::ascii_rakamlar_mi(metin);
}

// Accepts " try " as well as "TL". An empty currency is not taken as lira, so such a transaction
// ends up in the ISL-004 finding.
bool tl_mi(std::string_view para_birimi) {
    const std::string p = unicode::buyuk(unicode::kirp(para_birimi));
    return p == "TRY" || p == "TL";
}

bool dolu_mu(const std::optional<std::string>& metin) { return metin && !bos_mu(*metin); }

// Returns the first row in force on the date, so table order decides if periods overlap. Both ends
// are inclusive and an absent end is open. The result points into `esikler` and is valid only
// while that vector is unchanged; nullptr means no row applies.
const EsikKaydi* gecerli_esik_bul(const std::vector<EsikKaydi>& esikler, const MasakTarihi& tarih) {
    for (const auto& e : esikler) {
        if (e.kod != tablolar::kGenelEsikKodu) continue;
        if (e.yururluk_baslangic) {
            const auto bas = tarih::tarih_coz(*e.yururluk_baslangic);
            // A start date that cannot be parsed excludes the row instead of leaving it open; the
            // end date is handled the same way.
            if (!bas || tarih < *bas) continue;
        }
        if (e.yururluk_bitis) {
            const auto bit = tarih::tarih_coz(*e.yururluk_bitis);
            if (!bit || tarih > *bit) continue;
        }
        return &e;
    }
    return nullptr;
}

// An empty result means the code is absent, which callers can tell apart from a stored 0.
std::optional<std::int64_t> yapilandirma_degeri(const std::vector<YapilandirmaKaydi>& satirlar, std::string_view kod) {
    for (const auto& s : satirlar)
        if (s.kod == kod) return s.deger;
    return std::nullopt;
}

MasakBulgusu bulgu_olustur(std::string_view kod, RiskSeviyesi siddet, std::string_view baslik,
                           std::string_view aciklama, KuralKaynagi kaynak, std::vector<std::size_t> islemler) {
    return {std::string(kod), siddet,       std::string(baslik), std::string(aciklama), std::move(kaynak),
            std::nullopt,     std::nullopt, std::move(islemler)};
}

// Works on its own copy and returns it with code and text set together. An unknown code gives an
// empty result and leaves the caller's finding unchanged.
std::optional<MasakBulgusu> gosterge_bagla(MasakBulgusu bulgu, const std::vector<GostergeKaydi>& gostergeler,
                                           std::string_view kod) {
    for (const auto& g : gostergeler) {
        if (g.kod != kod) continue;
        bulgu.gosterge_kodu = g.kod;
        bulgu.gosterge_metni = g.metin;
        return bulgu;
    }
    return std::nullopt;
}

MasakBulgusu tablo_eksik_bulgusu(std::string_view eksik) {
    return bulgu_olustur(
        "TBL-001", R::Bilgi, "Kural tablosunda gerekli kayıt yok",
        fmt::format("Şu öğe kural tablosunda bulunamadığı için ilgili kural çalıştırılmadı: {}", eksik),
        tablolar::ic_kural("kural tablosu bütünlük denetimi"), {});
}

std::vector<MasakBulgusu> kurallari_calistir(const KontrolGirdisi& girdi, const KuralTablolari& tablolar) {
    std::vector<MasakBulgusu> bulgular;
    musteri_kurallari(girdi.musteri, tablolar, bulgular);
    // Must run before the three transaction rules, which take its result. `gecerli` holds pointers
    // into girdi.islemler.
    const auto gecerli = dogrula(girdi.islemler, bulgular);
    nakit_esik(gecerli, tablolar, bulgular);
    bolunmus_islemler(gecerli, tablolar, bulgular);
    doviz(gecerli, bulgular);
    // Severity sorts downwards, then rule code and positions upwards. Findings equal in all three,
    // such as several TBL-001 entries with no positions, keep the order in which they were added.
    std::stable_sort(bulgular.begin(), bulgular.end(), [](const MasakBulgusu& a, const MasakBulgusu& b) {
        if (a.siddet != b.siddet) return a.siddet > b.siddet;
        if (a.kural_kodu != b.kural_kodu) return a.kural_kodu < b.kural_kodu;
        return a.islem_indeksleri < b.islem_indeksleri;
    });
    return bulgular;
}

// Scans the whole list, so it does not depend on the findings being sorted. No findings gives an
// empty result, which is distinct from Bilgi.
std::optional<RiskSeviyesi> en_yuksek_siddet(const std::vector<MasakBulgusu>& bulgular) {
    std::optional<RiskSeviyesi> en;
    for (const auto& b : bulgular)
        if (!en || b.siddet > *en) en = b.siddet;
    return en;
}

json::Json bulgu_json(const MasakBulgusu& b) {
    // A missing indicator is written as null, so both keys are present in each finding.
    auto secimli = [](const std::optional<std::string>& s) { return s ? json::Json(*s) : json::Json(nullptr); };
    return json::Json{
        {"aciklama", b.aciklama},
        {"baslik", b.baslik},
        {"gosterge_kodu", secimli(b.gosterge_kodu)},
        {"gosterge_metni", secimli(b.gosterge_metni)},
        {"islem_indeksleri", b.islem_indeksleri},
        {"kaynak",
         {{"belge", b.kaynak.belge},
          {"durum", kaynak_durumu_metni(b.kaynak.durum)},
          {"madde", b.kaynak.madde},
          {"surum_veya_tarih", b.kaynak.surum_veya_tarih},
          {"url", b.kaynak.url}}},
        {"kural_kodu", b.kural_kodu},
        {"siddet", siddet_metni(b.siddet)},
    };
}

}  // namespace kurallar
}  // namespace tolva::masak

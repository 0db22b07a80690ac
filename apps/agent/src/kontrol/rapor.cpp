/*
 * Builds the compliance report and, when asked, keeps the inputs that came with it. rapor_hazirla
 * resolves the parameters, opens the control connection, and holds the lock on the shared
 * connection only while rapor_olustur puts the sections together. The withholding section is the
 * costly one: it pages through the stored documents, draws up a voucher plan for each purchase
 * that passes the filters, and searches both the invoice and its journal lines. Two connections
 * are in play, one for the calendar, holidays and kept inputs, the other for documents and
 * accounts. Errors carry their kind along, so that the handlers can tell bad input from an
 * internal failure.
 */
#include "kontrol/rapor.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "db/belge.hpp"
#include "db/hesap.hpp"
#include "kontrol/kontrol_tablolari.hpp"
#include "muhasebe/fis_plani.hpp"
#include "tolva/domain/eslesme.hpp"
#include "tolva/kontrol/muhsgk.hpp"
#include "tolva/kontrol/satis.hpp"
#include "tolva/kontrol/takvim.hpp"
#include "tolva/kontrol/tarih_donem.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::kontrol_uclari {

namespace kg = kontrol::girdi;
namespace kr = kontrol::rapor;
namespace td = kontrol::tarih_donem;
using kontrol::KontrolSiddeti;

Sonuc<std::string, std::string> firma_kodu_dogrula(std::string_view metin) {
    std::string k = td::metni_kirp(metin);
    // Tested after trimming, so a text of blanks only is refused as empty; the limit below
    // likewise counts the trimmed text, in characters and not in bytes.
    if (k.empty()) return hata(std::string("firma boş olamaz"));
    if (unicode::karakter_sayisi(k) > 32) return hata(fmt::format("firma kodu {} karakteri aşamaz", 32));
    return k;
}

namespace rapor {
namespace {

constexpr std::int64_t kSayfa = 200;
// The offset of the last page read. Offsets run 0, 200, ... 19,800, which makes 100 pages and at
// most 20,000 documents in one scan.
constexpr std::int64_t kSonOfset = 19'800;

// One planned journal line joined with the number and tax number of its invoice, so
// yevmiye_bulgusu can judge it without any database access.
struct YevmiyeSatiri {
    std::string fis_no, evrak_no, vkn, hesap, hesap_adi, aciklama;
    kontrol::Kurus borc = 0, alacak = 0;
};

bool icerir(std::string_view metin, std::string_view parca) { return metin.find(parca) != std::string_view::npos; }

// Per firm: account digits to name, filled once per report.
class HesapAdlari {
public:
    // Keeps a reference to the connection, which must therefore outlive this object.
    explicit HesapAdlari(db::Baglanti& b) : b_(b) {}
    // The returned reference stays valid for the life of this object: map nodes do not move when
    // other firms are added, and unknown accounts share the one empty string.
    const std::string& ad(const std::string& firma, const std::string& hesap) {
        auto it = firmalar_.find(firma);
        if (it == firmalar_.end()) {
            std::map<std::string, std::string> harita;
            // If the account list cannot be read, the empty map is still stored, so that firm's
            // names stay empty and the query is not repeated for each line. When two codes have
            // the same digits, such as "360.01" and "36001", the first one listed keeps its name.
            if (auto hesaplar = db::hesap_ara(b_, firma, "", 100'000))
                for (const auto& [kod, ad] : *hesaplar) harita.try_emplace(kg::yalniz_rakamlar(kod), ad);
            it = firmalar_.emplace(firma, std::move(harita)).first;
        }
        const auto h = it->second.find(kg::yalniz_rakamlar(hesap));
        return h == it->second.end() ? bos_ : h->second;
    }

private:
    db::Baglanti& b_;
    std::map<std::string, std::map<std::string, std::string>> firmalar_;
    const std::string bos_;
};

// Gives at most one finding per line. A match on the account is a warning and wins over a match in
// the description, which is informational only.
std::optional<kontrol::KontrolBulgusu> yevmiye_bulgusu(const YevmiyeSatiri& s) {
    // Separators are removed before the cut: "360.01.002" becomes "36001002" and then "360". A
    // code with fewer than three digits is simply kept whole and matches neither group.
    const std::string rakamlar = kg::yalniz_rakamlar(s.hesap).substr(0, 3);
    bool kdv2 = false;
    if (rakamlar == "360" || rakamlar == "191") {
        const std::string ad = domain::eslesme::kalem_normalle(s.hesap_adi);
        // The name must decide, since accounts 360 and 191 also hold other taxes. "damga" rules an
        // account out even if one of the other words is present.
        kdv2 = !icerir(ad, "damga") &&
               (icerir(ad, "kdv2") || icerir(ad, "kdv 2") || icerir(ad, "tevk") || icerir(ad, "sorumlu"));
    }
    // Checked for any account, so a withholding word in the description of, say, an expense line
    // is still reported at the lower level.
    const bool tevk = icerir(domain::eslesme::kalem_normalle(s.aciklama), "tevk");
    std::optional<kontrol::KontrolBulgusu> b;
    if (kdv2) b = kontrol::bulgu_olustur("KV-130", KontrolSiddeti::Uyari, "Yevmiyede KDV2 hesabında tevkifat izi var");
    else if (tevk)
        b = kontrol::bulgu_olustur("KV-130", KontrolSiddeti::Bilgi,
                                   "Açıklamada tevkifat geçiyor ama KDV2 hesabı değil (ör. GV stopajı)");
    if (!b) return b;
    kontrol::kanit_metin_ekle(*b, "aci", "B Zirve yevmiye");
    kontrol::kanit_metin_ekle(*b, "fis_no", s.fis_no);
    kontrol::kanit_metin_ekle(*b, "hesap", s.hesap);
    kontrol::kanit_metin_ekle(*b, "evrak_no", s.evrak_no);
    // The larger side is shown, so a line with debit 0 and credit 1250 gives 1250.
    kontrol::kanit_tutar_ekle(*b, "tutar", std::max(s.borc, s.alacak));
    return b;
}

// The kept input of a key, when both firm and period are given.
template <class T, class Okuyucu>
Sonuc<std::optional<T>, KontrolUcuHatasi> kayitli_girdi(db::Baglanti& kb, const RaporParametreleri& p,
                                                         const char* anahtar, Okuyucu&& oku) {
    // Kept inputs are stored under firm, period and key, so a report over all firms or all periods
    // has none to look up.
    if (p.firma.empty() || p.donem.empty()) return std::optional<T>{};
    const auto metin = kayitli_girdi_oku(kb, p.firma, p.donem, anahtar);
    if (!metin) return std::optional<T>{};
    // A kept text that no longer parses is an internal failure, not bad input: the client of this
    // request did not send it.
    auto okunamadi = [&](const std::string& neden) {
        return hata(KontrolUcuHatasi::ic(fmt::format("kayıtlı {} girdisi okunamadı: {}", anahtar, neden)));
    };
    auto j = json::kati_oku(*metin);
    if (!j) return okunamadi(j.hata());
    auto g = oku(*j);
    if (!g) return okunamadi(g.hata());
    return std::optional<T>(std::move(g).deger());
}

}  // namespace

Sonuc<RaporParametreleri, KontrolUcuHatasi> rapor_parametreleri_coz(std::string_view firma, std::string_view donem,
                                                                    const std::optional<std::string>& bugun,
                                                                    const std::optional<std::uint8_t>& saat) {
    // The period is parsed only to check it; the trimmed text itself is kept and later serves as
    // the key of kept inputs and as the calendar filter.
    std::string d = unicode::kirp(donem);
    if (!d.empty())
        if (auto c = td::donem_coz(d); !c) return hata(KontrolUcuHatasi::girdi(std::move(c).hata()));
    // One reading serves both date and hour. Two readings around midnight could pair the old date
    // with hour 0 of the new day.
    const auto an = zaman::saat().simdi();
    auto gun = td::tarih_coz(zaman::yerel_tarih(an));
    if (!gun) return hata(KontrolUcuHatasi::ic(std::move(gun).hata()));  // the clock gave a date beyond 9999
    // A blank value counts as not given, so the clock's date stays.
    if (bugun && !unicode::kirp(*bugun).empty()) {
        gun = td::tarih_coz(*bugun);
        if (!gun) return hata(KontrolUcuHatasi::girdi(std::move(gun).hata()));
    }
    // "%H" gives two digits, and std::stoi reads them in base 10, so "08" is 8 and not a broken
    // octal number.
    std::uint8_t s = static_cast<std::uint8_t>(std::stoi(zaman::yerel_bicimle(an, "%H")));
    if (saat) {
        if (*saat > 23) return hata(KontrolUcuHatasi::girdi("saat 0 ile 23 arasında olmalı"));
        s = *saat;
    }
    // The firm may be empty here, meaning all firms; firma_kodu_dogrula is the stricter check,
    // used for calendar rows.
    return RaporParametreleri{td::metni_kirp(firma), std::move(d), *gun, s};
}

Sonuc<kr::RaporBolumu, std::string> tevkifat_bolumu(db::Baglanti& ortak, std::string_view firma,
                                                   std::string_view donem) {
    // Stays empty when no period is given, and then documents of any date are taken. The caller's
    // parameters have already passed the same parse.
    std::optional<td::Donem> secilen;
    if (!donem.empty())
        if (auto d = td::donem_coz(donem)) secilen = *d;

    db::BelgeFiltresi filtre;
    filtre.turler = {"e-Fatura", "PDF"};
    if (!firma.empty()) filtre.firmalar = {std::string(firma)};
    filtre.limit = kSayfa;

    HesapAdlari adlar(ortak);
    std::vector<kontrol::KontrolBulgusu> fatura_bulgulari, yevmiye_bulgulari, atlanan_bulgulari;
    // Each listed document ends in exactly one of two counters, so belge equals fatura plus
    // atlanan; a new early exit from the loop body must count in atlanan to keep this true.
    std::int64_t belge = 0, fatura = 0, yevmiye = 0, atlanan = 0;
    for (std::int64_t ofset = 0;;) {
        filtre.ofset = ofset;
        auto sayfa = db::belge_listele(ortak, filtre);
        if (!sayfa) return hata(std::move(sayfa).hata());
        for (const auto& k : sayfa->kayitlar) {
            ++belge;
            // Only purchases: a sale with withholding owes no KDV2, and a refused document counts for nothing.
            if (k.durum == "Mükerrer" || k.durum == "Reddedildi" || db::satis_faturasi_mi(ortak, k.id)) {
                ++atlanan;
                continue;
            }
            const auto tutar = db::belge_tutari_oku(ortak, k.id);
            // A document without readable amounts is only counted, whereas a missing or invalid
            // date below also leaves a finding that names the file.
            if (!tutar) {
                ++atlanan;
                continue;
            }
            // The date is tested before the period filter. Without a date nobody can say that the
            // document lies outside the chosen period, so it is reported whichever period was
            // asked for.
            if (unicode::kirp(tutar->tarih).empty()) {
                ++atlanan;
                auto b = kontrol::bulgu_olustur("AJ-KDV2-01", KontrolSiddeti::KontrolEdilemedi,
                                                "Belgenin tarihi okunamadı, KDV2 taramasına alınmadı");
                atlanan_bulgulari.push_back(std::move(kontrol::kanit_metin_ekle(b, "belge", k.dosya_adi)));
                continue;
            }
            const auto tarih = td::tarih_coz(tutar->tarih);
            if (!tarih) {
                ++atlanan;
                auto b = kontrol::bulgu_olustur("AJ-KDV2-01", KontrolSiddeti::KontrolEdilemedi,
                                                "Belge tarihi geçerli değil, KDV2 taramasına alınmadı");
                kontrol::kanit_metin_ekle(b, "belge", k.dosya_adi);
                atlanan_bulgulari.push_back(std::move(kontrol::kanit_metin_ekle(b, "tarih", tutar->tarih)));
                continue;
            }
            // The period is compared by its year and month, so "2025-3" and "2025-03" select alike.
            if (secilen && (tarih->yil() != secilen->yil || tarih->ay() != secilen->ay)) {
                ++atlanan;
                continue;
            }
            const auto [evrak_no, vergi_no] = db::evrak_vergi_no_oku(ortak, k.id);
            // A blank document number is replaced by the file name, so that a finding can still be
            // traced. Negative amounts are raised to 0: a withholding of -500 becomes 0 and gives
            // no finding.
            kontrol::AlisFaturasi f{
                .fatura_no = unicode::kirp(evrak_no).empty() ? k.dosya_adi : evrak_no,
                .satici = tutar->satici,
                .vkn = vergi_no,
                .tarih = *tarih,
                .matrah = std::max<kontrol::Kurus>(tutar->matrah_kurus, 0),
                .kdv = std::max<kontrol::Kurus>(tutar->kdv_kurus, 0),
                .tevkifat = std::max<kontrol::Kurus>(db::tevkifat_oku(ortak, k.id), 0),
                .aci = k.tur == "PDF" ? "D Fatura PDF" : "C Fatura XML",
            };
            ++fatura;
            if (f.tevkifat > 0) {
                auto b = kontrol::kv130_bulgusu(f, KontrolSiddeti::Uyari, "Tevkifatlı alış faturası var");
                fatura_bulgulari.push_back(std::move(kontrol::kanit_tutar_ekle(b, "tevkifat", f.tevkifat)));
            }
            const auto plan = ajan::fis_plani_olustur(ortak, k.id);
            // An invoice for which no voucher plan comes out still counts as scanned; it just adds
            // no journal lines.
            if (plan.tur != ajan::PlanSonucu::Tur::Planlar) continue;
            for (const auto& fis : plan.planlar)
                for (const auto& satir : fis.onizleme.satirlar) {
                    ++yevmiye;
                    const YevmiyeSatiri y{fis.fis_no,
                                          f.fatura_no,
                                          f.vkn,
                                          satir.hesap,
                                          adlar.ad(k.firma, satir.hesap),
                                          satir.aciklama,
                                          kg::tutar_kurus_veya_sifir(satir.borc),
                                          kg::tutar_kurus_veya_sifir(satir.alacak)};
                    if (auto b = yevmiye_bulgusu(y)) yevmiye_bulgulari.push_back(std::move(*b));
                }
        }
        // With toplam 450 the offsets are 0, 200 and 400, and 600 ends the loop. With exactly 400
        // it ends after offset 200 without fetching an empty page. An empty page stops the scan
        // whatever toplam says.
        if (sayfa->kayitlar.empty() || ofset >= kSonOfset) break;
        ofset += kSayfa;
        if (ofset >= sayfa->toplam) break;
    }

    constexpr std::string_view kAlan = "kdv2", kBaslik = "KDV2 tevkifat taraması";
    // With no invoice scanned the section says that input was missing; an empty list of findings
    // would read like a scan that found nothing wrong.
    if (fatura == 0) return kr::girdi_yok_bolumu(kAlan, kBaslik, "Seçilen firma ve dönemde okunmuş alış faturası yok.");
    // Fixes the order of the findings: invoices first, then journal lines, then the documents
    // whose date could not be used.
    std::vector<kontrol::KontrolBulgusu> bulgular = std::move(fatura_bulgulari);
    for (auto* liste : {&yevmiye_bulgulari, &atlanan_bulgulari})
        std::move(liste->begin(), liste->end(), std::back_inserter(bulgular));
    return kr::bolum_olustur(
        kAlan, kBaslik, "ajan",
        fmt::format("{} alış faturası ve {} yevmiye satırı tarandı. Kaynak XML ve PDF'tir; Zirve e-fatura açısı çalışmadı.",
                    fatura, yevmiye),
        std::move(bulgular),
        json::Json{{"belge", belge}, {"fatura", fatura}, {"yevmiye_satiri", yevmiye}, {"atlanan", atlanan}});
}

Sonuc<json::Json, KontrolUcuHatasi> rapor_olustur(db::Baglanti& kb, db::Baglanti& ortak,
                                                  const RaporParametreleri& p, const kg::RaporGirdisi& g) {
    // Sources of the two input sections: the body, else a kept input, else none.
    std::optional<std::vector<kg::SatisGirdisi>> satis = g.satis;
    std::string satis_kaynagi = "govde";
    // Only an absent list falls back to the kept input. A list that is present but empty counts as
    // given, and the kept one is not read.
    if (!satis) {
        auto k = kayitli_girdi<std::vector<kg::SatisGirdisi>>(kb, p, "satis", kg::satis_listesi_oku);
        if (!k) return hata(std::move(k).hata());
        satis = std::move(k).deger();
        // Set even if nothing was kept; satis is then empty and the branch without input below
        // does not use the source.
        satis_kaynagi = "kayitli";
    }
    std::optional<kg::MuhsgkGirdisi> muhsgk = g.muhsgk;
    std::string muhsgk_kaynagi = "govde";
    if (!muhsgk) {
        auto k = kayitli_girdi<kg::MuhsgkGirdisi>(kb, p, "muhsgk", kg::muhsgk_girdisi_oku);
        if (!k) return hata(std::move(k).hata());
        muhsgk = std::move(k).deger();
        muhsgk_kaynagi = "kayitli";
    }

    std::vector<kr::RaporBolumu> bolumler;
    if (satis) {
        auto b = kontrol::satis::satis_bolumu(*satis, satis_kaynagi);
        if (!b) return hata(KontrolUcuHatasi::girdi(std::move(b).hata()));
        bolumler.push_back(std::move(b).deger());
    } else {
        bolumler.push_back(kr::girdi_yok_bolumu(
            "kdv1", "KDV1 satış kontrolü",
            "Ajan satış faturası tutmaz. Kontrol için istek gövdesinde satis listesi gerekir."));
    }

    // The order of the push_back calls is the order of "alanlar" in the reply. The first section
    // that fails ends the whole report; no partial one is returned.
    auto kdv2 = tevkifat_bolumu(ortak, p.firma, p.donem);
    if (!kdv2) return hata(KontrolUcuHatasi::ic(std::move(kdv2).hata()));
    bolumler.push_back(std::move(kdv2).deger());

    std::optional<td::Donem> donem;
    if (!p.donem.empty())
        if (auto d = td::donem_coz(p.donem)) donem = *d;
    // Unlike the sales section, the missing input is not handled here: the empty optional is
    // passed on and muhsgk_bolumu deals with it.
    auto ms = kontrol::muhsgk::muhsgk_bolumu(muhsgk, muhsgk_kaynagi, donem);
    if (!ms) return hata(KontrolUcuHatasi::girdi(std::move(ms).hata()));
    bolumler.push_back(std::move(ms).deger());

    auto satirlar = rapor_takvim_satirlari(kb, p.firma, p.donem);
    if (!satirlar) return hata(KontrolUcuHatasi::ic(std::move(satirlar).hata()));
    std::vector<kontrol::takvim::TatilSatiri> tatiller;
    bool baska_satir_var = false;
    // Holidays matter only for rows to be evaluated. Without rows the other query runs instead, so
    // that the section can tell an empty calendar from a filter that matched nothing.
    if (!satirlar->empty()) {
        auto t = tatilleri_oku(kb);
        if (!t) return hata(KontrolUcuHatasi::ic(std::move(t).hata()));
        tatiller = std::move(t).deger();
    } else {
        auto v = takvimde_satir_var_mi(kb);
        if (!v) return hata(KontrolUcuHatasi::ic(std::move(v).hata()));
        baska_satir_var = *v;
    }
    bolumler.push_back(kontrol::takvim::beyanname_bolumu(*satirlar, tatiller, p.bugun, p.saat, baska_satir_var));

    json::Json alanlar = json::Json::array();
    for (const auto& b : bolumler) alanlar.push_back(kr::bolum_json(b));
    // Firm, period, date and hour are echoed as resolved, so a client that left out bugun or saat
    // sees which values were used.
    return json::Json{{"alanlar", std::move(alanlar)},
                      {"bugun", td::tarih_metni(p.bugun)},
                      {"donem", p.donem},
                      {"firma", p.firma},
                      {"not", "Kurallar muhasebeci onayından geçmemiştir. Bulgular karar değil, kontrol listesidir."},
                      {"ozet", kr::ozet_json(bolumler)},
                      {"saat", p.saat}};
}

}  // namespace rapor

Sonuc<json::Json, KontrolUcuHatasi> rapor_hazirla(const std::filesystem::path& db_yolu,
                                                  ajan::Kilitli<db::Baglanti>& ortak, const kg::RaporGirdisi& g) {
    // Parameters come first, so bad input is refused before a connection is opened or a lock
    // taken.
    auto p = rapor::rapor_parametreleri_coz(g.firma, g.donem, g.bugun, g.saat);
    if (!p) return hata(std::move(p).hata());
    auto kb = kontrol_veritabani_ac(db_yolu.string());
    if (!kb) return hata(KontrolUcuHatasi::ic(std::move(kb).hata()));
    // The lambda bounds the life of the lock guard: the shared connection is released when the
    // report is built, before the writes below start on the control connection.
    auto rapor = [&]() -> Sonuc<json::Json, KontrolUcuHatasi> {
        auto tutucu = ortak.kilitle();
        if (!tutucu) return hata(KontrolUcuHatasi::ic("kilit"));
        return rapor::rapor_olustur(*kb, **tutucu, *p, g);
    }();
    if (!rapor || !g.kaydet) return rapor;

    // Firm and period form the key of a kept input. When one is missing the request fails as bad
    // input, and the report already built is not returned.
    if (p->firma.empty() || p->donem.empty())
        return hata(KontrolUcuHatasi::girdi("kaydetmek için firma ve dönem gerekli"));
    // Counts 0 to 2. Only sections that came in this request are written; inputs that
    // rapor_olustur loaded from the table are not written back.
    int yazilan = 0;
    if (g.muhsgk) {
        if (auto s = kayitli_girdi_yaz(*kb, p->firma, p->donem, "muhsgk", kg::muhsgk_girdisi_yaz(*g.muhsgk)); !s)
            return hata(KontrolUcuHatasi::ic(s.hata()));
        ++yazilan;
    }
    if (g.satis) {
        if (auto s = kayitli_girdi_yaz(*kb, p->firma, p->donem, "satis", kg::satis_listesi_yaz(*g.satis)); !s)
            return hata(KontrolUcuHatasi::ic(s.hata()));
        ++yazilan;
    }
    (*rapor)["kaydedilen_girdi"] = yazilan;
    return rapor;
}

}  // namespace tolva::kontrol_uclari

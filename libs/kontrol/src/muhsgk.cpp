/*
 * Compares a declared summary with the payroll lines behind it, with its own totals and with the
 * accrual slip, and packs the differences into one report section. Payroll and summary amounts are
 * parsed first, and a text that fails to parse returns an error in place of a section.
 * bordrodan_ozet then folds the payroll into totals per wage code, which serve as the reference
 * for the declared rows. A calculation that overflows becomes a finding of its own, so the
 * remaining checks still run.
 */
#include "tolva/kontrol/muhsgk.hpp"

#include <map>

#include <fmt/format.h>

#include "tolva/ortak/unicode.hpp"

namespace tolva::kontrol::muhsgk {
namespace {

using girdi::adli_tutar_coz;
using S = KontrolSiddeti;

constexpr std::string_view kAlan = "muhsgk";
constexpr std::string_view kBaslik = "MUH-SGK mutabakatı";

// The five amounts of one payroll line, in their reading order.
enum { Brut, GelirVergisi, AsgariIstisna, Damga, DamgaIstisna };

// Adds a finding when tutar_karsilastir returns one, with Hata as its severity. In the calls below
// sol is the figure under check and sag the reference, so swapping them would swap the two sides
// in the finding.
void karsilastir(std::vector<KontrolBulgusu>& bulgular, std::string_view kod, std::string_view etiket, Kurus sol,
                 Kurus sag) {
    if (auto b = tutar_karsilastir(kod, etiket, sol, sag, kMs006, S::Hata)) bulgular.push_back(std::move(*b));
}

// An exemption larger than the tax leaves nothing to pay: (500, 300) gives 200, (300, 500) gives 0
// and not -200.
Kurus sifir_alti_yok(Kurus a, Kurus b) { return a > b ? a - b : 0; }  // both never negative

// The declared summary after parsing. satirlar keeps the declared rows one by one, a repeated code
// included, and the numbers beside it are the declared totals. It is filled completely before it
// moves into the optional, so a present value is fully read.
struct OkunmusOzet {
    std::vector<OzetSatiri> satirlar;
    Kurus g17 = 0, v17 = 0, d19 = 0, t4691 = 0, t5746 = 0, o23 = 0;
};

}  // namespace

// Precondition: tutarlar[i] holds the five amounts of bordro[i] in enum order. A person counts
// once under a wage code and once more under 302. Brut 1000, GelirVergisi 150, AsgariIstisna 100,
// Damga 8 and DamgaIstisna 3 add 1000 / 50 to the wage code and 1000 / 5 to 302.
Sonuc<std::vector<OzetSatiri>, KontrolHatasi> bordrodan_ozet(const std::vector<girdi::BordroKisiGirdisi>& bordro,
                                                           const std::vector<std::vector<Kurus>>& tutarlar) {
    std::map<std::string, OzetSatiri> kodlar;
    // Held outside the map so that it can be appended last. It exists even for an empty payroll,
    // with both amounts 0.
    OzetSatiri damga{"302", 0, 0};
    for (std::size_t i = 0; i < bordro.size(); ++i) {
        const auto& kisi = bordro[i];
        const auto& t = tutarlar[i];
        // The order of the tests matters: a person with both huzur_hakki and asgari_ucretli set
        // goes to 014.
        const char* kod = kisi.huzur_hakki ? "014" : kisi.asgari_ucretli ? "011" : "012";
        // The zero row is created when a code first turns up, so a code that nobody has gets no
        // row in the result.
        auto& s = kodlar.try_emplace(kod, OzetSatiri{kod, 0, 0}).first->second;
        // The builtin stores its result even when it reports an overflow. That does no harm to the
        // caller, since the return drops the totals gathered so far.
        if (__builtin_add_overflow(s.gayrisafi, t[Brut], &s.gayrisafi) ||
            __builtin_add_overflow(s.kesinti, sifir_alti_yok(t[GelirVergisi], t[AsgariIstisna]), &s.kesinti) ||
            __builtin_add_overflow(damga.gayrisafi, t[Brut], &damga.gayrisafi) ||
            __builtin_add_overflow(damga.kesinti, sifir_alti_yok(t[Damga], t[DamgaIstisna]), &damga.kesinti))
            return hata(KontrolHatasi::aralik_disinda());
    }
    std::vector<OzetSatiri> satirlar;
    // The map iterates in key order, so the result reads 011, 012, 014 and then 302, whatever the
    // order of the payroll.
    for (auto& [_, s] : kodlar) satirlar.push_back(std::move(s));
    satirlar.push_back(std::move(damga));
    return satirlar;
}

// Has three outcomes: no input gives the section without input, an amount text that cannot be
// parsed gives an error string, and otherwise a checked section comes back. Checks that could not
// run show up in that section as findings with an AJ-MS code.
Sonuc<rapor::RaporBolumu, std::string> muhsgk_bolumu(const std::optional<girdi::MuhsgkGirdisi>& girdi,
                                                     std::string_view kaynak,
                                                     const std::optional<tarih_donem::Donem>& donem) {
    if (!girdi)
        return rapor::girdi_yok_bolumu(
            kAlan, kBaslik, "Ajan MUH-SGK özeti ve tahakkuk tutmaz. Kontrol için istek gövdesinde muhsgk gerekir.");

    // Every amount is read before any check.
    std::vector<std::vector<Kurus>> kisiler;
    for (const auto& k : girdi->bordro) {
        std::vector<Kurus> t;
        // This order must match the enum at the top, because bordrodan_ozet picks the amounts by
        // position. Two swapped rows would still compile and would mix up tax and exemption.
        const std::pair<const char*, const std::string*> alanlar[] = {
            {"bordro brüt", &k.brut},
            {"bordro gelir vergisi", &k.gelir_vergisi},
            {"bordro asgari ücret istisnası", &k.asgari_ucret_istisnasi},
            {"bordro damga", &k.damga},
            {"bordro damga istisnası", &k.damga_istisnasi},
        };
        for (const auto& [etiket, metin] : alanlar) {
            auto a = adli_tutar_coz(etiket, *metin);
            if (!a) return hata(std::move(a).hata());
            t.push_back(*a);
        }
        kisiler.push_back(std::move(t));
    }
    // Stays empty when no summary was given. The checks below test this parsed copy.
    std::optional<OkunmusOzet> ozet;
    if (girdi->ozet) {
        OkunmusOzet o;
        for (const auto& s : girdi->ozet->satirlar) {
            auto g = adli_tutar_coz("özet gayrisafi", s.gayrisafi);
            if (!g) return hata(std::move(g).hata());
            auto k = adli_tutar_coz("özet kesinti", s.kesinti);
            if (!k) return hata(std::move(k).hata());
            // The code is trimmed here, so a row entered as " 011" carries the same code text as
            // "011" when the rows are added up by code.
            o.satirlar.push_back(OzetSatiri{unicode::kirp(s.kod), *g, *k});
        }
        // Ties a label for the error text to the source string and to the field that receives the
        // number. The targets point into the local o, so the move into ozet has to wait until the
        // loop is done.
        const std::pair<const char*, std::pair<const std::string*, Kurus*>> toplamlar[] = {
            {"özet 17g", {&girdi->ozet->toplam_gayrisafi_17g, &o.g17}},
            {"özet 17v", {&girdi->ozet->toplam_kesinti_17v, &o.v17}},
            {"özet 19", {&girdi->ozet->damga_kesintisi_19, &o.d19}},
            {"özet 4691 terkin", {&girdi->ozet->terkin_4691, &o.t4691}},
            {"özet 5746 terkin", {&girdi->ozet->terkin_5746_21, &o.t5746}},
            {"özet 23", {&girdi->ozet->odenecek_23, &o.o23}},
        };
        for (const auto& [etiket, hedef] : toplamlar) {
            auto a = adli_tutar_coz(etiket, *hedef.first);
            if (!a) return hata(std::move(a).hata());
            *hedef.second = *a;
        }
        ozet = std::move(o);
    }

    std::vector<KontrolBulgusu> bulgular;
    std::vector<OzetSatiri> turetilen;
    // An overflow in the payroll totals is reported as a finding and does not end the section, so
    // the slip can still be checked.
    if (auto t = bordrodan_ozet(girdi->bordro, kisiler)) {
        turetilen = std::move(t).deger();
    } else {
        bulgular.push_back(bulgu_olustur_mesajla(
            "AJ-MS-02", S::KontrolEdilemedi, fmt::format("Bordrodan MUH-SGK özeti türetilemedi: {}", hata_yaz(t.hata()))));
    }

    if (ozet) {
        const auto& beyan = ozet->satirlar;
        bool bordro_disi_var = false;
        for (const auto& s : beyan) {
            // A row with both amounts 0 is passed over and leaves bordro_disi_var false, so an
            // empty extra row does not switch off the 302 comparison further down.
            if (!bordro_disi_kod_mu(s.kod) || (s.gayrisafi == 0 && s.kesinti == 0)) continue;
            bordro_disi_var = true;
            auto b = bulgu_olustur_mesajla(
                "MS-112", S::Uyari,
                fmt::format("{} {}: tutar bordrodan doğrulanamaz, kontrol edilmeli", s.kod, ucret_kodu_adi(s.kod)));
            kanit_tutar_ekle(b, "gayrisafi", s.gayrisafi);
            kanit_tutar_ekle(b, "kesinti", s.kesinti);
            bulgular.push_back(std::move(b));
        }
        // An empty payroll also skips the checks of the summary against its own totals, since they
        // share the MS-113 branch.
        if (girdi->bordro.empty()) {
            bulgular.push_back(bulgu_olustur("AJ-MS-01", S::KontrolEdilemedi,
                                             "Bordro girdisi yok, MS-111 ve MS-113 karşılaştırılamadı"));
        } else {
            // These are the three codes bordrodan_ozet can assign. Walking this list and not the
            // declared rows also covers a code that the payroll has and the declaration lacks.
            for (const char* kod : {"011", "012", "014"}) {
                const auto [bg, bk] = ozet_kodu_topla(beyan, kod);
                const auto [tg, tk] = ozet_kodu_topla(turetilen, kod);
                const auto ad = ucret_kodu_adi(kod);
                karsilastir(bulgular, "MS-111", fmt::format("{} {} gayrisafi", kod, ad), bg, tg);
                karsilastir(bulgular, "MS-111", fmt::format("{} {} kesinti", kod, ad), bk, tk);
            }
            std::vector<Kurus> gs, ks;
            // In the payroll totals 302 repeats the gross of the people already counted under
            // their wage codes. A sum that took it in would count that gross twice and could not
            // match 17g.
            for (const auto& s : damga_disi_satirlar(beyan)) {
                gs.push_back(s.gayrisafi);
                ks.push_back(s.kesinti);
            }
            auto g_toplam = tutarlari_topla(std::move(gs));
            auto k_toplam = tutarlari_topla(std::move(ks));
            const auto [d302g, d302k] = ozet_kodu_topla(beyan, "302");
            // Holds the first calculation error. Once it is set, none of the MS-113 comparisons is
            // made, because a missing sum would otherwise be compared as if it were a number.
            std::optional<KontrolHatasi> tasma;
            Kurus odenecek = 0;
            if (!g_toplam) tasma = g_toplam.hata();
            else if (!k_toplam) tasma = k_toplam.hata();
            else {
                auto a = tutar_cikar(ozet->v17, ozet->t4691);
                // A failed first subtraction is handed on as it is, so b carries its error into
                // tasma. With 17v at 1000, 4691 at 200 and 5746 at 50, odenecek becomes 750.
                auto b = a ? tutar_cikar(*a, ozet->t5746) : a;
                if (b) odenecek = *b;
                else tasma = b.hata();
            }
            if (tasma) {
                bulgular.push_back(bulgu_olustur_mesajla(
                    "AJ-MS-03", S::KontrolEdilemedi, fmt::format("MS-113 iç tutarlılık hesaplanamadı: {}", hata_yaz(*tasma))));
            } else {
                karsilastir(bulgular, "MS-113", "17g toplam gayrisafi", ozet->g17, *g_toplam);
                karsilastir(bulgular, "MS-113", "17v toplam kesinti", ozet->v17, *k_toplam);
                karsilastir(bulgular, "MS-113", "19 damga kesintisi = 302 kesintisi", ozet->d19, d302k);
                karsilastir(bulgular, "MS-113", "23 ödenecek = 17v − 4691 − 21", ozet->o23, odenecek);
                // The derived 302 covers the payroll people alone. With amounts declared for codes
                // outside the payroll it is no full counterpart, so an information finding takes
                // the place of the comparison.
                if (bordro_disi_var) {
                    bulgular.push_back(bulgu_olustur(
                        "MS-113", S::Bilgi,
                        "Bordro dışı ücret kodu olan ayda 302 damga kesintisi bordrodan türetilemez, karşılaştırılmadı"));
                } else {
                    const auto [tg, tk] = ozet_kodu_topla(turetilen, "302");
                    karsilastir(bulgular, "MS-113", "302 gayrisafi", d302g, tg);
                    karsilastir(bulgular, "MS-113", "302 kesinti", d302k, tk);
                }
            }
        }
    }

    if (const auto& t = girdi->tahakkuk) {
        if (!ozet) {
            bulgular.push_back(bulgu_olustur("AJ-MS-04", S::KontrolEdilemedi,
                                             "Tahakkuk var ama MUH-SGK özeti yok, MS-134 karşılaştırılamadı"));
        } else {
            // A slip amount that cannot be parsed ends the whole section with an error, and the
            // findings gathered so far are dropped.
            auto k0003 = adli_tutar_coz("tahakkuk 0003", t->kod_0003_odenecek);
            if (!k0003) return hata(std::move(k0003).hata());
            auto k1046 = adli_tutar_coz("tahakkuk 1046", t->kod_1046);
            if (!k1046) return hata(std::move(k1046).hata());
            karsilastir(bulgular, "MS-134", "0003 ödenecek ↔ Zirve 23", *k0003, ozet->o23);
            karsilastir(bulgular, "MS-134", "1046 ↔ Zirve 19", *k1046, ozet->d19);
            // A given donem takes precedence. Without one the slip's own period is used, and the
            // test below finds no difference.
            const std::int64_t yil = donem ? donem->yil : t->donem_yil;
            const std::int64_t ay = donem ? donem->ay : t->donem_ay;
            if (t->donem_yil != yil || t->donem_ay != ay) {
                auto b = bulgu_olustur("MS-134", S::Hata, "Tahakkuk fişinin dönemi beyannameyle aynı değil");
                kanit_ekle(b, "tahakkuk_donemi", fmt::format("{}/{:02}", t->donem_yil, t->donem_ay));
                kanit_ekle(b, "beyanname_donemi", fmt::format("{}/{:02}", yil, ay));
                bulgular.push_back(std::move(b));
            }
            // A blank beyanname_vkn falls back to the slip's own number, so a missing value is not
            // reported as a mismatch.
            const std::string& beklenen = unicode::kirp(t->beyanname_vkn).empty() ? t->vkn : t->beyanname_vkn;
            if (harf_rakam_suz(t->vkn) != harf_rakam_suz(beklenen)) {
                auto b = bulgu_olustur("MS-134", S::Hata, "Tahakkuk fişinin VKN'si beyannameyle aynı değil");
                kanit_metin_ekle(b, "tahakkuk_vkn", t->vkn);
                kanit_metin_ekle(b, "beyanname_vkn", beklenen);
                bulgular.push_back(std::move(b));
            }
        }
    }

    const std::size_t kisi = girdi->bordro.size();
    const bool ozet_var = girdi->ozet.has_value();
    const bool tahakkuk_var = girdi->tahakkuk.has_value();
    // bolum_olustur sorts the findings, so the order of the checks above decides only between
    // findings equal in severity, rule and message.
    return rapor::bolum_olustur(
        kAlan, kBaslik, kaynak,
        fmt::format("{} bordro satırı, özet {}, tahakkuk {}.", kisi, ozet_var ? "var" : "yok", tahakkuk_var ? "var" : "yok"),
        std::move(bulgular), json::Json{{"bordro_kisi", kisi}, {"ozet_var", ozet_var}, {"tahakkuk_var", tahakkuk_var}});
}

}  // namespace tolva::kontrol::muhsgk

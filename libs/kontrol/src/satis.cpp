/*
 * Checks sales invoices for arithmetic, type, withholding and source document, and reports the
 * findings as one section. satis_bolumu first converts the whole input with kayit_oku, then runs
 * kaydi_denetle on the records one after another, which append to one shared list. A field that
 * cannot be read ends the run with an error string, while a failed calculation replaces the
 * collected findings with a single one.
 */
#include "tolva/kontrol/satis.hpp"

#include <fmt/format.h>

#include "sonuc_al.hpp"
#include "tolva/kontrol/tarih_donem.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::kontrol::satis {
namespace {

using girdi::adli_tutar_coz;
using S = KontrolSiddeti;

constexpr std::string_view kAlan = "kdv1";
constexpr std::string_view kBaslik = "KDV1 satış kontrolü";

// A comparison's evidence starts with its invoice: the findings of all invoices are sorted together.
void karsilastir(std::vector<KontrolBulgusu>& bulgular, const SatisKontrolKaydi& k, std::string_view kod,
                 std::string_view etiket, Kurus sol, Kurus sag) {
    // The severity and message come from the comparison itself, and nothing is added when it
    // returns no finding.
    auto b = tutar_karsilastir_kd003(kod, etiket, sol, sag);
    if (!b) return;
    // This second finding is built for its evidence entries alone, which are then placed ahead of
    // the compared amounts. The rest of it is discarded.
    auto kimlik = fatura_bulgusu(k.fatura_no, k.tarih, kod, b->siddet, b->mesaj).kanit;
    b->kanit.insert(b->kanit.begin(), kimlik.begin(), kimlik.end());
    bulgular.push_back(std::move(*b));
}

}  // namespace

// Stops at the first field that fails, so the order of reading decides which error is reported:
// VAT rows, date, type, amounts, then source.
Sonuc<SatisKontrolKaydi, std::string> kayit_oku(const girdi::SatisGirdisi& g) {
    std::vector<KdvSatiri> satirlar;
    for (const auto& s : g.kdv_satirlari) {
        KdvSatiri k{s.yuzde, 0, 0};
        // The macro returns from kayit_oku on a failure, so a half-read row is not pushed.
        TOLVA_KONTROL_AL(k.matrah, adli_tutar_coz("kdv satırı matrah", s.matrah));
        TOLVA_KONTROL_AL(k.kdv, adli_tutar_coz("kdv satırı kdv", s.kdv));
        satirlar.push_back(k);
    }
    const std::string fatura_no = unicode::kirp(g.fatura_no);
    auto tarih = tarih_donem::tarih_coz(g.tarih);
    if (!tarih) return hata(std::move(tarih).hata());
    SatisKontrolKaydi k{.fatura_no = fatura_no, .tarih = *tarih, .alici_vkn = unicode::kirp(g.alici_vkn),
                        .alici_ulke = unicode::kirp(g.alici_ulke)};
    k.kdv_satirlari = std::move(satirlar);

    // Matched after trimming and lower-casing, while the error text quotes the type as it was
    // entered.
    const std::string tip = unicode::kucuk(unicode::kirp(g.tipi));
    if (tip == "satis") k.tipi = SatisFaturaTipi::Satis;
    else if (tip == "istisna") k.tipi = SatisFaturaTipi::Istisna;
    else if (tip == "tevkifat") k.tipi = SatisFaturaTipi::Tevkifat;
    else if (tip == "iade") k.tipi = SatisFaturaTipi::Iade;
    else return hata(fmt::format("fatura tipi bilinmiyor: {}", g.tipi));

    TOLVA_KONTROL_AL(k.matrah, adli_tutar_coz("matrah", g.matrah));
    TOLVA_KONTROL_AL(k.kdv, adli_tutar_coz("kdv", g.kdv));
    TOLVA_KONTROL_AL(k.toplam, adli_tutar_coz("toplam", g.toplam));
    TOLVA_KONTROL_AL(k.tevkifat, adli_tutar_coz("tevkifat", g.tevkifat));
    TOLVA_KONTROL_AL(k.odenecek, adli_tutar_coz("ödenecek", g.odenecek));
    k.tevkifat_ubl_kodu = g.tevkifat_ubl_kodu;
    k.tevkifat_pay_ondalik = g.tevkifat_pay_ondalik;
    k.istisna_kodu = g.istisna_kodu;
    k.iptal = g.iptal;

    const std::string kaynak = unicode::kucuk(unicode::kirp(g.kaynak));
    if (kaynak == "xml") k.kaynak = FaturaKaynagi::Xml;
    else if (kaynak == "pdf") k.kaynak = FaturaKaynagi::Pdf;
    else if (kaynak == "yok") k.kaynak = FaturaKaynagi::Yok;
    else return hata(fmt::format("belge kaynağı bilinmiyor: {}", g.kaynak));
    return k;
}

// Appends straight to the caller's list. When a calculation fails, the findings this invoice has
// already added stay there, so the caller has to deal with them, as satis_bolumu does by clearing
// the list.
Sonuc<void, KontrolHatasi> kaydi_denetle(const SatisKontrolKaydi& k, std::vector<KontrolBulgusu>& bulgular) {
    // The returned reference points into the vector and is valid only until the next push.
    // Evidence must therefore be added before another finding is created.
    auto fatura = [&](std::string_view kod, S siddet, std::string_view mesaj) -> KontrolBulgusu& {
        bulgular.push_back(fatura_bulgusu(k.fatura_no, k.tarih, kod, siddet, mesaj));
        return bulgular.back();
    };
    // A cancelled invoice gets this one information finding and none of its amounts are looked at.
    if (k.iptal) {
        fatura("KD-100", S::Bilgi, "Zirve'de iptal işaretli, kontrol dışı");
        return Tamam{};
    }

    // A. Arithmetic.
    std::vector<Kurus> matrahlar;
    for (const auto& s : k.kdv_satirlari) {
        // A base of 10000 at 20 percent gives 10000 × 20 / 100 = 2000 as the expected VAT.
        auto beklenen = carp_bol_yuvarla(s.matrah, s.yuzde, 100);
        if (!beklenen) return beklenen.hata();
        karsilastir(bulgular, k, "KD-102", fmt::format("KDV satırı %{}: matrah × oran = KDV", s.yuzde), s.kdv, *beklenen);
        matrahlar.push_back(s.matrah);
    }
    // Without VAT rows the sum would be 0 and would clash with the invoice's own base, so the
    // check needs at least one row.
    if (!k.kdv_satirlari.empty()) {
        auto toplam = tutarlari_topla(std::move(matrahlar));
        if (!toplam) return toplam.hata();
        karsilastir(bulgular, k, "KD-102", "KDV matrahları toplamı = fatura matrahı", *toplam, k.matrah);
    }
    // Shared by KD-103, KD-105 and the PDF test below, so the three work from the same gross
    // figure.
    const Kurus matrah_kdv = doygun_topla(k.matrah, k.kdv);
    karsilastir(bulgular, k, "KD-103", "vergiler dahil toplam = matrah + KDV", k.toplam, matrah_kdv);
    if (k.tevkifat_pay_ondalik) {
        // The withheld share is counted in tenths: VAT of 2000 with a share of 9 expects 1800.
        auto beklenen = carp_bol_yuvarla(k.kdv, *k.tevkifat_pay_ondalik, 10);
        if (!beklenen) return beklenen.hata();
        karsilastir(bulgular, k, "KD-104", "tevkifat = KDV × tevkifat oranı", k.tevkifat, *beklenen);
    }
    karsilastir(bulgular, k, "KD-105", "ödenecek = matrah + KDV − tevkifat", k.odenecek,
                doygun_cikar(matrah_kdv, k.tevkifat));
    // Works back from the totals: w is what the payable amount lacks against base plus VAT. With
    // base 10000, VAT 2000 and payable 10200, w is 1800 and fits 9/10. With payable 10300, w is
    // 1700, which lies between 8/10 (1600) and 9/10 (1800), so the finding is added.
    if (k.kaynak == FaturaKaynagi::Pdf && k.kdv != 0 && matrah_kdv > k.odenecek) {
        const Kurus w = doygun_cikar(matrah_kdv, k.odenecek);
        bool uyan = false;
        for (int pay = 1; pay <= 10 && !uyan; ++pay) {
            auto t = carp_bol_yuvarla(k.kdv, pay, 10);
            // The match has to be exact, and a calculation that fails counts as no match.
            uyan = t && *t == w;
        }
        if (!uyan) kanit_tutar_ekle(fatura("KD-105", S::Hata, "PDF: tevkifat 1–10/10'luk bir orana karşılık gelmiyor"), "tevkifat", w);
    }

    // B. Type, VAT and exemption.
    if (k.kdv == 0) {
        // A code made up of blanks counts as missing, just like an absent one.
        const bool istisna_yok = !k.istisna_kodu || unicode::kirp(*k.istisna_kodu).empty();
        if (istisna_yok && k.tipi != SatisFaturaTipi::Iade)
            fatura("KD-106", S::Uyari, "KDV'siz satış faturasında istisna kodu yok: KDV1 tam istisna satırı belirlenemiyor");
        // A return gives back VAT-free goods to a Turkish buyer as well: no exemption to check.
        if (harf_rakam_suz(k.alici_ulke) == "tr" && k.tipi != SatisFaturaTipi::Iade)
            fatura("KD-117", S::Uyari, "İstisna satışta alıcı yurt dışında olmalı, alıcı Türkiye'de görünüyor");
    } else if (k.tipi == SatisFaturaTipi::Istisna) {
        fatura("KD-118", S::Uyari, "İstisna tipli faturada KDV var");
    }
    // The type and the amount are checked in both directions. A return or exempt invoice with a
    // withheld amount falls into the second branch.
    if (k.tipi == SatisFaturaTipi::Tevkifat && k.tevkifat == 0)
        fatura("KD-118", S::Uyari, "Tevkifat tipli faturada tevkifat tutarı yok");
    else if (k.tipi != SatisFaturaTipi::Tevkifat && k.tevkifat != 0)
        fatura("KD-118", S::Uyari, "Tevkifatlı faturanın tipi TEVKİFAT değil");

    // C. Withholding code, legal rate and threshold.
    if (k.tevkifat != 0 || k.tevkifat_ubl_kodu) {
        // A code is enough for the rate check even when nothing was withheld, whereas the
        // threshold test further down needs an amount.
        if (k.tevkifat_ubl_kodu) {
            const std::uint16_t kod = *k.tevkifat_ubl_kodu;
            const std::string kod_metni = std::to_string(kod);
            if (kod >= 801 && kod <= 899) {
                fatura("KD-107", S::Bilgi, "İsteğe bağlı tam tevkifat kodu (8xx)");
            } else if (kod >= 601 && kod <= 699) {
                // The legal rate is looked up for the invoice date, not for today. A code without
                // a table entry is reported before an unreadable invoice rate, so at most one
                // KD-107 finding comes out of this chain.
                const auto yasal = tevkifat::yasal_oran(kod, k.tarih);
                if (!yasal) {
                    kanit_ekle(fatura("KD-107", S::KontrolEdilemedi, "Tevkifat kodunun yasal oranı tabloda yok"), "kod", kod_metni);
                } else if (!k.tevkifat_pay_ondalik) {
                    kanit_ekle(fatura("KD-107", S::KontrolEdilemedi, "Faturadaki tevkifat oranı okunamadı"), "kod", kod_metni);
                } else if (*yasal != *k.tevkifat_pay_ondalik) {
                    auto& b = fatura("KD-107", S::Uyari, "Tevkifat oranı fatura tarihindeki yasal orana eşit değil");
                    kanit_ekle(b, "kod", kod_metni);
                    kanit_ekle(b, "yasal_oran", fmt::format("{}/10", *yasal));
                    kanit_ekle(b, "faturadaki_oran", fmt::format("{}/10", *k.tevkifat_pay_ondalik));
                }
            } else {
                kanit_ekle(fatura("KD-107", S::Uyari, "Tevkifat kodu 6xx/8xx aralığında değil"), "kod", kod_metni);
            }
        }
        const Kurus sinir = tevkifat::tevkifat_siniri(k.tarih);
        // Equality counts as below the threshold: with a limit of 5000, a total of 5000 is flagged
        // and 5001 is not. The total includes VAT.
        if (k.tevkifat != 0 && k.toplam <= sinir) {
            auto& b = fatura("KD-108", S::Uyari,
                             "KDV dahil tutar tevkifat sınırının altında ya da sınıra eşit, tevkifat uygulanmamalı");
            kanit_tutar_ekle(b, "kdv_dahil", k.toplam);
            kanit_tutar_ekle(b, "sinir", sinir);
        }
    }

    // D. Source document.
    if (k.kaynak == FaturaKaynagi::Pdf) fatura("KD-110", S::Uyari, "XML yok, PDF'ten kontrol edildi");
    else if (k.kaynak == FaturaKaynagi::Yok) fatura("KD-110", S::Uyari, "XML ve PDF yok");
    return Tamam{};
}

Sonuc<rapor::RaporBolumu, std::string> satis_bolumu(const std::vector<girdi::SatisGirdisi>& liste,
                                                    std::string_view kaynak) {
    if (liste.empty()) return rapor::girdi_yok_bolumu(kAlan, kBaslik, "Satış faturası listesi boş.");
    std::vector<SatisKontrolKaydi> kayitlar;
    kayitlar.reserve(liste.size());
    // The whole list is read before the first check, so one unreadable invoice yields an error and
    // no partly checked section.
    for (const auto& g : liste) {
        auto k = kayit_oku(g);
        if (!k) return hata(std::move(k).hata());
        kayitlar.push_back(std::move(k).deger());
    }
    std::vector<KontrolBulgusu> bulgular;
    for (const auto& k : kayitlar) {
        auto s = kaydi_denetle(k, bulgular);
        if (!s) {
            // Findings from the invoices checked so far are dropped too. Left in, they would make
            // a broken-off run look like a full result.
            bulgular.clear();
            bulgular.push_back(bulgu_olustur_mesajla("AJ-KD-01", S::KontrolEdilemedi,
                                                     fmt::format("KDV1 kontrolü tamamlanamadı: {}", hata_yaz(s.hata()))));
            break;
        }
    }
    return rapor::bolum_olustur(kAlan, kBaslik, kaynak, fmt::format("{} satış faturası kontrol edildi.", liste.size()),
                                std::move(bulgular), json::Json{{"fatura", liste.size()}});
}

}  // namespace tolva::kontrol::satis

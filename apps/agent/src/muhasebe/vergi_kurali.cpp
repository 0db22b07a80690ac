// Purchase vouchers in lira with income-tax withholding (freelance services) or with taxes
// other than VAT (special communication tax and the like). Both need the items on one
// single expense account.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "muhasebe/alis_kurallari_ic.hpp"
#include "tolva/belge/ubl.hpp"
#include "tolva/domain/bilinmeyen_yonetimi.hpp"
#include "tolva/domain/fis_yapisi.hpp"
#include "tolva/domain/hesap.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::belge_isle::ic {

namespace {

using domain::HesapKodu;
using domain::KuralHatasi;
using domain::TutarHatasi;

// Used when the matching setting is absent or blank. The withholding account must stay under 360,
// or stopaj_kurali refuses the voucher.
constexpr const char* kStopajVarsayilan = "360 02 004";
constexpr const char* kOivVarsayilan = "770 08 001";
// This text and the next are also markers: stopaj_kurali compares line descriptions with them to
// decide which lines show the seller's name, so the lines must be built from these same constants.
constexpr const char* kSerbestMeslekGideri = "serbest meslek gideri";
constexpr const char* kSerbestMeslekCari = "serbest meslek erbabı cari";

// What both rules read first.
struct Ortak {
    std::string gider;  // the single expense account, as stored
    std::string karsi;  // the counter account, as stored
};

Sonuc<Ortak, std::string> ortak_adimlar(db::Baglanti& b, std::string_view belge_id) {
    // Yields one account only when the items agree on it. Items on several accounts or on the
    // placeholder end in the refusal below, before the counter account is read.
    std::string gider = tek_gider_hesabi(db::belge_kalemleri_oku(b, belge_id));
    if (domain::bilinmeyen_yonetimi::bilinmeyen_mi(gider))
        return hata(std::string("gider hesabı tek ve belirli olmalı (999 ya da birden çok hesap): kalemi öğretin"));
    return Ortak{std::move(gider), db::karsi_hesap_oku(b, belge_id)};
}

// The account of a global setting, or the built-in default when it is absent or blank.
Sonuc<HesapKodu, std::string> ayarli_hesap(db::Baglanti& b, const char* anahtar, const char* varsayilan) {
    // A setting that is present but does not parse is returned as an error and does not fall back
    // to the default, so a mistyped account surfaces instead of being silently replaced.
    if (auto deger = ayar_metni_oku(b, anahtar)) return sabit_hesap_ayristir(*deger);
    auto kod = domain::hesap::sabit_kod(varsayilan);
    if (!kod) return hata(kod.hata().metin());
    return std::move(kod).deger();
}

// Adds to a running sum that must stay within 64 bits and never go below zero.
Sonuc<void, KuralHatasi> ekle(domain::Kurus& toplam, domain::Kurus deger) {
    // On overflow the builtin still stores the wrapped value in toplam, so the caller must give up
    // on the sum after an error. A negative amount is fine while the running sum stays at zero or
    // above: 500 then -200 gives 300, but -200 first is refused, so order matters.
    if (__builtin_add_overflow(toplam, deger, &toplam)) return KuralHatasi::Tutar(TutarHatasi::Aralik);
    if (toplam < 0) return KuralHatasi::Tutar(TutarHatasi::Negatif);
    return Tamam{};
}

// Writes the planned lines in one transaction and reports the document as ready. The list must not
// be empty, because the decision text quotes the rule id of its first line.
AlisKuralSonucu satirlari_yaz(db::Baglanti& b, std::string_view belge_id, const std::vector<db::PlanliSatir>& satirlar,
                              std::string_view ozet) {
    const auto yaz = tek_islemde(b, [&] { return db::belge_satirlarini_yaz(b, belge_id, satirlar); });
    if (!yaz) return AlisKuralSonucu::Hata(yaz.hata());
    return AlisKuralSonucu::Karar(
        {db::BelgeDurumu::Hazir, fmt::format("{} · stopaj/vergi fişi hazır [{}]", ozet, satirlar.front().kural)});
}

// Kod8006 is recognised but treated like Diger: both end in the list of undecided codes and cause
// a refusal.
enum class VergiTuru { Kdv, Kod0059, Kod4080, Kod4081, Kod8006, Kod8005, Diger };

struct VergiKaydi {
    VergiTuru tur;
    std::string kod;  // trimmed, for the message naming undecided codes
    // A zero base on the only VAT line is later replaced by the invoice's base.
    domain::Kurus matrah = 0;
    domain::Kurus tutar = 0;
};

// Compares exactly, so the caller trims the code first; a code not listed here becomes Diger.
VergiTuru vergi_turu(std::string_view kod) {
    if (kod == "0015") return VergiTuru::Kdv;
    if (kod == "0059") return VergiTuru::Kod0059;
    if (kod == "4080") return VergiTuru::Kod4080;
    if (kod == "4081") return VergiTuru::Kod4081;
    if (kod == "8006") return VergiTuru::Kod8006;
    if (kod == "8005") return VergiTuru::Kod8005;
    return VergiTuru::Diger;
}

}  // namespace

// Books expense and VAT as debits against withholding and the seller as credits. The withholding
// is worked out from the invoice's other amounts and must match the one printed on it, and each
// account is checked before a line is built. Any failed check returns a refusal, and nothing is
// written until the voucher has balanced.
AlisKuralSonucu stopaj_kurali(db::Baglanti& b, std::string_view belge_id, const belge::FaturaBilgisi& f,
                              std::string_view ozet) {
    using domain::bilinmeyen_yonetimi::bilinmeyen_hatasi;
    const auto ortak = ortak_adimlar(b, belge_id);
    if (!ortak) return reddet(ozet, ortak.hata());

    if (belge::kdv_satiri_var_mi(f.vergi_satirlari))
        return reddet(ozet, "stopajlı belgede KDV dışı vergi birlikte: kural tanımlı değil, elle girilmeli");
    // tevkifat is taken to include the income-tax part, so whatever exceeds stopaj is VAT
    // withholding: 3000 against 2000 leaves 1000 and is refused. The 128-bit subtraction cannot
    // overflow.
    if (static_cast<__int128>(f.tevkifat) - f.stopaj > 0)
        return reddet(ozet, "stopaj ile KDV tevkifatı birlikte (e-SMM, K-122): hesap rolleri gerektirir, elle girilmeli");
    const auto stopaj_hesabi = ayarli_hesap(b, "hesap_stopaj", kStopajVarsayilan);
    if (!stopaj_hesabi) return reddet(ozet, stopaj_hesabi.hata());

    domain::Kurus brut = 0;
    if (__builtin_add_overflow(f.matrah, f.kdv, &brut)) return reddet(ozet, KuralHatasi::Tutar(TutarHatasi::Aralik).metin());
    if (brut < 0) return reddet(ozet, KuralHatasi::Tutar(TutarHatasi::Negatif).metin());
    // Example in lira: base 10000 plus VAT 2000 gives 12000; with 10000 payable the difference is
    // 2000, which must equal the printed withholding exactly. A payable amount at or above the
    // gross counts as a difference of 0.
    const domain::Kurus fark = f.toplam >= brut ? 0 : brut - f.toplam;
    if (f.stopaj != fark)
        return reddet(ozet, fmt::format("stopaj tutarı tutmuyor: faturadaki {} TL, matrah+KDV-ödenecek farkı {} TL",
                                        domain::tutar::tutar_yazi(f.stopaj), domain::tutar::tutar_yazi(fark)));

    const auto gider = sabit_hesap_ayristir(ortak->gider);
    if (!gider) return reddet(ozet, gider.hata());
    const auto kdv_hesabi = sabit_hesap_ayristir("191");
    if (!kdv_hesabi) return reddet(ozet, kdv_hesabi.hata());
    const auto karsi = sabit_hesap_ayristir(ortak->karsi);
    if (!karsi) return reddet(ozet, karsi.hata());

    if (f.matrah == 0 || f.toplam == 0) return reddet(ozet, KuralHatasi::TutarSifir.metin());
    if (auto h = bilinmeyen_hatasi(gider->kod); !h) return reddet(ozet, h.hata().metin());
    // An unknown VAT account matters only when there is VAT to book.
    if (f.kdv > 0)
        if (auto h = bilinmeyen_hatasi(kdv_hesabi->kod); !h) return reddet(ozet, h.hata().metin());
    if (auto h = bilinmeyen_hatasi(stopaj_hesabi->kod); !h) return reddet(ozet, h.hata().metin());
    // The withholding account can come from a setting, so its main account is checked here; the
    // counter account is likewise held to 320 or 329 below.
    if (domain::hesap::ana_hesap(*stopaj_hesabi) != "360") return reddet(ozet, KuralHatasi::HesapTuruGecersiz.metin());
    if (auto h = bilinmeyen_hatasi(karsi->kod); !h) return reddet(ozet, h.hata().metin());
    if (const auto ana = domain::hesap::ana_hesap(*karsi); ana != "320" && ana != "329")
        return reddet(ozet, KuralHatasi::CariHesapTuruGecersiz.metin());
    // An invoice with no withholding passes the equality test above as 0 against 0 and is stopped
    // here, so fark is above zero from this point on.
    if (f.toplam >= brut) return reddet(ozet, KuralHatasi::KapsamDisi.metin());

    std::vector<domain::FisSatiri> fis;
    domain::fis_yapisi::borc_satiri_ekle(fis, *gider, f.matrah, kSerbestMeslekGideri);
    domain::fis_yapisi::borc_satiri_ekle(fis, *kdv_hesabi, f.kdv, "indirilecek KDV");
    domain::fis_yapisi::alacak_satiri_ekle(fis, *stopaj_hesabi, fark, "ödenecek serbest meslek stopajı");
    domain::fis_yapisi::alacak_satiri_ekle(fis, *karsi, f.toplam, kSerbestMeslekCari);
    // The amounts agree by construction, since matrah + kdv equals fark + toplam, so this checks
    // what the line helpers really added. The sums use 128 bits to avoid overflow.
    __int128 borc = 0, alacak = 0;
    for (const auto& s : fis) {
        borc += s.borc;
        alacak += s.alacak;
    }
    if (borc != alacak) return reddet(ozet, "stopajlı fiş dengeli çıkmadı");

    std::vector<db::PlanliSatir> satirlar;
    for (const auto& s : fis) {
        // The expense and seller lines show the seller's name, while the VAT and withholding lines
        // keep their fixed texts.
        const bool saticiya = s.aciklama == kSerbestMeslekGideri || s.aciklama == kSerbestMeslekCari;
        satirlar.push_back({s.hesap.kod, saticiya ? f.satici : s.aciklama, s.borc, s.alacak, "K-043"});
    }
    return satirlari_yaz(b, belge_id, satirlar, ozet);
}

// Sorts the invoice's tax lines by code, adds some taxes to the expense, books others on accounts
// of their own and refuses codes without a decided treatment. The VAT lines are completed first,
// because the expense amount is built from their bases. A remaining difference of at most 2 kuruş
// is absorbed by the first debit line, and larger ones are refused.
AlisKuralSonucu diger_vergi_kurali(db::Baglanti& b, std::string_view belge_id, const belge::FaturaBilgisi& f,
                                   std::string_view ozet) {
    using domain::bilinmeyen_yonetimi::bilinmeyen_hatasi;
    const auto ortak = ortak_adimlar(b, belge_id);
    if (!ortak) return reddet(ozet, ortak.hata());

    // Resolved even when the invoice has no such tax, so a setting that does not parse blocks
    // every invoice that reaches this rule.
    const auto oiv_hesabi = ayarli_hesap(b, "hesap_oiv", kOivVarsayilan);
    if (!oiv_hesabi) return reddet(ozet, oiv_hesabi.hata());
    const auto gider = sabit_hesap_ayristir(ortak->gider);
    if (!gider) return reddet(ozet, gider.hata());

    std::vector<VergiKaydi> kayitlar;
    __int128 diger_toplam = 0;
    for (const auto& v : f.vergi_satirlari) {
        std::string kod = unicode::kirp(v.kod);
        if (v.kod != "0015") diger_toplam += v.tutar;
        // Braced initialisers are evaluated left to right, so the code is classified before its
        // string is moved into the record.
        kayitlar.push_back({vergi_turu(kod), std::move(kod), v.matrah, v.tutar});
    }
    std::size_t kdv_sayisi = 0;
    bool matrahsiz_kdv = false;
    for (const auto& k : kayitlar)
        if (k.tur == VergiTuru::Kdv) {
            ++kdv_sayisi;
            matrahsiz_kdv = matrahsiz_kdv || k.matrah == 0;
        }
    // With several VAT lines there is no telling how to share the invoice's base among them, so
    // one missing base is enough to refuse. A single VAT line can take the whole base.
    if (kdv_sayisi > 1 && matrahsiz_kdv) return reddet(ozet, "birden çok KDV satırında matrah eksik: kural tanımlı değil");
    if (kdv_sayisi == 1) {
        for (auto& k : kayitlar)
            if (k.tur == VergiTuru::Kdv && k.matrah == 0) k.matrah = f.matrah;
    } else if (kdv_sayisi == 0) {
        // Without a VAT line, VAT is what remains of the invoice's total tax: 3000 in total with
        // 1000 of other taxes leaves 2000, added below as a 0015 record on the invoice's base.
        const __int128 kdv = static_cast<__int128>(f.kdv) - diger_toplam;
        if (kdv < 0) return reddet(ozet, "KDV dışı vergiler toplam vergiyi aşıyor");
        if (kdv > INT64_MAX) return reddet(ozet, KuralHatasi::Tutar(TutarHatasi::Aralik).metin());
        kayitlar.push_back({VergiTuru::Kdv, "0015", f.matrah, static_cast<domain::Kurus>(kdv)});
    }

    __int128 kdv_matrahi = 0;
    for (const auto& k : kayitlar)
        if (k.tur == VergiTuru::Kdv) kdv_matrahi += k.matrah;
    // Allows 2 kuruş of rounding either way: bases of 10002 against 10000 pass, 10003 do not.
    if (const __int128 fark = kdv_matrahi - f.matrah; fark > 2 || fark < -2)
        return reddet(ozet, "KDV satırlarının matrahı belge matrahıyla tutmuyor");

    const auto kdv_hesabi = sabit_hesap_ayristir("191");
    if (!kdv_hesabi) return reddet(ozet, kdv_hesabi.hata());
    if (auto h = bilinmeyen_hatasi(gider->kod); !h) return reddet(ozet, h.hata().metin());

    // Starts from the VAT lines' own bases rather than f.matrah, so a rounding difference let
    // through above is still in the sum and is settled at the end.
    domain::Kurus gider_matrahi = 0;
    for (const auto& k : kayitlar)
        if (k.tur == VergiTuru::Kdv)
            if (auto e = ekle(gider_matrahi, k.matrah); !e) return reddet(ozet, e.hata().metin());
    if (gider_matrahi == 0) return reddet(ozet, KuralHatasi::TutarSifir.metin());

    domain::Kurus kdv_toplami = 0, oiv_toplami = 0;
    std::vector<std::string> belirsiz;
    for (const auto& k : kayitlar) {
        Sonuc<void, KuralHatasi> e = Tamam{};
        switch (k.tur) {
            case VergiTuru::Kdv: e = ekle(kdv_toplami, k.tutar); break;
            case VergiTuru::Kod0059:
            // 0059 and 8005 become part of the expense, while 4080 and 4081 are summed for a
            // separate account.
            case VergiTuru::Kod8005: e = ekle(gider_matrahi, k.tutar); break;
            case VergiTuru::Kod4080:
            case VergiTuru::Kod4081: e = ekle(oiv_toplami, k.tutar); break;
            case VergiTuru::Kod8006:
            case VergiTuru::Diger:
                // Undecided codes are collected whatever their amount, once each and in order of
                // appearance, so that one message can name them all.
                if (std::find(belirsiz.begin(), belirsiz.end(), k.kod) == belirsiz.end()) belirsiz.push_back(k.kod);
                break;
        }
        if (!e) return reddet(ozet, e.hata().metin());
    }
    // An account is required only if an amount will be posted to it.
    if ((kdv_toplami > 0 && domain::bilinmeyen_yonetimi::bilinmeyen_mi(kdv_hesabi->kod)) ||
        (oiv_toplami > 0 && domain::bilinmeyen_yonetimi::bilinmeyen_mi(oiv_hesabi->kod)))
        return reddet(ozet, KuralHatasi::HesapBelirsiz.metin());

    // Debit lines, each left out when zero; the rule id of a line follows from which it is.
    std::string gider_kurali = "K-021";
    // The suffixes record which taxes were folded into the expense: with both present the id
    // becomes "K-021/K-073/K-027".
    if (belge::vergi_toplami(f.vergi_satirlari, "0059") != 0) gider_kurali += "/K-073";
    if (belge::vergi_toplami(f.vergi_satirlari, "8005") != 0) gider_kurali += "/K-027";
    std::vector<db::PlanliSatir> satirlar;
    if (gider_matrahi != 0) satirlar.push_back({gider->kod, f.satici, gider_matrahi, 0, gider_kurali});
    if (oiv_toplami != 0)
        satirlar.push_back({oiv_hesabi->kod, "özel iletişim vergisi KKEG", oiv_toplami, 0, fmt::format("{}/{}", "K-021", "K-027")});
    if (kdv_toplami != 0) satirlar.push_back({kdv_hesabi->kod, "indirilecek KDV", kdv_toplami, 0, "K-021"});

    // Comes after the account and amount checks, so a problem found there is reported first,
    // before the undecided codes.
    if (!belirsiz.empty()) {
        std::string kodlar;
        for (const auto& k : belirsiz) kodlar += (kodlar.empty() ? "" : ", ") + k;
        return reddet(ozet, fmt::format("karar bekleyen ya da tanımsız vergi kodu: {} (K-027 açık), elle girilmeli", kodlar));
    }

    __int128 borc = 0;
    for (const auto& s : satirlar) borc += s.borc;
    // The two credits written below, the seller's and the withheld VAT, must together match the
    // debits.
    const __int128 odenecek = static_cast<__int128>(f.tevkifat) + f.toplam;
    const __int128 fark = odenecek - borc;
    if (fark >= 3 || fark <= -3)
        return reddet(ozet, fmt::format("vergi satırları ödenecek tutarla tutmuyor: borç {} alacak {}",
                                        borc, odenecek));
    // Debits of 12001 against credits of 12000 give -1, so the first debit line drops by one and
    // the voucher balances exactly. This must happen before the credit lines are appended and the
    // list is saved.
    satirlar.front().borc += static_cast<domain::Kurus>(fark);

    satirlar.push_back({ortak->karsi, f.satici, 0, f.toplam, "K-021"});
    if (f.tevkifat > 0) satirlar.push_back({"360", "KDV tevkifatı", 0, f.tevkifat, "K-021"});
    return satirlari_yaz(b, belge_id, satirlar, ozet);
}

}  // namespace tolva::belge_isle::ic

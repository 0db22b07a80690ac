/*
 * Plans the voucher of a sales invoice and stores it with its findings. Keys are registered first,
 * then the invoice and the account settings are checked, taxes other than VAT are split off, the
 * kind of sale is chosen and the mirror rule builds the lines. Lines, amounts and findings are
 * written after the last step that can refuse the invoice, so a refusal touches just the keys, the
 * status and the summary. A voucher with a finding is stored too, but its document waits for a
 * person.
 */
#include "belge_isle/baglama_satis.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "belge_isle/oneri.hpp"
#include "belge_isle/ortak.hpp"
#include "db/belge.hpp"
#include "db/hesap.hpp"
#include "db/kalem.hpp"
#include "muhasebe/baglama_ayar.hpp"
#include "muhasebe/hesap_ayarlari.hpp"
#include "tolva/belge/bulgu.hpp"
#include "tolva/belge/denetim.hpp"
#include "tolva/belge/ubl.hpp"
#include "tolva/domain/bilinmeyen_yonetimi.hpp"
#include "tolva/domain/iade.hpp"
#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::baglama_satis {

namespace {

using belge_isle::IslemeSonucu;
using db::BelgeDurumu;
using domain::Kurus;
using domain::KuralHatasi;

// The buyer number the tax authority gives foreign buyers.
constexpr std::string_view kIhracatVkn = "2222222222";
// Revenue lines may miss the base by less than this and still be taken one by one.
constexpr Kurus kSatirToleransi = 3;
// Withholding totals may disagree by this much.
constexpr Kurus kTevkifatToleransi = 5;

// The kind drives the amount checks and the mirror rule; kural is the rule code put on each
// voucher line and in the messages.
struct SatisTuru {
    std::uint8_t numara;  // the mirror rule's kind: 0 ordinary, 1 technology zone, 2 export, 3 withholding
    const char* kural;
};

bool ana_hesap_gelir(const domain::HesapKodu& kod) {
    const std::string ana = domain::hesap::ana_hesap(kod);
    return ana == "600" || ana == "601" || ana == "602";
}

// Splits the revenue by invoice line when the lines add up to the base, and otherwise returns
// `tek`, the whole base on the default revenue account. Each doubtful case falls back to `tek`
// rather than failing the invoice.
std::vector<domain::GelirSatiri> gelir_satirlari(db::Baglanti& b, const belge::FaturaBilgisi& f, std::string_view firma,
                                                 const domain::HesapKodu& gelir) {
    const std::vector<domain::GelirSatiri> tek{{gelir, f.matrah}};
    if (f.kalemler.empty()) return tek;
    Kurus toplam = 0;
    for (const auto& k : f.kalemler) {
        // A zero or negative line, such as a discount, rules out the split, as does a sum that
        // overflows.
        if (k.tutar < 1 || __builtin_add_overflow(toplam, k.tutar, &toplam)) return tek;
    }
    Kurus fark = 0;
    // The bound itself is excluded: for a base of 10000, lines adding up to 9998 are split, and
    // lines adding up to 9997 are not.
    if (__builtin_sub_overflow(f.matrah, toplam, &fark) || fark <= -kSatirToleransi || fark >= kSatirToleransi)
        return tek;

    const domain::HesapPlani plan = db::hesap_gosterimleri(b, firma).deger_veya(domain::HesapPlani{});
    auto sozluk = db::dizinli_sozluk_al(b);
    // Without the dictionary there is nothing to match lines with, while an unreadable chart just
    // counts as empty.
    if (!sozluk) return tek;
    std::vector<domain::GelirSatiri> gelirler;
    for (const auto& k : f.kalemler) {
        const auto oneri = belge_isle::kalem_hesabi_oner(b, (*sozluk)->dizin.esle(k.ad), plan, k.ad, firma, std::nullopt);
        auto kod = domain::hesap::kod_ayristir(oneri.hesap);
        // A suggestion is taken only if it parses and lies under 600, 601 or 602. Any other, "999"
        // included, goes to the default account with its amount unchanged, so the split keeps its
        // sum.
        if (kod && ana_hesap_gelir(*kod))
            gelirler.push_back({std::move(kod).deger(), k.tutar});
        else
            gelirler.push_back({gelir, k.tutar});
    }
    return gelirler;
}

// The amount checks of the sale kind, then the mirror rule.
Sonuc<domain::AynaFisi, KuralHatasi> fis_kur(const belge::FaturaBilgisi& f, const SatisTuru& tur,
                                             const domain::HesapKodu& cari, const domain::HesapKodu& kdv_hesabi,
                                             const std::vector<domain::GelirSatiri>& gelirler) {
    // With withholding the customer pays the base plus the VAT that was not withheld. Base 100000,
    // VAT 20000 and withholding 10000 should total 110000: net_kdv and fark_toplam are both 10000
    // and fark is 0.
    if (tur.numara == 3) {
        if (f.matrah == 0 || f.toplam == 0) return hata(KuralHatasi::TutarSifir);
        if (f.toplam < f.matrah || f.kdv < f.tevkifat) return hata(KuralHatasi::TutarlarTutmuyor);
        Kurus net_kdv = 0, fark_toplam = 0, fark = 0;
        if (__builtin_sub_overflow(f.kdv, f.tevkifat, &net_kdv) ||
            __builtin_sub_overflow(f.toplam, f.matrah, &fark_toplam) ||
            __builtin_sub_overflow(net_kdv, fark_toplam, &fark) || fark == INT64_MIN)
            return hata(KuralHatasi::Tutar(domain::TutarHatasi::Aralik));
        // Here the bound is included, so a difference of 5 passes and 6 fails. The rule is then
        // given fark_toplam, not net_kdv, because base plus fark_toplam equals the total exactly.
        if (fark > kTevkifatToleransi || fark < -kTevkifatToleransi) return hata(KuralHatasi::TutarlarTutmuyor);
        return domain::iade::iade_aynasi(tur.numara, cari, gelirler, kdv_hesabi, fark_toplam, f.toplam, f.matrah);
    }
    // For the other kinds the net amount comes from total less VAT, not from the invoice's base:
    // 12000 with 2000 VAT gives 10000.
    if (f.toplam < f.kdv) return hata(KuralHatasi::TutarlarTutmuyor);
    Kurus net = 0;
    if (__builtin_sub_overflow(f.toplam, f.kdv, &net)) return hata(KuralHatasi::Tutar(domain::TutarHatasi::Aralik));
    return domain::iade::iade_aynasi(tur.numara, cari, gelirler, kdv_hesabi, f.kdv, f.toplam, net);
}

}  // namespace

Sonuc<IslemeSonucu, std::string> satis_faturasini_isle(db::Baglanti& b, std::string_view belge_id,
                                                       const std::filesystem::path& dosya, std::string_view firma,
                                                       const belge::FaturaBilgisi& f) {
    // Values are trimmed before use and blank ones give no key. An invoice with neither a number
    // nor an ETTN passes without a duplicate check.
    std::vector<std::string> anahtarlar;
    if (const std::string no = unicode::kirp(f.fatura_no); !no.empty())
        anahtarlar.push_back(fmt::format("F:{}|{}", no, unicode::kirp(f.satici_vkn)));
    if (f.ettn) {
        if (const std::string ettn = unicode::kirp(*f.ettn); !ettn.empty()) anahtarlar.push_back("E:" + ettn);
    }
    for (const auto& anahtar : anahtarlar) {
        auto sahip = db::belge_anahtari_kaydet(b, anahtar, belge_id);
        // Unlike in a purchase, a key that cannot be registered stops the invoice with an error.
        if (!sahip) return hata(std::move(sahip).hata());
        if (!*sahip) continue;
        db::gunluk_ekle(b, "mukerrer", fmt::format("{} · satış", belge_isle::dosya_adi(dosya)));
        return belge_isle::durum_ve_ozet_yaz(
            b, belge_id, BelgeDurumu::Mukerrer,
            fmt::format("Mükerrer: aynı belge daha önce alınmış ({})", std::string_view(**sahip).substr(0, 8)));
    }

    const std::string s =
        fmt::format("Satış faturası · {} · {} · {}", f.fatura_no, f.tarih, domain::tutar::tutar_yazi(f.toplam));
    // Stores the status and the reason and yields the function's result, so each caller returns it
    // at once.
    auto kontrol = [&](std::string_view neden) {
        return belge_isle::durum_ve_ozet_yaz(b, belge_id, BelgeDurumu::KontrolGerekli,
                                             fmt::format("{} · {}", s, neden));
    };

    if (const auto bulgu = belge::faturayi_denetle(f)) return kontrol(belge::fatura_bulgusu_metni(*bulgu));

    const auto varsayilan = ajan::varsayilan_hesaplar_oku(b);
    // A missing customer setting means "120"; a setting that is present but cannot be parsed sends
    // the invoice to a person.
    auto cari = belge_isle::hesap_ayari_ayristir(baglama_ayar::ayar_degeri_oku(b, "hesap_musteri").value_or("120"));
    if (!cari) return kontrol(cari.hata());
    auto gelir = belge_isle::hesap_ayari_ayristir(varsayilan.hesap_satis);
    if (!gelir) return kontrol(gelir.hata());
    auto kdv_hesabi = belge_isle::hesap_ayari_ayristir(varsayilan.hesap_hesaplanan_kdv);
    if (!kdv_hesabi) return kontrol(kdv_hesabi.hata());

    // Taxes other than VAT: the voucher is built on the VAT and VAT withholding alone, and
    // the other taxes stand on "999" lines, which a person has to book.
    const std::string diger_kodlar = belge::kdv_disi_vergi_kodlari(f);
    // The copy carries the amounts without the other taxes for building the voucher, while f keeps
    // the invoice's own for storing. Take base 100000, taxes 25000 of which VAT is 20000, stopaj
    // 1000 and total 124000: diger is 5000, and the copy's total is 124000 - 5000 + 1000 = 120000,
    // base plus VAT.
    belge::FaturaBilgisi kdvli = f;
    Kurus diger = 0, stopaj = 0;
    if (!diger_kodlar.empty()) {
        stopaj = f.stopaj;
        // The order matters: diger is computed before it is compared, and kdvli.toplam before
        // stopaj is added to it. The limits keep the VAT and the withholding left in the copy from
        // going negative.
        if (__builtin_sub_overflow(f.kdv, belge::kdv_tutari(f), &diger) || diger < 0 || diger > f.kdv ||
            stopaj > f.tevkifat || __builtin_sub_overflow(f.toplam, diger, &kdvli.toplam) ||
            __builtin_add_overflow(kdvli.toplam, stopaj, &kdvli.toplam))
            return kontrol(fmt::format("satış fişi kurulamadı: {}", KuralHatasi::TutarlarTutmuyor.metin()));
        kdvli.kdv = f.kdv - diger;
        kdvli.tevkifat = f.tevkifat - stopaj;
    }

    // An export invoice says so by its profile, or by the foreign buyers' number.
    const bool ihracat =
        belge_isle::rakamlar(f.alici_vkn) == kIhracatVkn || unicode::buyuk(unicode::kirp(f.profil)) == "IHRACAT";
    // Tested on the copy, so an invoice whose taxes are all other than VAT counts as VAT-free.
    const bool kdvsiz = kdvli.kdv == 0 && f.matrah >= 1;
    bool teknokent = false;
    // One line name containing "4691" is enough, but the mark counts only when the sale is
    // VAT-free.
    for (const auto& k : f.kalemler) teknokent = teknokent || k.ad.find("4691") != std::string::npos;
    teknokent = teknokent && kdvsiz;
    // The first match wins: withholding, then export, then technology zone. A VAT-free sale of no
    // special kind is an ordinary one here and is told apart by its message below.
    const SatisTuru tur = kdvli.tevkifat >= 1 ? SatisTuru{3, "K-092"}
                          : ihracat       ? SatisTuru{2, "K-080"}
                          : teknokent     ? SatisTuru{1, "K-035"}
                                          : SatisTuru{0, "K-034"};
    // Chosen apart from the kind: an export with withholding is planned as kind 3 and still gets
    // the export message.
    std::optional<std::string> bulgu_mesaji;
    if (teknokent && !ihracat)
        bulgu_mesaji = "4691 teknokent satışı: gelir hesabı proje kodundan seçilmeli";
    else if (teknokent)
        bulgu_mesaji = "4691 teknokent yurt dışı satışı: gelir hesabı elle seçilmeli";
    else if (ihracat)
        bulgu_mesaji = "yurt dışı satış: gelir hesabı elle seçilmeli";
    else if (kdvsiz)
        bulgu_mesaji = "KDV'siz (istisna) satış: gelir hesabı kullanıcı kuralıyla seçilmeli";

    const auto gelirler = gelir_satirlari(b, f, firma, *gelir);
    auto fis = fis_kur(kdvli, tur, *cari, *kdv_hesabi, gelirler);
    if (!fis) return kontrol(fmt::format("satış fişi kurulamadı: {}", fis.hata().metin()));

    std::vector<db::PlanliSatir> satirlar;
    for (const auto& satir : fis->satirlar) {
        // Debit lines are renamed after the invoice number; credit lines keep the rule's own text.
        const bool borc = satir.borc > 0;
        satirlar.push_back({satir.hesap.kod, borc ? fmt::format("Satış {}", f.fatura_no) : satir.aciklama, satir.borc,
                            satir.alacak, tur.kural});
    }
    std::vector<belge_isle::BaglamaBulgusu> bulgular;
    if (!diger_kodlar.empty()) {
        // The customer owes the invoice's own total; the first line is the customer's.
        satirlar.front().borc = f.toplam;
        // The added lines make up for the changed customer debit, since f.toplam + stopaj =
        // kdvli.toplam + diger. In the example above, debits of 124000 and 1000 meet credits of
        // 100000, 20000 and 5000.
        const std::string bilinmeyen = domain::bilinmeyen_yonetimi::bilinmeyen_hesap().kod;
        if (diger != 0)
            satirlar.push_back({bilinmeyen,
                                fmt::format("KDV dışı vergi ({})", belge::kdv_disi_kodlar(f.vergi_satirlari)), 0,
                                diger, tur.kural});
        if (stopaj != 0) satirlar.push_back({bilinmeyen, "KDV dışı vergi (0003)", stopaj, 0, tur.kural});
        // Changes just the wording; the finding blocks either way.
        const bool kural_acik = baglama_ayar::vergi_kurali_acik(b, firma);
        bulgular.push_back(belge_isle::bulgu_olustur(
            "satis", "", belge_isle::Onem::Uyari, true,
            fmt::format("KDV dışı vergi ({}) var; {}", diger_kodlar,
                        kural_acik ? "satış faturasında vergi kuralı yok, elle girilmeli" : "vergi kuralı kapalı")));
    }
    if (bulgu_mesaji)
        bulgular.push_back(belge_isle::bulgu_olustur("satis", tur.kural, belge_isle::Onem::Uyari, true, *bulgu_mesaji));

    // A sale keeps no item rows.
    if (auto r = db::belge_kalemlerini_sil(b, belge_id); !r) return hata(std::move(r).hata());
    // The first failed write returns its error and skips the writes after it.
    if (auto r = db::belge_satirlarini_yaz(b, belge_id, satirlar); !r) return hata(std::move(r).hata());
    const std::string tarih = belge_isle::tarih_duzelt(f.tarih);
    // The invoice's own amounts are stored, not the reduced ones of kdvli.
    if (auto r = db::belge_tutari_yaz(b, belge_id, f.matrah, f.kdv, f.toplam, tarih, f.satici); !r)
        return hata(std::move(r).hata());
    if (auto r = db::tevkifat_yaz(b, belge_id, f.tevkifat); !r) return hata(std::move(r).hata());
    // The other party of a sale is the buyer, so the buyer's number is kept, where a purchase
    // keeps the seller's.
    if (auto r = db::evrak_vergi_no_yaz(b, belge_id, f.fatura_no, f.alici_vkn); !r) return hata(std::move(r).hata());
    if (auto r = db::bulgulari_yaz(b, belge_id, "satis", bulgular); !r) return hata(std::move(r).hata());

    db::gunluk_ekle(b, "okuma", fmt::format("{} → satış ({})", f.fatura_no, tur.kural));
    // The summary shows the first finding, so the one about other taxes comes before the one about
    // the kind of sale. The voucher lines written above stay in place.
    if (!bulgular.empty()) return kontrol(belge_isle::bulgu_metni(bulgular.front()));
    return belge_isle::durum_ve_ozet_yaz(b, belge_id, BelgeDurumu::Hazir,
                                         fmt::format("{} · 120/600/391 fişi hazır [{}]", s, tur.kural));
}

}  // namespace tolva::baglama_satis

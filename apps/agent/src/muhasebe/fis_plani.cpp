/*
 * Builds the planned vouchers of a document from whichever source it has: statement movements
 * first, then stored planned lines, then the header amounts and items. Each source ends in the
 * same steps: lines of account, text, debit and credit are turned into a preview by onizleme_kur
 * and returned in a PlanSonucu, which holds vouchers, a reason for having none, or a refusal. The
 * readiness check runs the same builder, so it judges the very lines that callers of the plan
 * receive. Account display forms come through FirmaPlanlari, which keeps each company's chart
 * while the object lives.
 */
#include "muhasebe/fis_plani.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "db/belge.hpp"
#include "db/ekstre.hpp"
#include "db/hesap.hpp"
#include "db/kalem.hpp"
#include "muhasebe/baglama_banka.hpp"
#include "muhasebe/hesap_ayarlari.hpp"
#include "tolva/domain/bilinmeyen_yonetimi.hpp"
#include "tolva/domain/eslesme.hpp"
#include "tolva/domain/kkeg.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::ajan {
namespace {

using domain::FisSatiri;
using domain::HesapKodu;
using domain::Kurus;
using domain::PlanKalemi;
using i128 = __int128;

constexpr std::string_view kTutarYok =
    "Bu belge için tutar bilgisi yok. Fatura XML'i veya okunabilir PDF taranmamış olabilir.";
constexpr std::string_view kFisBasligi = "TOLVA fiş önizleme";
constexpr std::string_view kBankaBasligi = "TOLVA banka hareketi";

bool sigar(i128 t) {
    return t >= std::numeric_limits<Kurus>::min() && t <= std::numeric_limits<Kurus>::max();
}

// Works on a copy: the preview shows the accounts as the company's chart writes them, while the
// caller's lines keep the parsed codes that planlarla_hazir_engeli later tests. An account without
// a display form in the chart stays as it is.
Sonuc<domain::FisOnizleme, domain::OnizlemeHatasi> onizleme_kur(const domain::HesapPlani& plan,
                                                                std::span<const FisSatiri> satirlar,
                                                                std::string_view tarih, std::string_view baslik) {
    std::vector<FisSatiri> gosterilen(satirlar.begin(), satirlar.end());
    for (auto& s : gosterilen) {
        HesapKodu g = domain::hesap::plandaki_gosterim(plan, s.hesap);
        if (g.gosterim && !g.gosterim->empty()) s.hesap = std::move(g);
    }
    return domain::fis_yapisi::onizleme_olustur(gosterilen, tarih, baslik);
}

// "0001" for sira 0: the movement's position from 1, at least four digits.
std::string sira_yaz(std::int64_t sira) {
    // Adding 1 to the largest value would overflow, so its successor is written out as text.
    if (sira == std::numeric_limits<std::int64_t>::max()) return "9223372036854775808";
    return fmt::format("{:04}", sira + 1);
}

// ---- Statement: one voucher per movement ---------------------------------------------------

PlanSonucu ekstre_planlari(db::Baglanti& b, std::string_view belge_id,
                           const std::vector<db::KayitliHareket>& hareketler, FirmaPlanlari& planlar) {
    if (hareketler.empty()) return PlanSonucu::yok("Bu ekstre için okunmuş hareket yok.");
    // A statement in a foreign currency is kept for the checks, never booked as lira.
    for (auto& f : db::bulgulari_oku(b, belge_id))
        if (f.tur == db::kDovizBulguGrubu) return PlanSonucu::gecersiz(std::move(f.mesaj));
    const std::string banka = varsayilan_hesaplar_oku(b).banka_hesabi;
    const HesapKodu banka_kodu = hesap_veya_bilinmeyen(banka);

    // Item text → (account, source); of equal texts the later row wins.
    std::map<std::string, std::pair<std::string, std::string>, std::less<>> kalemler;
    for (auto& k : db::belge_kalemleri_oku(b, belge_id))
        kalemler[k.kalem] = {std::move(k.hesap), std::move(k.kaynak)};

    const domain::HesapPlani& plan = planlar.belgenin(b, belge_id);
    const std::string no = fis_numarasi(belge_id);
    std::vector<FisPlani> fisler;
    fisler.reserve(hareketler.size());
    for (const auto& h : hareketler) {
        std::string etiket = db::hareket_aciklamasi(h.aciklama);
        // Starting values for a movement whose text matches no item: account 999 with source
        // "yok", so the voucher is still made and planlarla_hazir_engeli reports the open account.
        std::string karsi = "999";
        std::string kaynak = "yok";
        if (auto k = kalemler.find(domain::eslesme::kalem_normalle(etiket)); k != kalemler.end()) {
            karsi = k->second.first;
            kaynak = k->second.second;
        }
        const HesapKodu karsi_kodu = hesap_veya_bilinmeyen(karsi);
        std::vector<FisSatiri> satirlar;
        // Both lines carry the same amount, so each movement balances alone. Incoming 500 debits
        // the bank and credits the counter account; outgoing 500 does the reverse. The debit line
        // comes first either way.
        if (h.giris) {
            satirlar.push_back({banka_kodu, h.aciklama, h.kurus, 0});
            satirlar.push_back({karsi_kodu, h.aciklama, 0, h.kurus});
        } else {
            satirlar.push_back({karsi_kodu, h.aciklama, h.kurus, 0});
            satirlar.push_back({banka_kodu, h.aciklama, 0, h.kurus});
        }
        auto onizleme = onizleme_kur(plan, satirlar, h.tarih, kBankaBasligi);
        if (!onizleme) return PlanSonucu::gecersiz(domain::metin(onizleme.hata()));
        fisler.push_back(FisPlani{no + "-" + sira_yaz(h.sira), std::move(onizleme).deger(), std::move(satirlar), banka,
                                  "", "", h.aciklama,
                                  {KalemHesabi{std::move(etiket), std::move(karsi), std::move(kaynak)}}});
    }
    return PlanSonucu::liste(std::move(fisler));
}

// ---- Stored planned lines -------------------------------------------------------------------

// None when the document has no readable stored line, or no header amounts (the computed
// source then answers).
std::optional<PlanSonucu> kayitli_satir_plani(db::Baglanti& b, std::string_view belge_id,
                                              FirmaPlanlari& planlar) {
    const auto kayitlar = db::belge_satirlarini_oku(b, belge_id);
    if (kayitlar.empty()) return std::nullopt;
    auto baslik = db::belge_basligi_oku(b, belge_id);
    const auto& tutar = baslik.tutar;
    if (!tutar) return std::nullopt;

    std::vector<FisSatiri> satirlar;
    satirlar.reserve(kayitlar.size());
    for (const auto& s : kayitlar) satirlar.push_back({hesap_veya_bilinmeyen(s.hesap), s.aciklama, s.borc, s.alacak});
    auto onizleme = onizleme_kur(planlar.belgenin(b, belge_id), satirlar, tutar->tarih, kFisBasligi);
    // Lines that exist but cannot be previewed are refused here, not replaced by the computed
    // source.
    if (!onizleme) return PlanSonucu::gecersiz(domain::metin(onizleme.hata()));

    const auto kurallar = db::belge_satir_kurallari(b, belge_id);
    std::vector<KalemHesabi> kalemler;
    kalemler.reserve(kayitlar.size());
    for (std::size_t i = 0; i < kayitlar.size(); ++i) {
        // Rules match lines by position, and the rule list may be shorter; a line without a rule
        // gets the general source "kural".
        const bool kurali_var = i < kurallar.size() && !kurallar[i].empty();
        kalemler.push_back({kayitlar[i].aciklama, kayitlar[i].hesap,
                            kurali_var ? baglama_banka::kural_kaynagi(kurallar[i]) : std::string("kural")});
    }
    std::vector<FisPlani> fisler;
    fisler.push_back(FisPlani{fis_numarasi(belge_id), std::move(onizleme).deger(), std::move(satirlar), "",
                              std::move(baslik.evrak_no), std::move(baslik.vergi_no), tutar->satici, std::move(kalemler)});
    return PlanSonucu::liste(std::move(fisler));
}

// ---- Computed from amounts and items --------------------------------------------------------

struct PlanGirdisi {
    std::string satici;
    std::string karsi_hesap;
    std::vector<PlanKalemi> kalemler;
    Kurus matrah = 0;
    Kurus kdv = 0;
    Kurus tevkifat = 0;
    Kurus toplam = 0;
    db::DigerVergi diger;  // within `kdv` and `tevkifat`; stands on "999", never on 191 or 360
};

// The KKEG kind of each item from the learned dictionary; anything unreadable means none.
std::vector<domain::KkegKurali> kkeg_turleri(db::Baglanti& b, const std::vector<db::BelgeKalemi>& kalemler) {
    std::vector<domain::KkegKurali> turler(kalemler.size(), domain::KkegKurali::Yok);
    for (std::size_t i = 0; i < kalemler.size(); ++i)
        if (auto m = db::kalem_kkeg_oku(b, kalemler[i].kalem))
            turler[i] = domain::plan::kkeg_kurali_ayristir(*m).value_or(domain::KkegKurali::Yok);
    return turler;
}

struct Hesaplanan {
    std::vector<FisSatiri> satirlar;
    // The view owns nothing, so a code must point at text that outlives this struct, as the
    // literal "K-160" does.
    std::vector<std::pair<std::string, std::string_view>> kurallar;  // (item text, rule code)
    bool matrah_bilinmeyene = false;  // items that do not carry the base: all of it went to "999"
};

// The lines of the computed voucher, or the refusal text.
Sonuc<Hesaplanan, std::string> satirlari_hesapla(const PlanGirdisi& g) {
    using domain::bilinmeyen_yonetimi::bilinmeyen_mi;
    if (g.matrah <= 0) return hata(std::string("matrah sıfır veya negatif"));
    // The other taxes are parts of kdv and tevkifat, so they must lie between 0 and those amounts;
    // the subtractions below then cannot go negative.
    if (g.diger.tutar < 0 || g.diger.tutar > g.kdv || g.diger.stopaj < 0 || g.diger.stopaj > g.tevkifat)
        return hata(std::string("KDV dışı vergi tutarı geçersiz"));
    // The VAT alone, and the VAT withholding alone: the other taxes stand on their own line.
    const Kurus kdv = g.kdv - g.diger.tutar;
    const Kurus kdv_tevkifati = g.tevkifat - g.diger.stopaj;
    if (kdv_tevkifati > kdv) return hata(std::string("tevkifat tutarı geçersiz"));
    // Exact arithmetic: amounts near the 64-bit limits must not wrap into a passing check.
    const i128 borclar = static_cast<i128>(g.matrah) + g.kdv;
    // Example: base 100000 + VAT 20000 - withholding 4000 = 116000 payable. A header total of
    // 116002 passes, 116003 is refused. The credit line later takes this computed value and not
    // the header total, because only it balances the debits exactly.
    const i128 odenecek = borclar - g.tevkifat;
    const i128 fark = odenecek - g.toplam;
    // odenecek cannot exceed borclar, since tevkifat is not negative here, so the larger sum is
    // the one to test before the later narrowing casts.
    if (fark > 2 || fark < -2 || !sigar(borclar))
        return hata(std::string("matrah + KDV - tevkifat toplamla tutmuyor"));

    const bool tutuyor = kkeg_kalemleri_tutuyor_mu(g.kalemler, g.matrah);
    const bool kkeg_var = std::any_of(g.kalemler.begin(), g.kalemler.end(),
                                      [](const PlanKalemi& k) { return k.kkeg != domain::KkegKurali::Yok; });
    // A KKEG item is split by its own amounts, so falling back to one line for the whole base
    // would lose the split; the document is refused instead.
    if (kkeg_var && !tutuyor)
        return hata(std::string("KKEG kalemi var ama kalem tutarları belge matrahıyla tutmuyor"));
    if (kkeg_var && g.tevkifat != 0)
        return hata(std::string("KKEG kalemi olan tevkifatlı belge için kural tanımlı değil"));

    Hesaplanan h;
    // Normalised code → (account, debit), in byte order of the code.
    std::map<std::string, std::pair<HesapKodu, i128>> hesaplar;
    std::vector<FisSatiri> kkeg_satirlari;
    std::vector<FisSatiri> grup_satirlari;
    i128 kkeg_net = 0;
    // VAT already inside the KKEG lines; it is taken off the 191 line further down so that it is
    // not booked twice.
    i128 kkeg_kdv = 0;

    if (!tutuyor) {
        // The items cannot carry the base: all of it goes to their one account, if they share one.
        std::set<std::string> metinler;
        // A set keeps distinct account texts, so size 1 means the items agree. With no items or
        // several accounts the base stays on the unknown account.
        for (const auto& k : g.kalemler) metinler.insert(k.hesap);
        HesapKodu hesap = domain::bilinmeyen_yonetimi::bilinmeyen_hesap();
        if (metinler.size() == 1) {
            HesapKodu kod = hesap_veya_bilinmeyen(*metinler.begin());
            if (!bilinmeyen_mi(kod.kod)) hesap = std::move(kod);
        }
        // Stays false for a document without items; its line on the unknown account is then caught
        // by the general account check in planlarla_hazir_engeli.
        h.matrah_bilinmeyene = !g.kalemler.empty() && bilinmeyen_mi(hesap.kod);
        const std::string anahtar = hesap.kod;
        hesaplar.emplace(anahtar, std::pair{std::move(hesap), i128{g.matrah}});
    } else {
        std::vector<PlanKalemi> bekleyenler;
        for (const auto& k : g.kalemler) {
            // A Taksi item follows its rule only when it carries no VAT; with VAT it is treated
            // like an ordinary item.
            const bool kurali_var = k.kkeg == domain::KkegKurali::Binek || k.kkeg == domain::KkegKurali::Tekel ||
                                 (k.kkeg == domain::KkegKurali::Taksi && k.kdv == 0);
            HesapKodu kod = hesap_veya_bilinmeyen(k.hesap);
            if (!kurali_var) {
                if (bilinmeyen_mi(kod.kod)) {
                    bekleyenler.push_back(k);
                    continue;
                }
                // The key is copied out before kod is moved into the pair. Starting at 0 and
                // adding afterwards lets first and repeated items share one path: 300 and 200 on
                // one account become 500.
                const std::string anahtar = kod.kod;
                auto [yer, _] = hesaplar.try_emplace(anahtar, std::pair{std::move(kod), i128{0}});
                yer->second.second += k.net;
                continue;
            }
            auto bolum = domain::plan::kkeg_bol(k, kod);
            if (!bolum) return hata(fmt::format("KKEG kuralı uygulanamadı ({}): {}", k.kalem, bolum.hata().metin()));
            i128 dagitilan = 0;
            bool hep_borc = true;
            for (const auto& s : *bolum) {
                if (s.borc < 1 || s.alacak != 0) hep_borc = false;
                dagitilan += s.borc;
            }
            // The split must consist of debits only and add up to net plus VAT: an item of 1000
            // with VAT 200 needs lines worth 1200. Anything else would unbalance the voucher, so
            // it is refused.
            if (!hep_borc || dagitilan != static_cast<i128>(k.net) + k.kdv)
                return hata(fmt::format("KKEG kuralı kalem tutarını dağıtamadı ({})", k.kalem));
            kkeg_net += k.net;
            kkeg_kdv += k.kdv;
            kkeg_satirlari.insert(kkeg_satirlari.end(), bolum->begin(), bolum->end());
            h.kurallar.emplace_back(k.kalem, domain::plan::kkeg_kural_kodu(k.kkeg));
        }

        // Items on an unknown account wait until here, because oran_gruplari takes them together.
        // If it returns lines, each waiting item gets rule K-160; if it returns none, their nets
        // go to 999 as one sum.
        grup_satirlari = domain::bilinmeyen_yonetimi::oran_gruplari(bekleyenler, g.satici);
        if (!grup_satirlari.empty()) {
            for (const auto& k : bekleyenler) h.kurallar.emplace_back(k.kalem, "K-160");
        } else {
            i128 bekleyen = 0;
            for (const auto& k : bekleyenler) bekleyen += k.net;
            if (bekleyen != 0) {
                HesapKodu bilinmeyen = domain::bilinmeyen_yonetimi::bilinmeyen_hesap();
                auto [yer, _] = hesaplar.try_emplace("999", std::pair{std::move(bilinmeyen), i128{0}});
                yer->second.second += bekleyen;
            }
        }

        // A few kuruş of rounding between the items and the base.
        i128 dagitilan = kkeg_net;
        for (const auto& [_, e] : hesaplar) dagitilan += e.second;
        for (const auto& s : grup_satirlari) dagitilan += s.borc;
        // The items may miss the base by up to 2 kuruş. Items of 600 and 398 on two accounts
        // against base 1000 leave 2, and the account with 600 becomes 602.
        const i128 kalan = g.matrah - dagitilan;
        if (kalan != 0) {
            if (!hesaplar.empty()) {
                auto en_buyuk = hesaplar.begin();
                // With >= the last account in code order wins a tie, so the choice does not depend
                // on the order of the items.
                for (auto e = hesaplar.begin(); e != hesaplar.end(); ++e)
                    if (e->second.second >= en_buyuk->second.second) en_buyuk = e;
                en_buyuk->second.second += kalan;
            } else if (!grup_satirlari.empty()) {
                // Without ordinary accounts the first rate group takes the difference. KKEG lines
                // never do, since their split was checked against the item; when there is nothing
                // else, the voucher is refused.
                grup_satirlari.front().borc = static_cast<Kurus>(grup_satirlari.front().borc + kalan);
            } else {
                return hata(std::string("KKEG kalemleri belge matrahıyla tutmuyor"));
            }
        }
    }

    for (auto& [_, e] : hesaplar) h.satirlar.push_back({std::move(e.first), g.satici, static_cast<Kurus>(e.second), 0});
    h.satirlar.insert(h.satirlar.end(), kkeg_satirlari.begin(), kkeg_satirlari.end());
    h.satirlar.insert(h.satirlar.end(), grup_satirlari.begin(), grup_satirlari.end());
    // Example: VAT 20000 with 4000 already in KKEG lines leaves 16000 for 191.
    const i128 indirilecek = kdv - kkeg_kdv;
    if (indirilecek < 0) return hata(std::string("KKEG kalemlerinin KDV'si belge KDV'sini aşıyor"));
    if (indirilecek > 0)
        h.satirlar.push_back({hesap_veya_bilinmeyen("191"), "KDV", static_cast<Kurus>(indirilecek), 0});
    const auto diger_vergi = [](std::string_view kodlar) { return fmt::format("KDV dışı vergi ({})", kodlar); };
    if (g.diger.tutar != 0)
        h.satirlar.push_back(
            {domain::bilinmeyen_yonetimi::bilinmeyen_hesap(), diger_vergi(g.diger.kodlar), g.diger.tutar, 0});
    h.satirlar.push_back({hesap_veya_bilinmeyen(g.karsi_hesap), g.satici, 0, static_cast<Kurus>(odenecek)});
    // The credits mirror the debits: 116000 payable plus 4000 withheld equal 100000 + 20000. A
    // stopaj share gets its own line, and payable, VAT withholding and stopaj together give
    // borclar.
    if (kdv_tevkifati != 0) h.satirlar.push_back({hesap_veya_bilinmeyen("360"), "KDV tevkifatı", 0, kdv_tevkifati});
    if (g.diger.stopaj != 0)
        h.satirlar.push_back({domain::bilinmeyen_yonetimi::bilinmeyen_hesap(), diger_vergi("0003"), 0, g.diger.stopaj});
    return h;
}

PlanSonucu hesaplanan_plan(db::Baglanti& b, std::string_view belge_id, FirmaPlanlari& planlar,
                           bool* matrah_bilinmeyene) {
    auto baslik = db::belge_basligi_oku(b, belge_id);
    const auto& tutar = baslik.tutar;
    if (!tutar) return PlanSonucu::yok(std::string(kTutarYok));
    // Answers "no plan" and not a refusal, so a zero or negative total does not count as an
    // obstacle in planlarla_hazir_engeli.
    if (tutar->toplam_kurus <= 0) return PlanSonucu::yok("Tutar sıfır; plan üretilmedi.");

    PlanGirdisi g;
    g.satici = tutar->satici;
    g.karsi_hesap = std::move(baslik.karsi_hesap);
    const auto kalemler = db::belge_kalemleri_oku(b, belge_id);
    const auto turler = kkeg_turleri(b, kalemler);
    for (std::size_t i = 0; i < kalemler.size(); ++i) {
        const auto& k = kalemler[i];
        g.kalemler.push_back({k.kalem, k.hesap, k.net_kurus, k.kdv_kurus, turler[i]});
    }
    g.matrah = tutar->matrah_kurus;
    g.kdv = tutar->kdv_kurus;
    g.tevkifat = baslik.tevkifat;
    g.toplam = tutar->toplam_kurus;
    g.diger = std::move(baslik.diger);

    auto hesaplanan = satirlari_hesapla(g);
    if (!hesaplanan) return PlanSonucu::gecersiz(std::move(hesaplanan).hata());
    // Null when the caller does not want the flag. It is written only after the lines were
    // computed, so the caller must start it as false.
    if (matrah_bilinmeyene) *matrah_bilinmeyene = hesaplanan->matrah_bilinmeyene;

    std::vector<KalemHesabi> kalem_hesaplari;
    for (const auto& k : kalemler) {
        const auto& kurallar = hesaplanan->kurallar;
        auto kural = std::find_if(kurallar.begin(), kurallar.end(), [&](const auto& c) { return c.first == k.kalem; });
        kalem_hesaplari.push_back(
            {k.kalem, k.hesap, kural != kurallar.end() ? baglama_banka::kural_kaynagi(kural->second) : k.kaynak});
    }
    if (const std::string& kural = baslik.karsi_kural; !kural.empty())
        kalem_hesaplari.push_back({"Ödeme hesabı", g.karsi_hesap, baglama_banka::kural_kaynagi(kural)});

    auto onizleme = onizleme_kur(planlar.belgenin(b, belge_id), hesaplanan->satirlar, tutar->tarih, kFisBasligi);
    if (!onizleme) return PlanSonucu::gecersiz(domain::metin(onizleme.hata()));
    std::vector<FisPlani> fisler;
    fisler.push_back(FisPlani{fis_numarasi(belge_id), std::move(onizleme).deger(), std::move(hesaplanan->satirlar),
                              g.karsi_hesap, std::move(baslik.evrak_no),
                              std::move(baslik.vergi_no), g.satici, std::move(kalem_hesaplari)});
    return PlanSonucu::liste(std::move(fisler));
}

}  // namespace

namespace {

PlanSonucu plan_kur(db::Baglanti& b, std::string_view belge_id, FirmaPlanlari& planlar, bool* matrah_bilinmeyene) {
    // One read of the movements serves both the choice of source and the statement vouchers.
    const auto hareketler = db::ekstre_hareketleri_oku(b, belge_id);
    // Order matters: a document with movements is treated as a statement, and stored lines take
    // precedence over computed ones. Only an empty optional passes on to the computed source; a
    // refusal ends the search.
    if (!hareketler.empty()) return ekstre_planlari(b, belge_id, hareketler, planlar);
    if (auto plan = kayitli_satir_plani(b, belge_id, planlar)) return std::move(*plan);
    return hesaplanan_plan(b, belge_id, planlar, matrah_bilinmeyene);
}

}  // namespace

// Reads a company's chart on its first use and then serves it from planlar_. A document whose
// company cannot be read uses the empty key. The reference points into this object, which must
// outlive it.
const domain::HesapPlani& FirmaPlanlari::belgenin(db::Baglanti& b, std::string_view belge_id) {
    auto firma = db::belge_firmasi(b, belge_id);
    const std::string anahtar = firma ? std::move(firma).deger() : std::string();
    auto it = planlar_.find(anahtar);
    if (it == planlar_.end()) {
        auto plan = db::hesap_gosterimleri(b, anahtar);
        // A failed read is kept as an empty chart too, so it is not retried and the accounts
        // appear without their display form.
        it = planlar_.emplace(anahtar, plan ? std::move(plan).deger() : domain::HesapPlani{}).first;
    }
    return it->second;
}

PlanSonucu fis_plani_olustur(db::Baglanti& b, std::string_view belge_id) {
    FirmaPlanlari planlar;
    return plan_kur(b, belge_id, planlar, nullptr);
}

PlanSonucu fis_plani_olustur(db::Baglanti& b, std::string_view belge_id, FirmaPlanlari& planlar) {
    return plan_kur(b, belge_id, planlar, nullptr);
}

std::optional<std::string> hazir_engeli(db::Baglanti& b, std::string_view belge_id) {
    FirmaPlanlari planlar;
    return planlarla_hazir_engeli(b, belge_id, planlar);
}

// Returns nothing when no obstacle is found, otherwise the reason. A result without vouchers has
// no lines to test, so only an outright refusal, the flag or an unknown account holds a document
// back.
std::optional<std::string> planlarla_hazir_engeli(db::Baglanti& b, std::string_view belge_id, FirmaPlanlari& planlar) {
    bool bilinmeyene = false;
    auto plan = plan_kur(b, belge_id, planlar, &bilinmeyene);
    if (plan.tur == PlanSonucu::Tur::Gecersiz) return std::move(plan.mesaj);
    // Tested before the lines, because the line on the unknown account would otherwise yield the
    // general text.
    if (bilinmeyene) return std::string(kMatrahBilinmeyene);
    for (const auto& f : plan.planlar)
        for (const auto& s : f.satirlar)
            if (domain::bilinmeyen_yonetimi::bilinmeyen_mi(s.hesap.kod)) return std::string(db::kKalemHesabiBelirsiz);
    return std::nullopt;
}

// The callable holds a reference to planlar, so planlar must live as long as the callable is used.
db::HazirEngeli planlarla_engel(FirmaPlanlari& planlar) {
    return [&planlar](db::Baglanti& b, std::string_view belge_id) { return planlarla_hazir_engeli(b, belge_id, planlar); };
}

Sonuc<std::size_t, std::string> planli_fis_sayisi(db::Baglanti& b, std::string_view belge_id) {
    auto plan = fis_plani_olustur(b, belge_id);
    if (plan.tur != PlanSonucu::Tur::Planlar) return hata(std::move(plan.mesaj));
    return plan.planlar.size();
}

std::string fis_numarasi(std::string_view belge_id) {
    std::string no = "TLV-";
    int n = 0;
    // Keeps the first eight ASCII letters and digits, upper-cased, and skips the rest:
    // "ab-12cd34ef" gives "TLV-AB12CD34". A shorter id gives a shorter number.
    for (char c : belge_id) {
        if (n == 8) break;
        const bool harf = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!harf && !(c >= '0' && c <= '9')) continue;
        no.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        ++n;
    }
    return no;
}

HesapKodu hesap_veya_bilinmeyen(std::string_view hesap) {
    auto kod = domain::hesap::kod_ayristir(hesap);
    // An unreadable code becomes the unknown account, so callers need no error path and the
    // readiness check reports it.
    if (!kod) return domain::bilinmeyen_yonetimi::bilinmeyen_hesap();
    return std::move(kod).deger();
}

// Accepts an optional sign, ASCII digits and one point, nothing else: "-12.50" gives -12.5, while
// "1,5", "1e3" and "1.2.3" give nothing. Zero gives nothing as well.
std::optional<double> tutar_metni_sayi(std::string_view metin) {
    std::string_view s = metin;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    const auto nokta = s.find('.');
    const std::string_view tam = s.substr(0, nokta);
    const std::string_view kesir = nokta == std::string_view::npos ? std::string_view() : s.substr(nokta + 1);
    // Stops an empty text, a lone sign and a lone point, which also makes front() below valid.
    if (tam.empty() && kesir.empty()) return std::nullopt;
    if (!unicode::ascii_rakamlar_mi(tam) || !unicode::ascii_rakamlar_mi(kesir)) return std::nullopt;

    std::string_view sayi = metin;
    // from_chars accepts a leading minus but no plus.
    if (sayi.front() == '+') sayi.remove_prefix(1);
    double deger = 0;
    const auto [son, hata_kodu] = std::from_chars(sayi.data(), sayi.data() + sayi.size(), deger,
                                                  std::chars_format::fixed);
    if (hata_kodu != std::errc() || son != sayi.data() + sayi.size() || deger == 0) return std::nullopt;
    return deger;
}

// Says whether the items can carry the base: each net at least 1 and the sum within 2 kuruş, so
// 998 to 1002 pass for a base of 1000. satirlari_hesapla relies on this for the remainder it
// spreads.
bool kkeg_kalemleri_tutuyor_mu(std::span<const PlanKalemi> kalemler, Kurus matrah) {
    if (kalemler.empty()) return false;
    i128 toplam = 0;
    for (const auto& k : kalemler) {
        if (k.net < 1) return false;
        toplam += k.net;
    }
    const i128 fark = toplam - matrah;
    return fark < 3 && fark > -3;
}

}  // namespace tolva::ajan

/*
 * Exports planned vouchers as an Excel or CSV file and records which documents went out. The
 * endpoint works in three phases: it selects documents and plans their vouchers under the store
 * lock, writes the file in memory without that lock, then takes the lock again to mark the
 * documents in one transaction. A mutex spans all three phases, so exports run one after another.
 * Selection works by whole documents: one that awaits approval, has no plan or holds a voucher the
 * format refuses is left out and counted.
 */
#include "muhasebe/disa_aktar.hpp"

#include <fmt/format.h>

#include <mutex>
#include <utility>

#include "cerceve/kilit_al.hpp"
#include "db/belge_sorgu.hpp"
#include "db/db.hpp"
#include "db/disa_aktarim.hpp"
#include "db/firma.hpp"
#include "onay/onay_akisi.hpp"
#include "tolva/cikti/bicim.hpp"
#include "tolva/cikti/excel.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::ajan {
namespace {

// The approval gate and the export record are both given this unit; they have to agree, or the
// gate would ask about something other than what is recorded.
constexpr std::string_view kBirim = "belge";
constexpr std::string_view kSayfaAdi = "Fişler";
constexpr std::string_view kYokMesaji =
    "Aktarılacak fiş yok. Belgeler 'Hazır' olmalı, tutarı okunmuş olmalı ve daha önce aktarılmamış olmalı. "
    "Onay isteyen firmalarda belge 'Onaylandı' olmalı.";

// One export at a time, from the selection to the end of its marking: both formats share the
// export mark, and a second export selecting between the first one's selection and marking
// would hand the same vouchers out again. The store lock is not held while the file is written.
std::mutex disa_aktarim_sirasi;

std::string kirp_kucuk(std::string_view metin) { return unicode::kucuk(unicode::kirp(metin)); }

std::vector<cikti::AktarimFisi> gorunumler(std::span<const FisPlani> fisler) {
    std::vector<cikti::AktarimFisi> v;
    v.reserve(fisler.size());
    for (const auto& f : fisler) v.push_back({f.fis_no, f.onizleme, f.evrak_no, f.vergi_no});
    return v;
}

cikti::excel::Hucre tutar_hucresi(std::string_view metin) {
    // An amount text that does not parse leaves the cell empty, so neither text nor an invented 0
    // lands in an amount column.
    if (auto sayi = tutar_metni_sayi(metin)) return *sayi;
    return {};
}

DisaAktarimDosyasi excel_yaz(std::span<const FisPlani> fisler) {
    using cikti::excel::Satir;
    // One header row, then one row per voucher line with the voucher's own data repeated on each.
    // Two vouchers of 2 and 3 lines give 6 rows, while the voucher count returned stays 2.
    std::vector<Satir> satirlar;
    satirlar.push_back({std::string("Fiş No"), std::string("Fiş Tarihi"), std::string("Hesap Kodu"),
                        std::string("Açıklama"), std::string("Evrak No"), std::string("Vergi No"), std::string("Borç"),
                        std::string("Alacak")});
    for (const auto& f : fisler)
        for (const auto& s : f.onizleme.satirlar)
            satirlar.push_back({f.fis_no, f.onizleme.tarih, s.hesap, s.aciklama, f.evrak_no, f.vergi_no,
                                tutar_hucresi(s.borc), tutar_hucresi(s.alacak)});
    return {cikti::excel::calisma_kitabi_yaz(kSayfaAdi, satirlar), std::string(cikti::excel::kMedyaTuru), "xlsx",
            fisler.size(), 0};
}

// The vouchers of one document that the format refuses, as "{fis_no} ({document}): {text}"
// joined with "; "; none when every one passes. The first refusal of the export is kept in
// `ilk`. The voucher code alone is not found in the documents list, its file name is: it is
// read for a refused document only.
std::optional<std::string> fis_hatalari(db::Baglanti& b, AktarimBicimi bicim, std::span<const FisPlani> fisler,
                                        std::string_view belge_id, std::string& ilk) {
    std::string metin;
    std::optional<std::string> belge;
    for (const auto& f : fisler) {
        const cikti::AktarimFisi gorunum{f.fis_no, f.onizleme, f.evrak_no, f.vergi_no};
        // The two formats have separate checks, so a document refused for one may pass for the
        // other.
        const auto h = bicim == AktarimBicimi::Excel ? cikti::bicim::kayit_denetle(gorunum)
                                                     : cikti::bicim::fisi_denetle(gorunum);
        if (!h) continue;
        // The file name is looked up at the first refused voucher and reused for the rest of the
        // document. If the read fails or there is no name, the document id stands in.
        if (!belge) {
            auto ad = db::belge_dosya_adi_oku(b, belge_id);
            belge = ad && *ad ? std::move(**ad) : std::string(belge_id);
        }
        const std::string satir = fmt::format("{} ({}): {}", f.fis_no, *belge, h->metin());
        // The caller passes the same text for every document, so it keeps the first refusal of the
        // entire selection, not of this document.
        if (ilk.empty()) ilk = satir;
        if (!metin.empty()) metin += "; ";
        metin += satir;
    }
    if (metin.empty()) return std::nullopt;
    return metin;
}

// A header value may hold visible ASCII, blanks and tabs only.
bool baslik_degeri_mi(std::string_view metin) {
    // Line breaks lie below 0x20 and are refused, so a value cannot start a new header line; the
    // UTF-8 bytes of a letter such as "ş" lie above 0x7E and are refused too.
    for (unsigned char c : metin)
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    return true;
}

}  // namespace

std::string_view aktarim_bicimi_adi(AktarimBicimi bicim) {
    // The name also becomes part of the target that exports are recorded under, so it has to stay
    // stable and match what the parser below accepts.
    return bicim == AktarimBicimi::NotrCsv ? "notr-csv" : "excel";
}

Sonuc<AktarimBicimi, std::string> aktarim_bicimi_ayristir(std::optional<std::string_view> metin) {
    // A missing and a blank format both mean Excel; an unknown one is an error, not a silent
    // fallback.
    if (!metin) return AktarimBicimi::Excel;
    const std::string ad = kirp_kucuk(*metin);
    if (ad.empty() || ad == "excel") return AktarimBicimi::Excel;
    if (ad == "notr-csv") return AktarimBicimi::NotrCsv;
    return hata(fmt::format("biçim desteklenmiyor: {}. Kullanılabilir biçimler: {}, {}. Satıcı biçimleri tahmindir ve "
                            "kapalıdır.",
                            ad, "excel", "notr-csv"));
}

bool evet_hayir_coz(std::optional<std::string_view> metin) {
    if (!metin) return true;
    const std::string d = kirp_kucuk(*metin);
    // Only these three words mean no. A missing parameter, an empty one and any other word mean
    // yes, so "isaretle=" still marks.
    return !(d == "0" || d == "false" || d == "hayir");
}

Sonuc<DisaAktarimDosyasi, std::string> fisleri_disa_aktar(AktarimBicimi bicim, std::span<const FisPlani> fisler) {
    if (bicim == AktarimBicimi::Excel) return excel_yaz(fisler);
    // The CSV writer can fail or leave vouchers out, and its own counts are passed on; the Excel
    // branch above writes every voucher it is given.
    auto csv = cikti::bicim::csv_dosyasi_olustur(gorunumler(fisler));
    if (!csv) return hata(std::move(csv).hata());
    return DisaAktarimDosyasi{std::move(csv->icerik), "text/csv; charset=utf-8", "csv", csv->fis_sayisi, csv->atlanan};
}

Sonuc<DisaAktarimSecimi, std::string> disa_aktarim_sec(db::Baglanti& b, std::span<const std::string> durumlar,
                                                       const std::optional<std::string>& firma, bool yalniz_yeni,
                                                       AktarimBicimi bicim, std::string_view hedef) {
    std::vector<std::string> idler;
    for (const auto& d : durumlar) {
        // One query per status, in the order given; a failed read ends the selection instead of
        // exporting part of it.
        auto bulunan = db::disa_aktarilacak_belgeler(b, d, firma, yalniz_yeni);
        if (!bulunan) return hata(std::move(bulunan).hata());
        for (auto& id : *bulunan) idler.push_back(std::move(id));
    }

    DisaAktarimSecimi secim;
    // Under the store lock nothing changes: each firm's chart is loaded once.
    FirmaPlanlari planlar;
    for (const auto& id : idler) {
        // A true gate holds the document back. It is counted as waiting for approval only, and
        // does not appear among the skipped ones or in their log entry.
        if (onay_akisi::aktarim_kapisi(b, id, hedef, kBirim)) {
            ++secim.onay_bekleyen;
            continue;
        }
        auto plan = fis_plani_olustur(b, id, planlar);
        if (plan.tur != PlanSonucu::Tur::Planlar || plan.planlar.empty()) {
            // Counts 1 for the document, as there are no vouchers to count, while the refusal
            // branch below adds the number of vouchers. One document without a plan and one
            // refused with 3 vouchers make `atlanan` 4 and `uygunsuz` 3.
            ++secim.atlanan;
            secim.atlananlar.emplace_back(id, plan.mesaj.empty() ? std::string("fiş yok") : std::move(plan.mesaj));
            continue;
        }
        // One refused voucher leaves out all vouchers of its document: marking works by document,
        // so a partly exported one would be marked as done.
        if (auto neden = fis_hatalari(b, bicim, plan.planlar, id, secim.ilk_hata)) {
            secim.atlanan += plan.planlar.size();
            secim.uygunsuz += plan.planlar.size();
            secim.atlananlar.emplace_back(id, std::move(*neden));
            continue;
        }
        // `belgeler` and `fisler` grow together, so the documents marked later are exactly those
        // whose vouchers go to the file writer.
        secim.belgeler.push_back({id, plan.planlar.size()});
        for (auto& f : plan.planlar) secim.fisler.push_back(std::move(f));
    }
    return secim;
}

Sonuc<void, std::string> disa_aktarimi_isaretle(db::Baglanti& b, std::span<const AktarilanBelge> belgeler,
                                                std::string_view hedef, std::string_view dosya_adi,
                                                std::string_view zaman, const DisaAktarimDosyasi& dosya) {
    auto sonuc = [&]() -> Sonuc<void, std::string> {
        auto islem = db::Islem::baslat(b);
        if (!islem) return hata(std::move(islem).hata());
        // The first failing write returns from the lambda, so either every document gets both its
        // date and its export record or none does.
        for (const auto& belge : belgeler)
            if (auto s = db::yazim_tarihi_yaz(b, belge.id, zaman); !s) return hata(std::move(s).hata());
        for (const auto& belge : belgeler)
            if (auto s = onay_akisi::aktarim_kaydet_islemde(b, belge.id, hedef, kBirim, dosya_adi, belge.fis_sayisi); !s)
                return hata(s.hata().metin());
        // Logged before the commit, so that a rollback takes this success entry with it.
        db::gunluk_ekle(b, "aktarim", fmt::format("{} fiş {} olarak aktarıldı", dosya.fis_sayisi, dosya.uzanti));
        if (auto s = islem->bitir(); !s) return hata(std::move(s).hata());
        return Tamam{};
    }();  // an unfinished transaction has rolled back here
    // Written after the rollback, so the failure stays on record.
    if (!sonuc) db::gunluk_ekle(b, "aktarim", fmt::format("dışa aktarım işaretlenemedi: {}", sonuc.hata()));
    return sonuc;
}

Yanit fis_disa_aktar_ucu(AjanDurumu& durum, const Istek& istek) {
    // From here on, bad parameters answer 400, vouchers that cannot be written 422 and store
    // failures an internal error. Nothing to export is a normal 200 with JSON, while a successful
    // export answers with the file itself.
    auto sorgu = sorgu_alanlari(istek, {"firma", "durum", "yalniz_yeni", "isaretle", "bicim"});
    if (!sorgu) return std::move(sorgu).hata();
    const auto alan = [&](std::string_view ad) -> std::optional<std::string_view> {
        if (auto i = sorgu->find(ad); i != sorgu->end()) return i->second;
        return std::nullopt;
    };

    std::vector<std::string> durumlar;
    // Without a status both ready and approved documents are candidates; the approval gate in the
    // selection then holds back those still waiting.
    if (auto d = alan("durum"))
        durumlar.emplace_back(*d);
    else
        durumlar = {db::durum_adi(db::BelgeDurumu::Hazir), db::durum_adi(db::BelgeDurumu::Onaylandi)};
    const bool yalniz_yeni = evet_hayir_coz(alan("yalniz_yeni"));
    const bool isaretle = evet_hayir_coz(alan("isaretle"));
    auto bicim = aktarim_bicimi_ayristir(alan("bicim"));
    if (!bicim) return hata_yaniti(400, bicim.hata());
    // The target names the format, so the gate and the export record tell Excel from CSV.
    const std::string hedef = std::string(onay_akisi::kDisaAktarOneki) + std::string(aktarim_bicimi_adi(*bicim));
    std::optional<std::string> firma;
    if (auto f = alan("firma"))
        if (auto kod = db::firma_kodu_duzelt(*f); !kod.empty()) firma = std::move(kod);

    // Taken before the store lock and held until the function returns. Keep that order: code
    // waiting here with the store lock in hand could deadlock with an export that needs the lock
    // for its marking.
    const std::lock_guard sira(disa_aktarim_sirasi);
    DisaAktarimSecimi secim;
    {
        // The inner block ends the lock's lifetime, so the store is free for other requests while
        // the file is built.
        auto b = kilit_al(*durum.db);
        if (!b) return std::move(b).hata();
        auto s = disa_aktarim_sec(**b, durumlar, firma, yalniz_yeni, *bicim, hedef);
        if (!s) return ic_hata_yaniti(std::move(s).hata());
        secim = std::move(s).deger();
        // Each document left out is named with its reason, so that none waits unseen.
        if (!secim.atlananlar.empty()) {
            std::string metin = fmt::format("dışa aktarımda {} belge atlandı:", secim.atlananlar.size());
            for (const auto& [id, neden] : secim.atlananlar) metin += fmt::format(" {} ({});", id, neden);
            // Every entry ends with ";", so the last one is cut; the result reads like "2 belge
            // atlandı: A (fiş yok); B (fiş yok)".
            metin.pop_back();
            db::gunluk_ekle(**b, "aktarim", metin);
        }
    }

    // Answered only when nothing at all is left to export. If some vouchers passed, the export
    // goes on and the refused ones show in the log and in the skipped count.
    if (secim.fisler.empty() && secim.uygunsuz > 0)
        return hata_yaniti(422, fmt::format("{} üretilemedi, {} fiş uygun değil. {}",
                                            *bicim == AktarimBicimi::Excel ? "Excel" : "CSV", secim.uygunsuz,
                                            secim.ilk_hata));
    if (secim.fisler.empty())
        return Yanit::json(200, {{"atlanan", secim.atlanan},
                                 {"durum", "yok"},
                                 {"mesaj", kYokMesaji},
                                 {"onay_bekleyen", secim.onay_bekleyen}});

    auto yazilan = fisleri_disa_aktar(*bicim, secim.fisler);
    if (!yazilan) return hata_yaniti(422, yazilan.hata());
    DisaAktarimDosyasi dosya = std::move(yazilan).deger();
    // Adds what the writer left out to what the selection had already skipped.
    const std::size_t atlanan = secim.atlanan + dosya.atlanan;
    // The same name goes into the export record and the download header, so a file can be traced
    // back to its record.
    const std::string dosya_adi = "tolva-fis-" + zaman::yerel_damga(zaman::saat().simdi()) + "." + dosya.uzanti;

    // A HEAD request transfers nothing. The checks above left out whole documents; should the
    // writer still leave a voucher out, its document is unknown, so nothing is marked.
    std::size_t isaretlenen = 0;
    if (isaretle && dosya.atlanan == 0 && istek.yontem != "HEAD") {
        const std::string an = zaman::yerel_bicimle(zaman::saat().simdi(), "%Y-%m-%d %H:%M:%S");
        auto b = kilit_al(*durum.db);
        if (!b) return std::move(b).hata();
        // On failure the finished file is not sent, so nobody receives vouchers whose documents
        // were left unmarked.
        if (auto s = disa_aktarimi_isaretle(**b, secim.belgeler, hedef, dosya_adi, an, dosya); !s)
            return ic_hata_yaniti(std::move(s).hata());
        isaretlenen = secim.belgeler.size();
    }

    Yanit y;
    y.durum = 200;
    y.icerik_turu = baslik_degeri_mi(dosya.medya_turu) ? dosya.medya_turu : "application/octet-stream";
    // The content is moved out; the counts used below are separate members and stay valid.
    y.govde = std::move(dosya.icerik);
    // The body is the file, so the counts travel as headers. Their units differ: two documents
    // with 3 vouchers in all give x-tolva-fis 3 and, when marked, x-tolva-isaretlenen 2.
    y.basliklar = {
        {"content-disposition", "attachment; filename=\"" + dosya_adi + "\""},
        {"x-tolva-fis", std::to_string(dosya.fis_sayisi)},
        {"x-tolva-atlanan", std::to_string(atlanan)},
        {"x-tolva-onay-bekleyen", std::to_string(secim.onay_bekleyen)},
        {"x-tolva-isaretlenen", std::to_string(isaretlenen)},
    };
    return y;
}

}  // namespace tolva::ajan

#include "belge_isle/pdf_isle.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "belge_isle/gorsel.hpp"
#include "belge_isle/ocr_faturasi.hpp"
#include "belge_isle/okc_kaydi.hpp"
#include "db/belge.hpp"
#include "db/db.hpp"
#include "muhasebe/baglama_ayar.hpp"
#include "tolva/belge/denetim.hpp"
#include "tolva/belge/metin.hpp"
#include "tolva/belge/pdf.hpp"
#include "tolva/ocr/ocr.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::belge_isle {

namespace {

namespace fs = std::filesystem;
using db::BelgeDurumu;

constexpr std::size_t kEnAzMetin = 25;

IslemeSonucu kontrol(std::string ozet) { return IslemeSonucu{std::move(ozet), {}, BelgeDurumu::KontrolGerekli}; }

bool pdf_ocr_acik() {
    const char* d = std::getenv("TOLVA_PDF_OCR");
    return d && std::string_view(d) == "1";
}

bool dosyaya_yaz(const fs::path& yol, std::string_view bayt) {
    std::ofstream f(yol, std::ios::binary | std::ios::trunc);
    f.write(bayt.data(), static_cast<std::streamsize>(bayt.size()));
    f.close();
    return static_cast<bool>(f);
}

struct SayfaOcr {
    std::string metin;
    std::uint64_t sure_ms = 0;
    std::size_t basarisiz = 0;
    // The pages' words, each page's lines numbered after the page before's, so that no two
    // pages' words stand on one line; none when no page gave any (the Windows engine).
    std::optional<std::vector<ocr::OcrSozcugu>> sozcukler;
};

// One page at a time in a fresh owner-only folder; a folder that cannot be made fails every page.
SayfaOcr sayfalari_oku(const std::vector<std::string>& sayfalar) {
    SayfaOcr s;
    auto klasor = ocr::gecici_klasor_ac("pdf-ocr");
    if (!klasor) {
        s.basarisiz = sayfalar.size();
        return s;
    }
    ocr::GeciciKlasor koruma(*klasor);
    std::uint32_t ilk_satir = 0;
    for (std::size_t n = 0; n < sayfalar.size(); ++n) {
        const fs::path goruntu = koruma.yol() / fmt::format("sayfa-{}.jpg", n);
        if (!dosyaya_yaz(goruntu, sayfalar[n])) {
            ++s.basarisiz;
            continue;
        }
        auto r = ocr::goruntu_oku(goruntu);
        if (r) {
            s.metin += r->metin;
            s.metin.push_back('\n');
            s.sure_ms += r->sure_ms;
            if (r->sozcukler) {
                if (!s.sozcukler) s.sozcukler.emplace();
                std::uint32_t son = ilk_satir;
                for (auto w : *r->sozcukler) {
                    w.satir += ilk_satir;
                    son = std::max(son, w.satir + 1);
                    s.sozcukler->push_back(std::move(w));
                }
                ilk_satir = son;
            }
        } else {
            ++s.basarisiz;
        }
        std::error_code yok;
        fs::remove(goruntu, yok);
    }
    return s;
}

// What the file gave before the store: an invoice with the parts of its summary around the
// invoice's own fields, or the final outcome of a file that holds none.
struct PdfOkumasi {
    std::optional<belge::FaturaBilgisi> fatura;
    std::string on, son;
    IslemeSonucu sonuc;  // without an invoice
    // Of pages read by OCR: what the engine was unsure of and the date's faults
    // (`fatura_okuma_bulgulari`), which hold the invoice for a person.
    std::vector<std::string> okuma;
};

PdfOkumasi sonuc_olarak(IslemeSonucu s) { return {std::nullopt, {}, {}, std::move(s), {}}; }

PdfOkumasi taranmis_oku(const fs::path& dosya, std::string_view bayt, std::size_t metin_akisi) {
    const auto sayfalar = belge::pdf::sayfa_goruntuleri(bayt);
    if (sayfalar.empty())
        return sonuc_olarak(kontrol(fmt::format(
            "metin katmanı yok ({} akış), gömülü sayfa görüntüsü de yok — taranmış PDF yeniden çekilmeli", metin_akisi)));
    const SayfaOcr ocr = sayfalari_oku(sayfalar);
    if (unicode::karakter_sayisi(unicode::kirp(ocr.metin)) < kEnAzMetin)
        return sonuc_olarak(kontrol(fmt::format("{} sayfa görüntüsü OCR'landı ama metin çıkmadı ({} sayfa başarısız)",
                                                sayfalar.size(), ocr.basarisiz)));
    const auto alanlar = belge::metinden_alanlari_oku(belge::ocr_metnini_duzenle(ocr.metin));
    auto fatura = belge::metinden_fatura_kur(alanlar, dosya_adi(dosya));
    if (!fatura)
        return sonuc_olarak(
            kontrol(fmt::format("taranmış PDF · {} sayfa OCR'landı ({} karakter) ama fatura alanları bulunamadı",
                                sayfalar.size(), alanlar.uzunluk)));
    if (const auto bulgu = belge::faturayi_denetle(*fatura))
        return sonuc_olarak(kontrol(fmt::format("taranmış PDF · {} sayfa · alanlar uyumsuz: {}", sayfalar.size(),
                                                belge::fatura_bulgusu_metni(*bulgu))));
    auto okuma = fatura_okuma_bulgulari(*fatura, ocr.sozcukler, zaman::yerel_tarih(zaman::saat().simdi()));
    return {std::move(fatura), fmt::format("taranmış PDF · {} sayfa", sayfalar.size()),
            fmt::format("OCR {} ms", ocr.sure_ms), {}, std::move(okuma)};
}

PdfOkumasi pdf_oku(const fs::path& dosya, std::string_view bayt) {
    auto pdf = belge::pdf::metin_cikar(bayt);
    if (!pdf) return sonuc_olarak(kontrol(fmt::format("PDF okunamadı: {}", pdf.hata())));
    if (pdf->sifreli) return sonuc_olarak(kontrol("PDF şifreli, metin okunamadı"));
    if (unicode::karakter_sayisi(pdf->metin) >= kEnAzMetin) {
        const auto alanlar = belge::metinden_alanlari_oku(pdf->metin);
        auto fatura = belge::metinden_fatura_kur(alanlar, dosya_adi(dosya));
        if (!fatura)
            return sonuc_olarak(kontrol(
                fmt::format("PDF metni okundu ({} karakter) ama fatura alanları bulunamadı", alanlar.uzunluk)));
        if (const auto bulgu = belge::faturayi_denetle(*fatura))
            return sonuc_olarak(
                kontrol(fmt::format("PDF alanları eksik/uyumsuz: {}", belge::fatura_bulgusu_metni(*bulgu))));
        return {std::move(fatura), {}, fmt::format("{} sayfa", pdf->sayfa_sayisi), {}, {}};
    }
    if (!pdf_ocr_acik())
        return sonuc_olarak(kontrol(fmt::format(
            "metin katmanı yok ({} akış) — taranmış PDF; TOLVA_PDF_OCR=1 ile deneysel OCR", pdf->metin_akisi)));
    return taranmis_oku(dosya, bayt, pdf->metin_akisi);
}

// A sale when the seller's tax number is the firm's own; anything else is a purchase.
bool satis_mi(const std::optional<std::string>& firma_vkn, std::string_view satici_vkn) {
    const std::string satici = rakamlar(satici_vkn);
    return firma_vkn && !satici.empty() && satici == rakamlar(*firma_vkn);
}

IslemeSonucu faturayi_kaydet(db::Baglanti& b, std::string_view belge_id, const fs::path& dosya, const PdfOkumasi& o) {
    const belge::FaturaBilgisi& f = *o.fatura;
    const std::string firma = db::belge_firmasi(b, belge_id).deger_veya(std::string());
    const bool satis = satis_mi(baglama_ayar::firma_vkn_oku(b, firma), f.satici_vkn);
    IslemeSonucu sonuc = satis ? kontrol(fmt::format("{} · {}", ocr_faturasi_ozeti(f, o.on, o.son), kSatisPdfMetni))
                               : ocr_faturasini_kaydet(b, belge_id, dosya, f, o.on, o.son);
    // A duplicate leaves no row of its own.
    if (sonuc.durum == BelgeDurumu::Mukerrer) return sonuc;
    if (auto s = db::fatura_yonu_yaz(b, belge_id, satis ? "satis" : "alis"); !s)
        return kontrol(fmt::format("{} · kayıt yazılamadı: {}", ocr_faturasi_ozeti(f, o.on, o.son), s.hata()));
    // A number or date OCR was unsure of, or a date after today, is never posted unseen.
    if (auto s = okuma_bulgularini_yaz(b, belge_id, o.okuma); !s)
        return kontrol(fmt::format("{} · kayıt yazılamadı: {}", ocr_faturasi_ozeti(f, o.on, o.son), s.hata()));
    if (!o.okuma.empty()) {
        sonuc.durum = BelgeDurumu::KontrolGerekli;
        sonuc.ozet = fmt::format("{} · kontrol: {}", sonuc.ozet, fmt::join(o.okuma, " | "));
    }
    return sonuc;
}

}  // namespace

OkumaKaydi pdf_hazirla(const fs::path& dosya, std::string_view bayt) {
    return [dosya, okunan = pdf_oku(dosya, bayt)](db::Baglanti& b,
                                                  std::string_view belge_id) -> Sonuc<IslemeSonucu, std::string> {
        // Nothing an earlier reading of the document stored outlives this one.
        IslemeSonucu sonuc;
        if (auto s = onceki_okumayi_sil(b, belge_id); !s)
            sonuc = kontrol(fmt::format("PDF · kayıt yazılamadı: {}", s.hata()));
        else
            sonuc = okunan.fatura ? faturayi_kaydet(b, belge_id, dosya, okunan) : okunan.sonuc;
        if (auto s = db::belge_durumu_yaz(b, belge_id, sonuc.durum, sonuc.ozet); !s) return hata(std::move(s).hata());
        db::gunluk_ekle(b, "okuma", fmt::format("{} → {}", dosya_adi(dosya), db::durum_adi(sonuc.durum)));
        return sonuc;
    };
}

}  // namespace tolva::belge_isle

#include "belge_isle/isle.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "belge_isle/alis.hpp"
#include "belge_isle/banka_ekstresi.hpp"
#include "belge_isle/baglama_satis.hpp"
#include "belge_isle/gorsel.hpp"
#include "belge_isle/pdf_isle.hpp"
#include "belge_isle/tur.hpp"
#include "belge_isle/yon.hpp"
#include "db/belge.hpp"
#include "db/db.hpp"
#include "db/kalem.hpp"
#include "muhasebe/baglama_ayar.hpp"
#include "muhasebe/fis_plani.hpp"
#include "tolva/banka/dosya.hpp"
#include "tolva/banka/tablo.hpp"
#include "tolva/belge/metin.hpp"
#include "tolva/belge/ubl.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::belge_isle {

namespace {

using db::BelgeDurumu;

std::string sistem_hatasi(int kod) { return std::error_code(kod, std::generic_category()).message(); }

// The whole file; the system's error text when it cannot be read.
Sonuc<std::string, std::string> dosyayi_oku(const std::filesystem::path& yol) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(yol.c_str(), "rb"), &std::fclose);
    if (!f) return hata(sistem_hatasi(errno));
    std::string icerik;
    char tampon[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(tampon, 1, sizeof tampon, f.get());
        icerik.append(tampon, n);
        if (n < sizeof tampon) {
            if (std::ferror(f.get())) return hata(sistem_hatasi(errno ? errno : EIO));
            return icerik;
        }
    }
}

// A reading that ends before the store: the file could not be read.
OkumaKaydi okuma_hatasi(std::string metin) {
    return [metin = std::move(metin)](db::Baglanti&, std::string_view) -> Sonuc<IslemeSonucu, std::string> {
        return hata(metin);
    };
}

// A kind whose reader is not part of this agent yet: left "Okundu" for the reading line, to
// be read again by re-processing once it is.
OkumaKaydi siraya_birak(const std::filesystem::path& dosya) {
    return [dosya](db::Baglanti& b, std::string_view belge_id) {
        return durum_ve_ozet_yaz(b, belge_id, BelgeDurumu::Okundu,
                                 fmt::format("{} · okuma hattı sırada (görsel/PDF OCR)", dosya_adi(dosya)));
    };
}

// `kesilen`: how many item names the preparation cut to their stored length. `on`: what the
// preparing side read, taken while still current.
Sonuc<IslemeSonucu, std::string> ubl_kaydet(db::Baglanti& b, std::string_view belge_id,
                                            const std::filesystem::path& dosya, const belge::FaturaBilgisi& fatura,
                                            std::size_t kesilen, const FaturaOnOkumasi* on) {
    if (auto r = db::bulgulari_yaz(b, belge_id, "okuma", kesme_bulgulari(kesilen, "kalemin adı")); !r)
        return hata(std::move(r).hata());
    const std::string firma = db::belge_firmasi(b, belge_id).deger_veya(std::string());
    if (on && (on->firma != firma || db::sozluk_nesli(b).deger_veya(on->sozluk_nesli + 1) != on->sozluk_nesli))
        on = nullptr;
    // The direction is the firm's read above: no second read of the document's firm.
    auto yon = fatura_yonunu_yaz(b, belge_id,
                                 on ? yon_belirle(on->firma_vkn, fatura)
                                    : yon_belirle(baglama_ayar::firma_vkn_oku(b, firma), fatura));
    if (!yon) return hata(std::move(yon).hata());
    // Kept for the reports, which must not take a sale for a purchase; an undecided invoice is
    // handled as a purchase.
    const bool satis = yon->tur == FaturaYonu::Tur::Satis;
    if (auto s = db::fatura_yonu_yaz(b, belge_id, satis ? "satis" : "alis"); !s) return hata(std::move(s).hata());
    if (yon->tur == FaturaYonu::Tur::Satis)
        return baglama_satis::satis_faturasini_isle(b, belge_id, dosya, firma, fatura);
    auto sonuc = alis_faturasini_kaydet(b, belge_id, dosya, firma, fatura, on);
    if (!sonuc || !yon->engeller || sonuc->durum == BelgeDurumu::Mukerrer) return sonuc;
    // Whatever the purchase rules decided, another company's invoice waits for a person.
    const std::string bulgu = fmt::format(fmt::runtime(kYonBulgusu), yon->neden);
    auto tutulan = durum_ve_ozet_yaz(b, belge_id, BelgeDurumu::KontrolGerekli, fmt::format("{} · {}", sonuc->ozet, bulgu));
    if (!tutulan) return tutulan;
    db::gunluk_ekle(b, "okuma", fmt::format("{} → {}: {}", dosya_adi(dosya), db::durum_adi(BelgeDurumu::KontrolGerekli), bulgu));
    tutulan->eslesenler = std::move(sonuc->eslesenler);
    return tutulan;
}

// The reads of an invoice's storing that no document of a scan writes, from the preparing
// side's connection; none when one of them fails or the dictionary changed while it was read.
std::optional<FaturaOnOkumasi> fatura_on_oku(const OnOkuyucu& o, const belge::FaturaBilgisi& fatura) {
    auto firma = db::belge_firmasi(o.b, o.belge_id);
    if (!firma) return std::nullopt;
    auto nesil = db::sozluk_nesli(o.b);
    OrtakPlanlar yalniz;  // no scan to share the chart with: loaded for this document alone
    auto plan = (o.planlar ? *o.planlar : yalniz).firmanin(o.b, *firma);
    auto sozluk = db::dizinli_sozluk_al(o.b);
    if (!nesil || !plan || !sozluk || db::sozluk_nesli(o.b).deger_veya(*nesil + 1) != *nesil) return std::nullopt;
    FaturaOnOkumasi on{*firma, baglama_ayar::firma_vkn_oku(o.b, *firma), std::move(plan), *nesil, {}};
    on.eslesmeler.reserve(fatura.kalemler.size());
    for (const auto& k : fatura.kalemler) on.eslesmeler.push_back((*sozluk)->dizin.esle(k.ad));
    return on;
}

OkumaKaydi ubl_hazirla(const std::filesystem::path& dosya, const OnOkuyucu* okuyucu) {
    auto metin = dosyayi_oku(dosya);
    if (!metin) return okuma_hatasi(fmt::format("dosya okunamadı: {}", metin.hata()));
    if (!unicode::gecerli_utf8(*metin)) return okuma_hatasi("dosya okunamadı: dosya geçerli UTF-8 metni değil");
    auto fatura = belge::ubl_fatura_oku(*metin);
    if (!fatura)
        return [ozet = fmt::format("UBL okunamadı: {}", fatura.hata())](db::Baglanti& b, std::string_view belge_id) {
            return durum_ve_ozet_yaz(b, belge_id, BelgeDurumu::KontrolGerekli, ozet);
        };
    // The document's digest is of the file's bytes: the item names are cut for storing only.
    std::size_t kesilen = 0;
    for (auto& k : fatura->kalemler)
        if (saklanacak_bicime_kes(k.ad)) ++kesilen;
    std::optional<FaturaOnOkumasi> on = okuyucu ? fatura_on_oku(*okuyucu, *fatura) : std::nullopt;
    return [dosya, fatura = std::move(fatura).deger(), kesilen, on = std::move(on)](db::Baglanti& b,
                                                                                    std::string_view belge_id) {
        return ubl_kaydet(b, belge_id, dosya, fatura, kesilen, on ? &*on : nullptr);
    };
}

// Status and summary of a statement document, then its "ekstre" log row.
Sonuc<IslemeSonucu, std::string> ekstre_sonucunu_yaz(db::Baglanti& b, std::string_view belge_id,
                                                     const std::filesystem::path& dosya, IslemeSonucu sonuc) {
    if (auto s = db::belge_durumu_yaz(b, belge_id, sonuc.durum, sonuc.ozet); !s) return hata(std::move(s).hata());
    db::gunluk_ekle(b, "ekstre", fmt::format("{} → {}", dosya_adi(dosya), sonuc.ozet));
    return sonuc;
}

IslemeSonucu okunamadi(std::string ozet) { return {std::move(ozet), {}, BelgeDurumu::KontrolGerekli}; }

OkumaKaydi ekstre_okunamadi(const std::filesystem::path& dosya, std::string ozet) {
    return [dosya, ozet = std::move(ozet)](db::Baglanti& b, std::string_view belge_id) {
        return ekstre_sonucunu_yaz(b, belge_id, dosya, okunamadi(ozet));
    };
}

// A parsed statement: it is matched and posted against the store when stored.
OkumaKaydi ekstre_bagla(const std::filesystem::path& dosya, banka::Ekstre ekstre,
                        std::optional<std::vector<banka::HareketKimligi>> kimlikler,
                        std::vector<banka::EkstreOzeti> ozetler) {
    return [dosya, ekstre = std::move(ekstre), kimlikler = std::move(kimlikler),
            ozetler = std::move(ozetler)](db::Baglanti& b, std::string_view belge_id) {
        return ekstre_sonucunu_yaz(b, belge_id, dosya,
                                   baglama_banka::banka_ekstresi_bagla(b, belge_id, dosya, ekstre, kimlikler, ozetler));
    };
}

OkumaKaydi ekstre_dosyasi_hazirla(const std::filesystem::path& dosya, const OnOkuyucu*) {
    auto bayt = dosyayi_oku(dosya);
    if (!bayt) return okuma_hatasi(fmt::format("dosya okunamadı: {}", bayt.hata()));
    const std::string ad = dosya_adi(dosya);
    auto ekstre = banka::dosya_oku(*bayt, ad);
    if (!ekstre)
        return ekstre_okunamadi(dosya, fmt::format("Banka dosyası okunamadı: {}", banka::hata_metni(ekstre.hata())));
    if (ekstre->hareketler.empty()) return ekstre_okunamadi(dosya, "Banka dosyasında hareket satırı bulunamadı");
    auto kimlikler = banka::hareket_kimlikleri(*ekstre);
    auto ozetler = banka::ekstre_ozetleri(*bayt, ad);
    return ekstre_bagla(dosya, std::move(ekstre).deger(), std::move(kimlikler), std::move(ozetler));
}

// Sheets get identities built like the files' ones (no account: the empty text); posting checks
// them against the store without dropping anything.
OkumaKaydi ekstre_tablosu_hazirla(const std::filesystem::path& dosya, const OnOkuyucu*) {
    auto bayt = dosyayi_oku(dosya);
    if (!bayt) return okuma_hatasi(fmt::format("dosya okunamadı: {}", bayt.hata()));
    auto ekstre = banka::tablo_oku(*bayt, uzanti(dosya));
    if (!ekstre) return ekstre_okunamadi(dosya, fmt::format("Ekstre okunamadı: {}", ekstre.hata()));
    if (ekstre->hareketler.empty())
        return ekstre_okunamadi(dosya, "Ekstrede hareket satırı bulunamadı (başlık satırı tanınmadı)");
    auto kimlikler = banka::hareket_kimlikleri(*ekstre);
    return ekstre_bagla(dosya, std::move(ekstre).deger(), std::move(kimlikler), {});
}


// The text layer and the page OCR run here, on the preparing side; the step stores the outcome.
OkumaKaydi pdf_dosyasi_hazirla(const std::filesystem::path& dosya, const OnOkuyucu*) {
    auto bayt = dosyayi_oku(dosya);
    if (!bayt) return okuma_hatasi(fmt::format("dosya okunamadı: {}", bayt.hata()));
    return pdf_hazirla(dosya, *bayt);
}

constexpr std::string_view kPdf[] = {"pdf"};
// ".xls" is registered and waits as "Okundu": no reader takes the old binary sheets.
constexpr std::string_view kTabloTaranan[] = {"csv", "xlsx", "xls"};
constexpr std::string_view kTabloOkunan[] = {"xlsx", "csv"};
constexpr std::string_view kEkstreDosyasi[] = {"sta", "mt940", "940", "ofx", "qfx"};
constexpr std::string_view kXml[] = {"xml"};
constexpr std::string_view kGorselTaranan[] = {"jpg", "jpeg", "png", "webp"};
// ".tif", ".tiff" and ".bmp" are read when registered otherwise; the scan does not pick them up.
constexpr std::string_view kGorselOkunan[] = {"jpg", "jpeg", "png", "webp", "tif", "tiff", "bmp"};

constexpr Okuyucu kOkuyucular[] = {
    {"PDF", kPdf, kPdf, nullptr, pdf_dosyasi_hazirla},
    {"Ekstre", kTabloTaranan, kTabloOkunan, nullptr, ekstre_tablosu_hazirla},
    {"Ekstre", kEkstreDosyasi, kEkstreDosyasi, nullptr, ekstre_dosyasi_hazirla},
    // A statement saved as .xml is told from an invoice by its content; the scan registers
    // every .xml as "e-Fatura".
    {"Ekstre", {}, kXml, camt_mi, ekstre_dosyasi_hazirla},
    {"e-Fatura", kXml, kXml, nullptr, ubl_hazirla},
    {"Görsel", kGorselTaranan, kGorselOkunan, nullptr,
     [](const std::filesystem::path& dosya, const OnOkuyucu*) { return gorseli_oku(dosya); }},
};

bool listede(std::span<const std::string_view> liste, std::string_view u) {
    return std::find(liste.begin(), liste.end(), u) != liste.end();
}

}  // namespace

std::optional<std::string> belge_turu_bul(const std::filesystem::path& yol) {
    const std::string ad = yol.filename().string();
    const auto nokta = ad.rfind('.');
    if (nokta == std::string::npos || (nokta == 0 && ad.find('.', 1) == std::string::npos)) return std::nullopt;
    const std::string ham = ad.substr(nokta + 1);
    if (!unicode::gecerli_utf8(ham)) return std::nullopt;
    const std::string u = unicode::kucuk(ham);
    for (const Okuyucu& o : kOkuyucular)
        if (listede(o.taranan, u)) return std::string(o.tur);
    return std::nullopt;
}

namespace {

const Okuyucu* okuyucu_bul(const std::filesystem::path& dosya) {
    const std::string u = uzanti(dosya);
    for (const Okuyucu& o : kOkuyucular)
        if (listede(o.okunan, u) && (!o.icerik || o.icerik(dosya))) return &o;
    return nullptr;
}

// The summary of a document whose reading failed with `hata`.
std::string okuma_hatasi_ozeti(const std::filesystem::path& dosya, std::string_view hata) {
    return fmt::format("{} · okuma hatası: {}", dosya_adi(dosya), hata);
}

// The reading in one transaction: a failed write leaves the document as it was before. A
// document whose voucher cannot be built is not "Hazır".
Sonuc<IslemeSonucu, std::string> islem_icinde_oku(db::Baglanti& b, std::string_view belge_id,
                                                  const std::filesystem::path& dosya, const OkumaKaydi& kaydet,
                                                  ajan::FirmaPlanlari* planlar) {
    auto islem = db::Islem::baslat(b);
    if (!islem) return hata(fmt::format("kayıt yazılamadı: {}", islem.hata()));
    auto sonuc = kaydet(b, belge_id);
    if (!sonuc) return sonuc;  // rolled back by the transaction's destructor
    if (sonuc->durum == BelgeDurumu::Hazir)
        if (auto neden = planlar ? ajan::planlarla_hazir_engeli(b, belge_id, *planlar) : ajan::hazir_engeli(b, belge_id)) {
            auto s = durum_ve_ozet_yaz(b, belge_id, BelgeDurumu::KontrolGerekli,
                                       fmt::format("{} · {}", sonuc->ozet, *neden));
            if (!s) return s;
            db::gunluk_ekle(b, "okuma", fmt::format("{} → {}: {}", dosya_adi(dosya),
                                                    db::durum_adi(BelgeDurumu::KontrolGerekli), *neden));
            s->eslesenler = std::move(sonuc->eslesenler);
            sonuc = std::move(s);
        }
    if (std::exchange(sonuc->durum_yazilacak, false))
        if (auto s = db::belge_durumu_yaz(b, belge_id, sonuc->durum, sonuc->ozet); !s) return hata(std::move(s).hata());
    if (auto s = islem->bitir(); !s) return hata(fmt::format("kayıt yazılamadı: {}", s.hata()));
    return sonuc;
}

}  // namespace

std::string_view okuyan_tur(const std::filesystem::path& dosya) {
    const Okuyucu* o = okuyucu_bul(dosya);
    return o ? o->tur : std::string_view();
}

OkumaKaydi belgeyi_hazirla(const std::filesystem::path& dosya, const OnOkuyucu* okuyucu) {
    // A file no row accepts waits as "Okundu", like any extension that is not read.
    const Okuyucu* o = okuyucu_bul(dosya);
    return o ? o->hazirla(dosya, okuyucu) : siraya_birak(dosya);
}

Sonuc<IslemeSonucu, std::string> hazirlanani_kaydet(db::Baglanti& b, std::string_view belge_id,
                                                    const std::filesystem::path& dosya, const OkumaKaydi& kaydet,
                                                    ajan::FirmaPlanlari* planlar) {
    auto sonuc = islem_icinde_oku(b, belge_id, dosya, kaydet, planlar);
    if (!sonuc) {
        // Written after the rollback: the document says why it was not read.
        (void)db::belge_durumu_yaz(b, belge_id, BelgeDurumu::KontrolGerekli, okuma_hatasi_ozeti(dosya, sonuc.hata()));
        db::gunluk_ekle(b, "okuma", fmt::format("{} okunamadı: {}", dosya_adi(dosya), sonuc.hata()));
    }
    return sonuc;
}

bool mesgul_okuma_hatasi_mi(std::string_view ozet, const std::filesystem::path& dosya) {
    const std::string bas = okuma_hatasi_ozeti(dosya, "");
    return ozet.starts_with(bas) && db::mesgul_hatasi_mi(ozet.substr(bas.size()));
}

Sonuc<IslemeSonucu, std::string> belgeyi_isle(db::Baglanti& b, std::string_view belge_id,
                                              const std::filesystem::path& dosya) {
    return hazirlanani_kaydet(b, belge_id, dosya, belgeyi_hazirla(dosya));
}

}  // namespace tolva::belge_isle

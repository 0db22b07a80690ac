/*
 * Reads one image, decides what kind of document it is and returns the step that will store it.
 * `gorseli_oku` tries the kinds in a fixed order: X report, receipt or Z report, POS slip, and the
 * invoice path for whatever is left; the earlier ones are taken only when the text does not
 * already make an invoice. The returned steps run later with a store connection, so they carry
 * copies of what was read. Doubtful readings are collected as texts and passed to the storage of
 * receipts and slips, while `fatura_yolu` applies them itself after storing the invoice.
 */
#include "belge_isle/gorsel.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "belge_isle/gun_sonu.hpp"
#include "belge_isle/isle.hpp"
#include "belge_isle/ocr_faturasi.hpp"
#include "belge_isle/okc_kaydi.hpp"
#include "belge_isle/tur.hpp"
#include "db/belge.hpp"
#include "db/db.hpp"
#include "tolva/belge/denetim.hpp"
#include "tolva/belge/okc.hpp"
#include "tolva/belge/vergi_no.hpp"
#include "tolva/domain/tutar.hpp"
#include "tolva/ocr/ocr.hpp"
#include "tolva/ocr/sozcuk_guveni.hpp"
#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace fs = std::filesystem;

namespace tolva::belge_isle {

namespace {

using db::BelgeDurumu;

// Clamped first, because a count above the signed range would turn negative in the cast.
std::int64_t ms(std::uint64_t v) { return static_cast<std::int64_t>(std::min<std::uint64_t>(v, INT64_MAX)); }

// Three letters A to Z, then thirteen ASCII digits.
bool e_fatura_no_mu(std::string_view no) {
    // The length is settled first, so the loop can index all 16 places. "ABC2024000000001" passes;
    // a lower-case letter or a space anywhere fails.
    if (no.size() != 16) return false;
    for (std::size_t i = 0; i < 16; ++i) {
        const char c = no[i];
        if (i < 3 ? (c < 'A' || c > 'Z') : (c < '0' || c > '9')) return false;
    }
    return true;
}

std::string motor_adlari(const std::vector<ocr::MotorTuru>& motorlar) {
    std::string s;
    for (ocr::MotorTuru m : motorlar) {
        if (!s.empty()) s += "+";
        s += m == ocr::MotorTuru::Windows ? "Windows" : "Tesseract";
    }
    return s;
}

// What the invoice path works from: the chosen fields, the note that tells in the summary which
// reader supplied them, and the blocking finding when field OCR guessed amounts.
struct SecilenAlanlar {
    belge::MetinAlanlari alanlar;
    std::string not_;
    std::optional<std::string> tahmin_bulgusu;
};

// The dash keeps an amount that was not read apart from one that was read as zero.
std::string tutar_ya_da_yok(std::optional<belge::Kurus> t) { return t ? domain::tutar::tutar_yazi(*t) : "—"; }

SecilenAlanlar alan_ocr(const fs::path& dosya, const belge::MetinAlanlari& f) {
    const ocr::AlanOcrAyarlari ayar = ocr::alan_ayarlarini_oku();
    const std::string motor = motor_adlari(ayar.motorlar);
    const auto baslangic = std::chrono::steady_clock::now();
    auto o = ocr::alanlari_oku(dosya, ayar);
    // A failure of field OCR does not fail the reading: the fields of the text go on unchanged and
    // the note carries the reason into the summary.
    if (!o) return {f, fmt::format("okuma: eski yol (konumlu okuyucu çalışmadı: {})", o.hata().metin())};
    BirlesikAlanlar b = alanlari_birlestir(f, *o);
    const auto sure = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - baslangic)
                          .count();
    // An empty list means the merge changed nothing, so the note says the earlier fields were
    // kept. A guess finding can still be present then, which is why both returns pass it on.
    if (b.duzeltilen.empty())
        return {std::move(b.alanlar), fmt::format("okuma: konumlu {} · eski çıktı korundu · {} ms", motor, sure),
                std::move(b.tahmin_bulgusu)};
    return {std::move(b.alanlar),
            fmt::format("okuma: konumlu {} · düzeltilen: {} · {} ms", motor, fmt::join(b.duzeltilen, ","), sure),
            std::move(b.tahmin_bulgusu)};
}

// A failed OCR also gives a storing step, so the document ends with a status and a readable
// reason. The summary is built here and moved into the step, which must not refer to `h` after
// this call.
OkumaKaydi ocr_hatasi(const ocr::OcrHatasi& h) {
    std::string ozet = h.tur == ocr::OcrHatasi::Tur::MotorYok ? std::string("OCR motoru kurulu değil (TOLVA_TESSERACT)")
                                                               : fmt::format("OCR okunamadı: {}", h.metin());
    return [ozet = std::move(ozet)](db::Baglanti& b, std::string_view belge_id) {
        return durum_ve_ozet_yaz(b, belge_id, BelgeDurumu::KontrolGerekli, ozet);
    };
}

// The invoice path after the fields are chosen: the storage, `son_ocr_ms`, the log row, then
// the status.
OkumaKaydi fatura_yolu(const fs::path& dosya, const ocr::OcrSonucu& r, SecilenAlanlar secilen, std::string bugun) {
    // The step owns copies of the words, fields and path, since the OCR result is gone by the time
    // it runs.
    return [dosya, sure = ms(r.sure_ms), guven = std::int64_t{r.guven}, sozcukler = r.sozcukler,
            secilen = std::move(secilen), bugun = std::move(bugun)](db::Baglanti& b, std::string_view belge_id) -> Sonuc<IslemeSonucu, std::string> {
        const std::string ad = dosya_adi(dosya);
        IslemeSonucu sonuc;
        // The waiting status is set first because the failing branches below write only a summary
        // and rely on it.
        sonuc.durum = BelgeDurumu::KontrolGerekli;
        const auto fatura = belge::metinden_fatura_kur(secilen.alanlar, ad);
        std::vector<std::string> okuma;
        // A document read before as a receipt, Z report or POS slip keeps nothing of it: its
        // planned lines would stand in for the invoice's voucher, its counter account for 320.
        if (auto s = onceki_okumayi_sil(b, belge_id); !s) {
            sonuc.ozet = fmt::format("OCR {} ms · güven {} · kayıt yazılamadı: {}", sure, guven, s.hata());
        } else if (!fatura) {
            sonuc.ozet = fmt::format("OCR {} ms · güven {} · alanlar bulunamadı · {}", sure, guven, secilen.not_);
        } else if (const auto bulgu = belge::faturayi_denetle(*fatura)) {
            sonuc.ozet = fmt::format("OCR alanları uyumsuz: {} · güven {} · {}", belge::fatura_bulgusu_metni(*bulgu),
                                     guven, secilen.not_);
        } else {
            // Replaces the whole result, so from here the status and the matches are those the
            // invoice storage decided.
            sonuc = ocr_faturasini_kaydet(b, belge_id, dosya, *fatura, "",
                                          fmt::format("OCR {} ms güven {} · {}", sure, guven, secilen.not_));
            // Doubts about the number and date are gathered only for an invoice that passed the
            // checks; in the other branches the document waits for a person anyway.
            okuma = fatura_okuma_bulgulari(*fatura, sozcukler, bugun);
        }
        // A figure field OCR proposed but no engine read, or a number or date OCR was unsure
        // of, is never posted unseen. A duplicate stays one: nothing of it is posted either way.
        if (sonuc.durum != BelgeDurumu::Mukerrer) {
            std::vector<BaglamaBulgusu> bulgular;
            if (secilen.tahmin_bulgusu) {
                bulgular.push_back(bulgu_olustur("ocr", "", Onem::Yuksek, true, *secilen.tahmin_bulgusu));
                // Overrides whatever status the storage gave, even though the invoice itself is
                // already stored. The finding is appended to the summary, which keeps the OCR note
                // in front of it.
                sonuc.durum = BelgeDurumu::KontrolGerekli;
                sonuc.ozet = fmt::format("{} · kontrol: {}", sonuc.ozet, *secilen.tahmin_bulgusu);
            }
            for (const auto& m : okuma) bulgular.push_back(bulgu_olustur("ocr", "", Onem::Yuksek, true, m));
            // Several doubts share one summary, joined by " | ", while the loop above gives each
            // its own finding.
            if (!okuma.empty()) {
                sonuc.durum = BelgeDurumu::KontrolGerekli;
                sonuc.ozet = fmt::format("{} · kontrol: {}", sonuc.ozet, fmt::join(okuma, " | "));
            }
            (void)db::bulgulari_yaz(b, belge_id, "ocr", bulgular);
        }
        (void)db::ayar_yaz(b, "son_ocr_ms", std::to_string(sure));
        // The log row is written for every outcome, duplicates and unreadable invoices included.
        db::gunluk_ekle(b, "ocr", fmt::format("{} · {} ms · güven {}", ad, sure, guven));
        auto yazildi = durum_ve_ozet_yaz(b, belge_id, sonuc.durum, sonuc.ozet);
        if (!yazildi) return yazildi;
        // `durum_ve_ozet_yaz` is given only the status and the summary, so the matches found while
        // storing have to be carried over into its result or the caller would not get them.
        yazildi->eslesenler = std::move(sonuc.eslesenler);
        return yazildi;
    };
}

using Sozcukler = std::optional<std::vector<ocr::OcrSozcugu>>;

// The finding of a value whose words were read below `kOkumaGuveni`, or stand nowhere.
void guven_denetle(std::vector<std::string>& bulgular, std::string_view alan, std::string_view deger,
                   std::optional<std::uint8_t> guven) {
    // No confidence at all means the value was found in no word, and that counts as doubtful too.
    // With the limit of 80, a value read at 79 is reported and one at 80 passes.
    if (!guven)
        bulgular.push_back(fmt::format("OCR okuması belirsiz: {} {} (sözcüğü bulunamadı)", alan, deger));
    else if (*guven < kOkumaGuveni)
        bulgular.push_back(fmt::format("OCR okuması belirsiz: {} {} (güven {})", alan, deger, *guven));
}

// A document's date: readable, a date, not after today. False when it is not there.
bool tarih_gecerli_denetle(std::vector<std::string>& bulgular, const std::optional<std::string>& tarih,
                           std::string_view bugun) {
    if (!tarih) {
        bulgular.emplace_back("tarih okunamadı");
        return false;
    }
    // The comparison with `bugun` is one of texts. It orders dates correctly because both have the
    // year first and fixed widths: "2024-05-02" sorts after "2024-05-01".
    const auto gun = belge::tarih_normallestir(*tarih);
    if (!gun) bulgular.push_back(fmt::format("tarih geçersiz: {}", *tarih));
    else if (*gun > bugun) bulgular.push_back(fmt::format("tarih bugünden sonra: {}", *tarih));
    // True says only that a date was printed, even if it is invalid or in the future, so the
    // caller can still test how surely it was read.
    return true;
}

// The printed date of a receipt, Z report or POS slip: as above, and read with confidence.
void tarih_denetle(std::vector<std::string>& bulgular, const std::optional<std::string>& tarih,
                   const Sozcukler& sozcukler, std::string_view bugun) {
    // The date test comes first and runs without words too. Its false result also keeps the
    // missing date from being dereferenced in the next line.
    if (tarih_gecerli_denetle(bulgular, tarih, bugun) && sozcukler)
        guven_denetle(bulgular, "tarih", *tarih, ocr::yazi_guveni(*sozcukler, *tarih));
}

void tutar_guveni_denetle(std::vector<std::string>& bulgular, std::string_view alan, belge::Kurus tutar,
                          const Sozcukler& sozcukler) {
    // The word search gets the amount itself; the formatted text is only for the message.
    if (sozcukler)
        guven_denetle(bulgular, alan, domain::tutar::tutar_yazi(tutar), ocr::tutar_guveni(*sozcukler, tutar));
}

void kimlik_guveni_denetle(std::vector<std::string>& bulgular, std::string_view alan,
                           const std::optional<std::string>& kimlik, const Sozcukler& sozcukler) {
    // A missing identifier gives no finding here, unlike a missing date.
    if (sozcukler && kimlik) guven_denetle(bulgular, alan, *kimlik, ocr::kimlik_guveni(*sozcukler, *kimlik));
}

}  // namespace

std::vector<std::string> fis_okuma_bulgulari(const belge::okc::OkcFisi& fis, bool z_raporu, const Sozcukler& sozcukler,
                                             std::string_view bugun) {
    std::vector<std::string> h;
    tarih_denetle(h, fis.tarih, sozcukler, bugun);
    if (!z_raporu) {
        kimlik_guveni_denetle(h, "fiş no", fis.fis_no, sozcukler);
        // The items' VAT is their rates'. VAT lines that do not match items that have rates and
        // add up to the total say a rate was misread; without VAT lines each rate printed must
        // be sure. (Items without a rate or a sum stop the receipt on their own.)
        const bool oranli = std::all_of(fis.kalemler.begin(), fis.kalemler.end(), [&](const auto& k) {
            return k.oran || fis.kdv_satirlari.size() == 1;
        });
        // The difference is allowed to be 2 either way: items of 10000 against a total of 10002
        // give -2 and go on, against 10003 they give -3 and stop. A missing total is given 3, just
        // outside the range, so it stops as well. The wide type keeps the subtraction from
        // overflowing.
        const __int128 fark = fis.toplam ? __int128(belge::okc::kalem_toplami(fis.kalemler)) - *fis.toplam : 3;
        // Empty items are tested on their own because `all_of` is true for an empty list. The
        // return leaves the date and number findings as they are: either the rates cannot be
        // judged, or they are confirmed.
        if (fis.kalemler.empty() || !oranli || fark > 2 || fark < -2 || belge::okc::kalem_oranlari_tutuyor_mu(fis))
            return h;
        // Reaching this point means the rates were not confirmed. If there are VAT lines they
        // disagree with the items; if there are none, the print quality of each rate has to
        // decide.
        if (!fis.kdv_satirlari.empty()) {
            h.emplace_back("kalemlerin KDV oranları KDV satırlarıyla tutmuyor");
        } else if (sozcukler) {
            // A set, so that a rate shared by many items is tested and reported once: items at 20,
            // 10 and 20 give one test for %10 and one for %20.
            std::set<std::uint32_t> oranlar;
            for (const auto& k : fis.kalemler)
                if (k.oran) oranlar.insert(*k.oran);
            for (std::uint32_t o : oranlar)
                guven_denetle(h, "KDV oranı", fmt::format("%{}", o), ocr::oran_guveni(*sozcukler, o));
        }
        return h;
    }
    kimlik_guveni_denetle(h, "Z no", fis.z_no, sozcukler);
    // Cash and card together are checked by the total; one alone decides the split unchecked.
    if (fis.nakit && !fis.kart) tutar_guveni_denetle(h, "nakit", *fis.nakit, sozcukler);
    if (fis.kart && !fis.nakit) tutar_guveni_denetle(h, "kart", *fis.kart, sozcukler);
    return h;
}

std::vector<std::string> pos_okuma_bulgulari(const belge::okc::PosGunSonu& pos, const Sozcukler& sozcukler,
                                             std::string_view bugun) {
    std::vector<std::string> h;
    tarih_denetle(h, pos.tarih, sozcukler, bugun);
    kimlik_guveni_denetle(h, "terminal", pos.terminal, sozcukler);
    // With a total and cash but neither card nor net, nothing can confirm the total, so its words
    // must be sure. Once the card amount is there as well, this test is dropped.
    if (pos.toplam && !pos.net && !(pos.nakit && pos.kart)) tutar_guveni_denetle(h, "toplam", *pos.toplam, sozcukler);
    return h;
}

std::vector<std::string> fatura_okuma_bulgulari(const belge::FaturaBilgisi& fatura, const Sozcukler& sozcukler,
                                                std::string_view bugun) {
    std::vector<std::string> h;
    // The invoice holds its date as a plain string, so an empty one is turned into no date; it is
    // then reported as unreadable and not as invalid.
    const bool tarihli =
        tarih_gecerli_denetle(h, fatura.tarih.empty() ? std::nullopt : std::optional(fatura.tarih), bugun);
    // The date findings made so far are kept; without words there is nothing to measure confidence
    // on.
    if (!sozcukler) return h;
    guven_denetle(h, "fatura no", fatura.fatura_no, ocr::kimlik_guveni(*sozcukler, fatura.fatura_no));
    // The date is held here in its stored form, not as printed, so `tarih_guveni` looks for it
    // where a receipt's date uses `yazi_guveni`.
    if (tarihli) guven_denetle(h, "tarih", fatura.tarih, ocr::tarih_guveni(*sozcukler, fatura.tarih));
    return h;
}

bool gorsel_mi(const fs::path& dosya) { return okuyan_tur(dosya) == "Görsel"; }

bool eski_ocr_yolu_mu() {
    auto d = ortam::oku("TOLVA_OCR_ESKI");
    if (!d) return false;
    const std::string s = unicode::kucuk(unicode::kirp(*d));
    return s == "1" || s == "true" || s == "evet";
}

bool alan_metin_yaz(std::optional<std::string>& alan, const std::optional<std::string>& yeni, bool degistirilebilir) {
    if (!yeni || unicode::kirp(*yeni).empty() || alan == yeni) return false;
    // A filled field gives way only when the caller has approved the form of the new value; an
    // empty field takes any reading that is not blank.
    if (alan && !degistirilebilir) return false;
    alan = *yeni;
    return true;
}

bool alan_tutar_yaz(std::optional<belge::Kurus>& alan, std::optional<belge::Kurus> yeni) {
    // Zero is an accepted amount, and a zero already in the field counts as filled, so it is not
    // replaced.
    if (!yeni || *yeni < 0 || alan) return false;
    alan = yeni;
    return true;
}

BirlesikAlanlar alanlari_birlestir(const belge::MetinAlanlari& f, const ocr::AlanOcrSonucu& o) {
    // Starts from the text's fields, so whatever field OCR did not read stays as it was.
    BirlesikAlanlar b{f, {}};
    auto kaydet = [&](bool degisti, const char* ad) {
        if (degisti) b.duzeltilen.emplace_back(ad);
    };
    belge::MetinAlanlari& a = b.alanlar;
    // The last argument of these three calls sets the bar for replacing. A number of another
    // shape, or a tax number that fails its check, can still fill an empty field.
    kaydet(alan_metin_yaz(a.fatura_no, o.fatura_no, o.fatura_no && e_fatura_no_mu(*o.fatura_no)), "fatura_no");
    // The equality holds only for a date already in normal form: "2024-05-01" may replace the
    // text's date, while "01.05.2024" may only fill a missing one.
    kaydet(alan_metin_yaz(a.tarih, o.tarih, o.tarih && belge::tarih_normallestir(*o.tarih) == *o.tarih), "tarih");
    kaydet(alan_metin_yaz(a.vkn, o.vkn, o.vkn && belge::vergi_no_gecerli(*o.vkn)), "satici_vkn");

    // When field OCR guessed, its proposed amounts appear in the finding but never in the fields.
    // The early return keeps them away from the replacing branch below.
    if (const auto& okunan = o.tahmin_edilmeden) {
        b.tahmin_bulgusu = fmt::format("alan OCR tutarı tahmin etti: okunan {} / {} / {}, önerilen {} / {} / {}",
                                       tutar_ya_da_yok(okunan->matrah), tutar_ya_da_yok(okunan->kdv),
                                       tutar_ya_da_yok(okunan->toplam), tutar_ya_da_yok(o.matrah),
                                       tutar_ya_da_yok(o.kdv), tutar_ya_da_yok(o.toplam));
        kaydet(alan_tutar_yaz(a.matrah, okunan->matrah), "matrah");
        kaydet(alan_tutar_yaz(a.kdv, okunan->kdv), "kdv");
        kaydet(alan_tutar_yaz(a.toplam, okunan->toplam), "toplam");
        return b;
    }
    bool tutarlar_gecerli = false;
    // The base and the total must be at least 1, while a VAT of 0 is allowed. A missing amount
    // skips the trial and leads to the filling branch.
    if (o.matrah && o.kdv && o.toplam && *o.matrah >= 1 && *o.kdv >= 0 && *o.toplam >= 1) {
        // A trial invoice puts the three amounts through the same check a real one gets. The fixed
        // number and date only let it be built, so the verdict rests on the amounts; they never
        // reach `a`.
        belge::MetinAlanlari deneme;
        deneme.matrah = o.matrah;
        deneme.kdv = o.kdv;
        deneme.toplam = o.toplam;
        deneme.fatura_no = "KONTROL";
        deneme.tarih = "2000-01-01";
        const auto fatura = belge::metinden_fatura_kur(deneme, "");
        tutarlar_gecerli = fatura && !belge::faturayi_denetle(*fatura);
    }
    // The amounts replace as a set, even where the text had its own, because mixing two readings
    // could break the sum that was just checked.
    if (tutarlar_gecerli) {
        if (a.matrah != o.matrah || a.kdv != o.kdv || a.toplam != o.toplam) {
            a.matrah = o.matrah;
            a.kdv = o.kdv;
            a.toplam = o.toplam;
            b.duzeltilen.insert(b.duzeltilen.end(), {"matrah", "kdv", "toplam"});
        }
    } else {
        // Without a checked set nothing is overwritten: if the text gave a total of 12000 and
        // field OCR alone reads 12500, the total stays 12000.
        kaydet(alan_tutar_yaz(a.matrah, o.matrah), "matrah");
        kaydet(alan_tutar_yaz(a.kdv, o.kdv), "kdv");
        kaydet(alan_tutar_yaz(a.toplam, o.toplam), "toplam");
    }
    return b;
}

OkumaKaydi gorseli_oku(const fs::path& dosya) {
    auto r = ocr::goruntu_oku(dosya);
    if (!r) return ocr_hatasi(r.hata());

    const std::string temiz = belge::ocr_metnini_duzenle(r->metin);
    const belge::MetinAlanlari f = belge::metinden_alanlari_oku(temiz);
    const std::vector<std::string> satirlar = belge::dolu_satirlar(temiz);
    const belge::okc::OkcFisi fis = belge::okc::fis_oku(satirlar);
    // Decided on the text alone, before field OCR. A text that already makes an invoice keeps to
    // the invoice path even when it also carries receipt or POS marks.
    const bool fatura_var = belge::metinden_fatura_kur(f, dosya_adi(dosya)).has_value();
    const std::int64_t sure = ms(r->sure_ms), guven = r->guven;
    const bool fis_isareti = fis.fis_no || fis.z_no;
    // Taken once, at the time of reading, so every date test of this image uses the same day.
    const std::string bugun = zaman::yerel_tarih(zaman::saat().simdi());

    // An interim report prints "Z NO" and VAT lines as a Z report does, and is worth nothing.
    if (!fatura_var && belge::okc::x_raporu_yazili_mi(satirlar))
        return [dosya, sure](db::Baglanti& b, std::string_view belge_id) {
            return x_raporunu_kaydet(b, belge_id, dosya, sure);
        };
    // A mark alone is not enough: without a total the document falls through to the later kinds.
    if (!fatura_var && fis_isareti && fis.toplam) {
        // Every receipt prints a Z number, and a purchase receipt whose items or number OCR
        // missed looks like a Z report: only one that says "Z RAPORU" is taken for one.
        const bool z_raporu = fis.z_no && fis.kalemler.empty() && !fis.kdv_satirlari.empty() &&
                              belge::okc::z_raporu_yazili_mi(satirlar);
        // The findings are worked out while the OCR words are at hand, so the step carries only
        // their texts.
        return [dosya, fis, sure, guven, z_raporu, okuma = fis_okuma_bulgulari(fis, z_raporu, r->sozcukler, bugun)](
                   db::Baglanti& b, std::string_view belge_id) {
            // The firm has to be looked up inside the step, since the reading itself has no store
            // connection. A failed lookup gives the empty firm.
            const std::string firma = db::belge_firmasi(b, belge_id).deger_veya(std::string());
            return z_raporu ? z_raporunu_kaydet(b, belge_id, dosya, firma, fis, sure, guven, okuma)
                            : okc_fisini_kaydet(b, belge_id, dosya, firma, fis, sure, guven, okuma);
        };
    }
    const belge::okc::PosGunSonu pos = belge::okc::pos_gun_sonu_oku(satirlar);
    const bool pos_isareti = pos.terminal || pos.komisyon || pos.net;
    if (!fatura_var && pos_isareti && pos.toplam) {
        return [dosya, pos, sure, guven, okuma = pos_okuma_bulgulari(pos, r->sozcukler, bugun)](
                   db::Baglanti& b, std::string_view belge_id) {
            const std::string firma = db::belge_firmasi(b, belge_id).deger_veya(std::string());
            return pos_gun_sonunu_kaydet(b, belge_id, dosya, firma, pos, sure, guven, okuma);
        };
    }

    SecilenAlanlar secilen;
    // Documents with receipt or POS marks get here when their total is missing or when the text
    // makes an invoice. They skip the second OCR run, and the note says why.
    if (fis_isareti || pos_isareti) secilen = {f, "okuma: eski yol (fiş/POS belgesi)"};
    else if (eski_ocr_yolu_mu()) secilen = {f, "okuma: eski yol (TOLVA_OCR_ESKI)"};
    else secilen = alan_ocr(dosya, f);
    return fatura_yolu(dosya, *r, std::move(secilen), bugun);
}

}  // namespace tolva::belge_isle

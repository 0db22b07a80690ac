/*
 * Stores bank-statement movements with their identities and summary rows, looks the same movements
 * up in a firm's other documents, and turns what is stored into a document's status and summary
 * text. Movements are saved either against the firm's identities or plainly, and both ways share
 * one insert statement. The derivation reads those rows back together with the document's item
 * accounts and findings, so it has to run after they are written to give a current answer. The
 * single and the bulk refresh share one step that lets the caller hold a ready status back.
 */
#include "db/ekstre.hpp"

#include <map>
#include <utility>

#include <fmt/format.h>

#include "db/belge_satirlari.hpp"
#include "db/db.hpp"
#include "tolva/belge/bulgu.hpp"
#include "tolva/domain/eslesme.hpp"

namespace tolva::db {

namespace {

// The parameter numbers follow the column list of kHareketEkle, so the two must change together.
// The position stored is the argument `sira`, not h.sira, which leaves the numbering to the
// caller.
void hareket_bagla(Komut& k, std::string_view belge_id, std::int64_t sira, const KayitliHareket& h) {
    k.bagla(1, belge_id).bagla(2, sira).bagla(3, h.tarih).bagla(4, h.aciklama).bagla(5, h.kurus).bagla(6, h.giris ? 1 : 0);
    k.bagla(7, h.hesap);
}

// The reset comes first because kimlikli_yaz runs one prepared statement again and again, and
// SQLite refuses new bindings on a statement that was stepped and not reset.
DbSonuc hareket_yaz(Komut& k, std::string_view belge_id, std::int64_t sira, const KayitliHareket& h) {
    k.sifirla();
    hareket_bagla(k, belge_id, sira, h);
    return k.calistir();
}

constexpr const char* kHareketEkle =
    "insert into ekstre_hareket (belge_id, sira, tarih, aciklama, kurus, giris, hesap) "
    "values (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

// The statements of the identity storage after "savepoint ekstre_kimlikli".
Sonuc<KimlikliKayit, std::string> kimlikli_yaz(Baglanti& b, std::string_view firma, std::string_view belge_id,
                                               const std::vector<KayitliHareket>& hareketler,
                                               const std::vector<std::string>& kimlikler,
                                               const std::vector<std::string>& eski_kimlikler, bool eslesen_kalir) {
    // The document's own identities must go before the loop. If they stayed, saving the same
    // document again would find its keys taken, the "insert or ignore" would change no row, and
    // the movements would count as already stored.
    for (const char* sql : {"delete from ekstre_hareket where belge_id = ?1", "delete from ekstre_kimlik where belge_id = ?1"})
        if (auto r = belge_icin_calistir(b, sql, belge_id); !r) return hata(std::move(r).hata());
    // An owner under the current key form is preferred to one under the earlier form: `kimlik =
    // ?2` is 1 for the former and sorts first in descending order. The document itself is
    // excluded, so a key repeated within it is caught by the insert and not here.
    auto sahip = b.hazirla(
        "select belge_id from ekstre_kimlik where firma = ?1 and kimlik in (?2, ?3) and belge_id <> ?4 "
        "order by kimlik = ?2 desc limit 1");
    if (!sahip) return hata(std::move(sahip).hata());
    auto kimlik = b.hazirla("insert or ignore into ekstre_kimlik (firma, kimlik, belge_id) values (?1, ?2, ?3)");
    if (!kimlik) return hata(std::move(kimlik).hata());
    auto hareket = b.hazirla(kHareketEkle);
    if (!hareket) return hata(std::move(hareket).hata());
    KimlikliKayit kayit;
    kayit.baska_belgede.resize(hareketler.size());
    kayit.kaydedildi.resize(hareketler.size());
    std::int64_t sira = 0;
    // Example with keys A, B, A, where another document d2 holds B. Without `eslesen_kalir` the
    // first A is stored at sira 0, B is dropped with baska_belgede "d2", the second A is dropped
    // because its key was just inserted, and atlanan is 2. With it, the three are stored at sira
    // 0, 1 and 2 and atlanan stays 0.
    for (std::size_t i = 0; i < hareketler.size(); ++i) {
        sahip->sifirla();
        // Without earlier forms ?3 repeats the current key, so the "in" list matches that one key
        // alone.
        sahip->bagla(1, firma).bagla(2, kimlikler[i]).bagla(3, eski_kimlikler.empty() ? kimlikler[i] : eski_kimlikler[i]);
        sahip->bagla(4, belge_id);
        auto satir = sahip->adim();
        if (!satir) return hata(std::move(satir).hata());
        if (*satir) kayit.baska_belgede[i] = sahip->metin(0);
        sahip->sifirla();
        bool yeni = false;
        if (kayit.baska_belgede[i].empty()) {
            kimlik->sifirla();
            kimlik->bagla(1, firma).bagla(2, kimlikler[i]).bagla(3, belge_id);
            if (auto r = kimlik->calistir(); !r) return hata(std::move(r).hata());
            // The change count has to be read straight after the insert, before another statement
            // replaces it. 0 means the key was already present and the insert was ignored.
            yeni = b.degisen_satir() != 0;
        }
        // `sira` is not advanced for a dropped movement, so the stored positions have no gaps and
        // can differ from the index i.
        if (!yeni && !eslesen_kalir) {
            ++kayit.atlanan;
            continue;
        }
        if (auto r = hareket_yaz(*hareket, belge_id, sira, hareketler[i]); !r) return hata(std::move(r).hata());
        kayit.kaydedildi[i] = true;
        ++sira;
    }
    return kayit;
}

}  // namespace

Sonuc<KimlikliKayit, std::string> kimlikli_hareketleri_kaydet(Baglanti& b, std::string_view firma,
                                                               std::string_view belge_id,
                                                               const std::vector<KayitliHareket>& hareketler,
                                                               const std::vector<std::string>& kimlikler,
                                                               const std::vector<std::string>& eski_kimlikler,
                                                               bool eslesen_kalir) {
    // Checked before anything is deleted, because kimlikli_yaz indexes both key lists by the
    // movement's position without a bounds check.
    if (kimlikler.size() != hareketler.size() || (!eski_kimlikler.empty() && eski_kimlikler.size() != hareketler.size()))
        return hata(std::string("hareket ve kimlik sayısı tutmuyor"));
    // A savepoint can be opened inside a caller's transaction, where SQLite would refuse a
    // "begin". Outside one it starts a transaction itself, and the release then commits.
    if (auto s = b.calistir("savepoint ekstre_kimlikli"); !s) return hata(std::move(s).hata());
    auto sonuc = kimlikli_yaz(b, firma, belge_id, hareketler, kimlikler, eski_kimlikler, eslesen_kalir);
    if (sonuc) {
        // A failed release falls through to the rollback below, just as a failed write does. The
        // rollback is followed by its own release because "rollback to" undoes the changes but
        // leaves the savepoint open. Its result is ignored so that the caller gets the first
        // error.
        if (auto s = b.calistir("release ekstre_kimlikli"); !s) sonuc = hata(std::move(s).hata());
        else return sonuc;
    }
    (void)b.calistir("rollback to ekstre_kimlikli; release ekstre_kimlikli");
    return sonuc;
}

std::string belge_adi(Baglanti& b, std::string_view belge_id) {
    if (auto k = b.hazirla("select dosya_adi from belge where id = ?1")) {
        k->bagla(1, belge_id);
        if (auto r = k->adim(); r && *r && k->metin_mi(0))
            if (std::string ad = k->metin(0); !ad.empty()) return ad;
    }
    return std::string(belge_id);
}

// The helper's `sira` doubles as the index into `hareketler`, so it must stay below the size
// passed along. Both statements name ekstre_hareket only: identities saved earlier for the
// document are left as they were.
DbSonuc hareketleri_kaydet(Baglanti& b, std::string_view belge_id, const std::vector<KayitliHareket>& hareketler) {
    return belge_satirlarini_yenile(b, "delete from ekstre_hareket where belge_id = ?1", kHareketEkle, belge_id,
                                    hareketler.size(), [&](Komut& k, std::int64_t sira) {
                                        hareket_bagla(k, belge_id, sira, hareketler[static_cast<std::size_t>(sira)]);
                                    });
}

// The firm is written into the rows themselves because onceki_ekstre_ozetleri filters on that
// column.
DbSonuc ekstre_ozetlerini_yaz(Baglanti& b, std::string_view belge_id, std::string_view firma,
                              const std::vector<EkstreOzetSatiri>& satirlar) {
    return belge_satirlarini_yenile(
        b, "delete from baglama_ekstre_ozet where belge_id = ?1",
        "insert into baglama_ekstre_ozet (belge_id, sira, firma, hesap_no, acilis_kurus, acilis_tarih, kapanis_kurus, "
        "kapanis_tarih, donem_baslangic, donem_bitis) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
        belge_id, satirlar.size(), [&](Komut& k, std::int64_t sira) {
            const auto& s = satirlar[static_cast<std::size_t>(sira)];
            k.bagla(1, belge_id)
                .bagla(2, sira)
                .bagla(3, firma)
                .bagla(4, s.hesap_no)
                .bagla(5, s.acilis_kurus)
                .bagla(6, s.acilis_tarih)
                .bagla(7, s.kapanis_kurus)
                .bagla(8, s.kapanis_tarih)
                .bagla(9, s.donem_baslangic)
                .bagla(10, s.donem_bitis);
        });
}

namespace {

// The condition of belge_gitti_mi on the document whose id the expression `{0}` gives.
constexpr std::string_view kGittiKosulu =
    "(exists (select 1 from aktarim a where a.belge_id = {0} and a.geri_alindi = 0) or "
    "exists (select 1 from belge_tutar t where t.belge_id = {0} and t.yazim_tarihi <> ''))";

}  // namespace

// The inner format puts ?1 in place of {0}, the outer one wraps the condition in a select. The
// condition is an "or" of two "exists", so an unknown id gives false and not an error. A document
// whose single transfer row has geri_alindi = 1 and whose mark is '' gives false; a filled mark
// alone gives true.
Sonuc<bool, std::string> belge_gitti_mi(Baglanti& b, std::string_view belge_id) {
    auto k = b.hazirla(fmt::format("select {}", fmt::format(fmt::runtime(kGittiKosulu), "?1")));
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id);
    auto satir = k->adim();
    if (!satir) return hata(std::move(satir).hata());
    return *satir && k->tam(0) != 0;
}

// Entry i of the result belongs to key i, and a key without a match keeps an empty list. One
// prepared statement is reset and bound again for each key.
Sonuc<std::vector<std::vector<AyniHareket>>, std::string> ayni_hareketler(Baglanti& b, std::string_view firma,
                                                                        std::string_view belge_id,
                                                                        const std::vector<HareketAnahtari>& anahtarlar) {
    std::vector<std::vector<AyniHareket>> sonuc(anahtarlar.size());
    if (anahtarlar.empty()) return sonuc;
    // The reference for the "registered first" flag. If the document has no row this stays empty,
    // and no document with a non-empty creation text then counts as earlier.
    std::string olusturma;
    {
        auto k = b.hazirla("select olusturma from belge where id = ?1");
        if (!k) return hata(std::move(k).hata());
        k->bagla(1, belge_id);
        auto satir = k->adim();
        if (!satir) return hata(std::move(satir).hata());
        if (*satir) olusturma = k->metin(0);
    }
    // The column order must match both the type list given to her_satir and the initialiser of
    // AyniHareket. The id breaks a tie in creation time: of documents "a" and "b" created at the
    // same moment, "a" is the earlier one seen from "b", and "b" is not seen from "a", so just one
    // of the pair comes first.
    auto k = b.hazirla(fmt::format(
        "select h.belge_id, d.durum, d.olusturma < ?6 or (d.olusturma = ?6 and d.id < ?5), {}, h.sira, h.tarih, "
        "h.aciklama, h.kurus, h.giris, h.hesap from ekstre_hareket h join belge d on d.id = h.belge_id "
        "where h.kurus = ?1 and h.tarih = ?2 and h.giris = ?3 and d.firma = ?4 and h.belge_id <> ?5 "
        "and d.durum <> ?7 order by d.olusturma, d.id, h.sira",
        fmt::format(fmt::runtime(kGittiKosulu), "d.id")));
    if (!k) return hata(std::move(k).hata());
    for (std::size_t i = 0; i < anahtarlar.size(); ++i) {
        const auto& a = anahtarlar[i];
        k->sifirla();
        k->bagla(1, a.kurus).bagla(2, a.tarih).bagla(3, a.giris ? 1 : 0).bagla(4, firma).bagla(5, belge_id);
        k->bagla(6, olusturma).bagla(7, durum_adi(BelgeDurumu::Reddedildi));
        auto r = k->her_satir<std::string, std::string, bool, bool, std::int64_t, std::string, std::string, std::int64_t,
                              bool, std::string>([&](std::string id, std::string durum, bool onceki, bool gitti,
                                                     std::int64_t sira, std::string tarih, std::string aciklama,
                                                     std::int64_t kurus, bool giris, std::string hesap) {
            sonuc[i].push_back({std::move(id), std::move(durum), onceki, gitti,
                                {sira, std::move(tarih), std::move(aciklama), kurus, giris, std::move(hesap)}});
        });
        if (!r) return hata(std::move(r).hata());
    }
    return sonuc;
}

// Equal minimum and maximum prove that the account numbers agree: "X", "X" gives "X", while "X",
// "Y" gives none. An empty number sorts before other text, so it shows up as the minimum and is
// refused. Without rows the aggregates are null and fail the text check.
std::optional<std::string> belge_tek_hesabi(Baglanti& b, std::string_view belge_id) {
    auto k = b.hazirla("select min(hesap_no), max(hesap_no) from baglama_ekstre_ozet where belge_id = ?1");
    if (!k) return std::nullopt;
    k->bagla(1, belge_id);
    auto satir = k->adim();
    if (!satir || !*satir || !k->metin_mi(0) || !k->metin_mi(1)) return std::nullopt;
    std::string ilk = k->metin(0);
    if (ilk.empty() || ilk != k->metin(1)) return std::nullopt;
    return ilk;
}

Sonuc<std::vector<std::string>, std::string> ikiz_bulgusu_olanlar(Baglanti& b, std::string_view belge_id) {
    std::vector<std::string> belgeler;
    auto k = b.hazirla("select distinct belge_id from baglama_bulgu where tur = ?1 order by belge_id");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, std::string(kIkizBulguOneki) + std::string(belge_id));
    if (auto r = k->her_satir<std::string>([&](std::string id) { belgeler.push_back(std::move(id)); }); !r)
        return hata(std::move(r).hata());
    return belgeler;
}

DbSonuc ikiz_bulgularini_sil(Baglanti& b, std::string_view belge_id) {
    // The groups sort between the prefix and the prefix with its last character raised.
    std::string ust(kIkizBulguOneki);
    // The last character of "ikiz:" becomes ';', so the range runs from "ikiz:" up to but not
    // including "ikiz;". That takes in "ikiz:d7" and leaves other groups alone.
    ++ust.back();
    auto k = b.hazirla("delete from baglama_bulgu where belge_id = ?1 and tur >= ?2 and tur < ?3");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id).bagla(2, kIkizBulguOneki).bagla(3, ust);
    return k->calistir();
}

std::vector<EkstreOzetSatiri> onceki_ekstre_ozetleri(Baglanti& b, std::string_view firma, std::string_view belge_id) {
    std::vector<EkstreOzetSatiri> satirlar;
    // The columns are in the field order of EkstreOzetSatiri, because the row is filled by
    // position. The limit counts rows and not documents, so the last document in the list may come
    // with only part of its rows.
    auto k = b.hazirla(
        "select o.belge_id, o.hesap_no, o.acilis_kurus, o.acilis_tarih, o.kapanis_kurus, o.kapanis_tarih, "
        "o.donem_baslangic, o.donem_bitis from baglama_ekstre_ozet o join belge d on d.id = o.belge_id "
        "where o.firma = ?1 and o.belge_id <> ?2 order by d.olusturma desc, o.belge_id, o.sira limit 60");
    if (!k) return satirlar;
    k->bagla(1, firma).bagla(2, belge_id);
    (void)k->her_satir<std::string, std::string, std::optional<std::int64_t>, std::optional<std::string>,
                       std::optional<std::int64_t>, std::optional<std::string>, std::optional<std::string>,
                       std::optional<std::string>>([&](auto&&... s) { satirlar.push_back({std::move(s)...}); });
    return satirlar;
}

namespace {

// (text, number of movements) of one document's stored movements.
using Metinler = std::vector<std::pair<std::string, std::int64_t>>;

// Rows of ekstre_hareket stored otherwise are not counted, as the movement reader leaves them out.
constexpr const char* kOkunurHareket =
    "typeof(sira) = 'integer' and typeof(tarih) = 'text' and typeof(aciklama) = 'text' and "
    "typeof(kurus) = 'integer' and typeof(giris) = 'integer'";

// The checks run in a fixed order that decides which reason the summary names: foreign currency
// first, then movements without an account, then blocking findings. Only what passes all three is
// "Hazır".
EkstreDurumu durum_turet(Baglanti& b, std::string_view belge_id, const Metinler& metinler) {
    std::map<std::string, std::string, std::less<>> hesaplar;
    // When two items share a key, the one read later wins. The lookup below uses normalised text,
    // so it can match only keys that are in that form.
    for (auto& [kalem, hesap] : belge_kalem_hesaplari(b, belge_id)) hesaplar[std::move(kalem)] = std::move(hesap);
    std::size_t n = 0, eslesen = 0;
    for (const auto& [aciklama, adet] : metinler) {
        // Movements are counted, not texts. With one matched text carried by 3 movements and one
        // unmatched text carried by 2, n is 5, eslesen is 3 and the summary says 2 are waiting for
        // an account.
        n += static_cast<std::size_t>(adet);
        const auto k = hesaplar.find(domain::eslesme::kalem_normalle(hareket_aciklamasi(aciklama)));
        if (k != hesaplar.end() && k->second != "999") eslesen += static_cast<std::size_t>(adet);
    }
    const auto bulgular = bulgulari_oku(b, belge_id);
    std::vector<BaglamaBulgusu> onemli;
    bool dovizli = false;
    for (const auto& f : bulgular) {
        // Non-blocking findings of level Bilgi stay out of the summary text. The foreign-currency
        // group counts at whatever level it is stored.
        if (f.engeller || f.onem != belge_isle::Onem::Bilgi) onemli.push_back(f);
        dovizli = dovizli || f.tur == kDovizBulguGrubu;
    }
    const std::string kontrol = belge_isle::bulgulari_birlestir(onemli).value_or("");
    if (dovizli) return {"Kontrol gerekli", fmt::format("{} banka hareketi · kontrol: {}", n, kontrol)};
    // The test for 0 is needed: with no movements, eslesen < n is false and the document would
    // pass as fully matched.
    if (n == 0 || eslesen < n)
        return {"Kontrol gerekli", fmt::format("{} banka hareketi · {} eşleşti, {} hesap bekliyor", n, eslesen, n - eslesen)};
    if (!belge_isle::engelleyen_var_mi(bulgular)) return {"Hazır", fmt::format("{} banka hareketi · tümü eşleşti", n)};
    return {"Kontrol gerekli", fmt::format("{} banka hareketi · tümü eşleşti · kontrol: {}", n, kontrol)};
}

}  // namespace

EkstreDurumu ekstre_durumunu_hesapla(Baglanti& b, std::string_view belge_id) {
    // Each distinct text once, with how many movements carry it.
    Metinler metinler;
    // Grouping lets the normalising and the lookup run once per distinct text. If the statement
    // cannot be prepared the list stays empty, which ends in "Kontrol gerekli" and not in "Hazır".
    if (auto k = b.hazirla(fmt::format("select aciklama, count(*) from ekstre_hareket where belge_id = ?1 and {} "
                                       "group by aciklama",
                                       kOkunurHareket))) {
        k->bagla(1, belge_id);
        (void)k->her_satir<std::string, std::int64_t>(
            [&](std::string a, std::int64_t n) { metinler.emplace_back(std::move(a), n); });
    }
    return durum_turet(b, belge_id, metinler);
}

namespace {

// The derived status, with `engel`'s reason when it holds a derived "Hazır" back.
EkstreDurumu engelli_durum(Baglanti& b, std::string_view belge_id, const HazirEngeli& engel) {
    // `engel` is asked only about a derived "Hazır", and an empty one is not called. The new value
    // is built in full before it is assigned, so yeni.ozet in it is still the derived summary.
    auto yeni = ekstre_durumunu_hesapla(b, belge_id);
    if (yeni.durum == durum_adi(BelgeDurumu::Hazir) && engel)
        if (auto neden = engel(b, belge_id))
            yeni = {durum_adi(BelgeDurumu::KontrolGerekli), fmt::format("{} · {}", yeni.ozet, *neden)};
    return yeni;
}

}  // namespace

DbSonuc ekstre_durumunu_yenile(Baglanti& b, std::string_view belge_id, const HazirEngeli& engel) {
    const auto yeni = engelli_durum(b, belge_id, engel);
    // The status condition sits in the update itself, so it is tested against the row as it is
    // when written. The last condition leaves the row untouched when status and summary already
    // match.
    auto k = b.hazirla("update belge set durum = ?2, ozet = ?3 where id = ?1 and durum in (?4, ?5, ?6) "
                       "and (durum <> ?2 or ozet <> ?3)");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id).bagla(2, yeni.durum).bagla(3, yeni.ozet);
    k->bagla(4, durum_adi(BelgeDurumu::Okundu))
        .bagla(5, durum_adi(BelgeDurumu::Hazir))
        .bagla(6, durum_adi(BelgeDurumu::KontrolGerekli));
    return k->calistir();
}

Sonuc<std::int64_t, std::string> ekstre_durumlarini_yenile(Baglanti& b, const HazirEngeli& engel) {
    // The documents with movements, each found by one seek of the movements' key (not a read of
    // every movement), and of those only the ones in a status the derivation may replace.
    auto secim = b.hazirla(
        "with recursive e(id) as (select (select min(belge_id) from ekstre_hareket) union all "
        "select (select min(belge_id) from ekstre_hareket where belge_id > e.id) from e where e.id is not null) "
        "select d.id, d.durum, d.ozet from e cross join belge d on d.id = e.id "
        "where d.durum in ('Okundu', 'Hazır', 'Kontrol gerekli')");
    if (!secim) return hata(std::move(secim).hata());
    struct Secilen {
        std::string id, durum, ozet;
    };
    // The selection is read to its end before the first update, because changing belge while a
    // select is still walking it could affect the rows yet to come.
    std::vector<Secilen> belgeler;
    if (auto r = secim->satirlar([&] { belgeler.push_back({secim->metin(0), secim->metin(1), secim->metin(2)}); }); !r)
        return hata(std::move(r).hata());

    // This update has no status condition of its own and relies on the selection above for it.
    auto yaz = b.hazirla("update belge set durum = ?2, ozet = ?3 where id = ?1");
    if (!yaz) return hata(std::move(yaz).hata());
    std::int64_t degisen = 0;
    for (const auto& [id, simdiki, ozet] : belgeler) {
        const auto yeni = engelli_durum(b, id, engel);
        if (yeni.durum == simdiki && yeni.ozet == ozet) continue;  // already what it would be written
        yaz->sifirla();
        yaz->bagla(1, id).bagla(2, yeni.durum).bagla(3, yeni.ozet);
        // The first error ends the loop. Documents written before it stay written unless the
        // caller holds a transaction and rolls it back.
        if (auto r = yaz->calistir(); !r) return hata(std::move(r).hata());
        // A document whose summary alone changed is written but not counted.
        if (yeni.durum != simdiki) ++degisen;
    }
    return degisen;
}

}  // namespace tolva::db

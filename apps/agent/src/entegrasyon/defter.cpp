/*
 * Guards ERP sends against double booking with one SQLite row per system and key. A send starts
 * with a claim, which looks for rows standing in the way and writes "basladi" in one transaction;
 * the claim's attempt number must come back with the result, or the result is not written.
 * Clearing turns blocking rows into "basarisiz", the one state a claim may overwrite. The public
 * jobs open their own connection, and the helpers work on the connection they are given.
 */
#include "entegrasyon/defter.hpp"

#include <algorithm>
#include <chrono>

#include "db/ac.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::entegrasyon::defter {

namespace {

// The column order must match the type list in satiri_al. The trailing blank lets callers append
// their "where".
constexpr std::string_view kSatirKolonlari =
    "select sistem, anahtar, belge_id, durum, vendor_referans, hata, deneme, guncelleme, fis from erp_gonderim ";

// This note and the next are pasted between single quotes in the SQL, not bound, so they must not
// contain a single quote.
constexpr const char* kTemizlemeNotu = "belirsiz kayıt kullanıcı onayıyla temizlendi";
constexpr const char* kSirasizTemizlemeNotu = "sırasız kayıt kullanıcı onayıyla gönderilmemiş sayıldı";
constexpr const char* kSiraPlandaYok = "fiş sırası planda yok";

std::string sqlite_hatasindan(const std::string& e) { return "gönderim defteri hatası: " + e; }

// An unknown text reads as running, so it blocks a claim instead of letting a second send out.
GonderimDurumu durum_oku(std::string_view m) {
    if (m == "basarili") return GonderimDurumu::basarili;
    if (m == "basarisiz") return GonderimDurumu::basarisiz;
    if (m == "belirsiz") return GonderimDurumu::belirsiz;
    return GonderimDurumu::basladi;
}

// A running row last written before this moment counts as stale: at 12:00:00 the cut-off is
// 11:55:00, so 11:54:59 is stale and 11:55:00 is not yet. SQL compares the times as text, which
// works only while both sides are written in the same format and offset.
std::string kesim_ani() { return zaman::rfc3339(zaman::saat().simdi() - std::chrono::seconds(300)); }

// The SQL must number its parameters as bound here: system, key, time, cut-off and, only if
// `belge_id` is given, the document as ?5. Returns the number of rows changed.
Sonuc<int, std::string> guncelle(db::Baglanti& b, std::string_view sql, const std::string& sistem, const std::string& anahtar,
                                 const std::string& an, const std::string& kesim, const std::string* belge_id) {
    auto k = b.hazirla(sql);
    if (!k) return hata(sqlite_hatasindan(k.hata()));
    k->bagla(1, sistem).bagla(2, anahtar).bagla(3, an).bagla(4, kesim);
    if (belge_id) k->bagla(5, *belge_id);
    if (auto s = k->calistir(); !s) return hata(sqlite_hatasindan(s.hata()));
    return b.degisen_satir();
}

// Whatever is neither booked nor uncertain becomes Suruyor, a failed row too, so callers must sort
// out failed rows first.
SahiplenmeSonucu durumdan(GonderimKaydi k) {
    using T = SahiplenmeSonucu::Tur;
    const T t = k.durum == GonderimDurumu::basarili ? T::ZatenBasarili
                : k.durum == GonderimDurumu::belirsiz ? T::Belirsiz
                                                      : T::Suruyor;
    return {t, std::move(k), 0};
}

}  // namespace

// These names are the texts stored in the table and written into the SQL below, and durum_oku
// reads them back; a changed name would no longer match existing rows.
std::string_view gonderim_durumu_adi(GonderimDurumu d) {
    switch (d) {
        case GonderimDurumu::basladi: return "basladi";
        case GonderimDurumu::basarili: return "basarili";
        case GonderimDurumu::basarisiz: return "basarisiz";
        case GonderimDurumu::belirsiz: return "belirsiz";
    }
    return "basladi";
}

Sonuc<db::Baglanti, std::string> defteri_ac(const std::filesystem::path& yol) {
    auto b = db::baglan(yol);
    if (!b) return hata(sqlite_hatasindan(b.hata()));
    return std::move(b).deger();
}

namespace {

// Moves the statement on by one row, so it can be called repeatedly on the same one. No further
// row gives an empty optional; a row whose columns do not fit the types is an error, not skipped.
Sonuc<std::optional<GonderimKaydi>, std::string> satiri_al(db::Komut& k) {
    auto satir = k.adim();
    if (!satir) return hata(sqlite_hatasindan(satir.hata()));
    if (!*satir) return std::optional<GonderimKaydi>();
    auto s = k.satir<std::string, std::string, std::string, std::string, std::string, std::string, std::int64_t, std::string,
                     std::optional<std::int64_t>>();
    if (!s) return hata(sqlite_hatasindan("sütun türü uyuşmuyor"));
    auto& [a, n, bel, d, v, h, den, g, f] = *s;
    return std::optional<GonderimKaydi>(GonderimKaydi{a, n, bel, durum_oku(d), v, h, den, g, f});
}

// A legacy key that a voucher of the current plan has: a row without position under it is that
// voucher's row, not one that may be any voucher's.
bool planda_mi(const std::vector<std::string>& eski_anahtarlar, std::string_view a) {
    // An empty key matches nothing, because "" in the plan marks a voucher without a legacy key.
    return !a.empty() && std::find(eski_anahtarlar.begin(), eski_anahtarlar.end(), a) != eski_anahtarlar.end();
}

// A row of the same voucher (document and position, or the document's rows without position
// that no voucher of the plan owns) written under another digest that still stands in the way:
// running, uncertain or booked. A booked row comes first.
Sonuc<std::optional<GonderimKaydi>, std::string> ayni_fisin_kaydi(db::Baglanti& b, std::string_view sistem,
                                                                  std::string_view belge_id, std::int64_t fis,
                                                                  std::string_view anahtar,
                                                                  const std::vector<std::string>& eski_anahtarlar) {
    // The row under the key itself is left out, since the insert in sahiplen deals with it. Among
    // rows equally booked or not, the latest comes first.
    auto k = b.hazirla(std::string(kSatirKolonlari) +
                       "where sistem = ?1 and belge_id = ?2 and (fis = ?3 or fis is null) and anahtar <> ?4 and "
                       "durum <> 'basarisiz' order by durum = 'basarili' desc, guncelleme desc");
    if (!k) return hata(sqlite_hatasindan(k.hata()));
    k->bagla(1, sistem).bagla(2, belge_id).bagla(3, fis).bagla(4, anahtar);
    for (;;) {
        auto r = satiri_al(*k);
        // Steps over rows without position that belong to a voucher of the plan; the caller has
        // already looked at this voucher's own legacy row. Ends on an error, on the last row or on
        // the first row that blocks.
        if (!r || !*r || (*r)->fis || !planda_mi(eski_anahtarlar, (*r)->anahtar)) return r;
    }
}

// The keys of the document's rows without position, not failed, that no voucher of the plan
// owns: each may be any voucher's.
Sonuc<std::vector<std::string>, std::string> sahipsiz_sirasizlar(db::Baglanti& b, std::string_view sistem,
                                                                 std::string_view belge_id,
                                                                 const std::vector<std::string>& eski_anahtarlar) {
    // The keys are gathered before anything is updated, so the clearing does not change rows while
    // this query is still reading them.
    auto k = b.hazirla("select anahtar from erp_gonderim where sistem = ?1 and belge_id = ?2 and fis is null and "
                       "durum <> 'basarisiz'");
    if (!k) return hata(sqlite_hatasindan(k.hata()));
    k->bagla(1, sistem).bagla(2, belge_id);
    std::vector<std::string> v;
    auto s = k->her_satir<std::string>([&](std::string a) {
        if (!planda_mi(eski_anahtarlar, a)) v.push_back(std::move(a));
    });
    if (!s) return hata(sqlite_hatasindan(s.hata()));
    return v;
}

// Looks for a blocking row under the legacy key, then under other keys of the voucher, and only
// then claims. It must run inside the caller's transaction, and `fis` must already be checked
// against the plan, as it is used as an index here.
Sonuc<SahiplenmeSonucu, std::string> sahiplen(db::Baglanti& b, const std::string& sistem,
                                              const std::vector<std::string>& eski_anahtarlar, const std::string& belge_id,
                                              std::int64_t fis, const std::string& anahtar) {
    auto eski = kaydi_oku(b, sistem, eski_anahtarlar[static_cast<std::size_t>(fis)]);
    if (!eski) return hata(std::move(eski).hata());
    // A legacy row of another document does not count, and a failed one does not block; both fall
    // through to the next search.
    if (*eski && (*eski)->belge_id == belge_id && (*eski)->durum != GonderimDurumu::basarisiz)
        return durumdan(std::move(**eski));

    auto diger = ayni_fisin_kaydi(b, sistem, belge_id, fis, anahtar, eski_anahtarlar);
    if (!diger) return hata(std::move(diger).hata());
    if (*diger) {
        using T = SahiplenmeSonucu::Tur;
        // Read before the row is moved into the result.
        const bool sirasiz = !(*diger)->fis;
        auto s = durumdan(std::move(**diger));
        // Only a booked row gets a finer answer. With a position, or in a document of one voucher,
        // it is this voucher under other content; without one in a document of three, it could be
        // any of them, so SirasizBasarili. Running and uncertain rows keep their state.
        if (s.tur == T::ZatenBasarili)
            s.tur = sirasiz && eski_anahtarlar.size() > 1 ? T::SirasizBasarili : T::BaskaIcerikleBasarili;
        return s;
    }

    // Claims in one statement. A new key is inserted with attempt 1; a failed row goes back to
    // "basladi" and its attempt rises, say from 1 to 2, while its old vendor_referans stays until
    // the result is written. For a row in another state the "where" fails, nothing changes and no
    // row is returned.
    auto k = b.hazirla(
        "insert into erp_gonderim (sistem, anahtar, belge_id, durum, vendor_referans, hata, deneme, guncelleme, fis) "
        "values (?1, ?2, ?3, 'basladi', '', '', 1, ?4, ?5) on conflict(sistem, anahtar) do update set durum = 'basladi', "
        "hata = '', belge_id = excluded.belge_id, deneme = erp_gonderim.deneme + 1, guncelleme = excluded.guncelleme, "
        "fis = excluded.fis where erp_gonderim.durum = 'basarisiz' returning deneme");
    if (!k) return hata(sqlite_hatasindan(k.hata()));
    k->bagla(1, sistem).bagla(2, anahtar).bagla(3, belge_id).bagla(4, zaman::simdi_rfc3339()).bagla(5, fis);
    auto satir = k->adim();
    if (!satir) return hata(sqlite_hatasindan(satir.hata()));
    if (*satir) {
        // Taken before the statement is used again, since the value belongs to the current row.
        const std::int64_t deneme = k->tam(0);
        if (auto s = k->calistir(); !s) return hata(sqlite_hatasindan(s.hata()));
        return SahiplenmeSonucu{SahiplenmeSonucu::Tur::Sahiplenildi, std::nullopt, deneme};
    }
    // No returned row means the key is held by a row that has not failed; its state becomes the
    // answer.
    auto simdiki = kaydi_oku(b, sistem, anahtar);
    if (!simdiki) return hata(std::move(simdiki).hata());
    // The transaction keeps other writers out between the insert and this read, so this check and
    // the next only catch the unexpected.
    if (!*simdiki) return hata(std::string("gönderim kaydı oluşturulamadı"));
    if ((*simdiki)->durum == GonderimDurumu::basarisiz) return hata(std::string("gönderim kaydı beklenmeyen durumda"));
    return durumdan(std::move(**simdiki));
}

}  // namespace

// System and key identify one row at most, so a single step is enough.
Sonuc<std::optional<GonderimKaydi>, std::string> kaydi_oku(db::Baglanti& b, std::string_view sistem, std::string_view anahtar) {
    auto k = b.hazirla(std::string(kSatirKolonlari) + "where sistem = ?1 and anahtar = ?2");
    if (!k) return hata(sqlite_hatasindan(k.hata()));
    k->bagla(1, sistem).bagla(2, anahtar);
    return satiri_al(*k);
}

Sonuc<SahiplenmeSonucu, std::string> gonderimi_sahiplen_isi(const std::filesystem::path& yol, std::string sistem,
                                                           std::vector<std::string> eski_anahtarlar,
                                                           std::string belge_id, std::int64_t fis,
                                                           std::string anahtar) {
    // Refused before the ledger is opened: with two keys in the plan the positions are 0 and 1,
    // and an empty plan has none.
    if (fis < 0 || static_cast<std::size_t>(fis) >= eski_anahtarlar.size()) return hata(std::string(kSiraPlandaYok));
    auto b = defteri_ac(yol);
    if (!b) return hata(std::move(b).hata());
    // The look-up of the voucher's other rows and the claim are one step: two sends of one
    // voucher with different contents must not both pass.
    if (auto s = b->calistir("begin immediate"); !s) return hata(sqlite_hatasindan(s.hata()));
    auto sonuc = sahiplen(*b, sistem, eski_anahtarlar, belge_id, fis, anahtar);
    // Only errors roll back. Answers such as Suruyor or Belirsiz are results that changed nothing,
    // and they pass through the commit below.
    if (!sonuc) {
        (void)b->calistir("rollback");
        return sonuc;
    }
    // A failed commit may leave the transaction open, hence the rollback. The caller gets an error
    // instead of a claim, so it has no attempt number to send with.
    if (auto s = b->calistir("commit"); !s) {
        (void)b->calistir("rollback");
        return hata(sqlite_hatasindan(s.hata()));
    }
    return sonuc;
}

Sonuc<void, std::string> sonucu_yaz_isi(const std::filesystem::path& yol, std::string sistem, std::string anahtar,
                                        GonderimDurumu durum, std::string vendor_referans, std::string hata_metni,
                                        std::int64_t deneme) {
    auto b = defteri_ac(yol);
    if (!b) return hata(std::move(b).hata());
    // The attempt number ties the result to its claim: if claim 1 hangs, is cleared and claim 2
    // follows, a late result with `deneme` 1 finds 2 in the row and changes nothing.
    auto k = b->hazirla(
        "update erp_gonderim set durum = ?3, vendor_referans = ?4, hata = ?5, guncelleme = ?6 "
        "where sistem = ?1 and anahtar = ?2 and durum = 'basladi' and deneme = ?7");
    if (!k) return hata(sqlite_hatasindan(k.hata()));
    k->bagla(1, sistem)
        .bagla(2, anahtar)
        .bagla(3, gonderim_durumu_adi(durum))
        .bagla(4, vendor_referans)
        .bagla(5, hata_metni)
        .bagla(6, zaman::simdi_rfc3339())
        .bagla(7, deneme);
    if (auto s = k->calistir(); !s) return hata(sqlite_hatasindan(s.hata()));
    // Without this check a result that matched no row would look like a written one.
    if (b->degisen_satir() == 0) return hata(std::string("gönderim kaydı bulunamadı"));
    return {};
}

// Clears in several updates without a common transaction, so an error from a later one does not
// undo those before it. Rows already cleared no longer match, and a repeated call goes on with the
// rest.
Sonuc<bool, std::string> belirsizi_temizle_isi(const std::filesystem::path& yol, std::string sistem, std::string anahtar,
                                               std::vector<std::string> eski_anahtarlar, std::string belge_id,
                                               std::int64_t fis) {
    if (fis < 0 || static_cast<std::size_t>(fis) >= eski_anahtarlar.size()) return hata(std::string(kSiraPlandaYok));
    auto b = defteri_ac(yol);
    if (!b) return hata(std::move(b).hata());
    const std::string a_sql = std::string("update erp_gonderim set durum = 'basarisiz', hata = '") + kTemizlemeNotu +
                              "', guncelleme = ?3 where sistem = ?1 and anahtar = ?2 and (durum = 'belirsiz' or "
                              "(durum = 'basladi' and guncelleme < ?4))";
    auto a = guncelle(*b, a_sql, sistem, anahtar, zaman::simdi_rfc3339(), kesim_ani(), nullptr);
    if (!a) return hata(std::move(a).hata());
    // Also asks for the document, because the same legacy key may stand on a row of another
    // document. The loop below uses this text again for the rows without position.
    const std::string b_sql = std::string("update erp_gonderim set durum = 'basarisiz', hata = '") + kTemizlemeNotu +
                              "', guncelleme = ?3 where sistem = ?1 and anahtar = ?2 and belge_id = ?5 and (durum = "
                              "'belirsiz' or (durum = 'basladi' and guncelleme < ?4))";
    auto e = guncelle(*b, b_sql, sistem, eski_anahtarlar[static_cast<std::size_t>(fis)], zaman::simdi_rfc3339(),
                      kesim_ani(), &belge_id);
    if (!e) return hata(std::move(e).hata());
    // Rows of the same voucher under an earlier content.
    auto k = b->hazirla(std::string("update erp_gonderim set durum = 'basarisiz', hata = '") + kTemizlemeNotu +
                        "', guncelleme = ?3 where sistem = ?1 and belge_id = ?2 and fis = ?5 and "
                        "(durum = 'belirsiz' or (durum = 'basladi' and guncelleme < ?4))");
    if (!k) return hata(sqlite_hatasindan(k.hata()));
    // The numbering differs from guncelle here, with the document as ?2 and the position as ?5, so
    // the statement is bound by hand.
    k->bagla(1, sistem).bagla(2, belge_id).bagla(3, zaman::simdi_rfc3339()).bagla(4, kesim_ani()).bagla(5, fis);
    if (auto s = k->calistir(); !s) return hata(sqlite_hatasindan(s.hata()));
    // Several earlier contents may have left rows at one position, so more than one can change;
    // the two updates before it address a single key each and change one row or none.
    bool c = b->degisen_satir() > 0;
    // The document's rows without position that no voucher of the plan owns, which the user has
    // just verified too; a row another voucher owns is that voucher's to clear.
    auto sahipsiz = sahipsiz_sirasizlar(*b, sistem, belge_id, eski_anahtarlar);
    if (!sahipsiz) return hata(std::move(sahipsiz).hata());
    bool d = false;
    for (const auto& s : *sahipsiz) {
        auto u = guncelle(*b, b_sql, sistem, s, zaman::simdi_rfc3339(), kesim_ani(), &belge_id);
        if (!u) return hata(std::move(u).hata());
        // `c` collects cleared uncertain or stale rows, `d` the booked ones taken back below;
        // either makes the answer true.
        c = c || *u == 1;
        // A booked one in a document of several vouchers: the user says it was not booked.
        if (eski_anahtarlar.size() < 2) continue;
        // A row that the update above has just marked as failed no longer matches "basarili", so
        // each key is changed by one of the two at most. The position is tested again because the
        // keys were read in an earlier query.
        auto r = b->hazirla(std::string("update erp_gonderim set durum = 'basarisiz', hata = '") + kSirasizTemizlemeNotu +
                            "', guncelleme = ?4 where sistem = ?1 and anahtar = ?2 and belge_id = ?3 and fis is null and "
                            "durum = 'basarili'");
        if (!r) return hata(sqlite_hatasindan(r.hata()));
        r->bagla(1, sistem).bagla(2, s).bagla(3, belge_id).bagla(4, zaman::simdi_rfc3339());
        if (auto x = r->calistir(); !x) return hata(sqlite_hatasindan(x.hata()));
        d = d || b->degisen_satir() > 0;
    }
    // False means that nothing matched, for example when the row is running and less than five
    // minutes old.
    return *a == 1 || *e == 1 || c || d;
}

// An empty optional means that no send was recorded under this key, which is not an error.
Sonuc<std::optional<GonderimKaydi>, std::string> kaydi_oku_isi(const std::filesystem::path& yol, std::string sistem,
                                                             std::string anahtar) {
    auto b = defteri_ac(yol);
    if (!b) return hata(std::move(b).hata());
    return kaydi_oku(*b, sistem, anahtar);
}

}  // namespace tolva::entegrasyon::defter

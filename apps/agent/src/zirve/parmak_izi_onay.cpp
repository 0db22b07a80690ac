/*
 * Keeps approved schema snapshots per firm as rows that are only ever added, and checks each one
 * again when it is read. Both readers fetch rows through `satirlari_oku` and pass them to `coz`,
 * which accepts a row only if its stored snapshot still hashes to its stored `iz`. `onayi_kaydet`
 * reads the newest row the same way inside its own transaction and inserts only when the
 * fingerprint differs. The table must exist before any of this, which `ajan_db_ac` ensures. The
 * `uclar` checks are not run by `onayi_kaydet`, so its callers apply them first.
 */
#include "zirve/parmak_izi_onay.hpp"

#include <fmt/format.h>

#include "db/db.hpp"
#include "tolva/kontrol/tarih_donem.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::zirve_parmak_izi {
namespace {

// Runs on every open, so each statement must stay repeatable; because of "if not exists", editing
// a definition here does not change a database that already has it. `autoincrement` keeps ids from
// being reused, so a higher id is always a later approval.
constexpr std::string_view kTablo =
    "create table if not exists zirve_onayli_iz ("
    " id integer primary key autoincrement,"
    " firma text not null,"
    " iz text not null,"
    " goruntu text not null,"
    " onaylayan text not null,"
    " zaman text not null);"
    "create index if not exists zirve_onayli_iz_firma on zirve_onayli_iz(firma, id);"
    "create trigger if not exists zirve_onayli_iz_degismez_guncelle before update on zirve_onayli_iz "
    "begin select raise(abort, 'zirve_onayli_iz değiştirilemez'); end;"
    "create trigger if not exists zirve_onayli_iz_degismez_silme before delete on zirve_onayli_iz "
    "begin select raise(abort, 'zirve_onayli_iz silinemez'); end;";

// Newest is decided by id and not by `zaman`, so a clock set back cannot reorder approvals. The
// column order must match `Satir`.
constexpr std::string_view kSecim =
    "select id, firma, iz, goruntu, onaylayan, zaman from zirve_onayli_iz where firma = ?1 order by id desc limit ?2";

constexpr std::string_view kEkle =
    "insert into zirve_onayli_iz (firma, iz, goruntu, onaylayan, zaman) values (?1, ?2, ?3, ?4, ?5)";

using Satir = std::tuple<std::int64_t, std::string, std::string, std::string, std::string, std::string>;

// The rows of the firm, newest first; the texts name the failing step.
Sonuc<std::vector<Satir>, std::string> satirlari_oku(db::Baglanti& b, std::string_view firma, std::int64_t sinir,
                                                    const char* hazirlama, const char* calisma, const char* satir) {
    auto k = b.hazirla(kSecim);
    // The message templates arrive as arguments, so `fmt::runtime` is needed and a malformed one
    // fails only when it is used.
    if (!k) return hata(fmt::format(fmt::runtime(hazirlama), k.hata()));
    k->bagla(1, firma_anahtari(firma)).bagla(2, sinir);
    std::vector<Satir> satirlar;
    for (;;) {
        auto adim = k->adim();
        if (!adim) return hata(fmt::format(fmt::runtime(calisma), adim.hata()));
        if (!*adim) break;
        auto s = k->satir<std::int64_t, std::string, std::string, std::string, std::string, std::string>();
        if (!s) return hata(fmt::format(fmt::runtime(satir), "sütun türü beklenmedik"));
        satirlar.push_back(std::move(*s));
    }
    return satirlar;
}

Sonuc<OnayliSemaKaydi, std::string> coz(Satir s) {
    auto& [id, firma, iz, goruntu, onaylayan, zaman] = s;
    return onayli_kaydi_coz(id, std::move(firma), std::move(iz), goruntu, std::move(onaylayan), std::move(zaman));
}

}  // namespace

Sonuc<db::Baglanti, std::string> ajan_db_ac(const std::filesystem::path& yol) {
    auto b = db::Baglanti::ac(yol.string());
    if (!b) return hata(fmt::format("ajan veritabanı açılamadı: {}", b.hata()));
    // The busy time-out belongs to the connection and not to the file, so it has to be set on each
    // open.
    if (auto s = b->calistir("pragma journal_mode=WAL; pragma busy_timeout=5000;"); !s)
        return hata(fmt::format("ajan veritabanı ayarlanamadı: {}", s.hata()));
    if (auto s = onay_tablosunu_kur(*b); !s) return hata(fmt::format("zirve onaylı iz şeması: {}", s.hata()));
    return std::move(b).deger();
}

Sonuc<void, std::string> onay_tablosunu_kur(db::Baglanti& b) { return b.calistir(kTablo); }

// Used for both the insert and the select. Changing the mapping would leave existing rows
// unreachable under their old keys, since the triggers refuse to update them.
std::string firma_anahtari(std::string_view firma) { return kontrol::tarih_donem::metni_kirp(firma); }

Sonuc<OnayliSemaKaydi, std::string> onayli_kaydi_coz(std::int64_t id, std::string firma, std::string iz,
                                                    std::string_view goruntu, std::string onaylayan,
                                                    std::string zaman) {
    auto g = sema_goruntusu_metinden(goruntu);
    if (!g) return hata(fmt::format("onaylı şema kaydı okunamadı (id {}): {}", id, g.hata()));
    // The hash is taken from the parsed snapshot, not from the stored text, so JSON spacing does
    // not matter. A change to the canonical form or the hashing can make existing rows fail here.
    if (hesap::parmak_izi_hesapla(*g) != iz)
        return hata(fmt::format("onaylı şema kaydı bozuk (id {}): saklanan iz görüntüyle uyuşmuyor", id));
    return OnayliSemaKaydi{id, std::move(firma), std::move(iz), std::move(g).deger(), std::move(onaylayan),
                           std::move(zaman)};
}

// A damaged newest row is an error; there is no fall back to an older approval. A firm without
// rows gives success with an empty optional.
Sonuc<std::optional<OnayliSemaKaydi>, std::string> son_onayli_izi_oku(db::Baglanti& b, std::string_view firma) {
    auto satirlar = satirlari_oku(b, firma, 1, "onaylı şema okunamadı: {}", "onaylı şema okunamadı: {}",
                                  "onaylı şema okunamadı: {}");
    if (!satirlar) return hata(std::move(satirlar).hata());
    if (satirlar->empty()) return std::optional<OnayliSemaKaydi>{};
    auto k = coz(std::move(satirlar->front()));
    if (!k) return hata(std::move(k).hata());
    return std::optional<OnayliSemaKaydi>(std::move(k).deger());
}

Sonuc<std::vector<GecmisSatiri>, std::string> onay_gecmisi_oku(db::Baglanti& b, std::string_view firma,
                                                              std::int64_t sinir) {
    auto satirlar = satirlari_oku(b, firma, sinir, "onay geçmişi hazırlanamadı: {}", "onay geçmişi okunamadı: {}",
                                  "onay geçmişi satırı: {}");
    if (!satirlar) return hata(std::move(satirlar).hata());
    std::vector<GecmisSatiri> gecmis;
    for (auto& s : *satirlar) {
        // Copied before `coz` takes the row, because the move below empties `s` and a damaged row
        // must still show these fields.
        GecmisSatiri g{std::get<0>(s), std::get<2>(s), std::get<4>(s), std::get<5>(s), std::nullopt, {}};
        auto k = coz(std::move(s));
        if (k) g.kayit = std::move(k).deger();
        else g.bozukluk = std::move(k).hata();
        gecmis.push_back(std::move(g));
    }
    return gecmis;
}

Sonuc<OnayKaydi, std::string> onayi_kaydet(db::Baglanti& b, std::string_view firma, const SemaGoruntusu& goruntu,
                                          std::string_view onaylayan) {
    // Opened before the newest row is read, so two simultaneous approvals cannot both compare
    // against the same old row and both insert.
    auto islem = db::Islem::baslat(b);
    if (!islem) return hata(fmt::format("onay işlemi başlatılamadı: {}", islem.hata()));
    const SemaGoruntusu duzenli = hesap::goruntuyu_duzenle(goruntu);
    OnayKaydi sonuc{hesap::parmak_izi_hesapla(duzenli), false};
    // The history reader is used because it returns a damaged row as data. `son_onayli_izi_oku`
    // would fail on it and, as the row cannot be deleted, block every later approval.
    auto son = onay_gecmisi_oku(b, firma, 1);
    if (!son) return hata(std::move(son).hata());
    // Only the newest row counts as a repeat: approving A, B and then A again stores three rows,
    // while A, A stores one.
    if (!son->empty() && son->front().kayit && son->front().kayit->iz == sonuc.iz) {
        sonuc.tekrar = true;
    } else {
        const std::string metin = goruntu_json(duzenli);
        auto k = b.hazirla(kEkle);
        if (!k) return hata(fmt::format("onay kaydı yazılamadı: {}", k.hata()));
        k->bagla(1, firma_anahtari(firma))
            .bagla(2, sonuc.iz)
            .bagla(3, metin)
            .bagla(4, onaylayan)
            .bagla(5, zaman::simdi_rfc3339());
        if (auto s = k->calistir(); !s) return hata(fmt::format("onay kaydı yazılamadı: {}", s.hata()));
    }
    if (auto s = islem->bitir(); !s) return hata(fmt::format("onay kaydı tamamlanamadı: {}", s.hata()));
    return sonuc;
}

namespace uclar {

// A blank code passes, since the loop then has nothing to check. The limit counts characters, not
// bytes: 20 times "Ş" is 40 bytes in UTF-8 and still fits.
bool firma_kodu_gecerli(std::string_view firma) {
    const std::string t = unicode::kirp(firma);
    if (unicode::karakter_sayisi(t) > 20) return false;
    for (std::size_t i = 0; i < t.size();) {
        const char32_t c = unicode::sonraki(t, i);
        if (!unicode::harf_rakam_mi(c) && c != U'-' && c != U'_') return false;
    }
    return true;
}

Sonuc<std::string, std::string> onaylayan_dogrula(std::string_view ad) {
    std::string t = unicode::kirp(ad);
    const std::size_t n = unicode::karakter_sayisi(t);
    if (n < 2) return hata(std::string("onaylayan adı en az 2 karakter olmalı"));
    if (n > 60) return hata(std::string("onaylayan adı en çok 60 karakter olabilir"));
    for (std::size_t i = 0; i < t.size();)
        if (unicode::kontrol_mu(unicode::sonraki(t, i)))
            return hata(std::string("onaylayan adında denetim karakteri olamaz"));
    // The lowered copy serves only this comparison, and the whole name must match: "Ajan" is
    // refused, "Ajan Veli" is accepted and returned with its capitals.
    const std::string k = unicode::kucuk(t);
    if (k == "ajan" || k == "asistan" || k == "sistem")
        return hata(std::string("onaylayan 'ajan', 'asistan' ya da 'sistem' olamaz; onayı yalnız kullanıcı verir"));
    return t;
}

}  // namespace uclar

}  // namespace tolva::zirve_parmak_izi

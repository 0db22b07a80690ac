/*
 * Keeps the journal of write attempts in zirve_yazim, one row per belge_id, and reads the writer's
 * settings from the environment. An attempt is opened as "basladi" and then closed as "yazildi",
 * "dogrulanamadi" or "basarisiz". The allowed moves between these states are enforced by the where
 * clauses of the statements, not by the functions. Each journal function takes the lock for its
 * own statement, so a sequence of calls is not atomic.
 */
#include "zirve/yazim_kaydi.hpp"

#include <fmt/format.h>

#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::zirve_yaz {
namespace {

// A second attempt reuses the row, but only from "basladi" or "basarisiz". On a row in another
// state the update matches nothing and the statement still succeeds, so success here does not
// prove that the attempt was opened.
constexpr std::string_view kBaslat =
    "insert into zirve_yazim (belge_id, durum, fis_no, evrak_no, satir_sayisi, not_metni, guncelleme, plan_ozeti) "
    "values (?1, 'basladi', '', ?2, ?3, '', ?4, ?5) on conflict(belge_id) do update set durum = 'basladi', "
    "evrak_no = excluded.evrak_no, satir_sayisi = excluded.satir_sayisi, not_metni = '', "
    "guncelleme = excluded.guncelleme, plan_ozeti = excluded.plan_ozeti "
    "where zirve_yazim.durum in ('basladi', 'basarisiz')";

// Only an open attempt is finished: a row another request left "dogrulanamadi" (to be checked
// by hand) or "yazildi" keeps its state. "basarisiz" is open too: a racing attempt that failed
// before its commit does not undo a voucher this one committed.
constexpr std::string_view kBitir =
    "update zirve_yazim set durum = ?2, fis_no = ?3, not_metni = ?4, guncelleme = ?5 "
    "where belge_id = ?1 and durum in ('basladi', 'basarisiz')";

// Narrower than kBitir: a failure is recorded only over "basladi", so a late one cannot erase the
// number of a voucher already recorded as written.
constexpr std::string_view kBasarisiz =
    "update zirve_yazim set durum = 'basarisiz', fis_no = '', not_metni = ?2, guncelleme = ?3 "
    "where belge_id = ?1 and durum = 'basladi'";

// yazim_kaydi_oku reads these columns by position, so the order here and there must change
// together.
constexpr std::string_view kOku =
    "select belge_id, durum, fis_no, evrak_no, satir_sayisi, not_metni, plan_ozeti from zirve_yazim "
    "where belge_id = ?1";

}  // namespace

// A lock that cannot be taken becomes a KAYIT error. The returned holder carries the lock, so
// callers keep it in a local until their statement is done.
Sonuc<KayitBaglantisi::Tutucu, ZirveYazmaHatasi> yazim_kaydi_kilitle(KayitBaglantisi& k) {
    auto t = k.kilitle();
    if (!t) return hata(kayit_hatasindan("kayıt kilidi bozuk"));
    return std::move(*t);
}

Sonuc<std::optional<YazimKaydi>, ZirveYazmaHatasi> yazim_kaydi_oku(KayitBaglantisi& k, std::string_view belge_id) {
    auto t = yazim_kaydi_kilitle(k);
    if (!t) return hata(std::move(t).hata());
    auto komut = (**t).hazirla(kOku);
    if (!komut) return hata(sqlite_hatasindan(komut.hata()));
    komut->bagla(1, belge_id);
    auto adim = komut->adim();
    if (!adim) return hata(sqlite_hatasindan(adim.hata()));
    // No row is a normal answer, meaning that this key was never attempted, and not an error.
    if (!*adim) return std::optional<YazimKaydi>{};
    YazimKaydi kayit{komut->metin(0), komut->metin(1), komut->metin(2), komut->metin(3), komut->tam(4),
                     komut->metin(5), komut->metin(6)};
    return std::optional<YazimKaydi>(std::move(kayit));
}

Sonuc<void, ZirveYazmaHatasi> yazim_kaydi_baslat(KayitBaglantisi& k, std::string_view belge_id,
                                                 std::string_view evrak_no, std::int64_t satir_sayisi,
                                                 std::string_view plan_ozeti) {
    auto t = yazim_kaydi_kilitle(k);
    if (!t) return std::move(t).hata();
    auto komut = (**t).hazirla(kBaslat);
    if (!komut) return sqlite_hatasindan(komut.hata());
    komut->bagla(1, belge_id)
        .bagla(2, evrak_no)
        .bagla(3, satir_sayisi)
        .bagla(4, zaman::simdi_rfc3339())
        .bagla(5, std::string(plan_ozeti));  // an empty view may carry no pointer, which binds NULL
    if (auto s = komut->calistir(); !s) return sqlite_hatasindan(s.hata());
    return Tamam{};
}

Sonuc<void, ZirveYazmaHatasi> yazim_kaydi_bitir(KayitBaglantisi& k, std::string_view belge_id, YazimBitisi bitis,
                                                std::string_view fis_no, std::string_view not_metni) {
    auto t = yazim_kaydi_kilitle(k);
    if (!t) return std::move(t).hata();
    db::Baglanti& b = **t;
    auto komut = b.hazirla(kBitir);
    if (!komut) return sqlite_hatasindan(komut.hata());
    komut->bagla(1, belge_id)
        .bagla(2, bitis == YazimBitisi::Dogrulanamadi ? "dogrulanamadi" : "yazildi")
        .bagla(3, fis_no)
        .bagla(4, not_metni)
        .bagla(5, zaman::simdi_rfc3339());
    if (auto s = komut->calistir(); !s) return sqlite_hatasindan(s.hata());
    // Zero changed rows means that the row is missing or already closed. Either way the ending was
    // not stored, so the caller must hear of it.
    if (b.degisen_satir() == 0) return kayit_hatasindan(fmt::format("kayıt bulunamadı: {}", belge_id));
    return Tamam{};
}

// Unlike yazim_kaydi_bitir this does not check the number of changed rows: a row no longer in
// "basladi" is left alone and the call still succeeds.
Sonuc<void, ZirveYazmaHatasi> yazim_kaydi_basarisiz(KayitBaglantisi& k, std::string_view belge_id,
                                                    std::string_view not_metni) {
    auto t = yazim_kaydi_kilitle(k);
    if (!t) return std::move(t).hata();
    auto komut = (**t).hazirla(kBasarisiz);
    if (!komut) return sqlite_hatasindan(komut.hata());
    komut->bagla(1, belge_id).bagla(2, not_metni).bagla(3, zaman::simdi_rfc3339());
    if (auto s = komut->calistir(); !s) return sqlite_hatasindan(s.hata());
    return Tamam{};
}

// Splits at commas, trims each part and keeps those shaped like a period: "2024-01,
// 2024-1,,2024-02" gives 2024-01 and 2024-02, as "2024-1" has only six characters. Duplicates
// collapse in the set.
std::set<std::string> donem_listesi_coz(std::string_view metin) {
    std::set<std::string> donemler;
    std::size_t bas = 0;
    while (true) {
        const std::size_t virgul = metin.find(',', bas);
        // For the last part the length is npos, which takes the rest of the text.
        std::string parca = unicode::kirp(metin.substr(bas, virgul == std::string_view::npos ? virgul : virgul - bas));
        if (parca.size() == 7 && parca[4] == '-') donemler.insert(std::move(parca));
        if (virgul == std::string_view::npos) break;
        bas = virgul + 1;
    }
    return donemler;
}

std::string donem_kaynak_mesaji(std::string_view liste_adi, std::string_view degisken) {
    return fmt::format("{}: Zirve'de okunacağı yer doğrulanmadı, {} ortam değişkeni verilmeli", liste_adi, degisken);
}

YazmaAyarlari yazma_ayarlarini_oku(const ZirveAyar& ayar) {
    YazmaAyarlari a;
    a.okuma = ayar;
    auto kullanici = ortam::oku("TOLVA_ZIRVE_YAZMA_KULLANICI");
    auto parola = ortam::oku("TOLVA_ZIRVE_YAZMA_PAROLA");
    // A separate write login needs both variables and a user name that is not blank; otherwise
    // `yazma` is not set here. It starts as a copy of the read settings, so only user and password
    // differ.
    if (kullanici && parola && !unicode::kirp(*kullanici).empty()) {
        ZirveAyar y = ayar;
        y.kullanici = *kullanici;
        y.parola = *parola;
        a.yazma = std::move(y);
    }
    // A list whose variable is absent stays unset, and the period gate then blocks. A list that
    // was read but has no valid entry is an empty set and closes no period.
    if (auto e = ortam::oku("TOLVA_ZIRVE_EDEFTER_KAPALI")) a.edefter_kapali = donem_listesi_coz(*e);
    if (auto b = ortam::oku("TOLVA_ZIRVE_BEYANNAME_VERILMIS")) a.beyanname_verilmis = donem_listesi_coz(*b);
    return a;
}

// Returns the read settings only; the write login is not part of the copy.
ZirveAyar baglanti_metinlerini_kopyala(const YazmaAyarlari& ayarlar) { return ayarlar.okuma; }

}  // namespace tolva::zirve_yaz

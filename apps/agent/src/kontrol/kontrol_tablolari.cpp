/*
 * Reads and writes the holidays, the declaration calendar and the saved check inputs through
 * prepared statements. The list readers step a statement until no row is left and copy its columns
 * into strings of their own. A database error or a column that is not text ends the read, and the
 * rows gathered so far are dropped. takvim_satiri_oku handles one calendar row, and
 * rapor_takvim_satirlari calls it in a loop. The saved inputs are more lenient: reading one turns
 * every failure into none.
 */
#include "kontrol/kontrol_tablolari.hpp"

#include "db/ac.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::kontrol_uclari {
namespace {

// A column that must hold text.
Sonuc<std::string, std::string> metin_kolonu(const db::Komut& k, int kolon) {
    // The type is tested first so that a number or null in the column becomes an error instead of
    // being passed on as text.
    if (!k.metin_mi(kolon)) return hata(std::string("beklenmeyen sütun türü: metin değil"));
    return k.metin(kolon);
}

}  // namespace

Sonuc<db::Baglanti, std::string> kontrol_veritabani_ac(const std::string& yol) {
    return db::baglan(yol);
}

Sonuc<std::vector<TatilSatiri>, std::string> tatilleri_oku(db::Baglanti& b) {
    auto k = b.hazirla("select tarih, tur, ad from resmi_tatil order by tarih");
    if (!k) return hata(std::move(k).hata());
    std::vector<TatilSatiri> satirlar;
    for (;;) {
        auto a = k->adim();
        if (!a) return hata(std::move(a).hata());
        // The normal end of the rows; an empty table gives an empty list, not an error.
        if (!*a) return satirlar;
        TatilSatiri t;
        // The numbers are column positions and must follow the order of the select above.
        for (auto [kolon, hedef] : {std::pair{0, &t.tarih}, std::pair{1, &t.tur}, std::pair{2, &t.ad}}) {
            auto m = metin_kolonu(*k, kolon);
            if (!m) return hata(std::move(m).hata());
            *hedef = std::move(m).deger();
        }
        satirlar.push_back(std::move(t));
    }
}

// Has three outcomes: an error, an empty optional when the rows are used up, or one row. The
// caller prepares and binds the statement, which must select firma, tur, donem, son_gun and durum
// in that order, because columns are taken by position.
Sonuc<std::optional<HamTakvimSatiri>, std::string> takvim_satiri_oku(db::Komut& k) {
    auto a = k.adim();
    if (!a) return hata(std::move(a).hata());
    if (!*a) return std::optional<HamTakvimSatiri>{};
    HamTakvimSatiri s;
    std::string* hedefler[] = {&s.firma, &s.tur, &s.donem, &s.son_gun, &s.durum};
    for (int i = 0; i < 5; ++i) {
        auto m = metin_kolonu(k, i);
        if (!m) return hata(std::move(m).hata());
        *hedefler[i] = std::move(m).deger();
    }
    return std::optional<HamTakvimSatiri>(std::move(s));
}

Sonuc<std::vector<HamTakvimSatiri>, std::string> rapor_takvim_satirlari(db::Baglanti& b, std::string_view firma,
                                                                       std::string_view donem) {
    // An empty argument switches its filter off: firma "A" with an empty donem gives every period
    // of "A", and two empty arguments give the whole table. Each numbered parameter appears twice
    // but is bound once.
    auto k = b.hazirla(
        "select firma, tur, donem, son_gun, durum from beyanname_takvimi where (?1 = '' or firma = ?1) and "
        "(?2 = '' or donem = ?2) order by firma, tur, donem");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, firma).bagla(2, donem);
    std::vector<HamTakvimSatiri> satirlar;
    for (;;) {
        auto s = takvim_satiri_oku(*k);
        if (!s) return hata(std::move(s).hata());
        if (!*s) return satirlar;
        satirlar.push_back(std::move(**s));
    }
}

Sonuc<bool, std::string> takvimde_satir_var_mi(db::Baglanti& b) {
    auto k = b.hazirla("select exists (select 1 from beyanname_takvimi)");
    if (!k) return hata(std::move(k).hata());
    auto a = k->adim();
    if (!a) return hata(std::move(a).hata());
    // The query yields one row holding 0 or 1. Testing *a first keeps the column from being read
    // when there is no row.
    return *a && k->tam(0) != 0;
}

std::optional<std::string> kayitli_girdi_oku(db::Baglanti& b, std::string_view firma, std::string_view donem,
                                             std::string_view anahtar) {
    auto k = b.hazirla("select govde from kontrol_girdi where firma = ?1 and donem = ?2 and anahtar = ?3");
    if (!k) return std::nullopt;
    k->bagla(1, firma).bagla(2, donem).bagla(3, anahtar);
    auto a = k->adim();
    // Callers cannot tell a failed read from an input that was never saved. The tests must stay in
    // this order, as each one relies on the one before it.
    if (!a || !*a || !k->metin_mi(0)) return std::nullopt;
    return k->metin(0);
}

db::DbSonuc kayitli_girdi_yaz(db::Baglanti& b, std::string_view firma, std::string_view donem,
                              std::string_view anahtar, std::string_view govde) {
    const std::string zaman = zaman::yerel_bicimle(zaman::saat().simdi(), "%Y-%m-%d %H:%M:%S");
    // A second write for the same firma, donem and anahtar replaces the body and the time instead
    // of adding a row. The conflict clause needs a unique index or primary key over exactly these
    // three columns.
    auto k = b.hazirla(
        "insert into kontrol_girdi (firma, donem, anahtar, govde, zaman) values (?1, ?2, ?3, ?4, ?5) "
        "on conflict(firma, donem, anahtar) do update set govde = excluded.govde, zaman = excluded.zaman");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, firma).bagla(2, donem).bagla(3, anahtar).bagla(4, govde).bagla(5, zaman);
    return k->calistir();
}

}  // namespace tolva::kontrol_uclari

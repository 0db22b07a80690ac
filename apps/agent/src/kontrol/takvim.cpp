/*
 * Checks, stores and lists the declaration calendar and the official holidays. A change passes
 * through takvim_degisikligi_dogrula, which touches no database and yields a copy in stored form,
 * and then through takvim_kaydet, which applies that copy in one transaction. The second relies on
 * the first: it dereferences optional fields and compares keys exactly as they come.
 * takvim_listele filters, orders and pages in SQL, then evaluates the rows of the page against the
 * holidays and the current date.
 */
#include "kontrol/takvim.hpp"

#include <fmt/format.h>

#include "kontrol/kontrol_tablolari.hpp"
#include "tolva/kontrol/takvim.hpp"
#include "tolva/kontrol/tarih_donem.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::kontrol_uclari {
namespace {

namespace td = kontrol::tarih_donem;

// Applies to each of the four lists of a request separately, not to their sum.
constexpr std::size_t kSatirSiniri = 500;

// Firm, kind and period of a row or key in their stored forms.
Sonuc<TakvimAnahtari, std::string> anahtar_dogrula(const std::string& firma, const std::string& tur,
                                                  const std::string& donem) {
    auto f = firma_kodu_dogrula(firma);
    if (!f) return hata(std::move(f).hata());
    // The kind is resolved before the period because the period is parsed according to the kind.
    auto t = td::beyanname_turu_coz(tur);
    if (!t) return hata(std::move(t).hata());
    std::string d = td::metni_kirp(donem);
    // The parse is only a check. The period is stored as its trimmed text, so two spellings that
    // both parse are two different keys.
    if (auto p = td::beyanname_donemi_coz(*t, d); !p) return hata(std::move(p).hata());
    return TakvimAnahtari{std::move(f).deger(), std::string(td::beyanname_turu_metni(*t)), std::move(d)};
}

// The column of the listing's order: only these fixed names reach the statement.
const char* siralama_kolonu(const std::string& sirala) {
    // The returned pointer is one of these string literals, not the caller's text, so it stays
    // valid for the whole run and request text does not enter the SQL.
    for (const char* k : {"firma", "tur", "son_gun", "durum"})
        if (sirala == k) return k;
    return "donem";
}

}  // namespace

// The first bad item rejects the whole change, with that item's message. Nothing has been written
// at that point, so the client can correct it and send everything again.
Sonuc<TakvimDegisikligi, std::string> takvim_degisikligi_dogrula(const TakvimDegisikligi& ham) {
    if (ham.takvim.size() > kSatirSiniri || ham.sil_takvim.size() > kSatirSiniri)
        return hata(fmt::format("tek istekte en çok {} takvim satırı değiştirilebilir", kSatirSiniri));
    if (ham.tatiller.size() > kSatirSiniri || ham.sil_tatil.size() > kSatirSiniri)
        return hata(fmt::format("tek istekte en çok {} tatil satırı değiştirilebilir", kSatirSiniri));
    TakvimDegisikligi d;
    for (const auto& g : ham.takvim) {
        auto a = anahtar_dogrula(g.firma, g.tur, g.donem);
        if (!a) return hata(std::move(a).hata());
        // Stored as YYYY-AA-GG, as holidays are: the console's date field shows no other form.
        std::string son_gun = unicode::kirp(g.son_gun);
        // An empty last day is allowed and stored as empty; only a text that is present must be a
        // valid date.
        if (!son_gun.empty()) {
            auto t = td::tarih_coz(son_gun);
            if (!t) return hata(std::move(t).hata());
            son_gun = td::tarih_metni(*t);
        }
        // A missing and a blank status both become "bekliyor", so durum has a value in each row
        // handed to takvim_kaydet.
        std::string durum = g.durum ? unicode::kirp(*g.durum) : std::string();
        if (durum.empty()) durum = "bekliyor";
        if (!kontrol::takvim::saklanan_durum_coz(durum)) return hata(fmt::format("durum bilinmiyor: {}", durum));
        d.takvim.push_back({std::move(a->firma), std::move(a->tur), std::move(a->donem), std::move(son_gun), std::move(durum)});
    }
    for (const auto& k : ham.sil_takvim) {
        // Keys to delete go through the same normalization as keys to write. Otherwise a firm
        // typed in lower case would not match its upper-cased row.
        auto a = anahtar_dogrula(k.firma, k.tur, k.donem);
        if (!a) return hata(std::move(a).hata());
        d.sil_takvim.push_back(std::move(a).deger());
    }
    for (const auto& t : ham.tatiller) {
        auto tarih = td::tarih_coz(t.tarih);
        if (!tarih) return hata(std::move(tarih).hata());
        // Trimmed and lower-cased before the comparison, so " Tam " is accepted as "tam"; a
        // missing or blank kind also means "tam".
        std::string tur = t.tur ? unicode::kucuk(unicode::kirp(*t.tur)) : std::string();
        if (tur.empty()) tur = "tam";
        if (tur != "tam" && tur != "yarim") return hata(fmt::format("tatil türü tam ya da yarim olmalı: {}", tur));
        std::string ad = unicode::kirp(t.ad);
        if (unicode::karakter_sayisi(ad) > 80) return hata(fmt::format("tatil adı {} karakteri aşamaz", 80));
        d.tatiller.push_back({td::tarih_metni(*tarih), std::move(tur), std::move(ad)});
    }
    for (const auto& s : ham.sil_tatil) {
        auto tarih = td::tarih_coz(s);
        if (!tarih) return hata(std::move(tarih).hata());
        // Deletion compares text, so the date is rewritten in the same form that the holiday rows
        // get.
        d.sil_tatil.push_back(td::tarih_metni(*tarih));
    }
    return d;
}

// Expects the output of takvim_degisikligi_dogrula. Either all deletions and writes take effect or
// none do, and deletions run first, so a key found in both lists ends up written.
Sonuc<TakvimKaydi, std::string> takvim_kaydet(const std::filesystem::path& db_yolu, const TakvimDegisikligi& d) {
    auto b = kontrol_veritabani_ac(db_yolu.string());
    if (!b) return hata(std::move(b).hata());
    if (auto s = b->calistir("begin"); !s) return hata(s.hata());
    // The lambda gathers the many early returns in one place, so that each failure after "begin"
    // reaches the rollback below.
    auto yaz = [&]() -> Sonuc<TakvimKaydi, std::string> {
        TakvimKaydi k;
        auto komut = [&](const char* sql) { return b->hazirla(sql); };
        {
            // Each statement lives in a block of its own and is finished before the next one is
            // prepared and before the commit.
            auto sil = komut("delete from beyanname_takvimi where firma = ?1 and tur = ?2 and donem = ?3");
            if (!sil) return hata(std::move(sil).hata());
            for (const auto& a : d.sil_takvim) {
                // SQLite refuses new bindings on a statement that has been stepped and not reset,
                // so the reset precedes the binding in each round.
                sil->sifirla();
                sil->bagla(1, a.firma).bagla(2, a.tur).bagla(3, a.donem);
                if (auto s = sil->calistir(); !s) return hata(s.hata());
                // A key that is not in the table removes nothing and adds 0; it is not an error.
                k.silinen_takvim += b->degisen_satir();
            }
        }
        {
            auto sil = komut("delete from resmi_tatil where tarih = ?1");
            if (!sil) return hata(std::move(sil).hata());
            for (const auto& t : d.sil_tatil) {
                sil->sifirla();
                sil->bagla(1, t);
                if (auto s = sil->calistir(); !s) return hata(s.hata());
                k.silinen_tatil += b->degisen_satir();
            }
        }
        {
            // An existing key has its last day and status replaced. If a key occurs twice in the
            // list the later entry wins, and both are counted in yazilan_takvim.
            auto ekle = komut(
                "insert into beyanname_takvimi (firma, tur, donem, son_gun, durum) values (?1, ?2, ?3, ?4, ?5) "
                "on conflict(firma, tur, donem) do update set son_gun = excluded.son_gun, durum = excluded.durum");
            if (!ekle) return hata(std::move(ekle).hata());
            for (const auto& g : d.takvim) {
                ekle->sifirla();
                ekle->bagla(1, g.firma).bagla(2, g.tur).bagla(3, g.donem).bagla(4, g.son_gun).bagla(5, *g.durum);
                if (auto s = ekle->calistir(); !s) return hata(s.hata());
                ++k.yazilan_takvim;
            }
        }
        {
            auto ekle = komut(
                "insert into resmi_tatil (tarih, tur, ad) values (?1, ?2, ?3) "
                "on conflict(tarih) do update set tur = excluded.tur, ad = excluded.ad");
            if (!ekle) return hata(std::move(ekle).hata());
            for (const auto& t : d.tatiller) {
                ekle->sifirla();
                ekle->bagla(1, t.tarih).bagla(2, *t.tur).bagla(3, t.ad);
                if (auto s = ekle->calistir(); !s) return hata(s.hata());
                ++k.yazilan_tatil;
            }
        }
        // A failed commit, for instance on a busy database, can leave the transaction open;
        // returning the error here lets the rollback below close it.
        if (auto s = b->calistir("commit"); !s) return hata(s.hata());
        return k;
    }();
    // SQLite ends the transaction by itself on some errors, hence the test. The result of the
    // rollback is dropped so that the caller gets the first error.
    if (!yaz && b->islem_icinde()) (void)b->calistir("rollback");
    return yaz;
}

Sonuc<json::Json, KontrolUcuHatasi> takvim_listele(const std::filesystem::path& db_yolu, const TakvimSorgusu& s) {
    // Used only for the current date: the empty firm and period pass the checks, and the hour is
    // not needed here.
    auto p = rapor::rapor_parametreleri_coz("", "", s.bugun, std::nullopt);
    if (!p) return hata(std::move(p).hata());
    auto b = kontrol_veritabani_ac(db_yolu.string());
    if (!b) return hata(KontrolUcuHatasi::ic(std::move(b).hata()));
    auto ic = [](std::string m) { return hata(KontrolUcuHatasi::ic(std::move(m))); };

    const std::string firma = td::metni_kirp(s.firma);
    // An empty search gives "%%", which matches any text. The pattern is lower-cased because the
    // statement compares it with lower(...) of the columns.
    const std::string desen = "%" + unicode::kucuk(unicode::kirp(s.arama)) + "%";
    // Shared by the count and the page query, so toplam and the listed rows obey the same filter.
    // Both bind ?1 and ?2; the page query adds ?3 and ?4.
    const std::string kosul =
        " from beyanname_takvimi where (?1 = '' or firma = ?1) and (lower(firma) like ?2 or lower(tur) like ?2 or "
        "donem like ?2 or son_gun like ?2 or lower(durum) like ?2)";

    auto say = b->hazirla("select count(*)" + kosul);
    if (!say) return ic(std::move(say).hata());
    say->bagla(1, firma).bagla(2, desen);
    auto a = say->adim();
    if (!a) return ic(std::move(a).hata());
    const std::int64_t toplam = *a ? say->tam(0) : 0;

    json::Json kayitlar = json::Json::array();
    std::vector<HamTakvimSatiri> sayfa;
    std::int64_t atla = 0;
    // A page number whose offset leaves 64 bits gives an empty page.
    if (!__builtin_mul_overflow(s.sayfa - 1, s.boyut, &atla)) {
        // The key columns follow the chosen column as tie-breakers. Without them rows with equal
        // values could change places between requests and appear on two pages or on none. A
        // direction other than "azalan" means ascending.
        const std::string sql = fmt::format(
            "select firma, tur, donem, son_gun, durum{} order by {} {}, firma, tur, donem limit ?3 offset ?4", kosul,
            siralama_kolonu(s.sirala), s.yon == "azalan" ? "desc" : "asc");
        auto k = b->hazirla(sql);
        if (!k) return ic(std::move(k).hata());
        k->bagla(1, firma).bagla(2, desen).bagla(3, s.boyut).bagla(4, atla);
        for (;;) {
            auto r = takvim_satiri_oku(*k);
            if (!r) return ic(std::move(r).hata());
            if (!*r) break;
            sayfa.push_back(std::move(**r));
        }
    }
    auto tatiller = tatilleri_oku(*b);
    if (!tatiller) return ic(std::move(tatiller).hata());
    // Built once and used for all rows of the page. The holiday list in the reply is complete,
    // regardless of the filter and page.
    const auto harita = kontrol::takvim::tatil_haritasi(*tatiller);
    for (const auto& r : sayfa) kayitlar.push_back(kontrol::takvim::takvim_degerlendir(r, harita, p->bugun));
    json::Json tatil_listesi = json::Json::array();
    for (const auto& t : *tatiller) tatil_listesi.push_back({{"ad", t.ad}, {"tarih", t.tarih}, {"tur", t.tur}});
    return json::Json{{"boyut", s.boyut},
                      {"kayitlar", std::move(kayitlar)},
                      {"sayfa", s.sayfa},
                      {"tatiller", std::move(tatil_listesi)},
                      {"toplam", toplam}};
}

}  // namespace tolva::kontrol_uclari

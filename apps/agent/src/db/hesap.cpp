/*
 * Reads, searches and imports the chart of accounts, in which a firm's rows lie over the shared
 * ones. hesap_gosterimleri turns the two tables into one in-memory plan, passing stored codes
 * through the domain parser, and hesap_nesli gives a number to compare when deciding whether an
 * earlier plan still holds. hesap_plani_yukle and hesap_gosterimi_yaz are the writers.
 */
#include "db/hesap.hpp"

#include <fmt/format.h>

#include "db/db.hpp"
#include "db/firma.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::db {

Sonuc<domain::HesapPlani, std::string> hesap_gosterimleri(Baglanti& b, std::string_view firma) {
    domain::HesapPlani plan;

    auto gosterim = b.hazirla("select metin from hesap_gosterim");
    if (!gosterim) return hata(std::move(gosterim).hata());
    auto gosterimler_okundu = gosterim->satirlar([&] {
        auto kod = domain::hesap::hesap_kaydi_olustur(gosterim->metin(0));
        // "999" is the account that belge_kalem rows carry while they wait to be taught one, so it
        // gets no display text.
        if (!kod || !kod->gosterim || kod->kod == "999") return;
        // Copied out first because the next statement moves the record this key belongs to.
        std::string anahtar = kod->kod;
        plan.gosterimler.insert_or_assign(std::move(anahtar), std::move(kod).deger());
    });
    if (!gosterimler_okundu) return hata(std::move(gosterimler_okundu).hata());

    // The shared chart ('' sorts first) is read before the firm's rows that replace it.
    auto hesaplar = b.hazirla("select kod, ad, metin from hesap where firma = ?1 or firma = '' order by firma asc");
    if (!hesaplar) return hata(std::move(hesaplar).hata());
    hesaplar->bagla(1, firma_kodu_duzelt(firma));
    auto okundu = hesaplar->satirlar([&] {
        auto kod = domain::hesap::kod_ayristir(hesaplar->metin(0));
        if (!kod) return;
        domain::HesapKaydi kayit{*kod, unicode::kirp(hesaplar->metin(1))};
        if (const std::string metin = hesaplar->metin(2); !metin.empty()) {
            // The display text counts only if it parses to the row's own code: text for 760 on a
            // row for 770 is ignored, and the account keeps its plain code.
            if (auto yazilan = domain::hesap::hesap_kaydi_olustur(metin); yazilan && yazilan->kod == kod->kod)
                kayit.hesap = std::move(yazilan).deger();
        }
        // The later row replaces the whole entry, name and display text alike, so the result
        // depends on the query's order.
        plan.hesaplar.insert_or_assign(kod->kod, std::move(kayit));
    });
    if (!okundu) return hata(std::move(okundu).hata());
    return plan;
}

Sonuc<std::int64_t, std::string> hesap_nesli(Baglanti& b) {
    return tek_sayi_sorgula(b, "select nesil from hesap_nesli where tek = 1");
}

Sonuc<std::int64_t, std::string> hesap_sayisi(Baglanti& b) { return tek_sayi_sorgula(b, "select count(*) from hesap"); }

Sonuc<std::vector<std::pair<std::string, std::string>>, std::string> hesap_ara(Baglanti& b, std::string_view firma,
                                                                              std::string_view arama,
                                                                              std::int64_t sinir) {
    // Rows are not merged here: a code present in both the shared chart and the firm's comes back
    // twice. A blank search gives the pattern "%%", and SQLite treats a negative limit as no
    // limit.
    auto k = b.hazirla(
        "select case when metin <> '' then metin else kod end, ad from hesap "
        "where (firma = ?1 or firma = '') and lower(kod || ' ' || metin || ' ' || ad) like ?2 "
        "order by kod limit ?3");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, firma_kodu_duzelt(firma)).bagla(2, fmt::format("%{}%", unicode::kucuk(arama))).bagla(3, sinir);
    std::vector<std::pair<std::string, std::string>> satirlar;
    auto okundu = k->satirlar([&] {
        satirlar.emplace_back(k->metin(0), k->metin(1));
    });
    if (!okundu) return hata(std::move(okundu).hata());
    return satirlar;
}

DbSonuc hesap_gosterimi_yaz(Baglanti& b, const domain::HesapKodu& kod) {
    if (!kod.gosterim) return Tamam{};
    auto k = b.hazirla(
        "insert into hesap_gosterim (kod, metin, guncelleme) values (?1, ?2, ?3) "
        "on conflict(kod) do update set metin = excluded.metin, guncelleme = excluded.guncelleme");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, kod.kod).bagla(2, *kod.gosterim).bagla(3, zaman::simdi_rfc3339());
    return k->calistir();
}

HesapYuklemesi hesap_plani_yukle(Baglanti& b, std::string_view firma,
                                 const std::vector<std::vector<std::string>>& satirlar) {
    HesapYuklemesi sonuc;
    const std::string firma_kodu = firma_kodu_duzelt(firma);
    // Prepared once for the whole import; if that fails, no error is returned, but every row ends
    // up counted as skipped.
    auto k = b.hazirla(
        "insert into hesap (firma, kod, ad, metin) values (?1, ?2, ?3, ?4) "
        "on conflict(firma, kod) do update set ad = excluded.ad, metin = excluded.metin");
    for (const auto& satir : satirlar) {
        // The size is tested first, so satir[0] and satir[1] are read only when they exist.
        if (satir.size() < 2 || domain::hesap::kod_normalle(satir[0]).empty()) {
            ++sonuc.atlanan;
            continue;
        }
        auto hesap = domain::hesap::hesap_kaydi_olustur(satir[0]);
        if (!hesap || !k) {
            ++sonuc.atlanan;
            continue;
        }
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
        // must come before bagla.
        k->sifirla();
        k->bagla(1, firma_kodu)
            .bagla(2, hesap->kod)
            .bagla(3, unicode::kirp(satir[1]))
            .bagla(4, hesap->gosterim.value_or(std::string()));
        // Inserts and overwrites both count as written: a code listed twice adds 2, and the later
        // name stays. Three good rows and one with a single cell give 3 written, 1 skipped.
        if (k->calistir())
            ++sonuc.yazilan;
        else
            ++sonuc.atlanan;
    }
    gunluk_ekle(b, "plan", fmt::format("{} hesap yüklendi, {} atlandı", sonuc.yazilan, sonuc.atlanan));
    return sonuc;
}

}  // namespace tolva::db

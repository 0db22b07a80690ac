/*
 * Runs the document, learned-item and history queries on a connection the caller supplies, and
 * adds rows to the corrections table. A call prepares its statement, binds values by number, steps
 * through the rows and copies columns into owned strings and integers, so results stay usable
 * after the statement is gone. A failed prepare or step ends the call with the store's error text.
 * Local helpers hold the repeated shapes: one text value, a list of id, file and status, and the
 * rows of one document. They read columns by position, so each select list must keep the order its
 * reader expects.
 */
#include "db/belge_sorgu.hpp"

#include <fmt/format.h>

#include "tolva/ortak/unicode.hpp"

namespace tolva::db {

namespace {

// The first column of the one row a statement on ?1 = id yields, as text; none without a row.
Sonuc<std::optional<std::string>, std::string> tek_metin(Baglanti& b, const char* sql, std::string_view belge_id) {
    auto k = b.hazirla(sql);
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id);
    auto satir = k->adim();
    if (!satir) return hata(std::move(satir).hata());
    if (!*satir) return std::optional<std::string>{};
    // Two levels of absence stay apart: no row gives an empty optional, while a stored empty text
    // gives an optional holding "". A caller can thus tell an unknown document from one without a
    // firm.
    return std::optional<std::string>{k->metin(0)};
}

}  // namespace

Sonuc<std::optional<std::string>, std::string> belge_dosyasi_oku(Baglanti& b, std::string_view belge_id) {
    return tek_metin(b, "select dosya from belge where id = ?1", belge_id);
}

Sonuc<std::optional<std::string>, std::string> dosyanin_belgesi(Baglanti& b, std::string_view dosya) {
    // Without an order by, SQLite decides which id comes back when several documents share the
    // file.
    return tek_metin(b, "select id from belge where dosya = ?1 limit 1", dosya);
}

Sonuc<std::optional<std::string>, std::string> belge_ozeti_oku(Baglanti& b, std::string_view belge_id) {
    return tek_metin(b, "select ozet from belge where id = ?1", belge_id);
}

Sonuc<std::optional<std::string>, std::string> belge_dosya_adi_oku(Baglanti& b, std::string_view belge_id) {
    return tek_metin(b, "select dosya_adi from belge where id = ?1", belge_id);
}

// The text is returned as stored, not checked against the known states; durum_coz turns it into a
// BelgeDurumu and gives none for an unknown name.
Sonuc<std::optional<std::string>, std::string> belge_durum_metni(Baglanti& b, std::string_view belge_id) {
    return tek_metin(b, "select durum from belge where id = ?1", belge_id);
}

Sonuc<std::optional<std::string>, std::string> belge_firmasi_bul(Baglanti& b, std::string_view belge_id) {
    return tek_metin(b, "select firma from belge where id = ?1", belge_id);
}

Sonuc<std::vector<std::pair<std::string, std::string>>, std::string> belge_kalem_listesi(Baglanti& b,
                                                                                        std::string_view belge_id) {
    auto k = b.hazirla("select kalem, hesap from belge_kalem where belge_id = ?1 order by kalem");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id);
    std::vector<std::pair<std::string, std::string>> kalemler;
    auto okundu = k->satirlar([&] {
        kalemler.emplace_back(k->metin(0), k->metin(1));
    });
    // Checked before the list is returned: if stepping fails halfway, the rows gathered so far are
    // dropped and the caller gets the error, never a partial list.
    if (!okundu) return hata(std::move(okundu).hata());
    return kalemler;
}

namespace {

// Expects a statement already bound whose columns are id, dosya, durum in that order. All three
// are text, so a swapped select list would still compile and fill the wrong fields.
Sonuc<std::vector<YenidenOkunacak>, std::string> okunacaklar(Komut& k) {
    std::vector<YenidenOkunacak> satirlar;
    auto okundu = k.satirlar([&] { satirlar.push_back({k.metin(0), k.metin(1), k.metin(2)}); });
    if (!okundu) return hata(std::move(okundu).hata());
    return satirlar;
}

}  // namespace

Sonuc<std::optional<YenidenOkunacak>, std::string> icerigin_belgesi(Baglanti& b, std::string_view ozet_hash) {
    auto k = b.hazirla("select id, dosya, durum from belge where ozet_hash = ?1");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, ozet_hash);
    auto satirlar = okunacaklar(*k);
    if (!satirlar) return hata(std::move(satirlar).hata());
    if (satirlar->empty()) return std::optional<YenidenOkunacak>{};
    return std::optional<YenidenOkunacak>{std::move(satirlar->front())};
}

Sonuc<std::vector<YenidenOkunacak>, std::string> belgeleri_sirala(Baglanti& b, const std::optional<std::string>& firma) {
    // One statement serves both cases: a null ?1 makes the first test true for every row. An empty
    // string is not null, so it selects only the documents stored with firma ''.
    auto k = b.hazirla("select id, dosya, durum from belge where (?1 is null or firma = ?1) order by olusturma, id");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, firma);
    return okunacaklar(*k);
}

// Expects the stored name of a state, as durum_adi gives it. Text that matches no row yields an
// empty list, not an error.
Sonuc<std::vector<YenidenOkunacak>, std::string> durumdaki_belgeler(Baglanti& b, std::string_view durum) {
    auto k = b.hazirla("select id, dosya, durum from belge where durum = ?1 order by olusturma, id");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, durum);
    return okunacaklar(*k);
}

Sonuc<std::vector<AlanDegeri>, std::string> alan_degerleri(Baglanti& b, std::string_view alan) {
    // Only these fixed names ever reach the statement text.
    const char* kolon = nullptr;
    // kolon ends up pointing at one of the literals, never into the caller's text.
    for (const char* ad : {"durum", "tur", "firma"})
        if (alan == ad) kolon = ad;
    if (!kolon) return hata(std::string("alan desteklenmiyor"));
    // A column name cannot be a bound parameter, so it is formatted in. For "tur" the text
    // becomes: select tur, count(*) as adet from belge group by tur order by adet desc, tur.
    auto k = b.hazirla(
        fmt::format("select {0}, count(*) as adet from belge group by {0} order by adet desc, {0}", kolon));
    if (!k) return hata(std::move(k).hata());
    std::vector<AlanDegeri> degerler;
    auto okundu = k->satirlar([&] {
        degerler.push_back({k->metin(0), k->tam(1)});
    });
    if (!okundu) return hata(std::move(okundu).hata());
    return degerler;
}

Sonuc<KalemListesi, std::string> kalem_listele(Baglanti& b, const KalemFiltresi& filtre) {
    std::string rakamlar;
    // Gathers the digits from anywhere in the search text. A search for "12 AB 3" gives the
    // account pattern "123%", while the item pattern keeps the whole text in lower case.
    for (char c : filtre.arama)
        if (c >= '0' && c <= '9') rakamlar.push_back(c);
    // With 0 the shared condition is true for every row, and the two patterns no longer matter.
    const std::int64_t aranir = filtre.arama.empty() ? 0 : 1;
    const std::string metin_kalibi = fmt::format("%{}%", unicode::kucuk(filtre.arama));
    // Without digits the pattern would be a bare "%", which matches any account and would let
    // every row through the "or". The placeholder has no wildcard, so a search such as "kira" is
    // decided by the item text.
    const std::string hesap_kalibi = rakamlar.empty() ? std::string("#yok#") : rakamlar + "%";
    constexpr const char* kosul = "(?1 = 0 or lower(kalem) like ?2 or hesap like ?3)";

    KalemListesi liste;
    // Counts with the same condition as the page but without its limit: with 120 matches and a
    // limit of 50, toplam is 120 while kayitlar holds at most 50. Both statements must keep
    // sharing kosul and its first three parameters, or the total stops describing the list.
    auto say = b.hazirla(fmt::format("select count(*) from kalem where {}", kosul));
    if (!say) return hata(std::move(say).hata());
    say->bagla(1, aranir).bagla(2, metin_kalibi).bagla(3, hesap_kalibi);
    auto satir = say->adim();
    if (!satir) return hata(std::move(satir).hata());
    if (*satir) liste.toplam = say->tam(0);

    // An unknown sort name falls back to the use count without an error, unlike the refusal in
    // alan_degerleri. Only literals reach the statement text.
    const char* kolon = "sayi";
    if (filtre.sirala && (*filtre.sirala == "kalem" || *filtre.sirala == "hesap"))
        kolon = *filtre.sirala == "kalem" ? "kalem" : "hesap";
    // The second key is ascending whichever direction is chosen. It gives items with equal counts
    // a fixed order, so they do not shift between one page and the next.
    auto sayfa = b.hazirla(fmt::format(
        "select kalem, hesap, sayi from kalem where {} order by {} {}, kalem asc limit ?4 offset ?5", kosul, kolon,
        filtre.artan ? "asc" : "desc"));
    if (!sayfa) return hata(std::move(sayfa).hata());
    sayfa->bagla(1, aranir).bagla(2, metin_kalibi).bagla(3, hesap_kalibi).bagla(4, filtre.limit).bagla(5, filtre.ofset);
    auto okundu = sayfa->satirlar([&] {
        liste.kayitlar.push_back({sayfa->metin(0), sayfa->metin(1), sayfa->tam(2)});
    });
    if (!okundu) return hata(std::move(okundu).hata());
    return liste;
}

namespace {

// The rows of a select over one document, each made by `satir` from the statement.
template <class T, class F>
Sonuc<std::vector<T>, std::string> belge_satirlari(Baglanti& b, std::string_view sql, std::string_view belge_id,
                                                   F satir) {
    auto k = b.hazirla(sql);
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id);
    std::vector<T> satirlar;
    // satir is called while the statement stands on a row and must copy what it needs, because the
    // next step replaces the column values.
    auto okundu = k->satirlar([&] { satirlar.push_back(satir(*k)); });
    if (!okundu) return hata(std::move(okundu).hata());
    return satirlar;
}

}  // namespace

Sonuc<std::vector<DurumGecmisiSatiri>, std::string> durum_gecmisi_oku(Baglanti& b, std::string_view belge_id) {
    return belge_satirlari<DurumGecmisiSatiri>(
        b, "select zaman, kim, islem, eski, yeni, neden from durum_gecmisi where belge_id = ?1 order by id", belge_id,
        [](const Komut& k) {
            return DurumGecmisiSatiri{k.metin(0), k.metin(1), k.metin(2), k.metin(3), k.metin(4), k.metin(5)};
        });
}

Sonuc<std::vector<DuzeltmeSatiri>, std::string> duzeltmeleri_oku(Baglanti& b, std::string_view belge_id) {
    // Ordering by id also settles rows written within the same second, whose zaman texts are
    // equal.
    return belge_satirlari<DuzeltmeSatiri>(
        b, "select zaman, kim, alan, eski, yeni, neden from duzeltme where belge_id = ?1 order by id", belge_id,
        [](const Komut& k) {
            return DuzeltmeSatiri{k.metin(0), k.metin(1), k.metin(2), k.metin(3), k.metin(4), k.metin(5)};
        });
}

Sonuc<std::vector<AktarimSatiri>, std::string> aktarimlari_oku(Baglanti& b, std::string_view belge_id) {
    return belge_satirlari<AktarimSatiri>(
        b,
        "select hedef, birim, referans, zaman, kim, geri_alindi, coalesce(geri_alma_zaman, ''), "
        "coalesce(geri_alma_neden, '') from aktarim where belge_id = ?1 order by id",
        belge_id, [](const Komut& k) {
            // The flag is read as text, so "0" gives false and "1" gives true. The two columns
            // after it pass through coalesce, so a transfer that was not taken back has empty
            // texts there.
            return AktarimSatiri{k.metin(0), k.metin(1), k.metin(2), k.metin(3), k.metin(4),
                                 k.metin(5) != "0", k.metin(6), k.metin(7)};
        });
}

// A single insert with no transaction of its own. A caller that needs the correction row and the
// change it records to stand or fall together runs both inside one Islem.
DbSonuc duzeltme_ekle(Baglanti& b, std::string_view belge_id, std::string_view kim, std::string_view alan,
                      std::string_view eski, std::string_view yeni, std::string_view neden) {
    // The time is computed in the statement and takes no parameter, so the numbering skips it: ?2
    // fills kim, the third column.
    auto k = b.hazirla(
        "insert into duzeltme (belge_id, zaman, kim, alan, eski, yeni, neden) "
        "values (?1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), ?2, ?3, ?4, ?5, ?6)");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id).bagla(2, kim).bagla(3, alan).bagla(4, eski).bagla(5, yeni).bagla(6, neden);
    return k->calistir();
}

}  // namespace tolva::db

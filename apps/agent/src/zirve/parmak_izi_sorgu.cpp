/*
 * Builds a picture of the watched Zirve tables from SQL Server's catalogue: columns, triggers and
 * unique indexes. sema_goruntusu_al drives the work over one connection, sending its statements
 * through salt_okunur_calistir and reading cells with tamsayi_sutunu and metin_sutunu. Trigger
 * bodies are reduced to a digest by tanim_ozeti, so that a change of spacing, letter case or
 * comments does not look like a change of schema. The first failed statement or unusable integer
 * ends the run, and what was collected so far is dropped.
 */
#include "zirve/parmak_izi_sorgu.hpp"

#include <fmt/format.h>

#include "tolva/ortak/ozet.hpp"
#include "tolva/ortak/unicode.hpp"
#include "zirve/baglanti.hpp"
#include "zirve/kapi.hpp"

namespace tolva::zirve_parmak_izi::sorgu {
namespace {

using zirve::SqlDeger;
using zirve::SqlTuru;
using zirve_yaz::HataTuru;
using zirve_yaz::sql_hatasi;

constexpr std::string_view kDbAdi = "SELECT DB_NAME()";
// OBJECT_ID with type 'U' finds user tables only, so a view of the same name counts as absent.
constexpr std::string_view kTabloVar = "SELECT CAST(CASE WHEN OBJECT_ID(@P1, 'U') IS NULL THEN 0 ELSE 1 END AS int)";
// The casts are needed because tamsayi_sutunu refuses anything but int, while sys.columns keeps
// these values as smallint, tinyint and bit. The reading loop takes columns by position, so a
// change to the select list must be matched there.
constexpr std::string_view kKolonlar =
    "SELECT c.name, TYPE_NAME(c.user_type_id), CAST(c.max_length AS int), CAST(c.precision AS int), CAST(c.scale "
    "AS int), CAST(c.is_nullable AS int) FROM sys.columns c WHERE c.object_id = OBJECT_ID(@P1, 'U') ORDER BY "
    "c.name";
// OBJECT_DEFINITION gives NULL for an encrypted trigger, which is why modify_date is read as well.
// The event list is built as ",INSERT,UPDATE" and STUFF cuts its first character; the inner ORDER
// BY keeps that text the same from run to run.
constexpr std::string_view kTetikler =
    "SELECT tr.name, CAST(tr.is_disabled AS int), CAST(tr.is_instead_of_trigger AS int), "
    "OBJECT_DEFINITION(tr.object_id), CONVERT(varchar(23), tr.modify_date, 121), STUFF((SELECT ',' + te.type_desc "
    "FROM sys.trigger_events te WHERE te.object_id = tr.object_id ORDER BY te.type_desc FOR XML PATH('')), 1, 1, "
    "'') FROM sys.triggers tr WHERE tr.parent_id = OBJECT_ID(@P1, 'U') ORDER BY tr.name";
// Only unique indexes are read, with their key columns in key order, so keys (a,b) and (b,a) give
// different texts. Included columns are left out.
constexpr std::string_view kIndeksler =
    "SELECT i.name, CAST(i.is_primary_key AS int), CAST(i.is_disabled AS int), STUFF((SELECT ',' + c.name FROM "
    "sys.index_columns ic JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id WHERE "
    "ic.object_id = i.object_id AND ic.index_id = i.index_id AND ic.is_included_column = 0 ORDER BY "
    "ic.key_ordinal FOR XML PATH('')), 1, 1, '') FROM sys.indexes i WHERE i.object_id = OBJECT_ID(@P1, 'U') AND "
    "i.is_unique = 1 AND i.name IS NOT NULL ORDER BY i.name";

// Every occurrence, left to right, without overlaps.
std::string degistir(std::string_view s, std::string_view eski, std::string_view yeni) {
    std::string r;
    std::size_t bas = 0;
    // The search resumes after the whole match: replacing "aa" by "b" in "aaa" gives "ba". `eski`
    // must not be empty, or find would match at `bas` again and the loop would not end.
    for (std::size_t i; (i = s.find(eski, bas)) != std::string_view::npos; bas = i + eski.size()) {
        r.append(s.substr(bas, i - bas));
        r.append(yeni);
    }
    r.append(s.substr(bas));
    return r;
}

bool isaret_mi(char c) {
    return c == '(' || c == ')' || c == ',' || c == ';' || c == '=' || c == '<' || c == '>' || c == '+' || c == '*' ||
           c == '/';
}

// A code piece (already lower-cased, comments and brackets out) in its compared form.
std::string kod_parcasini_duzenle(std::string_view parca) {
    // The phrases below start and end with a space, so the padding lets them match at either edge
    // of the piece too.
    std::string s = " " + hesap::bosluklari_daralt(parca) + " ";
    s = degistir(s, " with execute as caller ", " ");
    s = degistir(s, " after ", " for ");
    s = degistir(s, "dbo.", "");
    s = hesap::bosluklari_daralt(s);
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A space is dropped when it touches one of the signs on either side: "insert into t ( a ,
        // b )" becomes "insert into t(a,b)". Spaces between two words stay.
        if (s[i] == ' ' && ((i > 0 && isaret_mi(s[i - 1])) || (i + 1 < s.size() && isaret_mi(s[i + 1])))) continue;
        r += s[i];
    }
    return r;
}

// One code point lower-cased by the general mapping, appended.
void kucuk_ekle(std::string& hedef, std::string_view karakter) {
    if (karakter.size() == 1) {
        // Single bytes are handled here without the Unicode helper, so 'I' becomes 'i' and not the
        // Turkish dotless letter.
        const char c = karakter[0];
        hedef += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return;
    }
    hedef += unicode::kucuk(karakter);
}

std::string tanimi_normalle(std::string_view t) {
    std::string sonuc, kod;
    // Code gathered in `kod` is normalised and flushed before a literal is copied, which keeps the
    // output in source order and the literal out of the rewriting.
    auto kodu_kapat = [&] {
        sonuc += kod_parcasini_duzenle(kod);
        kod.clear();
    };
    std::size_t i = 0;
    while (i < t.size()) {
        const char c = t[i];
        // Literals are tested before comments, so "--" inside quotes stays text. In turn, a quote
        // inside a comment is skipped with the comment and opens no literal.
        if (c == '\'') {
            kodu_kapat();
            std::size_t son = i + 1;
            while (son < t.size()) {
                if (t[son] == '\'') {
                    // A doubled quote is an escaped one and does not end the literal: 'it''s' is
                    // copied whole. A literal that is not closed runs to the end of the text.
                    if (son + 1 < t.size() && t[son + 1] == '\'') {
                        son += 2;
                        continue;
                    }
                    ++son;
                    break;
                }
                ++son;
            }
            sonuc.append(t.substr(i, son - i));
            i = son;
        } else if (c == '-' && i + 1 < t.size() && t[i + 1] == '-') {
            // The comment leaves a space behind so that the words around it do not join. The scan
            // resumes at the line feed itself, which then enters `kod` as ordinary white space.
            kod += ' ';
            const std::size_t lf = t.find('\n', i + 2);
            i = lf == std::string_view::npos ? t.size() : lf;
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
            kod += ' ';
            const std::size_t kapanis = t.find("*/", i + 2);
            i = kapanis == std::string_view::npos ? t.size() : kapanis + 2;
        } else if (c == '[' || c == ']') {
            ++i;
        } else {
            const std::size_t bas = i;
            unicode::sonraki(t, i);
            kucuk_ekle(kod, t.substr(bas, i - bas));
        }
    }
    // The code after the last literal is still in the buffer and would be lost without this call.
    kodu_kapat();
    return unicode::kirp(sonuc);
}

}  // namespace

Sonuc<std::int32_t, ZirveYazmaHatasi> tamsayi_sutunu(const zirve::SqlSatiri& satir, std::size_t kolon) {
    if (kolon >= satir.size()) return hata(sql_hatasi(fmt::format("şema okunamadı: {}. sütun yok", kolon)));
    // The range check above must come before this access, and the type check below before `tam` is
    // read.
    const SqlDeger& d = satir[kolon];
    if (d.bos) return hata(sql_hatasi(fmt::format("şema satırında {}. sütun boş geldi", kolon)));
    if (d.tur != SqlTuru::Int)
        return hata(sql_hatasi(fmt::format("şema okunamadı: {}. sütun 32 bit tamsayı değil", kolon)));
    return static_cast<std::int32_t>(d.tam);
}

std::string metin_sutunu(const zirve::SqlSatiri& satir, std::size_t kolon) {
    // Unlike tamsayi_sutunu this does not fail, so a NULL event list or key list enters the
    // snapshot as "".
    if (kolon >= satir.size() || satir[kolon].bos || satir[kolon].tur != SqlTuru::Metin) return {};
    return unicode::kirp(satir[kolon].metin);
}

Sonuc<std::vector<zirve::SqlSatiri>, ZirveYazmaHatasi> salt_okunur_calistir(zirve::SqlBaglantisi& b,
                                                                           std::string_view sql,
                                                                           std::optional<std::string> parametre) {
    auto kapi = zirve::salt_okuma_kapisi(sql);
    if (!kapi) return hata(sql_hatasi(fmt::format("şema sorgusu salt okuma kapısından geçmedi: {}", kapi.hata())));
    // What runs is the text the guard handed back, not `sql` itself.
    auto y = parametre ? b.sorgu(*kapi, {SqlDeger::metin_(std::move(*parametre))}) : b.toplu(*kapi);
    if (!y) return hata(sql_hatasi(fmt::format("şema okunamadı: {}", y.hata().mesaj)));
    // No result set is not an error here; sema_goruntusu_al decides where a row is required.
    if (y->sonuclar.empty()) return std::vector<zirve::SqlSatiri>{};
    return std::move(y->sonuclar.front().satirlar);
}

std::string tanim_ozeti(const std::optional<std::string>& tanim, std::string_view degisme) {
    // The modification time stands in for the unreadable text, so altering an encrypted trigger
    // still changes its value.
    if (!tanim) return "sifreli-" + unicode::kirp(degisme);
    // "CREATE TRIGGER [dbo].[T]" and "create trigger t" normalise to the same text and so share a
    // digest.
    return ozet::sha256_onaltilik(tanimi_normalle(*tanim));
}

Sonuc<SemaGoruntusu, ZirveYazmaHatasi> sema_goruntusu_al(zirve::SqlFabrikasi& fabrika,
                                                         const zirve_yaz::YazmaAyarlari& ayarlar) {
    auto baglanti = zirve_yaz::mssql::baglan(fabrika, ayarlar);
    if (!baglanti) return hata(std::move(baglanti).hata());
    zirve::SqlBaglantisi& b = **baglanti;

    SemaGoruntusu g;
    auto ad = salt_okunur_calistir(b, kDbAdi, std::nullopt);
    if (!ad) return hata(std::move(ad).hata());
    if (ad->empty()) return hata(sql_hatasi("veritabanı adı okunamadı"));
    g.veritabani = metin_sutunu(ad->front(), 0);

    // With four watched tables the statement count is 1 + 4 x 4 = 17 at most; an absent table
    // costs one instead of four.
    for (std::string_view izlenen : kIzlenenTablolar) {
        const std::string p(izlenen);
        auto var = salt_okunur_calistir(b, kTabloVar, p);
        if (!var) return hata(std::move(var).hata());
        if (var->empty()) return hata(sql_hatasi("tablo varlık sorgusu satır döndürmedi"));
        auto deger = tamsayi_sutunu(var->front(), 0);
        if (!deger) return hata(std::move(deger).hata());
        if (*deger != 1) {
            g.tablolar.push_back(bos_tablo_goruntusu(izlenen));
            continue;
        }
        TabloGoruntusu t{p, true, {}, {}, {}};

        auto kolonlar = salt_okunur_calistir(b, kKolonlar, p);
        if (!kolonlar) return hata(std::move(kolonlar).hata());
        for (const auto& s : *kolonlar) {
            KolonGoruntusu k{metin_sutunu(s, 0), metin_sutunu(s, 1)};
            std::int32_t* hedefler[] = {&k.uzunluk, &k.kesinlik, &k.olcek};
            // Catalogue columns 2, 3 and 4 go to length, precision and scale in that order, so
            // `hedefler` must follow the select list.
            for (std::size_t i = 0; i < 3; ++i) {
                auto v = tamsayi_sutunu(s, i + 2);
                if (!v) return hata(std::move(v).hata());
                *hedefler[i] = *v;
            }
            auto bos = tamsayi_sutunu(s, 5);
            if (!bos) return hata(std::move(bos).hata());
            k.bos_olabilir = *bos == 1;
            t.kolonlar.push_back(std::move(k));
        }

        auto tetikler = salt_okunur_calistir(b, kTetikler, p);
        if (!tetikler) return hata(std::move(tetikler).hata());
        for (const auto& s : *tetikler) {
            auto kapali = tamsayi_sutunu(s, 1);
            if (!kapali) return hata(std::move(kapali).hata());
            auto yerine = tamsayi_sutunu(s, 2);
            if (!yerine) return hata(std::move(yerine).hata());
            std::optional<std::string> tanim;
            // Read directly because metin_sutunu would turn NULL into "", and an encrypted trigger
            // would then get the digest of an empty text instead of the "sifreli-" form.
            if (s.size() > 3 && !s[3].bos && s[3].tur == SqlTuru::Metin) tanim = s[3].metin;
            t.tetikler.push_back(TetikGoruntusu{metin_sutunu(s, 0), metin_sutunu(s, 5), *kapali == 1, *yerine == 1,
                                                tanim_ozeti(tanim, metin_sutunu(s, 4))});
        }

        auto indeksler = salt_okunur_calistir(b, kIndeksler, p);
        if (!indeksler) return hata(std::move(indeksler).hata());
        for (const auto& s : *indeksler) {
            auto birincil = tamsayi_sutunu(s, 1);
            if (!birincil) return hata(std::move(birincil).hata());
            auto kapali = tamsayi_sutunu(s, 2);
            if (!kapali) return hata(std::move(kapali).hata());
            t.indeksler.push_back(IndeksGoruntusu{metin_sutunu(s, 0), *birincil == 1, metin_sutunu(s, 3), *kapali == 1});
        }
        g.tablolar.push_back(std::move(t));
    }
    return hesap::goruntuyu_duzenle(g);
}

}  // namespace tolva::zirve_parmak_izi::sorgu

/*
 * Reduces a snapshot of a database schema to one SHA-256 fingerprint, and explains in Turkish what
 * changed when it no longer matches the approved one. Snapshots arrive as JSON through the
 * decoders, which stop at the first error, and goruntu_json writes them back. Hashing and
 * comparing both work on the copy made by goruntuyu_duzenle, so list order and letter case of
 * names do not count as changes. The fingerprint alone decides whether the schema is approved; the
 * item-by-item comparison runs only after a mismatch and serves to describe it.
 */
#include "zirve/parmak_izi.hpp"

#include <algorithm>
#include <climits>
#include <initializer_list>

#include <fmt/format.h>

#include "tolva/ortak/json.hpp"
#include "tolva/ortak/ozet.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::zirve_parmak_izi {
namespace {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

// The first field hashed. Changing it, or the fields and their order in parmak_izi_hesapla,
// changes every fingerprint, so stored approvals would stop matching even with an unchanged
// schema.
constexpr std::string_view kSurumEtiketi = "zirve-sema-v1";

// Field access of a record given as an object, or as an array of its values in field order.
class Alanlar {
public:
    Alanlar(const Json& j, std::initializer_list<const char*> adlar) : j_(j), adlar_(adlar) {}  // copied: the list's array is temporary

    // The shape check: an object, or an array of at least `zorunlu` and at most all values.
    Sonuc<void, std::string> denetle(const char* kayit, std::size_t zorunlu) const {
        // An object passes here whatever its keys are: a missing field is reported later by the
        // reader that asks for it, and an unknown key is ignored.
        if (j_.is_object()) return Tamam{};
        if (j_.is_array()) {
            // With five names and `zorunlu` 2, as for a table, arrays of 2 to 5 values pass, while
            // 1 or 6 values are refused.
            if (j_.size() < zorunlu || j_.size() > adlar_.size())
                return hata(fmt::format("invalid length {}, expected struct {} with {} elements", j_.size(), kayit,
                                        adlar_.size()));
            return Tamam{};
        }
        return hata(json::tur_hatasi(j_, fmt::format("struct {}", kayit)));
    }
    // `i` is a position in the name list given to the constructor, used directly for an array and
    // through the name for an object. Null means absent; a JSON null that is present gives a valid
    // pointer and then fails the type check of the reader.
    const Json* al(std::size_t i) const {
        if (j_.is_array()) return i < j_.size() ? &j_[i] : nullptr;
        auto it = j_.find(adlar_[i]);
        return it == j_.end() ? nullptr : &*it;
    }
    const char* ad(std::size_t i) const { return adlar_[i]; }

    Sonuc<std::string, std::string> metin(std::size_t i) const {
        const Json* v = al(i);
        if (!v) return hata(fmt::format("missing field `{}`", ad(i)));
        if (!v->is_string()) return hata(json::tur_hatasi(*v, "a string"));
        return v->get<std::string>();
    }
    Sonuc<bool, std::string> mantik(std::size_t i) const {
        const Json* v = al(i);
        if (!v) return hata(fmt::format("missing field `{}`", ad(i)));
        if (!v->is_boolean()) return hata(json::tur_hatasi(*v, "a boolean"));
        return v->get<bool>();
    }
    // The cast to 32 bits relies on the INT32_MIN and INT32_MAX bounds handed to the range check
    // before it.
    Sonuc<std::int32_t, std::string> tam(std::size_t i) const {
        const Json* v = al(i);
        if (!v) return hata(fmt::format("missing field `{}`", ad(i)));
        auto t = json::tam_aralikta(*v, INT32_MIN, INT32_MAX, "i32");
        if (!t) return hata(std::move(t).hata());
        return static_cast<std::int32_t>(*t);
    }
    // A list that defaults to empty when absent.
    template <class T, class F>
    Sonuc<std::vector<T>, std::string> liste(std::size_t i, F coz) const {
        std::vector<T> l;
        const Json* v = al(i);
        // Only an absent list becomes empty; an explicit null is refused as not being a sequence.
        // The first element that fails to decode fails the whole list.
        if (!v) return l;
        if (!v->is_array()) return hata(json::tur_hatasi(*v, "a sequence"));
        for (const auto& e : *v) {
            auto x = coz(e);
            if (!x) return hata(std::move(x).hata());
            l.push_back(std::move(x).deger());
        }
        return l;
    }

private:
    // A reference, not a copy: the JSON value must outlive this object. The decoders keep to that
    // by using it only as a local variable.
    const Json& j_;
    std::vector<const char*> adlar_;
};

// Evaluates `ifade` once, then either moves its value into `hedef` or returns its error from the
// enclosing function, which must therefore return a Sonuc with a text error. The do/while(0) makes
// it one statement, so that it stays whole under an unbraced `if`.
#define TOLVA_AL(hedef, ifade)                         \
    do {                                               \
        auto _s = (ifade);                             \
        if (!_s) return hata(std::move(_s).hata());    \
        hedef = std::move(_s).deger();                 \
    } while (0)

// Splits at ",", trims each piece, maps it, drops empty pieces.
template <class F>
std::vector<std::string> parcala(std::string_view metin, F donustur) {
    // "a, ,b" gives "a" and "b": the middle piece is empty after trimming and is dropped. Empty
    // text gives an empty list.
    std::vector<std::string> parcalar;
    std::size_t bas = 0;
    while (true) {
        const std::size_t v = metin.find(',', bas);
        // Without a further comma `v` is npos, which as a length makes substr take the rest of the
        // text.
        std::string p = donustur(unicode::kirp(metin.substr(bas, v == std::string_view::npos ? v : v - bas)));
        if (!p.empty()) parcalar.push_back(std::move(p));
        if (v == std::string_view::npos) break;
        bas = v + 1;
    }
    return parcalar;
}

// Joins with a bare comma, so after parcala the spacing of the input is gone: "a , b" becomes
// "a,b".
std::string birlestir(const std::vector<std::string>& l) {
    std::string s;
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (i) s += ',';
        s += l[i];
    }
    return s;
}

// ad_sirala falls back to the raw bytes, so only entries with exactly the same name compare equal;
// those keep their input order.
template <class T>
void ada_gore_sirala(std::vector<T>& l) {
    std::stable_sort(l.begin(), l.end(), [](const T& a, const T& b) { return hesap::ad_sirala(a.ad, b.ad); });
}

// Matches by the trimmed, lower-cased name and gives the first hit, or null. The pointer leads
// into `l`, so it is valid only while that vector lives and is not changed.
template <class T>
const T* ada_gore_bul(const std::vector<T>& l, std::string_view ad) {
    const std::string aranan = hesap::ad_kucult(ad);
    for (const auto& e : l)
        if (hesap::ad_kucult(e.ad) == aranan) return &e;
    return nullptr;
}

void tam_alan_ekle(std::string& m, std::int64_t v) { hesap::alan_ekle(m, std::to_string(v)); }

FarkMaddesi madde(FarkTuru tur, std::string nesne, std::string aciklama) {
    return FarkMaddesi{tur, std::move(nesne), std::move(aciklama)};
}

}  // namespace

// The enumerator's numeric value is the index, so the table must stay in the order of FarkTuru,
// and a new enumerator needs its text at the same position.
std::string_view fark_turu_metni(FarkTuru t) {
    static constexpr std::string_view kMetinler[] = {
        "veritabani_degisti", "tablo_eklendi",  "tablo_kalkti",          "kolon_eklendi",
        "kolon_kaldirildi",   "kolon_degisti",  "tetik_eklendi",         "tetik_kaldirildi",
        "tetik_govdesi_degisti", "tetik_durumu_degisti", "indeks_eklendi", "indeks_kaldirildi",
        "indeks_degisti",     "ayrinti_yok",
    };
    return kMetinler[static_cast<std::size_t>(t)];
}

nlohmann::json fark_json(const FarkMaddesi& f) {
    return {{"tur", std::string(fark_turu_metni(f.tur))}, {"nesne", f.nesne}, {"aciklama", f.aciklama}};
}

// Each alternative of the result has to carry a `canli_iz`. The explicit return type keeps the
// lambda from copying the string; the reference is valid as long as `s` is.
const std::string& canli_iz(const KarsilastirmaSonucu& s) {
    return std::visit([](const auto& x) -> const std::string& { return x.canli_iz; }, s);
}

// A table marked as not existing, with empty lists. onayli_ile_karsilastir uses it as the approved
// side for a live table that the approval does not list.
TabloGoruntusu bos_tablo_goruntusu(std::string_view ad) { return TabloGoruntusu{std::string(ad), false, {}, {}, {}}; }

// --- JSON -------------------------------------------------------------------------------

Sonuc<KolonGoruntusu, std::string> kolon_goruntusu_coz(const nlohmann::json& j) {
    // The order of these names is the order of values in the array form and the meaning of the
    // indices below, so a name can only be moved together with them. The same holds for the other
    // decoders.
    Alanlar a(j, {"ad", "tur", "uzunluk", "kesinlik", "olcek", "bos_olabilir"});
    if (auto s = a.denetle("KolonGoruntusu", 6); !s) return hata(std::move(s).hata());
    KolonGoruntusu k;
    TOLVA_AL(k.ad, a.metin(0));
    TOLVA_AL(k.tur, a.metin(1));
    TOLVA_AL(k.uzunluk, a.tam(2));
    TOLVA_AL(k.kesinlik, a.tam(3));
    TOLVA_AL(k.olcek, a.tam(4));
    TOLVA_AL(k.bos_olabilir, a.mantik(5));
    return k;
}

Sonuc<TetikGoruntusu, std::string> tetik_goruntusu_coz(const nlohmann::json& j) {
    Alanlar a(j, {"ad", "olaylar", "kapali", "instead_of", "tanim_ozeti"});
    if (auto s = a.denetle("TetikGoruntusu", 5); !s) return hata(std::move(s).hata());
    TetikGoruntusu t;
    TOLVA_AL(t.ad, a.metin(0));
    TOLVA_AL(t.olaylar, a.metin(1));
    TOLVA_AL(t.kapali, a.mantik(2));
    TOLVA_AL(t.instead_of, a.mantik(3));
    TOLVA_AL(t.tanim_ozeti, a.metin(4));
    return t;
}

Sonuc<IndeksGoruntusu, std::string> indeks_goruntusu_coz(const nlohmann::json& j) {
    Alanlar a(j, {"ad", "birincil", "kolonlar", "kapali"});
    if (auto s = a.denetle("IndeksGoruntusu", 4); !s) return hata(std::move(s).hata());
    IndeksGoruntusu i;
    TOLVA_AL(i.ad, a.metin(0));
    TOLVA_AL(i.birincil, a.mantik(1));
    TOLVA_AL(i.kolonlar, a.metin(2));
    TOLVA_AL(i.kapali, a.mantik(3));
    return i;
}

Sonuc<TabloGoruntusu, std::string> tablo_goruntusu_coz(const nlohmann::json& j) {
    Alanlar a(j, {"ad", "var", "kolonlar", "tetikler", "indeksler"});
    // Only `ad` and `var` are required; the three lists may be left out and are then empty.
    if (auto s = a.denetle("TabloGoruntusu", 2); !s) return hata(std::move(s).hata());
    TabloGoruntusu t;
    TOLVA_AL(t.ad, a.metin(0));
    TOLVA_AL(t.var, a.mantik(1));
    TOLVA_AL(t.kolonlar, a.liste<KolonGoruntusu>(2, kolon_goruntusu_coz));
    TOLVA_AL(t.tetikler, a.liste<TetikGoruntusu>(3, tetik_goruntusu_coz));
    TOLVA_AL(t.indeksler, a.liste<IndeksGoruntusu>(4, indeks_goruntusu_coz));
    return t;
}

Sonuc<SemaGoruntusu, std::string> sema_goruntusu_coz(const nlohmann::json& j) {
    Alanlar a(j, {"veritabani", "tablolar"});
    if (auto s = a.denetle("SemaGoruntusu", 2); !s) return hata(std::move(s).hata());
    SemaGoruntusu g;
    TOLVA_AL(g.veritabani, a.metin(0));
    // `liste` would turn an absent list into an empty one, so the required field is checked here.
    // This matters for the object form, since denetle has already refused an array of fewer than
    // two values.
    if (!a.al(1)) return hata(std::string("missing field `tablolar`"));
    TOLVA_AL(g.tablolar, a.liste<TabloGoruntusu>(1, tablo_goruntusu_coz));
    return g;
}

Sonuc<SemaGoruntusu, std::string> sema_goruntusu_metinden(std::string_view metin) {
    auto j = json::kati_oku(metin);
    if (!j) return hata(std::move(j).hata());
    return sema_goruntusu_coz(*j);
}

// Writes the snapshot as given, without sorting or trimming it. The ordered JSON type keeps the
// keys in the order written here, where the plain one would sort them by name.
std::string goruntu_json(const SemaGoruntusu& g) {
    OJson tablolar = OJson::array();
    for (const auto& t : g.tablolar) {
        OJson kolonlar = OJson::array(), tetikler = OJson::array(), indeksler = OJson::array();
        for (const auto& k : t.kolonlar)
            kolonlar.push_back(OJson{{"ad", k.ad},           {"tur", k.tur},     {"uzunluk", k.uzunluk},
                                     {"kesinlik", k.kesinlik}, {"olcek", k.olcek}, {"bos_olabilir", k.bos_olabilir}});
        for (const auto& r : t.tetikler)
            tetikler.push_back(OJson{{"ad", r.ad}, {"olaylar", r.olaylar}, {"kapali", r.kapali},
                                     {"instead_of", r.instead_of}, {"tanim_ozeti", r.tanim_ozeti}});
        for (const auto& i : t.indeksler)
            indeksler.push_back(
                OJson{{"ad", i.ad}, {"birincil", i.birincil}, {"kolonlar", i.kolonlar}, {"kapali", i.kapali}});
        tablolar.push_back(OJson{{"ad", t.ad}, {"var", t.var}, {"kolonlar", std::move(kolonlar)},
                                 {"tetikler", std::move(tetikler)}, {"indeksler", std::move(indeksler)}});
    }
    OJson j{{"veritabani", g.veritabani}, {"tablolar", std::move(tablolar)}};
    // Compact output. With `replace`, invalid UTF-8 in a name becomes the replacement character;
    // the default handler would throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace hesap {

// The key under which names count as the same: " Kod " and "KOD" both give "kod". Sorting, lookup
// and hashing all use it, so they agree on which names are equal.
std::string ad_kucult(std::string_view ad) { return unicode::kucuk(unicode::kirp(ad)); }

// The raw bytes break a tie, putting "KOD" before "Kod". Without that, two such names would stay
// in input order, and their other fields would enter the fingerprint in that order.
bool ad_sirala(std::string_view a, std::string_view b) {
    const std::string ka = ad_kucult(a), kb = ad_kucult(b);
    if (ka != kb) return ka < kb;
    return a < b;
}

// Collects a word until white space ends it, and puts a space before each word but the first: "  a
// \n b " gives "a b".
std::string bosluklari_daralt(std::string_view metin) {
    std::string sonuc, parca;
    auto bitir = [&] {
        if (parca.empty()) return;
        if (!sonuc.empty()) sonuc += ' ';
        sonuc += parca;
        parca.clear();
    };
    // `sonraki` moves `i` past one code point, so the bytes from `bas` to `i` are that character
    // and are copied unchanged.
    for (std::size_t i = 0; i < metin.size();) {
        const std::size_t bas = i;
        const char32_t c = unicode::sonraki(metin, i);
        if (unicode::bosluk_mu(c)) bitir();
        else parca.append(metin.substr(bas, i - bas));
    }
    // The last word has no white space after it to end it; without this call "a b" would give "a".
    bitir();
    return sonuc;
}

std::string ozet_onaltilik(std::string_view ozet) { return ozet::onaltilik(ozet); }

// "Kod" becomes "3:Kod" and the separator byte. The length, in bytes, keeps neighbouring fields
// apart whatever they contain: "ab","c" starts with "2:ab" but "a","bc" with "1:a", so the two
// cannot produce the same text.
void alan_ekle(std::string& metin, std::string_view deger) {
    metin += std::to_string(deger.size());
    metin += ':';
    metin += deger;
    metin += '\x1f';
}

void mantiksal_alan_ekle(std::string& metin, bool deger) { alan_ekle(metin, deger ? "1" : "0"); }

// Works on a copy and leaves the argument alone. Names keep their spelling for the messages; only
// the database name is trimmed, while events and index columns are rewritten.
SemaGoruntusu goruntuyu_duzenle(const SemaGoruntusu& g) {
    SemaGoruntusu d{unicode::kirp(g.veritabani), g.tablolar};
    for (auto& t : d.tablolar) {
        ada_gore_sirala(t.kolonlar);
        for (auto& r : t.tetikler) {
            // The order of a trigger's events carries no meaning, so they are upper-cased and
            // sorted: "update, DELETE" becomes "DELETE,UPDATE".
            auto olaylar = parcala(r.olaylar, [](std::string p) { return unicode::buyuk(p); });
            std::sort(olaylar.begin(), olaylar.end());
            r.olaylar = birlestir(olaylar);
        }
        ada_gore_sirala(t.tetikler);
        // Index columns are lower-cased but not sorted, because their order is part of the index:
        // "Kod, Ay" becomes "kod,ay" and stays different from "ay,kod".
        for (auto& i : t.indeksler) i.kolonlar = birlestir(parcala(i.kolonlar, [](std::string p) { return unicode::kucuk(p); }));
        ada_gore_sirala(t.indeksler);
    }
    ada_gore_sirala(d.tablolar);
    return d;
}

// Writes the ordered snapshot as one run of length-prefixed fields and hashes it. Each list is
// preceded by its size, so the end of one list cannot be mistaken for the start of the next.
std::string parmak_izi_hesapla(const SemaGoruntusu& girdi) {
    const SemaGoruntusu g = goruntuyu_duzenle(girdi);
    std::string m;
    alan_ekle(m, kSurumEtiketi);
    alan_ekle(m, ad_kucult(g.veritabani));
    tam_alan_ekle(m, static_cast<std::int64_t>(g.tablolar.size()));
    for (const auto& t : g.tablolar) {
        alan_ekle(m, ad_kucult(t.ad));
        // The lists below are hashed even when the table does not exist, although tablo_farklari
        // looks at none of them in that case.
        mantiksal_alan_ekle(m, t.var);
        tam_alan_ekle(m, static_cast<std::int64_t>(t.kolonlar.size()));
        for (const auto& k : t.kolonlar) {
            alan_ekle(m, ad_kucult(k.ad));
            alan_ekle(m, ad_kucult(k.tur));
            tam_alan_ekle(m, k.uzunluk);
            tam_alan_ekle(m, k.kesinlik);
            tam_alan_ekle(m, k.olcek);
            mantiksal_alan_ekle(m, k.bos_olabilir);
        }
        tam_alan_ekle(m, static_cast<std::int64_t>(t.tetikler.size()));
        for (const auto& r : t.tetikler) {
            alan_ekle(m, ad_kucult(r.ad));
            alan_ekle(m, r.olaylar);
            mantiksal_alan_ekle(m, r.kapali);
            mantiksal_alan_ekle(m, r.instead_of);
            // Taken as it stands, with no trimming or case change, so any difference in this text
            // counts as a changed trigger body.
            alan_ekle(m, r.tanim_ozeti);
        }
        tam_alan_ekle(m, static_cast<std::int64_t>(t.indeksler.size()));
        for (const auto& i : t.indeksler) {
            alan_ekle(m, ad_kucult(i.ad));
            mantiksal_alan_ekle(m, i.birincil);
            alan_ekle(m, i.kolonlar);
            mantiksal_alan_ekle(m, i.kapali);
        }
    }
    return ozet_onaltilik(ozet::sha256_ham(m));
}

const TabloGoruntusu* tablo_bul(const std::vector<TabloGoruntusu>& l, std::string_view ad) { return ada_gore_bul(l, ad); }
const KolonGoruntusu* kolon_bul(const std::vector<KolonGoruntusu>& l, std::string_view ad) { return ada_gore_bul(l, ad); }
const TetikGoruntusu* tetik_bul(const std::vector<TetikGoruntusu>& l, std::string_view ad) { return ada_gore_bul(l, ad); }
const IndeksGoruntusu* indeks_bul(const std::vector<IndeksGoruntusu>& l, std::string_view ad) {
    return ada_gore_bul(l, ad);
}

// For example "int (uzunluk 4, kesinlik 10, ölçek 0, boş olamaz)". The type keeps the spelling of
// the snapshot, although the comparison ignores its case.
std::string kolon_tanimi_yaz(const KolonGoruntusu& k) {
    return fmt::format("{} (uzunluk {}, kesinlik {}, ölçek {}, {})", k.tur, k.uzunluk, k.kesinlik, k.olcek,
                       k.bos_olabilir ? "boş olabilir" : "boş olamaz");
}

std::string tetik_tanimi_yaz(const TetikGoruntusu& t) {
    return fmt::format("{} {} ({})", t.instead_of ? "INSTEAD OF" : "AFTER", t.olaylar, t.kapali ? "devre dışı" : "etkin");
}

// An index that is not the primary key is worded as a unique one; the snapshot has no field to
// tell other kinds apart.
std::string indeks_tanimi_yaz(const IndeksGoruntusu& i) {
    return fmt::format("{} ({}; {})", i.birincil ? "birincil anahtar" : "tekil indeks", i.kolonlar,
                       i.kapali ? "devre dışı" : "etkin");
}

// Appends to `f` what changed from the approved table `a` to the live table `l`. Both must come
// from goruntuyu_duzenle: events and index columns are compared as plain text, so "UPDATE,DELETE"
// against "DELETE,UPDATE" would be reported as a change.
void tablo_farklari(const TabloGoruntusu& a, const TabloGoruntusu& l, std::vector<FarkMaddesi>& f) {
    const std::string& t = l.ad;
    // Existence is settled first, so a table that went away or appeared gives one item rather than
    // one for each column, trigger and index.
    if (a.var && !l.var) {
        f.push_back(madde(FarkTuru::TabloKalkti, t, fmt::format("{} tablosu artık yok", t)));
        return;
    }
    if (!a.var && l.var) {
        f.push_back(madde(FarkTuru::TabloEklendi, t, fmt::format("{} tablosu onay sırasında yoktu, şimdi var", t)));
        return;
    }
    // The two checks above leave only the case where the table is absent on both sides, which has
    // nothing to compare.
    if (!a.var) return;
    auto nesne = [&](const std::string& ad) { return fmt::format("{}.{}", t, ad); };

    // Walking the live columns finds the new and the changed ones. A renamed column has no partner
    // under its new name, so it appears as one added here and one removed in the next loop;
    // triggers and indexes behave the same way.
    for (const auto& k : l.kolonlar) {
        const KolonGoruntusu* o = kolon_bul(a.kolonlar, k.ad);
        if (!o)
            f.push_back(madde(FarkTuru::KolonEklendi, nesne(k.ad),
                              fmt::format("{} tablosuna yeni kolon eklenmiş: {} ({})", t, k.ad, kolon_tanimi_yaz(k))));
        else if (ad_kucult(o->tur) != ad_kucult(k.tur) || o->uzunluk != k.uzunluk || o->kesinlik != k.kesinlik ||
                 o->olcek != k.olcek || o->bos_olabilir != k.bos_olabilir)
            f.push_back(madde(FarkTuru::KolonDegisti, nesne(k.ad),
                              fmt::format("{} kolonunun tanımı değişmiş: {} yerine {}", nesne(k.ad),
                                          kolon_tanimi_yaz(*o), kolon_tanimi_yaz(k))));
    }
    // Columns that exist only on the approved side are invisible to the loop above and need this
    // second pass.
    for (const auto& o : a.kolonlar)
        if (!kolon_bul(l.kolonlar, o.ad))
            f.push_back(madde(FarkTuru::KolonKaldirildi, nesne(o.ad),
                              fmt::format("{} tablosundan kolon kaldırılmış: {} ({})", t, o.ad, kolon_tanimi_yaz(o))));

    for (const auto& r : l.tetikler) {
        const TetikGoruntusu* o = tetik_bul(a.tetikler, r.ad);
        if (!o) {
            f.push_back(madde(FarkTuru::TetikEklendi, nesne(r.ad),
                              fmt::format("{} tablosuna yeni tetikleyici eklenmiş: {}", t, r.ad)));
            continue;
        }
        // This check and the next are independent: a trigger whose body changed and which was also
        // disabled gives two items.
        if (o->tanim_ozeti != r.tanim_ozeti)
            f.push_back(madde(FarkTuru::TetikGovdesiDegisti, nesne(r.ad),
                              fmt::format("{} üzerindeki {} tetikleyicisinin gövdesi değişmiş", t, r.ad)));
        if (o->olaylar != r.olaylar || o->kapali != r.kapali || o->instead_of != r.instead_of)
            f.push_back(madde(FarkTuru::TetikDurumuDegisti, nesne(r.ad),
                              fmt::format("{} üzerindeki {} tetikleyicisinin durumu değişmiş: {} yerine {}", t, r.ad,
                                          tetik_tanimi_yaz(*o), tetik_tanimi_yaz(r))));
    }
    for (const auto& o : a.tetikler)
        if (!tetik_bul(l.tetikler, o.ad))
            f.push_back(madde(FarkTuru::TetikKaldirildi, nesne(o.ad),
                              fmt::format("{} tablosundan tetikleyici kaldırılmış: {}", t, o.ad)));

    for (const auto& i : l.indeksler) {
        const IndeksGoruntusu* o = indeks_bul(a.indeksler, i.ad);
        // The column list is compared with its order, so the same columns in another order count
        // as a changed index.
        if (!o)
            f.push_back(madde(FarkTuru::IndeksEklendi, nesne(i.ad),
                              fmt::format("{} tablosuna yeni {} eklenmiş: {}", t, indeks_tanimi_yaz(i), i.ad)));
        else if (o->birincil != i.birincil || o->kolonlar != i.kolonlar || o->kapali != i.kapali)
            f.push_back(madde(FarkTuru::IndeksDegisti, nesne(i.ad),
                              fmt::format("{} indeksi değişmiş: {} yerine {}", nesne(i.ad), indeks_tanimi_yaz(*o),
                                          indeks_tanimi_yaz(i))));
    }
    for (const auto& o : a.indeksler)
        if (!indeks_bul(l.indeksler, o.ad))
            f.push_back(madde(FarkTuru::IndeksKaldirildi, nesne(o.ad),
                              fmt::format("{} tablosundan {} kaldırılmış: {}", t, indeks_tanimi_yaz(o), o.ad)));
}

// Gives OnayYok without an approval, Onayli when the fingerprints are equal, and otherwise Degisti
// with at least one item. The live fingerprint is computed first because all three results carry
// it.
KarsilastirmaSonucu onayli_ile_karsilastir(const std::optional<OnayliSemaKaydi>& onayli, const SemaGoruntusu& canli) {
    std::string iz = parmak_izi_hesapla(canli);
    if (!onayli) return OnayYok{std::move(iz)};
    // The stored fingerprint is compared as it is, not computed again from the stored snapshot;
    // that snapshot is used only to describe a mismatch.
    if (onayli->iz == iz) return Onayli{std::move(iz)};

    const SemaGoruntusu a = goruntuyu_duzenle(onayli->goruntu);
    const SemaGoruntusu l = goruntuyu_duzenle(canli);
    std::vector<FarkMaddesi> f;
    if (ad_kucult(a.veritabani) != ad_kucult(l.veritabani))
        f.push_back(madde(FarkTuru::VeritabaniDegisti, l.veritabani,
                          fmt::format("Zirve veritabanı değişmiş: {} yerine {}", a.veritabani, l.veritabani)));
    for (const auto& lt : l.tablolar) {
        const TabloGoruntusu* at = tablo_bul(a.tablolar, lt.ad);
        tablo_farklari(at ? *at : bos_tablo_goruntusu(lt.ad), lt, f);
    }
    // Covers approved tables missing from the live list altogether; a table still listed but no
    // longer existing was handled by tablo_farklari. One that did not exist at approval either is
    // passed over.
    for (const auto& at : a.tablolar)
        if (at.var && !tablo_bul(l.tablolar, at.ad))
            f.push_back(madde(FarkTuru::TabloKalkti, at.ad, fmt::format("{} tablosu izlenen listeden çıkmış", at.ad)));
    // Reached when the fingerprint covers something the comparison skips. If a table approved as
    // absent leaves the list, the hashed table count drops from, say, 3 to 2, yet no loop above
    // reports it. The general item keeps the result from being an empty list of changes.
    if (f.empty())
        f.push_back(madde(FarkTuru::AyrintiYok, "",
                          "izlenen tablo listesi ya da yapı onaylı durumdan farklı; ayrıntı çıkarılamadı"));
    return Degisti{std::move(iz), onayli->iz, std::move(f)};
}

}  // namespace hesap

}  // namespace tolva::zirve_parmak_izi

/*
 * Reads a JSON value into a KontrolGirdisi and turns its free-text options into enum values. Each
 * record type has a table of Alan entries whose readers write straight into the fields of one
 * record, and kayit_oku walks that table for both the object and the array form. The first failure
 * stops the reading and travels up unchanged as a text. The fields tur, aciliyet and taslak_bicimi
 * are stored as given, so a bad word in them surfaces only when the matching _coz function is
 * called. The transaction limit is likewise a separate call, islem_sayisi_denetle, which girdi_oku
 * does not make.
 */
#include "tolva/masak/girdi.hpp"

#include <functional>
#include <limits>
#include <span>

#include <fmt/format.h>

#include "tolva/ortak/unicode.hpp"

namespace tolva::masak {

// The last enumerator leaves the switch and shares the final return, so each path yields a text
// and the switch needs no default branch.
std::string_view etiket(BildirimTuru t) {
    switch (t) {
        case BildirimTuru::SucGelirlerininAklanmasi: return "Suç Gelirlerinin Aklanması";
        case BildirimTuru::TerorizminFinansmani: return "Terörizmin Finansmanı";
        case BildirimTuru::KitleImhaSilahlarininYayilmasininFinansmani: break;
    }
    return "Kitle İmha Silahlarının Yayılmasının Finansmanı";
}

std::string_view etiket(BildirimAciliyeti a) {
    switch (a) {
        case BildirimAciliyeti::Normal: return "Normal";
        case BildirimAciliyeti::Ivedi: return "İvedi";
        case BildirimAciliyeti::CokIvedi: return "Çok İvedi";
        case BildirimAciliyeti::IslemininErtelenmesiTalepli: break;
    }
    return "İşlemin Ertelenmesi Talepli";
}

std::string_view etiket(BildirimKategorisi k) { return k == BildirimKategorisi::Ek ? "Ek" : "Yeni"; }

namespace girdi {
namespace {

using json::Json;
using Okundu = Sonuc<void, std::string>;

// One declared key of a record: its name, whether it must be given, and how its value is read
// into the record (the record starts with every default filled in).
struct Alan {
    const char* ad;
    bool zorunlu;
    // The reader holds a reference to its target field, so an Alan must not outlive the record it
    // was built for.
    std::function<Okundu(const Json&)> oku;
};

// A record given as an object (undeclared keys ignored; present values read first, then the
// first missing required key reported) or as an array of its values in declared order.
Okundu kayit_oku(const Json& d, std::string_view tur_adi, std::span<const Alan> alanlar) {
    if (d.is_object()) {
        // Values are read in declared order, not in the order of the input, so with two bad values
        // the error names the one declared first.
        for (const auto& a : alanlar) {
            const auto it = d.find(a.ad);
            if (it == d.end()) continue;
            if (auto s = a.oku(*it); !s) return s;
        }
        // This second pass runs only once the present values have been read, which makes a wrong
        // type win over a missing key.
        for (const auto& a : alanlar)
            if (a.zorunlu && !d.contains(a.ad)) return hata(fmt::format("missing field `{}`", a.ad));
        return Tamam{};
    }
    if (d.is_array()) {
        // Position i belongs to alanlar[i]. A short array is accepted as long as the entries left
        // out are optional: IslemKaydi needs three values, so two give "invalid length 2, expected
        // struct IslemKaydi with 6 elements".
        for (std::size_t i = 0; i < alanlar.size(); ++i) {
            if (i < d.size()) {
                if (auto s = alanlar[i].oku(d[i]); !s) return s;
            } else if (alanlar[i].zorunlu) {
                return hata(
                    fmt::format("invalid length {}, expected struct {} with {} elements", i, tur_adi, alanlar.size()));
            }
        }
        // Surplus array entries are an error, unlike undeclared object keys, and are reported only
        // after the declared positions were read without failure.
        if (d.size() > alanlar.size())
            return hata(fmt::format("invalid length {}, expected fewer elements in array", d.size()));
        return Tamam{};
    }
    return hata(json::tur_hatasi(d, fmt::format("struct {}", tur_adi)));
}

// The returned reader keeps a reference to `hedef`. It rejects null, so an optional key read this
// way may be left out but not given as null.
auto metin(std::string& hedef) {
    return [&hedef](const Json& d) -> Okundu {
        if (!d.is_string()) return hata(json::tur_hatasi(d, "a string"));
        hedef = d.get<std::string>();
        return Tamam{};
    };
}

auto secimli_metin(std::optional<std::string>& hedef) {
    return [&hedef](const Json& d) -> Okundu {
        // Null is a valid value here and clears the field; an empty string is kept as a present
        // text.
        if (d.is_null()) {
            hedef.reset();
            return Tamam{};
        }
        if (!d.is_string()) return hata(json::tur_hatasi(d, "a string"));
        hedef = d.get<std::string>();
        return Tamam{};
    };
}

auto mantik(bool& hedef) {
    return [&hedef](const Json& d) -> Okundu {
        if (!d.is_boolean()) return hata(json::tur_hatasi(d, "a boolean"));
        hedef = d.get<bool>();
        return Tamam{};
    };
}

auto tutar(Kurus& hedef) {
    return [&hedef](const Json& d) -> Okundu {
        // The whole range of Kurus is accepted, zero and negative amounts included. Those are
        // filtered later by dogrula, which reports them as a finding instead of failing the whole
        // input.
        auto t = json::tam_aralikta(d, std::numeric_limits<Kurus>::min(), std::numeric_limits<Kurus>::max(), "i64");
        if (!t) return hata(std::move(t).hata());
        hedef = *t;
        return Tamam{};
    };
}

// A list whose every entry is read by `oge` into a fresh value.
template <class T, class Oku>
auto liste(std::vector<T>& hedef, Oku oge) {
    // `oge` is captured by value because it is a parameter of the enclosing call and is gone by
    // the time the reader runs; `hedef` is a field and stays a reference.
    return [&hedef, oge](const Json& d) -> Okundu {
        if (!d.is_array()) return hata(json::tur_hatasi(d, "a sequence"));
        // The entries are collected aside and moved in at the end, so a failing entry leaves
        // `hedef` as it was.
        std::vector<T> okunan;
        okunan.reserve(d.size());
        for (const auto& e : d) {
            T deger{};
            if (auto s = oge(deger, e); !s) return s;
            okunan.push_back(std::move(deger));
        }
        hedef = std::move(okunan);
        return Tamam{};
    };
}

// Gives the text reader the two-argument shape that liste calls for its entries: target first,
// JSON value second.
Okundu metin_ogesi(std::string& hedef, const Json& d) { return metin(hedef)(d); }

Okundu indeks_ogesi(std::uint64_t& hedef, const Json& d) {
    // The unsigned test comes first because is_number_integer also holds for unsigned values. What
    // reaches the second test is a signed number such as -1, and a fraction falls through to the
    // type error.
    if (d.is_number_unsigned()) {
        hedef = d.get<std::uint64_t>();
        return Tamam{};
    }
    if (d.is_number_integer())
        return hata(fmt::format("invalid value: integer `{}`, expected u64", d.get<std::int64_t>()));
    return hata(json::tur_hatasi(d, "u64"));
}

// One of the two texts, or an object with that text as its only key (and a null value).
auto kisi_turu(KisiTuru& hedef) {
    return [&hedef](const Json& d) -> Okundu {
        std::string ad;
        if (d.is_string()) {
            ad = d.get<std::string>();
        } else if (d.is_object()) {
            // The object form is {"gercek": null}. The size test must come first, since begin() on
            // an empty object has no key to read.
            if (d.size() != 1) return hata(std::string("invalid value: map, expected map with a single key"));
            ad = d.begin().key();
            if (!d.begin().value().is_null()) return hata(json::tur_hatasi(d.begin().value(), "unit variant"));
        } else {
            return hata(json::tur_hatasi(d, "string or map"));
        }
        // The comparison is exact, with no trimming or lower-casing, in contrast to the _coz
        // functions.
        if (ad == "gercek") {
            hedef = KisiTuru::Gercek;
        } else if (ad == "tuzel") {
            hedef = KisiTuru::Tuzel;
        } else {
            return hata(fmt::format("unknown variant `{}`, expected `gercek` or `tuzel`", ad));
        }
        return Tamam{};
    };
}

// The table is built anew for each record because its readers are tied to the fields of this `m`.
Okundu musteri_oku(MusteriKaydi& m, const Json& d) {
    const Alan alanlar[] = {
        {"ad", true, metin(m.ad)},
        {"vkn_tckn", true, metin(m.vkn_tckn)},
        {"tur", true, kisi_turu(m.tur)},
        {"kimlik_dogrulandi", false, mantik(m.kimlik_dogrulandi)},
        {"gercek_faydalanici_bilgisi", false, secimli_metin(m.gercek_faydalanici_bilgisi)},
        {"risk_notlari", false, liste(m.risk_notlari, metin_ogesi)},
    };
    return kayit_oku(d, "MusteriKaydi", alanlar);
}

Okundu islem_oku(IslemKaydi& i, const Json& d) {
    const Alan alanlar[] = {
        {"tarih", true, metin(i.tarih)},
        {"tutar_kurus", true, tutar(i.tutar_kurus)},
        {"para_birimi", true, metin(i.para_birimi)},
        {"nakit_mi", false, mantik(i.nakit_mi)},
        {"karsi_taraf", false, secimli_metin(i.karsi_taraf)},
        {"aciklama", false, metin(i.aciklama)},
    };
    return kayit_oku(d, "IslemKaydi", alanlar);
}

// No key is required, so {} and [] both succeed and leave the defaults in place. Such a record
// still counts as given, while null does not.
Okundu yukumlu_oku(YukumluGirdisi& y, const Json& d) {
    const Alan alanlar[] = {
        {"ad_unvan", false, metin(y.ad_unvan)},
        {"kimlik_no", false, metin(y.kimlik_no)},
        {"temsilci_ad_soyad", false, secimli_metin(y.temsilci_ad_soyad)},
        {"temsilci_kimlik_no", false, secimli_metin(y.temsilci_kimlik_no)},
    };
    return kayit_oku(d, "YukumluGirdisi", alanlar);
}

// Shared normalisation of the option words, so that " JSON " and "json" compare equal.
std::string kirp_kucult(const std::string& s) { return unicode::kucuk(unicode::kirp(s)); }

}  // namespace

Sonuc<KontrolGirdisi, std::string> girdi_oku(const Json& govde) {
    // The readers below write into this object through references, so it must exist before the
    // table and stay in place until kayit_oku returns.
    KontrolGirdisi g;
    const Alan alanlar[] = {
        {"musteri", true, [&g](const Json& d) { return musteri_oku(g.musteri, d); }},
        {"islemler", false, liste(g.islemler, islem_oku)},
        {"yukumlu", false,
         [&g](const Json& d) -> Okundu {
             if (d.is_null()) {
                 g.yukumlu.reset();
                 return Tamam{};
             }
             // Read into a local first, so that g.yukumlu is set only by a record that was read
             // completely.
             YukumluGirdisi y;
             if (auto s = yukumlu_oku(y, d); !s) return s;
             g.yukumlu = std::move(y);
             return Tamam{};
         }},
        {"secilen_islem_indeksleri", false, liste(g.secilen_islem_indeksleri, indeks_ogesi)},
        {"yukumlu_referans_no", false, secimli_metin(g.yukumlu_referans_no)},
        {"onceki_referans_no", false, secimli_metin(g.onceki_referans_no)},
        {"tur", false, secimli_metin(g.tur)},
        {"aciliyet", false, secimli_metin(g.aciliyet)},
        {"suphe_kategorileri", false, liste(g.suphe_kategorileri, metin_ogesi)},
        {"aciklama", false, metin(g.aciklama)},
        {"taslak_bicimi", false, secimli_metin(g.taslak_bicimi)},
        {"indir", false, mantik(g.indir)},
    };
    if (auto s = kayit_oku(govde, "KontrolGirdisi", alanlar); !s) return hata(std::move(s).hata());
    return g;
}

Sonuc<void, std::string> islem_sayisi_denetle(const KontrolGirdisi& g) {
    // The limit is inclusive: exactly kEnFazlaIslem transactions still pass.
    if (g.islemler.size() > kEnFazlaIslem) return hata(fmt::format("en fazla {} işlem kontrol edilir", kEnFazlaIslem));
    return Tamam{};
}

Sonuc<TaslakBicimi, std::string> taslak_bicimi_coz(const std::optional<std::string>& metin) {
    if (!metin) return TaslakBicimi::Markdown;
    const std::string m = kirp_kucult(*metin);
    // Blank text means the same as no text, and both give Markdown. The error below shows the
    // trimmed, lower-cased word rather than the raw input.
    if (m.empty() || m == "markdown" || m == "md") return TaslakBicimi::Markdown;
    if (m == "json") return TaslakBicimi::Json;
    return hata(fmt::format("taslak biçimi markdown veya json olmalı: {}", m));
}

Sonuc<std::optional<BildirimTuru>, std::string> tur_coz(const std::optional<std::string>& metin) {
    using T = BildirimTuru;
    // Two kinds of "no value" are kept apart: an empty optional inside a successful result means
    // no type was chosen, while a failed result means the word was not recognised.
    if (!metin) return std::optional<T>{};
    const std::string m = kirp_kucult(*metin);
    if (m.empty()) return std::optional<T>{};
    if (m == "aklama") return std::optional<T>(T::SucGelirlerininAklanmasi);
    if (m == "terorizm") return std::optional<T>(T::TerorizminFinansmani);
    if (m == "kitle-imha") return std::optional<T>(T::KitleImhaSilahlarininYayilmasininFinansmani);
    return hata(fmt::format("tur aklama, terorizm veya kitle-imha olmalı: {}", m));
}

Sonuc<std::optional<BildirimAciliyeti>, std::string> aciliyet_coz(const std::optional<std::string>& metin) {
    using A = BildirimAciliyeti;
    if (!metin) return std::optional<A>{};
    const std::string m = kirp_kucult(*metin);
    // As in tur_coz, absent and blank both succeed with an empty optional, which leaves the
    // default to the caller.
    if (m.empty()) return std::optional<A>{};
    if (m == "normal") return std::optional<A>(A::Normal);
    if (m == "ivedi") return std::optional<A>(A::Ivedi);
    if (m == "cok-ivedi") return std::optional<A>(A::CokIvedi);
    if (m == "erteleme") return std::optional<A>(A::IslemininErtelenmesiTalepli);
    return hata(fmt::format("aciliyet normal, ivedi, cok-ivedi veya erteleme olmalı: {}", m));
}

BildirimKategorisi kategori(const KontrolGirdisi& g) {
    // Any previous reference that is not blank makes this a supplement; its format is not examined
    // here.
    if (g.onceki_referans_no && !unicode::kirp(*g.onceki_referans_no).empty()) return BildirimKategorisi::Ek;
    return BildirimKategorisi::Yeni;
}

}  // namespace girdi
}  // namespace tolva::masak

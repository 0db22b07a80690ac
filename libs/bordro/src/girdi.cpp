/*
 * Turns the JSON body of a payroll voucher request into the request records, checking shape, types
 * and integer ranges while amounts and accounts stay texts. The readers nest as the records do:
 * the request reader calls the branch and person readers through the array helper, and the person
 * reader does the same for deductions and cost centres. The first failure ends the whole read and
 * its message is passed up unchanged, so the order in which members are read decides which of
 * several errors is reported.
 */
#include "tolva/bordro/girdi.hpp"

#include <limits>

#include "tolva/kontrol/girdi_metni.hpp"
#include "tolva/ortak/json.hpp"

namespace tolva::bordro {

using namespace mahsup;
using nlohmann::json;

namespace {

using Hata_ = std::string;

// Evaluates the expression once, returns its error from the enclosing function or moves its value
// into the target. The do/while makes it a single statement, which the brace-less if/else over the
// amount fields relies on. It can be used just in functions whose result accepts the same error
// type.
#define TOLVA_OKU(hedef, ifade)                            \
    do {                                                   \
        auto _s = (ifade);                                 \
        if (!_s) return hata(std::move(_s).hata());        \
        hedef = std::move(*_s);                            \
    } while (0)

// Null means that the key is absent; a key holding JSON null gives a valid pointer, which is how
// callers tell the two apart. The pointer refers into `j` and lives no longer than it.
const json* alan(const json& j, const char* ad) {
    const auto it = j.find(ad);
    return it == j.end() ? nullptr : &*it;
}

// Absent: the default; null or any other type is a type error.
Sonuc<std::string, Hata_> metin(const json& j, const char* ad, std::string varsayilan) {
    const json* a = alan(j, ad);
    if (!a) return varsayilan;
    if (!a->is_string()) return hata(tolva::json::tur_hatasi(*a, "a string"));
    return a->get<std::string>();
}

Sonuc<std::string, Hata_> zorunlu_metin(const json& j, const char* ad) { return tolva::json::metin_alani(j, ad); }

Sonuc<std::optional<std::string>, Hata_> bos_olabilir_metin(const json& j, const char* ad) {
    return tolva::json::secimli_metin(j, ad);
}

Sonuc<std::int64_t, Hata_> tam(const json& j, const char* ad, std::optional<std::int64_t> varsayilan,
                               std::int64_t en_az, std::int64_t en_cok, const char* tur) {
    const json* a = alan(j, ad);
    // A default is returned as it is, without the range check, so it has to lie within the
    // caller's bounds itself.
    if (!a) {
        if (varsayilan) return *varsayilan;
        return hata("missing field `" + std::string(ad) + "`");
    }
    return tolva::json::tam_aralikta(*a, en_az, en_cok, tur);
}

constexpr std::int64_t kI64Az = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kI64Cok = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kU32Cok = std::numeric_limits<std::uint32_t>::max();

// An array member (absent: empty; null is a type error), each element read by `oku`.
template <class T, class F>
Sonuc<std::vector<T>, Hata_> dizi(const json& j, const char* ad, F oku) {
    std::vector<T> sonuc;
    const json* a = alan(j, ad);
    if (!a) return sonuc;
    if (!a->is_array()) return hata(tolva::json::tur_hatasi(*a, "a sequence"));
    sonuc.reserve(a->size());
    // One bad element refuses the whole array; no partial list is returned.
    for (const auto& e : *a) {
        auto t = oku(e);
        if (!t) return hata(std::move(t).hata());
        sonuc.push_back(std::move(*t));
    }
    return sonuc;
}

Sonuc<SubeGirdisi, Hata_> sube_oku(const json& j) {
    if (!j.is_object()) return hata(tolva::json::tur_hatasi(j, "a map"));
    SubeGirdisi s;
    std::int64_t no;
    // The range check comes before the cast, so the narrowing to 32 bits cannot change the number.
    TOLVA_OKU(no, tam(j, "no", std::nullopt, 0, kU32Cok, "u32"));
    s.no = static_cast<std::uint32_t>(no);
    TOLVA_OKU(s.ad, metin(j, "ad", ""));
    return s;
}

Sonuc<KesintiGirdisi, Hata_> kesinti_oku(const json& j) {
    if (!j.is_object()) return hata(tolva::json::tur_hatasi(j, "a map"));
    KesintiGirdisi k;
    TOLVA_OKU(k.ad, zorunlu_metin(j, "ad"));
    TOLVA_OKU(k.hesap, metin(j, "hesap", ""));
    TOLVA_OKU(k.tutar, zorunlu_metin(j, "tutar"));
    return k;
}

Sonuc<GiderYeriGirdisi, Hata_> gider_yeri_oku(const json& j) {
    if (!j.is_object()) return hata(tolva::json::tur_hatasi(j, "a map"));
    GiderYeriGirdisi y;
    TOLVA_OKU(y.tur, zorunlu_metin(j, "tur"));
    TOLVA_OKU(y.etiket, metin(j, "etiket", ""));
    TOLVA_OKU(y.gun, tam(j, "gun", std::nullopt, kI64Az, kI64Cok, "i64"));
    // `hesaplar` may be left out, which leaves the three accounts blank, but an explicit null is
    // not an object and is refused.
    if (const json* h = alan(j, "hesaplar")) {
        if (!h->is_object()) return hata(tolva::json::tur_hatasi(*h, "a map"));
        TOLVA_OKU(y.hesaplar.brut, metin(*h, "brut", ""));
        TOLVA_OKU(y.hesaplar.sgk_isveren, metin(*h, "sgk_isveren", ""));
        TOLVA_OKU(y.hesaplar.issizlik_isveren, metin(*h, "issizlik_isveren", ""));
    }
    return y;
}

Sonuc<PersonelGirdisi, Hata_> personel_oku(const json& j) {
    if (!j.is_object()) return hata(tolva::json::tur_hatasi(j, "a map"));
    PersonelGirdisi p;
    TOLVA_OKU(p.personel_no, zorunlu_metin(j, "personel_no"));
    TOLVA_OKU(p.ad_soyad, metin(j, "ad_soyad", ""));
    std::int64_t sube;
    TOLVA_OKU(sube, tam(j, "sube_no", std::nullopt, 0, kU32Cok, "u32"));
    p.sube_no = static_cast<std::uint32_t>(sube);
    TOLVA_OKU(p.kanun, metin(j, "kanun", ""));
    // A missing card, or a missing slot in it, leaves blank texts here; whether an account is
    // needed is decided when a line is booked to it.
    if (const json* k = alan(j, "kart")) {
        if (!k->is_object()) return hata(tolva::json::tur_hatasi(*k, "a map"));
        for (std::size_t i = 0; i < kKartAnahtarlari.size(); ++i)
            TOLVA_OKU(p.kart.hesaplar[i], metin(*k, kKartAnahtarlari[i], ""));
    }
    for (const auto& t : kTutarAlanlari) {
        // Gross and net must be given; the other eleven amounts fall back to the zero text, so
        // they still go through the same amount parser later.
        const bool zorunlu = std::string_view(t.anahtar) == "brut" || std::string_view(t.anahtar) == "net";
        if (zorunlu) TOLVA_OKU(p.*t.uye, zorunlu_metin(j, t.anahtar));
        else TOLVA_OKU(p.*t.uye, metin(j, t.anahtar, kontrol::girdi::varsayilan_sifir()));
    }
    TOLVA_OKU(p.kesintiler, dizi<KesintiGirdisi>(j, "kesintiler", kesinti_oku));
    // Day counts take the full 64-bit range here, negative ones included; the person checks of the
    // voucher builder judge them.
    TOLVA_OKU(p.arge_gunu, tam(j, "arge_gunu", 0, kI64Az, kI64Cok, "i64"));
    TOLVA_OKU(p.prim_gunu, tam(j, "prim_gunu", 0, kI64Az, kI64Cok, "i64"));
    TOLVA_OKU(p.gider_yerleri, dizi<GiderYeriGirdisi>(j, "gider_yerleri", gider_yeri_oku));
    // Null counts as absent here, unlike for `kart`. An object, even an empty one, sets the
    // optional, with blank texts for the accounts it lacks.
    if (const json* t = alan(j, "tesvik_hesaplari"); t && !t->is_null()) {
        if (!t->is_object()) return hata(tolva::json::tur_hatasi(*t, "a map"));
        TesvikHesaplariGirdisi th;
        TOLVA_OKU(th.gv_teknokent, metin(*t, "gv_teknokent", ""));
        TOLVA_OKU(th.gv_diger, metin(*t, "gv_diger", ""));
        TOLVA_OKU(th.dv_teknokent, metin(*t, "dv_teknokent", ""));
        TOLVA_OKU(th.dv_diger, metin(*t, "dv_diger", ""));
        TOLVA_OKU(th.sgk_teknokent, metin(*t, "sgk_teknokent", ""));
        TOLVA_OKU(th.sgk_diger, metin(*t, "sgk_diger", ""));
        p.tesvik_hesaplari = std::move(th);
    }
    return p;
}

}  // namespace

Sonuc<MahsupGirdisi, std::string> mahsup_girdisi_oku(const json& j) {
    if (!j.is_object()) return hata(tolva::json::tur_hatasi(j, "a map"));
    MahsupGirdisi g;
    std::int64_t t;
    // `t` is reused for the three numbers, each read with the bounds of its target type so that
    // the cast after it loses nothing.
    TOLVA_OKU(t, tam(j, "yil", std::nullopt, std::numeric_limits<std::int32_t>::min(),
                     std::numeric_limits<std::int32_t>::max(), "i32"));
    g.yil = static_cast<std::int32_t>(t);
    // A month of 0 or 13 passes this step; it is refused when the month's name is looked up.
    TOLVA_OKU(t, tam(j, "ay", std::nullopt, 0, kU32Cok, "u32"));
    g.ay = static_cast<std::uint32_t>(t);
    TOLVA_OKU(t, tam(j, "belge_turu", 8, 0, 255, "u8"));
    g.belge_turu = static_cast<std::uint8_t>(t);
    TOLVA_OKU(g.subeler, dizi<SubeGirdisi>(j, "subeler", sube_oku));
    // The rounding accounts come as a pair: once the object is there, leaving out either account
    // is an error.
    if (const json* k = alan(j, "kusurat"); k && !k->is_null()) {
        if (!k->is_object()) return hata(tolva::json::tur_hatasi(*k, "a map"));
        KusuratGirdisi ku;
        TOLVA_OKU(ku.gelir_679, zorunlu_metin(*k, "gelir_679"));
        TOLVA_OKU(ku.gider_689, zorunlu_metin(*k, "gider_689"));
        g.kusurat = std::move(ku);
    }
    TOLVA_OKU(g.satir_aciklamasi, bos_olabilir_metin(j, "satir_aciklamasi"));
    TOLVA_OKU(g.bicim, bos_olabilir_metin(j, "bicim"));
    TOLVA_OKU(g.personeller, dizi<PersonelGirdisi>(j, "personeller", personel_oku));
    return g;
}

}  // namespace tolva::bordro

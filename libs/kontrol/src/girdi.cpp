/*
 * Turns parsed JSON into the input records of the checks and writes two of them, the sales list
 * and the payroll input, back as JSON text. Each object is opened through Kayit, whose accessors
 * look up a key and check its type; lists and nested records go through the templates, which call
 * one reader per element. The first failure ends the whole read and its text travels up unchanged,
 * so no partly filled record comes out. Amounts and dates stay plain text here, so a wrong one
 * passes this stage. The writers use the same keys as the readers, so their output can be read
 * back.
 */
#include "tolva/kontrol/girdi.hpp"

#include <limits>

#include "sonuc_al.hpp"

namespace tolva::kontrol::girdi {
namespace {

using json::Json;
using Hatali = std::string;

// One record's members. Every accessor fails on a wrong type; `ad` must be a listed key.
class Kayit {
public:
    // The constructor is private, so this check for an object comes before every key lookup. The
    // result points into `deger`, which must outlive it; a temporary JSON value would leave the
    // pointer dangling.
    static Sonuc<Kayit, Hatali> ac(const Json& deger, const char* tur_adi) {
        if (!deger.is_object()) return hata(json::tur_hatasi(deger, std::string("struct ") + tur_adi));
        return Kayit(deger);
    }

    // A missing key gives nullptr, while a key holding JSON null gives a pointer to a null node.
    // The accessors build on this difference to decide between default, none and type error.
    const Json* bul(const char* ad) const {
        const auto it = n_->find(ad);
        return it == n_->end() ? nullptr : &*it;
    }

    // A required text: a missing key fails with a message naming it, and a null fails as a wrong
    // type. An empty string is accepted.
    Sonuc<std::string, Hatali> metin(const char* ad) const {
        const Json* d = bul(ad);
        if (!d) return hata("missing field `" + std::string(ad) + "`");
        return metin_degeri(*d);
    }
    // The default replaces a missing key only. With "0" as default for `kdv`, {} gives "0" but
    // {"kdv": null} is a type error.
    Sonuc<std::string, Hatali> metin(const char* ad, std::string varsayilan) const {
        const Json* d = bul(ad);
        if (!d) return varsayilan;
        return metin_degeri(*d);
    }
    // Missing and null both become none; an empty string stays a present value, so callers can
    // tell the two apart.
    Sonuc<std::optional<std::string>, Hatali> secimli_metin(const char* ad) const {
        const Json* d = bul(ad);
        if (!d || d->is_null()) return std::optional<std::string>{};
        auto m = metin_degeri(*d);
        if (!m) return hata(std::move(m).hata());
        return std::optional<std::string>(std::move(m).deger());
    }
    // Takes JSON true and false only: 1 or "true" is a type error, not converted.
    Sonuc<bool, Hatali> mantik(const char* ad, bool varsayilan) const {
        const Json* d = bul(ad);
        if (!d) return varsayilan;
        if (!d->is_boolean()) return hata(json::tur_hatasi(*d, "a boolean"));
        return d->get<bool>();
    }
    // Callers pass the limits of the type they store into, so the static_cast after a successful
    // read cannot change the value. `tur` names that type for the error text.
    Sonuc<std::int64_t, Hatali> tam(const char* ad, std::int64_t en_az, std::int64_t en_cok, const char* tur) const {
        const Json* d = bul(ad);
        if (!d) return hata("missing field `" + std::string(ad) + "`");
        return json::tam_aralikta(*d, en_az, en_cok, tur);
    }
    // The lower limit is fixed at 0 because the callers store the result in unsigned types;
    // missing and null give none.
    Sonuc<std::optional<std::int64_t>, Hatali> secimli_tam(const char* ad, std::int64_t en_cok, const char* tur) const {
        const Json* d = bul(ad);
        if (!d || d->is_null()) return std::optional<std::int64_t>{};
        auto t = json::tam_aralikta(*d, 0, en_cok, tur);
        if (!t) return hata(std::move(t).hata());
        return std::optional<std::int64_t>(*t);
    }

private:
    explicit Kayit(const Json& n) : n_(&n) {}
    // Shared by the text accessors, so a wrong type gives the same message for required, defaulted
    // and optional fields.
    static Sonuc<std::string, Hatali> metin_degeri(const Json& d) {
        if (!d.is_string()) return hata(json::tur_hatasi(d, "a string"));
        return d.get<std::string>();
    }
    // Borrowed, not owned, and not null, since the constructor takes a reference.
    const Json* n_;
};

// Reads the elements in order and keeps that order. One bad element discards the whole list, and
// its error is returned without the element's index. Null is not an array and fails; an empty
// array gives an empty list.
template <class T, class F>
Sonuc<std::vector<T>, Hatali> dizi_oku(const Json& d, F&& oku) {
    if (!d.is_array()) return hata(json::tur_hatasi(d, "a sequence"));
    std::vector<T> v;
    v.reserve(d.size());
    for (const auto& e : d) {
        auto t = oku(e);
        if (!t) return hata(std::move(t).hata());
        v.push_back(std::move(t).deger());
    }
    return v;
}

// A list member that defaults to empty when missing (null is a type error).
template <class T, class F>
Sonuc<std::vector<T>, Hatali> liste_alani(const Kayit& k, const char* ad, F&& oku) {
    const Json* d = k.bul(ad);
    if (!d) return std::vector<T>{};
    return dizi_oku<T>(*d, oku);
}

// All three members are required. The amounts are kept as text, so "abc" as `matrah` is accepted
// here.
Sonuc<KdvSatiriGirdisi, Hatali> kdv_satiri_oku(const Json& d) {
    auto k = Kayit::ac(d, "KdvSatiriGirdisi");
    if (!k) return hata(std::move(k).hata());
    KdvSatiriGirdisi g;
    // The full 64-bit range means that only the integer type is checked: a negative or very large
    // rate passes.
    TOLVA_KONTROL_AL(g.yuzde, k->tam("yuzde", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), "i64"));
    TOLVA_KONTROL_AL(g.matrah, k->metin("matrah"));
    TOLVA_KONTROL_AL(g.kdv, k->metin("kdv"));
    return g;
}

// Members are read in the order written, so with several bad fields the message is about the first
// in this order, not the first in the JSON. The number, date, base, total and payable amount are
// required; the other members have a default or may be none.
Sonuc<SatisGirdisi, Hatali> satis_oku(const Json& d) {
    auto k = Kayit::ac(d, "SatisGirdisi");
    if (!k) return hata(std::move(k).hata());
    SatisGirdisi g;
    TOLVA_KONTROL_AL(g.fatura_no, k->metin("fatura_no"));
    TOLVA_KONTROL_AL(g.tarih, k->metin("tarih"));
    TOLVA_KONTROL_AL(g.alici_vkn, k->metin("alici_vkn", ""));
    TOLVA_KONTROL_AL(g.alici_ulke, k->metin("alici_ulke", varsayilan_ulke()));
    TOLVA_KONTROL_AL(g.tipi, k->metin("tipi", varsayilan_tip()));
    TOLVA_KONTROL_AL(g.matrah, k->metin("matrah"));
    // An invoice without this key gets an empty list of VAT lines, but one with null here is
    // refused.
    TOLVA_KONTROL_AL(g.kdv_satirlari, liste_alani<KdvSatiriGirdisi>(*k, "kdv_satirlari", kdv_satiri_oku));
    TOLVA_KONTROL_AL(g.kdv, k->metin("kdv", varsayilan_sifir()));
    TOLVA_KONTROL_AL(g.toplam, k->metin("toplam"));
    TOLVA_KONTROL_AL(g.tevkifat, k->metin("tevkifat", varsayilan_sifir()));
    // One variable serves both optional numbers. Each read overwrites it, with none when the key
    // is missing, so the first value cannot leak into the second field.
    std::optional<std::int64_t> t;
    TOLVA_KONTROL_AL(t, k->secimli_tam("tevkifat_ubl_kodu", 65535, "u16"));
    // The cast is lossless because the read above refused values over 65535; with none the member
    // keeps its initial value.
    if (t) g.tevkifat_ubl_kodu = static_cast<std::uint16_t>(*t);
    TOLVA_KONTROL_AL(t, k->secimli_tam("tevkifat_pay_ondalik", 255, "u8"));
    if (t) g.tevkifat_pay_ondalik = static_cast<std::uint8_t>(*t);
    TOLVA_KONTROL_AL(g.odenecek, k->metin("odenecek"));
    TOLVA_KONTROL_AL(g.istisna_kodu, k->secimli_metin("istisna_kodu"));
    TOLVA_KONTROL_AL(g.iptal, k->mantik("iptal", false));
    TOLVA_KONTROL_AL(g.kaynak, k->metin("kaynak", varsayilan_kaynak()));
    return g;
}

// Only `tc` and `brut` are required. A missing tax or exemption reads as "0", so it cannot be told
// from a zero that was sent.
Sonuc<BordroKisiGirdisi, Hatali> bordro_kisi_oku(const Json& d) {
    auto k = Kayit::ac(d, "BordroKisiGirdisi");
    if (!k) return hata(std::move(k).hata());
    BordroKisiGirdisi g;
    TOLVA_KONTROL_AL(g.tc, k->metin("tc"));
    TOLVA_KONTROL_AL(g.asgari_ucretli, k->mantik("asgari_ucretli", false));
    TOLVA_KONTROL_AL(g.huzur_hakki, k->mantik("huzur_hakki", false));
    TOLVA_KONTROL_AL(g.brut, k->metin("brut"));
    TOLVA_KONTROL_AL(g.gelir_vergisi, k->metin("gelir_vergisi", varsayilan_sifir()));
    TOLVA_KONTROL_AL(g.asgari_ucret_istisnasi, k->metin("asgari_ucret_istisnasi", varsayilan_sifir()));
    TOLVA_KONTROL_AL(g.damga, k->metin("damga", varsayilan_sifir()));
    TOLVA_KONTROL_AL(g.damga_istisnasi, k->metin("damga_istisnasi", varsayilan_sifir()));
    return g;
}

// Only the code is required; a line with just {"kod": "011"} reads as zero gross and zero
// deduction.
Sonuc<OzetSatirGirdisi, Hatali> ozet_satiri_oku(const Json& d) {
    auto k = Kayit::ac(d, "OzetSatirGirdisi");
    if (!k) return hata(std::move(k).hata());
    OzetSatirGirdisi g;
    TOLVA_KONTROL_AL(g.kod, k->metin("kod"));
    TOLVA_KONTROL_AL(g.gayrisafi, k->metin("gayrisafi", varsayilan_sifir()));
    TOLVA_KONTROL_AL(g.kesinti, k->metin("kesinti", varsayilan_sifir()));
    return g;
}

// Nothing is required, so {} gives a summary with no lines and "0" totals. That differs from a
// missing or null `ozet`, which muhsgk_girdisi_oku keeps as none.
Sonuc<OzetGirdisi, Hatali> ozet_oku(const Json& d) {
    auto k = Kayit::ac(d, "OzetGirdisi");
    if (!k) return hata(std::move(k).hata());
    OzetGirdisi g;
    TOLVA_KONTROL_AL(g.satirlar, liste_alani<OzetSatirGirdisi>(*k, "satirlar", ozet_satiri_oku));
    TOLVA_KONTROL_AL(g.toplam_gayrisafi_17g, k->metin("toplam_gayrisafi_17g", varsayilan_sifir()));
    TOLVA_KONTROL_AL(g.toplam_kesinti_17v, k->metin("toplam_kesinti_17v", varsayilan_sifir()));
    TOLVA_KONTROL_AL(g.damga_kesintisi_19, k->metin("damga_kesintisi_19", varsayilan_sifir()));
    TOLVA_KONTROL_AL(g.terkin_4691, k->metin("terkin_4691", varsayilan_sifir()));
    TOLVA_KONTROL_AL(g.terkin_5746_21, k->metin("terkin_5746_21", varsayilan_sifir()));
    TOLVA_KONTROL_AL(g.odenecek_23, k->metin("odenecek_23", varsayilan_sifir()));
    return g;
}

// The period's year and month are required, the rest defaults to "0" or empty text. The month is
// limited to 0..255 only, so 13 passes here.
Sonuc<TahakkukGirdisi, Hatali> tahakkuk_oku(const Json& d) {
    auto k = Kayit::ac(d, "TahakkukGirdisi");
    if (!k) return hata(std::move(k).hata());
    TahakkukGirdisi g;
    TOLVA_KONTROL_AL(g.kod_0003_odenecek, k->metin("kod_0003_odenecek", varsayilan_sifir()));
    TOLVA_KONTROL_AL(g.kod_1046, k->metin("kod_1046", varsayilan_sifir()));
    // Reads land in 64 bits first and are narrowed after the range check, which keeps both casts
    // lossless.
    std::int64_t t = 0;
    TOLVA_KONTROL_AL(t, k->tam("donem_yil", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), "i32"));
    g.donem_yil = static_cast<std::int32_t>(t);
    TOLVA_KONTROL_AL(t, k->tam("donem_ay", 0, 255, "u8"));
    g.donem_ay = static_cast<std::uint8_t>(t);
    TOLVA_KONTROL_AL(g.vkn, k->metin("vkn", ""));
    TOLVA_KONTROL_AL(g.beyanname_vkn, k->metin("beyanname_vkn", ""));
    return g;
}

// An optional record member: missing or null is none.
template <class T, class F>
Sonuc<std::optional<T>, Hatali> secimli_kayit(const Kayit& k, const char* ad, F&& oku) {
    const Json* d = k.bul(ad);
    if (!d || d->is_null()) return std::optional<T>{};
    auto t = oku(*d);
    if (!t) return hata(std::move(t).hata());
    return std::optional<T>(std::move(t).deger());
}

// A missing `son_gun` becomes empty text, but a missing or null `durum` stays none, so a caller
// can tell a status that was not sent from an empty one.
Sonuc<TakvimGirdisi, Hatali> takvim_girdisi_oku(const Json& d) {
    auto k = Kayit::ac(d, "TakvimGirdisi");
    if (!k) return hata(std::move(k).hata());
    TakvimGirdisi g;
    TOLVA_KONTROL_AL(g.firma, k->metin("firma"));
    TOLVA_KONTROL_AL(g.tur, k->metin("tur"));
    TOLVA_KONTROL_AL(g.donem, k->metin("donem"));
    TOLVA_KONTROL_AL(g.son_gun, k->metin("son_gun", ""));
    TOLVA_KONTROL_AL(g.durum, k->secimli_metin("durum"));
    return g;
}

// All three texts are required with no default, since together they are the key that names a row
// in `sil_takvim`; a partial key is refused.
Sonuc<TakvimAnahtari, Hatali> takvim_anahtari_oku(const Json& d) {
    auto k = Kayit::ac(d, "TakvimAnahtari");
    if (!k) return hata(std::move(k).hata());
    TakvimAnahtari a;
    TOLVA_KONTROL_AL(a.firma, k->metin("firma"));
    TOLVA_KONTROL_AL(a.tur, k->metin("tur"));
    TOLVA_KONTROL_AL(a.donem, k->metin("donem"));
    return a;
}

// Only the date is required. `tur` may be none while `ad` falls back to empty text.
Sonuc<TatilGirdisi, Hatali> tatil_girdisi_oku(const Json& d) {
    auto k = Kayit::ac(d, "TatilGirdisi");
    if (!k) return hata(std::move(k).hata());
    TatilGirdisi t;
    TOLVA_KONTROL_AL(t.tarih, k->metin("tarih"));
    TOLVA_KONTROL_AL(t.tur, k->secimli_metin("tur"));
    TOLVA_KONTROL_AL(t.ad, k->metin("ad", ""));
    return t;
}

// Element reader for a list of bare strings, with the call shape dizi_oku needs. It checks the
// type only; the date itself is not parsed.
Sonuc<std::string, Hatali> tarih_metni_oku(const Json& d) {
    if (!d.is_string()) return hata(json::tur_hatasi(d, "a string"));
    return d.get<std::string>();
}

using Sirali = nlohmann::ordered_json;

// None is written as an explicit null, which secimli_metin reads back as none.
Sirali secimli(const std::optional<std::string>& m) { return m ? Sirali(*m) : Sirali(nullptr); }

// Writes each member, defaults included, under the key satis_oku reads. The ordered JSON type
// prints keys in the order they are assigned, so moving a line here changes the output text.
Sirali satis_json(const SatisGirdisi& g) {
    // Starting from array() makes an empty list print as []. A default-constructed value would
    // print as null, which dizi_oku refuses.
    Sirali satirlar = Sirali::array();
    for (const auto& s : g.kdv_satirlari)
        satirlar.push_back(Sirali{{"yuzde", s.yuzde}, {"matrah", s.matrah}, {"kdv", s.kdv}});
    Sirali j;
    j["fatura_no"] = g.fatura_no;
    j["tarih"] = g.tarih;
    j["alici_vkn"] = g.alici_vkn;
    j["alici_ulke"] = g.alici_ulke;
    j["tipi"] = g.tipi;
    j["matrah"] = g.matrah;
    j["kdv_satirlari"] = std::move(satirlar);
    j["kdv"] = g.kdv;
    j["toplam"] = g.toplam;
    j["tevkifat"] = g.tevkifat;
    j["tevkifat_ubl_kodu"] = g.tevkifat_ubl_kodu ? Sirali(*g.tevkifat_ubl_kodu) : Sirali(nullptr);
    // An 8-bit value is a number to the JSON library, not a character: 7 prints as 7.
    j["tevkifat_pay_ondalik"] = g.tevkifat_pay_ondalik ? Sirali(*g.tevkifat_pay_ondalik) : Sirali(nullptr);
    j["odenecek"] = g.odenecek;
    j["istisna_kodu"] = secimli(g.istisna_kodu);
    j["iptal"] = g.iptal;
    j["kaynak"] = g.kaynak;
    return j;
}

std::string yaz(const Sirali& j) { return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace); }

}  // namespace

Sonuc<std::vector<SatisGirdisi>, std::string> satis_listesi_oku(const Json& deger) {
    return dizi_oku<SatisGirdisi>(deger, satis_oku);
}

// Also the nested reader for `muhsgk` in rapor_girdisi_oku, so both entry points follow the same
// rules. An empty object is valid: no payroll rows, no summary and no accrual.
Sonuc<MuhsgkGirdisi, std::string> muhsgk_girdisi_oku(const Json& deger) {
    auto k = Kayit::ac(deger, "MuhsgkGirdisi");
    if (!k) return hata(std::move(k).hata());
    MuhsgkGirdisi g;
    TOLVA_KONTROL_AL(g.bordro, liste_alani<BordroKisiGirdisi>(*k, "bordro", bordro_kisi_oku));
    TOLVA_KONTROL_AL(g.ozet, secimli_kayit<OzetGirdisi>(*k, "ozet", ozet_oku));
    TOLVA_KONTROL_AL(g.tahakkuk, secimli_kayit<TahakkukGirdisi>(*k, "tahakkuk", tahakkuk_oku));
    return g;
}

// No member is required, so {} is a valid input. Missing `firma` and `donem` become empty text,
// and the optional parts stay none.
Sonuc<RaporGirdisi, std::string> rapor_girdisi_oku(const Json& deger) {
    auto k = Kayit::ac(deger, "RaporGirdisi");
    if (!k) return hata(std::move(k).hata());
    RaporGirdisi g;
    TOLVA_KONTROL_AL(g.firma, k->metin("firma", ""));
    TOLVA_KONTROL_AL(g.donem, k->metin("donem", ""));
    TOLVA_KONTROL_AL(g.bugun, k->secimli_metin("bugun"));
    std::optional<std::int64_t> saat;
    // The limit is that of the 8-bit type, so an hour such as 24 passes here.
    TOLVA_KONTROL_AL(saat, k->secimli_tam("saat", 255, "u8"));
    if (saat) g.saat = static_cast<std::uint8_t>(*saat);
    TOLVA_KONTROL_AL(g.kaydet, k->mantik("kaydet", false));
    TOLVA_KONTROL_AL(g.muhsgk, secimli_kayit<MuhsgkGirdisi>(*k, "muhsgk", muhsgk_girdisi_oku));
    // A missing or null list gives none, while [] gives a present but empty list; callers can tell
    // "not sent" from "no invoices".
    TOLVA_KONTROL_AL(g.satis, secimli_kayit<std::vector<SatisGirdisi>>(*k, "satis", satis_listesi_oku));
    return g;
}

// Reads the four lists without applying anything. A missing list means no change of that sort, so
// {} is a valid, empty change; one bad element refuses the whole change.
Sonuc<TakvimDegisikligi, std::string> takvim_degisikligi_oku(const Json& deger) {
    auto k = Kayit::ac(deger, "TakvimDegisikligi");
    if (!k) return hata(std::move(k).hata());
    TakvimDegisikligi d;
    TOLVA_KONTROL_AL(d.takvim, liste_alani<TakvimGirdisi>(*k, "takvim", takvim_girdisi_oku));
    TOLVA_KONTROL_AL(d.sil_takvim, liste_alani<TakvimAnahtari>(*k, "sil_takvim", takvim_anahtari_oku));
    TOLVA_KONTROL_AL(d.tatiller, liste_alani<TatilGirdisi>(*k, "tatiller", tatil_girdisi_oku));
    TOLVA_KONTROL_AL(d.sil_tatil, liste_alani<std::string>(*k, "sil_tatil", tarih_metni_oku));
    return d;
}

// An empty list gives "[]", which satis_listesi_oku reads back as an empty list.
std::string satis_listesi_yaz(const std::vector<SatisGirdisi>& liste) {
    Sirali j = Sirali::array();
    for (const auto& g : liste) j.push_back(satis_json(g));
    return yaz(j);
}

// Counterpart of muhsgk_girdisi_oku with the same keys, written in a fixed order so equal inputs
// give equal text.
std::string muhsgk_girdisi_yaz(const MuhsgkGirdisi& g) {
    Sirali bordro = Sirali::array();
    for (const auto& b : g.bordro) {
        Sirali k;
        k["tc"] = b.tc;
        k["asgari_ucretli"] = b.asgari_ucretli;
        k["huzur_hakki"] = b.huzur_hakki;
        k["brut"] = b.brut;
        k["gelir_vergisi"] = b.gelir_vergisi;
        k["asgari_ucret_istisnasi"] = b.asgari_ucret_istisnasi;
        k["damga"] = b.damga;
        k["damga_istisnasi"] = b.damga_istisnasi;
        bordro.push_back(std::move(k));
    }
    Sirali j;
    j["bordro"] = std::move(bordro);
    if (g.ozet) {
        Sirali satirlar = Sirali::array();
        for (const auto& s : g.ozet->satirlar)
            satirlar.push_back(Sirali{{"kod", s.kod}, {"gayrisafi", s.gayrisafi}, {"kesinti", s.kesinti}});
        Sirali o;
        o["satirlar"] = std::move(satirlar);
        o["toplam_gayrisafi_17g"] = g.ozet->toplam_gayrisafi_17g;
        o["toplam_kesinti_17v"] = g.ozet->toplam_kesinti_17v;
        o["damga_kesintisi_19"] = g.ozet->damga_kesintisi_19;
        o["terkin_4691"] = g.ozet->terkin_4691;
        o["terkin_5746_21"] = g.ozet->terkin_5746_21;
        o["odenecek_23"] = g.ozet->odenecek_23;
        j["ozet"] = std::move(o);
    } else {
        // Null keeps the key in the output; secimli_kayit reads it back as none, as it would a
        // missing key.
        j["ozet"] = nullptr;
    }
    if (g.tahakkuk) {
        Sirali t;
        t["kod_0003_odenecek"] = g.tahakkuk->kod_0003_odenecek;
        t["kod_1046"] = g.tahakkuk->kod_1046;
        t["donem_yil"] = g.tahakkuk->donem_yil;
        t["donem_ay"] = g.tahakkuk->donem_ay;
        t["vkn"] = g.tahakkuk->vkn;
        t["beyanname_vkn"] = g.tahakkuk->beyanname_vkn;
        j["tahakkuk"] = std::move(t);
    } else {
        j["tahakkuk"] = nullptr;
    }
    return yaz(j);
}

}  // namespace tolva::kontrol::girdi

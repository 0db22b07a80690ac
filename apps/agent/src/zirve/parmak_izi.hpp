#pragma once
// The watched part of Zirve's schema as data (the snapshot), its canonical form, its
// fingerprint ("zirve-sema-v1" fields hashed with SHA-256) and the comparison of a live
// snapshot with the newest approved one, with a Turkish sentence per difference. Pure
// functions on in-memory records; the JSON form is the one stored with an approval.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolva/ortak/sonuc.hpp"

namespace tolva::zirve_parmak_izi {

// The four watched tables, in their fixed order.
inline constexpr std::string_view kIzlenenTablolar[] = {"dbo.fisbil", "dbo.yevmiye", "dbo.hesplan",
                                                        "ExpressAktarim.Fatura"};

struct KolonGoruntusu {
    std::string ad;
    std::string tur;
    std::int32_t uzunluk = 0;  // bytes; -1 for the max types
    std::int32_t kesinlik = 0;
    std::int32_t olcek = 0;
    bool bos_olabilir = false;
    friend bool operator==(const KolonGoruntusu&, const KolonGoruntusu&) = default;
};

struct TetikGoruntusu {
    std::string ad;
    std::string olaylar;  // "INSERT,UPDATE"
    bool kapali = false;
    bool instead_of = false;  // false: AFTER
    std::string tanim_ozeti;  // 64 hex characters, or "sifreli-" and the modification time
    friend bool operator==(const TetikGoruntusu&, const TetikGoruntusu&) = default;
};

struct IndeksGoruntusu {
    std::string ad;
    bool birincil = false;
    std::string kolonlar;  // key columns in key order, joined by ","
    bool kapali = false;
    friend bool operator==(const IndeksGoruntusu&, const IndeksGoruntusu&) = default;
};

struct TabloGoruntusu {
    std::string ad;  // "schema.table"
    bool var = false;
    std::vector<KolonGoruntusu> kolonlar;
    std::vector<TetikGoruntusu> tetikler;
    std::vector<IndeksGoruntusu> indeksler;
    friend bool operator==(const TabloGoruntusu&, const TabloGoruntusu&) = default;
};

struct SemaGoruntusu {
    std::string veritabani;
    std::vector<TabloGoruntusu> tablolar;
    friend bool operator==(const SemaGoruntusu&, const SemaGoruntusu&) = default;
};

// One approval as read back and verified against its fingerprint.
struct OnayliSemaKaydi {
    std::int64_t id = 0;
    std::string firma;
    std::string iz;
    SemaGoruntusu goruntu;
    std::string onaylayan;
    std::string zaman;
};

// The kinds of difference, in this order.
enum class FarkTuru : std::uint8_t {
    VeritabaniDegisti,
    TabloEklendi,
    TabloKalkti,
    KolonEklendi,
    KolonKaldirildi,
    KolonDegisti,
    TetikEklendi,
    TetikKaldirildi,
    TetikGovdesiDegisti,
    TetikDurumuDegisti,
    IndeksEklendi,
    IndeksKaldirildi,
    IndeksDegisti,
    AyrintiYok,
};
// "veritabani_degisti", ...
std::string_view fark_turu_metni(FarkTuru t);

struct FarkMaddesi {
    FarkTuru tur = FarkTuru::AyrintiYok;
    std::string nesne;
    std::string aciklama;
    friend bool operator==(const FarkMaddesi&, const FarkMaddesi&) = default;
};
// {tur, nesne, aciklama}
nlohmann::json fark_json(const FarkMaddesi& f);

struct OnayYok {
    std::string canli_iz;
};
struct Onayli {
    std::string canli_iz;
};
struct Degisti {
    std::string canli_iz;
    std::string onayli_iz;
    std::vector<FarkMaddesi> farklar;  // never empty
};
using KarsilastirmaSonucu = std::variant<OnayYok, Onayli, Degisti>;
// The live fingerprint held by any of the three.
const std::string& canli_iz(const KarsilastirmaSonucu& s);

// A watched table that is not there: `var` false, no columns, triggers or indexes.
TabloGoruntusu bos_tablo_goruntusu(std::string_view ad);

// JSON form: objects with the keys in field order (`goruntu_json` writes it). The readers
// take an object or an array of the field values in field order; unknown keys are ignored, a
// repeated key is refused by the strict text reader before these run. In a table only `ad`
// and `var` are required, the lists default to empty; every other field is required. The
// error is the reader's message.
Sonuc<KolonGoruntusu, std::string> kolon_goruntusu_coz(const nlohmann::json& j);
Sonuc<TetikGoruntusu, std::string> tetik_goruntusu_coz(const nlohmann::json& j);
Sonuc<IndeksGoruntusu, std::string> indeks_goruntusu_coz(const nlohmann::json& j);
Sonuc<TabloGoruntusu, std::string> tablo_goruntusu_coz(const nlohmann::json& j);
Sonuc<SemaGoruntusu, std::string> sema_goruntusu_coz(const nlohmann::json& j);
// A stored text: strict JSON (a repeated key is an error), then `sema_goruntusu_coz`.
Sonuc<SemaGoruntusu, std::string> sema_goruntusu_metinden(std::string_view metin);
// Compact JSON with keys in field order.
std::string goruntu_json(const SemaGoruntusu& g);

namespace hesap {

// Trimmed of White_Space and lower-cased by the general Unicode mapping ("I" → "i",
// "İ" → "i̇"): the form every name is compared and hashed in.
std::string ad_kucult(std::string_view ad);
// Name order: by the `ad_kucult` forms in byte order, ties by the raw names in byte order.
bool ad_sirala(std::string_view a, std::string_view b);
// Every run of White_Space as one space, none at either end.
std::string bosluklari_daralt(std::string_view metin);
// 32 bytes as 64 lower-case hexadecimal characters.
std::string ozet_onaltilik(std::string_view ozet);

// One field: the byte length in decimal, ":", the value and 0x1F.
void alan_ekle(std::string& metin, std::string_view deger);
void mantiksal_alan_ekle(std::string& metin, bool deger);

// Canonical copy: database name trimmed; lists sorted by name order; trigger events trimmed,
// upper-cased, sorted and joined; index columns trimmed, lower-cased, in key order.
SemaGoruntusu goruntuyu_duzenle(const SemaGoruntusu& g);
// 64 lower-case hexadecimal characters; canonicalises its input itself.
std::string parmak_izi_hesapla(const SemaGoruntusu& g);

const TabloGoruntusu* tablo_bul(const std::vector<TabloGoruntusu>& l, std::string_view ad);
const KolonGoruntusu* kolon_bul(const std::vector<KolonGoruntusu>& l, std::string_view ad);
const TetikGoruntusu* tetik_bul(const std::vector<TetikGoruntusu>& l, std::string_view ad);
const IndeksGoruntusu* indeks_bul(const std::vector<IndeksGoruntusu>& l, std::string_view ad);

// "varchar (uzunluk 20, kesinlik 0, ölçek 0, boş olabilir)", "AFTER INSERT,UPDATE (etkin)",
// "birincil anahtar (refno; etkin)".
std::string kolon_tanimi_yaz(const KolonGoruntusu& k);
std::string tetik_tanimi_yaz(const TetikGoruntusu& t);
std::string indeks_tanimi_yaz(const IndeksGoruntusu& i);

// Appends the differences of one table (both canonical).
void tablo_farklari(const TabloGoruntusu& onayli, const TabloGoruntusu& canli, std::vector<FarkMaddesi>& farklar);

// The live snapshot against the newest approval (only its `iz` and `goruntu` are read), or
// none. Never fails.
KarsilastirmaSonucu onayli_ile_karsilastir(const std::optional<OnayliSemaKaydi>& onayli, const SemaGoruntusu& canli);

}  // namespace hesap

}  // namespace tolva::zirve_parmak_izi

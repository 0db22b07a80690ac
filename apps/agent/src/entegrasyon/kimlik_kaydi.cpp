/*
 * Checks credential records before they are stored and reads single fields back out of them. A
 * kind's name is parsed into EntegrasyonTuru, which selects the required and optional field lists;
 * kaydi_denetle measures a JSON body against those lists and returns the cleaned map that
 * kimlik_kaydet_isi hands to the store. The accessors at the end work on such a map later and
 * differ in how they treat a missing or empty value. Nothing here keeps state between calls.
 */
#include "entegrasyon/kimlik_kaydi.hpp"

#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "tolva/eentegrator/http.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::entegrasyon {

namespace {

using T = EntegrasyonHatasiTuru;

// The order in a required list decides which missing field is reported first.
constexpr std::array<std::string_view, 3> kEntegratorZorunlu = {"saglayici", "kullanici", "parola"};
constexpr std::array<std::string_view, 6> kEntegratorSecimli = {"firma",       "ortam",        "api_adresi",
                                                                "token_adresi", "kimlik_adresi", "fatura_adresi"};
constexpr std::array<std::string_view, 6> kMikroZorunlu = {"taban_url",  "api_anahtari",   "calisma_yili",
                                                           "firma_kodu", "kullanici_kodu", "sifre"};
constexpr std::array<std::string_view, 2> kMikroSecimli = {"firma_no", "sube_no"};
constexpr std::array<std::string_view, 6> kLogoZorunlu = {"taban_url", "istemci_kimligi", "istemci_sirri",
                                                          "kullanici", "sifre",           "firma_no"};

// Counted in characters for each value, while kAzamiToplam counts bytes over the whole body. Eight
// ASCII values of 512 give exactly 4096 and pass; nine give 4608 and are refused.
constexpr std::size_t kAzamiKarakter = 512;
constexpr std::size_t kAzamiToplam = 4096;

EntegrasyonHatasi gecersiz(std::string m) { return {T::alan_gecersiz, std::move(m)}; }

bool listede(std::span<const std::string_view> liste, std::string_view ad) {
    for (auto a : liste)
        if (a == ad) return true;
    return false;
}

}  // namespace

// The text serves as the name in the request path and as the record's key in the store, so
// changing one would leave records saved under the old text out of reach.
std::string_view entegrasyon_turu_metni(EntegrasyonTuru tur) {
    switch (tur) {
        case EntegrasyonTuru::entegrator: return "entegrator";
        case EntegrasyonTuru::mikro: return "mikro";
        case EntegrasyonTuru::logo: return "logo";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new kind is not handled.
    return "entegrator";
}

Sonuc<EntegrasyonTuru, EntegrasyonHatasi> entegrasyon_turu_ayristir(std::string_view ad) {
    // Compares with the texts of entegrasyon_turu_metni, so the two directions cannot drift apart.
    // A new kind must be added to this list as well, or its name stays unknown.
    for (auto t : {EntegrasyonTuru::entegrator, EntegrasyonTuru::mikro, EntegrasyonTuru::logo})
        if (ad == entegrasyon_turu_metni(t)) return t;
    return hata(EntegrasyonHatasi{T::bilinmeyen_entegrasyon, eentegrator::http::karakterle_kes(ad, 40)});
}

std::span<const std::string_view> zorunlu_alanlar(EntegrasyonTuru tur) {
    switch (tur) {
        case EntegrasyonTuru::entegrator: return kEntegratorZorunlu;
        case EntegrasyonTuru::mikro: return kMikroZorunlu;
        case EntegrasyonTuru::logo: return kLogoZorunlu;
    }
    return {};
}

std::span<const std::string_view> secimli_alanlar(EntegrasyonTuru tur) {
    switch (tur) {
        case EntegrasyonTuru::entegrator: return kEntegratorSecimli;
        case EntegrasyonTuru::mikro: return kMikroSecimli;
        // Logo has no optional fields, so a field beyond its six required ones is refused as
        // undefined.
        case EntegrasyonTuru::logo: return {};
    }
    return {};
}

Sonuc<void, EntegrasyonHatasi> adres_alanini_denetle(const AlanHaritasi& alanlar, std::string_view alan) {
    auto it = alanlar.find(std::string(alan));
    // An absent field passes, which suits optional addresses. For a required one, the
    // missing-field check in kaydi_denetle has to run first.
    if (it == alanlar.end()) return {};
    if (auto d = eentegrator::http::adresi_denetle(it->second); !d)
        return hata(gecersiz(std::string(alan) + ": " + d.hata().goster()));
    return {};
}

// Works in two passes: first each member by itself, then the rules that need the whole map. With
// several faulty members, the one whose name sorts first is reported.
Sonuc<AlanHaritasi, EntegrasyonHatasi> kaydi_denetle(EntegrasyonTuru tur, const nlohmann::json& govde) {
    if (!govde.is_object()) return hata(gecersiz("gövde bir nesne olmalı"));
    AlanHaritasi alanlar;
    std::size_t toplam = 0;
    // nlohmann's object keeps its members in ascending byte order of their names.
    for (const auto& [ad, deger] : govde.items()) {
        // The name is checked before the value, so an unknown field is refused even when its value
        // is blank. Only the start of the name goes into the error, which bounds the message.
        if (!listede(zorunlu_alanlar(tur), ad) && !listede(secimli_alanlar(tur), ad))
            return hata(EntegrasyonHatasi{T::tanimsiz_alan, eentegrator::http::karakterle_kes(ad, 40)});
        if (!deger.is_string()) return hata(gecersiz(ad + " metin olmalı"));
        const std::string& m = deger.get_ref<const std::string&>();
        if (unicode::karakter_sayisi(m) > kAzamiKarakter) return hata(gecersiz(fmt::format("{} {} karakteri aşıyor", ad, kAzamiKarakter)));
        if (unicode::kontrol_var(m)) return hata(gecersiz(ad + " denetim karakteri içeriyor"));
        // Blank values count towards the total too, since the size is added before they are
        // dropped.
        toplam += m.size();
        // Trimming only decides whether the value is kept; the stored text keeps its outer spaces.
        // A required field holding just spaces is therefore reported as missing below.
        if (!unicode::kirp(m).empty()) alanlar[ad] = m;
    }
    if (toplam > kAzamiToplam) return hata(gecersiz("toplam boyut sınırı aşıldı"));
    for (auto ad : zorunlu_alanlar(tur))
        if (!alanlar.count(std::string(ad))) return hata(EntegrasyonHatasi{T::zorunlu_alan_eksik, std::string(ad)});

    if (tur == EntegrasyonTuru::entegrator) {
        // operator[] cannot insert an empty entry here, because the loop above has proved the
        // field present. The reference writes the normalised text back into the map: " Elpo " is
        // stored as "elpo".
        auto& s = alanlar["saglayici"];
        s = unicode::kucuk(unicode::kirp(s));
        if (s != "elpo" && s != "izibiz") return hata(gecersiz("saglayici elpo veya izibiz olmalı"));
        if (auto o = alanlar.find("ortam"); o != alanlar.end()) {
            o->second = unicode::kucuk(unicode::kirp(o->second));
            if (o->second != "test" && o->second != "canli") return hata(gecersiz("ortam test veya canli olmalı"));
        }
        for (const char* a : {"api_adresi", "token_adresi", "kimlik_adresi", "fatura_adresi"})
            if (auto d = adres_alanini_denetle(alanlar, a); !d) return hata(std::move(d).hata());
    } else {
        if (auto d = adres_alanini_denetle(alanlar, "taban_url"); !d) return hata(std::move(d).hata());
        // Only Mikro has this field, so the lookup finds nothing for Logo. The value is not
        // trimmed: "2024" passes, " 2024" has five bytes and is refused.
        if (auto y = alanlar.find("calisma_yili"); y != alanlar.end()) {
            if (y->second.size() != 4 || !unicode::ascii_rakamlar_mi(y->second))
                return hata(gecersiz("calisma_yili 4 haneli yıl olmalı"));
        }
    }
    return alanlar;
}

// Does no checking of its own; the map is expected to come from kaydi_denetle.
Sonuc<void, EntegrasyonHatasi> kimlik_kaydet_isi(const kimlik_deposu::KimlikDeposu& depo, EntegrasyonTuru tur,
                                                 const AlanHaritasi& alanlar) {
    return depo.kaydet(entegrasyon_turu_metni(tur), alanlar);
}

// The bool tells whether a record was there to delete; a missing one is not an error.
Sonuc<bool, EntegrasyonHatasi> kimlik_sil_isi(const kimlik_deposu::KimlikDeposu& depo, EntegrasyonTuru tur) {
    return depo.sil(entegrasyon_turu_metni(tur));
}

// Returns a copy, and keeps a present but empty value distinct from a missing key.
std::optional<std::string> ayar_degeri(const AlanHaritasi& alanlar, std::string_view anahtar) {
    auto it = alanlar.find(std::string(anahtar));
    if (it == alanlar.end()) return std::nullopt;
    return it->second;
}

Sonuc<std::string, std::string> zorunlu_ayar(const AlanHaritasi& alanlar, std::string_view anahtar) {
    auto d = ayar_degeri(alanlar, anahtar);
    if (!d || d->empty()) return hata(std::string(anahtar));
    return std::move(*d);
}

std::int64_t sayi_ayari(const std::optional<AlanHaritasi>& alanlar, std::string_view anahtar) {
    if (!alanlar) return 0;
    auto d = ayar_degeri(*alanlar, anahtar);
    if (!d) return 0;
    std::string k = unicode::kirp(*d);
    std::string_view s = k;
    // from_chars accepts a minus sign but no plus, so the plus is removed by hand. The second test
    // stops "+-5" from being read as -5.
    if (s.starts_with('+')) {
        s.remove_prefix(1);
        if (s.empty() || s.front() == '-') return 0;
    }
    std::int64_t v = 0;
    auto [son, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed and fit 64 bits: " -12 " gives -12, while "12a", an empty
    // text and an overflowing number give 0. Callers cannot tell a stored 0 from an unusable
    // value.
    if (ec != std::errc() || son != s.data() + s.size()) return 0;
    return v;
}

// A missing record and a missing key both lead to the placeholder.
std::string ayar_ya_da_yer_tutucu(const std::optional<AlanHaritasi>& alanlar, std::string_view anahtar,
                                  std::string_view yer_tutucu) {
    if (alanlar)
        if (auto d = ayar_degeri(*alanlar, anahtar)) return *d;
    return std::string(yer_tutucu);
}

ajan::Yanit entegrasyon_hatasi_yaniti(const EntegrasyonHatasi& h) { return ajan::hata_yaniti(h.http_durumu(), h.metin()); }

}  // namespace tolva::entegrasyon

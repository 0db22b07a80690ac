/*
 * Reads and writes the rule settings of a firm and serves them over two endpoints. Each read goes
 * through one function that trims the value and treats blank as absent, and the per-firm keys are
 * built in one place, so readers and writers meet on the same row. The typed readers put a default
 * on top, and the JSON answer is assembled from them. The saving endpoint parses the whole body
 * before it takes the store lock, then checks and writes member by member.
 */
#include "muhasebe/baglama_ayar.hpp"

#include <fmt/format.h>

#include "cerceve/firma_sorgusu.hpp"
#include "cerceve/kilit_al.hpp"
#include "db/db.hpp"
#include "db/firma.hpp"
#include "muhasebe/kutuphane.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::baglama_ayar {

namespace {

// These names are the first part of the stored keys; changing one would leave the values already
// stored under it unread.
constexpr std::string_view kKuralSeti = "kural_seti";
constexpr std::string_view kFirmaVkn = "firma_vkn";
constexpr std::string_view kDovizKurali = "doviz_kurali";
constexpr std::string_view kVergiKurali = "vergi_kurali";

// Guards the writers: a blank firm would otherwise produce a key such as "doviz_kurali." that
// belongs to no firm.
bool firma_bos(std::string_view firma) { return unicode::kirp(firma).empty(); }

}  // namespace

std::string anahtar(std::string_view ad, std::string_view firma) {
    // The firm code is normalised here and not by the callers: "vergi_kurali" with " abc " gives
    // "vergi_kurali.ABC".
    return fmt::format("{}.{}", ad, db::firma_kodu_duzelt(firma));
}

std::optional<std::string> ayar_degeri_oku(db::Baglanti& b, std::string_view anahtar) {
    auto deger = db::ayar_oku(b, anahtar);
    if (!deger) return std::nullopt;
    std::string kirpik = unicode::kirp(*deger);
    if (kirpik.empty()) return std::nullopt;
    return kirpik;
}

std::optional<KuralSeti> kural_seti_ayristir(std::string_view metin) {
    // Case and outer blanks do not matter, so " NUVAR " is accepted; an unknown word gives none,
    // which lets the saving endpoint refuse it while the reader falls back.
    const std::string kucuk = unicode::kucuk(unicode::kirp(metin));
    if (kucuk == "eski") return KuralSeti::Eski;
    if (kucuk == "nuvar") return KuralSeti::Nuvar;
    return std::nullopt;
}

KuralSeti kural_seti_oku(db::Baglanti& b, std::string_view firma) {
    auto deger = ayar_degeri_oku(b, anahtar(kKuralSeti, firma));
    if (!deger) return KuralSeti::Eski;
    // A stored value that does not parse falls back to Eski, the same as a missing one.
    return kural_seti_ayristir(*deger).value_or(KuralSeti::Eski);
}

std::optional<std::string> firma_vkn_oku(db::Baglanti& b, std::string_view firma) {
    auto deger = ayar_degeri_oku(b, anahtar(kFirmaVkn, firma));
    if (!deger) return std::nullopt;
    // Normalised again on reading, so a stored value with the wrong number of digits reads as
    // absent.
    return ajan::vkn_normalle(*deger);
}

bool acik_mi(db::Baglanti& b, std::string_view ad, std::string_view firma) {
    auto deger = ayar_degeri_oku(b, anahtar(ad, firma));
    // The comparison is exact: "Acik" or "1" counts as off, and so does a missing row, so a rule
    // runs only after it was switched on explicitly.
    return deger && *deger == "acik";
}

bool doviz_kurali_acik(db::Baglanti& b, std::string_view firma) { return acik_mi(b, kDovizKurali, firma); }

bool vergi_kurali_acik(db::Baglanti& b, std::string_view firma) { return acik_mi(b, kVergiKurali, firma); }

Sonuc<void, std::string> acik_kapali_yaz(db::Baglanti& b, std::string_view ad, std::string_view firma, bool acik) {
    if (firma_bos(firma)) return hata(std::string("firma kodu boş"));
    // Switching off stores "kapali" instead of removing the row; acik_mi reads both as off.
    return db::ayar_yaz(b, anahtar(ad, firma), acik ? "acik" : "kapali");
}

// The key has no firm suffix, since this account is shared by the office.
std::optional<std::string> kredi_karti_hesabi_oku(db::Baglanti& b) { return ayar_degeri_oku(b, "hesap_kredi_karti"); }

nlohmann::json ayar_json(db::Baglanti& b, std::string_view firma) {
    // All five members are present whatever is stored; a missing tax number appears as an empty
    // text.
    return {
        {"doviz_kurali", doviz_kurali_acik(b, firma)},
        {"firma", db::firma_kodu_duzelt(firma)},
        {"firma_vkn", firma_vkn_oku(b, firma).value_or("")},
        {"kural_seti", kural_seti_oku(b, firma) == KuralSeti::Nuvar ? "nuvar" : "eski"},
        {"vergi_kurali", vergi_kurali_acik(b, firma)},
    };
}

ajan::Yanit kural_ayari_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    // The lock is held until the function returns, so the settings are read together under it.
    auto b = ajan::kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    const std::string firma = istek.parametre();
    return ajan::Yanit::json(200, ayar_json(**b, firma));
}

ajan::Yanit kural_ayari_kaydet_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    // All members are type-checked before the lock is taken and before the first write, so a
    // wrongly typed later member stores nothing.
    auto govde = ajan::json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto firma = json::metin_alani(*govde, "firma");
    if (!firma) return ajan::govde_tur_hatasi(firma.hata());
    // For the optional members the outer result tells whether the type was right and the inner
    // optional whether the member was given; hence `*kural_seti` tests presence and `**kural_seti`
    // is the value.
    auto kural_seti = json::secimli_metin(*govde, "kural_seti");
    if (!kural_seti) return ajan::govde_tur_hatasi(kural_seti.hata());
    auto vkn = json::secimli_metin(*govde, "firma_vkn");
    if (!vkn) return ajan::govde_tur_hatasi(vkn.hata());
    auto doviz = json::secimli_mantik(*govde, "doviz_kurali");
    if (!doviz) return ajan::govde_tur_hatasi(doviz.hata());
    auto vergi = json::secimli_mantik(*govde, "vergi_kurali");
    if (!vergi) return ajan::govde_tur_hatasi(vergi.hata());

    auto b = ajan::kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    db::Baglanti& bag = **b;
    // A blank code is refused field by field below.
    if (auto kod = ajan::bilinen_firma(bag, *firma); !kod) return std::move(kod).hata();

    if (*kural_seti) {
        auto set = kural_seti_ayristir(**kural_seti);
        if (!set) return ajan::hata_yaniti(400, "kural_seti nuvar ya da eski olmalı");
        if (firma_bos(*firma)) return ajan::hata_yaniti(400, "firma kodu boş");
        // The canonical spelling is stored, not the text as sent.
        if (auto s = db::ayar_yaz(bag, anahtar(kKuralSeti, *firma), *set == KuralSeti::Nuvar ? "nuvar" : "eski"); !s)
            return ajan::hata_yaniti(400, s.hata());
    }
    if (*vkn) {
        if (firma_bos(*firma)) return ajan::hata_yaniti(400, "firma kodu boş");
        const auto rakamlar = ajan::vkn_normalle(**vkn);
        if (!rakamlar) return ajan::hata_yaniti(400, "firma VKN 10 ya da 11 haneli olmalı");
        if (auto s = db::ayar_yaz(bag, anahtar(kFirmaVkn, *firma), *rakamlar); !s) return ajan::hata_yaniti(400, s.hata());
    }
    // Tests presence, not the value: a given false enters the branch and stores "kapali", while an
    // omitted member leaves the setting as it was.
    if (*doviz) {
        if (auto s = acik_kapali_yaz(bag, kDovizKurali, *firma, **doviz); !s) return ajan::hata_yaniti(400, s.hata());
    }
    if (*vergi) {
        if (auto s = acik_kapali_yaz(bag, kVergiKurali, *firma, **vergi); !s) return ajan::hata_yaniti(400, s.hata());
    }
    // Read back from the store, so members missing from the body are answered with their current
    // values.
    return ajan::Yanit::json(200, ayar_json(bag, *firma));
}

}  // namespace tolva::baglama_ayar

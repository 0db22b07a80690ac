/*
 * Keeps the office-wide default accounts as text settings in the store. Reading falls back to a
 * built-in code for each key, so a store with no settings still yields a full set. Saving runs in
 * stages: the body's shape is checked, then each member's account and group, then everything is
 * written in one transaction. Both endpoints lock the shared connection and answer with the same
 * display-form object read from the store.
 */
#include "muhasebe/hesap_ayarlari.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cerceve/kilit_al.hpp"
#include "db/db.hpp"
#include "tolva/domain/hesap.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::ajan {

namespace {

// A code shorter than the prefix simply fails to match, since substr clips at the end: "10" does
// not start with "102".
bool baslar(std::string_view kod, std::string_view on) { return kod.substr(0, on.size()) == on; }

// Whether the code belongs to the account group the key accepts; none for a key that is not
// one of the six.
std::optional<bool> grupta_mi(std::string_view anahtar, std::string_view kod) {
    if (anahtar == "banka_hesabi") return baslar(kod, "102");
    if (anahtar == "hesap_kasa") return baslar(kod, "100");
    // Card receivables may also stand directly on a bank account, so "102 01" passes here as well
    // as "108".
    if (anahtar == "hesap_pos") return baslar(kod, "108") || baslar(kod, "102");
    if (anahtar == "hesap_hesaplanan_kdv") return baslar(kod, "391");
    if (anahtar == "hesap_satis") return baslar(kod, "6");
    if (anahtar == "hesap_komisyon") return baslar(kod, "6") || baslar(kod, "7");
    return std::nullopt;
}

}  // namespace

std::string ayar_oku_varsayilanli(db::Baglanti& b, std::string_view anahtar, std::string_view varsayilan) {
    auto deger = db::ayar_oku(b, anahtar);
    if (!deger || unicode::kirp(*deger).empty()) return std::string(varsayilan);
    return *deger;
}

// The values fill the struct by position and all of them are strings, so this order must follow
// the field order in the header; a swap would compile and silently exchange two accounts.
VarsayilanHesaplar varsayilan_hesaplar_oku(db::Baglanti& b) {
    return {
        ayar_oku_varsayilanli(b, "hesap_kasa", "100"),
        ayar_oku_varsayilanli(b, "hesap_pos", "108"),
        ayar_oku_varsayilanli(b, "hesap_satis", "600"),
        ayar_oku_varsayilanli(b, "hesap_hesaplanan_kdv", "391"),
        ayar_oku_varsayilanli(b, "hesap_komisyon", "653"),
        ayar_oku_varsayilanli(b, "banka_hesabi", "102"),
    };
}

std::string hesap_kodu_duzelt(std::string_view hesap) {
    auto kod = domain::hesap::kod_ayristir(hesap);
    if (!kod) return std::string(hesap);
    return domain::hesap::kod_gruplu_yaz(*kod);
}

nlohmann::json hesap_ayarlari_json(db::Baglanti& b) {
    const auto h = varsayilan_hesaplar_oku(b);
    return nlohmann::json{
        {"banka_hesabi", hesap_kodu_duzelt(h.banka_hesabi)},
        {"hesap_hesaplanan_kdv", hesap_kodu_duzelt(h.hesap_hesaplanan_kdv)},
        {"hesap_kasa", hesap_kodu_duzelt(h.hesap_kasa)},
        {"hesap_komisyon", hesap_kodu_duzelt(h.hesap_komisyon)},
        {"hesap_pos", hesap_kodu_duzelt(h.hesap_pos)},
        {"hesap_satis", hesap_kodu_duzelt(h.hesap_satis)},
    };
}

// Each value must already be a string, because get<std::string>() throws on any other type; the
// save endpoint checks that first.
Sonuc<std::vector<std::pair<std::string, std::string>>, std::string> hesap_ayarlarini_denetle(
    const nlohmann::json& govde) {
    // The object keeps its members in byte order of the keys: the first refusal in that order
    // decides the message.
    std::vector<std::pair<std::string, std::string>> yazilacak;
    for (const auto& [anahtar, deger] : govde.items()) {
        const std::string metin = unicode::kirp(deger.get<std::string>());
        // A blank is skipped before the key is looked at, so it neither clears a stored setting
        // nor gets an unknown key refused.
        if (metin.empty()) continue;
        auto kod = domain::hesap::kod_ayristir(metin);
        if (!kod) return hata(fmt::format("{}: {}", anahtar, domain::metin(kod.hata())));
        // "999" marks an account that is not known, so it is refused for every key, ahead of the
        // group check and with its own message.
        if (kod->kod == "999") return hata(fmt::format("{}: 999 hesap olarak seçilemez", anahtar));
        const auto uygun = grupta_mi(anahtar, kod->kod);
        if (!uygun) return hata(fmt::format("bilinmeyen ayar: {}", anahtar));
        if (!*uygun)
            return hata(fmt::format("{} için uygun olmayan hesap grubu: {}", anahtar,
                                    domain::hesap::kod_gruplu_yaz(*kod)));
        // The parsed code is stored, not the text as typed; the display form is made again on
        // reading.
        yazilacak.emplace_back(anahtar, kod->kod);
    }
    return yazilacak;
}

Sonuc<void, std::string> hesap_ayarlarini_yaz(db::Baglanti& b,
                                              const std::vector<std::pair<std::string, std::string>>& ayarlar) {
    auto islem = db::Islem::baslat(b);
    if (!islem) return hata(std::move(islem).hata());
    // A failed write returns before bitir, so the settings already written in this loop are not
    // committed.
    for (const auto& [anahtar, kod] : ayarlar)
        if (auto s = db::ayar_yaz(b, anahtar, kod); !s) return s;
    return islem->bitir();
}

Yanit hesap_ayarlari_ucu(AjanDurumu& durum, const Istek&) {
    auto b = kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    return Yanit::json(200, hesap_ayarlari_json(**b));
}

Yanit hesap_ayarlari_kaydet_ucu(AjanDurumu& durum, const Istek& istek) {
    auto govde = gevsek_json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    if (!govde->is_object()) return govde_tur_hatasi(json::tur_hatasi(*govde, "a map"));
    for (const auto& [anahtar, deger] : govde->items())
        if (!deger.is_string()) return govde_tur_hatasi(json::tur_hatasi(deger, "a string"));

    // Checking comes before the lock, so a refused body never waits for the shared connection.
    auto yazilacak = hesap_ayarlarini_denetle(*govde);
    if (!yazilacak) return hata_yaniti(400, yazilacak.hata());
    auto b = kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    // With only blank members, or an empty object, no transaction is opened and the reply shows
    // the current settings.
    if (!yazilacak->empty())
        if (auto s = hesap_ayarlarini_yaz(**b, *yazilacak); !s) return ic_hata_yaniti(s.hata());
    return Yanit::json(200, hesap_ayarlari_json(**b));
}

}  // namespace tolva::ajan

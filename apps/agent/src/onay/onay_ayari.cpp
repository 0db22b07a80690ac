/*
 * Reads and changes the approval settings, which live as text values in the store's settings. Both
 * endpoints check the request, take the store lock and answer through the same reply builder, so a
 * write returns the settings as read back after it. Checks that need no store run before the lock
 * is taken; looking up the firm needs the connection and so comes after it. Below the endpoints,
 * the write function trusts its arguments, which is why the firm code and the approver name must
 * pass their checks first.
 */
#include "onay/onay_ayari.hpp"

#include <utility>

#include <fmt/format.h>

#include "cerceve/durum.hpp"
#include "cerceve/firma_sorgusu.hpp"
#include "cerceve/kilit_al.hpp"
#include "db/db.hpp"
#include "db/firma.hpp"
#include "kimlik/koruma.hpp"
#include "onay/onay_akisi.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::onay_akisi {

using db::Baglanti;
using Json = nlohmann::json;

namespace {

constexpr std::string_view kGenelAnahtar = "onay_gerekli";
constexpr std::string_view kOnaylayanAnahtari = "onaylayan";

}  // namespace

// The decoder moves `i` past the character it returns, so the loop steps by character, not by
// byte: "Ş1" is three bytes but two rounds.
bool kod_karakterleri_gecerli(std::string_view metin) {
    std::size_t i = 0;
    while (i < metin.size()) {
        const char32_t c = unicode::sonraki(metin, i);
        if (!unicode::harf_rakam_mi(c) && c != U'-' && c != U'_') return false;
    }
    return true;
}

// There are three outcomes, so callers test twice: an error, a success without a value (no firm
// meant), or a success holding the code.
Sonuc<std::optional<std::string>, std::string> firma_kodu_denetle(const std::optional<std::string>& firma) {
    if (!firma) return std::optional<std::string>();
    // Tested on the raw text, because trimming first could remove a control character at either
    // end and let the code through.
    if (db::firma_kodunda_denetim_var(*firma)) return hata(std::string("firma kodu geçersiz"));
    const std::string kirpik = unicode::kirp(*firma);
    if (kirpik.empty()) return std::optional<std::string>();
    const std::size_t uzunluk = unicode::karakter_sayisi(kirpik);
    // Length is counted in characters after trimming: " ŞK " has 2 and passes, although "ŞK" takes
    // three bytes.
    if (uzunluk < 2 || uzunluk > 20 || !kod_karakterleri_gecerli(kirpik))
        return hata(std::string("firma kodu 2-20 karakter olmalı (harf, rakam, - ve _)"));
    // Upper-casing makes "abc" and "ABC" the same code, so they cannot end up as two separate
    // settings.
    return std::optional(unicode::buyuk(kirpik));
}

std::string onay_ayari_kaynagi(Baglanti& b, std::string_view firma) {
    // A key counts only when it exists and its value can be decoded. An undecodable firm value
    // therefore falls through to the general key, just as a missing one does.
    const auto okunur = [&](std::string_view anahtar) {
        auto deger = db::ayar_oku(b, anahtar);
        return deger && onay_degeri_coz(*deger).has_value();
    };
    if (!unicode::kirp(firma).empty() && okunur(firma_onay_anahtari(firma))) return "firma";
    if (okunur(kGenelAnahtar)) return "genel";
    return "varsayilan";
}

// The lower-cased copy serves only the comparison with the reserved names: "Sistem" is refused,
// while an accepted name keeps the case it was typed in.
Sonuc<std::string, std::string> onaylayan_denetle(std::string_view ad) {
    std::string kirpik = unicode::kirp(ad);
    const std::size_t uzunluk = unicode::karakter_sayisi(kirpik);
    if (uzunluk < 2) return hata(std::string("onaylayan adı en az 2 karakter olmalı"));
    if (uzunluk > 60) return hata(std::string("onaylayan adı en çok 60 karakter olabilir"));
    if (unicode::kontrol_var(kirpik)) return hata(std::string("onaylayan adında denetim karakteri olamaz"));
    const std::string kucuk = unicode::kucuk(kirpik);
    if (kucuk == "ajan" || kucuk == "asistan" || kucuk == "sistem")
        return hata(std::string("onaylayan 'ajan', 'asistan' ya da 'sistem' olamaz; onayı yalnız kullanıcı verir"));
    return kirpik;
}

// With "" as the firm, both requirement fields come from the same call and are equal.
Json onay_ayari_yaniti(Baglanti& b, std::string_view firma) {
    return Json{{"firma", std::string(firma)},
                {"genel_onay_gerekli", onay_gerekli_mi(b, "")},
                {"kaynak", onay_ayari_kaynagi(b, firma)},
                {"onay_gerekli", onay_gerekli_mi(b, firma)},
                {"onaylayan", onaylayan_adi(b)}};
}

// An empty optional leaves the stored value alone, which differs from `false`, which stores "0".
// The log row follows a successful write, and a failed first write returns before the approver
// name is touched.
Sonuc<void, std::string> onay_ayari_yaz(Baglanti& b, std::string_view firma, std::optional<bool> onay_gerekli,
                                        const std::optional<std::string>& onaylayan) {
    if (onay_gerekli) {
        const std::string anahtar = firma.empty() ? std::string(kGenelAnahtar) : firma_onay_anahtari(firma);
        if (auto s = db::ayar_yaz(b, anahtar, *onay_gerekli ? "1" : "0"); !s) return s;
        db::gunluk_ekle(b, "onay",
                        fmt::format("onay zorunluluğu {}: {}", *onay_gerekli ? "açıldı" : "kapatıldı",
                                    firma.empty() ? std::string_view("tüm firmalar") : firma));
    }
    if (onaylayan)
        if (auto s = db::ayar_yaz(b, kOnaylayanAnahtari, *onaylayan); !s) return s;
    return Tamam{};
}

ajan::Yanit onay_ayari_oku_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    auto sorgu = ajan::firma_sorgusu(istek);
    if (!sorgu) return std::move(sorgu).hata();

    if (auto g = koruma::onay_yerel_denetle(istek); !g) return std::move(g).hata();
    auto firma = firma_kodu_denetle(sorgu->firma);
    if (!firma) return ajan::hata_yaniti(400, firma.hata());

    auto b = ajan::kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    // The temporary string from `value_or` lives until the end of this full expression, so the
    // view passed to the reply builder stays valid during the call.
    return ajan::Yanit::json(200, onay_ayari_yaniti(**b, firma->value_or("")));
}

ajan::Yanit onay_ayari_yaz_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    auto govde = ajan::json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto firma_alani = json::secimli_metin(*govde, "firma");
    if (!firma_alani) return ajan::govde_tur_hatasi(firma_alani.hata());
    auto onay_gerekli = json::secimli_mantik(*govde, "onay_gerekli");
    if (!onay_gerekli) return ajan::govde_tur_hatasi(onay_gerekli.hata());
    auto onaylayan_alani = json::secimli_metin(*govde, "onaylayan");
    if (!onaylayan_alani) return ajan::govde_tur_hatasi(onaylayan_alani.hata());

    if (auto g = koruma::onay_yerel_denetle(istek); !g) return std::move(g).hata();
    // This tests for absence, not for the value: {"onay_gerekli": false} holds a value and goes
    // on, while a body with neither field is refused.
    if (!*onay_gerekli && !*onaylayan_alani) return ajan::hata_yaniti(400, "onay_gerekli ya da onaylayan verilmeli");
    auto firma = firma_kodu_denetle(*firma_alani);
    if (!firma) return ajan::hata_yaniti(400, firma.hata());
    std::optional<std::string> onaylayan;
    if (*onaylayan_alani) {
        auto ad = onaylayan_denetle(**onaylayan_alani);
        if (!ad) return ajan::hata_yaniti(400, ad.hata());
        onaylayan = std::move(*ad);
    }

    auto b = ajan::kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    // Blank: the setting of every firm.
    auto bilinen = ajan::bilinen_firma(**b, firma->value_or(""));
    if (!bilinen) return std::move(bilinen).hata();
    // From here on the code returned by the lookup is used for both the write and the reply, so
    // the two cannot refer to different firms.
    const std::string kod = std::move(bilinen).deger();
    if (auto s = onay_ayari_yaz(**b, kod, *onay_gerekli, onaylayan); !s) return ajan::ic_hata_yaniti(s.hata());
    Json yanit = onay_ayari_yaniti(**b, kod);
    yanit["durum"] = "kaydedildi";
    return ajan::Yanit::json(200, yanit);
}

}  // namespace tolva::onay_akisi

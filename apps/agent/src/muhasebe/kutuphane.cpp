/*
 * Keeps a local copy of the item-to-account rules in step with the central service and sends item
 * suggestions to it. The manual and the background synchronisation share one path: token and
 * version are read under the store lock, the service is asked with no lock held, and the reply is
 * applied under a second lock. The stored version goes out with the request and is replaced after
 * the rules are written, so it marks how far the copy has come. The address is checked before the
 * token is attached to a request. The endpoints at the end turn results and errors into HTTP
 * replies.
 */
#include "muhasebe/kutuphane.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include <fmt/format.h>
#include "cerceve/durum.hpp"
#include "cerceve/kayit.hpp"
#include "db/db.hpp"
#include "db/hesap.hpp"
#include "kimlik/kimlik_deposu.hpp"
#include "kimlik/koruma.hpp"
#include "tolva/domain/eslesme.hpp"
#include "tolva/domain/hesap.hpp"
#include "tolva/http_istemci/http_istemci.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::kutuphane {

namespace {

constexpr const char* kAnahtarYokSenkron = "merkez erişim anahtarı tanımlı değil";
constexpr const char* kAnahtarReddedildi = "merkez erişim anahtarını kabul etmedi (401)";
constexpr const char* kAnahtarYokOneri = "Öneri göndermek için merkez erişim anahtarı tanımlı olmalı.";

}  // namespace

std::string merkez_adresi() {
    if (auto m = ortam::oku("TOLVA_MERKEZ")) return *m;
    return std::string(kVarsayilanMerkez);
}

bool merkez_adresi_guvenli(std::string_view taban) {
    const std::string k = unicode::ascii_kucuk(taban);
    if (k.starts_with("https://")) return true;
    if (!k.starts_with("http://")) return false;
    // Plain http passes just for the loopback names, compared as a whole, so a longer host name
    // that merely begins with localhost is refused. The IPv6 address is compared without its
    // brackets.
    auto yetki = koruma::origin_ana_makinesi(k);
    if (!yetki) return false;
    const std::string ad = koruma::host_ana_makinesi(*yetki);
    return ad == "127.0.0.1" || ad == "localhost" || ad == "::1";
}

std::int64_t surum_oku(db::Baglanti& b) {
    auto deger = db::ayar_oku(b, kSurumAyari);
    if (!deger) return 0;
    std::string_view s = *deger;
    // std::from_chars accepts a minus sign but no plus, so the plus is removed by hand. The digit
    // check keeps "+-5" from being read as -5, while "+7" gives 7.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() < '0' || s.front() > '9') return 0;
    }
    std::int64_t sayi = 0;
    auto [son, hata] = std::from_chars(s.data(), s.data() + s.size(), sayi);
    // The number must fill the whole text: "12a", an empty text and a value beyond 64 bits all
    // give 0, and the next request then asks with surum=0.
    if (hata != std::errc() || son != s.data() + s.size() || s.empty()) return 0;
    return sayi;
}

// One malformed rule refuses the whole reply, whereas `kurallari_uygula` skips unusable rules one
// by one. This function judges the shape of the reply, the other its values.
Sonuc<KutuphaneCevabi, std::string> cevabi_ayristir(std::string_view govde) {
    auto j = json::kati_oku(govde);
    if (!j) return hata(std::move(j).hata());
    const auto& k = *j;
    if (!k.is_object()) return hata(json::tur_hatasi(k, "struct KutuphaneCevabi"));
    KutuphaneCevabi c;
    auto surum = json::tam_alani(k, "surum");
    if (!surum) return hata(std::move(surum).hata());
    c.surum = *surum;
    auto degisti = json::mantik_alani(k, "degisti");
    if (!degisti) return hata(std::move(degisti).hata());
    c.degisti = *degisti;
    // A reply without `kurallar` is valid and gives an empty list; a null there is refused as no
    // array.
    auto it = k.find("kurallar");
    if (it != k.end()) {
        if (!it->is_array()) return hata(json::tur_hatasi(*it, "a sequence"));
        for (const auto& e : *it) {
            if (!e.is_object()) return hata(json::tur_hatasi(e, "struct Kural"));
            Kural kural;
            auto kalem = json::metin_alani(e, "kalem_normal");
            if (!kalem) return hata(std::move(kalem).hata());
            auto hesap = json::metin_alani(e, "hesap");
            if (!hesap) return hata(std::move(hesap).hata());
            auto g = e.find("guven");
            if (g == e.end()) return hata(std::string("missing field `guven`"));
            // The range check makes the narrowing cast below lossless. 250 passes here and is
            // clamped to 100 when written, while 3000000000 does not fit and refuses the reply.
            auto guven = json::tam_aralikta(*g, std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max(), "i32");
            if (!guven) return hata(std::move(guven).hata());
            kural.kalem_normal = std::move(*kalem);
            kural.hesap = std::move(*hesap);
            kural.guven = static_cast<std::int32_t>(*guven);
            c.kurallar.push_back(std::move(kural));
        }
    }
    return c;
}

Sonuc<KutuphaneCevabi, std::string> kurallari_cek(std::string_view taban, std::int64_t surum,
                                                  std::string_view anahtar, std::chrono::milliseconds sure) {
    // Checked before anything is built, so the token is not put on a request to an address that
    // fails.
    if (!merkez_adresi_guvenli(taban)) return hata(fmt::format("merkeze ulaşılamadı: {}", kHttpsGerekli));
    while (!taban.empty() && taban.back() == '/') taban.remove_suffix(1);
    http_istemci::Ayar ayar;
    ayar.toplam_sure = sure;
    auto istemci = http_istemci::Istemci::kur(std::move(ayar));
    if (!istemci) return hata(istemci.hata().metin());
    // Trailing slashes were removed above, so a base with or without one gives the same path.
    auto istek = http_istemci::Istek::al(fmt::format("{}/v1/kutuphane?surum={}", taban, surum));
    istek.bearer = std::string(anahtar);
    auto yanit = istemci->gonder(istek);
    if (!yanit) {
        // An oversized body means that the service did answer, so it is reported as an unreadable
        // reply and not as an unreachable service.
        if (yanit.hata().tur == http_istemci::HataTuru::CokBuyuk)
            return hata(fmt::format("yanıt okunamadı: {}", yanit.hata().metin()));
        return hata(fmt::format("merkeze ulaşılamadı: {}", yanit.hata().metin()));
    }
    // Tested before the general status check, which would otherwise report the refused token as
    // just another status.
    if (yanit->durum == 401) return hata(std::string(kAnahtarReddedildi));
    if (!yanit->basarili()) return hata(fmt::format("merkez {} döndü", http_istemci::durum_metni(yanit->durum)));
    auto cevap = cevabi_ayristir(yanit->govde);
    if (!cevap) return hata(fmt::format("yanıt okunamadı: {}", cevap.hata()));
    return std::move(cevap).deger();
}

Sonuc<UygulamaSonucu, std::string> kurallari_uygula(db::Baglanti& b, const KutuphaneCevabi& cevap) {
    // The version of an unchanged reply is returned but not stored.
    if (!cevap.degisti) return UygulamaSonucu{cevap.surum, 0, false};
    std::int64_t yazilan = 0;
    auto komut = b.hazirla(
        "insert into kutuphane (kalem_normal, hesap, guven, guncelleme) values (?1, ?2, ?3, ?4) "
        "on conflict(kalem_normal) do update set hesap = excluded.hesap, guven = excluded.guven, "
        "guncelleme = excluded.guncelleme");
    for (const auto& kural : cevap.kurallar) {
        // Normalising can give two rules the same item; the later one then overwrites the earlier,
        // and both count in `yazilan`.
        const std::string normal = domain::eslesme::kalem_normalle(kural.kalem_normal);
        if (normal.empty()) continue;
        auto kod = domain::hesap::kod_ayristir(kural.hesap);
        if (!kod) continue;
        // The account's display is written before the rule, so a rule whose account entry fails
        // here is not stored.
        if (!db::hesap_gosterimi_yaz(b, *kod)) continue;
        if (!komut) continue;  // the statement could not be prepared: no rule can be written
        // Values outside the range are moved to its nearest end: 0 becomes 1 and 250 becomes 100.
        const std::int64_t guven = std::clamp<std::int64_t>(kural.guven, 1, 100);
        komut->sifirla();
        komut->bagla(1, normal).bagla(2, kod->kod).bagla(3, guven).bagla(4, zaman::simdi_rfc3339());
        if (komut->calistir()) ++yazilan;
    }
    // Written after the rules: a run broken off among them keeps the old version, so the next one
    // asks from there again, and the upserts make the repetition harmless.
    if (auto y = db::ayar_yaz(b, kSurumAyari, std::to_string(cevap.surum)); !y) return hata(std::move(y).hata());
    db::gunluk_ekle(b, "kutuphane", fmt::format("{} kural güncellendi, sürüm {}", yazilan, cevap.surum));
    return UygulamaSonucu{cevap.surum, yazilan, true};
}

std::optional<std::string> saklanan_anahtar(db::Baglanti& b) {
    return db::ayar_oku(b, kimlik_deposu::kMerkezAnahtariAyari);
}

std::optional<std::string> anahtari_coz(const ajan::AjanDurumu& durum, std::string_view saklanan) {
    // Without an identity object in the state, the default protector is used to open the token.
    if (durum.kimlik) return kimlik_deposu::merkez_anahtari_coz(durum.kimlik->koruyucu(), saklanan);
    return kimlik_deposu::merkez_anahtari_coz(*kimlik_deposu::varsayilan_koruyucu(), saklanan);
}

Sonuc<SenkronRaporu, SenkronHatasi> elle_senkronla(const ajan::AjanDurumu& durum, std::chrono::milliseconds sure) {
    const std::string taban = merkez_adresi();
    std::optional<std::string> saklanan;
    std::int64_t surum = 0;
    {
        // The block ends the lock before the network call, which may last up to `sure` and would
        // otherwise hold up all other users of the store.
        auto b = durum.db->kilitle();
        if (!b) return hata(SenkronHatasi{500, "kilit"});
        saklanan = saklanan_anahtar(**b);
        if (saklanan) surum = surum_oku(**b);
    }
    std::optional<std::string> anahtar;
    if (saklanan) anahtar = anahtari_coz(durum, *saklanan);
    // A token that is absent and one that cannot be opened give the same 400.
    if (!anahtar) return hata(SenkronHatasi{400, kAnahtarYokSenkron});

    auto cevap = kurallari_cek(taban, surum, *anahtar, sure);
    // Every failure of `kurallari_cek` becomes 502, including a refused address and a client that
    // cannot be set up.
    if (!cevap) return hata(SenkronHatasi{502, std::move(cevap).hata()});

    auto b = durum.db->kilitle();
    if (!b) return hata(SenkronHatasi{500, "kilit"});
    auto sonuc = kurallari_uygula(**b, *cevap);
    if (!sonuc) return hata(SenkronHatasi{500, std::move(sonuc).hata()});
    // The rules are already written by now, so a failing count is shown as 0 and does not turn the
    // run into an error.
    return SenkronRaporu{*sonuc, db::kutuphane_sayisi(**b).deger_veya(0)};
}

void arka_plan_senkronu(const ajan::AjanDurumu& durum, std::chrono::milliseconds sure) {
    std::optional<std::string> saklanan;
    std::int64_t surum = 0;
    std::string taban;
    {
        auto b = durum.db->kilitle();
        if (!b) return;
        saklanan = saklanan_anahtar(**b);
        // An agent without a token is an ordinary state for the background loop, so it ends
        // without a log line; a token that cannot be opened ends the run just as quietly.
        if (!saklanan) return;
        surum = surum_oku(**b);
        taban = merkez_adresi();
    }
    auto anahtar = anahtari_coz(durum, *saklanan);
    if (!anahtar) return;
    auto cevap = kurallari_cek(taban, surum, *anahtar, sure);
    if (!cevap) {
        ajan::olay().debug("arka plan senkronu atlandi hata={}", cevap.hata());
        return;
    }
    // Tested before locking again, so an unchanged library does not take the store lock a second
    // time.
    if (!cevap->degisti) return;
    auto b = durum.db->kilitle();
    if (!b) return;
    auto sonuc = kurallari_uygula(**b, *cevap);
    if (sonuc)
        ajan::olay().info("kutuphane senkronu (arka plan) surum={} yazilan={}", sonuc->surum, sonuc->yazilan);
    else
        ajan::olay().warn("kutuphane senkronu uygulanamadi hata={}", sonuc.hata());
}

Sonuc<nlohmann::json, SenkronHatasi> oneri_gonder(const ajan::AjanDurumu& durum, const nlohmann::json& govde,
                                                  std::chrono::milliseconds sure) {
    std::string kalem;
    // A body that is no object, or a `kalem` that is no text, leaves `kalem` empty and ends in the
    // 400 below; past that check `govde` is known to be an object.
    if (govde.is_object()) {
        auto it = govde.find("kalem");
        if (it != govde.end() && it->is_string()) kalem = unicode::kirp(it->get_ref<const std::string&>());
    }
    // The length is counted in bytes of UTF-8 after trimming: "ab" is refused, while "şu" has
    // three bytes and passes.
    if (kalem.size() < 3) return hata(SenkronHatasi{400, "kalem metni kısa"});

    std::optional<std::string> saklanan;
    {
        auto b = durum.db->kilitle();
        if (!b) return hata(SenkronHatasi{500, "kilit"});
        saklanan = saklanan_anahtar(**b);
    }
    std::optional<std::string> anahtar;
    if (saklanan) anahtar = anahtari_coz(durum, *saklanan);
    // A missing token is a normal result here, answered with 200, whereas the manual
    // synchronisation answers 400 for it.
    if (!anahtar) return nlohmann::json{{"durum", "anahtar-yok"}, {"mesaj", kAnahtarYokOneri}};

    const std::string taban = merkez_adresi();
    // This request does not go through `kurallari_cek`, so the address has to be checked here as
    // well before the token is attached.
    if (!merkez_adresi_guvenli(taban))
        return hata(SenkronHatasi{502, fmt::format("merkeze ulaşılamadı: {}", kHttpsGerekli)});
    const std::string url = taban + "/v1/kural-oneri";
    http_istemci::Ayar ayar;
    ayar.toplam_sure = sure;
    auto istemci = http_istemci::Istemci::kur(std::move(ayar));
    if (!istemci) return hata(SenkronHatasi{500, istemci.hata().metin()});

    nlohmann::json oneri = {
        {"kalem", kalem},
        {"hesap", nullptr},
        {"cihaz", ortam::oku("TOLVA_AJAN_ADI").value_or("ajan")},
    };
    // `hesap` is passed on with whatever type the caller gave it and stays null when absent.
    if (auto it = govde.find("hesap"); it != govde.end()) oneri["hesap"] = *it;
    auto istek = http_istemci::Istek::json_gonder(url, oneri);
    istek.bearer = *anahtar;
    auto yanit = istemci->gonder(istek);
    if (!yanit) return hata(SenkronHatasi{502, fmt::format("merkeze ulaşılamadı: {}", yanit.hata().metin())});

    // An unreadable reply body counts as an empty object: the HTTP status decides the outcome, and
    // the body just supplies details.
    nlohmann::json cevap = json::gevsek_oku(yanit->govde).deger_veya(nlohmann::json::object());
    auto uye = [&](const char* ad) -> nlohmann::json {
        if (!cevap.is_object()) return nullptr;
        auto it = cevap.find(ad);
        return it == cevap.end() ? nlohmann::json(nullptr) : *it;
    };
    // `bekleyen` is copied as the service sent it and is null when the reply has none.
    if (yanit->basarili()) return nlohmann::json{{"durum", "gonderildi"}, {"bekleyen", uye("bekleyen")}};
    auto mesaj = uye("mesaj");
    if (!mesaj.is_string()) mesaj = "öneri gönderilemedi";
    // A refusal by the service is a result and not an error, so the endpoint answers it with 200
    // and the caller has to look at `durum`.
    return nlohmann::json{{"durum", "hata"}, {"mesaj", mesaj}};
}

}  // namespace tolva::kutuphane

namespace tolva::ajan {

std::optional<std::string> vkn_normalle(std::string_view metin) {
    std::string rakamlar;
    // Everything but ASCII digits is dropped before counting, letters included: "TR 1234567890"
    // gives "1234567890". The length is the sole test; no check digit is verified.
    for (char c : metin)
        if (c >= '0' && c <= '9') rakamlar.push_back(c);
    if (rakamlar.size() == 10 || rakamlar.size() == 11) return rakamlar;
    return std::nullopt;
}

Yanit kutuphane_senkron_ucu(AjanDurumu& durum, const Istek&) {
    auto r = kutuphane::elle_senkronla(durum);
    // The error already carries its HTTP status, so the endpoint passes it on without interpreting
    // it.
    if (!r) return hata_yaniti(r.hata().durum, r.hata().mesaj);
    return Yanit::json(200, {{"surum", r->sonuc.surum},
                             {"degisti", r->sonuc.degisti},
                             {"yazilan", r->sonuc.yazilan},
                             {"kutuphane", r->kutuphane}});
}

Yanit oneri_gonder_ucu(AjanDurumu& durum, const Istek& istek) {
    auto govde = gevsek_json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto r = kutuphane::oneri_gonder(durum, *govde);
    if (!r) return hata_yaniti(r.hata().durum, r.hata().mesaj);
    return Yanit::json(200, *r);
}

}  // namespace tolva::ajan

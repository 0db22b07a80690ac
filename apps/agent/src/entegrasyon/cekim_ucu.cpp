/*
 * Turns a fetch request into a run on the blocking pool and answers without waiting for it. The
 * request is checked first, then the firm is looked up in the store, the integrator record is read
 * and a connector is built from it; a refusal in any of these steps leaves nothing to undo. After
 * that the one-fetch flag is taken, the shared status is reset and the task is queued with its own
 * inputs. Request and task share the flag's guard, so the flag is given back even when queuing
 * throws.
 */
#include "entegrasyon/cekim_ucu.hpp"

#include <chrono>
#include <memory>
#include <variant>

#include <fmt/format.h>

#include "cerceve/entegrasyon_durumu.hpp"
#include "cerceve/firma_sorgusu.hpp"
#include "cerceve/havuz.hpp"
#include "cerceve/kayit.hpp"
#include "cerceve/kilit_al.hpp"
#include "entegrasyon/cekim.hpp"
#include "kimlik/koruma.hpp"
#include "kimlik/sir_maske.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::entegrasyon::cekim {

namespace {

namespace ee = eentegrator;
using Baglayici = std::variant<ee::elpo::ElpoIstemcisi, ee::izibiz::IzibizIstemcisi>;

// Counts both end days, because the check refuses a difference of 92 or more: in a common year 1
// January to 2 April differs by 91 and passes, 3 April is refused.
constexpr std::int64_t kAzamiGun = 92;

// The built-in endpoints: hosts that never resolve, so an unconfigured record reaches nothing
// outside; the office sets the real addresses in the record.
struct Adresler {
    const char* elpo_api;
    const char* elpo_token;
    const char* izibiz_kimlik;
    const char* izibiz_fatura;
};
constexpr Adresler kTestAdresleri = {"https://test.elpo.invalid", "https://test.elpo.invalid/token",
                                     "https://test.izibiz.invalid/AuthenticationWS",
                                     "https://test.izibiz.invalid/EInvoiceWS"};
constexpr Adresler kCanliAdresler = {"https://api.elpo.invalid", "https://api.elpo.invalid/token",
                                     "https://izibiz.invalid/AuthenticationWS", "https://izibiz.invalid/EInvoiceWS"};

// A body that is no object, a missing field and a value that is no string all leave the text
// empty, and the date parser then decides on it like on any other text.
Sonuc<ee::EntegratorTarihi, ajan::Yanit> tarih_alani_oku(const nlohmann::json& govde, const char* ad) {
    std::string metin;
    if (govde.is_object())
        if (auto it = govde.find(ad); it != govde.end() && it->is_string()) metin = it->get<std::string>();
    auto t = ee::tipler::tarih_ayristir(unicode::kirp(metin));
    if (!t) return hata(ajan::hata_yaniti(400, fmt::format("{} tarihi okunamadı; GG.AA.YYYY veya YYYY-AA-GG yazın", ad)));
    return *t;
}

// Days since 1970-01-01, so a subtraction gives true calendar days over month ends and leap years:
// 28 February to 1 March 2024 is 2.
std::int64_t gun_sayisi(const ee::EntegratorTarihi& t) {
    using namespace std::chrono;
    return sys_days(year{t.yil} / month{t.ay} / day{t.gun}).time_since_epoch().count();
}

ee::EntegratorHatasi girdi(std::string m) { return ee::EntegratorHatasi::yap(ee::HataTuru::GecersizGirdi, std::move(m)); }

// The provider's name travels with the connector because the caller needs it for the status and
// the answer. The record's "firma" goes to elpo only, as the customer id; it is not the firm the
// invoices are filed under, which comes from the request.
ee::EntegratorSonucu<std::pair<Baglayici, std::string>> baglayici_kur(const AlanHaritasi& k,
                                                                      const ajan::AjanDurumu& durum) {
    auto kullanici = unicode::kirp(ayar_degeri(k, "kullanici").value_or(""));
    if (kullanici.empty()) return hata(girdi("kullanıcı adı boş"));
    // Unlike the user name the password is not trimmed, since blanks may belong to it.
    auto parola = ayar_degeri(k, "parola").value_or("");
    if (parola.empty()) return hata(girdi("parola boş"));
    std::optional<std::string> firma;
    if (auto f = unicode::kirp(ayar_degeri(k, "firma").value_or("")); !f.empty()) firma = f;
    // Exactly "test" selects the test set; a missing or different value means the live one.
    const Adresler& a = ayar_degeri(k, "ortam") == std::optional<std::string>("test") ? kTestAdresleri : kCanliAdresler;
    auto http = ee::http::varsayilan_ayar();
    http.uyu = durum.entegrasyon->uyuyucu;
    const auto saglayici = ayar_degeri(k, "saglayici").value_or("");
    if (saglayici == "elpo") {
        ee::elpo::ElpoAyari e;
        e.kullanici = kullanici;
        e.parola = parola;
        e.musteri_kimligi = firma;
        // Each address falls back on its own, so a record may replace one and keep the other
        // built-in.
        e.api_adresi = ayar_degeri(k, "api_adresi").value_or(a.elpo_api);
        e.token_adresi = ayar_degeri(k, "token_adresi").value_or(a.elpo_token);
        e.ayar = http;
        auto b = ee::elpo::ElpoIstemcisi::kur(std::move(e));
        if (!b) return hata(std::move(b).hata());
        return std::pair<Baglayici, std::string>{std::move(b).deger(), "elpo"};
    }
    if (saglayici == "izibiz") {
        ee::izibiz::IzibizAyari z;
        z.kullanici = kullanici;
        z.parola = parola;
        z.kimlik_adresi = ayar_degeri(k, "kimlik_adresi").value_or(a.izibiz_kimlik);
        z.fatura_adresi = ayar_degeri(k, "fatura_adresi").value_or(a.izibiz_fatura);
        z.ayar = http;
        auto b = ee::izibiz::IzibizIstemcisi::kur(std::move(z));
        if (!b) return hata(std::move(b).hata());
        return std::pair<Baglayici, std::string>{std::move(b).deger(), "izibiz"};
    }
    return hata(girdi("saglayici elpo veya izibiz olmalı"));
}

}  // namespace

ajan::Yanit cekimi_baslat(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    auto govde = ajan::json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    if (auto y = koruma::entegrasyon_yerel_denetle(istek); !y) return std::move(y).hata();

    auto bas = tarih_alani_oku(*govde, "baslangic");
    if (!bas) return std::move(bas).hata();
    auto bit = tarih_alani_oku(*govde, "bitis");
    if (!bit) return std::move(bit).hata();
    // Equal dates pass and make a one-day range.
    if (*bit < *bas) return ajan::hata_yaniti(400, girdi("başlangıç tarihi bitişten sonra olamaz").goster());
    if (gun_sayisi(*bit) - gun_sayisi(*bas) >= kAzamiGun)
        return ajan::hata_yaniti(400, fmt::format("tarih aralığı en fazla {} gün olabilir; aralığı daraltın", kAzamiGun));

    std::uint32_t sayfa_siniri = 20;
    const nlohmann::json bos = nlohmann::json::object();
    // A reference to the body or to `bos`, not a copy; `bos` is a named object so that it lives as
    // long as the reference.
    const nlohmann::json& nesne = govde->is_object() ? *govde : bos;
    if (auto it = nesne.find("sayfa_siniri"); it != nesne.end() && !it->is_null()) {
        // The signed test comes before the unsigned read, which would turn a negative number into
        // a huge one. -1 and 2.5 fail here, 0 fails in the next condition, and null counts as
        // absent and keeps 20.
        const bool tam = it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 1);
        if (!tam || it->get<std::uint64_t>() < 1)
            return ajan::hata_yaniti(400, "sayfa_siniri 1 veya daha büyük bir sayı olmalı");
        // Capped while still 64 bits wide: 4294967297 becomes 100, where a cast first would give
        // 1.
        sayfa_siniri = static_cast<std::uint32_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), 100));
    }
    std::string firma_metni;
    if (auto it = nesne.find("firma"); it != nesne.end() && it->is_string()) firma_metni = it->get<std::string>();
    if (!db::firma_kodunda_denetim_var(firma_metni) && db::firma_kodu_duzelt(firma_metni).size() > 20)
        return ajan::hata_yaniti(400, "firma kodu en fazla 20 karakter olabilir");
    // The fetched invoices are filed under the firm: only one that was added.
    std::string firma;
    {
        // The block ends the hold on the store before the record is read and the connector is
        // built; only the firm code leaves it.
        auto b = ajan::kilit_al(*durum.db);
        if (!b) return std::move(b).hata();
        auto kod = ajan::bilinen_firma(**b, firma_metni);
        if (!kod) return std::move(kod).hata();
        firma = std::move(kod).deger();
    }

    auto kayit = durum.kimlik->oku("entegrator");
    if (!kayit) return entegrasyon_hatasi_yaniti(kayit.hata());
    if (!*kayit) return ajan::hata_yaniti(400, "entegratör kimliği kayıtlı değil; önce kullanıcı adı ve parolayı kaydedin");
    const AlanHaritasi alanlar = std::move(**kayit);

    auto kurulan = baglayici_kur(alanlar, durum);
    // The error text may quote a value of the record, so it is masked with the record's own fields
    // before it goes into the answer.
    if (!kurulan) return ajan::hata_yaniti(400, kimlik_deposu::sirlari_maskele(kurulan.hata().goster(), alanlar));

    // The exchange needs a variable for the expected value. Of two simultaneous requests one finds
    // false and goes on, the other gets 409; a faulty request gets its 400 even while a run is
    // active.
    bool bos_mu = false;
    if (!durum.entegrasyon->cekim_suruyor.compare_exchange_strong(bos_mu, true))
        return ajan::hata_yaniti(409, "bir fatura çekme işlemi zaten sürüyor");
    // From here the flag belongs to the guard: whatever happens below, its release runs.
    auto bekci = std::make_shared<std::optional<GorevBekcisi>>(std::in_place, durum);

    const std::string aralik = ee::tipler::tarih_yaz(*bas) + " - " + ee::tipler::tarih_yaz(*bit);
    const std::string saglayici = kurulan->second;
    {
        // The whole status is replaced under its lock, so no count or error of the previous run
        // survives. It happens before queuing, so a client that asks right after the 202 already
        // sees the new run.
        std::lock_guard<std::mutex> k(durum.entegrasyon->cekim_kilidi);
        CekimDurumu yeni;
        yeni.evre = CekimEvresi::Listeleniyor;
        yeni.saglayici = saglayici;
        yeni.aralik = aralik;
        yeni.baslama = zaman::simdi_rfc3339();
        durum.entegrasyon->cekim = std::move(yeni);
    }
    (void)durum.kimlik->son_kullanimi_yaz("entegrator");

    // Filled by position, so the order must follow the fields of CekimGirdisi. The folder lies
    // beside the database file: data/ajan.db gives data/entegrator/gelen.
    CekimGirdisi g{durum,         alanlar, *bas, *bit, sayfa_siniri, firma, durum.db_yolu.parent_path() / "entegrator" / "gelen",
                   durum.entegrasyon->indirme_arasi_ms};
    // Held by pointer so that the task can be copied even if a connector can only be moved.
    auto baglayici = std::make_shared<Baglayici>(std::move(kurulan->first));
    ajan::engelleyen_havuz().gonder([bekci, baglayici, g = std::move(g)]() mutable {
        try {
            // Picks the cekim_gorevi instance for the connector type held. Exceptions end in the
            // handlers below, so the reset after them is still reached.
            std::visit([&](auto& b) { cekim_gorevi(std::move(b), std::move(g)); }, *baglayici);
        } catch (const std::exception& e) {
            ajan::olay().error("fatura çekme görevi beklenmedik biçimde bitti hata={}", e.what());
        } catch (...) {
            ajan::olay().error("fatura çekme görevi beklenmedik biçimde bitti");
        }
        // Releases the flag now instead of when the last shared copy of the guard goes away.
        bekci->reset();
    });

    // Built from locals, as `g` has been moved into the task. The page limit is the capped one: a
    // request for 250 reads 100 here.
    return ajan::Yanit::json(202, {{"aralik", aralik},
                                   {"belge_siniri", kBelgeSiniri},
                                   {"durum", "basladi"},
                                   {"ilerleme", "/api/durum"},
                                   {"saglayici", saglayici},
                                   {"sayfa_siniri", sayfa_siniri}});
}

}  // namespace tolva::entegrasyon::cekim

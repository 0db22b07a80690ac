/*
 * Shows whether a firm's approved Zirve schema still matches the live one, and records a new
 * approval. The GET handler reads the approval history, then the live snapshot, and turns the
 * comparison into a status with a message. The POST handler takes the fingerprint the person was
 * shown, reads the schema again and saves that snapshot only if the fingerprints agree. Both
 * handlers let go of the store before they read Zirve, since that read can block for long.
 */
#include "zirve/parmak_izi_ucu.hpp"

#include <fmt/format.h>

#include "cerceve/firma_sorgusu.hpp"
#include "cerceve/kilit_al.hpp"
#include "db/baglanti.hpp"
#include "kimlik/koruma.hpp"
#include "onay/onay_akisi.hpp"
#include "zirve/degerler.hpp"
#include "zirve/parmak_izi_onay.hpp"
#include "zirve/parmak_izi_sorgu.hpp"
#include "zirve/yazim_kaydi.hpp"

namespace tolva::zirve_parmak_izi::uclar {
namespace {

using ajan::Yanit;
using Json = nlohmann::json;

constexpr std::size_t kGecmisSiniri = 10;

// The 409 reply of parmak_izi_onayla starts from this body and adds the live fingerprint to it.
Json hata_govdesi(std::string_view kod, std::string_view mesaj) {
    return {{"durum", "hata"}, {"kod", std::string(kod)}, {"hata", std::string(mesaj)}};
}

// A store that stayed busy is the temporary 503 of every route, in this routes' own shape.
Yanit kayit_yaniti(const std::string& metin) {
    if (db::mesgul_hatasi_mi(metin)) return Yanit::json(503, hata_govdesi("KAYIT", db::kDepoMesgul));
    return hata_yaniti(500, "KAYIT", metin);
}

// The live snapshot through the agent's connection factory.
Sonuc<SemaGoruntusu, zirve_yaz::ZirveYazmaHatasi> canli_goruntu(ajan::AjanDurumu& durum,
                                                                 const zirve_yaz::YazmaAyarlari& ayarlar) {
    // Without a factory this becomes an ordinary access error, which the GET handler shows as
    // "okunamadi" and the POST handler answers with 502.
    if (!durum.zirve_baglanti)
        return hata(zirve_yaz::ZirveYazmaHatasi::metinli(zirve_yaz::HataTuru::ZirveErisim, "Zirve bağlantısı hazır değil"));
    return sorgu::sema_goruntusu_al(*durum.zirve_baglanti, ayarlar);
}

std::string okunamadi_mesaji(const zirve_yaz::ZirveYazmaHatasi& h) {
    return fmt::format("Zirve şeması okunamadı: {}", zirve_yaz::hata_metni(h));
}

// The approval compares fingerprints as exact text, so capital hex digits are refused here as a
// malformed request instead of being reported later as a changed schema.
bool iz_bicimi_gecerli(std::string_view iz) {
    if (iz.size() != 64) return false;
    for (char c : iz)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The member pointer lets one helper serve the fingerprint, the approver and the time. No approval
// gives JSON null, not "".
Json bos_ya_da(const std::optional<OnayliSemaKaydi>& k, std::string OnayliSemaKaydi::*alan) {
    return k ? Json((*k).*alan) : Json(nullptr);
}

}  // namespace

const std::string_view kDogrulamaNotu =
    "Bu dosyadaki her tablo, kolon, sabit ve sorgu Zirve belgelerinden (KURALLAR.md, ettn_kontrol.md, B-041, B-133, "
    "B-153, ORT-015) alinmistir. Gercek bir Zirve veritabaninda DOGRULANMADI. Canli dogrulama adimlari: "
    "apps/agent/ZIRVE-DOGRULAMA.md";

Json izlenen_tablolar_json() {
    Json j = Json::array();
    for (auto ad : kIzlenenTablolar) j.push_back(std::string(ad));
    return j;
}

Json gecmis_json(const std::vector<GecmisSatiri>& gecmis) {
    Json j = Json::array();
    for (const auto& g : gecmis) {
        Json s{{"iz", g.iz}, {"onaylayan", g.onaylayan}, {"zaman", g.zaman}};
        // Only a row whose record could not be read carries its id, the "bozuk" mark and the
        // reason; an intact row has just the three fields above.
        if (!g.kayit) s.update({{"id", g.id}, {"bozuk", true}, {"hata", g.bozukluk}});
        j.push_back(std::move(s));
    }
    return j;
}

Yanit hata_yaniti(int durum, std::string_view kod, std::string_view mesaj) {
    return Yanit::json(durum, hata_govdesi(kod, mesaj));
}

Sonuc<ajan::ZirveAyar, Yanit> zirve_ayarini_al(ajan::AjanDurumu& durum) {
    auto z = durum.zirve->kilitle();
    if (!z) return hata(ajan::ic_hata_yaniti("kilit"));
    // Returning a copy lets the lock go at the end of this function, so callers can connect to
    // Zirve without holding it.
    return ajan::ZirveAyar(**z);
}

Yanit parmak_izi_getir(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    auto sorgu_ = ajan::firma_sorgusu(istek);
    if (!sorgu_) return std::move(sorgu_).hata();
    // The local-only check comes before the settings, the store and Zirve are touched.
    if (auto y = koruma::entegrasyon_yerel_denetle(istek); !y) return std::move(y).hata();
    auto ayar = zirve_ayarini_al(durum);
    if (!ayar) return std::move(ayar).hata();
    const auto ayarlar = zirve_yaz::yazma_ayarlarini_oku(*ayar);
    const std::string firma = sorgu_->firma.value_or("");
    if (!firma_kodu_gecerli(firma))
        return hata_yaniti(400, "FIRMA", "firma kodu en çok 20 karakter olmalı (harf, rakam, - ve _)");

    // The newest row is the approval in force. A damaged one counts as no approval (the write
    // gate refuses too), so the schema can be approved again over it.
    std::optional<OnayliSemaKaydi> son;
    std::vector<GecmisSatiri> gecmis;
    {
        // The store handle lives only in this block and is closed before the slow read of Zirve.
        auto b = ajan_db_ac(durum.db_yolu);
        if (!b) return kayit_yaniti(b.hata());
        auto g = onay_gecmisi_oku(*b, firma, kGecmisSiniri);
        if (!g) return kayit_yaniti(g.hata());
        gecmis = std::move(g).deger();
        if (!gecmis.empty()) son = gecmis.front().kayit;
    }
    // No rows and a damaged newest row both leave `son` empty and compare as "no approval"; this
    // flag only chooses the message. If the newest of three rows is damaged, the two older ones
    // are shown in the history but are not used as the approval.
    const bool son_bozuk = !gecmis.empty() && !gecmis.front().kayit;

    // Filled in before Zirve is read, so the approval and its history are still shown when the
    // live schema cannot be.
    Json j{{"firma", firma_anahtari(firma)},
           {"onayli_iz", bos_ya_da(son, &OnayliSemaKaydi::iz)},
           {"onaylayan", bos_ya_da(son, &OnayliSemaKaydi::onaylayan)},
           {"onay_zamani", bos_ya_da(son, &OnayliSemaKaydi::zaman)},
           {"farklar", Json::array()},
           {"gecmis", gecmis_json(gecmis)},
           {"izlenen_tablolar", izlenen_tablolar_json()},
           {"dogrulama_notu", std::string(kDogrulamaNotu)}};
    auto canli = canli_goruntu(durum, ayarlar);
    if (!canli) {
        j["durum"] = "okunamadi";
        j["canli_iz"] = nullptr;
        j["mesaj"] = okunamadi_mesaji(canli.hata());
        // An unreadable schema is a state to display and not a failed request, hence 200 here
        // where the POST handler gives 502.
        return Yanit::json(200, j);
    }
    const auto sonuc = hesap::onayli_ile_karsilastir(son, *canli);
    j["canli_iz"] = canli_iz(sonuc);
    if (std::holds_alternative<OnayYok>(sonuc)) {
        j["durum"] = "onay_yok";
        // gecmis.front() is evaluated only when `son_bozuk` is true, which implies that the list
        // is not empty.
        j["mesaj"] = son_bozuk ? fmt::format("Bu firmanın son onaylı şema kaydı bozuk (id {}). Şema yeniden onaylanana "
                                             "kadar Zirve'ye yazılmaz.",
                                             gecmis.front().id)
                               : "Bu firma için onaylı Zirve şeması yok. Şema onaylanana kadar Zirve'ye yazılmaz.";
    } else if (std::holds_alternative<Onayli>(sonuc)) {
        j["durum"] = "onayli";
        j["mesaj"] = "Zirve şeması onaylı durumla aynı.";
    } else {
        j["durum"] = "degisti";
        j["mesaj"] = "Zirve şeması onaylandığından beri değişmiş. Fark incelenip onaylanana kadar Zirve'ye yazılmaz.";
        // This branch takes whatever is neither OnayYok nor Onayli. std::get throws if the variant
        // holds something other than Degisti, so a new alternative needs its own branch above.
        for (const auto& f : std::get<Degisti>(sonuc).farklar) j["farklar"].push_back(fark_json(f));
    }
    return Yanit::json(200, j);
}

Yanit parmak_izi_onayla(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    auto govde = ajan::json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    if (auto y = koruma::entegrasyon_yerel_denetle(istek); !y) return std::move(y).hata();
    auto ayar = zirve_ayarini_al(durum);
    if (!ayar) return std::move(ayar).hata();
    using zirve_yaz::istek::json_metin_alani;
    const std::string firma = json_metin_alani(*govde, "firma");
    if (!firma_kodu_gecerli(firma))
        return hata_yaniti(400, "FIRMA", "firma kodu en çok 20 karakter olmalı (harf, rakam, - ve _)");
    std::string varsayilan;
    {
        // The shared store is locked only for the firm check and the default approver name. The
        // lock ends with the block, so other requests are not held up while Zirve is read.
        auto b = ajan::kilit_al(*durum.db);
        if (!b) return std::move(b).hata();
        // An approval is kept under the firm: only one that was added.
        if (auto kod = db::bilinen_firma_kodu(**b, firma); !kod) {
            // Three outcomes are kept apart: a store failure goes through kayit_yaniti (503 when
            // busy, otherwise 500), an unknown firm is 404, and any other refusal of the code is
            // 400.
            if (kod.hata().tur == db::FirmaKoduHatasi::Tur::Depo) return kayit_yaniti(kod.hata().metin());
            return hata_yaniti(kod.hata().tur == db::FirmaKoduHatasi::Tur::Yok ? 404 : 400, "FIRMA", kod.hata().metin());
        }
        varsayilan = onay_akisi::onaylayan_adi(**b);
    }
    const auto ayarlar = zirve_yaz::yazma_ayarlarini_oku(*ayar);
    // Consent, fingerprint format and approver are all checked before the connection to Zirve is
    // opened, so a bad request costs no schema read.
    if (!zirve_yaz::istek::json_mantiksal_alan(*govde, "onay"))
        return hata_yaniti(403, "ONAY-YOK", "şema onayı için istekte açık onay (onay=true) gerekli");
    const std::string gosterilen = json_metin_alani(*govde, "canli_iz");
    if (!iz_bicimi_gecerli(gosterilen))
        return hata_yaniti(400, "CANLI-IZ",
                           "onaylanacak parmak izi (canli_iz) 64 karakterlik küçük harfli onaltılık metin olmalı");
    // The stored default name passes through the same validation as one sent in the body.
    auto onaylayan = onaylayan_dogrula(zirve_yaz::istek::dolu_olani_sec(json_metin_alani(*govde, "onaylayan"), varsayilan));
    if (!onaylayan) return hata_yaniti(400, "ONAYLAYAN", onaylayan.hata());

    auto canli = canli_goruntu(durum, ayarlar);
    // Statement failures also arrive here, so they are reported under the same ZIRVE-ERISIM code;
    // the message holds the detail.
    if (!canli) return hata_yaniti(502, "ZIRVE-ERISIM", okunamadi_mesaji(canli.hata()));
    // Only the schema the person was shown can be approved.
    const std::string iz = hesap::parmak_izi_hesapla(*canli);
    if (iz != gosterilen) {
        // The reply carries the new fingerprint, but nothing is saved: the person has to look at
        // the differences and approve again with that value.
        auto j = hata_govdesi("CANLI-IZ-DEGISTI",
                              "Zirve şeması gösterilen parmak izinden sonra değişti; yeniden denetleyip farkı inceleyin");
        j["canli_iz"] = iz;
        return Yanit::json(409, j);
    }

    auto b = ajan_db_ac(durum.db_yolu);
    if (!b) return kayit_yaniti(b.hata());
    // The snapshot saved is the very one whose fingerprint was just compared. Reading the schema
    // again here could store a state nobody was shown.
    auto kayit = onayi_kaydet(*b, firma, *canli, *onaylayan);
    if (!kayit) return kayit_yaniti(kayit.hata());
    // The firm is returned as firma_anahtari gives it, the same form the GET reply uses, and not
    // as it was typed.
    return Yanit::json(200, {{"durum", "onaylandi"},
                             {"firma", firma_anahtari(firma)},
                             {"iz", kayit->iz},
                             {"tekrar", kayit->tekrar},
                             {"onaylayan", *onaylayan}});
}

}  // namespace tolva::zirve_parmak_izi::uclar

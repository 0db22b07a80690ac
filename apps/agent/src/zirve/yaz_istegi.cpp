/*
 * Turns a request body into a YazimPlani, hands it to zirveye_yaz and renders the outcome as a
 * status and a JSON body. yazim_istegi_isle drives the path: plan_kur gets the lines from el_plani
 * or from fis_planini_hazirla and lays the body's own fields over them, plan_ozeti digests the
 * finished plan, and secenekleri_oku turns it into writer options. The digest is taken only after
 * that overlay, so a write must repeat the body fields its preview had. The plan job and the
 * journal each use a separate store connection.
 */
#include "zirve/yaz_istegi.hpp"

#include <exception>
#include <future>

#include <fmt/format.h>

#include "cerceve/havuz.hpp"
#include "db/db.hpp"
#include "muhasebe/fis_plani.hpp"
#include "tolva/domain/hesap.hpp"
#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/ozet.hpp"
#include "tolva/ortak/unicode.hpp"
#include "zirve/degerler.hpp"
#include "zirve/parmak_izi.hpp"
#include "zirve/parmak_izi_onay.hpp"
#include "zirve/parmak_izi_ucu.hpp"

namespace tolva::zirve_yaz::istek {
namespace {

using Json = nlohmann::json;

ZirveYazmaHatasi plan_hatasi(std::string metin) { return ZirveYazmaHatasi::metinli(HataTuru::Plan, std::move(metin)); }

// `fis`: absent or null is 0; otherwise a JSON integer from 0 to 9999.
Sonuc<std::uint64_t, ZirveYazmaHatasi> fis_oku(const Json& govde) {
    // A body that is not an object has no fields at all and selects the first voucher, just as a
    // missing `fis` does.
    if (!govde.is_object()) return std::uint64_t{0};
    auto it = govde.find("fis");
    if (it == govde.end() || it->is_null()) return std::uint64_t{0};
    // The JSON parser stores non-negative literals as unsigned; the signed test below serves
    // values built in code as signed integers. 9999 passes, while 10000, -1, 1.0 and "1" all fall
    // through to the error.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() < 10000) return it->get<std::uint64_t>();
    if (it->is_number_integer() && !it->is_number_unsigned() && it->get<std::int64_t>() >= 0 &&
        it->get<std::int64_t>() < 10000)
        return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return hata(plan_hatasi("fis sırası geçersiz"));
}

// The plan job on the blocking pool, awaited; a job that does not complete is KAYIT.
Sonuc<YazimPlani, ZirveYazmaHatasi> havuzda_hazirla(const std::filesystem::path& yol, const std::string& id,
                                                   std::uint64_t fis) {
    // A promise cannot be copied, so the job shares it through a pointer, which also keeps it
    // alive until the job has set its value.
    auto soz = std::make_shared<std::promise<Sonuc<YazimPlani, ZirveYazmaHatasi>>>();
    auto gelecek = soz->get_future();
    // The arguments are captured by value, so the job does not depend on the references passed to
    // this function.
    ajan::engelleyen_havuz().gonder([soz, yol, id, fis] {
        // Both handlers must fulfil the promise. An exception that left the job without a value
        // would make get() below throw or wait instead of returning a KAYIT error.
        try {
            soz->set_value(fis_planini_hazirla(yol, id, fis));
        } catch (const std::exception& e) {
            soz->set_value(hata(kayit_hatasindan(fmt::format("plan üretimi bitmedi: {}", e.what()))));
        } catch (...) {
            soz->set_value(hata(kayit_hatasindan("plan üretimi bitmedi: bilinmeyen hata")));
        }
    });
    return gelecek.get();
}

// A preview of hand-written lines.
Sonuc<YazimPlani, ZirveYazmaHatasi> el_plani(const Json& govde) {
    // Indexing a const JSON object with a missing key is undefined, so this may be called only
    // after plan_kur has seen that "satirlar" exists.
    const Json& satirlar = govde["satirlar"];
    if (!satirlar.is_array()) return hata(plan_hatasi("satirlar dizisi gerekli"));
    std::vector<domain::FisSatiri> fis_satirlari;
    for (const auto& s : satirlar) {
        if (!s.is_object() || !s.contains("hesap") || !s["hesap"].is_string())
            return hata(plan_hatasi("her satırda hesap gerekli"));
        const std::string hesap = s["hesap"].get<std::string>();
        auto kod = domain::hesap::kod_ayristir(hesap);
        if (!kod) return hata(plan_hatasi(fmt::format("{}: {}", hesap, domain::metin(kod.hata()))));
        // Yields the default when the field is missing or is not a JSON string. A line with only
        // "borc" therefore gets its credit from the text "0", and goes through the same amount
        // parser.
        auto metin = [&](const char* ad, const char* varsayilan) {
            auto it = s.find(ad);
            return it != s.end() && it->is_string() ? it->get<std::string>() : std::string(varsayilan);
        };
        auto borc = domain::tutar::tutar_ayristir(metin("borc", "0"));
        if (!borc) return hata(plan_hatasi(fmt::format("borç: {}", domain::metin(borc.hata()))));
        auto alacak = domain::tutar::tutar_ayristir(metin("alacak", "0"));
        if (!alacak) return hata(plan_hatasi(fmt::format("alacak: {}", domain::metin(alacak.hata()))));
        fis_satirlari.push_back(domain::FisSatiri{std::move(kod).deger(), metin("aciklama", ""), *borc, *alacak});
    }
    auto onizleme = domain::fis_yapisi::onizleme_olustur(fis_satirlari, json_metin_alani(govde, "tarih"),
                                                         json_metin_alani(govde, "aciklama"));
    // Only an empty voucher maps to Bos; every other refusal of the preview builder is reported as
    // Denge.
    if (!onizleme)
        return hata(ZirveYazmaHatasi::engel(
            {onizleme.hata() == domain::OnizlemeHatasi::BosFis ? EngelKodu::Bos : EngelKodu::Denge}));
    // planli_satirlar is left unfilled here, which later makes satir_oku in the gates parse the
    // amounts back from the text lines.
    YazimPlani p;
    p.tarih = onizleme->tarih;
    p.plan_aciklamasi = onizleme->baslik;
    p.satirlar = onizleme->satirlar;
    p.borc_toplam = onizleme->borc_toplam;
    p.alacak_toplam = onizleme->alacak_toplam;
    p.bilinmeyen_hesap = onizleme->bilinmeyen_hesap;
    p.belge_id = json_metin_alani(govde, "belge_id");
    p.evrak_no = json_metin_alani(govde, "evrak_no");
    p.vkn = json_metin_alani(govde, "vkn");
    return p;
}

// The plan of the request, server-built or hand-written.
Sonuc<YazimPlani, ZirveYazmaHatasi> plan_kur(const ajan::AjanDurumu& durum, const Json& govde, bool onizleme) {
    // The mere presence of "satirlar" selects the hand-written path, even when its value is null.
    // A write that carries the key is thus refused rather than having the key ignored.
    const bool el = govde.is_object() && govde.contains("satirlar");
    Sonuc<YazimPlani, ZirveYazmaHatasi> plan = YazimPlani{};
    if (el) {
        if (!onizleme)
            return hata(plan_hatasi(
                "yazma isteğinde istemci satırları kabul edilmez; plan sunucuda belge_id ile üretilir"));
        plan = el_plani(govde);
        if (!plan) return plan;
    } else {
        const std::string id = json_metin_alani(govde, "belge_id");
        if (id.empty()) return hata(plan_hatasi("belge_id gerekli"));
        auto fis = fis_oku(govde);
        if (!fis) return hata(std::move(fis).hata());
        plan = havuzda_hazirla(durum.db_yolu, id, *fis);
        if (!plan) return plan;
        // Both values are settled here, before plan_ozeti runs, so whichever value is kept is
        // covered by the digest.
        plan->evrak_no = dolu_olani_sec(plan->evrak_no, json_metin_alani(govde, "evrak_no"));
        plan->vkn = dolu_olani_sec(plan->vkn, json_metin_alani(govde, "vkn"));
    }
    // From here on both kinds of plan are treated alike. ettn and doviz go into the digest, but
    // onay and beyanname_onayi do not, so a confirmation given after the preview leaves its digest
    // valid.
    plan->ettn = json_metin_alani(govde, "ettn");
    // An empty text leaves the optional as it was. This matters because a currency that is present
    // at all makes the gates add the Doviz blocking reason.
    if (std::string d = json_metin_alani(govde, "doviz"); !d.empty()) plan->doviz = std::move(d);
    plan->onay = json_mantiksal_alan(govde, "onay");
    plan->beyanname_onayi = json_mantiksal_alan(govde, "beyanname_onayi");
    return plan;
}

// Starting from an array makes an empty list come out as [] and not as null.
Json bulgular_json(const std::vector<ZirveYazmaHatasi>& bulgular) {
    Json j = Json::array();
    for (const auto& b : bulgular) j.push_back(hata_json(b));
    return j;
}

IstekYaniti hata_cevabi(const ZirveYazmaHatasi& h) {
    auto y = hata_yaniti(h);
    return {y.durum, std::move(y.govde)};
}

}  // namespace

Sonuc<YazimPlani, ZirveYazmaHatasi> fis_planini_hazirla(const std::filesystem::path& db_yolu, const std::string& belge_id,
                                                       std::uint64_t fis) {
    auto b = db::baglan(db_yolu);
    if (!b) return hata(kayit_hatasindan(b.hata()));
    const ajan::PlanSonucu sonuc = ajan::fis_plani_olustur(*b, belge_id);
    if (sonuc.tur != ajan::PlanSonucu::Tur::Planlar) return hata(plan_hatasi(sonuc.mesaj));
    // With two vouchers, 0 and 1 pass and 2 is refused. An empty list refuses 0 as well, which
    // keeps the indexing below in range.
    if (fis >= sonuc.planlar.size())
        return hata(plan_hatasi(fmt::format("bu belgede {} fiş var; fis sırası geçersiz", sonuc.planlar.size())));
    const ajan::FisPlani& p = sonuc.planlar[fis];
    YazimPlani plan;
    plan.tarih = p.onizleme.tarih;
    plan.plan_aciklamasi = p.onizleme.baslik;
    // satirlar holds the texts that are shown and digested, planli_satirlar the typed amounts. The
    // gates read both at the same index, so they must stay parallel.
    plan.satirlar = p.onizleme.satirlar;
    plan.planli_satirlar = p.satirlar;
    plan.borc_toplam = p.onizleme.borc_toplam;
    plan.alacak_toplam = p.onizleme.alacak_toplam;
    plan.bilinmeyen_hesap = p.onizleme.bilinmeyen_hesap;
    // The first voucher keeps the bare document id and later ones get a suffix: document "42" with
    // fis 1 becomes "42#1". belge_kimligi cuts the key at '#' to get back to the document.
    plan.belge_id = fis > 0 ? fmt::format("{}#{}", belge_id, fis) : belge_id;
    plan.evrak_no = p.evrak_no;
    plan.vkn = p.vergi_no;
    plan.fis = fis;
    plan.sunucu_plani = true;
    return plan;
}

// The tag, the set of fields and their order all shape the digest. Changing any of them makes a
// write that still carries an earlier preview's digest end in OzetUyusmuyor.
std::string plan_ozeti(const YazimPlani& p) {
    using zirve_parmak_izi::hesap::alan_ekle;
    std::string m;
    alan_ekle(m, "zirve-plan-v1");
    alan_ekle(m, std::to_string(p.fis));
    for (const std::string* alan : {&p.belge_id, &p.evrak_no, &p.vkn, &p.ettn}) alan_ekle(m, *alan);
    // An absent currency is digested as an empty field. The two cannot be confused, since plan_kur
    // does not store an empty text.
    alan_ekle(m, p.doviz.value_or(""));
    for (const std::string* alan : {&p.tarih, &p.plan_aciklamasi, &p.borc_toplam, &p.alacak_toplam}) alan_ekle(m, *alan);
    alan_ekle(m, p.bilinmeyen_hesap ? "true" : "false");
    // Only the text lines are digested; planli_satirlar is not part of the digest.
    for (const auto& s : p.satirlar) {
        alan_ekle(m, s.hesap);
        alan_ekle(m, s.borc);
        alan_ekle(m, s.alacak);
        alan_ekle(m, s.aciklama);
    }
    return zirve_parmak_izi::hesap::ozet_onaltilik(ozet::sha256_ham(m));
}

YazimSecenekleri secenekleri_oku(const YazimPlani& plan, bool onizleme) {
    YazimSecenekleri s;
    // An unset variable becomes an empty text, which the plan stage reports as an Ozkod finding.
    s.ozkod = ortam_degiskeni_oku("TOLVA_ZIRVE_OZKOD").value_or("");
    s.doviz = plan.doviz;
    s.onizleme = onizleme;
    // Only "1" turns writing on; "true", "0" or an unset variable leave it off.
    s.yazma_acik = unicode::kirp(ortam_degiskeni_oku("TOLVA_ZIRVE_YAZMA").value_or("")) == "1";
    s.onay = plan.onay;
    s.beyanname_onayi = plan.beyanname_onayi;
    return s;
}

IstekYaniti yazim_istegi_isle(ajan::AjanDurumu& durum, const ajan::ZirveAyar& ayar, const Json& govde, bool onizleme,
                              const Uyuyucu& uyu) {
    auto plan = plan_kur(durum, govde, onizleme);
    // A preview answers a failed plan with status 200 and a single finding, so the client can show
    // it like the findings of the gates. A write gets the error's own status.
    if (!plan) {
        if (onizleme)
            return {200, Json{{"durum", "onizleme"}, {"yazilabilir", false}, {"bulgular", Json::array({hata_json(plan.hata())})}}};
        return hata_cevabi(plan.hata());
    }
    // The plan has just been rebuilt from the store, so a document that changed its lines since
    // the preview gives another digest and the write is refused below.
    const std::string ozet = plan_ozeti(*plan);
    // Both checks come before the journal connection is opened and before zirveye_yaz is called,
    // so a mismatch ends the request without touching either.
    if (!onizleme) {
        const std::string gelen = json_metin_alani(govde, "plan_ozeti");
        if (gelen.empty()) return hata_cevabi(ZirveYazmaHatasi::yalin(HataTuru::OzetYok));
        if (gelen != ozet) return hata_cevabi(ZirveYazmaHatasi::yalin(HataTuru::OzetUyusmuyor));
    }
    const YazimSecenekleri sec = secenekleri_oku(*plan, onizleme);

    auto b = db::baglan(durum.db_yolu);
    if (!b) return hata_cevabi(kayit_hatasindan(b.hata()));
    KayitBaglantisi kayit(std::move(b).deger());

    // The pointer is dereferenced for ZirveErisimi just below, so a missing connection has to be
    // answered here.
    if (!durum.zirve_baglanti)
        return hata_cevabi(ZirveYazmaHatasi::metinli(HataTuru::ZirveErisim, "Zirve bağlantısı hazır değil"));
    const YazmaAyarlari ayarlar = yazma_ayarlarini_oku(ayar);
    const ZirveErisimi erisim{*durum.zirve_baglanti, ayarlar};
    auto sonuc = zirveye_yaz(erisim, kayit, *plan, ozet, sec, uyu);
    if (!sonuc) return hata_cevabi(sonuc.hata());

    // zirve_yaz_ucu looks for durum "yazildi" and takes fis_no as the transfer's reference, so
    // renaming either key or the value would stop transfers from being recorded properly.
    if (const auto* y = std::get_if<YazimSonucu>(&*sonuc))
        return {200, Json{{"durum", "yazildi"},
                          {"fis_no", y->fis_no},
                          {"satir_sayisi", y->satir_sayisi},
                          {"tekrar", y->tekrar},
                          {"kurtarildi", y->kurtarildi},
                          {"uyarilar", y->uyarilar},
                          {"deneme", y->deneme}}};
    const auto& o = std::get<YazimOnizlemesi>(*sonuc);
    // plan_ozeti is what the client has to send back with the write. yazma_acik is reported on its
    // own because yazilabilir, as yazim_sonucu_kur computes it, does not take the switch into
    // account.
    return {200, Json{{"durum", "onizleme"},
                      {"yazilabilir", o.yazilabilir},
                      {"bulgular", bulgular_json(o.bulgular)},
                      {"satir_sayisi", o.satir_sayisi},
                      {"borc_toplam", o.borc_toplam},
                      {"alacak_toplam", o.alacak_toplam},
                      {"donem", o.donem},
                      {"mevcut_fis_no", o.mevcut_fis_no ? Json(*o.mevcut_fis_no) : Json(nullptr)},
                      {"zirve_kapilari_kontrol_edildi", o.zirve_kapilari_kontrol_edildi},
                      {"yazma_acik", sec.yazma_acik},
                      {"plan_ozeti", ozet},
                      {"sunucu_plani", plan->sunucu_plani},
                      {"tarih", plan->tarih},
                      {"plan_aciklamasi", plan->plan_aciklamasi},
                      {"dogrulama_notu", std::string(zirve_parmak_izi::uclar::kDogrulamaNotu)}}};
}

}  // namespace tolva::zirve_yaz::istek

/*
 * Turns one planned voucher of a document into an ERP request, as a preview that contacts no ERP
 * or as a real send to Mikro or Logo. The endpoints parse the body, rebuild the plan from the
 * store and validate it, which yields the key that the preview hands out and the send compares. A
 * send passes the approval gate, claims a row in the ledger, and then runs as a pool task that
 * calls the ERP and writes the outcome under that claim. The ledger is the shared state that keeps
 * a voucher from being sent twice, so the claim must come before the call and the result write
 * straight after it. A row left uncertain is cleared by a separate request, which sends nothing.
 */
#include "entegrasyon/erp_gonderim.hpp"

#include <chrono>
#include <future>

#include <fmt/format.h>

#include "cerceve/entegrasyon_durumu.hpp"
#include "cerceve/havuz.hpp"
#include "db/db.hpp"
#include "entegrasyon/defter.hpp"
#include "kimlik/kimlik_deposu.hpp"
#include "kimlik/koruma.hpp"
#include "kimlik/sir_maske.hpp"
#include "onay/onay_akisi.hpp"
#include "tolva/erp/dogrulama.hpp"
#include "tolva/erp/logo.hpp"
#include "tolva/erp/mikro.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::entegrasyon::erp {

namespace {

namespace e = ::tolva::erp;
using e::ErpHataTuru;
using e::ErpHatasi;
using Json = nlohmann::json;

// The parsed body shared by the three endpoints. After istegi_ayristir succeeds, belge_id is
// trimmed and 1 to 80 bytes long, and fis is a zero-based position below 10000.
struct ErpIstegi {
    std::string belge_id;
    ErpSistemi sistem = ErpSistemi::Mikro;
    std::uint64_t fis = 0;
    bool belirsizi_temizle = false;
    // The plan key that the preview returned. It may be empty here, since only gonder_ucu demands
    // it.
    std::string plan_ozeti;
};

// A missing member, a member of another type and a body that is not an object all give "", so
// callers test for emptiness alone.
std::string metin_uyesi(const Json& g, const char* ad) {
    if (!g.is_object()) return {};
    auto it = g.find(ad);
    return it != g.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Checks the form of the request only; whether the document exists and has a voucher at that
// position is decided later by fisi_hazirla. The error is already the 400 reply, so endpoints
// return it as it is.
Sonuc<ErpIstegi, ajan::Yanit> istegi_ayristir(const Json& g) {
    ErpIstegi i;
    i.belge_id = unicode::kirp(metin_uyesi(g, "belge_id"));
    if (i.belge_id.empty() || i.belge_id.size() > 80) return hata(ajan::hata_yaniti(400, "belge_id gerekli"));
    // Trimmed and lowercased first, so " Logo " selects Logo. There is no default system: an
    // absent member becomes "" and is refused.
    const std::string s = unicode::kucuk(unicode::kirp(metin_uyesi(g, "sistem")));
    if (s == "mikro") i.sistem = ErpSistemi::Mikro;
    else if (s == "logo") i.sistem = ErpSistemi::Logo;
    else return hata(ajan::hata_yaniti(400, "sistem mikro veya logo olmalı: " + s));
    if (g.is_object())
        if (auto f = g.find("fis"); f != g.end() && !f->is_null()) {
            // An absent or null fis means voucher 0. The values -1, 2.0 and "3" are refused here,
            // and the sign is tested before the value is read as unsigned, where -1 would turn
            // into a huge position.
            if (!f->is_number_unsigned() && !(f->is_number_integer() && f->get<std::int64_t>() >= 0))
                return hata(ajan::hata_yaniti(400, "fis sırası geçersiz"));
            if (f->get<std::uint64_t>() >= 10000) return hata(ajan::hata_yaniti(400, "fis sırası geçersiz"));
            i.fis = f->get<std::uint64_t>();
        }
    if (g.is_object())
        if (auto b = g.find("belirsizi_temizle"); b != g.end() && b->is_boolean()) i.belirsizi_temizle = b->get<bool>();
    i.plan_ozeti = unicode::kirp(metin_uyesi(g, "plan_ozeti"));
    return i;
}

// Consent must be the JSON value true; "true" and 1 do not count.
bool onay_var_mi(const Json& g) {
    if (!g.is_object()) return false;
    auto it = g.find("onay");
    return it != g.end() && it->is_boolean() && it->get<bool>();
}

std::string turkiye_tarihi() {
    // Turkey keeps UTC+3 all year, so a fixed shift gives the local date: 22:30 UTC on 31 December
    // is already 1 January there.
    return zaman::utc_tarih(zaman::saat().simdi() + std::chrono::hours(3));
}

// The request's body, the guard, the request record: the first steps of all three endpoints.
struct Baslangic {
    Json govde;
    ErpIstegi istek;
};

std::string maskele(const std::string& m, const AlanHaritasi& k) { return kimlik_deposu::sirlari_maskele(m, k); }

Json kayit_json(const defter::GonderimKaydi& k) {
    return {{"sistem", k.sistem},
            {"anahtar", k.anahtar},
            {"durum", std::string(defter::gonderim_durumu_adi(k.durum))},
            {"referans", k.vendor_referans},
            {"hata", k.hata},
            {"deneme", k.deneme},
            {"guncelleme", k.guncelleme}};
}

// Fields absent from the record become empty strings, so gonder has to check for emptiness itself.
// The values are matched to the struct by position, and two swapped entries would still compile.
e::mikro::MikroKimligi mikro_kimligi(const AlanHaritasi& k) {
    auto d = [&](const char* ad) { return ayar_degeri(k, ad).value_or(""); };
    return {d("taban_url"), d("api_anahtari"), d("calisma_yili"), d("firma_kodu"), d("kullanici_kodu"), d("sifre")};
}

// Positional like mikro_kimligi, but with Logo's own order of fields.
e::logo::LogoKimligi logo_kimligi(const AlanHaritasi& k) {
    auto d = [&](const char* ad) { return ayar_degeri(k, ad).value_or(""); };
    return {d("taban_url"), d("istemci_kimligi"), d("istemci_sirri"), d("kullanici"), d("sifre"), d("firma_no")};
}

// Outcome of the ERP call inside the task.
struct Gonderim {
    std::optional<std::string> referans;
    std::uint32_t deneme_sayisi = 0;
    bool zaten_var = false;
};

// Runs the checks that need no ERP first: required fields, then the client, then the plan. A
// failure in any of them returns before fisi_gonder is called. It writes nothing to the ledger;
// gonderim_gorevi records whatever comes back.
Sonuc<Gonderim, ErpHatasi> gonder(const GonderimGirdisi& g, const e::ErpAyari& ayar) {
    const auto eksik = [](const char* ad) { return ErpHatasi::yap(ErpHataTuru::KimlikAlaniEksik, ad); };
    for (auto ad : zorunlu_alanlar(kimlik_turu(g.sistem)))
        if (!zorunlu_ayar(g.kimlik, ad)) return hata(ErpHatasi::yap(ErpHataTuru::KimlikAlaniEksik, std::string(ad)));
    const auto& uyu = g.durum.entegrasyon->uyuyucu;
    if (g.sistem == ErpSistemi::Mikro) {
        auto k = mikro_kimligi(g.kimlik);
        if (auto d = e::mikro::kimligi_denetle(k); !d) return hata(std::move(d).hata());
        // Catches an address made only of spaces, which is not empty until it is trimmed.
        if (unicode::kirp(k.taban_url).empty()) return hata(eksik("taban_url"));
        auto istemci = e::mikro::istemci_kur(std::move(k), mikro_sabitleri(g.kimlik), ayar, uyu);
        if (!istemci) return hata(std::move(istemci).hata());
        // Validated again from the preview data, because the task carries the voucher and its key
        // but not the validated plan.
        auto plan = e::dogrulama::plani_dogrula(g.onizleme, g.fis_kimligi);
        if (!plan) return hata(std::move(plan).hata());
        auto s = e::mikro::fisi_gonder(*istemci, *plan, turkiye_tarihi());
        if (!s) return hata(std::move(s).hata());
        return Gonderim{std::move(s->referans), s->deneme_sayisi, false};
    }
    auto k = logo_kimligi(g.kimlik);
    // The flag says whether spaces count as content. A kullanici of two spaces is refused as
    // missing, while a sifre of two spaces passes, since spaces can be part of a secret. The
    // pointers lead into k, so this loop must end before k is moved into the client.
    for (auto [ad, deger, kirpilir] :
         {std::tuple{"istemci_kimligi", &k.istemci_kimligi, true}, {"istemci_sirri", &k.istemci_sirri, false},
          {"kullanici", &k.kullanici, true}, {"sifre", &k.sifre, false}, {"firma_no", &k.firma_no, true},
          {"taban_url", &k.taban_url, true}})
        if ((kirpilir ? unicode::kirp(*deger) : *deger).empty()) return hata(eksik(ad));
    auto istemci = e::logo::istemci_kur(std::move(k), ayar, uyu);
    if (!istemci) return hata(std::move(istemci).hata());
    auto plan = e::dogrulama::plani_dogrula(g.onizleme, g.fis_kimligi);
    if (!plan) return hata(std::move(plan).hata());
    auto s = e::logo::fisi_gonder(*istemci, *plan);
    if (!s) return hata(std::move(s).hata());
    return Gonderim{std::move(s->referans), s->deneme_sayisi, s->zaten_var};
}

}  // namespace

// Rebuilds the plan on every call instead of keeping it between requests, so a document changed
// after its preview shows up as a different key in gonder_ucu.
Sonuc<HazirFis, FisHazirlamaHatasi> fisi_hazirla(const ajan::AjanDurumu& durum, const std::string& belge_id,
                                                 std::uint64_t n) {
    using H = FisHazirlamaHatasi::Tur;
    auto b = db::baglan(durum.db_yolu);
    if (!b) return hata(FisHazirlamaHatasi{H::Depo, std::move(b).hata()});
    auto plan = ajan::fis_plani_olustur(*b, belge_id);
    using T = ajan::PlanSonucu::Tur;
    if (plan.tur == T::Yok) return hata(FisHazirlamaHatasi{H::PlanYok, std::move(plan.mesaj)});
    if (plan.tur == T::Gecersiz) return hata(FisHazirlamaHatasi{H::PlanGecersiz, std::move(plan.mesaj)});
    const std::size_t adet = plan.planlar.size();
    // With two vouchers, positions 0 and 1 pass and 2 is refused. A plan without vouchers refuses
    // every position, and the text then avoids computing 0 - 1 on an unsigned count.
    if (n >= adet)
        return hata(FisHazirlamaHatasi{
            H::SiraGecersiz,
            fmt::format("bu belgede {} fiş var; fis sırası 0 ile {} arasında olmalı", adet, adet == 0 ? 0 : adet - 1)});
    // The ledger tells a row from before positions were kept by its voucher's content.
    std::vector<std::string> eski_anahtarlar;
    for (std::size_t i = 0; i < adet; ++i) {
        auto p = e::dogrulama::plani_dogrula(plan.planlar[i].onizleme, fis_kimligi_metni(belge_id, i));
        // A voucher that fails validation still takes its place as "", so that index i keeps
        // meaning voucher i. Three vouchers with a bad second one give a key, "", and a key.
        eski_anahtarlar.push_back(p ? std::move(p->eski_anahtar) : std::string());
    }
    // The voucher is moved out only now, because the loop above reads all of them, including
    // number n.
    return HazirFis{std::move(plan.planlar[n]), adet, std::move(eski_anahtarlar)};
}

// Needs a claim already taken by the caller, whose number is in g.deneme. The order is ERP call,
// ledger write, log, transfer record: the ledger comes first because later sends are decided by
// it.
Sonuc<Gonderildi, GonderimHatasi> gonderim_gorevi(const GonderimGirdisi& g) {
    e::ErpAyari ayar;
    {
        // Copies the settings under the lock and lets it go, so that a slow ERP call does not hold
        // up others who need them.
        std::lock_guard<std::mutex> k(g.durum.entegrasyon->erp_kilidi);
        ayar = g.durum.entegrasyon->erp_ayari;
    }
    auto sonuc = gonder(g, ayar);

    using defter::GonderimDurumu;
    GonderimDurumu d = GonderimDurumu::basarili;
    std::string referans, hata_metni;
    if (sonuc) {
        referans = sonuc->referans.value_or("");
    } else {
        // An error that leaves open whether the ERP took the voucher is stored as belirsiz rather
        // than basarisiz. The distinction matters because gonder_ucu answers a belirsiz row with
        // 409 until it has been cleared.
        d = sonuc.hata().belirsiz() ? GonderimDurumu::belirsiz : GonderimDurumu::basarisiz;
        // Masked before it is stored, since this text goes into the ledger and the preview shows
        // it again as the earlier send's error.
        hata_metni = maskele(e::gonderim_hatasi_metni(sonuc.hata()), g.kimlik);
    }
    const std::string sistem(sistem_metni(g.sistem));
    auto yazim = defter::sonucu_yaz_isi(g.durum.db_yolu, sistem, g.anahtar, d, referans, hata_metni, g.deneme);
    std::optional<ErpHatasi> erp_hatasi;
    // The error is moved out only after the state and the text have been derived from it. From
    // here on erp_hatasi tells whether the send failed.
    if (!sonuc) erp_hatasi = std::move(sonuc).hata();
    // A failed write is reported even when the ERP accepted the voucher; d and referans then carry
    // the only account of what happened. Neither the log entry nor the transfer record is made in
    // this case.
    if (!yazim)
        return hata(GonderimHatasi{GonderimHatasi::Tur::Defter, d, std::move(referans), std::move(erp_hatasi),
                                   std::move(yazim).hata()});
    // The log entry is optional: without the connection it is skipped and the result stands. The
    // lock lives only as long as this if statement, which matters because erp_aktarimini_kaydet
    // takes it again below.
    if (auto b = g.durum.db->kilitle())
        db::gunluk_ekle(**b, "erp", fmt::format("{} gönderimi: {}", sistem, defter::gonderim_durumu_adi(d)));
    if (erp_hatasi) return hata(GonderimHatasi{GonderimHatasi::Tur::Erp, d, {}, std::move(erp_hatasi), {}});
    erp_aktarimini_kaydet(g.durum, g.sistem, g.belge_id, g.fis, referans);
    return Gonderildi{std::move(referans), sonuc->deneme_sayisi, sonuc->zaten_var};
}

namespace {

ajan::Yanit fis_hazirlama_yaniti(const FisHazirlamaHatasi& h) {
    using H = FisHazirlamaHatasi::Tur;
    // Maps a missing plan to 404, a refused plan to 422, a bad position to 400 and a store failure
    // to 500.
    const int kod = h.tur == H::PlanYok ? 404 : h.tur == H::PlanGecersiz ? 422 : h.tur == H::SiraGecersiz ? 400 : 500;
    return ajan::hata_yaniti(kod, h.metin);
}

// The reply of the send task: what the ERP did, with the ledger's state beside a failure.
ajan::Yanit gonderim_yaniti(const Sonuc<Gonderildi, GonderimHatasi>& sonuc, const GonderimGirdisi& g) {
    const std::string sistem(sistem_metni(g.sistem));
    if (sonuc)
        return ajan::Yanit::json(200, {{"durum", sonuc->zaten_var ? "erpde-zaten-var" : "gonderildi"},
                                       {"sistem", sistem},
                                       {"anahtar", g.anahtar},
                                       {"referans", sonuc->referans},
                                       {"deneme_sayisi", sonuc->deneme_sayisi}});
    const GonderimHatasi& h = sonuc.hata();
    const std::string durum_metni(defter::gonderim_durumu_adi(h.durum));
    // Tested before the ERP error, because the ledger no longer tells the truth about this
    // voucher. The reply therefore asks for a check by hand and warns against sending again.
    if (h.tur == GonderimHatasi::Tur::Defter)
        return ajan::Yanit::json(
            500, {{"hata", maskele(fmt::format("gönderim sonucu deftere yazılamadı: {}. Satıcı sonucu: {}. ERP'de elle "
                                               "doğrulayın; aynı fişi yeniden göndermeyin",
                                               h.defter_metni, durum_metni),
                                   g.kimlik)},
                  {"defter_yazildi", false},
                  {"gonderim_durumu", durum_metni},
                  {"satici_sonucu", durum_metni},
                  {"referans", h.referans},
                  {"anahtar", g.anahtar},
                  {"sistem", sistem}});
    auto y = erp_hatasi_yaniti(*h.erp, g.kimlik);
    // Reopens the shared error reply to add the ledger state and the key, keeping its status and
    // masked text. h.erp is set whenever tur is Erp, as gonderim_gorevi returns that kind only
    // with an error at hand.
    Json j = Json::parse(y.govde);
    j["gonderim_durumu"] = durum_metni;
    j["anahtar"] = g.anahtar;
    return ajan::Yanit::json(y.durum, j);
}

}  // namespace

// Needs neither onay nor the send switch, because it only reads: the plan, the credentials and the
// ledger row of an earlier send.
ajan::Yanit onizle_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    auto govde = ajan::json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    if (auto y = koruma::entegrasyon_yerel_denetle(istek); !y) return std::move(y).hata();
    auto i = istegi_ayristir(*govde);
    if (!i) return std::move(i).hata();
    auto hazir = fisi_hazirla(durum, i->belge_id, i->fis);
    if (!hazir) return fis_hazirlama_yaniti(hazir.hata());
    const std::string kimlik_metni = fis_kimligi_metni(i->belge_id, i->fis);

    std::optional<AlanHaritasi> kayit;
    // A store that cannot be read is treated like a missing record. The preview still works, with
    // placeholders and a warning, whereas gonder_ucu stops in both cases.
    if (auto k = durum.kimlik->oku(entegrasyon_turu_metni(kimlik_turu(i->sistem))); k && *k) kayit = std::move(**k);

    auto plan = e::dogrulama::plani_dogrula(hazir->fis.onizleme, kimlik_metni);
    if (!plan) return erp_hatasi_yaniti(plan.hata(), kayit);
    Json yuk;
    if (i->sistem == ErpSistemi::Mikro) {
        e::mikro::MikroKimligi k;
        k.api_anahtari = "<gizli>";
        // Without a stored year the voucher's own year is used, so a voucher dated in 2024 is
        // previewed with 2024.
        k.calisma_yili = ayar_ya_da_yer_tutucu(kayit, "calisma_yili", std::to_string(plan->tarih.yil));
        k.firma_kodu = ayar_ya_da_yer_tutucu(kayit, "firma_kodu", "<firma-kodu>");
        k.kullanici_kodu = ayar_ya_da_yer_tutucu(kayit, "kullanici_kodu", "<kullanici-kodu>");
        k.sifre = "<gizli>";
        auto g = e::mikro::fis_govdesi(*plan, k, mikro_sabitleri(kayit), e::tarihi_tireli_yaz(plan->tarih));
        if (!g) return erp_hatasi_yaniti(g.hata(), kayit);
        yuk = std::move(*g);
        // The preview shows no account data: the stored codes are hidden like the secrets.
        if (yuk.is_object() && yuk.contains("Mikro") && yuk["Mikro"].is_object()) {
            auto& m = yuk["Mikro"];
            // Overwritten in the finished body, so nothing the builder derived from these two
            // fields reaches the reply.
            m["ApiKey"] = "<gizli>";
            m["Sifre"] = "<gizli>";
            // Hidden only when a value is stored; otherwise the placeholder stays visible and
            // shows which setting is missing.
            if (kayit && kayit->count("firma_kodu")) m["FirmaKodu"] = "<gizli>";
            if (kayit && kayit->count("kullanici_kodu")) m["KullaniciKodu"] = "<gizli>";
        }
    } else {
        yuk = e::logo::fis_govdesi(*plan, e::logo::fis_basligi_varsayilan());
    }
    const std::string sistem(sistem_metni(i->sistem));
    auto onceki = defter::kaydi_oku_isi(durum.db_yolu, sistem, plan->anahtar);
    if (!onceki) return ajan::hata_yaniti(500, onceki.hata());
    Json uyarilar = Json::array({"Önizleme: ERP'ye hiçbir şey gönderilmedi. Kimlik alanları gizlidir."});
    if (!kayit) uyarilar.push_back(sistem + " kimliği kayıtlı değil; firma ve kullanıcı alanları yer tutucudur.");
    // plan_ozeti repeats the key under the name that gonder_ucu expects back. onceki_gonderim is
    // null when the ledger has no row for this key.
    return ajan::Yanit::json(200, {{"sistem", sistem},
                                   {"belge_id", i->belge_id},
                                   {"fis_no", hazir->fis.fis_no},
                                   {"fis_sayisi", hazir->fis_sayisi},
                                   {"anahtar", plan->anahtar},
                                   {"plan_ozeti", plan->anahtar},
                                   {"yuk", yuk},
                                   {"uyarilar", uyarilar},
                                   {"onceki_gonderim", *onceki ? kayit_json(**onceki) : Json(nullptr)},
                                   {"gonderim_acik", gonderim_acik_mi()}});
}

// The checks run from the cheapest to the most binding, and the ledger claim is the last of them.
// A new check belongs above the claim: a return between it and the task would leave a claimed row
// without an outcome, which blocks the next attempt.
ajan::Yanit gonder_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    auto govde = ajan::json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    if (auto y = koruma::entegrasyon_yerel_denetle(istek); !y) return std::move(y).hata();
    if (!gonderim_acik_mi())
        return ajan::hata_yaniti(403, "ERP gönderimi kapalı. Açmak için ajanı TOLVA_ERP_GONDERIM=1 ile başlatın; her "
                                      "istekte ayrıca onay=true gerekir");
    if (!onay_var_mi(*govde)) return ajan::hata_yaniti(403, "gönderim için istekte onay=true bulunmalı");
    auto i = istegi_ayristir(*govde);
    if (!i) return std::move(i).hata();
    // Clearing and sending in one request would skip the check by hand in the ERP that has to come
    // between them.
    if (i->belirsizi_temizle)
        return ajan::hata_yaniti(400, "belirsiz kaydı temizleme gönderimden ayrı bir istektir: "
                                      "/api/entegrasyon/erp/belirsizi-temizle");
    {
        // The block ends the lock before the plan is built. The send task takes the same lock
        // while this request waits for it, so holding it further down would leave the two waiting
        // for each other.
        auto b = durum.db->kilitle();
        if (!b) return ajan::hata_yaniti(500, "kilit");
        if (auto red = onay_akisi::aktarim_kapisi(**b, i->belge_id, hedef_etiketi(i->sistem), onay_akisi::fis_birimi(i->fis),
                                                   /*tekrar_hep_reddedilir=*/true))
            return *red;
    }
    auto hazir = fisi_hazirla(durum, i->belge_id, i->fis);
    if (!hazir) return fis_hazirlama_yaniti(hazir.hata());
    const std::string kimlik_metni = fis_kimligi_metni(i->belge_id, i->fis);
    auto plan = e::dogrulama::plani_dogrula(hazir->fis.onizleme, kimlik_metni);
    // No credentials have been read yet, so there are no stored values to mask.
    if (!plan) return erp_hatasi_yaniti(plan.hata(), std::nullopt);
    if (i->plan_ozeti.empty())
        return ajan::hata_yaniti(400, "plan_ozeti gerekli; önce önizleme alın ve dönen plan_ozeti değerini gönderin");
    // Ties the send to what the user saw: if the document changed since the preview, the rebuilt
    // plan has another key and the request ends with 409.
    if (i->plan_ozeti != plan->anahtar)
        return ajan::hata_yaniti(409, "plan önizlemeden sonra değişti; önizlemeyi yenileyip kontrol ettikten sonra "
                                      "yeniden gönderin");
    const std::string sistem(sistem_metni(i->sistem));
    auto kayit = durum.kimlik->oku(entegrasyon_turu_metni(kimlik_turu(i->sistem)));
    // A store error and a missing record are told apart: the first gets the integration error
    // reply, the second a 400.
    if (!kayit) return entegrasyon_hatasi_yaniti(kayit.hata());
    if (!*kayit) return ajan::hata_yaniti(400, sistem + " kimliği kayıtlı değil");

    // Claims the voucher by document, position and key, with the legacy keys for rows that carry
    // no position. Only Sahiplenildi goes on to the send; the other results end the request below.
    auto sahip = defter::gonderimi_sahiplen_isi(durum.db_yolu, sistem, hazir->eski_anahtarlar, i->belge_id,
                                               static_cast<std::int64_t>(i->fis), plan->anahtar);
    if (!sahip) return ajan::hata_yaniti(500, sahip.hata());
    using T = defter::SahiplenmeSonucu::Tur;
    switch (sahip->tur) {
        case T::ZatenBasarili:
            // The ledger is written before the transfer record, so a send can be successful in the
            // one and absent from the other. Recording it here closes that gap without calling the
            // ERP.
            erp_aktarimini_kaydet(durum, i->sistem, i->belge_id, i->fis, sahip->kayit->vendor_referans);
            return ajan::Yanit::json(200, {{"durum", "zaten-gonderildi"},
                                           {"anahtar", plan->anahtar},
                                           {"referans", sahip->kayit->vendor_referans},
                                           {"gonderim_yapildi", false}});
        case T::Suruyor:
            return ajan::hata_yaniti(409, "aynı fiş için gönderim sürüyor ya da yarım kaldı; sonucu ERP'de elle doğrulayın, "
                                          "sonra /api/entegrasyon/erp/belirsizi-temizle ile kaydı temizleyip ayrı bir "
                                          "istekle yeniden deneyin");
        case T::Belirsiz:
            return ajan::hata_yaniti(409, "önceki gönderimin sonucu belirsiz; ERP'de elle doğrulayın, sonra "
                                          "/api/entegrasyon/erp/belirsizi-temizle ile kaydı temizleyip ayrı bir istekle "
                                          "yeniden deneyin");
        case T::BaskaIcerikleBasarili:
            return ajan::hata_yaniti(409, fmt::format("bu fiş ERP'ye önceki içeriğiyle zaten gönderildi (referans: {}); "
                                                      "aynı fiş ikinci kez gönderilmez, değişikliği ERP'de elle yapın",
                                                      sahip->kayit->vendor_referans));
        case T::SirasizBasarili:
            return ajan::hata_yaniti(409, fmt::format("bu belgenin bir fişi sıra bilgisi tutulmadan önce ERP'ye gönderildi "
                                                      "(referans: {}); hangi fiş olduğu bilinmiyor. ERP'de elle doğrulayın; "
                                                      "gönderilmediyse /api/entegrasyon/erp/belirsizi-temizle ile kaydı "
                                                      "temizleyip ayrı bir istekle yeniden deneyin",
                                                      sahip->kayit->vendor_referans));
        case T::Sahiplenildi: break;
    }
    (void)durum.kimlik->son_kullanimi_yaz(entegrasyon_turu_metni(kimlik_turu(i->sistem)));

    // The task gets values of its own and no references into this request. The credentials are
    // moved out of kayit, which must not be read after this point.
    GonderimGirdisi g{durum, hazir->fis.onizleme, kimlik_metni, plan->anahtar, i->belge_id, std::move(**kayit),
                      i->fis, i->sistem, sahip->deneme};
    // The send runs as a task of its own, so that it reaches its ledger write whatever happens
    // to this request.
    auto vaat = std::make_shared<std::promise<ajan::Yanit>>();
    auto gelecek = vaat->get_future();
    // Both handlers fulfil the promise because this function keeps its own pointer to it. An
    // exception that escaped would leave the promise alive but unset, and get() below would wait
    // forever.
    ajan::engelleyen_havuz().gonder([vaat, g = std::move(g)]() mutable {
        try {
            vaat->set_value(gonderim_yaniti(gonderim_gorevi(g), g));
        } catch (const std::exception& ex) {
            vaat->set_value(ajan::hata_yaniti(500, std::string("gönderim görevi bitmedi: ") + ex.what()));
        } catch (...) {
            vaat->set_value(ajan::hata_yaniti(500, "gönderim görevi bitmedi: bilinmeyen hata"));
        }
    });
    return gelecek.get();
}

// Works even while sending is switched off, but still needs onay=true. It rebuilds the plan to
// find the row by key, legacy keys and position; a new send then takes a request of its own.
ajan::Yanit belirsizi_temizle_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    auto govde = ajan::json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    if (auto y = koruma::entegrasyon_yerel_denetle(istek); !y) return std::move(y).hata();
    if (!onay_var_mi(*govde)) return ajan::hata_yaniti(403, "temizleme için istekte onay=true bulunmalı");
    auto i = istegi_ayristir(*govde);
    if (!i) return std::move(i).hata();
    auto hazir = fisi_hazirla(durum, i->belge_id, i->fis);
    if (!hazir) return fis_hazirlama_yaniti(hazir.hata());
    auto plan = e::dogrulama::plani_dogrula(hazir->fis.onizleme, fis_kimligi_metni(i->belge_id, i->fis));
    if (!plan) return erp_hatasi_yaniti(plan.hata(), std::nullopt);
    auto t = defter::belirsizi_temizle_isi(durum.db_yolu, std::string(sistem_metni(i->sistem)), plan->anahtar,
                                           hazir->eski_anahtarlar, i->belge_id, static_cast<std::int64_t>(i->fis));
    if (!t) return ajan::hata_yaniti(500, t.hata());
    // Having nothing to clear is no error: the reply is 200 with a different durum, so the request
    // can be repeated.
    return ajan::Yanit::json(200, {{"durum", *t ? "temizlendi" : "temizlenecek-kayit-yok"}, {"anahtar", plan->anahtar}});
}

}  // namespace tolva::entegrasyon::erp

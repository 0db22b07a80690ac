/*
 * Carries out approval actions on documents and reports their history over HTTP. Each endpoint
 * refuses malformed input before it takes the store lock, then hands the locked connection to a
 * function that does the work and turns its result or error into a reply. The two changing
 * functions open a transaction, let durum_gecisi_uygula decide each transition, commit, and only
 * then write to the activity log. The history function only reads, and relies on the caller's lock
 * to keep its separate queries consistent with each other.
 */
#include "onay/onay_ucu.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "cerceve/durum.hpp"
#include "cerceve/kilit_al.hpp"
#include "db/belge_sorgu.hpp"
#include "db/db.hpp"
#include "kimlik/koruma.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::onay_akisi {

using db::Baglanti;
using Json = nlohmann::json;

namespace {

constexpr std::size_t kKimlikEnCok = 80;
// Counted in characters, not bytes.
constexpr std::size_t kNedenEnCok = 500;
// Compared with the list as sent, before duplicates are dropped: 501 copies of one id are refused.
constexpr std::size_t kTopluEnCok = 500;

constexpr std::string_view kKimlikGecersiz = "belge kimliği geçersiz";

ajan::Yanit kimlik_hatasi() { return ajan::hata_yaniti(400, kKimlikGecersiz); }

}  // namespace

// The size is in bytes, which equals characters here because only ASCII passes. Explicit ranges
// keep the result independent of the locale, and the bytes of a multi-byte character fall outside
// all of them.
bool belge_kimligi_gecerli_mi(std::string_view id) {
    if (id.empty() || id.size() > kKimlikEnCok) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::string neden_temizle(std::string_view neden) {
    const std::string kirpik = unicode::kirp(neden);
    std::string temiz;
    std::size_t sayi = 0;
    std::size_t i = 0;
    // Only kept characters count towards the limit: 500 letters with a tab among them keep all 500
    // letters. Cutting by character also means a multi-byte one is never split.
    while (i < kirpik.size() && sayi < kNedenEnCok) {
        const char32_t c = unicode::sonraki(kirpik, i);
        if (unicode::kontrol_mu(c)) continue;
        unicode::ekle(temiz, c);
        ++sayi;
    }
    return temiz;
}

// The log rows are written after the commit, so an action that was rolled back leaves no trace in
// the activity log.
Sonuc<OnaySonucu, OnayHatasi> onay_islemi_uygula(Baglanti& b, std::string_view belge_id, KisiIslemi islem,
                                                 std::string_view neden, const db::HazirEngeli& engel,
                                                 const db::KurOnayiSorgusu& kur_onayi) {
    const std::string onaylayan = onaylayan_adi(b);
    auto t = islem_ac(b);
    if (!t) return hata(std::move(t).hata());
    auto sonuc = durum_gecisi_uygula(b, belge_id, islem, neden, onaylayan, engel, kur_onayi);
    if (!sonuc) return sonuc;  // the transaction rolls back here
    if (auto s = t->bitir(); !s) return hata(sqlite_hatasindan(std::move(s).hata()));
    // A change can leave the status as it was, when only the transfer was taken back. An arrow
    // between two equal statuses would say nothing, so this row names the kept status and the
    // reason instead.
    if (sonuc->degisti && sonuc->onceki == sonuc->durum)
        db::gunluk_ekle(b, "onay", fmt::format("{} {}: aktarım geri alındı, durum {} kaldı ({})", belge_id,
                                               islem_adi(islem), sonuc->durum, neden));
    else if (sonuc->degisti)
        db::gunluk_ekle(b, "onay",
                        fmt::format("{} {}: {} -> {}", belge_id, islem_adi(islem), sonuc->onceki, sonuc->durum));
    return sonuc;
}

// The approver name is read once, so the whole batch is approved under one name. The loop goes on
// after a refusal, so that a single reply can name every document that stands in the way.
Sonuc<TopluOnaySonucu, OnayHatasi> toplu_onayla(Baglanti& b, const std::vector<std::string>& idler,
                                                const db::HazirEngeli& engel) {
    const std::string onaylayan = onaylayan_adi(b);
    auto t = islem_ac(b);
    if (!t) return hata(std::move(t).hata());

    // Holds views into the strings of `idler`, which must stay unchanged while they are in use.
    // The linear search keeps request order; for the endpoint's limit of 500 distinct ids it costs
    // at most 124,750 comparisons.
    std::vector<std::string_view> tekil;
    for (const auto& id : idler)
        if (std::find(tekil.begin(), tekil.end(), id) == tekil.end()) tekil.push_back(id);

    TopluOnaySonucu sonuc;
    for (std::string_view id : tekil) {
        auto s = durum_gecisi_uygula(b, id, KisiIslemi::Onayla, "", onaylayan, engel);
        if (s) {
            // `degisti` picks the counter: a document that was already approved is a success, not
            // a refusal.
            ++(s->degisti ? sonuc.onaylanan : sonuc.zaten_onayli);
            continue;
        }
        // The three listed kinds concern one document, so they are collected and the loop
        // continues. Any other kind ends the batch at once, and leaving the function without a
        // commit rolls the transaction back.
        switch (s.hata().tur()) {
            case OnayHatasi::Tur::BelgeYok:
            case OnayHatasi::Tur::GecisYasak:
            case OnayHatasi::Tur::Bozuk:
                sonuc.reddedilen.push_back({std::string(id), s.hata().metin()});
                break;
            default:
                return hata(std::move(s).hata());
        }
    }

    // The counters so far describe approvals that are now undone, so they are cleared. With 7
    // newly approved, 2 already approved and 1 refused, the result is 0, 0 and one refusal, with
    // `uygulandi` still false. This is returned as a value, not as an error.
    if (!sonuc.reddedilen.empty()) {
        t->geri_al();
        sonuc.onaylanan = sonuc.zaten_onayli = 0;
        return sonuc;
    }
    if (auto s = t->bitir(); !s) return hata(sqlite_hatasindan(std::move(s).hata()));
    // Set only once the commit has succeeded, since the endpoint picks its status code from it.
    sonuc.uygulandi = true;
    // Counts changed documents only: 3 new and 2 already approved are logged as 3.
    db::gunluk_ekle(b, "onay", fmt::format("toplu onay: {} belge onaylandı", sonuc.onaylanan));
    return sonuc;
}

Sonuc<Json, OnayHatasi> belge_gecmisi_oku(Baglanti& b, std::string_view belge_id) {
    auto belge = belge_durum_firma_oku(b, belge_id);
    if (!belge) return hata(std::move(belge).hata());
    // The outer result reports a store error, the inner one whether the document exists. Without
    // this test an unknown id could not be told from a document that has no history yet.
    if (!*belge) return hata(OnayHatasi::belge_yok());

    auto gecmis = db::durum_gecmisi_oku(b, belge_id);
    if (!gecmis) return hata(sqlite_hatasindan(std::move(gecmis).hata()));
    auto duzeltmeler = db::duzeltmeleri_oku(b, belge_id);
    if (!duzeltmeler) return hata(sqlite_hatasindan(std::move(duzeltmeler).hata()));
    auto aktarimlar = db::aktarimlari_oku(b, belge_id);
    if (!aktarimlar) return hata(sqlite_hatasindan(std::move(aktarimlar).hata()));

    // Created as arrays explicitly, because a default Json is null and an empty list must be sent
    // as [].
    Json gecmis_j = Json::array(), duzeltmeler_j = Json::array(), aktarimlar_j = Json::array();
    for (const auto& g : *gecmis)
        gecmis_j.push_back(
            {{"zaman", g.zaman}, {"kim", g.kim}, {"islem", g.islem}, {"eski", g.eski}, {"yeni", g.yeni}, {"neden", g.neden}});
    for (const auto& d : *duzeltmeler)
        duzeltmeler_j.push_back(
            {{"zaman", d.zaman}, {"kim", d.kim}, {"alan", d.alan}, {"eski", d.eski}, {"yeni", d.yeni}, {"neden", d.neden}});
    for (const auto& a : *aktarimlar)
        aktarimlar_j.push_back({{"hedef", a.hedef},
                                {"birim", a.birim},
                                {"referans", a.referans},
                                {"zaman", a.zaman},
                                {"kim", a.kim},
                                {"geri_alindi", a.geri_alindi},
                                {"geri_alma_zaman", a.geri_alma_zaman},
                                {"geri_alma_neden", a.geri_alma_neden}});

    // The status comes from the document itself, not from the last history row.
    return Json{{"aktarimlar", std::move(aktarimlar_j)},
                {"belge_id", std::string(belge_id)},
                {"durum", (*belge)->durum},
                {"duzeltmeler", std::move(duzeltmeler_j)},
                {"gecmis", std::move(gecmis_j)}};
}

ajan::Yanit onay_islemi_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    auto govde = ajan::json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto islem_metni = json::metin_alani(*govde, "islem");
    if (!islem_metni) return ajan::govde_tur_hatasi(islem_metni.hata());
    auto neden = json::secimli_metin(*govde, "neden");
    if (!neden) return ajan::govde_tur_hatasi(neden.hata());

    if (auto g = koruma::onay_yerel_denetle(istek); !g) return std::move(g).hata();
    const std::string id = istek.parametre();
    if (!belge_kimligi_gecerli_mi(id)) return kimlik_hatasi();
    // The action word is trimmed before decoding, whereas the id above must match exactly.
    const auto islem = kisi_islemi_coz(unicode::kirp(*islem_metni));
    if (!islem) return ajan::hata_yaniti(400, "işlem onayla, reddet ya da geri_al olmalı");
    const std::string temiz_neden = neden_temizle(neden->value_or(""));

    auto b = ajan::kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    auto sonuc = onay_islemi_uygula(**b, id, *islem, temiz_neden, durum.hazir_engeli, durum.kur_onayi);
    if (!sonuc) return onay_hatasi_yaniti(sonuc.hata());
    // The lock is still held here, so the approver name is read back before another user of the
    // connection can change it. `islem` is the decoded action's own name, not the text that was
    // sent.
    return ajan::Yanit::json(200, Json{{"belge_id", id},
                                       {"degisti", sonuc->degisti},
                                       {"durum", sonuc->durum},
                                       {"islem", std::string(islem_adi(*islem))},
                                       {"onaylayan", onaylayan_adi(**b)},
                                       {"onceki", sonuc->onceki}});
}

ajan::Yanit toplu_onay_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    auto govde = ajan::json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto idler = json::metin_listesi_alani(*govde, "idler");
    if (!idler) return ajan::govde_tur_hatasi(idler.hata());

    if (auto g = koruma::onay_yerel_denetle(istek); !g) return std::move(g).hata();
    if (idler->empty()) return ajan::hata_yaniti(400, "en az bir belge seçilmeli");
    if (idler->size() > kTopluEnCok) return ajan::hata_yaniti(400, "tek seferde en çok 500 belge onaylanır");
    // One malformed id refuses the whole request with 400 before the store is touched; well-formed
    // ids that cannot be approved lead to 409 instead.
    if (!std::all_of(idler->begin(), idler->end(), [](const std::string& id) { return belge_kimligi_gecerli_mi(id); }))
        return kimlik_hatasi();

    auto b = ajan::kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    auto sonuc = toplu_onayla(**b, *idler, durum.hazir_engeli);
    if (!sonuc) return onay_hatasi_yaniti(sonuc.hata());

    Json reddedilen = Json::array();
    for (const auto& r : sonuc->reddedilen) reddedilen.push_back({{"belge_id", r.belge_id}, {"mesaj", r.mesaj}});
    const std::string mesaj =
        sonuc->uygulandi
            ? fmt::format("{} belge onaylandı", sonuc->onaylanan)
            : fmt::format("Hiçbir belge onaylanmadı: {} belge onaylanamıyor. Listeyi düzeltip yeniden deneyin",
                          sonuc->reddedilen.size());
    return ajan::Yanit::json(sonuc->uygulandi ? 200 : 409, Json{{"mesaj", mesaj},
                                                                {"onaylanan", sonuc->onaylanan},
                                                                {"reddedilen", std::move(reddedilen)},
                                                                {"uygulandi", sonuc->uygulandi},
                                                                {"zaten_onayli", sonuc->zaten_onayli}});
}

// There is no body to parse, so the caller check comes first.
ajan::Yanit gecmis_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    if (auto g = koruma::onay_yerel_denetle(istek); !g) return std::move(g).hata();
    const std::string id = istek.parametre();
    if (!belge_kimligi_gecerli_mi(id)) return kimlik_hatasi();

    auto b = ajan::kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    auto gecmis = belge_gecmisi_oku(**b, id);
    if (!gecmis) return onay_hatasi_yaniti(gecmis.hata());
    return ajan::Yanit::json(200, *gecmis);
}

}  // namespace tolva::onay_akisi

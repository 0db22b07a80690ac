/*
 * Teaches accounts to dictionary items and lists the items still waiting for one. The handlers
 * check the body first, take the store lock, then pass the locked connection to the teaching
 * functions, which do their writes in a transaction. Teaching writes the dictionary before the
 * refresh, so documents are re-evaluated against the new entries. The waiting list only reads: its
 * query is turned into a page request before the lock is taken.
 */
#include "muhasebe/sozluk.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cerceve/durum.hpp"
#include "cerceve/kilit_al.hpp"
#include "muhasebe/fis_plani.hpp"
#include "db/db.hpp"
#include "tolva/domain/eslesme.hpp"
#include "tolva/domain/hata.hpp"
#include "tolva/domain/hesap.hpp"
#include "tolva/domain/kkeg.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::sozluk {

// Parses the text and writes the parsed kind back out, so what gets stored is the domain's own
// spelling rather than the user's.
Sonuc<std::string, std::string> kkeg_oku(std::string_view metin) {
    auto tur = domain::plan::kkeg_kurali_ayristir(metin);
    if (!tur) return hata(std::string("KKEG seçimi none, binek, tekel veya taksi olmalı"));
    return std::string(domain::plan::kkeg_kurali_metni(*tur));
}

Sonuc<void, std::string> tek_ogret(db::Baglanti& b, std::string_view kalem, std::string_view hesap,
                                   const std::optional<std::string>& kkeg) {
    // Each early return below leaves before bitir, and the transaction object then goes out of
    // scope uncommitted, which undoes the earlier writes.
    auto islem = db::Islem::baslat(b);
    if (!islem) return hata(std::move(islem).hata());
    if (auto r = db::kalem_ogret(b, kalem, hesap); !r) return r;
    // Without a kind this step is skipped, so the teaching call itself writes none. It comes
    // before the refresh so that the re-evaluation sees account and kind together.
    if (kkeg)
        if (auto r = db::kalem_kkeg_yaz(b, kalem, *kkeg); !r) return r;
    ajan::FirmaPlanlari planlar;
    if (auto r = db::ogretim_sonrasi_yenile(b, ajan::planlarla_engel(planlar)); !r) return r;
    return islem->bitir();
}

// The limit is inclusive: 500 items pass and 501 are refused.
std::optional<std::string> toplu_liste_hatasi(std::size_t adet) {
    if (adet == 0) return "kalem seçilmedi";
    if (adet > kTopluSinir) return fmt::format("en fazla {} kalem birlikte öğretilebilir", kTopluSinir);
    return std::nullopt;
}

Sonuc<std::int64_t, std::string> toplu_ogret(db::Baglanti& b, const std::vector<std::string>& kalemler,
                                             std::string_view hesap) {
    // Checked before the transaction starts, so a bad account is refused even when every item
    // would be skipped.
    if (auto kod = domain::hesap::kod_ayristir(hesap); !kod) return hata(domain::metin(kod.hata()));
    std::int64_t adet = 0;
    {
        auto islem = db::Islem::baslat(b);
        if (!islem) return hata(std::move(islem).hata());
        for (const auto& kalem : kalemler) {
            // For the list "Kağıt", "--", "Kağıt" the middle text normalises to nothing and is
            // passed over, and the count ends at 2.
            if (domain::eslesme::kalem_normalle(kalem).empty()) continue;
            if (auto r = db::kalem_ogret(b, kalem, hesap); !r) return hata(std::move(r).hata());
            ++adet;
        }
        ajan::FirmaPlanlari planlar;
        // The refresh runs once after the whole list, not per item, and is left out when nothing
        // was taught.
        if (adet > 0)
            if (auto r = db::ogretim_sonrasi_yenile(b, ajan::planlarla_engel(planlar)); !r) return hata(std::move(r).hata());
        if (auto r = islem->bitir(); !r) return hata(std::move(r).hata());
    }
    // Written after the block has closed the transaction, so a list that failed and was rolled
    // back leaves no such row. A list with nothing to teach still logs a count of 0.
    db::gunluk_ekle(b, "ogretme", fmt::format("{} kalem toplu öğretildi → {}", adet, hesap));
    return adet;
}

BekleyenIstegi bekleyen_istegi(const ajan::ListeSorgusu& liste) {
    const auto s = ajan::sayfalama(liste);
    BekleyenIstegi i;
    // The query needs only size and offset; the page number is carried beside it so that the reply
    // can echo it.
    i.sayfa = s.sayfa;
    i.sorgu.boyut = s.boyut;
    i.sorgu.ofset = s.ofset;
    if (liste.arama) i.sorgu.arama = unicode::kucuk(unicode::kirp(*liste.arama));
    i.sorgu.kaleme_gore = liste.sirala && *liste.sirala == "kalem";
    return i;
}

}  // namespace tolva::sozluk

namespace tolva::ajan {

Yanit kalem_ogret_ucu(AjanDurumu& durum, const Istek& istek) {
    auto govde = json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto kalem = json::metin_alani(*govde, "kalem");
    if (!kalem) return govde_tur_hatasi(kalem.hata());
    auto hesap = json::metin_alani(*govde, "hesap");
    if (!hesap) return govde_tur_hatasi(hesap.hata());
    auto kkeg_metni = json::secimli_metin(*govde, "kkeg_kural");
    if (!kkeg_metni) return govde_tur_hatasi(kkeg_metni.hata());

    auto b = kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    std::optional<std::string> kkeg;
    // When the member is absent, kkeg stays empty and tek_ogret leaves the kind alone.
    if (*kkeg_metni) {
        auto k = sozluk::kkeg_oku(**kkeg_metni);
        if (!k) return hata_yaniti(400, k.hata());
        kkeg = std::move(*k);
    }
    auto r = sozluk::tek_ogret(**b, *kalem, *hesap, kkeg);
    if (!r) return hata_yaniti(400, r.hata());
    return Yanit::json(200, {{"durum", "ogrenildi"}});
}

Yanit toplu_ogret_ucu(AjanDurumu& durum, const Istek& istek) {
    auto govde = json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto kalemler = json::metin_listesi_alani(*govde, "kalemler");
    if (!kalemler) return govde_tur_hatasi(kalemler.hata());
    auto hesap = json::metin_alani(*govde, "hesap");
    if (!hesap) return govde_tur_hatasi(hesap.hata());
    // Runs before the lock, so an empty or oversized list is turned away without waiting for the
    // store.
    if (auto h = sozluk::toplu_liste_hatasi(kalemler->size())) return hata_yaniti(400, *h);

    auto b = kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    auto r = sozluk::toplu_ogret(**b, *kalemler, *hesap);
    if (!r) return hata_yaniti(400, r.hata());
    return Yanit::json(200, {{"durum", "ogrenildi"}, {"adet", *r}});
}

Yanit bekleyen_kalemler_ucu(AjanDurumu& durum, const Istek& istek) {
    auto liste = liste_sorgusu_al(istek);
    if (!liste) return std::move(liste).hata();
    const auto i = sozluk::bekleyen_istegi(*liste);

    auto b = kilit_al(*durum.db);
    if (!b) return std::move(b).hata();
    auto r = db::bekleyen_kalemler(**b, i.sorgu);
    // The request has already been validated, so a failure here is reported as internal, not as a
    // bad request.
    if (!r) return ic_hata_yaniti(std::move(r).hata());
    auto kayitlar = nlohmann::json::array();
    for (const auto& k : r->kayitlar) kayitlar.push_back({{"kalem", k.kalem}, {"adet", k.adet}});
    return Yanit::json(
        200, {{"kayitlar", kayitlar}, {"toplam", r->toplam}, {"sayfa", i.sayfa}, {"boyut", i.sorgu.boyut}});
}

}  // namespace tolva::ajan

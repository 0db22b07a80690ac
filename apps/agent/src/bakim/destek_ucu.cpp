/*
 * Answers the agent's support requests: listing findings, running an automatic repair, handing out
 * the diagnostic package, sending a support request to the maker's service and reading its answer
 * back. Listing, package and sending start from a freshly measured snapshot and the findings drawn
 * from it. Sending and reading both need the access token, and both check the service's address
 * before a request carrying that token is made. They are joined by one stored setting, the id of
 * the last request: sending writes it and reading looks it up, so reading has nothing to ask for
 * until an id has been saved.
 */
#include "bakim/destek_ucu.hpp"

#include <fmt/format.h>

#include "bakim/destek.hpp"
#include "bakim/yedek_ucu.hpp"
#include "belge_isle/tarama.hpp"
#include "cerceve/kilit_al.hpp"
#include "db/db.hpp"
#include "kimlik/koruma.hpp"
#include "muhasebe/kutuphane.hpp"
#include "tolva/http_istemci/http_istemci.hpp"
#include "tolva/ocr/ocr.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace fs = std::filesystem;

namespace tolva::destek {

using ajan::hata_yaniti;
using ajan::Yanit;
using Json = nlohmann::json;

namespace {

constexpr std::string_view kAnahtarYok = "Destek için merkez erişim anahtarı gerekli (TOLVA_MERKEZ_ANAHTARI).";

// Replies with status 200 even when `durum` is "hata" or "anahtar-yok"; a caller learns the
// outcome from that member, not from the HTTP status.
Yanit mesajli(const char* durum, std::string_view mesaj) {
    return Yanit::json(200, {{"durum", durum}, {"mesaj", std::string(mesaj)}});
}

// The snapshot and its findings; the snapshot's failure as the 500 reply.
Sonuc<std::pair<DestekDurumu, std::vector<Bulgu>>, Yanit> goruntu(ajan::AjanDurumu& durum) {
    // The findings are computed before the snapshot is moved into the pair; the other way round,
    // the checks would read a moved-from value.
    auto d = durum_goruntusu_al(durum);
    if (!d) return hata(ajan::ic_hata_yaniti(d.hata()));
    auto bulgular = bulgulari_topla(*d);
    return std::pair{std::move(d).deger(), std::move(bulgular)};
}

// The usable access token of the maker's service: read under the store lock, unprotected
// after it is released. Outer error: the lock reply; none: no token.
Sonuc<std::optional<std::string>, Yanit> anahtar(ajan::AjanDurumu& durum) {
    // Declared outside the block so that the value outlives the lock. The block must end before
    // gonder_ucu goes on to goruntu, whose snapshot takes the store lock itself.
    std::optional<std::string> saklanan;
    {
        auto b = ajan::kilit_al(*durum.db);
        if (!b) return hata(std::move(b).hata());
        saklanan = kutuphane::saklanan_anahtar(**b);
    }
    if (!saklanan) return std::optional<std::string>();
    return kutuphane::anahtari_coz(durum, *saklanan);
}

Yanit ulasilamadi(std::string_view neden) { return hata_yaniti(502, fmt::format("merkeze ulaşılamadı: {}", neden)); }

// Percent-encodes by byte, leaving only ASCII letters, digits and "-._~" as they are, so an id
// stays one path segment: "a/b c" becomes "a%2Fb%20c". The unsigned type matters for bytes above
// 127, which must come out as two hex digits: "ç" gives "%C3%A7".
std::string yuzde_kodla(std::string_view s) {
    std::string k;
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~')
            k += static_cast<char>(c);
        else
            k += fmt::format("%{:02X}", c);
    }
    return k;
}

// An unreadable body, or one that is not an object, becomes an empty object. Callers then look up
// members as usual and fall back to their defaults, with no separate path for parse errors.
Json govde_nesnesi(const http_istemci::Yanit& y) {
    auto j = tolva::json::gevsek_oku(y.govde);
    return j && j->is_object() ? std::move(j).deger() : nlohmann::json::object();
}

}  // namespace

// The summary is counted from the same vector as the list, so its three numbers add up to the
// list's length: one kritik and two uyari findings give 1, 2 and 0 beside three entries.
Yanit tani_ucu(ajan::AjanDurumu& durum, const ajan::Istek&) {
    auto g = goruntu(durum);
    if (!g) return std::move(g).hata();
    const auto& bulgular = g->second;
    Json liste = Json::array();
    for (const auto& b : bulgular) liste.push_back(bulgu_json(b));
    return Yanit::json(200, {{"bulgular", liste},
                             {"ozet",
                              {{"bilgi", siddete_gore_say(bulgular, BulguSiddeti::bilgi)},
                               {"kritik", siddete_gore_say(bulgular, BulguSiddeti::kritik)},
                               {"uyari", siddete_gore_say(bulgular, BulguSiddeti::uyari)}}},
                             {"zaman", zaman::simdi_rfc3339()}});
}

// The local-only check comes before the body is read, so a refused request starts no repair. The
// requested name is compared with the texts of metin(DuzeltmeTuru); a new repair kind needs its
// own branch here, or it ends in the 400 at the bottom.
Yanit duzelt_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    if (auto k = koruma::yalniz_yerel_denetle(istek); !k) return std::move(k).hata();
    auto govde = ajan::json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto ad = tolva::json::metin_alani(*govde, "duzeltme");
    if (!ad) return ajan::govde_tur_hatasi(ad.hata());
    const std::string& d = *ad;
    if (d == metin(DuzeltmeTuru::butunluk_kontrol)) {
        // Only the exact text "ok" counts as success; a database that could not be opened or
        // checked returns other text and lands in the "hata" reply.
        if (veritabani_denetle(durum.db_yolu) == "ok") return mesajli("tamam", "Veritabanı denetimi temiz çıktı.");
        return mesajli("hata", "Denetim hâlâ hata veriyor. Çözüm adımlarındaki yedekten dönmeyi izleyin.");
    }
    if (d == metin(DuzeltmeTuru::yedek_al)) {
        Yanit y = ajan::yedek_al(durum);
        // A reply other than 200 is passed on unchanged. A 200 alone does not prove a backup was
        // made, so the body's `durum` must also be "alindi"; a missing member reads as null and
        // counts as not made.
        if (y.durum != 200) return y;
        auto j = tolva::json::gevsek_oku(y.govde);
        const bool alindi = j && j->is_object() && j->value("durum", Json()) == "alindi";
        if (alindi) return mesajli("tamam", "Yedek alındı.");
        return mesajli("hata", "Yedek alınamadı. Diskte yer olduğundan emin olun.");
    }
    if (d == metin(DuzeltmeTuru::yeniden_oku)) {
        auto r = ajan::yeniden_isle(durum, std::vector<std::string>{"Kontrol gerekli", "Yüklendi"}, std::nullopt,
                                    /*siradakileri_atla=*/true);
        if (!r) return hata_yaniti(r.hata().http_durumu(), r.hata().metin());
        return mesajli("tamam", fmt::format("{} belge yeniden okunmaya alındı.", r->islenecek));
    }
    if (d == metin(DuzeltmeTuru::gecici_temizle)) {
        const Temizlik t = gecici_temizle(ocr::gecici_kok());
        // Whole-number division rounds down: 1,572,864 bytes are shown as 1 MB, and anything below
        // 1,048,576 as 0 MB even though folders were deleted.
        return mesajli("tamam", fmt::format("{} geçici klasör silindi, {} MB boşaldı.", t.adet, t.bayt / 1'048'576));
    }
    return hata_yaniti(400, "bilinmeyen düzeltme");
}

Yanit tanilama_ucu(ajan::AjanDurumu& durum, const ajan::Istek&) {
    auto g = goruntu(durum);
    if (!g) return std::move(g).hata();
    Json paket = paket_olustur(g->first, g->second);
    // The note belongs to this reply only; gonder_ucu builds its own package and sends it without
    // the note.
    paket["not"] =
        "Bu dosyada belge, dosya adı, tutar, cari, mizan, sunucu adresi ve günlük metinleri YOKTUR; destek için "
        "güvenle paylaşılabilir.";
    return Yanit::json(200, paket);
}

Yanit gonder_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    if (auto k = koruma::yalniz_yerel_denetle(istek); !k) return std::move(k).hata();
    auto govde = ajan::json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto konu_ham = tolva::json::metin_alani(*govde, "konu");
    if (!konu_ham) return ajan::govde_tur_hatasi(konu_ham.hata());
    auto mesaj_ham = tolva::json::metin_alani(*govde, "mesaj");
    if (!mesaj_ham) return ajan::govde_tur_hatasi(mesaj_ham.hata());

    auto t = anahtar(durum);
    if (!t) return std::move(t).hata();
    // `t` has two layers: a failed result is the lock's reply, an empty optional means no token.
    // Passing both checks is what makes `**t` valid further down.
    if (!*t) return mesajli("anahtar-yok", kAnahtarYok);

    auto g = goruntu(durum);
    if (!g) return std::move(g).hata();
    const Json paket = paket_olustur(g->first, g->second);

    // Lengths are checked after trimming, so "  ab " counts as 2 characters and is refused with
    // 400. Only `mesaj` keeps its line feeds.
    auto konu = metin_temizle(*konu_ham, 3, 120, "konu", false);
    if (!konu) return hata_yaniti(400, konu.hata());
    auto mesaj = metin_temizle(*mesaj_ham, 10, 4000, "mesaj", true);
    if (!mesaj) return hata_yaniti(400, mesaj.hata());

    // The first reason found stops the request before any connection is made. The size is that of
    // the serialized text in bytes, and exactly 49,152 still passes; the walk through the members
    // starts at depth 0 with no key, as the root has none.
    std::optional<std::string> neden;
    if (!paket.is_object()) neden = "paket bir nesne olmalı";
    else if (paket.dump().size() > 49'152) neden = "paket çok büyük";
    else neden = paket_denetle(paket, std::nullopt, 0);
    if (neden) return hata_yaniti(400, fmt::format("destek paketi güvenlik denetiminden geçmedi: {}", *neden));

    const std::string taban = merkez_adresi();
    // Checked before the token is attached, so a refused address never receives it; the caller
    // gets the 502 reply instead.
    if (!kutuphane::merkez_adresi_guvenli(taban)) return ulasilamadi(kutuphane::kHttpsGerekli);
    http_istemci::Ayar ayar;
    ayar.toplam_sure = std::chrono::seconds(15);
    auto istemci = http_istemci::Istemci::kur(std::move(ayar));
    if (!istemci) return ajan::ic_hata_yaniti(istemci.hata().metin());
    auto ist = http_istemci::Istek::json_gonder(taban + "/v1/destek", {{"konu", *konu}, {"mesaj", *mesaj}, {"paket", paket}});
    ist.bearer = **t;
    auto y = istemci->gonder(ist);
    if (!y) return ulasilamadi(y.hata().metin());
    const Json cevap = govde_nesnesi(*y);
    // No answer at all was a 502 above; an answer with a failure status becomes a 200 "hata", with
    // the service's own `mesaj` if that is a string.
    if (!y->basarili()) {
        auto m = cevap.find("mesaj");
        return mesajli("hata", m != cevap.end() && m->is_string() ? m->get<std::string>() : "destek talebi gönderilemedi");
    }
    auto id_it = cevap.find("id");
    const std::string id = id_it != cevap.end() && id_it->is_string() ? id_it->get<std::string>() : "";
    // Without a string id the request is still reported as sent, with an empty `id`, and the
    // stored setting is left alone.
    if (!id.empty()) {
        bool saklandi = false;
        // Uses kilitle directly instead of kilit_al: the request has already gone out, so a failed
        // lock must not turn into an error reply. It leaves `saklandi` false, just as a failed
        // write does.
        if (auto b = durum.db->kilitle()) saklandi = db::ayar_yaz(**b, kSonIdAyari, id).tamam();
        // Sent but not trackable: the person must know the answer cannot be fetched here.
        if (!saklandi)
            return Yanit::json(200, {{"durum", "gonderildi-izlenemez"},
                                     {"id", id},
                                     {"mesaj", fmt::format("Talep gönderildi (numara {}), ancak numara ajana "
                                                           "kaydedilemedi; yanıtı bu ekrandan izleyemezsiniz.",
                                                           id)}});
    }
    return Yanit::json(200, {{"durum", "gonderildi"}, {"id", id}});
}

Yanit yanit_ucu(ajan::AjanDurumu& durum, const ajan::Istek&) {
    auto t = anahtar(durum);
    if (!t) return std::move(t).hata();
    if (!*t) return mesajli("anahtar-yok", kAnahtarYok);
    std::optional<std::string> id;
    {
        auto b = ajan::kilit_al(*durum.db);
        if (!b) return std::move(b).hata();
        id = db::ayar_oku(**b, kSonIdAyari);
    }
    // A missing setting and one holding only blanks both end as "talep-yok", before any connection
    // is made.
    const std::string kirpik = id ? unicode::kirp(*id) : std::string();
    if (kirpik.empty()) return Yanit::json(200, {{"durum", "talep-yok"}});

    const std::string taban = merkez_adresi();
    if (!kutuphane::merkez_adresi_guvenli(taban)) return ulasilamadi(kutuphane::kHttpsGerekli);
    http_istemci::Ayar ayar;
    ayar.toplam_sure = std::chrono::seconds(12);
    auto istemci = http_istemci::Istemci::kur(std::move(ayar));
    if (!istemci) return ajan::ic_hata_yaniti(istemci.hata().metin());
    auto ist = http_istemci::Istek::al(taban + "/v1/destek/" + yuzde_kodla(kirpik));
    ist.bearer = **t;
    auto y = istemci->gonder(ist);
    if (!y) return ulasilamadi(y.hata().metin());
    if (!y->basarili()) return mesajli("hata", "Talep merkezden okunamadı.");
    const Json r = govde_nesnesi(*y);
    // A member the service left out becomes null, so the reply keeps the same keys. The service's
    // `durum` moves to `talep_durumu`, because `durum` here tells how this call went.
    auto uye = [&](const char* ad) {
        auto it = r.find(ad);
        return it == r.end() ? Json(nullptr) : *it;
    };
    return Yanit::json(200, {{"durum", "tamam"},
                             {"konu", uye("konu")},
                             {"olusturma", uye("olusturma")},
                             {"talep_durumu", uye("durum")},
                             {"yanit", uye("yanit")},
                             {"yanit_zamani", uye("yanit_zamani")}});
}

}  // namespace tolva::destek

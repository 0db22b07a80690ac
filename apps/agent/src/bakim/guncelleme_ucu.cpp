/*
 * Answers the requests to check for an update, download its package and install it. The check and
 * the download each fetch the manifest afresh, and the install is handed the store path alone, the
 * same path the download request is built with. Most failures are ordinary 200 answers whose
 * "durum" or "hata" field tells the outcome, so a client has to read the body.
 */
#include "bakim/guncelleme_ucu.hpp"

#include "bakim/guncelleme.hpp"
#include "cerceve/surum.hpp"
#include "kimlik/koruma.hpp"

namespace tolva::ajan {

namespace {

using nlohmann::json;

template <class T>
json ya_da_bos(const std::optional<T>& d) {
    // An absent value becomes JSON null, so the key stays in the answer.
    return d ? json(*d) : json(nullptr);
}

json mesajli(const char* durum, const std::string& mesaj) { return {{"durum", durum}, {"mesaj", mesaj}}; }

}  // namespace

Yanit guncelleme_ucu(AjanDurumu&, const Istek&) {
    auto m = guncelleme::manifest_al(guncelleme::manifest_adresi());
    // With no manifest the installed version is still reported, and "yeni" is null.
    if (!m) return Yanit::json(200, {{"hata", m.hata()}, {"mevcut", kSurum}, {"yeni", nullptr}});
    const auto d = guncelleme::guncelleme_durumu(*m);
    return Yanit::json(200, {{"boyut", ya_da_bos(d.boyut)},
                             {"mevcut", d.mevcut},
                             {"platform", m->platform},
                             {"sha256", ya_da_bos(d.sha256)},
                             {"url", ya_da_bos(d.url)},
                             {"yeni", ya_da_bos(d.yeni)}});
}

Yanit guncelleme_indir_ucu(AjanDurumu& durum, const Istek& istek) {
    // Runs before any fetch; a refusal carries the finished answer.
    if (auto k = koruma::yalniz_yerel_denetle(istek); !k) return std::move(k).hata();
    auto m = guncelleme::manifest_al(guncelleme::manifest_adresi());
    if (!m) return Yanit::json(200, mesajli("hata", m.hata()));
    // An empty yeni ends the request before anything is downloaded.
    if (!guncelleme::guncelleme_durumu(*m).yeni) return Yanit::json(200, {{"durum", "guncel"}, {"mevcut", kSurum}});
    auto s = guncelleme::paket_indir(guncelleme::indirme_istegi(*m, durum.db_yolu));
    if (!s) return Yanit::json(200, mesajli("hata", s.hata()));
    return Yanit::json(200, {{"boyut", s->boyut},
                             {"dosya", s->dosya.string()},
                             {"durum", "hazir"},
                             {"mevcut", kSurum},
                             {"sha256", s->sha256},
                             {"yeni", s->surum}});
}

Yanit guncelleme_kur_ucu(AjanDurumu& durum, const Istek& istek) {
    if (auto k = koruma::yalniz_yerel_denetle(istek); !k) return std::move(k).hata();
    auto k = guncelleme::paketi_kur(durum.db_yolu);
    using T = guncelleme::Kurulum::Tur;
    switch (k.tur) {
        case T::yok: return Yanit::json(200, mesajli("yok", k.mesaj));
        case T::hata: return Yanit::json(200, mesajli("hata", k.mesaj));
        case T::ic_hata: return ic_hata_yaniti(k.mesaj);
        // Leaves the switch for the one answer that names the package.
        case T::kuruluyor: break;
    }
    return Yanit::json(200, {{"durum", "kuruluyor"}, {"mesaj", k.mesaj}, {"paket", k.paket.string()}});
}

}  // namespace tolva::ajan

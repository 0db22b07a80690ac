/*
 * Answers the HTTP requests that show, save and delete a credential record, and the one that lists
 * the catalogue. A handler passes the local guard, turns the path parameter into a kind, calls the
 * matching job on the shared store and maps a failure to its reply; the save handler parses its
 * body before the guard. Changes are logged only after the store has succeeded. Success replies
 * tell whether a record exists, not what its fields hold.
 */
#include "entegrasyon/kimlik_ucu.hpp"

#include <fmt/format.h>

#include "entegrasyon/katalog.hpp"
#include "entegrasyon/kimlik_kaydi.hpp"
#include "kimlik/koruma.hpp"

namespace tolva::entegrasyon {

namespace {

// A record that has no last use gives null, so the key is present in either case.
nlohmann::json kayit_durumu_json(const kimlik_deposu::KayitDurumu& k) {
    return {{"kayitli", k.var},
            {"son_kullanim", k.son_kullanim ? nlohmann::json(*k.son_kullanim) : nlohmann::json(nullptr)}};
}

// The activity-log row of a change, under the shared connection's lock; skipped when the lock
// cannot be taken (the change stands).
void gunluge_yaz(ajan::AjanDurumu& durum, const std::string& mesaj) {
    // b lives until the end of the if, so the connection stays locked while the row is written.
    if (auto b = durum.db->kilitle()) db::gunluk_ekle(**b, "entegrasyon", mesaj);
}

}  // namespace

ajan::Yanit kimlik_durumu_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    if (auto y = koruma::entegrasyon_yerel_denetle(istek); !y) return std::move(y).hata();
    auto tur = entegrasyon_turu_ayristir(istek.parametre());
    if (!tur) return entegrasyon_hatasi_yaniti(tur.hata());
    auto k = durum.kimlik->kayit_var_mi(entegrasyon_turu_metni(*tur));
    if (!k) return entegrasyon_hatasi_yaniti(k.hata());
    return ajan::Yanit::json(200, kayit_durumu_json(*k));
}

ajan::Yanit kimlik_kaydet_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    auto govde = ajan::json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    if (auto y = koruma::entegrasyon_yerel_denetle(istek); !y) return std::move(y).hata();
    auto tur = entegrasyon_turu_ayristir(istek.parametre());
    if (!tur) return entegrasyon_hatasi_yaniti(tur.hata());
    // The kind has to be known first, because it selects the field lists the body is measured
    // against.
    auto alanlar = kaydi_denetle(*tur, *govde);
    if (!alanlar) return entegrasyon_hatasi_yaniti(alanlar.hata());
    if (auto s = kimlik_kaydet_isi(*durum.kimlik, *tur, *alanlar); !s) return entegrasyon_hatasi_yaniti(s.hata());
    // The log row names only the kind and carries no field value.
    gunluge_yaz(durum, fmt::format("{} kimlik bilgisi kaydedildi", entegrasyon_turu_metni(*tur)));
    return ajan::Yanit::json(
        200, {{"durum", "kaydedildi"},
              {"kayitli", true},
              {"koruma", std::string(kimlik_deposu::koruma_turu_metni(durum.kimlik->koruyucu().tur()))}});
}

// Deleting twice is harmless: the second call also answers 200, with "kayit-yoktu" instead of
// "silindi".
ajan::Yanit kimlik_sil_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    if (auto y = koruma::entegrasyon_yerel_denetle(istek); !y) return std::move(y).hata();
    auto tur = entegrasyon_turu_ayristir(istek.parametre());
    if (!tur) return entegrasyon_hatasi_yaniti(tur.hata());
    auto silindi = kimlik_sil_isi(*durum.kimlik, *tur);
    if (!silindi) return entegrasyon_hatasi_yaniti(silindi.hata());
    // Only a real deletion is logged.
    if (*silindi) gunluge_yaz(durum, fmt::format("{} kimlik bilgisi silindi", entegrasyon_turu_metni(*tur)));
    return ajan::Yanit::json(200, {{"durum", *silindi ? "silindi" : "kayit-yoktu"}, {"kayitli", false}});
}

ajan::Yanit entegrasyonlari_listele(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    if (auto y = koruma::entegrasyon_yerel_denetle(istek); !y) return std::move(y).hata();
    return ajan::Yanit::json(200, katalog_json(durum));
}

}  // namespace tolva::entegrasyon

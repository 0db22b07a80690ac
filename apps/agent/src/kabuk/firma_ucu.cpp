/*
 * Answers the requests that list and add firms and that take, read and release a firm's lock. The
 * handlers that need a JSON body parse and check it first, so a malformed one is refused without
 * waiting for the store. Each then keeps what kilit_al returned until it returns, and works
 * through the db functions on that one connection. Failures leave early as ready replies; the 200
 * reply is the last step.
 */
#include "kabuk/firma_ucu.hpp"

#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cerceve/durum.hpp"
#include "cerceve/kilit_al.hpp"
#include "db/db.hpp"
#include "db/firma.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::ajan {

namespace {

// Lock length in minutes when the request has no "dakika".
constexpr std::int64_t kVarsayilanDakika = 30;

}  // namespace

Yanit firmalar_ucu(AjanDurumu& durum, const Istek&) {
    auto baglanti = kilit_al(*durum.db);
    // The error of kilit_al is itself a reply, so it goes out unchanged.
    if (!baglanti) return std::move(baglanti).hata();
    auto firmalar = db::firmalari_listele(**baglanti);
    if (!firmalar) return ic_hata_yaniti(std::move(firmalar).hata());
    nlohmann::json kayitlar = nlohmann::json::array();
    for (const auto& f : *firmalar) kayitlar.push_back({{"ad", f.ad}, {"kod", f.kod}});
    return Yanit::json(200, {{"kayitlar", std::move(kayitlar)}});
}

Yanit firma_ekle_ucu(AjanDurumu& durum, const Istek& istek) {
    auto govde = json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto kod = json::metin_alani(*govde, "kod");
    if (!kod) return govde_tur_hatasi(kod.hata());
    auto ad = json::secimli_metin(*govde, "ad");
    if (!ad) return govde_tur_hatasi(ad.hata());

    auto baglanti = kilit_al(*durum.db);
    if (!baglanti) return std::move(baglanti).hata();
    // A line break or a tab would be kept inside the code, which no field can type again.
    if (db::firma_kodunda_denetim_var(*kod)) return hata_yaniti(400, "firma kodu geçersiz");
    const std::string saklanan = db::firma_kodu_duzelt(*kod);
    // The limit applies to the form that will be stored, not to the text as sent: lengths 2 and 20
    // pass, 1 and 21 are refused.
    const std::size_t uzunluk = unicode::karakter_sayisi(saklanan);
    if (uzunluk < 2 || uzunluk > 20) return hata_yaniti(400, "firma kodu 2-20 karakter olmalı");
    // Without "ad" the firm is named after its code as sent, trimmed.
    const std::string isim = unicode::kirp(ad->value_or(*kod));
    if (auto yaz = db::firma_kaydet(**baglanti, saklanan, isim, zaman::simdi_rfc3339()); !yaz)
        return hata_yaniti(400, yaz.hata());
    return Yanit::json(200, {{"durum", "eklendi"}, {"kod", unicode::buyuk(*kod)}});
}

Yanit kilit_al_ucu(AjanDurumu& durum, const Istek& istek) {
    auto govde = json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto firma = json::metin_alani(*govde, "firma");
    if (!firma) return govde_tur_hatasi(firma.hata());
    auto dakika = json::secimli_tam(*govde, "dakika");
    if (!dakika) return govde_tur_hatasi(dakika.hata());

    auto baglanti = kilit_al(*durum.db);
    if (!baglanti) return std::move(baglanti).hata();
    const std::string sahip = ajan_adi();
    const std::int64_t istenen = dakika->value_or(kVarsayilanDakika);
    // A refusal and a store failure are not told apart here: both become 409 with their own text.
    if (auto kilit = db::firma_kilitle(**baglanti, *firma, sahip, istenen); !kilit)
        return hata_yaniti(409, kilit.hata());
    return Yanit::json(200, {{"dakika", istenen},
                             {"durum", "kilitli"},
                             {"firma", unicode::buyuk(*firma)},
                             {"sahip", sahip}});
}

Yanit kilit_durumu_ucu(AjanDurumu& durum, const Istek& istek) {
    auto baglanti = kilit_al(*durum.db);
    if (!baglanti) return std::move(baglanti).hata();
    // The path parameter goes through the same correction as a code being added, so both spell the
    // firm alike.
    const auto kilit = db::firma_kilidi_oku(**baglanti, db::firma_kodu_duzelt(istek.parametre()));
    // An expired row is still reported; comparing its end with the clock is the caller's.
    if (!kilit) return Yanit::json(200, {{"kilitli", false}});
    return Yanit::json(200, {{"bitis", kilit->bitis}, {"kilitli", true}, {"sahip", kilit->sahip}});
}

Yanit kilit_birak_ucu(AjanDurumu& durum, const Istek& istek) {
    auto baglanti = kilit_al(*durum.db);
    if (!baglanti) return std::move(baglanti).hata();
    const std::string& firma = istek.parametre();
    auto sil = db::firma_kilidi_birak(**baglanti, db::firma_kodu_duzelt(firma), ajan_adi());
    if (!sil) return ic_hata_yaniti(sil.hata());
    // Two layers: the outer result fails on a store error (500), while the optional inside holds a
    // refusal text (409). Only an empty optional reaches the success reply.
    if (*sil) return hata_yaniti(409, **sil);
    return Yanit::json(200, {{"durum", "birakildi"}, {"firma", unicode::buyuk(firma)}});
}

}  // namespace tolva::ajan

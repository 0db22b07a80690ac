/*
 * Lists and downloads e-invoices through a JSON web service. kur validates the settings and builds
 * the client; oturum_ac then trades the user name and password for a token, which the caller
 * passes to sayfa and indir. Both post through istek_gonder, which turns HTTP failures into typed
 * errors, and run the body through zarfi_oku and basari_denetle before reading values. That order
 * matters, because later reads take numbers without testing their type again. Downloaded text goes
 * on to icerik for base64 and ZIP handling.
 */
#include "tolva/eentegrator/elpo.hpp"

#include <cmath>

#include "tolva/eentegrator/icerik.hpp"
#include "tolva/ortak/json.hpp"

namespace tolva::eentegrator::elpo {

namespace {

using Json = nlohmann::json;

EntegratorHatasi anlasilamadi(std::string m) { return EntegratorHatasi::yap(HataTuru::YanitAnlasilamadi, std::move(m)); }

enum class Tur { Metin, Mantik, Sayi, Isaretsiz, Dizi, Nesne };

// The service's records are read strictly: a known member of another JSON type (null counts as
// absent) makes the whole reply unreadable.
std::optional<std::string> tur_hatasi(const Json& nesne, const char* ad, Tur tur, std::uint64_t ust = 0) {
    // Gives no value when the member is absent, null or of the wanted type, and otherwise a text
    // naming the member. ust matters for Tur::Isaretsiz alone.
    auto it = nesne.find(ad);
    if (it == nesne.end() || it->is_null()) return std::nullopt;
    const Json& d = *it;
    bool uygun = false;
    const char* beklenen = "";
    switch (tur) {
        case Tur::Metin: uygun = d.is_string(), beklenen = "a string"; break;
        case Tur::Mantik: uygun = d.is_boolean(), beklenen = "a boolean"; break;
        case Tur::Sayi: uygun = d.is_number(), beklenen = "f64"; break;
        case Tur::Isaretsiz:
            // The unsigned test comes first because get would throw on a string or an object. A
            // negative number or 1.0 fails it. With ust at UINT32_MAX, 4294967295 passes and
            // 4294967296 is refused.
            uygun = d.is_number_unsigned() && d.get<std::uint64_t>() <= ust;
            beklenen = ust == UINT32_MAX ? "u32" : "u64";
            break;
        case Tur::Dizi: uygun = d.is_array(), beklenen = "a sequence"; break;
        case Tur::Nesne: uygun = d.is_object(), beklenen = "a map"; break;
    }
    if (uygun) return std::nullopt;
    return std::string(ad) + ": " + json::tur_hatasi(d, beklenen);
}

// Absent, null and wrongly typed members look the same here, so a caller that must tell them apart
// has to run tur_hatasi first.
std::optional<std::string> secimli_metin(const Json& n, const char* ad) {
    auto it = n.find(ad);
    if (it == n.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Reads the envelope and checks the types of every member it knows.
Sonuc<Json, std::string> zarfi_oku(std::string_view govde, bool liste) {
    auto j = json::kati_oku(govde);
    if (!j) return hata(std::move(j).hata());
    if (!j->is_object()) return hata(json::tur_hatasi(*j, "struct ApiZarfi"));
    // The first pair spells out its type so that the braced ones after it convert to it. The first
    // mismatch in this order is the one reported.
    for (auto [ad, tur] : {std::pair{"success", Tur::Mantik}, {"message", Tur::Metin}, {"data", Tur::Dizi},
                           {"page", Tur::Nesne}})
        if (auto h = tur_hatasi(*j, ad, tur)) return hata(std::move(*h));
    // The u32 limits let sayfa narrow pageNumber and pageCount without losing bits; totalCount may
    // use all 64.
    if (auto p = j->find("page"); p != j->end() && p->is_object()) {
        if (auto h = tur_hatasi(*p, "pageNumber", Tur::Isaretsiz, UINT32_MAX)) return hata(std::move(*h));
        if (auto h = tur_hatasi(*p, "totalCount", Tur::Isaretsiz, UINT64_MAX)) return hata(std::move(*h));
        if (auto h = tur_hatasi(*p, "pageCount", Tur::Isaretsiz, UINT32_MAX)) return hata(std::move(*h));
    }
    if (auto d = j->find("data"); d != j->end() && d->is_array()) {
        // One bad record rejects the whole reply, so no partial page reaches the caller. liste
        // picks the record shape to check: invoice summaries for sayfa, document wrappers for
        // indir.
        for (const auto& oge : *d) {
            if (!oge.is_object()) return hata(json::tur_hatasi(oge, liste ? "struct FaturaKaydi" : "struct IndirmeKaydi"));
            if (liste) {
                for (const char* ad : {"uuid", "invoiceNo", "invoiceDate", "senderIdentifier", "receiverIdentifier"})
                    if (auto h = tur_hatasi(oge, ad, Tur::Metin)) return hata(std::move(*h));
                if (auto h = tur_hatasi(oge, "payableAmount", Tur::Sayi)) return hata(std::move(*h));
            } else {
                if (auto h = tur_hatasi(oge, "documentData", Tur::Nesne)) return hata(std::move(*h));
                if (auto b = oge.find("documentData"); b != oge.end() && b->is_object())
                    if (auto h = tur_hatasi(*b, "data", Tur::Metin)) return hata(std::move(*h));
            }
        }
    }
    return std::move(j).deger();
}

// `success` false fails the call with the reply's status and `message`.
EntegratorSonucu<void> basari_denetle(const Json& zarf, int durum) {
    // A missing or null flag counts as success. istek_gonder lets only 2xx statuses through, so a
    // refusal sent with HTTP 200 becomes a server error that carries 200.
    auto s = zarf.find("success");
    if (s != zarf.end() && s->is_boolean() && !s->get<bool>())
        return hata(EntegratorHatasi::sunucu(static_cast<std::uint16_t>(durum), secimli_metin(zarf, "message").value_or("")));
    return {};
}

// Builds one summary or fails at the first missing or unreadable member. The record must have
// passed zarfi_oku, since reading payableAmount as a double would throw on a string.
EntegratorSonucu<FaturaOzeti> kaydi_oku(const Json& k, FaturaYonu yon) {
    FaturaOzeti o;
    auto ettn = http::zorunlu_metin("uuid", secimli_metin(k, "uuid"));
    if (!ettn) return hata(std::move(ettn).hata());
    auto no = http::zorunlu_metin("invoiceNo", secimli_metin(k, "invoiceNo"));
    if (!no) return hata(std::move(no).hata());
    auto tarih_metni = http::zorunlu_metin("invoiceDate", secimli_metin(k, "invoiceDate"));
    if (!tarih_metni) return hata(std::move(tarih_metni).hata());
    auto tarih = tipler::tarih_ayristir(*tarih_metni);
    if (!tarih) return hata(anlasilamadi("invoiceDate okunamadı: " + *tarih_metni));
    // The counterparty is the other side of the invoice: the sender of an incoming one, the
    // receiver of an outgoing one.
    auto karsi = http::zorunlu_metin(
        "karşı taraf kimliği", secimli_metin(k, yon == FaturaYonu::Gelen ? "senderIdentifier" : "receiverIdentifier"));
    if (!karsi) return hata(std::move(karsi).hata());
    auto tutar = k.find("payableAmount");
    if (tutar == k.end() || tutar->is_null()) return hata(anlasilamadi("yanıtta payableAmount yok"));
    const double d = tutar->get<double>();
    // The upper bound keeps the conversion below in range: 9e15 times 100 is 9e17, under the int64
    // limit of about 9.2e18. NaN would slip past both comparisons, hence isfinite.
    if (!std::isfinite(d) || d < 0 || d > 9e15) return hata(anlasilamadi("payableAmount okunamadı"));
    o.ettn = std::move(*ettn);
    o.fatura_no = std::move(*no);
    o.karsi_taraf = std::move(*karsi);
    o.tarih = *tarih;
    // The amount is kept in hundredths. Rounding is needed because 1.15 * 100.0 gives
    // 114.99999999999999, which a bare cast would cut to 114 instead of 115.
    o.tutar = static_cast<std::int64_t>(std::round(d * 100.0));  // halves away from zero
    return o;
}

}  // namespace

// The value travels as text under both data and objectData, numbers included.
Json parametre_olustur(std::string_view ad, std::string_view deger) {
    return Json{{"key", std::string(ad)}, {"data", std::string(deger)}, {"objectData", std::string(deger)}};
}

EntegratorSonucu<ElpoIstemcisi> ElpoIstemcisi::kur(ElpoAyari ayar) {
    if (auto d = http::adresi_denetle(ayar.api_adresi); !d) return hata(std::move(d).hata());
    if (auto d = http::adresi_denetle(ayar.token_adresi); !d) return hata(std::move(d).hata());
    const auto b = ayar.sayfa_boyutu;
    if (b != 25 && b != 50 && b != 100 && b != 250)
        return hata(EntegratorHatasi::yap(HataTuru::GecersizGirdi, "sayfa boyutu 25, 50, 100 veya 250 olmalı"));
    auto istemci = http::istemci_kur(ayar.ayar);
    if (!istemci) return hata(std::move(istemci).hata());
    return ElpoIstemcisi(std::move(ayar), std::move(istemci).deger());
}

// Reading errors are held back until the status has been judged, so a 401 with an HTML body is
// still reported as rejected credentials, with an empty message.
EntegratorSonucu<std::string> ElpoIstemcisi::oturum_ac() {
    // Encoding is needed because a raw & in the user name or password would start a new form
    // field.
    std::string govde = "grant_type=password&username=" + http::form_kodla(ayar_.kullanici) +
                        "&password=" + http::form_kodla(ayar_.parola);
    if (ayar_.musteri_kimligi) govde += "&customer_id=" + http::form_kodla(*ayar_.musteri_kimligi);
    http::GonderimIstegi istek{ayar_.token_adresi, {{"content-type", "application/x-www-form-urlencoded"}}, std::move(govde)};
    // false means a single attempt: a failed login is not repeated.
    auto y = http::denemeli_gonder(istemci_, istek, false, ayar_.ayar);
    if (!y) return hata(std::move(y).hata());
    auto j = json::kati_oku(y->govde);
    std::optional<std::string> okuma_hatasi;
    // The first problem found is kept: a parse failure, then a reply that is no object, then the
    // first of the three members with a wrong type.
    if (!j) okuma_hatasi = j.hata();
    else if (!j->is_object()) okuma_hatasi = json::tur_hatasi(*j, "struct TokenYaniti");
    else
        for (const char* ad : {"access_token", "error", "error_description"})
            if (auto h = tur_hatasi(*j, ad, Tur::Metin); h && !okuma_hatasi) okuma_hatasi = h;
    // j holds no value after a parse failure, so t falls back to an empty object in which the
    // lookups below find nothing.
    const Json bos = Json::object();
    const Json& t = okuma_hatasi ? bos : *j;
    if (y->durum == 400 || y->durum == 401) {
        auto m = secimli_metin(t, "error_description");
        if (!m) m = secimli_metin(t, "error");
        return hata(EntegratorHatasi::yap(HataTuru::KimlikReddedildi, m.value_or("")));
    }
    if (y->durum < 200 || y->durum > 299)
        return hata(EntegratorHatasi::sunucu(static_cast<std::uint16_t>(y->durum), http::hata_mesaji_cikar(y->govde)));
    if (okuma_hatasi) return hata(anlasilamadi("token yanıtı okunamadı: " + *okuma_hatasi));
    auto token = secimli_metin(t, "access_token");
    if (!token || token->empty()) return hata(anlasilamadi("token yanıtında access_token yok"));
    return *token;
}

// Returns the reply only for a 2xx status. 401 is kept apart from 403 so that callers can tell an
// expired session from a missing permission.
EntegratorSonucu<http::HamYanit> ElpoIstemcisi::istek_gonder(const std::string& token, std::string_view yol,
                                                         const Json& govde) {
    // yol begins with a slash, so trailing ones are removed from the base to avoid a doubled slash
    // at the join.
    std::string adres = ayar_.api_adresi;
    while (!adres.empty() && adres.back() == '/') adres.pop_back();
    adres += yol;
    http::GonderimIstegi istek{std::move(adres),
                               {{"authorization", "Bearer " + token}, {"content-type", "application/json"}},
                               json::yaz(govde)};
    auto y = http::denemeli_gonder(istemci_, istek, true, ayar_.ayar);
    if (!y) return hata(std::move(y).hata());
    if (y->durum >= 200 && y->durum <= 299) return std::move(y).deger();
    if (y->durum == 401) return hata(EntegratorHatasi::yap(HataTuru::OturumSuresiDoldu));
    if (y->durum == 403) return hata(EntegratorHatasi::yap(HataTuru::YetkiYok, http::hata_mesaji_cikar(y->govde)));
    return hata(EntegratorHatasi::sunucu(static_cast<std::uint16_t>(y->durum), http::hata_mesaji_cikar(y->govde)));
}

// Pages count from 1, and page 0 is refused before a request goes out.
EntegratorSonucu<FaturaSayfasi> ElpoIstemcisi::sayfa(const std::string& token, std::uint32_t sayfa, FaturaYonu yon,
                                                     const EntegratorTarihi& bas, const EntegratorTarihi& bit) {
    if (sayfa == 0) return hata(baglayici::sifirinci_sayfa());
    const char* yol = yon == FaturaYonu::Gelen ? "/api/v1/EInvoice/inbox/invoices" : "/api/v1/EInvoice/sendbox/invoices";
    Json govde = {{"startDate", tipler::tarih_yaz(bas)},
                  {"endDate", tipler::tarih_yaz(bit)},
                  {"externalParameters", Json::array({parametre_olustur("PageSize", std::to_string(ayar_.sayfa_boyutu)),
                                                      parametre_olustur("PageNumber", std::to_string(sayfa))})}};
    auto g = istek_gonder(token, yol, govde);
    if (!g) return hata(std::move(g).hata());
    auto zarf = zarfi_oku(g->govde, true);
    if (!zarf) return hata(anlasilamadi("JSON okunamadı: " + zarf.hata()));
    if (auto b = basari_denetle(*zarf, g->durum); !b) return hata(std::move(b).hata());
    FaturaSayfasi s;
    if (auto d = zarf->find("data"); d != zarf->end() && d->is_array())
        for (const auto& k : *d) {
            auto o = kaydi_oku(k, yon);
            if (!o) return hata(std::move(o).hata());
            s.ozetler.push_back(std::move(o).deger());
        }
    // The requested number stands unless the reply supplies its own pageNumber below.
    s.sayfa = sayfa;
    if (auto p = zarf->find("page"); p != zarf->end() && p->is_object()) {
        auto u = [&](const char* ad) -> std::optional<std::uint64_t> {
            auto it = p->find(ad);
            if (it == p->end() || it->is_null()) return std::nullopt;
            return it->get<std::uint64_t>();
        };
        s.toplam = u("totalCount");
        if (auto n = u("pageCount")) s.sayfa_sayisi = static_cast<std::uint32_t>(*n);
        if (auto n = u("pageNumber")) s.sayfa = static_cast<std::uint32_t>(*n);
        // Page 2 of 3 has more, page 3 of 3 has not. Without pageCount the result is false.
        s.devami_var = s.sayfa_sayisi && s.sayfa < *s.sayfa_sayisi;
    }
    return s;
}

// Returns the XML of one invoice. A reply without a usable first record is reported as not found,
// while data that cannot be decoded counts as an unreadable reply.
EntegratorSonucu<std::string> ElpoIstemcisi::indir(const std::string& token, std::string_view ettn, FaturaYonu yon) {
    Json govde = {{"uuid", Json::array({std::string(ettn)})},
                  {"viewDocumentType", 1},
                  {"demandType", yon == FaturaYonu::Gelen ? 1 : 2},
                  {"downloadKind", 2}};
    if (ayar_.musteri_kimligi) govde["gibUserIdentifier"] = *ayar_.musteri_kimligi;
    auto g = istek_gonder(token, "/api/v1/EInvoice/download", govde);
    if (!g) return hata(std::move(g).hata());
    auto zarf = zarfi_oku(g->govde, false);
    if (!zarf) return hata(anlasilamadi("JSON okunamadı: " + zarf.hata()));
    if (auto b = basari_denetle(*zarf, g->durum); !b) return hata(std::move(b).hata());
    const auto bulunamadi = EntegratorHatasi::yap(HataTuru::Bulunamadi, "ETTN " + std::string(ettn));
    auto d = zarf->find("data");
    if (d == zarf->end() || !d->is_array() || d->empty()) return hata(bulunamadi);
    const Json& ilk = d->front();
    auto bv = ilk.find("documentData");
    if (bv == ilk.end() || !bv->is_object()) return hata(bulunamadi);
    auto veri = secimli_metin(*bv, "data");
    // An empty string passes this test, decodes to no bytes and is then reported as not found by
    // icerigi_coz.
    if (!veri) return hata(bulunamadi);
    auto bayt = icerik::base64_coz(*veri);
    if (!bayt) return hata(anlasilamadi("belge verisi base64 değil"));
    return icerik::icerigi_coz(std::move(*bayt));
}

}  // namespace tolva::eentegrator::elpo

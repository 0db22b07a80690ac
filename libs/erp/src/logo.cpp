/*
 * Sends a verified plan to Logo at most once as far as its replies can tell. fisi_gonder looks the
 * voucher up by its key, posts it if absent, and looks again before each retry, tracking whether
 * an earlier post may have been booked. Requests go through yetkili_deneme, which takes the bearer
 * token from the client's shared cache, and through the retry loop of http::denemeli_istek.
 * Failures come back as ErpHatasi, those of the post marked so that belirsiz() can judge them.
 */
#include "tolva/erp/logo.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tolva/erp/http.hpp"
#include "tolva/ortak/base64.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::erp::logo {

namespace {

using Json = nlohmann::json;

ErpHatasi cozulemedi(std::string m) { return ErpHatasi::yap(ErpHataTuru::YanitCozulemedi, std::move(m)); }

// Folds the result into the variant the retry loop reads; an error status is still a reply here,
// not an error.
http::DenemeSonucu tek_gonderim(const LogoIstemcisi& i, const http_istemci::Istek& istek) {
    auto r = http::istek_gonder(i.istemci, istek);
    if (!r) return std::move(r).hata();
    return std::move(r).deger();
}

// One bearer attempt: a 401 renews the token once and sends again.
http::DenemeSonucu yetkili_deneme(const LogoIstemcisi& i, const std::function<http_istemci::Istek(const std::string&)>& kur) {
    // A token failure goes back as ErpHatasi, which stops the outer loop: token_al has already
    // used its own attempts.
    auto token = token_getir(i);
    if (!token) return std::move(token).hata();
    auto s = tek_gonderim(i, kur(*token));
    const auto* y = std::get_if<http::ErpYaniti>(&s);
    if (!y || y->durum != 401) return s;
    // Emptied before the renewal, so that if token_al fails the refused token is not picked up
    // again by the next call.
    i.token->sakla(std::nullopt);
    auto yeni = token_al(i);
    if (!yeni) return std::move(yeni).hata();
    // A second 401 is handed on as the reply; there is no further renewal within this attempt.
    return tek_gonderim(i, kur(*yeni));
}

// `kur` is called anew for each send, because the token may have changed since the last one.
Sonuc<http::DenemeliYanit, ErpHatasi> yetkili_istek(const LogoIstemcisi& i, bool tekrar_guvenli,
                                                    const std::function<http_istemci::Istek(const std::string&)>& kur) {
    return http::denemeli_istek([&]() { return yetkili_deneme(i, kur); }, i.ayar, tekrar_guvenli, i.uyu);
}

}  // namespace

LogoFisBasligi fis_basligi_varsayilan() { return {}; }

Sonuc<LogoIstemcisi, ErpHatasi> istemci_kur(LogoKimligi k, const ErpAyari& ayar, eentegrator::Uyuyucu uyu) {
    auto i = http::istemci_kur(ayar.zaman_asimi);
    if (!i) return hata(std::move(i).hata());
    // Must be read before `k` is moved into the client below. The slashes go because adres_kur
    // joins base and path as they are.
    std::string taban = unicode::kirp(k.taban_url);
    while (!taban.empty() && taban.back() == '/') taban.pop_back();
    return LogoIstemcisi{std::move(i).deger(), std::move(taban), std::move(k), fis_basligi_varsayilan(), ayar, std::move(uyu)};
}

// A missing field, one that is not a string and one that is blank all give nullopt, so callers
// need no second test for an empty text.
std::optional<std::string> json_metin_alani(const Json& j, const char* ad) {
    if (!j.is_object()) return std::nullopt;
    auto it = j.find(ad);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    std::string k = unicode::kirp(it->get<std::string>());
    if (k.empty()) return std::nullopt;
    return k;
}

// The first name in the list with a non-blank string wins.
// {"Message":"Invalid","ModelState":{"a":["x","y"]}} gives "Invalid: x; y".
std::optional<std::string> hata_mesaji_cikar(std::string_view govde) {
    // With exceptions switched off, a body that is not JSON, such as an HTML error page, comes
    // back as discarded instead of throwing.
    auto j = Json::parse(govde, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    std::optional<std::string> mesaj;
    for (const char* ad : {"Message", "error_description", "error", "message"})
        if ((mesaj = json_metin_alani(j, ad))) break;
    std::vector<std::string> metinler;
    if (j.is_object())
        if (auto ms = j.find("ModelState"); ms != j.end() && ms->is_object())
            for (const auto& [ad, d] : ms->items()) {  // nlohmann keeps the keys in ascending order
                if (d.is_string()) metinler.push_back(d.get<std::string>());
                else if (d.is_array())
                    for (const auto& e : d)
                        if (e.is_string()) metinler.push_back(e.get<std::string>());
            }
    if (mesaj && !metinler.empty()) return fmt::format("{}: {}", *mesaj, fmt::join(metinler, "; "));
    if (!metinler.empty()) return fmt::format("{}", fmt::join(metinler, "; "));
    return mesaj;
}

// A 4xx with a readable message becomes ErpReddetti and carries that message; 429, statuses
// outside 4xx and replies without a message stay Http with the shortened raw text. `kod` is kept
// in both cases because belirsiz() decides by it.
ErpHatasi yanit_hatasi(std::uint16_t s, std::string_view t) {
    const auto m = hata_mesaji_cikar(t);
    if (s == 401 || s == 403) return ErpHatasi::yap(ErpHataTuru::Yetkisiz, m ? *m : http::metni_kirp(t));
    ErpHatasi h = ErpHatasi::yap(ErpHataTuru::Http, http::metni_kirp(t));
    h.kod = s;
    if (!m || s == 429 || s < 400 || s > 499) return h;
    h.tur = ErpHataTuru::ErpReddetti;
    h.metin = *m;
    return h;
}

// Takes the reference as a number or as text: 1234 and " 1234 " both give "1234".
std::optional<std::string> ic_referansi_oku(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    auto it = j.find("INTERNAL_REFERENCE");
    if (it == j.end()) return std::nullopt;
    if (it->is_number()) return it->dump();
    if (it->is_string()) {
        std::string k = unicode::kirp(it->get<std::string>());
        if (!k.empty()) return k;
    }
    return std::nullopt;
}

Sonuc<std::string, ErpHatasi> token_al(const LogoIstemcisi& i) {
    http_istemci::Istek istek;
    istek.yontem = "POST";
    istek.url = adres_kur(i.taban, "/token");
    istek.basliklar = {{"authorization", "Basic " + base64::kodla(i.kimlik.istemci_kimligi + ":" + i.kimlik.istemci_sirri)},
                       {"content-type", "application/x-www-form-urlencoded"}};
    // Each value is form-encoded, as a "&" or "=" in a password would otherwise split the body
    // into wrong fields.
    istek.govde = "grant_type=password&username=" + eentegrator::http::form_kodla(i.kimlik.kullanici) +
                  "&Firmno=" + eentegrator::http::form_kodla(i.kimlik.firma_no) + "&password=" + eentegrator::http::form_kodla(i.kimlik.sifre);
    // Marked as repeatable: asking for a token again books nothing, so timeouts are retried as
    // well.
    auto y = http::denemeli_istek([&]() { return tek_gonderim(i, istek); }, i.ayar, true, i.uyu);
    if (!y) return hata(std::move(y).hata());
    const auto s = y->yanit.durum;
    const auto& t = y->yanit.govde;
    if (s < 200 || s > 299) {
        // 400 counts as a refusal of the credentials here, unlike in yanit_hatasi, because OAuth
        // token endpoints answer a wrong password with 400.
        if (s == 400 || s == 401 || s == 403) {
            auto m = hata_mesaji_cikar(t);
            return hata(ErpHatasi::yap(ErpHataTuru::Yetkisiz, m ? *m : http::metni_kirp(t)));
        }
        ErpHatasi h = ErpHatasi::yap(ErpHataTuru::Http, http::metni_kirp(t));
        h.kod = s;
        return hata(std::move(h));
    }
    auto j = json::gevsek_oku(t);
    if (!j) return hata(cozulemedi("token yanıtı json değil: " + j.hata()));
    auto token = json_metin_alani(*j, "access_token");
    if (!token) return hata(cozulemedi("token yanıtında access_token yok"));
    // Stored through the shared_ptr, which lets a const client renew its token.
    i.token->sakla(*token);
    return *token;
}

// The cache knows no expiry: an old token is handed out until a 401 makes yetkili_deneme replace
// it.
Sonuc<std::string, ErpHatasi> token_getir(const LogoIstemcisi& i) {
    if (auto t = i.token->oku()) return *t;
    return token_al(i);
}

// A debit of 1250 kuruş becomes SIGN 0, DEBIT 12.5, CREDIT 0; a credit has SIGN 1 and the amount
// on the other side. DOC_NUMBER must carry `anahtar`, the value kayitli_fis searches for: with
// anything else there, a booked voucher would not be found and would be posted again.
Json fis_govdesi(const DogrulanmisPlan& p, const LogoFisBasligi& b) {
    const std::string tarih = tarihi_noktali_yaz(p.tarih);
    Json satirlar = Json::array();
    for (const auto& l : p.satirlar) {
        const bool borc = l.yon == Yon::Borc;
        satirlar.push_back({{"GL_CODE", l.hesap},
                            {"DATE", tarih},
                            {"SIGN", borc ? 0 : 1},
                            {"DEBIT", borc ? tutari_json_yap(l.tutar) : Json(0)},
                            {"CREDIT", borc ? Json(0) : tutari_json_yap(l.tutar)},
                            {"DESCRIPTION", l.aciklama}});
    }
    return {{"TYPE", b.tur},
            {"NUMBER", b.numara},
            {"DATE", tarih},
            {"DOC_NUMBER", p.anahtar},
            {"NOTES1", p.baslik},
            {"TRANSACTIONS", {{"items", satirlar}}}};
}

namespace {

// The look-up by DOC_NUMBER: none when the ERP holds no such voucher, else the voucher's
// reference (itself optional).
Sonuc<std::optional<std::optional<std::string>>, ErpHatasi> kayitli_fis(const LogoIstemcisi& i, const std::string& kaynak,
                                                                       const std::string& anahtar) {
    // A read may be repeated after any transport failure, hence `true`. The key stands between
    // quotes in the filter, so it must have passed the alphanumeric check of fisi_gonder.
    auto sorgu = yetkili_istek(i, true, [&](const std::string& token) {
        http_istemci::Istek r = http_istemci::Istek::al(
            kaynak + "?q=" + eentegrator::http::form_kodla("DOC_NUMBER eq '" + anahtar + "'") + "&limit=1");
        r.basliklar = {{"authorization", "Bearer " + token}};
        return r;
    });
    if (!sorgu) return hata(std::move(sorgu).hata());
    const auto& sy = sorgu->yanit;
    if (sy.durum < 200 || sy.durum > 299) return hata(yanit_hatasi(sy.durum, sy.govde));
    auto sj = json::gevsek_oku(sy.govde);
    if (!sj) return hata(cozulemedi("sorgu yanıtı json değil: " + sj.hata()));
    const Json* ogeler = nullptr;
    if (sj->is_object())
        if (auto it = sj->find("items"); it != sj->end() && it->is_array()) ogeler = &*it;
    // A reply without the array is an error and not "not found", since the caller would answer
    // "not found" with a post.
    if (!ogeler) return hata(cozulemedi("sorgu yanıtında items dizisi yok"));
    if (ogeler->empty()) return std::optional<std::optional<std::string>>();
    // The outer optional says that the voucher exists; the inner one stays empty when the item has
    // no usable reference.
    return std::optional<std::optional<std::string>>(ic_referansi_oku(ogeler->front()));
}

}  // namespace

Sonuc<LogoSonucu, ErpHatasi> fisi_gonder(const LogoIstemcisi& i, const DogrulanmisPlan& p) {
    // 1 to 32 letters or digits; a quote in the key would end the filter text early.
    // plani_dogrula's 16 hex digits fit.
    bool gecerli = !p.anahtar.empty() && p.anahtar.size() <= 32;
    for (unsigned char c : p.anahtar) gecerli = gecerli && std::isalnum(c);
    if (!gecerli) return hata(ErpHatasi::yap(ErpHataTuru::AnahtarGecersiz, p.anahtar));

    const std::string kaynak = adres_kur(i.taban, "/GLSlips");
    auto sorgu = kayitli_fis(i, kaynak, p.anahtar);
    if (!sorgu) return hata(std::move(sorgu).hata());
    if (*sorgu) return LogoSonucu{true, std::move(**sorgu), 0};

    // A 429 or 503 may follow a post the ERP booked: every retry looks the voucher up first, and
    // a look-up that finds nothing settles the posts before it.
    const Json govde = fis_govdesi(p, i.baslik);
    std::uint32_t gonderim = 0;
    bool acik = false;  // a post may have been booked and no look-up has said otherwise since
    std::optional<LogoSonucu> bulunan;
    // Passes `false` for repeatable, so a timeout of the post ends the loop. Example with two
    // attempts: the first gets a 429 and sets `acik`; the look-up finds nothing and clears it; the
    // second cannot connect and leaves it false. The error is then certain, and the voucher may be
    // sent again.
    auto kayit = http::denemeli_istek(
        [&]() -> http::DenemeSonucu {
            if (gonderim > 0) {
                auto yine = kayitli_fis(i, kaynak, p.anahtar);
                // With no post in doubt, the look-up's own error goes out unchanged. Otherwise it
                // is wrapped as SorguBasarisiz, and `acik`, still true, marks it as uncertain.
                if (!yine && !acik) return std::move(yine).hata();
                if (!yine) return ErpHatasi::yap(ErpHataTuru::SorguBasarisiz, gonderim_hatasi_metni(yine.hata()));
                if (*yine) {
                    // An earlier post did get booked. The result travels out through `bulunan`,
                    // since the loop can carry no success of this kind, and holds the number of
                    // posts tried so far.
                    bulunan = LogoSonucu{true, std::move(**yine), gonderim};
                    return ErpHatasi::yap(ErpHataTuru::YanitCozulemedi, "fiş sorguda bulundu");  // ends the retries
                }
                acik = false;
            }
            ++gonderim;
            auto s = yetkili_deneme(i, [&](const std::string& token) {
                auto r = http_istemci::Istek::json_gonder(kaynak, govde);
                r.basliklar.emplace_back("authorization", "Bearer " + token);
                return r;
            });
            // An error here is a token that could not be had: no post of this attempt was booked.
            if (const auto* e = std::get_if<http::IletimHatasi>(&s)) acik = e->sinif != http::IletimSinifi::Kurulamadi;
            else if (std::holds_alternative<http::ErpYaniti>(s)) acik = true;
            return s;
        },
        i.ayar, false, i.uyu);
    // Must precede the error test: the error returned along with `bulunan` exists just to leave
    // the loop.
    if (bulunan) return std::move(*bulunan);
    // `acik` decides the mark: a post that timed out is uncertain, a token that could not be had
    // is not.
    if (!kayit) return hata(gonderimden_sonra(std::move(kayit).hata(), acik));
    const auto& ky = kayit->yanit;
    if (belirsiz_durum_mu(ky.durum))
        return hata(gonderimden_sonra(belirsiz_yanit_hatasi(ky.durum, http::metni_kirp(ky.govde))));
    // The uncertain statuses are gone by now. A 400 is a certain refusal, while a 302 still counts
    // as uncertain through its `kod`.
    if (ky.durum < 200 || ky.durum > 299) return hata(gonderimden_sonra(yanit_hatasi(ky.durum, ky.govde)));
    auto kj = json::gevsek_oku(ky.govde);
    // From here on the ERP has answered 2xx, so the voucher may be booked even though no reference
    // can be read; that is reported as an error and not as a success without a reference.
    if (!kj) return hata(gonderimden_sonra(cozulemedi("kayıt yanıtı json değil: " + kj.hata())));
    auto ref = ic_referansi_oku(*kj);
    if (!ref) return hata(gonderimden_sonra(cozulemedi("kayıt yanıtında INTERNAL_REFERENCE yok")));
    return LogoSonucu{false, std::move(ref), kayit->deneme_sayisi};
}

}  // namespace tolva::erp::logo

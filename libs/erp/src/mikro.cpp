/*
 * Turns a validated plan into the JSON body of one Mikro voucher, posts it and reads the reply
 * into a voucher reference or a classified error. fisi_gonder drives the path: fis_govdesi checks
 * the credentials and builds the body, a retry helper sends it, and yaniti_oku judges the rows
 * that zarfi_oku and satir_oku have brought into one form. Errors from before the request are
 * returned as they are, while later ones pass through gonderimden_sonra, because the voucher may
 * by then be booked. The client holds credentials, constants and settings, and nothing carries
 * over from one send to the next.
 */
#include "tolva/erp/mikro.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tolva/erp/http.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/ozet.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::erp::mikro {

namespace {

using Json = nlohmann::json;

// The optionals keep an absent or null member apart from a real value, which yaniti_oku needs to
// refuse a row without any verdict. veri stays raw JSON because a reference may be a number or a
// string.
struct Satir {
    std::optional<std::uint64_t> durum;
    Json veri;
    std::optional<std::string> hata_mesaji;
    std::optional<bool> hatali;
};

// A row as an object or as the list of its four values; a known member of another type fails.
std::optional<Satir> satir_oku(const Json& j) {
    Json durum, veri, mesaj, hatali;
    if (j.is_object()) {
        // A missing member becomes null, so it takes the same path below as an explicit null.
        auto al = [&](const char* ad) { auto it = j.find(ad); return it == j.end() ? Json() : *it; };
        durum = al("StatusCode"), veri = al("Data"), mesaj = al("ErrorMessage"), hatali = al("IsError");
    } else if (j.is_array() && j.size() == 4) {
        durum = j[0], veri = j[1], mesaj = j[2], hatali = j[3];
    } else {
        return std::nullopt;
    }
    Satir s;
    if (!durum.is_null()) {
        // A negative or fractional status such as -1 makes the whole row unreadable instead of
        // being converted.
        if (!durum.is_number_unsigned()) return std::nullopt;
        s.durum = durum.get<std::uint64_t>();
    }
    s.veri = veri;
    if (!mesaj.is_null()) {
        if (!mesaj.is_string()) return std::nullopt;
        s.hata_mesaji = mesaj.get<std::string>();
    }
    if (!hatali.is_null()) {
        if (!hatali.is_boolean()) return std::nullopt;
        s.hatali = hatali.get<bool>();
    }
    return s;
}

// None: the reply is unreadable or has no rows.
std::optional<std::vector<Satir>> zarfi_oku(std::string_view govde) {
    auto j = json::kati_oku(govde);
    if (!j) return std::nullopt;
    // Stays null when the object has no "result", and the array check below then refuses the
    // reply.
    Json sonuc;
    if (j->is_object()) {
        auto it = j->find("result");
        if (it != j->end()) sonuc = *it;
    } else if (j->is_array() && j->size() == 1) {
        // The envelope may also be a list of one value: [[[200,7,null,false]]] holds a single row.
        sonuc = (*j)[0];
    } else {
        return std::nullopt;
    }
    if (!sonuc.is_array()) return std::nullopt;
    std::vector<Satir> satirlar;
    for (const auto& r : sonuc) {
        auto s = satir_oku(r);
        // One bad row refuses the whole reply; skipping it would falsify the counts that tell full
        // from partial failure.
        if (!s) return std::nullopt;
        satirlar.push_back(std::move(*s));
    }
    if (satirlar.empty()) return std::nullopt;
    return satirlar;
}

// Either sign is enough: IsError true fails a row with status 200, and status 500 fails one with
// IsError false. A row with neither passes here, so yaniti_oku must refuse it first.
bool basarisiz(const Satir& s) { return (s.hatali && *s.hatali) || (s.durum && (*s.durum < 200 || *s.durum > 299)); }

std::string satir_hata_mesaji(const Satir& s) {
    if (s.hata_mesaji) {
        std::string m = unicode::kirp(*s.hata_mesaji);
        if (!m.empty()) return m;
    }
    return "erp hata mesajı vermedi";
}

// Writes a number when no digit can be lost: "320" becomes 320, while "0770" and "770.08.001" stay
// text. Fifteen digits fit a long long, so stoll cannot throw, and stay exact in a double.
Json hesap_kodu_json(const std::string& kod) {
    bool sayi = !kod.empty() && kod.size() <= 15 && kod[0] != '0';
    for (char c : kod) sayi = sayi && c >= '0' && c <= '9';
    if (sayi) return std::stoll(kod);
    return kod;
}

}  // namespace

Sonuc<void, ErpHatasi> kimligi_denetle(const MikroKimligi& k) {
    for (auto [ad, deger] : {std::pair{"calisma_yili", &k.calisma_yili}, {"firma_kodu", &k.firma_kodu},
                             {"kullanici_kodu", &k.kullanici_kodu}})
        if (unicode::kirp(*deger).empty()) return hata(ErpHatasi::yap(ErpHataTuru::KimlikAlaniEksik, ad));
    // Tested without trimming, since blanks are part of a password and enter the hash as given.
    if (k.sifre.empty()) return hata(ErpHatasi::yap(ErpHataTuru::KimlikAlaniEksik, "sifre"));
    return {};
}

Sonuc<Json, ErpHatasi> fis_govdesi(const DogrulanmisPlan& p, const MikroKimligi& k, const MikroSabitleri& s,
                                   std::string_view sifre_tarihi) {
    if (auto d = kimligi_denetle(k); !d) return hata(std::move(d).hata());
    const std::string yil = unicode::kirp(k.calisma_yili);
    // Compared as text after trimming, so " 2024 " matches 2024 and a year that is no number
    // simply differs, with no parse error to handle.
    if (std::to_string(p.tarih.yil) != yil) {
        ErpHatasi h = ErpHatasi::yap(ErpHataTuru::CalismaYiliUyusmuyor, k.calisma_yili);
        h.a = p.tarih.yil;
        return hata(std::move(h));
    }
    const std::string tarih = tarihi_noktali_yaz(p.tarih);
    Json satirlar = Json::array();
    for (const auto& l : p.satirlar) {
        // The sign carries the side: a debit of 10050 kuruş is written as 100.5, the same credit
        // as -100.5.
        const std::int64_t isaretli = l.yon == Yon::Borc ? l.tutar : -l.tutar;
        // A blank line description falls back to the voucher title.
        satirlar.push_back({{"fis_aciklama1", unicode::kirp(l.aciklama).empty() ? p.baslik : l.aciklama},
                            {"fis_firmano", s.firma_no},
                            {"fis_fmahsup_tipi", s.fmahsup_tipi},
                            {"fis_hesap_kod", hesap_kodu_json(l.hesap)},
                            {"fis_katagori", 0},
                            {"fis_kurfarkifl", 0},
                            {"fis_meblag0", tutari_json_yap(isaretli)},
                            {"fis_sorumluluk_kodu", ""},
                            {"fis_subeno", s.sube_no},
                            {"fis_tarih", tarih},
                            {"fis_tic_belgeno", ""},
                            {"fis_tic_belgetarihi", tarih},
                            {"fis_ticari_evraktip", 0},
                            {"fis_ticari_tip", 0},
                            {"fis_tur", s.tur},
                            {"user_tablo", Json::array()}});
    }
    // The password goes out as the MD5 of date, one space and password, for example "2024-03-05
    // s3cr". All lines belong to one entry of evraklar.
    return Json{{"Mikro",
                 {{"ApiKey", k.api_anahtari},
                  {"CalismaYili", yil},
                  {"FirmaKodu", unicode::kirp(k.firma_kodu)},
                  {"KullaniciKodu", unicode::kirp(k.kullanici_kodu)},
                  {"Sifre", ozet::md5_onaltilik(std::string(sifre_tarihi) + " " + k.sifre)},
                  {"evraklar", Json::array({{{"satirlar", satirlar}}})}}}};
}

Sonuc<MikroIstemcisi, ErpHatasi> istemci_kur(MikroKimligi k, MikroSabitleri s, const ErpAyari& ayar,
                                             eentegrator::Uyuyucu uyu) {
    auto i = http::istemci_kur(ayar.zaman_asimi);
    if (!i) return hata(std::move(i).hata());
    // Taken before k is moved into the client below. Trailing slashes go because the path given to
    // adres_kur starts with one.
    std::string taban = unicode::kirp(k.taban_url);
    while (!taban.empty() && taban.back() == '/') taban.pop_back();
    return MikroIstemcisi{std::move(i).deger(), std::move(taban), std::move(k), s, ayar, std::move(uyu)};
}

// Judges by HTTP status alone, for replies without readable rows: {"result":[]} with 500 is an
// Http error, with 200 an unreadable reply.
ErpHatasi yanit_hatasi(std::uint16_t durum, std::string_view govde) {
    const std::string kirpik = http::metni_kirp(govde);
    if (durum == 401 || durum == 403) return ErpHatasi::yap(ErpHataTuru::Yetkisiz, kirpik);
    if (durum < 200 || durum > 299) {
        ErpHatasi h = ErpHatasi::yap(ErpHataTuru::Http, kirpik);
        h.kod = durum;
        return h;
    }
    return ErpHatasi::yap(ErpHataTuru::YanitCozulemedi, "beklenen result dizisi yok: " + kirpik);
}

// The rows are judged before the HTTP status, so the ERP's own messages survive a failing status.
// Success without a value means that no row carried a reference.
Sonuc<std::optional<std::string>, ErpHatasi> yaniti_oku(std::uint16_t durum, std::string_view govde) {
    auto satirlar = zarfi_oku(govde);
    if (!satirlar) return hata(yanit_hatasi(durum, govde));
    // Points into satirlar, which must not change while these are in use.
    std::vector<const Satir*> hatalilar;
    for (const auto& s : *satirlar) {
        if (!s.durum && !s.hatali)
            return hata(ErpHatasi::yap(ErpHataTuru::YanitCozulemedi, "result satırında StatusCode/IsError yok"));
        if (basarisiz(s)) hatalilar.push_back(&s);
    }
    std::vector<std::string> mesajlar;
    for (const auto* s : hatalilar) mesajlar.push_back(satir_hata_mesaji(*s));
    if (!hatalilar.empty() && hatalilar.size() == satirlar->size()) {
        // The first failed row gives the code; without a StatusCode there, the HTTP status stands
        // in, so {"IsError":true} under 200 reports 200.
        const std::uint64_t kod = hatalilar.front()->durum.value_or(durum);
        if (kod == 401 || kod == 403) return hata(ErpHatasi::yap(ErpHataTuru::Yetkisiz, mesajlar.front()));
        ErpHatasi h = ErpHatasi::yap(ErpHataTuru::ErpReddetti, fmt::format("{}", fmt::join(mesajlar, "; ")));
        h.kod = kod;
        return hata(std::move(h));
    }
    if (!hatalilar.empty()) {
        ErpHatasi h = ErpHatasi::yap(ErpHataTuru::KismiBasarisizlik);
        // a counts the rows that succeeded: with three rows and one failure it is 2, beside one
        // message.
        h.a = static_cast<std::int64_t>(satirlar->size() - hatalilar.size());
        h.metinler = std::move(mesajlar);
        return hata(std::move(h));
    }
    if (durum < 200 || durum > 299) {
        ErpHatasi h = ErpHatasi::yap(ErpHataTuru::Http, "gövde başarılı, http durumu başarısız");
        h.kod = durum;
        return hata(std::move(h));
    }
    for (const auto& s : *satirlar) {
        if (s.veri.is_number()) return std::optional<std::string>(s.veri.dump());
        // A string of blanks counts as a value here; fisi_gonder trims and refuses it.
        if (s.veri.is_string() && !s.veri.get<std::string>().empty()) return std::optional<std::string>(s.veri.get<std::string>());
    }
    return std::optional<std::string>();
}

Sonuc<MikroSonucu, ErpHatasi> fisi_gonder(const MikroIstemcisi& i, const DogrulanmisPlan& p, std::string_view sifre_tarihi) {
    auto govde = fis_govdesi(p, i.kimlik, i.sabitler, sifre_tarihi);
    if (!govde) return hata(std::move(govde).hata());
    // Built once, so each attempt sends the same bytes and the same password hash.
    const auto istek = http_istemci::Istek::json_gonder(adres_kur(i.taban, "/Api/apiMethods/MuhasebeFisKaydetV2"), *govde);
    // Mikro has no look-up: once one attempt has left, nothing can show that it was not booked.
    bool gitti = false;
    auto y = http::denemeli_istek(
        [&]() -> http::DenemeSonucu {
            auto r = http::istek_gonder(i.istemci, istek);
            if (!r) {
                // Once true it must stay true: after a 429, a second attempt that cannot connect
                // does not undo the first one.
                gitti = gitti || r.hata().sinif != http::IletimSinifi::Kurulamadi;
                return std::move(r).hata();
            }
            gitti = true;
            return std::move(r).deger();
        },
        i.ayar, false, i.uyu, /*durum_503_yinelenir=*/false);
    if (!y) return hata(gonderimden_sonra(std::move(y).hata(), gitti));
    // Checked before the body is read, so that no readable body can turn an uncertain status into
    // a clear success or refusal.
    if (belirsiz_durum_mu(y->yanit.durum))
        return hata(gonderimden_sonra(belirsiz_yanit_hatasi(y->yanit.durum, http::metni_kirp(y->yanit.govde))));
    auto ref = yaniti_oku(y->yanit.durum, y->yanit.govde);
    if (!ref) return hata(gonderimden_sonra(std::move(ref).hata()));
    // The voucher may exist although nothing names it, so this too is marked as an error after
    // sending.
    if (!*ref || unicode::kirp(**ref).empty())
        return hata(gonderimden_sonra(
            ErpHatasi::yap(ErpHataTuru::YanitCozulemedi, "kayıt yanıtında fiş referansı (Data) yok")));
    return MikroSonucu{std::move(*ref), y->deneme_sayisi};
}

}  // namespace tolva::erp::mikro

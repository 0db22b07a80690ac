/*
 * Keeps the buying rates that the office types in: answers them as JSON, applies a batch of
 * changes, and confirms bookings made at one of them. A change is decoded into plain text, each
 * rate entry is checked and normalised into a row, and the rows are then written in one
 * transaction. Rates are integers of millionths, and one function turns them into text for the
 * JSON, for the source text of a booking and for the later confirmation. That confirmation
 * compares texts, so the formats must change together. The endpoints take the store lock and hold
 * it until the answer is built; the functions that receive a connection take no lock.
 */
#include "muhasebe/kur_cetveli.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "cerceve/durum.hpp"
#include "cerceve/kilit_al.hpp"
#include "db/belge_sorgu.hpp"
#include "db/db.hpp"
#include "kimlik/koruma.hpp"
#include "tolva/domain/fis_yapisi.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::kur_cetveli {

namespace {

using ajan::Yanit;
using Json = nlohmann::json;
using db::DbSonuc;

constexpr std::size_t kKaynakEnCok = 120;

// An entry as typed, before any check. An absent `kaynak` becomes empty here and is refused later
// by `satir_kur`, so it fails as a bad value and not as a missing field.
struct KurGirdisi {
    std::string tarih;
    std::string para_birimi;
    std::string alis_kuru;
    std::string kaynak;
};

// A key to delete. It does not pass through `satir_kur`; `cetvele_yaz` just trims it and
// upper-cases the currency.
struct KurSilGirdisi {
    std::string tarih;
    std::string para_birimi;
};

struct KurCetveliGirdisi {
    std::vector<KurGirdisi> kurlar;
    std::vector<KurSilGirdisi> sil;
};

// The list member `ad` (absent: empty), each element read by `oge`; decoder messages name the
// element ("kurlar[1]: missing field `tarih`").
template <class T, class Oku>
Sonuc<std::vector<T>, std::string> liste_oku(const Json& govde, const char* ad, Oku oge) {
    std::vector<T> liste;
    const auto it = govde.find(ad);
    // Either list may be left out, so the body {} is valid: it changes nothing and is answered
    // with the table. A member that is present but null is not an array and is refused below.
    if (it == govde.end()) return liste;
    if (!it->is_array()) return hata(fmt::format("{}: {}", ad, tolva::json::tur_hatasi(*it, "a sequence")));
    for (std::size_t i = 0; i < it->size(); ++i) {
        auto o = oge((*it)[i]);
        if (!o) return hata(fmt::format("{}[{}]: {}", ad, i, o.hata()));
        liste.push_back(std::move(o).deger());
    }
    return liste;
}

Sonuc<KurCetveliGirdisi, std::string> girdi_oku(const Json& govde) {
    if (!govde.is_object()) return hata(tolva::json::tur_hatasi(govde, "struct KurCetveliGirdisi"));
    KurCetveliGirdisi g;
    // `kurlar` is decoded before `sil`, so when both are malformed the message is about `kurlar`.
    // Within an entry the first bad field ends the decoding.
    auto kurlar = liste_oku<KurGirdisi>(govde, "kurlar", [](const Json& o) -> Sonuc<KurGirdisi, std::string> {
        auto tarih = tolva::json::metin_alani(o, "tarih");
        if (!tarih) return hata(tarih.hata());
        auto para = tolva::json::metin_alani(o, "para_birimi");
        if (!para) return hata(para.hata());
        auto kur = tolva::json::metin_alani(o, "alis_kuru");
        if (!kur) return hata(kur.hata());
        auto kaynak = tolva::json::secimli_metin(o, "kaynak");
        if (!kaynak) return hata(kaynak.hata());
        return KurGirdisi{*tarih, *para, *kur, kaynak->value_or("")};
    });
    if (!kurlar) return hata(kurlar.hata());
    g.kurlar = std::move(kurlar).deger();
    auto sil = liste_oku<KurSilGirdisi>(govde, "sil", [](const Json& o) -> Sonuc<KurSilGirdisi, std::string> {
        auto tarih = tolva::json::metin_alani(o, "tarih");
        if (!tarih) return hata(tarih.hata());
        auto para = tolva::json::metin_alani(o, "para_birimi");
        if (!para) return hata(para.hata());
        return KurSilGirdisi{*tarih, *para};
    });
    if (!sil) return hata(sil.hata());
    g.sil = std::move(sil).deger();
    return g;
}

// The row to store, or the Turkish message for the first check the entry fails.
Sonuc<KurSatiri, std::string> satir_kur(const KurGirdisi& g) {
    const auto tarih = domain::fis_yapisi::tarih_ayristir(g.tarih);
    if (!tarih) return hata(fmt::format("tarih YYYY-AA-GG olmalı: '{}'", g.tarih));
    // The stored code comes from the parsed currency and not from the typed text, because it is
    // half of the key on which the upsert finds an existing row.
    const auto cins = domain::doviz::doviz_cinsi_ayristir(g.para_birimi);
    if (!cins) return hata(fmt::format("para birimi geçersiz '{}': {}", g.para_birimi, cins.hata().metin()));
    const auto kur = domain::doviz::kur_ayristir(g.alis_kuru);
    if (!kur) return hata(fmt::format("alış kuru geçersiz: '{}'", g.alis_kuru));
    // Trimming comes before both checks: a source of blanks counts as empty, and surrounding
    // blanks do not use up the length limit.
    std::string kaynak = unicode::kirp(g.kaynak);
    if (kaynak.empty()) return hata(std::string("kaynak boş olamaz (kuru nereden aldığınızı yazın)"));
    if (unicode::karakter_sayisi(kaynak) > kKaynakEnCok)
        return hata(fmt::format("kaynak en fazla {} karakter olmalı", kKaynakEnCok));
    // Zero padding gives each day one spelling, as the key needs, and makes text order equal date
    // order: year 2024, month 3, day 5 is stored as "2024-03-05".
    return KurSatiri{fmt::format("{:04}-{:02}-{:02}", tarih->yil, tarih->ay, tarih->gun),
                     domain::doviz::doviz_kodu(*cins), *kur, std::move(kaynak)};
}

DbSonuc cetvele_yaz(db::Baglanti& b, const std::vector<KurSatiri>& satirlar, const std::vector<KurSilGirdisi>& sil) {
    // One transaction: a failing statement leaves the table as it was before the request.
    std::optional<db::Islem> islem;
    // If the caller already has a transaction open, the statements join it and `islem` stays
    // empty; committing is then left to the caller.
    if (!b.islem_icinde()) {
        auto baslat = db::Islem::baslat(b);
        if (!baslat) return hata(std::move(baslat).hata());
        islem.emplace(std::move(*baslat));
    }
    if (!satirlar.empty()) {
        // The conflict target makes date and currency the key. Rate and source are replaced
        // together, so a source never stays beside a rate it does not belong to. If a request
        // repeats a key, its last entry wins.
        auto k = b.hazirla(
            "insert into kur_cetveli (tarih, para_birimi, alis_mikro, kaynak) values (?1, ?2, ?3, ?4) "
            "on conflict(tarih, para_birimi) do update set alis_mikro = excluded.alis_mikro, kaynak = excluded.kaynak");
        if (!k) return hata(std::move(k).hata());
        for (const auto& s : satirlar) {
            // One prepared statement serves every row, so it is reset before the next values are
            // bound.
            k->sifirla();
            k->bagla(1, s.tarih).bagla(2, s.para_birimi).bagla(3, s.alis_mikro).bagla(4, s.kaynak);
            if (auto r = k->calistir(); !r) return r;
        }
    }
    // Deletions run after the upserts, so a key that appears in both lists ends up deleted. A key
    // that matches no row is no error.
    if (!sil.empty()) {
        auto k = b.hazirla("delete from kur_cetveli where tarih = ?1 and para_birimi = ?2");
        if (!k) return hata(std::move(k).hata());
        for (const auto& s : sil) {
            k->sifirla();
            k->bagla(1, unicode::kirp(s.tarih)).bagla(2, unicode::buyuk(unicode::kirp(s.para_birimi)));
            if (auto r = k->calistir(); !r) return r;
        }
    }
    // The commit's own result is returned, so a failing commit is reported like a failing
    // statement.
    return islem ? islem->bitir() : DbSonuc(Tamam{});
}

}  // namespace

std::string kur_yazi(domain::Kur kur) {
    // Printed from the magnitude so that a (never stored) negative rate still reads sensibly.
    const bool eksi = kur < 0;
    // Negating in unsigned arithmetic avoids the signed overflow that -kur would cause for the
    // smallest value.
    const auto mutlak = eksi ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(kur)
                             : static_cast<std::uint64_t>(kur);
    // The padding carries the value: 1050000 leaves a remainder of 50000, which must print as
    // "1.050000"; unpadded it would read as 1.5.
    return fmt::format("{}{}.{:06}", eksi ? "-" : "", mutlak / 1'000'000, mutlak % 1'000'000);
}

// `kur_onayi` takes this text apart at its spaces and repeats the prefix as `kOnek`, so the
// wording, the field order and a code without spaces are all relied on there.
std::string tablo_kaynagi(std::string_view kod, const domain::Tarih& gun, domain::Kur kur) {
    return fmt::format("kur cetvelinden {} {} {}", kod, domain::fis_yapisi::tarih_yazi(gun), kur_yazi(kur));
}

std::optional<Sonuc<std::string, std::string>> kur_onayi(db::Baglanti& b, std::string_view belge_id) {
    constexpr std::string_view kOnayGerekir = " · onay gerekir";
    constexpr std::string_view kOnek = "kur cetvelinden ";
    auto ozet = db::belge_ozeti_oku(b, belge_id);
    // No value means that the document is no such booking; a summary that is missing or cannot be
    // read counts the same. A contained error means that it is one, but must be refused.
    if (!ozet || !*ozet || !(**ozet).ends_with(kOnayGerekir)) return std::nullopt;
    // The views from here on point into `ozet`, which has to outlive them.
    std::string_view kalan = std::string_view(**ozet).substr(0, (**ozet).size() - kOnayGerekir.size());
    constexpr std::string_view kAyrac = " · ";
    // The source is the last part before the suffix. "X · kur cetvelinden USD 05.03.2024
    // 38.500000" is cut at the last separator, leaving the text from "kur cetvelinden" on.
    const auto ayrac = kalan.rfind(kAyrac);
    const std::string_view kaynak = ayrac == std::string_view::npos ? kalan : kalan.substr(ayrac + kAyrac.size());
    if (!kaynak.starts_with(kOnek)) return std::nullopt;
    // "{code} {GG.AA.YYYY} {rate}"
    std::string_view parca = kaynak.substr(kOnek.size());
    const auto b1 = parca.find(' ');
    // A missing first space is carried over into `b2`, so one check covers both. In "USD
    // 05.03.2024 38.500000" the spaces are at 3 and 14.
    const auto b2 = b1 == std::string_view::npos ? b1 : parca.find(' ', b1 + 1);
    if (b2 == std::string_view::npos) return std::nullopt;
    const std::string_view kod = parca.substr(0, b1), gun_metni = parca.substr(b1 + 1, b2 - b1 - 1),
                           kur_metni = parca.substr(b2 + 1);
    for (const auto& s : cetveli_oku(b)) {
        // The stored date is printed in the summary's form before comparing; a row whose date does
        // not parse cannot match.
        const auto gun = domain::fis_yapisi::tarih_ayristir(s.tarih);
        if (s.para_birimi != kod || !gun || domain::fis_yapisi::tarih_yazi(*gun) != gun_metni) continue;
        // Date and currency are unique, so once the rate differs no later row can match, and the
        // search ends in the refusal.
        if (kur_yazi(s.alis_mikro) != kur_metni) break;
        return Sonuc<std::string, std::string>(fmt::format("{} · kaynak: {}", kaynak, s.kaynak));
    }
    // An empty list ends here too, and `cetveli_oku` also gives one when its statement cannot
    // start.
    return Sonuc<std::string, std::string>(
        hata(fmt::format("kur cetvelinde {} {} için {} kuru artık yok; belgeyi 'Kontrol gerekenleri yeniden oku' ile "
                         "yeniden okuyun",
                         kod, gun_metni, kur_metni)));
}

std::vector<KurSatiri> cetveli_oku(db::Baglanti& b) {
    std::vector<KurSatiri> satirlar;
    auto k = b.hazirla("select tarih, para_birimi, alis_mikro, kaynak from kur_cetveli order by tarih, para_birimi");
    if (!k) return satirlar;
    (void)k->her_satir<std::string, std::string, std::int64_t, std::string>(
        [&](auto&&... s) { satirlar.push_back({std::move(s)...}); });
    return satirlar;
}

// Rates go out as text, so the six decimals reach the console exactly and not as floating-point
// numbers.
nlohmann::json cetvel_json(db::Baglanti& b) {
    Json kurlar = Json::array();
    for (const auto& s : cetveli_oku(b))
        kurlar.push_back({{"alis_kuru", kur_yazi(s.alis_mikro)},
                          {"kaynak", s.kaynak},
                          {"para_birimi", s.para_birimi},
                          {"tarih", s.tarih}});
    return Json{{"kurlar", std::move(kurlar)}};
}

Yanit cetvel_ucu(ajan::AjanDurumu& durum, const ajan::Istek&) {
    auto baglanti = ajan::kilit_al(*durum.db);
    if (!baglanti) return std::move(baglanti).hata();
    return Yanit::json(200, cetvel_json(**baglanti));
}

Yanit cetvel_guncelle_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek) {
    auto govde = ajan::json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto girdi = girdi_oku(*govde);
    if (!girdi) return ajan::govde_tur_hatasi(girdi.hata());

    // The guard runs after decoding, so a malformed body gets its decode error whoever sends it,
    // but before the lock, so a refused caller neither waits for the store nor touches it.
    if (auto izin = koruma::entegrasyon_yerel_denetle(istek); !izin) return std::move(izin).hata();

    auto baglanti = ajan::kilit_al(*durum.db);
    if (!baglanti) return std::move(baglanti).hata();

    std::vector<KurSatiri> satirlar;
    satirlar.reserve(girdi->kurlar.size());
    // The whole list is converted before the first write, so an error in the last entry still
    // leaves the table untouched.
    for (const auto& g : girdi->kurlar) {
        auto s = satir_kur(g);
        if (!s) return ajan::hata_yaniti(400, s.hata());
        satirlar.push_back(std::move(s).deger());
    }
    if (auto yaz = cetvele_yaz(**baglanti, satirlar, girdi->sil); !yaz) return ajan::hata_yaniti(400, yaz.hata());
    // Read again under the same lock, so the answer shows the normalised rows exactly as this
    // request left them.
    return Yanit::json(200, cetvel_json(**baglanti));
}

}  // namespace tolva::kur_cetveli

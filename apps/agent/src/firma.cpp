/*
 * Keeps the list of firms and a time-limited lock for each firm, and answers the requests on both.
 * The database half works on a connection passed in by the caller; the handler half takes the
 * shared connection's lock, normalises codes where the database function does not, and turns
 * results into replies. A lock is a row holding an owner and an end time. Nothing here removes
 * expired rows: they stay until the same owner releases them or a later lock overwrites them.
 */
#include "firma.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ajan/durum.hpp"
#include "db/db.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::db {

namespace {

// Bounds for a lock's duration, applied in firma_kilitle: 0 becomes 1 and 500 becomes 240.
constexpr std::int64_t EN_AZ_DAKIKA = 1;
constexpr std::int64_t EN_COK_DAKIKA = 240;

}  // namespace

// Gives the form in which codes are stored and looked up, so " ABC " and "ABC" name the same firm.
// firma_kilidi_oku, firma_kilidi_birak and firma_kaydet expect a code that has already been
// through here.
std::string firma_kodu_duzelt(std::string_view metin) { return unicode::buyuk(unicode::kirp(metin)); }

Sonuc<std::vector<Firma>, std::string> firmalari_listele(Baglanti& b) {
    auto komut = b.hazirla("select kod, ad from firma order by kod");
    if (!komut) return hata(std::move(komut).hata());
    std::vector<Firma> firmalar;
    for (;;) {
        auto satir = komut->adim();
        if (!satir) return hata(std::move(satir).hata());
        if (!*satir) break;
        // Rows whose code or name is not text are left out instead of failing the whole list.
        if (!komut->metin_mi(0) || !komut->metin_mi(1)) continue;
        firmalar.push_back({komut->metin(0), komut->metin(1)});
    }
    return firmalar;
}

// Saving an existing code changes only its name; the creation time of the first insert stays.
DbSonuc firma_kaydet(Baglanti& b, std::string_view kod, std::string_view ad, std::string_view zaman) {
    auto komut = b.hazirla(
        "insert into firma (kod, ad, olusturma) values (?1, ?2, ?3) "
        "on conflict(kod) do update set ad = excluded.ad");
    if (!komut) return std::move(komut).hata();
    komut->bagla(1, kod).bagla(2, ad).bagla(3, zaman);
    return komut->calistir();
}

// No row, a column that is not text and a failed query all give nullopt. The end time is returned
// as stored, without a look at the clock.
std::optional<FirmaKilidi> firma_kilidi_oku(Baglanti& b, std::string_view kod) {
    auto komut = b.hazirla("select sahip, bitis from kilit where firma = ?1");
    if (!komut) return std::nullopt;
    komut->bagla(1, kod);
    auto satir = komut->adim();
    // The order matters: the columns may be looked at only once a row is known to be there.
    if (!satir || !*satir || !komut->metin_mi(0) || !komut->metin_mi(1)) return std::nullopt;
    return FirmaKilidi{komut->metin(0), komut->metin(1)};
}

// Takes, renews or takes over a lock. The same owner may call again at any time, and the new end
// replaces the old one even when it is earlier.
DbSonuc firma_kilitle(Baglanti& b, std::string_view firma, std::string_view sahip, std::int64_t dakika) {
    const std::string kod = firma_kodu_duzelt(firma);
    if (kod.empty()) return std::string("firma kodu gerekli");

    // One clock reading serves both the new end and the test of the old one, so the two cannot
    // disagree.
    const auto simdi = zaman::saat().simdi();
    const auto sure = std::chrono::minutes(std::clamp(dakika, EN_AZ_DAKIKA, EN_COK_DAKIKA));
    const std::string bitis = zaman::rfc3339(simdi + sure);

    // The check and the write form one transaction, so another connection cannot take the
    // lock between them.
    std::optional<Islem> islem;
    // Inside a caller's transaction no second one is started, and the commit is then left to that
    // caller.
    if (!b.islem_icinde()) {
        auto baslat = Islem::baslat(b);
        if (!baslat) return std::move(baslat).hata();
        islem.emplace(std::move(*baslat));
    }

    if (auto mevcut = firma_kilidi_oku(b, kod)) {
        zaman::SistemAni eski_bitis;
        // Refuses only when the stored end is readable, still ahead and held by someone else. With
        // an end of 10:30, another owner is refused at 10:10 and accepted at 10:30 sharp. The time
        // must be parsed first, since the comparison uses the value that call fills in.
        if (zaman::rfc3339_oku(mevcut->bitis, eski_bitis) && simdi < eski_bitis && mevcut->sahip != sahip)
            return fmt::format("{} firması {} tarafından kilitli (bitiş {})", kod, mevcut->sahip, mevcut->bitis);
    }

    // The conflict clause keeps one row for a firm, so renewal and takeover both overwrite owner
    // and end together.
    auto komut = b.hazirla(
        "insert into kilit (firma, sahip, bitis) values (?1, ?2, ?3) "
        "on conflict(firma) do update set sahip = excluded.sahip, bitis = excluded.bitis");
    if (!komut) return std::move(komut).hata();
    komut->bagla(1, kod).bagla(2, sahip).bagla(3, bitis);
    if (auto yaz = komut->calistir(); !yaz) return yaz;
    // bitir is reached only after the write succeeded; the earlier returns leave without it.
    return islem ? islem->bitir() : DbSonuc(Tamam{});
}

// The owner is part of the condition, so a lock held under another name is left alone.
DbSonuc firma_kilidi_birak(Baglanti& b, std::string_view kod, std::string_view sahip) {
    auto komut = b.hazirla("delete from kilit where firma = ?1 and sahip = ?2");
    if (!komut) return std::move(komut).hata();
    komut->bagla(1, kod).bagla(2, sahip);
    return komut->calistir();
}

}  // namespace tolva::db

namespace tolva::ajan {

namespace {

// Used when the request names no duration; it lies inside the bounds of firma_kilitle.
constexpr std::int64_t VARSAYILAN_DAKIKA = 30;

const std::string& yol_parametresi(const Istek& istek) {
    // Static, because the function returns a reference that must outlive the call when the request
    // has no path parameter.
    static const std::string bos;
    return istek.parametreler.empty() ? bos : istek.parametreler.front();
}

}  // namespace

// This name is the owner written into lock rows. Without the variable it comes from the process
// id, for example "ajan-4711", so after a restart under a new id the earlier locks count as
// another owner's until they expire. Setting the variable keeps the owner stable.
std::string ajan_adi() {
    if (auto ad = ortam::oku("TOLVA_AJAN_ADI")) return *ad;
    return fmt::format("ajan-{}", ::getpid());
}

Yanit firmalar_ucu(AjanDurumu& durum, const Istek&) {
    auto baglanti = durum.db->kilitle();
    if (!baglanti) return ic_hata_yaniti("kilit");
    auto firmalar = db::firmalari_listele(**baglanti);
    if (!firmalar) return ic_hata_yaniti(std::move(firmalar).hata());
    nlohmann::json kayitlar = nlohmann::json::array();
    for (const auto& f : *firmalar) kayitlar.push_back({{"ad", f.ad}, {"kod", f.kod}});
    return Yanit::json(200, {{"kayitlar", std::move(kayitlar)}});
}

Yanit firma_ekle_ucu(AjanDurumu& durum, const Istek& istek) {
    auto govde = json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    // The body is checked before the connection is locked, so a malformed request does not wait
    // for the database.
    auto kod = json::metin_alani(*govde, "kod");
    if (!kod) return govde_tur_hatasi(kod.hata());
    auto ad = json::secimli_metin(*govde, "ad");
    if (!ad) return govde_tur_hatasi(ad.hata());

    auto baglanti = durum.db->kilitle();
    if (!baglanti) return ic_hata_yaniti("kilit");
    const std::string saklanan = db::firma_kodu_duzelt(*kod);
    // Measured in characters on the trimmed code: " a " becomes one character and is refused.
    const std::size_t uzunluk = unicode::karakter_sayisi(saklanan);
    if (uzunluk < 2 || uzunluk > 20) return hata_yaniti(400, "firma kodu 2-20 karakter olmalı");
    // Without a name the code as sent is used, trimmed but not upper-cased: " ab1 " is stored with
    // code "AB1" and name "ab1".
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

    auto baglanti = durum.db->kilitle();
    if (!baglanti) return ic_hata_yaniti("kilit");
    const std::string sahip = ajan_adi();
    const std::int64_t istenen = dakika->value_or(VARSAYILAN_DAKIKA);
    if (auto kilit = db::firma_kilitle(**baglanti, *firma, sahip, istenen); !kilit)
        return hata_yaniti(409, kilit.hata());
    return Yanit::json(200, {{"dakika", istenen},
                             {"durum", "kilitli"},
                             {"firma", unicode::buyuk(*firma)},
                             {"sahip", sahip}});
}

Yanit kilit_durumu_ucu(AjanDurumu& durum, const Istek& istek) {
    auto baglanti = durum.db->kilitle();
    if (!baglanti) return ic_hata_yaniti("kilit");
    const auto kilit = db::firma_kilidi_oku(**baglanti, db::firma_kodu_duzelt(yol_parametresi(istek)));
    // An expired row is still reported; comparing its end with the clock is the caller's.
    if (!kilit) return Yanit::json(200, {{"kilitli", false}});
    return Yanit::json(200, {{"bitis", kilit->bitis}, {"kilitli", true}, {"sahip", kilit->sahip}});
}

// Passes this process's own name as the owner, so it can only release locks taken under that name.
Yanit kilit_birak_ucu(AjanDurumu& durum, const Istek& istek) {
    auto baglanti = durum.db->kilitle();
    if (!baglanti) return ic_hata_yaniti("kilit");
    const std::string& firma = yol_parametresi(istek);
    if (auto sil = db::firma_kilidi_birak(**baglanti, db::firma_kodu_duzelt(firma), ajan_adi()); !sil)
        return ic_hata_yaniti(sil.hata());
    return Yanit::json(200, {{"durum", "birakildi"}, {"firma", unicode::buyuk(firma)}});
}

}  // namespace tolva::ajan

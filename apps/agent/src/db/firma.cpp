/*
 * Keeps firms, their work locks and their last accepted Z numbers in the store, using statements
 * prepared on the caller's connection. Codes are matched in the form firma_kodu_duzelt gives:
 * bilinen_firma_kodu and firma_kilitle apply it themselves, while the other functions use the code
 * as passed. Taking and releasing a lock follow one path: firma_kilidi_oku fetches the row,
 * kilit_reddi decides, and only then is the row written or deleted. No state is kept in memory
 * between calls.
 */
#include "db/firma.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/db.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::db {

namespace {

constexpr std::int64_t kEnAzDakika = 1;
constexpr std::int64_t kEnCokDakika = 240;

// The refusal while another owner's lock runs; none when `sahip` may take or drop it.
std::optional<std::string> kilit_reddi(std::string_view kod, const FirmaKilidi& mevcut, std::string_view sahip,
                                       zaman::SistemAni simdi) {
    // Not set when the stored end fails to parse; the order of the && tests means it is not read
    // then, and the lock counts as over.
    zaman::SistemAni bitis;
    // The end itself is outside the lock: one ending at 10:00:00 refuses another owner at 09:59:59
    // but no longer at 10:00:00.
    if (zaman::rfc3339_oku(mevcut.bitis, bitis) && simdi < bitis && mevcut.sahip != sahip)
        return fmt::format("{} firması {} tarafından kilitli (bitiş {})", kod, mevcut.sahip, mevcut.bitis);
    return std::nullopt;
}

// The process id of a name "ajan-{n}"; none for any other name.
std::optional<std::int64_t> ajan_sureci(std::string_view sahip) {
    constexpr std::string_view kOnek = "ajan-";
    // With at most 18 digits n cannot pass 999999999999999999, which fits std::int64_t, so the
    // loop below cannot overflow. "ajan-4217" gives 4217; "ajan-" alone gives none.
    if (!sahip.starts_with(kOnek) || sahip.size() == kOnek.size() || sahip.size() > kOnek.size() + 18) return std::nullopt;
    std::int64_t n = 0;
    for (char c : sahip.substr(kOnek.size())) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n <= 0) return std::nullopt;
    return n;
}

}  // namespace

std::string firma_kodu_duzelt(std::string_view metin) { return unicode::buyuk(unicode::kirp(metin)); }

std::string FirmaKoduHatasi::metin() const {
    switch (tur) {
        case Tur::Gecersiz: return "firma kodu geçersiz";
        case Tur::Yok: return fmt::format("firma bulunamadı: {}", ayrinti);
        case Tur::Depo: return ayrinti;
    }
    // Reached only if `tur` holds a value outside the enum; it gives every path a return.
    return ayrinti;
}

bool firma_kodunda_denetim_var(std::string_view metin) { return unicode::kontrol_var(unicode::kirp(metin)); }

Sonuc<std::string, FirmaKoduHatasi> bilinen_firma_kodu(Baglanti& b, std::string_view metin) {
    using T = FirmaKoduHatasi::Tur;
    if (firma_kodunda_denetim_var(metin)) return hata(FirmaKoduHatasi{T::Gecersiz, {}});
    std::string kod = firma_kodu_duzelt(metin);
    // A blank code is a success with an empty string, so callers must test for it before using the
    // result as a firm.
    if (kod.empty()) return kod;
    auto k = b.hazirla("select 1 from firma where kod = ?1");
    if (!k) return hata(FirmaKoduHatasi{T::Depo, std::move(k).hata()});
    k->bagla(1, kod);
    // The step has three outcomes, an error, no row or a row, and the two tests below keep a store
    // failure apart from an unknown firm.
    auto satir = k->adim();
    if (!satir) return hata(FirmaKoduHatasi{T::Depo, std::move(satir).hata()});
    if (!*satir) return hata(FirmaKoduHatasi{T::Yok, std::move(kod)});
    return kod;
}

Sonuc<std::vector<Firma>, std::string> firmalari_listele(Baglanti& b) {
    auto komut = b.hazirla("select kod, ad from firma order by kod");
    if (!komut) return hata(std::move(komut).hata());
    std::vector<Firma> firmalar;
    auto okundu = komut->her_satir<std::string, std::string>(
        [&](std::string kod, std::string ad) { firmalar.push_back({std::move(kod), std::move(ad)}); });
    if (!okundu) return hata(std::move(okundu).hata());
    return firmalar;
}

// The code is stored as given, whereas bilinen_firma_kodu looks up the trimmed, upper-cased form,
// so callers pass it already normalised.
DbSonuc firma_kaydet(Baglanti& b, std::string_view kod, std::string_view ad, std::string_view zaman) {
    auto komut = b.hazirla(
        "insert into firma (kod, ad, olusturma) values (?1, ?2, ?3) "
        "on conflict(kod) do update set ad = excluded.ad");
    if (!komut) return std::move(komut).hata();
    komut->bagla(1, kod).bagla(2, ad).bagla(3, zaman);
    return komut->calistir();
}

std::optional<FirmaKilidi> firma_kilidi_oku(Baglanti& b, std::string_view kod) {
    auto komut = b.hazirla("select sahip, bitis from kilit where firma = ?1");
    if (!komut) return std::nullopt;
    komut->bagla(1, kod);
    auto satir = komut->adim();
    if (!satir || !*satir || !komut->metin_mi(0) || !komut->metin_mi(1)) return std::nullopt;
    return FirmaKilidi{komut->metin(0), komut->metin(1)};
}

DbSonuc firma_kilitle(Baglanti& b, std::string_view firma, std::string_view sahip, std::int64_t dakika) {
    const std::string kod = firma_kodu_duzelt(firma);
    if (kod.empty()) return std::string("firma kodu gerekli");

    // One clock reading serves both the expiry check and the new end, so the two cannot disagree
    // about the time.
    const auto simdi = zaman::saat().simdi();
    // 0 or a negative count becomes 1 minute and 500 becomes 240; no request is refused for its
    // length.
    const auto sure = std::chrono::minutes(std::clamp(dakika, kEnAzDakika, kEnCokDakika));
    const std::string bitis = zaman::rfc3339(simdi + sure);

    // The check and the write form one transaction, so another connection cannot take the
    // lock between them.
    std::optional<Islem> islem;
    // SQLite does not allow a begin inside an open transaction, so the caller's is joined when
    // there is one.
    if (!b.islem_icinde()) {
        auto baslat = Islem::baslat(b);
        if (!baslat) return std::move(baslat).hata();
        islem.emplace(std::move(*baslat));
    }

    if (auto mevcut = firma_kilidi_oku(b, kod))
        if (auto red = kilit_reddi(kod, *mevcut, sahip, simdi)) return std::move(*red);

    auto komut = b.hazirla(
        "insert into kilit (firma, sahip, bitis) values (?1, ?2, ?3) "
        "on conflict(firma) do update set sahip = excluded.sahip, bitis = excluded.bitis");
    if (!komut) return std::move(komut).hata();
    komut->bagla(1, kod).bagla(2, sahip).bagla(3, bitis);
    if (auto yaz = komut->calistir(); !yaz) return yaz;
    // Commits only a transaction begun here; in a joined one the lock takes effect when the caller
    // commits.
    return islem ? islem->bitir() : DbSonuc(Tamam{});
}

// Two kinds of "no" stay apart: a store failure is the error, while a refusal is a successful
// result holding text. Unlike firma_kilitle it begins its own transaction each time, so it must
// not be called with one open.
Sonuc<std::optional<std::string>, std::string> firma_kilidi_birak(Baglanti& b, std::string_view kod,
                                                                  std::string_view sahip) {
    auto islem = Islem::baslat(b);
    if (!islem) return hata(std::move(islem).hata());
    if (auto mevcut = firma_kilidi_oku(b, kod))
        if (auto red = kilit_reddi(kod, *mevcut, sahip, zaman::saat().simdi())) return red;
    auto komut = b.hazirla("delete from kilit where firma = ?1");
    if (!komut) return hata(std::move(komut).hata());
    komut->bagla(1, kod);
    if (auto sil = komut->calistir(); !sil) return hata(std::move(sil).hata());
    if (auto bitti = islem->bitir(); !bitti) return hata(std::move(bitti).hata());
    return std::optional<std::string>();
}

// Matches the owner's name exactly and ignores the end time, so running and expired locks both go.
DbSonuc sahibin_kilitlerini_birak(Baglanti& b, std::string_view sahip) {
    auto komut = b.hazirla("delete from kilit where sahip = ?1");
    if (!komut) return std::move(komut).hata();
    komut->bagla(1, sahip);
    return komut->calistir();
}

Sonuc<std::vector<std::string>, std::string> biten_ajanlarin_kilitlerini_birak(
    Baglanti& b, const std::function<bool(std::int64_t)>& calisiyor) {
    // Rows are collected first, so the select is finished before `calisiyor` is called and any row
    // is deleted.
    std::vector<std::pair<std::string, std::string>> satirlar;
    {
        // The pattern is only a coarse filter: "ajan-x" passes it and is then dropped by
        // ajan_sureci.
        auto komut = b.hazirla("select firma, sahip from kilit where sahip like 'ajan-%' order by firma");
        if (!komut) return hata(std::move(komut).hata());
        auto okundu = komut->her_satir<std::string, std::string>(
            [&](std::string firma, std::string sahip) { satirlar.emplace_back(std::move(firma), std::move(sahip)); });
        if (!okundu) return hata(std::move(okundu).hata());
    }
    std::vector<std::string> birakilan;
    for (const auto& [firma, sahip] : satirlar) {
        const auto n = ajan_sureci(sahip);
        if (!n || calisiyor(*n)) continue;
        // Only the row seen: a new holder since keeps its lock.
        auto komut = b.hazirla("delete from kilit where firma = ?1 and sahip = ?2");
        if (!komut) return hata(std::move(komut).hata());
        komut->bagla(1, firma).bagla(2, sahip);
        if (auto sil = komut->calistir(); !sil) return hata(std::move(sil).hata());
        // No changed row means the lock was dropped or changed hands after the select, so the firm
        // is not reported as released.
        if (b.degisen_satir() > 0) birakilan.push_back(firma);
    }
    return birakilan;
}

Sonuc<std::optional<std::int64_t>, std::string> son_z_oku(Baglanti& b, std::string_view kod) {
    auto k = b.hazirla("select son_z from z_sayac where firma = ?1");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, kod);
    auto satir = k->adim();
    if (!satir) return hata(std::move(satir).hata());
    // A value of another type counts as no number, which fits son_z_yaz, where such a value is
    // overwritten.
    if (!*satir || !k->tam_mi(0)) return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>{k->tam(0)};
}

DbSonuc son_z_yaz(Baglanti& b, std::string_view kod, std::int64_t z) {
    // With 41 stored, writing 42 updates the row, while 41 or 40 changes nothing and is not an
    // error. The typeof test is needed because SQLite sorts text above every integer: a text value
    // would otherwise never be replaced.
    auto k = b.hazirla(
        "insert into z_sayac (firma, son_z, guncelleme) values (?1, ?2, ?3) "
        "on conflict(firma) do update set son_z = excluded.son_z, guncelleme = excluded.guncelleme "
        "where excluded.son_z > z_sayac.son_z or typeof(z_sayac.son_z) <> 'integer'");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, kod).bagla(2, z).bagla(3, zaman::simdi_rfc3339());
    return k->calistir();
}

}  // namespace tolva::db


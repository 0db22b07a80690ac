/*
 * Converts amounts, texts and account codes between SQL Server values, plan texts and kuruş, and
 * compares planned figures with those read back. The column readers fetch a cell through one
 * bounds check, branch on its type tag, then round floats or scale decimals in integer arithmetic.
 * Conversions that can fail return a Sonuc error, while the comparisons return the text of their
 * first difference or nothing. No state is kept between calls, but the line comparison relies on
 * account codes already reduced by `kodu_sadelestir` on both sides.
 */
#include "zirve/degerler.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "tolva/domain/fis_yapisi.hpp"
#include "tolva/domain/hesap.hpp"
#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::zirve_yaz {
namespace {

using zirve::SqlDeger;
using zirve::SqlTuru;

// v × 100 to the nearest integer, halves away from zero, saturated; NaN gives 0.
Kurus kesirliden(double v) {
    const double r = std::round(v * 100.0);
    // NaN compares false with both limits below and would otherwise reach the cast, which is
    // undefined for it.
    if (std::isnan(r)) return 0;
    // The largest Kurus has no exact double; 2^63 is the first double beyond it, hence `>=` here.
    // The lower limit −2^63 is exact and still valid, hence `<`.
    if (r >= 9223372036854775808.0) return std::numeric_limits<Kurus>::max();
    if (r < -9223372036854775808.0) return std::numeric_limits<Kurus>::min();
    return static_cast<Kurus>(r);
}

// The pointer aims into the row and lives only as long as it. A row that is too short gives
// nullptr, which the readers treat like an unsuitable type.
const SqlDeger* kolon_al(const zirve::SqlSatiri& satir, std::size_t kolon) {
    return kolon < satir.size() ? &satir[kolon] : nullptr;
}

ZirveYazmaHatasi plan_hatasi(std::string metin) {
    return ZirveYazmaHatasi::metinli(HataTuru::Plan, std::move(metin));
}

}  // namespace

namespace mssql {

std::optional<Kurus> ondalik_kurusa(const zirve::Ondalik& d) {
    __int128 m = d.mantis;
    if (d.olcek <= 2) {
        // Scales 0 to 2 only multiply: mantissa 5 with scale 1 (0.5) becomes 50.
        __int128 carpan = d.olcek == 0 ? 100 : d.olcek == 1 ? 10 : 1;
        if (__builtin_mul_overflow(m, carpan, &m)) return std::nullopt;
    } else {
        __int128 bolen = 1;
        // The divisor is 10^(scale − 2). From scale 41 on it no longer fits 128 bits, so even a
        // zero mantissa gives none.
        for (int i = 0; i < d.olcek - 2; ++i)
            if (__builtin_mul_overflow(bolen, __int128{10}, &bolen)) return std::nullopt;
        const __int128 yarim = bolen / 2;
        // Half the divisor is added away from zero because the division truncates: −12345 with
        // scale 3 becomes −12350, then −1235.
        if (m >= 0 ? __builtin_add_overflow(m, yarim, &m) : __builtin_sub_overflow(m, yarim, &m))
            return std::nullopt;
        m /= bolen;
    }
    if (m > std::numeric_limits<Kurus>::max() || m < std::numeric_limits<Kurus>::min()) return std::nullopt;
    return static_cast<Kurus>(m);
}

Sonuc<Kurus, ZirveYazmaHatasi> tutar_sutunu_oku(const zirve::SqlSatiri& satir, std::size_t kolon) {
    const SqlDeger* d = kolon_al(satir, kolon);
    // The type is tested before NULL, so a NULL in a column of an unsupported type is still an
    // error, not 0.
    if (d && (d->tur == SqlTuru::Float || d->tur == SqlTuru::Real)) return d->bos ? 0 : kesirliden(d->kesirli);
    if (d && d->tur == SqlTuru::Ondalik) {
        if (d->bos) return Kurus{0};
        if (auto k = ondalik_kurusa(d->ondalik)) return *k;
        return hata(sql_hatasi("tutar aralık dışında"));
    }
    return hata(sql_hatasi("tutar kolonu okunamadı (tür doğrulanmadı)"));
}

Sonuc<std::optional<Kurus>, ZirveYazmaHatasi> toplam_sutunu_oku(const zirve::SqlSatiri& satir,
                                                                 std::size_t kolon) {
    const SqlDeger* d = kolon_al(satir, kolon);
    if (d && d->tur == SqlTuru::Float)
        return d->bos ? std::optional<Kurus>{} : std::optional<Kurus>{kesirliden(d->kesirli)};
    if (d && d->tur == SqlTuru::Ondalik) {
        // NULL stays absent instead of becoming 0, so `baslik_toplamlarini_denetle` skips it
        // rather than reporting a difference.
        if (d->bos) return std::optional<Kurus>{};
        if (auto k = ondalik_kurusa(d->ondalik)) return std::optional<Kurus>{*k};
        return hata(sql_hatasi("tutar aralık dışında"));
    }
    return hata(sql_hatasi("başlık toplam kolonu okunamadı (tür doğrulanmadı)"));
}

std::string metin_sutunu_oku(const zirve::SqlSatiri& satir, std::size_t kolon) {
    const SqlDeger* d = kolon_al(satir, kolon);
    if (!d || d->bos || d->tur != SqlTuru::Metin) return {};
    return unicode::kirp(d->metin);
}

std::optional<std::int64_t> tamsayi_sutunu_oku(const zirve::SqlSatiri& satir) {
    const SqlDeger* d = kolon_al(satir, 0);
    if (!d || d->bos) return std::nullopt;
    switch (d->tur) {
        case SqlTuru::BigInt:
        case SqlTuru::Int:
        case SqlTuru::SmallInt:
        case SqlTuru::TinyInt: return d->tam;
        default: return std::nullopt;
    }
}

}  // namespace mssql

Sonuc<Kurus, ZirveYazmaHatasi> tutar_coz(std::string_view metin) {
    const std::string t = unicode::kirp(metin);
    if (t.empty()) return hata(plan_hatasi("tutar boş"));
    const auto bicim = [&] { return hata(plan_hatasi(fmt::format("tutar biçimi geçersiz: {}", t))); };
    const auto aralik = [&] { return hata(plan_hatasi(fmt::format("tutar aralık dışında: {}", t))); };
    const std::size_t nokta = t.find('.');
    const std::string_view lira = std::string_view(t).substr(0, nokta);
    // Without the npos test, `nokta + 1` would wrap to 0 and take the whole text as kuruş. "12."
    // and "12" both leave this part empty.
    const std::string_view kurus = nokta == std::string::npos ? std::string_view{} : std::string_view(t).substr(nokta + 1);
    // A sign, a comma or a second point fails the digit tests, so a negative amount is a format
    // error.
    if (lira.empty() || !unicode::ascii_rakamlar_mi(lira) || kurus.size() > 2 || !unicode::ascii_rakamlar_mi(kurus))
        return bicim();
    Kurus l = 0;
    for (char c : lira)
        if (__builtin_mul_overflow(l, Kurus{10}, &l) || __builtin_add_overflow(l, Kurus{c - '0'}, &l)) return aralik();
    Kurus k = 0;
    // A single decimal digit counts tens: "7.5" gives 50 and in total 750, while "7.05" gives 5
    // and 705.
    if (!kurus.empty()) k = (kurus[0] - '0') * 10 + (kurus.size() > 1 ? kurus[1] - '0' : 0);
    Kurus toplam = 0;
    if (__builtin_mul_overflow(l, Kurus{100}, &toplam) || __builtin_add_overflow(toplam, k, &toplam)) return aralik();
    return toplam;
}

std::string kurus_yaz(Kurus k) { return domain::fis_yapisi::kurus_yazi(k); }

std::string bosluklari_sil(std::string_view metin) {
    std::string s;
    for (std::size_t i = 0; i < metin.size();) {
        const std::size_t bas = i;
        const char32_t c = unicode::sonraki(metin, i);
        // The original bytes from `bas` to `i` are copied, so kept characters are not re-encoded.
        if (!unicode::bosluk_mu(c)) s.append(metin.substr(bas, i - bas));
    }
    return s;
}

std::string elli_karaktere_kes(std::string_view metin) {
    const std::string t = unicode::kirp(metin);
    std::size_t i = 0;
    // Steps over whole characters, so the cut never splits a multi-byte one; fifty two-byte
    // letters keep 100 bytes.
    for (int n = 0; n < 50 && i < t.size(); ++n) unicode::sonraki(t, i);
    return t.substr(0, i);
}

// Codes that differ only in punctuation, spacing or case come out equal: "120.01" and "12001" both
// give "12001".
std::string kodu_sadelestir(std::string_view metin) {
    std::string s;
    for (std::size_t i = 0; i < metin.size();) {
        const char32_t c = unicode::sonraki(metin, i);
        if (unicode::harf_rakam_mi(c)) unicode::ekle(s, domain::hesap::turkce_buyuk_harf(c));
    }
    return s;
}

std::optional<std::string> baslik_toplamlarini_denetle(Kurus borc_toplam, Kurus alacak_toplam,
                                                       const std::optional<BaslikToplamlari>& okunan) {
    if (!okunan) return std::nullopt;
    if (okunan->btop && *okunan->btop != borc_toplam)
        return fmt::format("başlık borç toplamı: beklenen {}, okunan {}", kurus_yaz(borc_toplam),
                           kurus_yaz(*okunan->btop));
    if (okunan->atop && *okunan->atop != alacak_toplam)
        return fmt::format("başlık alacak toplamı: beklenen {}, okunan {}", kurus_yaz(alacak_toplam),
                           kurus_yaz(*okunan->atop));
    return std::nullopt;
}

// `okunan` is taken by value so that sorting leaves the caller's list alone. `planlanan` is not
// sorted: its order must already be the one expected by Refno2.
std::optional<std::string> satirlari_karsilastir(const std::vector<PlanlananSatir>& planlanan,
                                                 std::vector<GeriOkunanSatir> okunan) {
    // Equal sizes are also what keeps `okunan[i]` in range in the loop below.
    if (planlanan.size() != okunan.size())
        return fmt::format("satır sayısı: beklenen {}, okunan {}", planlanan.size(), okunan.size());
    std::stable_sort(okunan.begin(), okunan.end(),
                     [](const GeriOkunanSatir& a, const GeriOkunanSatir& b) { return a.refno2 < b.refno2; });
    for (std::size_t i = 0; i < planlanan.size(); ++i) {
        const auto& p = planlanan[i];
        const auto& o = okunan[i];
        const std::size_t n = i + 1;
        if (p.hesap_sade != o.gmkod) return fmt::format("satır {} hesap: beklenen {}, okunan {}", n, p.hesap_sade, o.gmkod);
        if (p.borc != o.borc)
            return fmt::format("satır {} borç: beklenen {}, okunan {}", n, kurus_yaz(p.borc), kurus_yaz(o.borc));
        if (p.alacak != o.alacak)
            return fmt::format("satır {} alacak: beklenen {}, okunan {}", n, kurus_yaz(p.alacak), kurus_yaz(o.alacak));
    }
    return std::nullopt;
}

namespace istek {

std::string dolu_olani_sec(std::string_view ilk, std::string_view ikinci) {
    // Trimming only decides the choice; the chosen text is returned with its outer spaces.
    return unicode::kirp(ilk).empty() ? std::string(ikinci) : std::string(ilk);
}

bool json_mantiksal_alan(const nlohmann::json& govde, std::string_view anahtar) {
    if (!govde.is_object()) return false;
    auto it = govde.find(anahtar);
    return it != govde.end() && it->is_boolean() && it->get<bool>();
}

std::string json_metin_alani(const nlohmann::json& govde, std::string_view anahtar) {
    if (!govde.is_object()) return {};
    auto it = govde.find(anahtar);
    if (it == govde.end() || !it->is_string()) return {};
    // `get_ref` throws on another type, so the string test has to come first.
    return unicode::kirp(it->get_ref<const std::string&>());
}

std::optional<std::string> ortam_degiskeni_oku(const char* ad) { return ortam::oku(ad); }

}  // namespace istek
}  // namespace tolva::zirve_yaz

/*
 * Turns period, tax return type and date text into typed values and back into text. The period and
 * date parsers trim the input, split it at '-' where the form has parts, read the parts as bounded
 * decimals and then check ranges. The first check that fails ends the parse with a Turkish message
 * that quotes the untrimmed input. The return type decides whether a period is read as a month, a
 * quarter or a bare year. No state is kept between calls.
 */
#include "tolva/kontrol/tarih_donem.hpp"

#include <array>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "tolva/ortak/unicode.hpp"

namespace tolva::kontrol::tarih_donem {
namespace {

// The parts are views into s, so the caller must keep that text alive while using them. Empty
// parts are kept: "" gives one empty part and "-5-3" gives "", "5" and "3", so a minus before a
// year adds a part.
std::vector<std::string_view> bol(std::string_view s) {
    std::vector<std::string_view> parcalar;
    std::size_t bas = 0;
    for (;;) {
        const auto i = s.find('-', bas);
        parcalar.push_back(s.substr(bas, i == std::string_view::npos ? std::string_view::npos : i - bas));
        if (i == std::string_view::npos) return parcalar;
        bas = i + 1;
    }
}

// Plain decimal: an optional "+" (and "-" where allowed), then digits only.
std::optional<std::int64_t> sayi_oku(std::string_view s, bool eksi_olur, std::int64_t en_az, std::int64_t en_cok) {
    bool eksi = false;
    if (!s.empty() && (s.front() == '+' || (eksi_olur && s.front() == '-'))) {
        eksi = s.front() == '-';
        s.remove_prefix(1);
    }
    // Empty text and a lone sign have no digits left at this point and are refused.
    if (s.empty()) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        // Testing after every digit keeps v at or below 2^40 before the next multiplication, so v
        // * 10 + 9 cannot overflow int64 however long the input is.
        if (v > std::int64_t{1} << 40) return std::nullopt;
    }
    if (eksi) v = -v;
    if (v < en_az || v > en_cok) return std::nullopt;
    return v;
}

std::optional<std::int64_t> yil_oku(std::string_view s) {
    // The int32 limits let callers narrow the year to int32 without loss.
    return sayi_oku(s, true, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}
// 255 is the uint8 limit. "2025-13" is therefore readable and fails later as an invalid month,
// while "2025-256" already fails as unreadable.
std::optional<std::int64_t> kucuk_oku(std::string_view s) { return sayi_oku(s, false, 0, 255); }

std::string hata_metni(std::string_view kalip, std::string_view girdi) {
    // fmt::runtime is needed because the pattern is a parameter and not a compile-time constant.
    // Braces inside girdi stay plain data.
    return fmt::format(fmt::runtime(kalip), girdi);
}

// The position is the enum value: beyanname_turu_coz casts the index to BeyannameTuru and
// beyanname_turu_metni indexes with it. The order must match the enumerators, and the names must
// stay lowercase because input is lowercased before the comparison.
constexpr std::array<std::string_view, 6> kTurler{"kdv1", "kdv2", "damga", "gecici", "kurumlar", "muhsgk"};

}  // namespace

std::string metni_kirp(std::string_view metin) { return unicode::buyuk(unicode::kirp(metin)); }

Sonuc<Donem, std::string> donem_coz(std::string_view metin) {
    // bol returns views, so the trimmed text needs a named variable that outlives p.
    const std::string kirpik = unicode::kirp(metin);
    const auto p = bol(kirpik);
    if (p.size() != 2) return hata(hata_metni("dönem YYYY-AA biçiminde olmalı: {}", metin));
    const auto yil = yil_oku(p[0]);
    if (!yil) return hata(hata_metni("dönem yılı okunamadı: {}", metin));
    const auto ay = kucuk_oku(p[1]);
    if (!ay) return hata(hata_metni("dönem ayı okunamadı: {}", metin));
    if (*yil < 1 || *yil > 9999) return hata(hata_metni("dönem yılı geçersiz: {}", metin));
    if (*ay < 1 || *ay > 12) return hata(hata_metni("dönem ayı geçersiz: {}", metin));
    return Donem{static_cast<std::int32_t>(*yil), static_cast<std::uint8_t>(*ay)};
}

Sonuc<Donem, std::string> beyanname_donemi_coz(BeyannameTuru tur, std::string_view metin) {
    if (tur == BeyannameTuru::Gecici) {
        const std::string kirpik = unicode::kirp(metin);
        const auto p = bol(kirpik);
        if (p.size() != 2) return hata(hata_metni("geçici vergi dönemi YYYY-Q1..Q4 biçiminde olmalı: {}", metin));
        const auto yil = yil_oku(p[0]);
        if (!yil) return hata(hata_metni("dönem yılı okunamadı: {}", metin));
        // The quarter is trimmed again and uppercased, so "2025- q2" is read as quarter 2.
        const std::string ceyrek = unicode::buyuk(unicode::kirp(p[1]));
        if (ceyrek.empty() || ceyrek.front() != 'Q')
            return hata(hata_metni("geçici vergi dönemi Q ile başlamalı: {}", metin));
        const auto q = kucuk_oku(std::string_view(ceyrek).substr(1));
        if (!q) return hata(hata_metni("çeyrek okunamadı: {}", metin));
        if (*q < 1 || *q > 4) return hata(hata_metni("çeyrek 1 ile 4 arasında olmalı: {}", metin));
        // The second field holds the quarter here and not a month, so this Donem has to be
        // interpreted together with tur.
        return Donem{static_cast<std::int32_t>(*yil), static_cast<std::uint8_t>(*q)};
    }
    if (tur == BeyannameTuru::Kurumlar) {
        // The text is not split, so "-5" is read as a number and gets the range message below.
        const auto yil = yil_oku(unicode::kirp(metin));
        if (!yil) return hata(hata_metni("dönem yılı okunamadı: {}", metin));
        if (*yil < 1 || *yil > 9999) return hata(hata_metni("dönem yılı geçersiz: {}", metin));
        // A yearly period has no month, so the second field is fixed at 1.
        return Donem{static_cast<std::int32_t>(*yil), 1};
    }
    return donem_coz(metin);
}

Sonuc<BeyannameTuru, std::string> beyanname_turu_coz(std::string_view metin) {
    const std::string k = unicode::kucuk(unicode::kirp(metin));
    for (std::size_t i = 0; i < kTurler.size(); ++i)
        if (k == kTurler[i]) return static_cast<BeyannameTuru>(i);
    return hata(hata_metni("beyanname türü bilinmiyor: {}", metin));
}

std::string_view beyanname_turu_metni(BeyannameTuru tur) { return kTurler[static_cast<std::size_t>(tur)]; }

Sonuc<KontrolTarihi, std::string> tarih_coz(std::string_view metin) {
    const std::string kirpik = unicode::kirp(metin);
    const auto p = bol(kirpik);
    if (p.size() != 3) return hata(hata_metni("tarih YYYY-AA-GG biçiminde olmalı: {}", metin));
    const auto yil = yil_oku(p[0]);
    if (!yil) return hata(hata_metni("yıl okunamadı: {}", metin));
    const auto ay = kucuk_oku(p[1]);
    if (!ay) return hata(hata_metni("ay okunamadı: {}", metin));
    const auto gun = kucuk_oku(p[2]);
    if (!gun) return hata(hata_metni("gün okunamadı: {}", metin));
    // Month and day are so far known to be within 0 to 255. tarih_olustur checks them against the
    // calendar, so 2025-02-29 fails here with its error text followed by the input.
    auto t = tarih_olustur(*yil, *ay, *gun);
    if (!t) return hata(fmt::format("{}: {}", hata_yaz(t.hata()), metin));
    return *t;
}

std::string tarih_metni(const KontrolTarihi& t) { return fmt::format("{:04}-{:02}-{:02}", t.yil(), t.ay(), t.gun()); }

}  // namespace tolva::kontrol::tarih_donem

/*
 * Reads currency codes and exchange rates typed as text, and steps back from a date to the working
 * day before it. A rate is held as a whole number of millionths, so no floating point is involved.
 * The date search walks one calendar day at a time, using the helpers for month length and
 * weekday.
 */
#include "tolva/domain/doviz.hpp"

#include <algorithm>
#include <limits>

#include "tolva/ortak/unicode.hpp"

namespace tolva::domain::doviz {
namespace {


int ay_uzunlugu(std::int32_t yil, int ay) {
    switch (ay) {
        case 4: case 6: case 9: case 11: return 30;
        case 2: return (yil % 400 == 0 || (yil % 4 == 0 && yil % 100 != 0)) ? 29 : 28;
        default: return 31;
    }
}

Tarih bir_gun_once(const Tarih& t) {
    if (t.gun > 1) return Tarih{t.yil, t.ay, static_cast<std::uint8_t>(t.gun - 1)};
    if (t.ay > 1) {
        const int ay = t.ay - 1;
        return Tarih{t.yil, static_cast<std::uint8_t>(ay), static_cast<std::uint8_t>(ay_uzunlugu(t.yil, ay))};
    }
    return Tarih{t.yil - 1, 12, 31};
}

// 0 = Monday ... 6 = Sunday, proleptic Gregorian (days-from-civil).
int haftanin_gunu(const Tarih& t) {
    std::int64_t y = t.yil;
    const int m = t.ay;
    const int d = t.gun;
    // January and February count as the end of the previous year, which puts the leap day last and
    // keeps the month formula regular.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t gun_no = era * 146097 + doe - 719468;  // 0 = 1970-01-01, a Thursday
    // Day 0 is a Thursday, number 3 here; the + 7 lifts the negative remainder of dates before
    // 1970.
    return static_cast<int>(((gun_no % 7) + 7 + 3) % 7);
}

}  // namespace

Sonuc<DovizCinsi, DovizHatasi> doviz_cinsi_ayristir(std::string_view metin) {
    const std::string s = unicode::buyuk(unicode::kirp(metin));
    // Tested before the shape, since "TRY" would otherwise pass as an ordinary three-letter code.
    if (s == "TRY" || s == "TL") return hata(DovizHatasi::TlDovizDegil);
    if (s.size() != 3 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return hata(DovizHatasi::DovizCinsiGecersiz);
    return DovizCinsi::Diger({s[0], s[1], s[2]});
}

std::string doviz_kodu(const DovizCinsi& cins) { return cins.kod(); }

Sonuc<Kur, DovizHatasi> kur_ayristir(std::string_view metin) {
    std::string s = unicode::kirp(metin);
    if (s.empty()) return hata(DovizHatasi::KurGecersiz);
    // A comma makes every point a thousands mark: "1.234,5" becomes "1234.5", while in "1.234" the
    // point stays the decimal mark.
    if (s.find(',') != std::string::npos) {
        std::erase(s, '.');
        std::replace(s.begin(), s.end(), ',', '.');
    }
    const auto nokta = s.find('.');
    const std::string_view tam = std::string_view(s).substr(0, nokta);
    const std::string_view kesir =
        nokta == std::string::npos ? std::string_view() : std::string_view(s).substr(nokta + 1);
    // Also refuses two commas, both turned into points above.
    if (kesir.find('.') != std::string_view::npos) return hata(DovizHatasi::KurGecersiz);
    if (tam.empty() || !unicode::ascii_rakamlar_mi(tam) || kesir.size() > 6 || !unicode::ascii_rakamlar_mi(kesir))
        return hata(DovizHatasi::KurGecersiz);

    std::int64_t deger = 0;
    for (char c : tam)
        if (__builtin_mul_overflow(deger, 10, &deger) || __builtin_add_overflow(deger, c - '0', &deger))
            return hata(DovizHatasi::KurGecersiz);
    std::int64_t milyonda = 0;
    // The fraction is padded to six digits: "32,5" gives 500000 here and 32500000 in all.
    for (std::size_t i = 0; i < 6; ++i) milyonda = milyonda * 10 + (i < kesir.size() ? kesir[i] - '0' : 0);
    if (__builtin_mul_overflow(deger, 1'000'000, &deger) || __builtin_add_overflow(deger, milyonda, &deger))
        return hata(DovizHatasi::KurGecersiz);
    if (deger == 0) return hata(DovizHatasi::KurGecersiz);
    return deger;
}

Sonuc<Tarih, DovizHatasi> onceki_is_gunu(const Tarih& tarih, const std::vector<Tarih>& tatiller) {
    Tarih gun = tarih;
    // The step back comes first, so `tarih` itself is not returned; thirty weekend days or
    // holidays in a row end in `KurBulunamadi`.
    for (int adim = 0; adim < 30; ++adim) {
        gun = bir_gun_once(gun);
        if (gun.yil < 1990) return hata(DovizHatasi::Tarih(TarihHatasi::Gecersiz));
        if (haftanin_gunu(gun) < 5 && std::find(tatiller.begin(), tatiller.end(), gun) == tatiller.end())
            return gun;
    }
    return hata(DovizHatasi::KurBulunamadi);
}

}  // namespace tolva::domain::doviz

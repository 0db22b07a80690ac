/*
 * Builds and checks voucher lines, sums them, and turns them into the texts of a preview; it also
 * reads and writes dates and shortens descriptions. Lines are collected freely by the builders,
 * and the rules are applied afterwards over the whole list by `denge_denetle` or
 * `onizleme_olustur`. Balance is decided on exact 128-bit sums, while the totals that are shown
 * stop at the 64-bit limits. No state is kept between calls.
 */
#include "tolva/domain/fis_yapisi.hpp"

#include <limits>
#include <string>

#include "tolva/domain/bilinmeyen_yonetimi.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::domain::fis_yapisi {
namespace {

// Zero and negative amounts both count as an empty side.
bool dolu(Kurus t) { return t >= 1; }

Kurus doygun_topla(Kurus a, Kurus b) {
    Kurus t = 0;
    if (!__builtin_add_overflow(a, b, &t)) return t;
    // Overflow needs two operands of the same sign, so the sign of b tells which limit was passed.
    return b > 0 ? std::numeric_limits<Kurus>::max() : std::numeric_limits<Kurus>::min();
}

template <class Taraf>
Kurus doygun_toplam(std::span<const FisSatiri> satirlar, Taraf taraf) {
    Kurus t = 0;
    for (const auto& s : satirlar) t = doygun_topla(t, taraf(s));
    return t;
}

// Exact sums decide the balance: saturated sums could make an unbalanced voucher look even.
bool dengeli(std::span<const FisSatiri> satirlar) {
    __int128 fark = 0;
    for (const auto& s : satirlar) fark += static_cast<__int128>(s.borc) - s.alacak;
    return fark == 0;
}


// Leading zeros allowed; anything beyond 9 digits is no valid year, month or day.
bool sayi_oku(std::string_view parca, std::int64_t& deger) {
    // The view below points into this copy, which has to outlive it.
    const std::string kirpik = unicode::kirp(parca);
    std::string_view s = kirpik;
    if (s.empty() || !unicode::ascii_rakamlar_mi(s)) return false;
    while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    // Counted after the leading zeros are gone, so "000000000012" still reads as 12, and nine
    // digits cannot overflow the sum.
    if (s.size() > 9) return false;
    deger = 0;
    for (char c : s) deger = deger * 10 + (c - '0');
    return true;
}

int ay_uzunlugu(std::int64_t yil, std::int64_t ay) {
    switch (ay) {
        case 4: case 6: case 9: case 11: return 30;
        case 2: return (yil % 400 == 0 || (yil % 4 == 0 && yil % 100 != 0)) ? 29 : 28;
        default: return 31;
    }
}

void iki_basamak(std::string& s, int n) {
    s.push_back(static_cast<char>('0' + n / 10 % 10));
    s.push_back(static_cast<char>('0' + n % 10));
}

}  // namespace

FisSatiri borc_satiri(HesapKodu hesap, Kurus tutar, std::string_view aciklama) {
    return FisSatiri{std::move(hesap), std::string(aciklama), tutar, 0};
}

Sonuc<FisSatiri, FisHatasi> alacak_satiri(HesapKodu hesap, Kurus tutar, std::string_view aciklama) {
    if (tutar == 0) return hata(FisHatasi::IkisiSifir);
    return FisSatiri{std::move(hesap), std::string(aciklama), 0, tutar};
}

void borc_satiri_ekle(std::vector<FisSatiri>& satirlar, HesapKodu hesap, Kurus tutar,
                      std::string_view aciklama) {
    if (tutar == 0) return;
    satirlar.push_back(borc_satiri(std::move(hesap), tutar, aciklama));
}

void alacak_satiri_ekle(std::vector<FisSatiri>& satirlar, HesapKodu hesap, Kurus tutar,
                        std::string_view aciklama) {
    // A zero amount is kept here, and `denge_denetle` answers such a line with `IkisiSifir`.
    satirlar.push_back(FisSatiri{std::move(hesap), std::string(aciklama), 0, tutar});
}

Kurus borc_toplami(std::span<const FisSatiri> satirlar) {
    return doygun_toplam(satirlar, [](const FisSatiri& s) { return s.borc; });
}

Kurus alacak_toplami(std::span<const FisSatiri> satirlar) {
    return doygun_toplam(satirlar, [](const FisSatiri& s) { return s.alacak; });
}

Sonuc<void, FisHatasi> denge_denetle(std::span<const FisSatiri> satirlar) {
    if (satirlar.empty()) return hata(FisHatasi::SatirYok);
    for (const auto& s : satirlar) {
        // A line of -5 and 0 ends here too, as neither side reaches 1.
        if (!dolu(s.borc) && !dolu(s.alacak)) return hata(FisHatasi::IkisiSifir);
        if (dolu(s.borc) && dolu(s.alacak)) return hata(FisHatasi::IkisiDolu);
    }
    if (!dengeli(satirlar)) return hata(FisHatasi::Dengesiz);
    return Tamam{};
}

std::size_t bilinmeyen_satir_sayisi(std::span<const FisSatiri> satirlar) {
    std::size_t n = 0;
    for (const auto& s : satirlar)
        if (bilinmeyen_yonetimi::bilinmeyen_mi(s.hesap.kod)) ++n;
    return n;
}

Sonuc<FisOnizleme, OnizlemeHatasi> onizleme_olustur(std::span<const FisSatiri> satirlar,
                                                    std::string_view tarih,
                                                    std::string_view baslik) {
    if (satirlar.empty()) return hata(OnizlemeHatasi::BosFis);
    if (!dengeli(satirlar)) return hata(OnizlemeHatasi::Dengesiz);
    FisOnizleme o;
    o.tarih = std::string(tarih);
    o.baslik = std::string(baslik);
    o.satirlar.reserve(satirlar.size());
    for (const auto& s : satirlar) {
        o.satirlar.push_back(OnizlemeSatiri{hesap::kod_gruplu_yaz(s.hesap), kurus_yazi(s.borc),
                                            kurus_yazi(s.alacak), s.aciklama});
    }
    o.bilinmeyen_hesap = bilinmeyen_satir_sayisi(satirlar) > 0;
    o.borc_toplam = kurus_yazi(borc_toplami(satirlar));
    // The balance test above has shown the exact totals equal, so one text serves both sides.
    o.alacak_toplam = o.borc_toplam;
    return o;
}

std::string kurus_yazi(Kurus tutar) {
    // Negated as unsigned, because the lowest 64-bit value has no positive counterpart. An amount
    // of -5 gives m = 5 and the text "-0.05".
    const std::uint64_t m = tutar < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(tutar)
                                      : static_cast<std::uint64_t>(tutar);
    std::string s = tutar < 0 ? "-" : "";
    s += std::to_string(m / 100);
    s.push_back('.');
    iki_basamak(s, static_cast<int>(m % 100));
    return s;
}

Sonuc<Tarih, TarihHatasi> tarih_ayristir(std::string_view metin) {
    const std::string kirpik = unicode::kirp(metin);
    std::string_view s = kirpik;
    std::int64_t parca[3] = {0, 0, 0};
    for (int n = 0; n < 3; ++n) {
        const auto tire = s.find('-');
        // The first two parts need a dash after them and the third must have none, so "2024-05"
        // and "2024-05-01-2" are both refused.
        if ((n < 2) == (tire == std::string_view::npos)) return hata(TarihHatasi::Gecersiz);
        if (!sayi_oku(s.substr(0, tire), parca[n])) return hata(TarihHatasi::Gecersiz);
        if (tire != std::string_view::npos) s.remove_prefix(tire + 1);
    }
    const auto [yil, ay, gun] = parca;
    // The month is checked before its length is asked for, and all ranges before the narrowing
    // casts; "2023-02-29" fails because that February has 28 days.
    if (yil < 1990 || yil > 2100 || ay < 1 || ay > 12 || gun < 1 || gun > ay_uzunlugu(yil, ay))
        return hata(TarihHatasi::Gecersiz);
    return Tarih{static_cast<std::int32_t>(yil), static_cast<std::uint8_t>(ay),
                 static_cast<std::uint8_t>(gun)};
}

std::string tarih_yazi(const Tarih& tarih) {
    std::string s;
    iki_basamak(s, tarih.gun);
    s.push_back('.');
    iki_basamak(s, tarih.ay);
    s.push_back('.');
    const int y = tarih.yil;
    // The year is written as two pairs: 2024 gives "20" and "24".
    iki_basamak(s, y / 100 % 100);
    iki_basamak(s, y % 100);
    return s;
}

std::int64_t kdv_orani_yuzde(KdvOrani oran) {
    switch (oran) {
        case KdvOrani::Yuzde0: return 0;
        case KdvOrani::Yuzde1: return 1;
        case KdvOrani::Yuzde8: return 8;
        case KdvOrani::Yuzde10: return 10;
        case KdvOrani::Yuzde18: return 18;
        case KdvOrani::Yuzde20: return 20;
    }
    // Reached only by a value outside the listed rates, such as one cast from a number.
    return 0;
}

// Per mille is the unit `tutar::kdv_ayir` takes: 20 % becomes 200.
std::int64_t kdv_orani_binde(KdvOrani oran) { return kdv_orani_yuzde(oran) * 10; }

std::string aciklama_kisalt(std::string_view metin) {
    std::size_t i = 0;
    // Counts code points, not bytes, so the cut does not fall inside a multi-byte letter.
    for (int n = 0; n < 50 && i < metin.size(); ++n) unicode::sonraki(metin, i);
    std::string_view bas = metin.substr(0, i);
    // Trailing white space off, read backwards by code point boundaries.
    std::size_t son = bas.size();
    while (son > 0) {
        // Steps back over UTF-8 continuation bytes (10xxxxxx) to the start of the last character.
        std::size_t b = son - 1;
        while (b > 0 && (static_cast<unsigned char>(bas[b]) & 0xC0) == 0x80) --b;
        // `sonraki` advances the index it is given, so a copy is passed and b keeps the start of
        // the character for the cut.
        std::size_t j = b;
        if (!unicode::bosluk_mu(unicode::sonraki(bas, j))) break;
        son = b;
    }
    return std::string(bas.substr(0, son));
}

}  // namespace tolva::domain::fis_yapisi

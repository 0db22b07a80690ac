#pragma once
// Voucher lines, the balance check, the preview, calendar dates and VAT rate kinds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/domain/hata.hpp"
#include "tolva/domain/hesap.hpp"
#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::domain {

// One voucher line. In a valid line exactly one side is filled (at least 1 kuruş) and the other
// is 0; zero and negative amounts count as empty.
struct FisSatiri {
    HesapKodu hesap;
    std::string aciklama;
    Kurus borc = 0;
    Kurus alacak = 0;

    friend bool operator==(const FisSatiri&, const FisSatiri&) = default;
};

// One preview line: the account's display form and amounts in preview form ("1234.56").
struct OnizlemeSatiri {
    std::string hesap;
    std::string borc;
    std::string alacak;
    std::string aciklama;

    friend bool operator==(const OnizlemeSatiri&, const OnizlemeSatiri&) = default;
};

// The preview people see and every transfer path reads back.
struct FisOnizleme {
    std::string tarih;   // as the caller gave it
    std::string baslik;  // as the caller gave it
    std::vector<OnizlemeSatiri> satirlar;
    std::string borc_toplam;
    std::string alacak_toplam;  // always equal to borc_toplam
    bool bilinmeyen_hesap = false;  // a line is on the placeholder "999"

    friend bool operator==(const FisOnizleme&, const FisOnizleme&) = default;
};

// A calendar date; one built by `tarih_ayristir` has a year 1990-2100 and an existing day.
struct Tarih {
    std::int32_t yil = 1990;
    std::uint8_t ay = 1;
    std::uint8_t gun = 1;

    friend auto operator<=>(const Tarih&, const Tarih&) = default;
};

// VAT rate kinds; the underlying values 0-5 are the rate codes.
enum class KdvOrani : std::uint8_t { Yuzde0, Yuzde1, Yuzde8, Yuzde10, Yuzde18, Yuzde20 };

namespace fis_yapisi {

// A debit line (credit 0); the amount is not tested.
FisSatiri borc_satiri(HesapKodu hesap, Kurus tutar, std::string_view aciklama);
// A credit line (debit 0); `IkisiSifir` for an amount of 0 (a negative amount is taken).
Sonuc<FisSatiri, FisHatasi> alacak_satiri(HesapKodu hesap, Kurus tutar, std::string_view aciklama);
// Appends a debit line; an amount of 0 appends nothing.
void borc_satiri_ekle(std::vector<FisSatiri>& satirlar, HesapKodu hesap, Kurus tutar,
                      std::string_view aciklama);
// Appends a credit line, also for an amount of 0 (which the balance check then refuses).
void alacak_satiri_ekle(std::vector<FisSatiri>& satirlar, HesapKodu hesap, Kurus tutar,
                        std::string_view aciklama);

// Sums of one side; they saturate at the 64-bit limits instead of wrapping.
Kurus borc_toplami(std::span<const FisSatiri> satirlar);
Kurus alacak_toplami(std::span<const FisSatiri> satirlar);

// `SatirYok` without lines; the first line with neither side filled gives `IkisiSifir`, with
// both filled `IkisiDolu`; unequal totals give `Dengesiz`. Accounts are not looked at.
Sonuc<void, FisHatasi> denge_denetle(std::span<const FisSatiri> satirlar);

// Lines whose stored account is exactly "999".
std::size_t bilinmeyen_satir_sayisi(std::span<const FisSatiri> satirlar);

// The preview: `BosFis` without lines, `Dengesiz` when the totals differ. The per-line tests of
// the balance check are not applied here.
Sonuc<FisOnizleme, OnizlemeHatasi> onizleme_olustur(std::span<const FisSatiri> satirlar,
                                                    std::string_view tarih,
                                                    std::string_view baslik);

// The preview form of an amount: "1234.56", "-0.05", "0.00".
std::string kurus_yazi(Kurus tutar);

// Reads "YYYY-AA-GG" (parts need not be padded; blanks around the text and the parts are
// allowed); `Gecersiz` otherwise or for a date outside 1990-2100 or not in the calendar.
Sonuc<Tarih, TarihHatasi> tarih_ayristir(std::string_view metin);
// "GG.AA.YYYY".
std::string tarih_yazi(const Tarih& tarih);

std::int64_t kdv_orani_yuzde(KdvOrani oran);
std::int64_t kdv_orani_binde(KdvOrani oran);

// The first 50 characters (Unicode scalar values), trailing white space removed.
std::string aciklama_kisalt(std::string_view metin);

}  // namespace fis_yapisi
}  // namespace tolva::domain

#pragma once
// The neutral CSV voucher file: UTF-8 with a byte order mark, ";" between fields, CR LF after
// every row, one row per voucher line. Meant for import into other accounting software, so
// every voucher that is not fit for booking is refused (and, through `csv_dosyasi_olustur`,
// left out of the file).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tolva/domain/fis_yapisi.hpp"
#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::cikti {

// One voucher as the export writers read it. It only points into the caller's planned voucher,
// which must outlive the call.
struct AktarimFisi {
    std::string_view fis_no;
    const domain::FisOnizleme& onizleme;  // date, title, lines, totals, placeholder flag
    std::string_view evrak_no;
    std::string_view vergi_no;
};

}  // namespace tolva::cikti

namespace tolva::cikti::bicim {

// Lines one voucher may have.
inline constexpr std::size_t kAzamiSatir = 32000;

// The check a voucher failed, with what its message names. `fis` is the voucher's 1-based
// position in the list the renderer was given; `satir` counts that voucher's lines from 1.
struct AktarimHatasi {
    enum class Tur : std::uint8_t {
        SatirYok,           // "{fis}. fişte satır yok"
        Dengesiz,           // "{fis}. fiş dengesiz: borç {borc} kuruş, alacak {alacak} kuruş"
        ToplamUyusmuyor,    // "{fis}. fişin toplamları satırlarla uyuşmuyor"
        BilinmeyenHesap,    // "{fis}. fişte bilinmeyen hesap (999) var"
        HesapKodu,          // "{fis}. fiş {satir}. satır hesap kodu geçersiz: {deger}"
        Tutar,              // "{fis}. fiş {satir}. satır tutarı geçersiz: {deger}"
        TekTarafDegil,      // "{fis}. fiş {satir}. satırda borç ve alacaktan tam biri dolu olmalı"
        Tarih,              // "{fis}. fiş tarihi geçersiz: {deger}"
        VergiNo,            // "{fis}. fişin vergi numarası 10 veya 11 haneli olmalı"
        FisNo,              // "{fis}. fişin numarası geçersiz"
        SatirSiniri,        // "{fis}. fiş 32000 satır sınırını aşıyor"
    };
    Tur tur = Tur::SatirYok;
    std::size_t fis = 0;
    std::size_t satir = 0;
    domain::Kurus borc = 0;
    domain::Kurus alacak = 0;
    std::string deger;  // the account, amount or date text as it came

    std::string metin() const;
    friend bool operator==(const AktarimHatasi&, const AktarimHatasi&) = default;
};

// The Turkish text of a failure (the comments of `AktarimHatasi::Tur`).
std::string hata_yaz(const AktarimHatasi& h);

// The renderer: checks every voucher in order and, when all pass, writes the whole file. The
// first failing check ends the run and nothing is written. Per voucher: at least one line; no
// placeholder flag; at most `kAzamiSatir` lines; the date "YYYY-AA-GG" with full digits, year
// 1900-2999, a day of the calendar; a tax number empty or of 10 or 11 ASCII digits; a number of
// 1 to 32 ASCII letters, digits, "-" or "_"; per line an account code that is not "999",
// amounts that `nokta_tutari_oku` reads with exactly one side above 0; equal debit and credit
// sums that also equal the stated totals.
Sonuc<std::string, AktarimHatasi> fisleri_yaz(std::span<const AktarimFisi> fisler);

// Every check of the renderer on one voucher alone (so its text names voucher 1); none when it
// passes.
std::optional<AktarimHatasi> fisi_denetle(const AktarimFisi& fis);

// Only the checks that decide whether a voucher can be booked at all, whatever the file format:
// at least one line, no placeholder flag, no line on "999", equal debit and credit sums that
// also equal the stated totals. Dates, numbers and text forms are the CSV file's own concern and
// are not looked at; an amount text that does not read counts as nothing, as in the workbook
// (which leaves its cell empty). The text names voucher 1; none when it passes.
std::optional<AktarimHatasi> kayit_denetle(const AktarimFisi& fis);

// The CSV file and how many vouchers it holds and left out.
struct CsvDosyasi {
    std::string icerik;
    std::size_t fis_sayisi = 0;
    std::size_t atlanan = 0;
};

// Every voucher is rendered alone first; those that fail are left out and counted, the first
// failure remembered as "{fis_no}: {text}" (its text names voucher 1). The kept vouchers are then
// written together. Fails with "CSV üretilemedi, {left out} fiş uygun değil. {first failure}"
// when none is kept ("... 0 fiş uygun değil. aktarılacak fiş yok" for an empty list).
Sonuc<CsvDosyasi, std::string> csv_dosyasi_olustur(std::span<const AktarimFisi> fisler);

// A preview amount text ("1234.56", "12.5", "12.") as kuruş: trimmed, 1 to 15 ASCII digits,
// optionally a point and at most two digits. None for anything else (a sign, ".5", "1.234").
std::optional<domain::Kurus> nokta_tutari_oku(std::string_view metin);

// A text of exactly `hane` ASCII digits as a number; none otherwise (or when it overflows).
std::optional<std::uint64_t> hane_sayisi_oku(std::string_view metin, std::size_t hane);

// Kuruş as "1234,56" / "0,05": no thousands separator.
std::string tutar_yazi(domain::Kurus tutar);

// A text field made safe for a spreadsheet: control characters (below U+0020 and U+007F to
// U+009F) become spaces, white space is collapsed, and a text that would start a formula ("=",
// "+", "-", "@", tab, CR) gets an apostrophe in front.
std::string hucre_temizle(std::string_view metin);

// The fields joined with ";"; a field holding ";", a double quote, LF or CR is quoted with its
// double quotes doubled. No line end.
std::string satir_yaz(std::span<const std::string> alanlar);

}  // namespace tolva::cikti::bicim

/*
 * Checks vouchers and turns them into one semicolon-separated CSV text. kabul_et validates a
 * voucher and copies it into a KabulFis with amounts as whole kuruş; fisleri_yaz accepts the
 * entire list this way before it formats a row, so one refusal gives an error and no text.
 * csv_dosyasi_olustur tries fisleri_yaz on each voucher alone, drops the refused ones and writes
 * the rest together. fisi_denetle exposes the full check for one voucher, while kayit_denetle
 * applies only the checks on lines, unknown account, balance and totals. Refusals travel as
 * AktarimHatasi values and become text in hata_yaz.
 */
#include "tolva/cikti/bicim.hpp"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "tolva/domain/hesap.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::cikti::bicim {
namespace {

using domain::Kurus;
using Tur = AktarimHatasi::Tur;

// The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding and show the
// Turkish letters correctly.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// The eight columns must keep the order of the alanlar array in fisleri_yaz.
constexpr std::string_view kBaslik = "Fiş No;Fiş Tarihi;Hesap Kodu;Açıklama;Evrak No;Vergi No;Borç;Alacak";

using unicode::ascii_rakam;

// Splits at every run of white space and joins the pieces with single blanks.
std::string bosluk_daralt(std::string_view metin) {
    std::string sonuc;
    bool bosluk_bekliyor = false;
    std::size_t i = 0;
    while (i < metin.size()) {
        const char32_t c = unicode::sonraki(metin, i);
        if (unicode::bosluk_mu(c)) {
            // A blank is owed only once something has been written, which drops leading white
            // space; trailing white space is dropped because the owed blank is written only before
            // a further character.
            bosluk_bekliyor = !sonuc.empty();
            continue;
        }
        if (bosluk_bekliyor) sonuc.push_back(' ');
        bosluk_bekliyor = false;
        unicode::ekle(sonuc, c);
    }
    return sonuc;
}

// Gregorian rule: 2000 and 2024 give 29 for February, 1900 and 2023 give 28. An ay outside 1 to 12
// would give 31, so the caller must check the month first.
unsigned ay_uzunlugu(std::uint64_t yil, std::uint64_t ay) {
    switch (ay) {
        case 4: case 6: case 9: case 11: return 30;
        case 2: return (yil % 400 == 0 || (yil % 4 == 0 && yil % 100 != 0)) ? 29 : 28;
        default: return 31;
    }
}

// One accepted line. tutar is above zero, and borc tells which of the two sides it belongs to.
struct KabulSatiri {
    std::string hesap;  // display form with dots
    bool borc = true;
    Kurus tutar = 0;
    std::string aciklama;
};

// An accepted voucher. no and vergi_no are views, so the text behind the source voucher must
// outlive this object; the other texts are owned copies.
struct KabulFis {
    std::string_view no;
    std::uint64_t yil = 0, ay = 0, gun = 0;
    std::string aciklama;
    std::string evrak_no;
    std::string_view vergi_no;
    std::vector<KabulSatiri> satirlar;
    Kurus toplam = 0;
};

// fis and satir count from 1; satir 0 means that the refusal concerns the whole voucher and not
// one line.
AktarimHatasi hata_kur(Tur tur, std::size_t fis, std::size_t satir = 0, std::string deger = {}) {
    AktarimHatasi h;
    h.tur = tur;
    h.fis = fis;
    h.satir = satir;
    h.deger = std::move(deger);
    return h;
}

// Reads year-month-day with exactly 4, 2 and 2 digits after trimming, so "2024-2-9" is refused,
// and so is a day the month does not have, such as "2023-02-29".
std::optional<std::array<std::uint64_t, 3>> tarih_oku(std::string_view metin) {
    const std::string kirpik = unicode::kirp(metin);
    std::vector<std::string_view> parcalar;
    // The pieces are views into kirpik, which therefore has to stay alive until the digits are
    // read.
    std::string_view s = kirpik;
    while (true) {
        const auto n = s.find('-');
        // Without a further dash n is npos and substr takes the whole rest as the last piece.
        // "2024-03-05-1" gives four pieces and fails the count below.
        parcalar.push_back(s.substr(0, n));
        if (n == std::string_view::npos) break;
        s.remove_prefix(n + 1);
    }
    if (parcalar.size() != 3) return std::nullopt;
    const auto yil = hane_sayisi_oku(parcalar[0], 4);
    const auto ay = hane_sayisi_oku(parcalar[1], 2);
    const auto gun = hane_sayisi_oku(parcalar[2], 2);
    if (!yil || !ay || !gun) return std::nullopt;
    if (*yil < 1900 || *yil > 2999 || *ay < 1 || *ay > 12) return std::nullopt;
    if (*gun < 1 || *gun > ay_uzunlugu(*yil, *ay)) return std::nullopt;
    return std::array<std::uint64_t, 3>{*yil, *ay, *gun};
}

// An empty number is accepted, since the tax number is optional. Otherwise only the length and the
// digits are checked, not a check digit.
bool vergi_no_gecerli(std::string_view v) {
    if (v.empty()) return true;
    if (v.size() != 10 && v.size() != 11) return false;
    for (char c : v)
        if (!ascii_rakam(c)) return false;
    return true;
}

// Accepts 1 to 32 ASCII letters, digits, "-" and "_"; none of these makes satir_yaz quote the
// field.
bool fis_no_gecerli(std::string_view no) {
    if (no.empty() || no.size() > 32) return false;
    for (char c : no) {
        const bool harf = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!harf && !ascii_rakam(c) && c != '-' && c != '_') return false;
    }
    return true;
}

// CSV readers split on blanks or dashes differently; dots keep the grouping unambiguous.
std::string noktali_hesap(const domain::HesapKodu& kod) {
    std::string s = domain::hesap::kod_gruplu_yaz(kod);
    for (char& c : s)
        if (c == ' ' || c == '-' || c == '/' || c == '_') c = '.';
    return s;
}

// The first failed check decides which refusal is reported, so the order of the checks shows in
// the messages. sira is the voucher's place in the list, counted from 1. The line limit is tested
// before a line is parsed.
Sonuc<KabulFis, AktarimHatasi> kabul_et(const AktarimFisi& f, std::size_t sira) {
    const auto& o = f.onizleme;
    if (o.satirlar.empty()) return hata(hata_kur(Tur::SatirYok, sira));
    if (o.bilinmeyen_hesap) return hata(hata_kur(Tur::BilinmeyenHesap, sira));
    if (o.satirlar.size() > kAzamiSatir) return hata(hata_kur(Tur::SatirSiniri, sira));
    const auto tarih = tarih_oku(o.tarih);
    if (!tarih) return hata(hata_kur(Tur::Tarih, sira, 0, o.tarih));
    if (!vergi_no_gecerli(f.vergi_no)) return hata(hata_kur(Tur::VergiNo, sira));
    if (!fis_no_gecerli(f.fis_no)) return hata(hata_kur(Tur::FisNo, sira));

    KabulFis k;
    k.no = f.fis_no;
    k.yil = (*tarih)[0];
    k.ay = (*tarih)[1];
    k.gun = (*tarih)[2];
    k.aciklama = bosluk_daralt(o.baslik);
    k.evrak_no = bosluk_daralt(f.evrak_no);
    k.vergi_no = f.vergi_no;
    k.satirlar.reserve(o.satirlar.size());

    Kurus borc_toplam = 0, alacak_toplam = 0;
    for (std::size_t i = 0; i < o.satirlar.size(); ++i) {
        const auto& s = o.satirlar[i];
        const std::size_t no = i + 1;
        auto kod = domain::hesap::kod_ayristir(s.hesap);
        if (!kod) return hata(hata_kur(Tur::HesapKodu, sira, no, s.hesap));
        // Account 999 is refused even when the bilinmeyen_hesap flag is not set, with the same
        // error and no line number.
        if (kod->kod == "999") return hata(hata_kur(Tur::BilinmeyenHesap, sira));
        const auto borc = nokta_tutari_oku(s.borc);
        if (!borc) return hata(hata_kur(Tur::Tutar, sira, no, s.borc));
        const auto alacak = nokta_tutari_oku(s.alacak);
        if (!alacak) return hata(hata_kur(Tur::Tutar, sira, no, s.alacak));
        // The two comparisons are equal when both sides are zero or both are filled; exactly one
        // may be. Testing above zero is enough because nokta_tutari_oku refuses a sign.
        if ((*borc > 0) == (*alacak > 0)) return hata(hata_kur(Tur::TekTarafDegil, sira, no));

        const bool borc_tarafi = *borc > 0;
        const Kurus tutar = borc_tarafi ? *borc : *alacak;
        // A reference to the total of the line's own side, so that the checked addition below
        // updates just that one.
        Kurus& toplam = borc_tarafi ? borc_toplam : alacak_toplam;
        // A hundred lines of 999999999999999.99 exceed Kurus; this is reported as a totals error
        // before the balance is looked at.
        if (__builtin_add_overflow(toplam, tutar, &toplam)) return hata(hata_kur(Tur::ToplamUyusmuyor, sira));
        k.satirlar.push_back({noktali_hesap(*kod), borc_tarafi, tutar, bosluk_daralt(s.aciklama)});
    }
    if (borc_toplam != alacak_toplam) {
        auto h = hata_kur(Tur::Dengesiz, sira);
        h.borc = borc_toplam;
        h.alacak = alacak_toplam;
        return hata(std::move(h));
    }
    const auto yazili_borc = nokta_tutari_oku(o.borc_toplam);
    const auto yazili_alacak = nokta_tutari_oku(o.alacak_toplam);
    // Both sides are known to be equal here, so comparing each written total with borc_toplam is
    // enough. A total that cannot be read counts as a mismatch.
    if (!yazili_borc || !yazili_alacak || *yazili_borc != borc_toplam || *yazili_alacak != borc_toplam)
        return hata(hata_kur(Tur::ToplamUyusmuyor, sira));
    k.toplam = borc_toplam;
    return k;
}

void satir_ekle(std::string& cikti, std::span<const std::string> alanlar) {
    cikti += satir_yaz(alanlar);
    cikti += "\r\n";
}

}  // namespace

std::string hata_yaz(const AktarimHatasi& h) {
    switch (h.tur) {
        case Tur::SatirYok: return fmt::format("{}. fişte satır yok", h.fis);
        // The sums appear as plain kuruş: 120.00 is shown as 12000.
        case Tur::Dengesiz: return fmt::format("{}. fiş dengesiz: borç {} kuruş, alacak {} kuruş", h.fis, h.borc, h.alacak);
        case Tur::ToplamUyusmuyor: return fmt::format("{}. fişin toplamları satırlarla uyuşmuyor", h.fis);
        case Tur::BilinmeyenHesap: return fmt::format("{}. fişte bilinmeyen hesap (999) var", h.fis);
        case Tur::HesapKodu: return fmt::format("{}. fiş {}. satır hesap kodu geçersiz: {}", h.fis, h.satir, h.deger);
        case Tur::Tutar: return fmt::format("{}. fiş {}. satır tutarı geçersiz: {}", h.fis, h.satir, h.deger);
        case Tur::TekTarafDegil:
            return fmt::format("{}. fiş {}. satırda borç ve alacaktan tam biri dolu olmalı", h.fis, h.satir);
        case Tur::Tarih: return fmt::format("{}. fiş tarihi geçersiz: {}", h.fis, h.deger);
        case Tur::VergiNo: return fmt::format("{}. fişin vergi numarası 10 veya 11 haneli olmalı", h.fis);
        case Tur::FisNo: return fmt::format("{}. fişin numarası geçersiz", h.fis);
        case Tur::SatirSiniri: return fmt::format("{}. fiş {} satır sınırını aşıyor", h.fis, kAzamiSatir);
    }
    // The switch has no default, so a compiler can warn when a new Tur lacks a text; this line
    // serves only values outside the enumeration.
    return {};
}

std::string AktarimHatasi::metin() const { return hata_yaz(*this); }

Sonuc<std::string, AktarimHatasi> fisleri_yaz(std::span<const AktarimFisi> fisler) {
    std::vector<KabulFis> kabul;
    kabul.reserve(fisler.size());
    for (std::size_t i = 0; i < fisler.size(); ++i) {
        auto k = kabul_et(fisler[i], i + 1);
        if (!k) return hata(std::move(k).hata());
        kabul.push_back(std::move(k).deger());
    }

    std::string cikti(kBom);
    cikti += kBaslik;
    cikti += "\r\n";
    // The unused side of a line is written as "0,00" and not left empty.
    const std::string sifir = tutar_yazi(0);
    for (const auto& f : kabul) {
        // The day comes first: "2024-03-05" becomes "05.03.2024".
        const std::string tarih = fmt::format("{:02}.{:02}.{:04}", f.gun, f.ay, f.yil);
        const std::string evrak_no = hucre_temizle(f.evrak_no);
        for (const auto& s : f.satirlar) {
            const std::string tutar = tutar_yazi(s.tutar);
            // Fields follow the order of kBaslik. A line without a description takes the
            // voucher's; one made of blanks counts as empty because kabul_et has already collapsed
            // it.
            const std::string alanlar[] = {
                std::string(f.no),
                tarih,
                s.hesap,
                hucre_temizle(s.aciklama.empty() ? f.aciklama : s.aciklama),
                evrak_no,
                std::string(f.vergi_no),
                s.borc ? tutar : sifir,
                s.borc ? sifir : tutar,
            };
            satir_ekle(cikti, alanlar);
        }
    }
    return cikti;
}

// The voucher is checked as a list of one, so a message calls it number 1. An empty result means
// it is accepted.
std::optional<AktarimHatasi> fisi_denetle(const AktarimFisi& fis) {
    auto k = kabul_et(fis, 1);
    if (!k) return std::move(k).hata();
    return std::nullopt;
}

// Leaves the date, tax number, voucher number and form of the account code unchecked, and lets a
// line fill both sides. An amount that cannot be read counts as zero and shows only if the sums
// then disagree.
std::optional<AktarimHatasi> kayit_denetle(const AktarimFisi& fis) {
    const auto& o = fis.onizleme;
    if (o.satirlar.empty()) return hata_kur(Tur::SatirYok, 1);
    if (o.bilinmeyen_hesap) return hata_kur(Tur::BilinmeyenHesap, 1);
    Kurus borc = 0, alacak = 0;
    for (const auto& s : o.satirlar) {
        if (auto kod = domain::hesap::kod_ayristir(s.hesap); kod && kod->kod == "999")
            return hata_kur(Tur::BilinmeyenHesap, 1);
        if (__builtin_add_overflow(borc, nokta_tutari_oku(s.borc).value_or(0), &borc) ||
            __builtin_add_overflow(alacak, nokta_tutari_oku(s.alacak).value_or(0), &alacak))
            return hata_kur(Tur::ToplamUyusmuyor, 1);
    }
    if (borc != alacak) {
        auto h = hata_kur(Tur::Dengesiz, 1);
        h.borc = borc;
        h.alacak = alacak;
        return h;
    }
    const auto yazili_borc = nokta_tutari_oku(o.borc_toplam);
    const auto yazili_alacak = nokta_tutari_oku(o.alacak_toplam);
    if (!yazili_borc || !yazili_alacak || *yazili_borc != borc || *yazili_alacak != borc)
        return hata_kur(Tur::ToplamUyusmuyor, 1);
    return std::nullopt;
}

Sonuc<CsvDosyasi, std::string> csv_dosyasi_olustur(std::span<const AktarimFisi> fisler) {
    std::vector<AktarimFisi> kalan;
    std::size_t atlanan = 0;
    std::string ilk_hata;
    for (const auto& f : fisler) {
        // kabul_et looks at no other voucher, so a trial with a list of one settles whether this
        // voucher can go into the file.
        auto tek = fisleri_yaz(std::span<const AktarimFisi>(&f, 1));
        if (tek) {
            kalan.push_back(f);
            continue;
        }
        // Only the first refusal is kept as text. Its position is 1 because of the trial list, so
        // the voucher number is put in front to identify it.
        if (atlanan++ == 0) ilk_hata = fmt::format("{}: {}", f.fis_no, hata_yaz(tek.hata()));
    }
    if (kalan.empty()) {
        if (fisler.empty()) ilk_hata = "aktarılacak fiş yok";
        return hata(fmt::format("CSV üretilemedi, {} fiş uygun değil. {}", atlanan, ilk_hata));
    }
    // Each voucher left has passed alone and the order is unchanged; a refusal here would still be
    // handed on.
    auto icerik = fisleri_yaz(kalan);
    if (!icerik) return hata(hata_yaz(icerik.hata()));
    return CsvDosyasi{std::move(icerik).deger(), kalan.size(), atlanan};
}

// Reads an unsigned amount with a dot into kuruş: "12.5" gives 1250, "12." gives 1200 and "7"
// gives 700, while ".5", "1.234" and "-5.00" give nothing.
std::optional<Kurus> nokta_tutari_oku(std::string_view metin) {
    const std::string kirpik = unicode::kirp(metin);
    if (kirpik.empty()) return std::nullopt;
    const std::string_view s = kirpik;
    const auto nokta = s.find('.');
    const std::string_view tam = s.substr(0, nokta);
    const std::string_view kesir = nokta == std::string_view::npos ? std::string_view() : s.substr(nokta + 1);
    // Fifteen whole digits give at most 99999999999999999 kuruş. Of "1.2.3" the part after the
    // first dot is "2.3", which is too long, so a second dot is refused too.
    if (tam.empty() || tam.size() > 15 || kesir.size() > 2) return std::nullopt;
    const auto tam_deger = hane_sayisi_oku(tam, tam.size());
    if (!tam_deger) return std::nullopt;
    std::uint64_t kesir_deger = 0;
    if (!kesir.empty()) {
        const auto k = hane_sayisi_oku(kesir, kesir.size());
        if (!k) return std::nullopt;
        // A single decimal digit means tenths, so the 5 of "12.5" counts as 50 kuruş.
        kesir_deger = kesir.size() == 1 ? *k * 10 : *k;
    }
    Kurus deger = 0;
    if (__builtin_mul_overflow(static_cast<Kurus>(*tam_deger), Kurus{100}, &deger) ||
        __builtin_add_overflow(deger, static_cast<Kurus>(kesir_deger), &deger))
        return std::nullopt;
    return deger;
}

// The text must have exactly hane ASCII digits: "0042" with 4 gives 42, "042" with 4 gives
// nothing. Empty text with hane 0 would read as 0, so nokta_tutari_oku tests for empty parts
// itself.
std::optional<std::uint64_t> hane_sayisi_oku(std::string_view metin, std::size_t hane) {
    if (metin.size() != hane) return std::nullopt;
    std::uint64_t deger = 0;
    for (char c : metin) {
        if (!ascii_rakam(c)) return std::nullopt;
        if (__builtin_mul_overflow(deger, std::uint64_t{10}, &deger) ||
            __builtin_add_overflow(deger, static_cast<std::uint64_t>(c - '0'), &deger))
            return std::nullopt;
    }
    return deger;
}

std::string tutar_yazi(Kurus tutar) {
    // Accepted amounts are positive; a negative one still reads back as itself.
    const bool eksi = tutar < 0;
    // The negation is done in unsigned arithmetic because the smallest Kurus has no positive
    // counterpart.
    const std::uint64_t mutlak = eksi ? 0 - static_cast<std::uint64_t>(tutar) : static_cast<std::uint64_t>(tutar);
    return fmt::format("{}{},{:02}", eksi ? "-" : "", mutlak / 100, mutlak % 100);
}

// Control characters become blanks first, so a line break inside a cell ends as a single blank and
// joined words stay apart.
std::string hucre_temizle(std::string_view metin) {
    std::string duz;
    duz.reserve(metin.size());
    std::size_t i = 0;
    while (i < metin.size()) {
        const char32_t c = unicode::sonraki(metin, i);
        // The test is on code points, not bytes: "ş" is encoded as C5 9F, and a byte test would
        // destroy its second half.
        unicode::ekle(duz, (c < 0x20 || (c >= 0x7F && c <= 0x9F)) ? U' ' : c);
    }
    // Collapsing comes before the look at the first character, so "  \t=1" is seen as "=1" and
    // becomes "'=1".
    std::string sonuc = bosluk_daralt(duz);
    // A spreadsheet would run a leading "=", "+", "-" or "@" as a formula.
    if (!sonuc.empty()) {
        const char ilk = sonuc.front();
        if (ilk == '=' || ilk == '+' || ilk == '-' || ilk == '@' || ilk == '\t' || ilk == '\r') sonuc.insert(0, "'");
    }
    return sonuc;
}

// Quotes only a field holding a semicolon, a quote or a line break, and doubles the quotes inside:
// d"e becomes "d""e". The line ending is left to satir_ekle.
std::string satir_yaz(std::span<const std::string> alanlar) {
    std::string satir;
    for (std::size_t i = 0; i < alanlar.size(); ++i) {
        if (i) satir.push_back(';');
        const std::string& a = alanlar[i];
        if (a.find_first_of(";\"\n\r") == std::string::npos) {
            satir += a;
            continue;
        }
        satir.push_back('"');
        for (char c : a) {
            if (c == '"') satir.push_back('"');
            satir.push_back(c);
        }
        satir.push_back('"');
    }
    return satir;
}

}  // namespace tolva::cikti::bicim

#pragma once
// What both integrator connectors share: the error kinds with their codes and texts, the
// integrator date, the invoice summary of a listing and one list page.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::eentegrator {

enum class HataTuru : std::uint8_t {
    KimlikReddedildi = 0,   // "kimlik-reddedildi", text
    OturumSuresiDoldu = 1,  // "oturum-suresi-doldu"
    YetkiYok = 2,           // "yetki-yok", text
    HizSiniri = 3,          // "hiz-siniri", optional seconds
    ZamanAsimi = 4,         // "zaman-asimi"
    AgHatasi = 5,           // "ag-hatasi", text
    SunucuHatasi = 6,       // "sunucu-hatasi", HTTP status and text
    YanitAnlasilamadi = 7,  // "yanit-anlasilamadi", text
    GecersizGirdi = 8,      // "gecersiz-girdi", text
    SayfaSiniriAsildi = 9,  // "sayfa-siniri-asildi", count
    SikistirmaHatasi = 10,  // "sikistirma-hatasi", text
    Bulunamadi = 11,        // "bulunamadi", text
};

// The error of every connector operation. Only the payload of its kind is meaningful.
struct EntegratorHatasi {
    HataTuru tur = HataTuru::YanitAnlasilamadi;
    std::string metin;
    std::optional<std::uint64_t> saniye;  // hiz-siniri
    std::uint16_t durum = 0;              // sunucu-hatasi
    std::uint32_t sayi = 0;               // sayfa-siniri-asildi

    static EntegratorHatasi yap(HataTuru tur, std::string metin = {}) { return {tur, std::move(metin), {}, 0, 0}; }
    static EntegratorHatasi sunucu(std::uint16_t durum, std::string metin) {
        return {HataTuru::SunucuHatasi, std::move(metin), {}, durum, 0};
    }
    static EntegratorHatasi hiz(std::optional<std::uint64_t> saniye) { return {HataTuru::HizSiniri, {}, saniye, 0, 0}; }
    static EntegratorHatasi sayfa_siniri(std::uint32_t sinir) {
        return {HataTuru::SayfaSiniriAsildi, {}, {}, 0, sinir};
    }

    std::string_view kod() const;  // the fixed code text, e.g. "ag-hatasi"
    std::string goster() const;    // the display text (tipler::hata_metni)
    friend bool operator==(const EntegratorHatasi&, const EntegratorHatasi&) = default;
};

struct EntegratorTarihi {
    std::uint16_t yil = 1900;
    std::uint8_t ay = 1;
    std::uint8_t gun = 1;
    friend auto operator<=>(const EntegratorTarihi&, const EntegratorTarihi&) = default;
};

enum class FaturaYonu : std::uint8_t { Gelen = 0, Giden = 1 };

struct FaturaOzeti {
    std::string ettn;
    std::string fatura_no;
    std::string karsi_taraf;  // sender of an incoming invoice, receiver of an outgoing one
    std::int64_t tutar = 0;   // kuruş, never negative
    EntegratorTarihi tarih;
    friend bool operator==(const FaturaOzeti&, const FaturaOzeti&) = default;
};

struct FaturaSayfasi {
    std::optional<std::uint64_t> toplam;
    std::vector<FaturaOzeti> ozetler;
    std::optional<std::uint32_t> sayfa_sayisi;
    std::uint32_t sayfa = 1;
    bool devami_var = false;
};

}  // namespace tolva::eentegrator

namespace tolva::eentegrator::tipler {

// The first ten characters of the trimmed text as "YYYY-MM-DD" or "DD.MM.YYYY"; year 1900 to
// 2200, a real day of the month. None on any failure.
std::optional<EntegratorTarihi> tarih_ayristir(std::string_view metin);
// "YYYY-MM-DD", zero-filled.
std::string tarih_yaz(const EntegratorTarihi& t);
// Ascending by date, then number, then ETTN (bytes); true when `a` comes before `b`.
bool fatura_karsilastir(const FaturaOzeti& a, const FaturaOzeti& b);
// The display text of an error.
std::string hata_metni(const EntegratorHatasi& h);

}  // namespace tolva::eentegrator::tipler

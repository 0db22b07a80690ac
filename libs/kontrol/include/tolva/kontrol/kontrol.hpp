#pragma once
// What every section of the compliance report shares: the finding with its severity and
// evidence, amount comparison with tolerances, overflow-checked amount arithmetic, the control
// date with its calendar operations, and the small fixed tables. Pure functions: no state, no
// store, no locks.
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::kontrol {

using Kurus = domain::Kurus;

// From lightest to heaviest; the value orders findings.
enum class KontrolSiddeti : std::uint8_t { Bilgi = 0, KontrolEdilemedi = 1, OnayGerekli = 2, Uyari = 3, Hata = 4 };
inline constexpr int kSiddetSayisi = 5;

// "bilgi", "kontrol_edilemedi", "onay_gerekli", "uyari", "hata": what reports count.
std::string_view siddet_adi(KontrolSiddeti s);
// "BİLGİ", "KONTROL EDİLEMEDİ", "ONAY GEREKLİ", "UYARI", "HATA": what people see.
std::string_view siddet_etiketi(KontrolSiddeti s);

// One finding of a check. Evidence entries keep the order in which they were appended; keys
// are neither checked for repeats nor sorted.
struct KontrolBulgusu {
    std::string kural_id;
    KontrolSiddeti siddet = KontrolSiddeti::Bilgi;
    std::string mesaj;
    std::vector<std::pair<std::string, std::string>> kanit;
    friend bool operator==(const KontrolBulgusu&, const KontrolBulgusu&) = default;
};

// Why a computation could not be finished.
struct KontrolHatasi {
    enum class Tur : std::uint8_t { TutarAralikDisinda, TarihGecersiz, DonemGecersiz };
    Tur tur;
    std::string ayrinti;  // only for DonemGecersiz
    static KontrolHatasi aralik_disinda() { return {Tur::TutarAralikDisinda, {}}; }
    static KontrolHatasi tarih_gecersiz() { return {Tur::TarihGecersiz, {}}; }
    static KontrolHatasi donem_gecersiz(std::string a) { return {Tur::DonemGecersiz, std::move(a)}; }
    friend bool operator==(const KontrolHatasi&, const KontrolHatasi&) = default;
};
// "tutar aralık dışında", "tarih geçersiz", "dönem geçersiz: {ayrinti}".
std::string hata_yaz(const KontrolHatasi& h);

// A real Gregorian date with a year from 1 to 9999; only tarih_olustur and tarih_secenegi make
// one. Ordered by year, month, day.
class KontrolTarihi {
public:
    std::int32_t yil() const { return yil_; }
    std::uint8_t ay() const { return ay_; }
    std::uint8_t gun() const { return gun_; }
    friend auto operator<=>(const KontrolTarihi&, const KontrolTarihi&) = default;

private:
    KontrolTarihi(std::int32_t y, std::uint8_t a, std::uint8_t g) : yil_(y), ay_(a), gun_(g) {}
    friend Sonuc<KontrolTarihi, KontrolHatasi> tarih_olustur(std::int64_t, std::int64_t, std::int64_t);
    std::int32_t yil_;
    std::uint8_t ay_;
    std::uint8_t gun_;
};

// Official holidays: date to "half day" flag.
using TatilHaritasi = std::map<KontrolTarihi, bool>;

// An amount tolerance: differences up to `alt` kuruş are equal, up to `ust` within tolerance.
struct ToleransTuru {
    std::uint8_t alt;
    std::uint8_t ust;
    std::string_view metin;  // carried as evidence
};
inline constexpr ToleransTuru kMs006{0, 100,
    "MS-006: |fark| ≤ 0,005 TL eşit; ≤ 1,00 TL kuruş farkı (BİLGİ); üstü kural seviyesi"};
inline constexpr ToleransTuru kKd003{0, 0, "KD-003: |fark| < 0,01 TL eşit"};

// Computed follow-up state of a declaration.
enum class TakipDurumu : std::uint8_t { Tamam = 0, Yarim = 1, Eksik = 2, Bekliyor = 3, Beklenmiyor = 4 };
// "tamam", "yarim", "eksik", "bekliyor", "beklenmiyor".
std::string_view takip_metni(TakipDurumu d);

// Declaration kinds; key texts "kdv1", "kdv2", "damga", "gecici", "kurumlar", "muhsgk".
enum class BeyannameTuru : std::uint8_t { Kdv1 = 0, Kdv2, Damga, Gecici, Kurumlar, Muhsgk };
// "KDV1", "KDV2", "DAMGA", "GEÇİCİ VERGİ", "KURUMLAR VERGİSİ", "MUH-SGK".
std::string_view beyanname_etiketi(BeyannameTuru t);

// A row of the payroll summary (per wage-type code).
struct OzetSatiri {
    std::string kod;
    Kurus gayrisafi = 0;
    Kurus kesinti = 0;
    friend bool operator==(const OzetSatiri&, const OzetSatiri&) = default;
};

// --- Findings and evidence ---
KontrolBulgusu bulgu_olustur(std::string_view kural_id, KontrolSiddeti siddet, std::string_view mesaj);
KontrolBulgusu bulgu_olustur_mesajla(std::string_view kural_id, KontrolSiddeti siddet, std::string mesaj);
KontrolBulgusu& kanit_ekle(KontrolBulgusu& b, std::string_view anahtar, std::string deger);
KontrolBulgusu& kanit_metin_ekle(KontrolBulgusu& b, std::string_view anahtar, std::string_view deger);
// The amount as "-12.345,67".
KontrolBulgusu& kanit_tutar_ekle(KontrolBulgusu& b, std::string_view anahtar, Kurus tutar);

// A finding about one sales invoice: evidence `fatura_no`, then `tarih` ("GG.AA.YYYY").
KontrolBulgusu fatura_bulgusu(std::string_view fatura_no, const KontrolTarihi& tarih, std::string_view kural_id,
                              KontrolSiddeti siddet, std::string_view mesaj);

// What the withholding scan knows of one purchase invoice.
struct AlisFaturasi {
    std::string fatura_no;
    std::string satici;
    std::string vkn;
    KontrolTarihi tarih;
    Kurus matrah = 0;
    Kurus kdv = 0;
    Kurus tevkifat = 0;
    std::string aci;  // "C Fatura XML" or "D Fatura PDF"
};
// "KV-130" with evidence aci, fatura_no, tarih, satici, vkn, kdv_dahil (matrah + kdv, saturating).
KontrolBulgusu kv130_bulgusu(const AlisFaturasi& f, KontrolSiddeti siddet, std::string_view mesaj);
// "BY-030" with evidence firma, beyanname (label), donem ("2025/3"), son_gun ("GG.AA.YYYY").
KontrolBulgusu by030_bulgusu(std::string_view firma, BeyannameTuru tur, std::int32_t donem_yil,
                             std::uint8_t donem_ay, const KontrolTarihi& etkin_son_gun, KontrolSiddeti siddet,
                             std::string_view mesaj);

// --- Amounts (signed 64-bit kuruş) ---
// 0 equal, 1 within the tolerance, 2 different; |a − b| saturates.
int tolerans_sinifi(Kurus a, Kurus b, const ToleransTuru& tur);
// Nothing when equal; "{etiket}: kuruş farkı" (bilgi) within the tolerance; otherwise
// "{etiket}: tutarlar eşit değil" with `siddet`. Evidence sol, sag, fark, tolerans.
std::optional<KontrolBulgusu> tutar_karsilastir(std::string_view kural_id, std::string_view etiket, Kurus sol,
                                                Kurus sag, const ToleransTuru& tur, KontrolSiddeti siddet);
std::optional<KontrolBulgusu> tutar_karsilastir_kd003(std::string_view kural_id, std::string_view etiket, Kurus sol,
                                                      Kurus sag);
// a·b/c formed in 128 bits, rounded to nearest with halves away from zero; c must be positive.
// TutarAralikDisinda when the result leaves 64 bits.
Sonuc<Kurus, KontrolHatasi> carp_bol_yuvarla(std::int64_t a, std::int64_t b, std::int64_t c);
// Exact sum, left to right; stops at the first overflow.
Sonuc<Kurus, KontrolHatasi> tutarlari_topla(std::vector<Kurus> tutarlar);
Sonuc<Kurus, KontrolHatasi> tutar_cikar(Kurus a, Kurus b);
// Saturating helpers for the checks that clamp instead of failing.
Kurus doygun_topla(Kurus a, Kurus b);
Kurus doygun_cikar(Kurus a, Kurus b);
// Sums of gayrisafi and kesinti over the rows whose code is exactly `kod`, each saturating.
std::pair<Kurus, Kurus> ozet_kodu_topla(const std::vector<OzetSatiri>& satirlar, std::string_view kod);
// The rows, in order, whose code is not "302".
std::vector<OzetSatiri> damga_disi_satirlar(const std::vector<OzetSatiri>& satirlar);
// Only the ASCII letters and digits, lower-cased ("  TR-1 " -> "tr1").
std::string harf_rakam_suz(std::string_view metin);

// --- Dates ---
// Month 1..12, year 1..9999, a day that the month has (Gregorian leap years); else TarihGecersiz.
Sonuc<KontrolTarihi, KontrolHatasi> tarih_olustur(std::int64_t yil, std::int64_t ay, std::int64_t gun);
std::optional<KontrolTarihi> tarih_secenegi(std::int64_t yil, std::int64_t ay, std::int64_t gun);
// Days since 1970-01-01 (negative before).
std::int64_t gun_sayisi(const KontrolTarihi& t);
// 0 Sunday .. 6 Saturday.
int hafta_gunu(const KontrolTarihi& t);
struct YilAy {
    std::int64_t yil;
    std::uint8_t ay;
    friend bool operator==(const YilAy&, const YilAy&) = default;
};
// The year and month n months after (yil, ay).
YilAy ay_ekle(std::int64_t yil, std::uint8_t ay, std::int64_t n);
// The day `gun` of the month after (yil, ay): DonemGecersiz "ay {}" for a month outside 1..12,
// TarihGecersiz for a day that month lacks.
Sonuc<KontrolTarihi, KontrolHatasi> son_gun_hesapla(std::int32_t yil, std::uint8_t ay, std::uint8_t gun);
// The first working day from `tarih` on: not Saturday or Sunday, and not a full-day holiday (a
// half day is a working day). At most 366 days are looked at; TarihGecersiz beyond that or
// past 9999-12-31.
Sonuc<KontrolTarihi, KontrolHatasi> is_gunune_kaydir(const KontrolTarihi& tarih, const TatilHaritasi& tatiller);
// "GG.AA.YYYY".
std::string tarih_yaz(const KontrolTarihi& t);
TakipDurumu takip_durumu(bool bekleniyor, bool beyanname_var, bool tahakkuk_var, const KontrolTarihi& etkin_son_gun,
                         const KontrolTarihi& bugun);

// --- Tables ---
std::string_view ucret_kodu_adi(std::string_view kod);
bool bordro_disi_kod_mu(std::string_view kod);

namespace tevkifat {
// The VAT-inclusive amount (kuruş) up to which withholding does not apply on that date.
Kurus tevkifat_siniri(const KontrolTarihi& tarih);
// The legal withheld share (tenths) of a 6xx code on that date, or none when the table has no
// row of the code valid then.
std::optional<std::uint8_t> yasal_oran(std::uint16_t kod, const KontrolTarihi& tarih);
}  // namespace tevkifat

}  // namespace tolva::kontrol

/*
 * Common ground of the checks: it builds findings with their evidence, compares amounts within
 * tolerances, and does the money, calendar and withholding-table arithmetic. Money is handled in
 * whole kuruş in two ways: the doygun functions clamp at the 64-bit limits so that a finding can
 * still be made, while the functions returning Sonuc fail on overflow. A finding is created first
 * and then extended in place, its evidence keeping the order of the calls. Dates are built through
 * tarih_olustur, and the calendar functions rely on its checks. Nothing here keeps state between
 * calls.
 */
#include "tolva/kontrol/kontrol.hpp"

#include <array>
#include <limits>
#include <tuple>

#include <fmt/format.h>

namespace tolva::kontrol {
namespace {

constexpr Kurus kEnBuyuk = std::numeric_limits<Kurus>::max();
constexpr Kurus kEnKucuk = std::numeric_limits<Kurus>::min();

// Clamps to the 64-bit range. The callers add or subtract in 128 bits, where two 64-bit amounts
// cannot overflow, so the true result is tested: the largest amount plus 1 stays the largest
// amount.
Kurus doygun(__int128 v) {
    if (v > kEnBuyuk) return kEnBuyuk;
    if (v < kEnKucuk) return kEnKucuk;
    return static_cast<Kurus>(v);
}

bool artik_yil(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `a` must be 1..12, since it indexes the table unchecked; tarih_olustur therefore tests the month
// before it calls this.
int ay_uzunlugu(std::int64_t y, std::int64_t a) {
    static constexpr std::array<int, 12> uzunluk{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return a == 2 && artik_yil(y) ? 29 : uzunluk[static_cast<std::size_t>(a - 1)];
}

// Steps within the month, then to the next month, then to 1 January: 28.02.2024 gives 29.02.2024,
// but 28.02.2023 gives 01.03.2023. The day after 31.12.9999 is an error, because tarih_olustur
// refuses year 10000.
Sonuc<KontrolTarihi, KontrolHatasi> ertesi_gun(const KontrolTarihi& t) {
    if (t.gun() < ay_uzunlugu(t.yil(), t.ay())) return tarih_olustur(t.yil(), t.ay(), t.gun() + 1);
    if (t.ay() < 12) return tarih_olustur(t.yil(), t.ay() + 1, 1);
    return tarih_olustur(std::int64_t{t.yil()} + 1, 1, 1);
}

}  // namespace

// Plain ASCII keys, as opposed to the display labels of siddet_etiketi. The switch has no default,
// so a compiler can warn about a severity added without a text; the last return covers a value
// outside the enum.
std::string_view siddet_adi(KontrolSiddeti s) {
    switch (s) {
        case KontrolSiddeti::Bilgi: return "bilgi";
        case KontrolSiddeti::KontrolEdilemedi: return "kontrol_edilemedi";
        case KontrolSiddeti::OnayGerekli: return "onay_gerekli";
        case KontrolSiddeti::Uyari: return "uyari";
        case KontrolSiddeti::Hata: return "hata";
    }
    return "bilgi";
}

std::string_view siddet_etiketi(KontrolSiddeti s) {
    switch (s) {
        case KontrolSiddeti::Bilgi: return "BİLGİ";
        case KontrolSiddeti::KontrolEdilemedi: return "KONTROL EDİLEMEDİ";
        case KontrolSiddeti::OnayGerekli: return "ONAY GEREKLİ";
        case KontrolSiddeti::Uyari: return "UYARI";
        case KontrolSiddeti::Hata: return "HATA";
    }
    return "BİLGİ";
}

// Only the period error carries a detail text; the others are fixed messages.
std::string hata_yaz(const KontrolHatasi& h) {
    switch (h.tur) {
        case KontrolHatasi::Tur::TutarAralikDisinda: return "tutar aralık dışında";
        case KontrolHatasi::Tur::TarihGecersiz: return "tarih geçersiz";
        case KontrolHatasi::Tur::DonemGecersiz: return "dönem geçersiz: " + h.ayrinti;
    }
    return "tarih geçersiz";
}

std::string_view takip_metni(TakipDurumu d) {
    switch (d) {
        case TakipDurumu::Tamam: return "tamam";
        case TakipDurumu::Yarim: return "yarim";
        case TakipDurumu::Eksik: return "eksik";
        case TakipDurumu::Bekliyor: return "bekliyor";
        case TakipDurumu::Beklenmiyor: return "beklenmiyor";
    }
    return "bekliyor";
}

std::string_view beyanname_etiketi(BeyannameTuru t) {
    switch (t) {
        case BeyannameTuru::Kdv1: return "KDV1";
        case BeyannameTuru::Kdv2: return "KDV2";
        case BeyannameTuru::Damga: return "DAMGA";
        case BeyannameTuru::Gecici: return "GEÇİCİ VERGİ";
        case BeyannameTuru::Kurumlar: return "KURUMLAR VERGİSİ";
        case BeyannameTuru::Muhsgk: return "MUH-SGK";
    }
    return "KDV1";
}

// Copies both texts, so the finding does not depend on the caller's buffers, and starts with no
// evidence.
KontrolBulgusu bulgu_olustur(std::string_view kural_id, KontrolSiddeti siddet, std::string_view mesaj) {
    return KontrolBulgusu{std::string(kural_id), siddet, std::string(mesaj), {}};
}

// For messages built at run time: the text is moved in, not copied.
KontrolBulgusu bulgu_olustur_mesajla(std::string_view kural_id, KontrolSiddeti siddet, std::string mesaj) {
    return KontrolBulgusu{std::string(kural_id), siddet, std::move(mesaj), {}};
}

// Appends without looking for the key, so adding a key twice keeps both entries. Returns the same
// finding so that calls can be chained.
KontrolBulgusu& kanit_ekle(KontrolBulgusu& b, std::string_view anahtar, std::string deger) {
    b.kanit.emplace_back(std::string(anahtar), std::move(deger));
    return b;
}

KontrolBulgusu& kanit_metin_ekle(KontrolBulgusu& b, std::string_view anahtar, std::string_view deger) {
    return kanit_ekle(b, anahtar, std::string(deger));
}

// The amount is stored as formatted text, like all evidence, not as a number.
KontrolBulgusu& kanit_tutar_ekle(KontrolBulgusu& b, std::string_view anahtar, Kurus tutar) {
    return kanit_ekle(b, anahtar, domain::tutar::tutar_yazi(tutar));
}

KontrolBulgusu fatura_bulgusu(std::string_view fatura_no, const KontrolTarihi& tarih, std::string_view kural_id,
                              KontrolSiddeti siddet, std::string_view mesaj) {
    auto b = bulgu_olustur(kural_id, siddet, mesaj);
    kanit_metin_ekle(b, "fatura_no", fatura_no);
    kanit_ekle(b, "tarih", tarih_yaz(tarih));
    return b;
}

KontrolBulgusu kv130_bulgusu(const AlisFaturasi& f, KontrolSiddeti siddet, std::string_view mesaj) {
    auto b = bulgu_olustur("KV-130", siddet, mesaj);
    kanit_metin_ekle(b, "aci", f.aci);
    kanit_metin_ekle(b, "fatura_no", f.fatura_no);
    kanit_ekle(b, "tarih", tarih_yaz(f.tarih));
    kanit_metin_ekle(b, "satici", f.satici);
    kanit_metin_ekle(b, "vkn", f.vkn);
    // The saturating sum lets the finding be built even when base plus VAT does not fit in 64
    // bits.
    kanit_tutar_ekle(b, "kdv_dahil", doygun_topla(f.matrah, f.kdv));
    return b;
}

KontrolBulgusu by030_bulgusu(std::string_view firma, BeyannameTuru tur, std::int32_t donem_yil,
                             std::uint8_t donem_ay, const KontrolTarihi& etkin_son_gun, KontrolSiddeti siddet,
                             std::string_view mesaj) {
    auto b = bulgu_olustur("BY-030", siddet, mesaj);
    kanit_metin_ekle(b, "firma", firma);
    kanit_metin_ekle(b, "beyanname", beyanname_etiketi(tur));
    // Not zero-padded: March 2025 gives "2025/3". fmt prints the 8-bit value as a number.
    kanit_ekle(b, "donem", fmt::format("{}/{}", donem_yil, donem_ay));
    kanit_ekle(b, "son_gun", tarih_yaz(etkin_son_gun));
    return b;
}

Kurus doygun_topla(Kurus a, Kurus b) { return doygun(static_cast<__int128>(a) + b); }
Kurus doygun_cikar(Kurus a, Kurus b) { return doygun(static_cast<__int128>(a) - b); }

namespace {
// The distance between two amounts, not negative. The smallest 64-bit value has no positive
// counterpart, so negating it would overflow; it is mapped to the largest value instead.
Kurus fark_mutlak(Kurus a, Kurus b) {
    const Kurus d = doygun_cikar(a, b);
    if (d == kEnKucuk) return kEnBuyuk;
    return d < 0 ? -d : d;
}
}  // namespace

// Both limits are inclusive and `alt` should not exceed `ust`. With limits 1 and 5, differences of
// 1, 5 and 6 give classes 0, 1 and 2.
int tolerans_sinifi(Kurus a, Kurus b, const ToleransTuru& tur) {
    const Kurus d = fark_mutlak(a, b);
    if (d <= tur.alt) return 0;
    if (d <= tur.ust) return 1;
    return 2;
}

// Class 0 gives no finding. Class 1 is reported as Bilgi whatever `siddet` says; the caller's
// severity applies to class 2 alone.
std::optional<KontrolBulgusu> tutar_karsilastir(std::string_view kural_id, std::string_view etiket, Kurus sol,
                                                Kurus sag, const ToleransTuru& tur, KontrolSiddeti siddet) {
    const int sinif = tolerans_sinifi(sol, sag, tur);
    if (sinif == 0) return std::nullopt;
    auto b = sinif == 1 ? bulgu_olustur_mesajla(kural_id, KontrolSiddeti::Bilgi, fmt::format("{}: kuruş farkı", etiket))
                        : bulgu_olustur_mesajla(kural_id, siddet, fmt::format("{}: tutarlar eşit değil", etiket));
    kanit_tutar_ekle(b, "sol", sol);
    kanit_tutar_ekle(b, "sag", sag);
    kanit_tutar_ekle(b, "fark", fark_mutlak(sol, sag));
    kanit_metin_ekle(b, "tolerans", tur.metin);
    return b;
}

std::optional<KontrolBulgusu> tutar_karsilastir_kd003(std::string_view kural_id, std::string_view etiket, Kurus sol,
                                                      Kurus sag) {
    return tutar_karsilastir(kural_id, etiket, sol, sag, kKd003, KontrolSiddeti::Hata);
}

// Computes a·b/c to the nearest integer, halves away from zero, by working on the magnitude and
// restoring the sign last. For 5·1/2: 5 + 1 = 6, 6 / 2 = 3; for -5·1/2 the same steps give -3. A
// divisor of zero or less and a result outside 64 bits are errors.
Sonuc<Kurus, KontrolHatasi> carp_bol_yuvarla(std::int64_t a, std::int64_t b, std::int64_t c) {
    if (c <= 0) return hata(KontrolHatasi::aralik_disinda());
    const __int128 carpim = static_cast<__int128>(a) * b;
    const bool eksi = carpim < 0;
    // |a·b| ≤ 2^126, so the magnitude and the added half fit.
    unsigned __int128 buyukluk = eksi ? static_cast<unsigned __int128>(-carpim) : static_cast<unsigned __int128>(carpim);
    // For an odd divisor the half is rounded down, which is still right since no tie can occur:
    // 4/3 becomes 5/3 = 1 and 5/3 becomes 6/3 = 2.
    buyukluk += static_cast<unsigned __int128>(c / 2);
    const unsigned __int128 bolum = buyukluk / static_cast<unsigned __int128>(c);
    // The negative side reaches one further than the positive one, so a magnitude of 2^63 is
    // allowed there.
    const unsigned __int128 sinir = eksi ? static_cast<unsigned __int128>(kEnBuyuk) + 1 : kEnBuyuk;
    if (bolum > sinir) return hata(KontrolHatasi::aralik_disinda());
    // Negated in 128 bits before narrowing, because 2^63 does not fit in a positive 64-bit value.
    if (eksi) return static_cast<Kurus>(-static_cast<__int128>(bolum));
    return static_cast<Kurus>(bolum);
}

// Fails as soon as a running total overflows, even if later amounts would bring it back: {max, 1,
// -1} fails while {max, -1, 1} gives max. An empty list gives 0.
Sonuc<Kurus, KontrolHatasi> tutarlari_topla(std::vector<Kurus> tutarlar) {
    Kurus toplam = 0;
    for (Kurus t : tutarlar)
        if (__builtin_add_overflow(toplam, t, &toplam)) return hata(KontrolHatasi::aralik_disinda());
    return toplam;
}

// Unlike doygun_cikar, reports an overflow instead of clamping it.
Sonuc<Kurus, KontrolHatasi> tutar_cikar(Kurus a, Kurus b) {
    Kurus f;
    if (__builtin_sub_overflow(a, b, &f)) return hata(KontrolHatasi::aralik_disinda());
    return f;
}

// Adds up all lines with exactly this code, as (gross, deduction). No matching line gives (0, 0),
// the same as lines that sum to zero, and the sums clamp instead of failing.
std::pair<Kurus, Kurus> ozet_kodu_topla(const std::vector<OzetSatiri>& satirlar, std::string_view kod) {
    Kurus g = 0, k = 0;
    for (const auto& s : satirlar) {
        if (s.kod != kod) continue;
        g = doygun_topla(g, s.gayrisafi);
        k = doygun_topla(k, s.kesinti);
    }
    return {g, k};
}

// Copies the lines in their order without code 302, the stamp duty line in ucret_kodu_adi.
std::vector<OzetSatiri> damga_disi_satirlar(const std::vector<OzetSatiri>& satirlar) {
    std::vector<OzetSatiri> sonuc;
    for (const auto& s : satirlar)
        if (s.kod != "302") sonuc.push_back(s);
    return sonuc;
}

// Keeps ASCII letters, lower-cased, and digits. The UTF-8 bytes of Turkish letters fall outside
// these ranges and are dropped: "FT-2025/İ7" gives "ft20257".
std::string harf_rakam_suz(std::string_view metin) {
    std::string s;
    for (char c : metin) {
        if (c >= 'A' && c <= 'Z') s.push_back(static_cast<char>(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) s.push_back(c);
    }
    return s;
}

// Takes wide integers and checks them before narrowing, so month 257 is refused instead of
// wrapping to 1. The month test must stay ahead of ay_uzunlugu, which would otherwise read outside
// its table.
Sonuc<KontrolTarihi, KontrolHatasi> tarih_olustur(std::int64_t yil, std::int64_t ay, std::int64_t gun) {
    if (ay < 1 || ay > 12 || yil < 1 || yil > 9999 || gun < 1 || gun > ay_uzunlugu(yil, ay))
        return hata(KontrolHatasi::tarih_gecersiz());
    return KontrolTarihi(static_cast<std::int32_t>(yil), static_cast<std::uint8_t>(ay), static_cast<std::uint8_t>(gun));
}

std::optional<KontrolTarihi> tarih_secenegi(std::int64_t yil, std::int64_t ay, std::int64_t gun) {
    auto t = tarih_olustur(yil, ay, gun);
    if (!t) return std::nullopt;
    return *t;
}

// Days since 01.01.1970, negative before it. That day itself: y = 1969, era = 4, yoe = 369, doy =
// 306, doe = 135080, and 4·146097 + 135080 - 719468 = 0.
std::int64_t gun_sayisi(const KontrolTarihi& t) {
    // Days from civil (proleptic Gregorian), eras of 400 years.
    std::int64_t y = t.yil();
    const std::int64_t m = t.ay();
    const std::int64_t d = t.gun();
    // January and February count to the previous year. Years then begin in March and the leap day
    // comes last, so `doy` needs no leap-year test.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// 0 is Sunday and 6 Saturday. Day 0 was a Thursday, hence the 4. Before 1970 the remainder can be
// negative and is lifted by 7: day -5 gives -1, then 6, a Saturday.
int hafta_gunu(const KontrolTarihi& t) {
    const std::int64_t r = (gun_sayisi(t) + 4) % 7;
    return static_cast<int>(r < 0 ? r + 7 : r);
}

// Counts months on one line, so `n` may be negative and may cross years. For 12/2025 plus 1: 24300
// + 11 + 1 = 24312, which is year 2026, remainder 0, month 1. The correction below is for totals
// under zero, where C++ division rounds toward zero.
YilAy ay_ekle(std::int64_t yil, std::uint8_t ay, std::int64_t n) {
    const std::int64_t m = yil * 12 + (std::int64_t{ay} - 1) + n;
    std::int64_t y = m / 12;
    std::int64_t r = m % 12;
    if (r < 0) {
        r += 12;
        y -= 1;
    }
    return {y, static_cast<std::uint8_t>(r + 1)};
}

// Day `gun` of the month after the given one: 12/2025 with day 28 gives 28.01.2026. A day that
// month lacks is an error, not moved to its end: 1/2025 with day 31 fails.
Sonuc<KontrolTarihi, KontrolHatasi> son_gun_hesapla(std::int32_t yil, std::uint8_t ay, std::uint8_t gun) {
    if (ay < 1 || ay > 12) return hata(KontrolHatasi::donem_gecersiz(fmt::format("ay {}", ay)));
    const YilAy sonraki = ay_ekle(yil, ay, 1);
    return tarih_olustur(sonraki.yil, sonraki.ay, gun);
}

// Tests the given date first and moves forward, so a working day is returned unchanged. Saturdays
// and Sundays are skipped whatever the map says.
Sonuc<KontrolTarihi, KontrolHatasi> is_gunune_kaydir(const KontrolTarihi& tarih, const TatilHaritasi& tatiller) {
    KontrolTarihi aday = tarih;
    for (int i = 0; i < 366; ++i) {
        const int hg = hafta_gunu(aday);
        if (hg != 0 && hg != 6) {
            const auto it = tatiller.find(aday);
            // A weekday in the map blocks only when its value is false; an entry with true still
            // counts as a working day.
            if (it == tatiller.end() || it->second) return aday;
        }
        // Stops before stepping to a day the loop would not test. After 366 days without a working
        // day the result is an error, so a map full of holidays cannot loop forever.
        if (i == 365) break;
        auto sonraki = ertesi_gun(aday);
        if (!sonraki) return hata(std::move(sonraki).hata());
        aday = *sonraki;
    }
    return hata(KontrolHatasi::tarih_gecersiz());
}

std::string tarih_yaz(const KontrolTarihi& t) { return fmt::format("{:02}.{:02}.{:04}", t.gun(), t.ay(), t.yil()); }

// The order of the tests decides: a declaration that is not expected stays Beklenmiyor even if
// documents exist, and one document of the two gives Yarim whatever the date. Dates matter only
// when both are missing, and the due day itself still counts as Bekliyor.
TakipDurumu takip_durumu(bool bekleniyor, bool beyanname_var, bool tahakkuk_var, const KontrolTarihi& etkin_son_gun,
                         const KontrolTarihi& bugun) {
    if (!bekleniyor) return TakipDurumu::Beklenmiyor;
    if (beyanname_var) return tahakkuk_var ? TakipDurumu::Tamam : TakipDurumu::Yarim;
    if (tahakkuk_var) return TakipDurumu::Yarim;
    return etkin_son_gun < bugun ? TakipDurumu::Eksik : TakipDurumu::Bekliyor;
}

std::string_view ucret_kodu_adi(std::string_view kod) {
    if (kod == "011") return "Asgari Ücretli (GVK 94/1)";
    if (kod == "012") return "Diğer Ücretler ile Ücret Sayılan Ödemeler";
    if (kod == "013") return "Kıdem Tazminatı";
    if (kod == "014") return "Huzur Hakkı";
    if (kod == "015") return "İhbar Tazminatı";
    if (kod == "302") return "Damga — maaş, ücret ve tazminat kağıtları";
    return "bordro dışı ücret kodu";
}

// A code can be in this list and still have its own name in ucret_kodu_adi, as 013 and 015 do, so
// that function's fallback text does not answer this question.
bool bordro_disi_kod_mu(std::string_view kod) {
    static constexpr std::array<std::string_view, 8> kodlar{"013", "015", "016", "017", "018", "019", "020", "519"};
    for (auto k : kodlar)
        if (k == kod) return true;
    return false;
}

namespace tevkifat {
namespace {

// A plain date for the constant tables; it does not pass through tarih_olustur, so a wrong entry
// would go unnoticed.
struct Gun {
    std::int32_t yil;
    std::uint8_t ay, gun;
};
// Compares year, then month, then day; the start day itself is included.
bool gecerli_mi(const Gun& baslangic, const KontrolTarihi& t) {
    return std::tuple(baslangic.yil, baslangic.ay, baslangic.gun) <= std::tuple(t.yil(), t.ay(), t.gun());
}

// `tl` is in whole lira despite its type; tevkifat_siniri converts it to kuruş.
struct Sinir {
    Gun baslangic;
    Kurus tl;
};
// Rows must stay in ascending date order, because the search keeps the last one that has started.
constexpr std::array<Sinir, 5> kSinirlar{{
    {{1900, 1, 1}, 1'000},
    {{2021, 7, 1}, 2'000},
    {{2024, 3, 1}, 6'900},
    {{2025, 1, 1}, 9'900},
    {{2026, 1, 1}, 12'000},
}};

// `onda` holds for `kod` from `baslangic` until a later row of the same code starts.
struct Oran {
    std::uint16_t kod;
    Gun baslangic;
    std::uint8_t onda;
};
// Grouped by code, ascending dates within a code.
constexpr std::array<Oran, 25> kOranlar{{
    {601, {1900, 1, 1}, 3}, {601, {2021, 3, 1}, 4},
    {603, {1900, 1, 1}, 5}, {603, {2021, 3, 1}, 7},
    {609, {1900, 1, 1}, 5}, {609, {2021, 3, 1}, 7},
    {612, {1900, 1, 1}, 7}, {612, {2021, 3, 1}, 9},
    {613, {1900, 1, 1}, 7}, {613, {2021, 3, 1}, 9},
    {615, {1900, 1, 1}, 5}, {615, {2021, 3, 1}, 7},
    {617, {1900, 1, 1}, 5}, {617, {2020, 4, 1}, 7},
    {618, {1900, 1, 1}, 5}, {618, {2020, 4, 1}, 7},
    {619, {1900, 1, 1}, 5}, {619, {2020, 4, 1}, 7},
    {620, {1900, 1, 1}, 5}, {620, {2020, 4, 1}, 7},
    {624, {2021, 3, 1}, 2},
    {625, {2021, 3, 1}, 3},
    {626, {2021, 3, 1}, 2},
    {627, {2022, 5, 1}, 4}, {627, {2022, 11, 1}, 5},
}};

}  // namespace

// Runs through the whole table and keeps the last row in force. For 15.02.2025 that is 9'900,
// returned as 990'000 kuruş. A date before the first row gets the starting value of 1'000 lira.
Kurus tevkifat_siniri(const KontrolTarihi& tarih) {
    Kurus tl = 1'000;
    for (const auto& s : kSinirlar)
        if (gecerli_mi(s.baslangic, tarih)) tl = s.tl;
    return tl * 100;
}

// The last started row of the code wins: 627 gives 4 on 01.06.2022 and 5 from 01.11.2022. None
// means that the code is not in the table or had not started, as with 624 on 28.02.2021; it does
// not mean a rate of zero.
std::optional<std::uint8_t> yasal_oran(std::uint16_t kod, const KontrolTarihi& tarih) {
    std::optional<std::uint8_t> oran;
    for (const auto& o : kOranlar)
        if (o.kod == kod && gecerli_mi(o.baslangic, tarih)) oran = o.onda;
    return oran;
}

}  // namespace tevkifat
}  // namespace tolva::kontrol

/*
 * Supplies the current time through a replaceable clock, and turns time points into text and back.
 * Readers load one atomic pointer, where null selects the built-in system clock; replacements are
 * serialized by a mutex and never freed while the program runs. The RFC 3339 writer splits the
 * time with chrono calendar arithmetic and keeps fractions of a second, while the other formats go
 * through `std::tm` and `strftime` in whole seconds. The parser applies the offset it reads, so
 * its results are in UTC.
 */
#include "tolva/ortak/zaman.hpp"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace tolva::zaman {

namespace {

using namespace std::chrono;

// The wall clock is read in 100-nanosecond steps, as stamps are specified to carry.
class SistemSaati final : public Saat {
public:
    SistemAni simdi() const override {
        const auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch());
        using Adim = duration<std::int64_t, std::ratio<1, 10'000'000>>;
        // Flooring drops the finer part: 1'234'567 ns becomes 12'345 steps, which is 1'234'500 ns.
        return SistemAni(duration_cast<SistemAni::duration>(floor<Adim>(ns)));
    }
    steady_clock::time_point tekduze() const override { return steady_clock::now(); }
};

const SistemSaati& sistem_saati() {
    static const SistemSaati s;
    return s;
}

// Null means that no replacement is set.
std::atomic<const Saat*> gecerli_saat{nullptr};
// Guards `tutulan_saatler` and keeps the order of stores to `gecerli_saat`; readers do not take
// it.
std::mutex degistirme_kilidi;
// Replaced clocks stay alive: a thread may still hold the reference `saat()` gave it.
std::vector<std::shared_ptr<const Saat>> tutulan_saatler;

struct Parcalar {
    int yil, ay, gun, saat, dakika, saniye;
    std::int64_t nanosaniye;  // 0..999'999'999
};

Parcalar utc_parcala(SistemAni an) {
    const auto ns = duration_cast<nanoseconds>(an.time_since_epoch());
    // Flooring, unlike truncation, keeps the time within the day non-negative before 1970: -1 ns
    // falls on day -1, 1969-12-31, with 23:59:59 and 999'999'999 ns left over.
    const auto gunler = floor<days>(ns);
    const year_month_day ymd{sys_days(gunler)};
    const auto gun_ici = ns - gunler;  // 0 .. 24h
    const auto sn = floor<seconds>(gun_ici);
    const hh_mm_ss<seconds> hms{sn};
    return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())), int(hms.hours().count()),
            int(hms.minutes().count()), int(hms.seconds().count()), (gun_ici - sn).count()};
}

std::tm yerel_tm(SistemAni an) {
    // Rounds down as well, so half a second before the epoch is second -1 and not 0.
    const std::time_t t = system_clock::to_time_t(time_point_cast<seconds>(floor<seconds>(an)));
    std::tm tm{};
    // The `_r` form fills the caller's struct instead of a shared static one, so threads can
    // format at the same time. It gives null when the year doesn't fit.
    if (!localtime_r(&t, &tm)) throw std::runtime_error("yerel saat hesaplanamadı");
    return tm;
}

std::string bicimle(const std::tm& tm, const char* bicim) {
    char tampon[256];
    // `strftime` returns 0 when the text and its terminator don't fit in the 256 bytes, and the
    // result is then an empty string.
    const std::size_t n = std::strftime(tampon, sizeof tampon, bicim, &tm);
    return std::string(tampon, n);
}

std::tm utc_tm(SistemAni an) {
    const std::time_t t = system_clock::to_time_t(time_point_cast<seconds>(floor<seconds>(an)));
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) throw std::runtime_error("UTC saati hesaplanamadı");
    return tm;
}

// Reads exactly `n` ASCII digits at `i`.
bool sayi_oku(const std::string& s, std::size_t& i, std::size_t n, int& deger) {
    // `i` moves only on success, but `deger` may hold a partial value after a failure, so callers
    // must not use it then.
    if (i + n > s.size()) return false;
    deger = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const char c = s[i + k];
        if (c < '0' || c > '9') return false;
        deger = deger * 10 + (c - '0');
    }
    i += n;
    return true;
}

bool karakter(const std::string& s, std::size_t& i, char c) {
    if (i >= s.size() || s[i] != c) return false;
    ++i;
    return true;
}

}  // namespace

const Saat& saat() {
    // Acquire pairs with the release in `saat_degistir`, so a thread that sees the new pointer
    // also sees a fully built clock.
    const Saat* s = gecerli_saat.load(std::memory_order_acquire);
    return s ? *s : sistem_saati();
}

// Passing null goes back to the system clock.
void saat_degistir(std::shared_ptr<const Saat> yeni) {
    std::lock_guard kilit(degistirme_kilidi);
    // Taken before the move below, which leaves `yeni` empty.
    const Saat* ham = yeni.get();
    // Ownership is stored before the pointer is published; if the push throws, the previous clock
    // stays in use.
    if (yeni) tutulan_saatler.push_back(std::move(yeni));
    gecerli_saat.store(ham, std::memory_order_release);
}

// Writes no fraction for a whole second, otherwise 3, 6 or 9 digits, the fewest of these that lose
// nothing: 500'000'000 ns gives ".500", 2'000 ns ".000002" and 1'500 ns ".000001500". UTC is
// written as "+00:00", not "Z".
std::string rfc3339(SistemAni an) {
    const Parcalar p = utc_parcala(an);
    char tampon[64];
    int n = std::snprintf(tampon, sizeof tampon, "%04d-%02d-%02dT%02d:%02d:%02d", p.yil, p.ay, p.gun, p.saat,
                          p.dakika, p.saniye);
    std::string s(tampon, static_cast<std::size_t>(n));
    if (p.nanosaniye != 0) {
        if (p.nanosaniye % 1'000'000 == 0)
            n = std::snprintf(tampon, sizeof tampon, ".%03lld", static_cast<long long>(p.nanosaniye / 1'000'000));
        else if (p.nanosaniye % 1'000 == 0)
            n = std::snprintf(tampon, sizeof tampon, ".%06lld", static_cast<long long>(p.nanosaniye / 1'000));
        else
            n = std::snprintf(tampon, sizeof tampon, ".%09lld", static_cast<long long>(p.nanosaniye));
        s.append(tampon, static_cast<std::size_t>(n));
    }
    s += "+00:00";
    return s;
}

std::string simdi_rfc3339() { return rfc3339(saat().simdi()); }

std::string utc_saniye_z(SistemAni an) { return bicimle(utc_tm(an), "%Y-%m-%dT%H:%M:%SZ"); }
// Resolves whole seconds only, so two calls within one second give the same text.
std::string yerel_damga(SistemAni an) { return bicimle(yerel_tm(an), "%Y%m%d-%H%M%S"); }
std::string utc_tarih(SistemAni an) { return bicimle(utc_tm(an), "%Y-%m-%d"); }
std::string yerel_tarih(SistemAni an) { return bicimle(yerel_tm(an), "%Y-%m-%d"); }
std::string utc_bicimle(SistemAni an, const char* bicim) { return bicimle(utc_tm(an), bicim); }
std::string yerel_bicimle(SistemAni an, const char* bicim) { return bicimle(yerel_tm(an), bicim); }

// Accepts the whole string or nothing, and writes `an` only on success. The offset is required,
// while the fraction is optional.
bool rfc3339_oku(const std::string& s, SistemAni& an) {
    std::size_t i = 0;
    int yil, ay, gun, sa, dk, sn;
    if (!sayi_oku(s, i, 4, yil) || !karakter(s, i, '-') || !sayi_oku(s, i, 2, ay) || !karakter(s, i, '-') ||
        !sayi_oku(s, i, 2, gun))
        return false;
    if (i >= s.size() || (s[i] != 'T' && s[i] != 't' && s[i] != ' ')) return false;
    ++i;
    if (!sayi_oku(s, i, 2, sa) || !karakter(s, i, ':') || !sayi_oku(s, i, 2, dk) || !karakter(s, i, ':') ||
        !sayi_oku(s, i, 2, sn))
        return false;
    std::int64_t ns = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        std::size_t basamak = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (basamak < 9) ns = ns * 10 + (s[i] - '0');  // finer digits are dropped
            ++basamak;
            ++i;
        }
        // A dot must be followed by at least one digit.
        if (basamak == 0) return false;
        // Scales a short fraction to nanoseconds: ".5" reads as 5 and becomes 500'000'000.
        for (; basamak < 9; ++basamak) ns *= 10;
    }
    int kayma_dk = 0;
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
        ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        const bool eksi = s[i] == '-';
        ++i;
        int ksa, kdk;
        if (!sayi_oku(s, i, 2, ksa) || !karakter(s, i, ':') || !sayi_oku(s, i, 2, kdk)) return false;
        if (ksa > 23 || kdk > 59) return false;
        // Offset in signed minutes: "+03:00" gives 180 and "-05:30" gives -330. It is subtracted
        // below, so 12:00+03:00 becomes 09:00 UTC.
        kayma_dk = (ksa * 60 + kdk) * (eksi ? -1 : 1);
    } else {
        return false;
    }
    if (i != s.size()) return false;

    const year_month_day ymd{year(yil), month(unsigned(ay)), day(unsigned(gun))};
    // `ok()` refuses dates such as February 30. Second 60 is taken in any minute and simply
    // carries over, so 23:59:60 equals 00:00:00 of the next day.
    if (!ymd.ok() || sa > 23 || dk > 59 || sn > 60) return false;  // 60: a leap second
    const auto toplam = sys_days(ymd).time_since_epoch() + hours(sa) + minutes(dk) + seconds(sn) +
                        nanoseconds(ns) - minutes(kayma_dk);
    an = SistemAni(duration_cast<SistemAni::duration>(toplam));
    return true;
}

}  // namespace tolva::zaman

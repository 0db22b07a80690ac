/*
 * Parses, formats and numbers calendar dates written as YYYY-MM-DD. tarih_coz admits only dates
 * that exist, and gun_numarasi turns such a date into a day count for comparing distances.
 */
#include "tolva/masak/tarih.hpp"

#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "tolva/ortak/unicode.hpp"

namespace tolva::masak::tarih {

std::optional<std::uint32_t> sabit_rakam_coz(std::string_view parca, std::size_t genislik) {
    // The exact width refuses "7" where "07" is expected, and keeps the sum small enough for 32
    // bits at the widths used here.
    if (parca.size() != genislik) return std::nullopt;
    std::uint32_t deger = 0;
    for (char c : parca) {
        if (c < '0' || c > '9') return std::nullopt;
        deger = deger * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return deger;
}

std::optional<MasakTarihi> tarih_coz(std::string_view metin) {
    const std::string kirpik = unicode::kirp(metin);
    std::vector<std::string_view> parcalar;
    std::string_view kalan = kirpik;
    // Empty pieces are kept, so "2026--01" splits into three and then fails the width test on the
    // middle one.
    for (;;) {
        const auto tire = kalan.find('-');
        parcalar.push_back(kalan.substr(0, tire));
        if (tire == std::string_view::npos) break;
        kalan.remove_prefix(tire + 1);
    }
    if (parcalar.size() != 3) return std::nullopt;
    const auto yil = sabit_rakam_coz(parcalar[0], 4);
    const auto ay = sabit_rakam_coz(parcalar[1], 2);
    const auto gun = sabit_rakam_coz(parcalar[2], 2);
    if (!yil || !ay || !gun) return std::nullopt;
    if (*yil < 1900 || *yil > 2200 || *ay < 1 || *ay > 12 || *gun < 1) return std::nullopt;
    const std::chrono::year_month_day_last son{std::chrono::year{static_cast<int>(*yil)},
                                               std::chrono::month_day_last{std::chrono::month{*ay}}};
    // The calendar supplies the month length, leap years included: 2024-02-29 passes and
    // 2023-02-29 does not.
    if (*gun > static_cast<unsigned>(son.day())) return std::nullopt;
    return MasakTarihi{static_cast<std::int32_t>(*yil), *ay, *gun};
}

std::string tarih_yaz(const MasakTarihi& t) { return fmt::format("{:04}-{:02}-{:02}", t.yil, t.ay, t.gun); }

// Expects an existing date, such as one from tarih_coz. Days count from 1970-01-01 as 0, so
// earlier dates are negative.
std::int64_t gun_numarasi(const MasakTarihi& t) {
    const std::chrono::year_month_day g{std::chrono::year{t.yil}, std::chrono::month{t.ay}, std::chrono::day{t.gun}};
    return std::chrono::sys_days{g}.time_since_epoch().count();
}

}  // namespace tolva::masak::tarih

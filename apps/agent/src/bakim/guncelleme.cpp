#include "bakim/guncelleme.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "cerceve/surum.hpp"
#include "tolva/ortak/unicode.hpp"

namespace fs = std::filesystem;

namespace tolva::guncelleme {

namespace {

bool rakamlar_mi(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// All digits and fitting in 64 bits.
std::optional<std::uint64_t> sayi_oku(std::string_view s) {
    if (!rakamlar_mi(s)) return std::nullopt;
    std::uint64_t n = 0;
    const auto [son, hata] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (hata != std::errc() || son != s.data() + s.size()) return std::nullopt;
    return n;
}

template <typename F>
void bol(std::string_view s, char ayrac, F&& her_parca) {
    for (;;) {
        const auto i = s.find(ayrac);
        her_parca(s.substr(0, i));
        if (i == std::string_view::npos) return;
        s.remove_prefix(i + 1);
    }
}

// Three dot-separated groups of digits, each fitting in 64 bits.
bool uc_parcali_surum_mu(std::string_view s) {
    int grup = 0;
    bool gecerli = true;
    bol(s, '.', [&](std::string_view p) {
        ++grup;
        gecerli = gecerli && sayi_oku(p).has_value();
    });
    return gecerli && grup == 3;
}

// The first "-"-separated piece of the stem that is a three-part version.
std::optional<std::string> addaki_surum(std::string_view govde) {
    std::optional<std::string> bulunan;
    bol(govde, '-', [&](std::string_view p) {
        if (!bulunan && uc_parcali_surum_mu(p)) bulunan = std::string(p);
    });
    return bulunan;
}

bool duzenli_dosya_mi(const fs::path& yol) {
    std::error_code hata;
    return fs::is_regular_file(yol, hata);
}

}  // namespace

std::vector<std::uint64_t> surum_parcala(std::string_view surum) {
    std::vector<std::uint64_t> parcalar;
    bol(surum, '.', [&](std::string_view p) {
        if (p.starts_with('+')) p.remove_prefix(1);
        parcalar.push_back(sayi_oku(p).value_or(0));
    });
    return parcalar;
}

std::strong_ordering surum_karsilastir(std::string_view a, std::string_view b) {
    const auto pa = surum_parcala(a), pb = surum_parcala(b);
    for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const std::uint64_t x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x <=> y;
    }
    return std::strong_ordering::equal;
}

std::optional<HazirPaket> hazir_paket_bul(const fs::path& klasor) {
    std::error_code hata;
    fs::directory_iterator it(klasor, hata);
    if (hata) return std::nullopt;
    std::optional<HazirPaket> en_yeni;
    for (; it != fs::directory_iterator(); it.increment(hata)) {
        if (hata) break;
        const fs::path& yol = it->path();
        if (yol.extension() != ".zip" || !duzenli_dosya_mi(yol)) continue;
        if (!duzenli_dosya_mi(fs::path(yol.native() + ".sha256"))) continue;
        auto surum = addaki_surum(yol.stem().native());
        if (!surum || surum_karsilastir(*surum, ajan::SURUM) != std::strong_ordering::greater) continue;
        if (en_yeni && surum_karsilastir(*surum, en_yeni->surum) != std::strong_ordering::greater) continue;
        en_yeni = HazirPaket{yol, std::move(*surum)};
    }
    return en_yeni;
}

std::optional<std::string> hazir_surum(const fs::path& klasor) {
    auto paket = hazir_paket_bul(klasor);
    if (!paket) return std::nullopt;
    return unicode::gecerli_metin(paket->yol.stem().native());
}

}  // namespace tolva::guncelleme

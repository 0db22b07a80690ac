/*
 * Tells how sure the engine was of a value already taken from the text, by finding the words that
 * spell it. Each public function supplies a test for one kind of value, and en_zayif_yer joins
 * neighbouring words of a line, applies the test and keeps the lowest confidence among the
 * matching places. A value found nowhere gives no figure.
 */
#include "tolva/ocr/sozcuk_guveni.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "tolva/belge/metin.hpp"
#include "tolva/domain/tutar.hpp"

namespace tolva::ocr {

namespace {

// The lowest confidence over the places that `kabul` accepts: for each word, the fewest
// neighbours from it (at most `en_cok`, one line) whose joined text it accepts, counted only
// when the text without the first word is not accepted too.
template <class Kabul>
std::optional<std::uint8_t> en_zayif_yer(std::span<const OcrSozcugu> s, std::size_t en_cok, Kabul kabul) {
    std::optional<std::uint8_t> h;
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::string birlesik;
        std::uint8_t g = 100;
        for (std::size_t k = 0; k < en_cok && i + k < s.size() && s[i + k].satir == s[i].satir; ++k) {
            birlesik += s[i + k].metin;
            g = std::min(g, s[i + k].guven);
            if (!kabul(birlesik)) continue;
            std::string kalan;
            for (std::size_t j = i + 1; j <= i + k; ++j) kalan += s[j].metin;
            // For "Toplam:" and "12,50" the joined text is accepted from the first word, but so is
            // "12,50" alone. The place is therefore counted only from the second word, and the
            // label's confidence stays out.
            if (k == 0 || !kabul(kalan)) h = h ? std::min(*h, g) : g;
            // Longer joins would only add the confidence of words the value does not need.
            break;
        }
    }
    return h;
}

bool ascii_harf_rakam(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char kucuk(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

std::optional<std::uint8_t> tutar_guveni(std::span<const OcrSozcugu> sozcukler, belge::Kurus tutar) {
    return en_zayif_yer(sozcukler, 2, [&](const std::string& m) {
        const auto p = belge::tutar_sozcugu_bul(belge::rakamlari_duzelt(m));
        if (!p) return false;
        const auto t = domain::tutar::tutar_ayristir(*p);
        // Compares parsed amounts, so spellings that parse to the same amount match.
        return t && *t == tutar;
    });
}

std::optional<std::uint8_t> yazi_guveni(std::span<const OcrSozcugu> sozcukler, std::string_view yazi) {
    // An empty text would be found in the very first word.
    if (yazi.empty()) return std::nullopt;
    return en_zayif_yer(sozcukler, 5, [&](const std::string& m) { return m.find(yazi) != std::string::npos; });
}

std::optional<std::uint8_t> tarih_guveni(std::span<const OcrSozcugu> sozcukler, std::string_view tarih) {
    if (tarih.empty()) return std::nullopt;
    return en_zayif_yer(sozcukler, 5, [&](const std::string& m) {
        // From the first digit to the last: a label or a bracket glued to the date is no part of it.
        const auto bas = m.find_first_of("0123456789");
        if (bas == std::string::npos) return false;
        // Only the word side is normalised, so `tarih` must already be in the normal form.
        return belge::tarih_normallestir(m.substr(bas, m.find_last_of("0123456789") - bas + 1)) == tarih;
    });
}

std::optional<std::uint8_t> oran_guveni(std::span<const OcrSozcugu> sozcukler, std::uint32_t oran) {
    return en_zayif_yer(sozcukler, 2, [&](const std::string& m) {
        const std::string d = belge::rakamlari_duzelt(m);
        for (auto p = d.find('%'); p != std::string::npos; p = d.find('%', p + 1)) {
            std::uint64_t v = 0;
            std::size_t j = p + 1;
            // Reads at most three digits; in "%2000" a digit still follows, so the next test
            // refuses it instead of taking 200.
            for (; j < d.size() && d[j] >= '0' && d[j] <= '9' && j - p <= 3; ++j) v = v * 10 + (d[j] - '0');
            if (j > p + 1 && (j >= d.size() || d[j] < '0' || d[j] > '9') && v == oran) return true;
        }
        return false;
    });
}

std::optional<std::uint8_t> kimlik_guveni(std::span<const OcrSozcugu> sozcukler, std::string_view kimlik) {
    if (kimlik.empty()) return std::nullopt;
    // Only case is evened out here, so a separator inside `kimlik` would keep it from matching.
    std::string aranan;
    for (char c : kimlik) aranan.push_back(kucuk(c));
    return en_zayif_yer(sozcukler, 1, [&](const std::string& m) {
        std::vector<std::string> parcalar(1);
        for (char c : m) {
            if (ascii_harf_rakam(c)) parcalar.back().push_back(kucuk(c));
            else if (!parcalar.back().empty()) parcalar.emplace_back();
        }
        // Joins whole pieces from each start: "AB-12/34" gives ab, 12 and 34, so "1234" and "ab12"
        // match but "b12" does not.
        for (std::size_t a = 0; a < parcalar.size(); ++a) {
            std::string s;
            for (std::size_t b = a; b < parcalar.size() && s.size() < aranan.size(); ++b) {
                s += parcalar[b];
                if (s == aranan) return true;
            }
        }
        return false;
    });
}

}  // namespace tolva::ocr

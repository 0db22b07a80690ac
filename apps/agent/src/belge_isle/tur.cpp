/*
 * Classifies an input file by cheap evidence: a marker searched for in its leading bytes, and the
 * ending of its name.
 */
#include "belge_isle/tur.hpp"

#include <cstdio>
#include <memory>
#include <string_view>

#include "tolva/ortak/unicode.hpp"

namespace fs = std::filesystem;

namespace tolva::belge_isle {

namespace {

constexpr std::size_t kCamtOkuma = 16'384;
constexpr std::string_view kCamtIsareti = "BkToCstmrStmt";

}  // namespace

bool camt_mi(const fs::path& yol) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(yol.c_str(), "rb"), &std::fclose);
    if (!f) return false;
    std::string tampon(kCamtOkuma, '\0');
    // Only this block is searched, so the 13-byte marker must start at offset 16,371 or earlier;
    // one cut by the block's end is not found.
    const std::size_t n = std::fread(tampon.data(), 1, tampon.size(), f.get());
    if (n == 0 && std::ferror(f.get())) return false;
    // The marker is ASCII, so a byte search finds it exactly where a decoded text would.
    return std::string_view(tampon.data(), n).find(kCamtIsareti) != std::string_view::npos;
}

std::string uzanti(const std::filesystem::path& yol) {
    const std::string ad = yol.filename().string();
    const auto nokta = ad.rfind('.');
    if (nokta == std::string::npos) return {};
    // A name ending in a dot, such as "rapor.", gives an empty extension, while "a.b.XML" gives
    // "xml".
    const std::string u = ad.substr(nokta + 1);
    if (!unicode::gecerli_utf8(u)) return {};
    return unicode::kucuk(u);
}

}  // namespace tolva::belge_isle

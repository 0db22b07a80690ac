#include "db/yedek.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace fs = std::filesystem;

namespace tolva::db {

namespace {

std::string sistem_hatasi(int kod) { return std::error_code(kod, std::generic_category()).message(); }

// Creates the folder (owner-only when new) below its missing parents.
DbSonuc klasor_hazirla(const fs::path& klasor) {
    std::error_code ec;
    if (klasor.has_parent_path()) {
        fs::create_directories(klasor.parent_path(), ec);
        if (ec) return ec.message();
    }
    if (::mkdir(klasor.c_str(), 0700) == 0) return Tamam{};
    const int hata_kodu = errno;
    if (hata_kodu == EEXIST && fs::is_directory(klasor, ec)) return Tamam{};
    return sistem_hatasi(hata_kodu);
}

// Every entry whose extension is exactly "db", ascending by path; none when unlistable.
std::optional<std::vector<fs::path>> yedekleri_listele(const fs::path& klasor, std::string* hata_metni) {
    std::error_code ec;
    fs::directory_iterator it(klasor, ec);
    if (ec) {
        if (hata_metni) *hata_metni = ec.message();
        return std::nullopt;
    }
    std::vector<fs::path> yedekler;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->path().extension() == ".db") yedekler.push_back(it->path());
    }
    std::sort(yedekler.begin(), yedekler.end());
    return yedekler;
}

std::uint64_t boyut_oku(const fs::path& yol) {
    std::error_code ec;
    const auto boyut = fs::file_size(yol, ec);
    return ec ? 0 : static_cast<std::uint64_t>(boyut);
}

}  // namespace

Sonuc<YedekDosyasi, std::string> yedekle(Baglanti& b, const fs::path& klasor) {
    if (auto h = klasor_hazirla(klasor); !h) return hata("yedek klasörü: " + h.hata());

    const auto an = zaman::saat().simdi();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(an.time_since_epoch()).count() % 1000;
    if (ms < 0) ms += 1000;
    const fs::path hedef = klasor / fmt::format("ajan-{}-{:03}.db", zaman::yerel_damga(an), ms);

    // A file left at the same name is replaced; if it cannot be removed the copy fails below.
    ::unlink(hedef.c_str());
    // Created empty and owner-only first, so the copy is never readable by others.
    const int fd = ::open(hedef.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool bizim = fd >= 0;
    if (bizim) ::close(fd);

    DbSonuc kopya = [&]() -> DbSonuc {
        auto komut = b.hazirla("vacuum into ?1");
        if (!komut) return std::move(komut).hata();
        komut->bagla(1, hedef.string());
        return komut->calistir();
    }();
    if (!kopya) {
        // A half-written copy would be taken for the newest backup.
        if (bizim) ::unlink(hedef.c_str());
        return hata("yedek alınamadı: " + kopya.hata());
    }
    ::chmod(hedef.c_str(), 0600);
    YedekDosyasi sonuc{hedef, boyut_oku(hedef)};

    std::string liste_hatasi;
    auto yedekler = yedekleri_listele(klasor, &liste_hatasi);
    if (!yedekler) return hata(std::move(liste_hatasi));
    // Oldest first by name; a file that cannot be deleted is retried after the next backup.
    std::size_t kalan = yedekler->size();
    for (std::size_t i = 0; kalan > kYedekSaklanan; ++i, --kalan) ::unlink((*yedekler)[i].c_str());
    return sonuc;
}

std::optional<fs::path> son_yedek_yolu(const fs::path& klasor) {
    auto yedekler = yedekleri_listele(klasor, nullptr);
    if (!yedekler || yedekler->empty()) return std::nullopt;
    return std::move(yedekler->back());
}

SonYedek yedek_bilgisi(const fs::path& yol) {
    return SonYedek{unicode::gecerli_metin(yol.filename().string()), boyut_oku(yol)};
}

std::optional<SonYedek> son_yedek(const fs::path& klasor) {
    auto son = son_yedek_yolu(klasor);
    if (!son) return std::nullopt;
    return yedek_bilgisi(*son);
}

}  // namespace tolva::db

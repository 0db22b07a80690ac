#include "db/yedek.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

constexpr const char* kYarimEki = ".part";

// fsync of a file or a folder; the system's text when it fails.
DbSonuc diske_yaz(const fs::path& yol, int bayraklar) {
    const int fd = ::open(yol.c_str(), bayraklar | O_CLOEXEC);
    if (fd < 0) return sistem_hatasi(errno);
    const int sonuc = ::fsync(fd);
    const int kod = errno;
    ::close(fd);
    if (sonuc != 0) return sistem_hatasi(kod);
    return Tamam{};
}

bool sonu_mu(const std::string& ad, std::string_view ek) {
    return ad.size() >= ek.size() && ad.compare(ad.size() - ek.size(), ek.size(), ek) == 0;
}

std::atomic<std::uint64_t> yedek_degisimi{0};

// Moves the counter when the function that holds it returns, its changes made.
struct DegisimSayaci {
    ~DegisimSayaci() { yedek_degisimi.fetch_add(1, std::memory_order_release); }
};

std::uint64_t boyut_oku(const fs::path& yol) {
    std::error_code ec;
    const auto boyut = fs::file_size(yol, ec);
    return ec ? 0 : static_cast<std::uint64_t>(boyut);
}

}  // namespace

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

Sonuc<YedekDosyasi, std::string> yedekle(Baglanti& b, const fs::path& klasor) {
    const DegisimSayaci sayac;
    if (auto h = klasor_hazirla(klasor); !h) return hata("yedek klasörü: " + h.hata());

    const auto an = zaman::saat().simdi();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(an.time_since_epoch()).count() % 1000;
    if (ms < 0) ms += 1000;
    const fs::path hedef = klasor / fmt::format("ajan-{}-{:03}.db", zaman::yerel_damga(an), ms);

    const fs::path yarim = fs::path(hedef.string() + kYarimEki);

    // A file left at the same name is replaced; if it cannot be removed the copy fails below.
    ::unlink(yarim.c_str());
    // Created empty and owner-only first, so the copy is never readable by others.
    const int fd = ::open(yarim.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool bizim = fd >= 0;
    if (bizim) ::close(fd);

    DbSonuc kopya = [&]() -> DbSonuc {
        auto komut = b.hazirla("vacuum into ?1");
        if (!komut) return std::move(komut).hata();
        komut->bagla(1, yarim.string());
        if (auto c = komut->calistir(); !c) return c;
        ::chmod(yarim.c_str(), 0600);
        // On disk before the name says it is whole, and the name on disk before success.
        if (auto s = diske_yaz(yarim, O_RDONLY); !s) return s;
        if (::rename(yarim.c_str(), hedef.c_str()) != 0) return sistem_hatasi(errno);
        return diske_yaz(klasor, O_RDONLY | O_DIRECTORY);
    }();
    if (!kopya) {
        // A half-written copy must not stay behind.
        if (bizim) {
            ::unlink(yarim.c_str());
            ::unlink((yarim.string() + "-journal").c_str());
        }
        return hata("yedek alınamadı: " + kopya.hata());
    }
    YedekDosyasi sonuc{hedef, boyut_oku(hedef)};

    std::string liste_hatasi;
    auto yedekler = yedekleri_listele(klasor, &liste_hatasi);
    if (!yedekler) return hata(std::move(liste_hatasi));
    // Oldest first by name; a file that cannot be deleted is retried after the next backup.
    std::size_t kalan = yedekler->size();
    for (std::size_t i = 0; kalan > kYedekSaklanan; ++i, --kalan) ::unlink((*yedekler)[i].c_str());
    return sonuc;
}

YarimYedekler yarim_yedekleri_temizle(const fs::path& klasor) {
    const DegisimSayaci sayac;
    YarimYedekler sonuc;
    std::error_code ec;
    std::vector<fs::path> girdiler;
    for (fs::directory_iterator it(klasor, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        girdiler.push_back(it->path());
    for (const auto& yol : girdiler) {
        const std::string ad = yol.filename().string();
        if (sonu_mu(ad, ".db.part") || sonu_mu(ad, ".db.part-journal")) {
            if (::unlink(yol.c_str()) == 0 && sonu_mu(ad, ".db.part")) ++sonuc.silinen;
        } else if (yol.extension() == ".db" && fs::exists(yol.string() + "-journal", ec)) {
            const std::string bozuk = yol.string() + ".bozuk";
            if (fs::exists(bozuk, ec)) continue;  // never overwrite one kept earlier
            if (::rename(yol.c_str(), bozuk.c_str()) != 0) continue;
            ::rename((yol.string() + "-journal").c_str(), (bozuk + "-journal").c_str());
            ++sonuc.ayrilan;
        }
    }
    return sonuc;
}

std::uint64_t yedek_sayaci() { return yedek_degisimi.load(std::memory_order_acquire); }

std::optional<SonYedek> son_yedek(const fs::path& klasor) {
    auto yedekler = yedekleri_listele(klasor, nullptr);
    if (!yedekler || yedekler->empty()) return std::nullopt;
    const fs::path& son = yedekler->back();
    return SonYedek{unicode::gecerli_metin(son.filename().string()), boyut_oku(son)};
}

}  // namespace tolva::db

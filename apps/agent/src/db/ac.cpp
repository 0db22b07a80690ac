#include "db/ac.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <system_error>
#include <utility>

#ifdef __unix__
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "db/db.hpp"
#include "db/sema.hpp"

namespace tolva::db {

namespace {

// Creates the folder of the store file. A folder created here is owner-only: it also holds
// the credential store and the backups.
DbSonuc klasor_hazirla(const std::filesystem::path& klasor) {
    namespace fs = std::filesystem;
    if (klasor.empty()) return Tamam{};
    std::error_code ec;
    if (fs::is_directory(klasor, ec)) return Tamam{};
    if (klasor.has_parent_path() && klasor.parent_path() != klasor) {
        fs::create_directories(klasor.parent_path(), ec);
        if (ec) return hata(ec.message());
    }
    bool yeni = fs::create_directory(klasor, ec);
    if (ec) return hata(ec.message());
    if (yeni) {
        fs::permissions(klasor, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (ec) return hata(ec.message());
    }
    return Tamam{};
}

// A store file created here is readable by its owner only; SQLite gives its -wal and -shm
// files the same mode.
DbSonuc dosya_hazirla([[maybe_unused]] const std::filesystem::path& yol) {
#ifdef __unix__
    int fd = ::open(yol.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return Tamam{};
    }
    if (errno == EEXIST) return Tamam{};
    return hata(std::error_code(errno, std::generic_category()).message());
#else
    return Tamam{};
#endif
}

std::atomic<std::uint64_t> yazimlar{0};

// The log is copied back into the file every 4096 pages (16 MiB of 4 KiB pages) instead of
// SQLite's 1000: a page that many commits change in a row (the newest rows of a table, an
// index's right edge) is copied once per round, and each round's two syncs come a quarter as
// often.
constexpr int kDevirSayfasi = 4096;

// Called by SQLite after each commit to the write-ahead log, the write lock already released.
// It takes the place of SQLite's own checkpointing hook, so it checkpoints itself; no "pragma
// wal_autocheckpoint" may replace it.
int yazim_kancasi(void*, sqlite3* db, const char* ad, int sayfa) {
    yazimlar.fetch_add(1, std::memory_order_release);
    if (sayfa >= kDevirSayfasi) sqlite3_wal_checkpoint(db, ad);
    return SQLITE_OK;
}

// The wait comes first: switching the journal mode may meet another connection's lock too.
Sonuc<Baglanti, std::string> ayarla(Sonuc<Baglanti, std::string> acilan) {
    if (!acilan) return acilan;
    acilan->bekleme_kur(kBeklemeSuresi);
    if (auto s = acilan->calistir("pragma journal_mode=WAL; pragma synchronous=NORMAL;"); !s)
        return hata(std::move(s).hata());
    sqlite3_wal_hook(acilan->ham(), yazim_kancasi, nullptr);
    return acilan;
}

}  // namespace

std::uint64_t yazim_sayaci() { return yazimlar.load(std::memory_order_acquire); }

Sonuc<Baglanti, std::string> ac(const std::filesystem::path& yol) {
    if (auto s = klasor_hazirla(yol.parent_path()); !s) return hata(std::move(s).hata());
    if (auto s = dosya_hazirla(yol); !s) return hata(std::move(s).hata());
    auto b = ayarla(Baglanti::ac(yol.string()));
    if (!b) return b;
    if (auto s = semayi_kur(*b); !s) return hata(std::move(s).hata());
    // The handlers' connection registers a scan's runs of 200 files, each changing some 700
    // pages once the store holds 10,000 documents: with SQLite's 2 MiB they would be spilled
    // into the log before the commit and written there again by it.
    if (auto s = b->calistir(kYaziciOnbellegi); !s) return hata(std::move(s).hata());
    return b;
}

Sonuc<Baglanti, std::string> baglan(const std::filesystem::path& yol) {
    return ayarla(Baglanti::var_olani_ac(yol.string()));
}

Sonuc<Baglanti, std::string> salt_okunur_baglan(const std::filesystem::path& yol) {
    auto acilan = Baglanti::salt_okunur_ac(yol.string());
    if (!acilan) return hata(std::move(acilan).hata());
    Baglanti b = std::move(acilan).deger();
    if (sqlite3_busy_timeout(b.ham(), static_cast<int>(kBeklemeSuresi.count())) != SQLITE_OK)
        return hata(std::string("bekleme süresi kurulamadı"));
    return b;
}

DbSonuc kolon_ekle_yoksa(Baglanti& b, std::string_view tablo, std::string_view kolon,
                         std::string_view tanim) {
    auto k = b.hazirla(fmt::format("pragma table_info({})", tablo));
    if (!k) return hata(std::move(k).hata());
    for (;;) {
        auto satir = k->adim();
        if (!satir) return hata(std::move(satir).hata());
        if (!*satir) break;
        if (k->metin_mi(1) && k->metin(1) == kolon) return Tamam{};
    }
    return b.calistir(fmt::format("alter table {} add column {} {}", tablo, kolon, tanim));
}

Sonuc<std::int64_t, std::string> tek_sayi_sorgula(Baglanti& b, std::string_view sql) {
    auto k = b.hazirla(sql);
    if (!k) return hata(std::move(k).hata());
    auto satir = k->adim();
    if (!satir) return hata(std::move(satir).hata());
    if (!*satir) return hata(std::string("sorgu satır döndürmedi"));
    return k->tam(0);
}

Sonuc<std::string, std::string> hizli_denetim(Baglanti& b) {
    auto k = b.hazirla("pragma quick_check");
    if (!k) return hata(fmt::format("kontrol çalışmadı: {}", k.hata()));
    auto satir = k->adim();
    if (!satir) return hata(fmt::format("kontrol çalışmadı: {}", satir.hata()));
    if (!*satir) return hata(std::string("kontrol çalışmadı: sonuç yok"));
    return k->metin(0);
}

}  // namespace tolva::db

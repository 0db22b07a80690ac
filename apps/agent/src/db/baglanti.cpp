#include "db/baglanti.hpp"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolva::db {

namespace {

// One connection's wait for the lock; lives as long as the connection.
struct Bekleme {
    std::chrono::steady_clock::time_point bas;
    std::chrono::milliseconds sure{0};
    bool arka_plan = false;               // a background writer's connection
    std::atomic<int>* sayildi = nullptr;  // the count it is in while it waits
    void bitti();
};

}  // namespace

namespace {
// Looked up by the text as given, without copying it.
struct MetinOzeti {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
}  // namespace

// Free statements by SQL text. Bounded, so that statements built with varying text (lists,
// filters) do not pile up. Beside them, the connection's wait for the lock.
struct Baglanti::Onbellek {
    static constexpr std::size_t kEnCok = 256;
    static constexpr std::size_t kEnCokMetin = 4096;  // texts kept; a statement of any other is not kept
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>, MetinOzeti, std::equal_to<>> bos;
    std::size_t adet = 0;
    Bekleme bekleme;
};

namespace {

// Waiters look again this often, or at once when a writer makes way.
constexpr std::chrono::milliseconds kBeklemeAdimi{5};

std::mutex bekleme_kilidi;
std::condition_variable bekleme_cv;
std::uint64_t yol_nesli = 0;  // raised by bekleyenlere_yol_ver, under bekleme_kilidi
std::atomic<int> bekleyen{0};            // handlers' connections waiting
std::atomic<int> arka_plan_bekleyen{0};  // background writers' connections waiting
// The wait the current statement of this thread is counted in: a connection is used by one
// thread at a time, and its busy handler runs on the thread that steps it.
thread_local Bekleme* suren_bekleme = nullptr;

void Bekleme::bitti() {
    if (!sayildi) return;
    std::exchange(sayildi, nullptr)->fetch_sub(1);
    {
        std::lock_guard l(bekleme_kilidi);
    }
    bekleme_cv.notify_all();
}

// After every call into the library that may have waited.
void adim_bitti() {
    if (suren_bekleme) std::exchange(suren_bekleme, nullptr)->bitti();
}

int mesgul_bekle(void* p, int deneme) {
    auto& w = *static_cast<Bekleme*>(p);
    const auto simdi = std::chrono::steady_clock::now();
    if (deneme == 0) w.bas = simdi;
    if (simdi - w.bas >= w.sure) {
        w.bitti();
        suren_bekleme = nullptr;
        return 0;
    }
    if (!w.sayildi) {
        w.sayildi = w.arka_plan ? &arka_plan_bekleyen : &bekleyen;
        w.sayildi->fetch_add(1);
        suren_bekleme = &w;
    }
    std::unique_lock l(bekleme_kilidi);
    const std::uint64_t gorulen = yol_nesli;
    bekleme_cv.wait_for(l, std::min<std::chrono::steady_clock::duration>(kBeklemeAdimi, w.bas + w.sure - simdi),
                        [&] { return yol_nesli != gorulen; });
    return 1;
}

// SQLite's text, or the busy store's for a busy or locked result.
std::string hata_metni(sqlite3* db, int rc, const char* metin = nullptr) {
    const int ana = rc & 0xff;
    if (ana == SQLITE_BUSY || ana == SQLITE_LOCKED) return std::string(kDepoMesgul);
    if (metin) return metin;
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

// SQLite's memory statistics take a global mutex on every allocation and nothing reads them;
// switched off before the library starts. The journals of statements and savepoints inside a
// transaction (each insert with its triggers and indexes, each document of the scan reader's
// groups) stay in memory up to 4 MiB instead of spilling to a temporary file at 64 KiB.
void bellek_istatistigini_kapat() {
    static const bool kapali = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, 4 << 20);
        return true;
    }();
    (void)kapali;
}

}  // namespace

bool mesgul_hatasi_mi(std::string_view hata) { return hata.find(kDepoMesgul) != std::string_view::npos; }

bool yazma_bekleyen_var() { return bekleyen.load(std::memory_order_relaxed) > 0; }

bool arka_plan_yazicisi_bekliyor() { return arka_plan_bekleyen.load(std::memory_order_relaxed) > 0; }

void bekleyenlere_yol_ver(std::chrono::milliseconds en_cok) {
    const auto biri_bekliyor = [] { return yazma_bekleyen_var() || arka_plan_yazicisi_bekliyor(); };
    if (!biri_bekliyor()) return;
    std::unique_lock l(bekleme_kilidi);
    ++yol_nesli;
    bekleme_cv.notify_all();
    bekleme_cv.wait_for(l, en_cok, [&] { return !biri_bekliyor(); });
}

Baglanti::Baglanti(sqlite3* db) : db_(db), onbellek_(std::make_shared<Onbellek>()) {}

void Baglanti::kapat() {
    if (db_) sqlite3_busy_handler(db_, nullptr, nullptr);
    if (onbellek_) {
        for (auto& [_, liste] : onbellek_->bos)
            for (sqlite3_stmt* st : liste) sqlite3_finalize(st);
        onbellek_.reset();
    }
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

Baglanti::~Baglanti() { kapat(); }

Baglanti::Baglanti(Baglanti&& o) noexcept
    : db_(std::exchange(o.db_, nullptr)), onbellek_(std::move(o.onbellek_)) {}

Baglanti& Baglanti::operator=(Baglanti&& o) noexcept {
    if (this != &o) {
        kapat();
        db_ = std::exchange(o.db_, nullptr);
        onbellek_ = std::move(o.onbellek_);
    }
    return *this;
}

static Sonuc<Baglanti, std::string> ac_bayrakla(const std::string& yol, int bayrak,
                                                Baglanti (*yap)(sqlite3*)) {
    bellek_istatistigini_kapat();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(yol.c_str(), &db, bayrak | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string m = hata_metni(db, rc);
        if (db) sqlite3_close_v2(db);
        return hata(std::move(m));
    }
    sqlite3_extended_result_codes(db, 1);
    return yap(db);
}

Sonuc<Baglanti, std::string> Baglanti::ac(const std::string& yol) {
    return ac_bayrakla(yol, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                       [](sqlite3* db) { return Baglanti(db); });
}

Sonuc<Baglanti, std::string> Baglanti::var_olani_ac(const std::string& yol) {
    return ac_bayrakla(yol, SQLITE_OPEN_READWRITE, [](sqlite3* db) { return Baglanti(db); });
}

Sonuc<Baglanti, std::string> Baglanti::salt_okunur_ac(const std::string& yol) {
    return ac_bayrakla(yol, SQLITE_OPEN_READONLY, [](sqlite3* db) { return Baglanti(db); });
}

DbSonuc Baglanti::calistir(std::string_view sql) {
    std::string metin(sql);
    char* metni = nullptr;
    int rc = sqlite3_exec(db_, metin.c_str(), nullptr, nullptr, &metni);
    adim_bitti();
    if (rc != SQLITE_OK) {
        std::string m = hata_metni(db_, rc, metni);
        sqlite3_free(metni);
        return hata(std::move(m));
    }
    return Tamam{};
}

Sonuc<Komut, std::string> Baglanti::hazirla(std::string_view sql) {
    std::vector<sqlite3_stmt*>* yuva = nullptr;
    if (onbellek_) {
        auto it = onbellek_->bos.find(sql);
        if (it == onbellek_->bos.end() && onbellek_->bos.size() < Onbellek::kEnCokMetin)
            it = onbellek_->bos.emplace(std::string(sql), std::vector<sqlite3_stmt*>()).first;
        if (it != onbellek_->bos.end()) yuva = &it->second;
        if (yuva && !yuva->empty()) {
            sqlite3_stmt* st = yuva->back();
            yuva->pop_back();
            --onbellek_->adet;
            return Komut(st, db_, onbellek_, yuva);
        }
    }
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st, nullptr);
    adim_bitti();
    if (rc != SQLITE_OK) {
        if (st) sqlite3_finalize(st);
        return hata(hata_metni(db_, rc));
    }
    return Komut(st, db_, onbellek_, yuva);
}

void Baglanti::bekleme_kur(std::chrono::milliseconds sure) {
    if (!db_ || !onbellek_) return;
    onbellek_->bekleme.sure = sure;
    sqlite3_busy_handler(db_, &mesgul_bekle, &onbellek_->bekleme);
}

void Baglanti::arka_plan_yazicisi() {
    if (onbellek_) onbellek_->bekleme.arka_plan = true;
}

int Baglanti::degisen_satir() const { return sqlite3_changes(db_); }
std::string Baglanti::son_hata() const {
    return db_ ? hata_metni(db_, sqlite3_extended_errcode(db_)) : "bağlantı kapalı";
}
bool Baglanti::islem_icinde() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

void Komut::birak() {
    sqlite3_stmt* st = std::exchange(st_, nullptr);
    if (!st) return;
    auto onbellek = onbellek_.lock();
    if (!onbellek || !yuva_ || onbellek->adet >= Baglanti::Onbellek::kEnCok) {
        sqlite3_finalize(st);
        return;
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    yuva_->push_back(st);
    ++onbellek->adet;
}

Komut::~Komut() { birak(); }

Komut::Komut(Komut&& o) noexcept
    : st_(std::exchange(o.st_, nullptr)),
      db_(o.db_),
      onbellek_(std::move(o.onbellek_)),
      yuva_(std::exchange(o.yuva_, nullptr)),
      baglama_hatasi_(std::move(o.baglama_hatasi_)) {}

Komut& Komut::operator=(Komut&& o) noexcept {
    if (this != &o) {
        birak();
        st_ = std::exchange(o.st_, nullptr);
        db_ = o.db_;
        onbellek_ = std::move(o.onbellek_);
        yuva_ = std::exchange(o.yuva_, nullptr);
        baglama_hatasi_ = std::move(o.baglama_hatasi_);
    }
    return *this;
}

void Komut::bagla_sonucu(int rc) {
    if (rc != SQLITE_OK && baglama_hatasi_.empty()) baglama_hatasi_ = sqlite3_errmsg(db_);
}

Komut& Komut::bagla(int sira, std::int64_t deger) {
    bagla_sonucu(sqlite3_bind_int64(st_, sira, deger));
    return *this;
}
Komut& Komut::bagla(int sira, double deger) {
    bagla_sonucu(sqlite3_bind_double(st_, sira, deger));
    return *this;
}
Komut& Komut::bagla(int sira, std::string_view deger) {
    bagla_sonucu(sqlite3_bind_text64(st_, sira, deger.data(), deger.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}
Komut& Komut::bagla_bos(int sira) {
    bagla_sonucu(sqlite3_bind_null(st_, sira));
    return *this;
}

Sonuc<bool, std::string> Komut::adim() {
    if (!baglama_hatasi_.empty()) return hata(baglama_hatasi_);
    int rc = sqlite3_step(st_);
    adim_bitti();
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return hata(hata_metni(db_, rc));
}

DbSonuc Komut::calistir() {
    for (;;) {
        auto r = adim();
        if (!r) return hata(std::move(r).hata());
        if (!*r) return Tamam{};
    }
}

void Komut::sifirla() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    baglama_hatasi_.clear();
}

int Komut::kolon_sayisi() const { return sqlite3_column_count(st_); }
bool Komut::bos_mu(int k) const { return sqlite3_column_type(st_, k) == SQLITE_NULL; }
bool Komut::tam_mi(int k) const { return sqlite3_column_type(st_, k) == SQLITE_INTEGER; }
bool Komut::metin_mi(int k) const { return sqlite3_column_type(st_, k) == SQLITE_TEXT; }
std::int64_t Komut::tam(int k) const { return sqlite3_column_int64(st_, k); }
double Komut::ondalik(int k) const { return sqlite3_column_double(st_, k); }

std::string Komut::metin(int k) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, k));
    if (!p) return {};
    return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, k)));
}

std::optional<std::string> Komut::secimli_metin(int k) const {
    if (bos_mu(k)) return std::nullopt;
    return metin(k);
}

std::optional<std::int64_t> Komut::secimli_tam(int k) const {
    if (bos_mu(k)) return std::nullopt;
    return tam(k);
}

}  // namespace tolva::db

#pragma once
// The one thin RAII wrapper over the sqlite3 C API. Statements take numbered parameters
// (?1, ?2, ...); errors carry SQLite's own message text, except a store that stayed busy.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "tolva/ortak/sonuc.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace tolva::test {
struct HamAcici;
}  // namespace tolva::test

namespace tolva::db {

using DbSonuc = Sonuc<void, std::string>;

// The text of every error whose result code is SQLITE_BUSY or SQLITE_LOCKED (another
// connection held the store beyond the wait), in place of the library's text. The HTTP frame
// answers any error reply holding it with 503 (`mesgul_hatasi_mi`).
inline constexpr std::string_view kDepoMesgul = "depo meşgul; biraz sonra tekrar deneyin";
// Whether an error text is, or wraps, the busy store's.
bool mesgul_hatasi_mi(std::string_view hata);

// Waiting for the store's lock between the writers of this process. A connection that waits
// (see Baglanti::bekleme_kur) is counted while it waits. The background writers (the scan
// reader, the re-read job) commit often: they commit at once when a handler's write waits
// (`yazma_bekleyen_var`), and after each commit let every waiter in first, so that their
// transactions in a row never starve a handler's write, nor one another, for the whole wait.
// A background writer's own wait (Baglanti::arka_plan_yazicisi) is counted apart: it is let
// in after the other's next commit but never makes it commit early.
bool yazma_bekleyen_var();
// Whether a background writer waits for the lock now.
bool arka_plan_yazicisi_bekliyor();
// Wakes the waiting connections and holds the caller back until none waits any more (handlers'
// and background writers' alike), at most `en_cok`. Returns at once when nobody waits.
void bekleyenlere_yol_ver(std::chrono::milliseconds en_cok);

class Komut;

// One open database connection; movable, closed on destruction. Used by one thread at a time.
class Baglanti {
public:
    Baglanti() = default;
    ~Baglanti();
    Baglanti(Baglanti&& o) noexcept;
    Baglanti& operator=(Baglanti&& o) noexcept;
    Baglanti(const Baglanti&) = delete;
    Baglanti& operator=(const Baglanti&) = delete;

    bool acik() const { return db_ != nullptr; }
    sqlite3* ham() const { return db_; }

    // Runs a batch of statements without parameters.
    DbSonuc calistir(std::string_view sql);
    Sonuc<Komut, std::string> hazirla(std::string_view sql);

    // Waits up to `sure` for a lock another connection holds (as SQLite's busy time-out does),
    // in short steps, counted in `yazma_bekleyen_var` meanwhile.
    void bekleme_kur(std::chrono::milliseconds sure);
    // The connection is a background writer's: from now on its waits are counted in
    // `arka_plan_yazicisi_bekliyor` instead. Not while one of its statements runs.
    void arka_plan_yazicisi();

    int degisen_satir() const;         // rows changed by the last statement
    std::string son_hata() const;      // sqlite3_errmsg, or kDepoMesgul
    bool islem_icinde() const;         // a transaction is open

    struct Onbellek;

private:
    // The store is opened only through the doors of db/ (db.hpp, ac.hpp), which wait for other
    // connections and set the journal; the test kit opens raw files (backups, legacy layouts).
    friend Sonuc<Baglanti, std::string> ac(const std::filesystem::path& yol);
    friend Sonuc<Baglanti, std::string> baglan(const std::filesystem::path& yol);
    friend Sonuc<Baglanti, std::string> salt_okunur_baglan(const std::filesystem::path& yol);
    friend struct test::HamAcici;

    // The raw openings, without SQLite's per-connection mutex and without any setting:
    // read-write creating the file, read-write on an existing file, read-only (the last two
    // fail when the file is missing).
    static Sonuc<Baglanti, std::string> ac(const std::string& yol);
    static Sonuc<Baglanti, std::string> var_olani_ac(const std::string& yol);
    static Sonuc<Baglanti, std::string> salt_okunur_ac(const std::string& yol);

    explicit Baglanti(sqlite3* db);
    void kapat();
    sqlite3* db_ = nullptr;
    // Statements prepared on this connection, kept for reuse by their SQL text.
    std::shared_ptr<Onbellek> onbellek_;
};

// A prepared statement; on destruction it is reset and handed back to its connection for the
// next `hazirla` of the same text (finalised when the connection is gone).
class Komut {
public:
    Komut() = default;
    ~Komut();
    Komut(Komut&& o) noexcept;
    Komut& operator=(Komut&& o) noexcept;
    Komut(const Komut&) = delete;
    Komut& operator=(const Komut&) = delete;

    // Binding: index from 1. Texts and blobs are copied by SQLite.
    Komut& bagla(int sira, std::int64_t deger);
    Komut& bagla(int sira, int deger) { return bagla(sira, static_cast<std::int64_t>(deger)); }
    Komut& bagla(int sira, double deger);
    Komut& bagla(int sira, std::string_view deger);
    Komut& bagla(int sira, const std::string& deger) { return bagla(sira, std::string_view(deger)); }
    Komut& bagla(int sira, const char* deger) { return bagla(sira, std::string_view(deger)); }
    Komut& bagla_bos(int sira);  // NULL
    template <class T>
    Komut& bagla(int sira, const std::optional<T>& d) { return d ? bagla(sira, *d) : bagla_bos(sira); }

    // Steps once: true when a row is ready, false when done; the error is SQLite's message
    // (a binding error recorded earlier is reported here).
    Sonuc<bool, std::string> adim();
    // Steps to the end, ignoring rows.
    DbSonuc calistir();
    void sifirla();  // reset and clear bindings

    // Column access of the current row, index from 0.
    int kolon_sayisi() const;
    bool bos_mu(int kolon) const;             // NULL
    bool tam_mi(int kolon) const;             // stored as integer
    bool metin_mi(int kolon) const;           // stored as text
    std::int64_t tam(int kolon) const;
    double ondalik(int kolon) const;
    std::string metin(int kolon) const;       // NULL gives ""
    std::optional<std::string> secimli_metin(int kolon) const;    // NULL gives none
    std::optional<std::int64_t> secimli_tam(int kolon) const;     // NULL gives none

    // The current row's first columns read as T...: std::string (stored as text), std::int64_t
    // (stored as integer), bool (integer, non-zero is true), or std::optional of one of those
    // (NULL is none). None when a column is stored as anything else.
    template <class... T>
    std::optional<std::tuple<T...>> satir() const {
        std::tuple<T...> t;
        bool tamam = true;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((tamam = tamam && kolon_oku(static_cast<int>(I), std::get<I>(t))), ...);
        }(std::index_sequence_for<T...>{});
        if (!tamam) return std::nullopt;
        return t;
    }

    // The remaining rows read as T... (see satir), each handed to `f(T...)`; a row stored
    // otherwise is skipped. The first failed step ends the walk with the store's text.
    template <class... T, class F>
    DbSonuc her_satir(F&& f) {
        return satirlar([&] {
            if (auto s = satir<T...>()) std::apply(f, std::move(*s));
        });
    }

    // Steps through the remaining rows, calling `f()` on each (it reads the current row); the
    // first failed step ends the walk with the store's text.
    template <class F>
    DbSonuc satirlar(F&& f) {
        for (;;) {
            auto s = adim();
            if (!s) return hata(std::move(s).hata());
            if (!*s) return Tamam{};
            f();
        }
    }

private:
    friend class Baglanti;
    bool kolon_oku(int k, std::string& d) const { return metin_mi(k) && (d = metin(k), true); }
    bool kolon_oku(int k, std::int64_t& d) const { return tam_mi(k) && (d = tam(k), true); }
    bool kolon_oku(int k, bool& d) const { return tam_mi(k) && (d = tam(k) != 0, true); }
    template <class T>
    bool kolon_oku(int k, std::optional<T>& d) const {
        if (bos_mu(k)) return d.reset(), true;
        T v{};
        if (!kolon_oku(k, v)) return false;
        d = std::move(v);
        return true;
    }
    Komut(sqlite3_stmt* st, sqlite3* db, std::weak_ptr<Baglanti::Onbellek> onbellek,
          std::vector<sqlite3_stmt*>* yuva)
        : st_(st), db_(db), onbellek_(std::move(onbellek)), yuva_(yuva) {}
    void bagla_sonucu(int rc);
    void birak();
    sqlite3_stmt* st_ = nullptr;
    sqlite3* db_ = nullptr;
    std::weak_ptr<Baglanti::Onbellek> onbellek_;
    // The free list of its text in the connection's cache, which never drops a text.
    std::vector<sqlite3_stmt*>* yuva_ = nullptr;
    std::string baglama_hatasi_;
};

}  // namespace tolva::db

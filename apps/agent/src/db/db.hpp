#pragma once
// The agent's store: opening and migrating ajan.db, settings, the activity log, explicit
// transactions and the document status names. Every operation takes an open connection and
// does no locking of its own: a caller on the shared connection already holds its lock, a
// background job uses a connection of its own opened with `baglan` (ac.hpp).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "db/ac.hpp"
#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::db {

// ---- Opening, schema and migrations ----------------------------------------------------

// Start-up's opening of the store file at `yol`, creating its folder (with missing parents) and
// the file when missing: sets a 5000 ms busy time-out, then write-ahead logging and synchronous
// NORMAL, and creates and migrates the whole schema (sema.hpp); its page cache is
// `kYaziciOnbellegi` (ac.hpp). Safe to call while other connections are open.
// On Linux a newly created folder is owner-only (0700) and the file is kept at 0600.
// Errors: the file system's or SQLite's text; "hesap göçü başarısız: {}" when the legacy
// chart rebuild fails (the file is left as it was), "onay akışı şeması: {}" for the approval
// tables and triggers. Nothing is left open on failure.
Sonuc<Baglanti, std::string> ac(const std::filesystem::path& yol);

// Adds `kolon` with declaration `tanim` to `tablo` unless it has a column of exactly that
// name. The names are put into the statement text: only fixed names, never outside input.
DbSonuc kolon_ekle_yoksa(Baglanti& b, std::string_view tablo, std::string_view kolon,
                         std::string_view tanim);

// First column of the first row of a statement without parameters, as an integer. A
// statement that yields no row is an error, not 0.
Sonuc<std::int64_t, std::string> tek_sayi_sorgula(Baglanti& b, std::string_view sql);

// SQLite's quick integrity check: the text of its first row ("ok" on a sound file), or
// "kontrol çalışmadı: {}" when the check could not run.
Sonuc<std::string, std::string> hizli_denetim(Baglanti& b);

// ---- Settings (table ayar) ----------------------------------------------------------------

// The stored value of `anahtar`; none when there is no row and also when the read fails.
std::optional<std::string> ayar_oku(Baglanti& b, std::string_view anahtar);
// Inserts or replaces the value of `anahtar` in one statement.
DbSonuc ayar_yaz(Baglanti& b, std::string_view anahtar, std::string_view deger);

// ---- Activity log (table gunluk) ----------------------------------------------------------

// Appends one row stamped with the current UTC time (RFC 3339, "+00:00"). Never fails its
// caller: a change that was made stays made even when its log row could not be written.
void gunluk_ekle(Baglanti& b, std::string_view tur, std::string_view mesaj);

// ---- Transactions -------------------------------------------------------------------------

// "begin immediate": holds the write lock from the start (waits up to the busy time-out).
DbSonuc islem_baslat(Baglanti& b);
// "commit".
DbSonuc islem_bitir(Baglanti& b);
// "rollback"; its own failure (no open transaction) is ignored.
void islem_geri_al(Baglanti& b);

// Why a document cannot be "Hazır" (its voucher cannot be built); none when it can. The
// voucher plan builder lives above the store, so callers pass it in.
using HazirEngeli = std::function<std::optional<std::string>(Baglanti&, std::string_view belge_id)>;

// Whether a document was booked at a rate of the rate table and waits for a person to confirm
// it: none for any other document; else the history text that names the rate, its date and
// source, or why it can no longer be confirmed. The rate table lives above the store.
using KurOnayiSorgusu =
    std::function<std::optional<Sonuc<std::string, std::string>>(Baglanti&, std::string_view belge_id)>;

// One "begin immediate" transaction that rolls back unless `bitir` committed it, so that
// every early return leaves no trace:
//
//   auto islem = db::Islem::baslat(b);
//   if (!islem) return hata(std::move(islem).hata());
//   ... each failing step just returns ...
//   return islem->bitir();
//
// Started inside an open transaction it is a savepoint of that one instead. The connection
// must outlive the transaction object.
class Islem {
public:
    static Sonuc<Islem, std::string> baslat(Baglanti& b);

    // Commits; when the commit fails it rolls back and returns the commit's error.
    DbSonuc bitir();
    // Rolls back now (nothing happens when already finished).
    void geri_al();

    Islem(Islem&& o) noexcept;
    Islem& operator=(Islem&&) = delete;
    Islem(const Islem&) = delete;
    Islem& operator=(const Islem&) = delete;
    ~Islem();

private:
    Islem(Baglanti& b, bool ic) : b_(&b), ic_(ic) {}
    Baglanti* b_;      // null once committed or rolled back
    bool ic_ = false;  // a savepoint inside the caller's transaction
};

// ---- Document status ------------------------------------------------------------------------

// The nine states of a document in their fixed order; stored by name in belge.durum.
enum class BelgeDurumu : std::uint8_t {
    Yuklendi = 0,        // "Yüklendi"
    Mukerrer = 1,        // "Mükerrer"
    Okundu = 2,          // "Okundu"
    Hazir = 3,           // "Hazır"
    KontrolGerekli = 4,  // "Kontrol gerekli"
    ZirveyeYazildi = 5,  // "Zirve'ye yazıldı"
    Onaylandi = 6,       // "Onaylandı"
    Reddedildi = 7,      // "Reddedildi"
    Aktarildi = 8,       // "Aktarıldı"
};

// The stored and displayed name of a state (precomposed UTF-8).
const std::string& durum_adi(BelgeDurumu d);
// The state whose name equals `ad` byte for byte; none for any other text.
std::optional<BelgeDurumu> durum_coz(std::string_view ad);

}  // namespace tolva::db

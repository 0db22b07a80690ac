#pragma once
// Firms the agent knows (table firma) and per-firm work locks (table kilit): which agent works
// on a firm's documents and until when. Nothing but the lock endpoint and the folder scan
// reads a lock; it does not stop other endpoints.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::db {

struct Firma {
    std::string kod;
    std::string ad;
};

struct FirmaKilidi {
    std::string sahip;
    std::string bitis;  // RFC 3339 as stored
};

// A firm code as kept: trimmed of white space and upper-cased by the general Unicode rules
// ("i" becomes "I", not "İ").
std::string firma_kodu_duzelt(std::string_view metin);

// Why a firm code a request names cannot be used.
struct FirmaKoduHatasi {
    enum class Tur : std::uint8_t {
        Gecersiz,  // "firma kodu geçersiz": it holds a control character (a line break, a tab)
        Yok,       // "firma bulunamadı: {kod}": never added through POST /api/firma
        Depo,      // the store's text
    };
    Tur tur;
    std::string ayrinti;  // Yok: the code as stored; Depo: the store's text
    std::string metin() const;
    friend bool operator==(const FirmaKoduHatasi&, const FirmaKoduHatasi&) = default;
};

// Whether the code, trimmed, holds a control character (U+0000-001F, U+007F-009F).
bool firma_kodunda_denetim_var(std::string_view metin);

// The code as stored (firma_kodu_duzelt) when it names a firm of the table; "" for a blank
// code, which names no firm and is not looked up.
Sonuc<std::string, FirmaKoduHatasi> bilinen_firma_kodu(Baglanti& b, std::string_view metin);

// Every firm in ascending byte order of the code; the store's error text on failure.
Sonuc<std::vector<Firma>, std::string> firmalari_listele(Baglanti& b);

// Adds a firm, or gives a known one the new name and keeps its first registration time.
DbSonuc firma_kaydet(Baglanti& b, std::string_view kod, std::string_view ad, std::string_view zaman);

// Takes or renews the lock of `firma` for `sahip` until now plus `dakika` (clamped to 1..240),
// in one "begin immediate" transaction (joining the caller's when one is open). Refuses with
// "{} firması {} tarafından kilitli (bitiş {})" while another owner's lock runs, "firma kodu
// gerekli" for a blank code; other failures are the store's text. An expired lock, or one
// whose end is not a time, is taken over; a renewal may shorten the lock.
DbSonuc firma_kilitle(Baglanti& b, std::string_view firma, std::string_view sahip, std::int64_t dakika);

// The lock row of an already normalised code, expired or not; none when absent or unreadable.
std::optional<FirmaKilidi> firma_kilidi_oku(Baglanti& b, std::string_view kod);

// Releases the lock of an already normalised code in one "begin immediate" transaction: a
// missing row, an expired one (or one whose end is not a time) and `sahip`'s own are deleted,
// giving none; another owner's running lock stays and its refusal comes back, the text
// firma_kilitle gives. The store's text when a statement fails.
Sonuc<std::optional<std::string>, std::string> firma_kilidi_birak(Baglanti& b, std::string_view kod,
                                                                  std::string_view sahip);

// Deletes every lock `sahip` holds (an orderly stop of its agent).
DbSonuc sahibin_kilitlerini_birak(Baglanti& b, std::string_view sahip);

// Deletes the locks held under a name "ajan-{n}" (n a process id in decimal) for which
// `calisiyor(n)` is false, that is whose agent process has ended; gives the firms released.
// Other names are left alone.
Sonuc<std::vector<std::string>, std::string> biten_ajanlarin_kilitlerini_birak(
    Baglanti& b, const std::function<bool(std::int64_t)>& calisiyor);

// ---- Z counter (table z_sayac, one row per firm) -----------------------------------------------

// The last Z number accepted for the firm (code already normalised); none when the firm has no
// row or its value is not an integer; the store's text when the read fails.
Sonuc<std::optional<std::int64_t>, std::string> son_z_oku(Baglanti& b, std::string_view kod);
// Raises the firm's last Z number to `z`, stamping the current UTC time; a row is created when
// absent. A number that is not greater leaves the row as it is, so the counter never goes back.
DbSonuc son_z_yaz(Baglanti& b, std::string_view kod, std::int64_t z);

}  // namespace tolva::db


#pragma once
// Firms the agent knows (table firma) and per-firm work locks (table kilit): which agent works
// on a firm's documents and until when. Nothing but the lock endpoint and the folder scan
// reads a lock; it does not stop other endpoints.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ajan/http.hpp"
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

// Deletes the lock of an already normalised code when `sahip` holds it; another owner's lock
// stays. Fails only with the store's text.
DbSonuc firma_kilidi_birak(Baglanti& b, std::string_view kod, std::string_view sahip);

}  // namespace tolva::db

namespace tolva::ajan {

// The owner name of this agent's locks: TOLVA_AJAN_ADI when set (even empty), else
// "ajan-" and the process id. Read afresh at every call.
std::string ajan_adi();

// GET /api/firma: {"kayitlar":[{"ad","kod"}]}; 500 with the store's text.
Yanit firmalar_ucu(AjanDurumu& durum, const Istek& istek);
// POST /api/firma {kod, ad?}: {"durum":"eklendi","kod"}; 400 "firma kodu 2-20 karakter olmalı"
// or the store's text.
Yanit firma_ekle_ucu(AjanDurumu& durum, const Istek& istek);
// POST /api/kilit {firma, dakika?}: {"dakika","durum":"kilitli","firma","sahip"}; 409 with
// the refusal or the store's text.
Yanit kilit_al_ucu(AjanDurumu& durum, const Istek& istek);
// GET /api/kilit/{firma}: {"kilitli":false} or {"bitis","kilitli":true,"sahip"}.
Yanit kilit_durumu_ucu(AjanDurumu& durum, const Istek& istek);
// DELETE /api/kilit/{firma}: {"durum":"birakildi","firma"} whether or not a row went; 500
// with the store's text.
Yanit kilit_birak_ucu(AjanDurumu& durum, const Istek& istek);

}  // namespace tolva::ajan

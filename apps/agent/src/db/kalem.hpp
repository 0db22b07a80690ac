#pragma once
// The learned item dictionary (table kalem) and the items still waiting on the placeholder
// account "999" (rows of belge_kalem). No function here takes a lock or begins a transaction:
// the caller holds the connection and owns the transaction.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/baglanti.hpp"
#include "db/db.hpp"
#include "tolva/domain/eslesme.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::db {

// Teaches `hesap` for the item: its display text (codes with letters) into hesap_gosterim,
// the pair into kalem (sayi grows by one on every teaching), and the account to every pending
// item of that key in any document (kaynak 'sozluk'); items that have an account keep it.
// Errors: "kalem metni boş" for an item without letters or digits, the account-code error's
// text, or the store's text.
DbSonuc kalem_ogret(Baglanti& b, std::string_view kalem, std::string_view hesap);

// Sets the KKEG kind ("none", "binek", "tekel", "taksi") of the item's dictionary row.
DbSonuc kalem_kkeg_yaz(Baglanti& b, std::string_view kalem, std::string_view kkeg);
// The stored KKEG kind text of the item's dictionary row; none when there is no row, it is not
// text or the read fails.
std::optional<std::string> kalem_kkeg_oku(Baglanti& b, std::string_view kalem);

// What follows a teaching inside its transaction: the agent's own supplier history is
// brought up to date (only its groups that changed), "Kontrol gerekli" documents whose items now match move to "Hazır", and the status
// of statement documents is derived again. The first error fails the whole.
DbSonuc ogretim_sonrasi_yenile(Baglanti& b, const HazirEngeli& engel = {});

struct BekleyenKalem {
    std::string kalem;     // the item key
    std::int64_t adet = 0; // documents waiting with it
    friend bool operator==(const BekleyenKalem&, const BekleyenKalem&) = default;
};

struct BekleyenSorgusu {
    std::string arama;         // lower-cased pattern text; empty: no filter
    bool kaleme_gore = false;  // order by key instead of most waiting first
    std::int64_t boyut = 50;
    std::int64_t ofset = 0;
};

struct BekleyenSayfasi {
    std::vector<BekleyenKalem> kayitlar;
    std::int64_t toplam = 0;  // distinct pending keys that match
};

// One page of the pending-item queue; the store's text when a statement fails.
Sonuc<BekleyenSayfasi, std::string> bekleyen_kalemler(Baglanti& b, const BekleyenSorgusu& sorgu);

// Loads the whole dictionary (every row, most taught first) into the matcher: a
// row whose account no longer parses is skipped, a row's count is its sayi capped at 5 (a
// row with sayi 0 or less is not loaded). Runs on the reader's own connection.
Sonuc<domain::KalemSozlugu, std::string> kalem_ara(Baglanti& b);

// The dictionary as `kalem_ara` loads it, with its word index, from a copy kept for the process:
// current exactly when the store's dictionary generation (changed by every write to kalem) is the
// copy's, so a reading never sees a dictionary older than what its connection sees. After
// teachings made in this process (`kalem_ogret`) the copy is brought up to date by their keys
// alone, over the same index, when each key's entry is made by its own row only (no other row's
// text normalises to it); any other write, or more than 1024 changed keys, loads the whole
// dictionary again. Safe from any thread; a copy is shared and never changed.
struct DizinliSozluk {
    explicit DizinliSozluk(domain::eslesme::SozlukDizini d) : dizin(std::move(d)) {}

    const domain::eslesme::SozlukDizini dizin;
};

Sonuc<std::shared_ptr<const DizinliSozluk>, std::string> dizinli_sozluk_al(Baglanti& b);

// The dictionary's generation as the connection sees it now.
Sonuc<std::int64_t, std::string> sozluk_nesli(Baglanti& b);

}  // namespace tolva::db

#pragma once
// The two read-only endpoints the web console polls: GET /api/durum (a summary of the
// agent's state) and GET /api/gunluk (the newest activity-log rows).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cerceve/http.hpp"
#include "db/baglanti.hpp"
#include "db/sayim.hpp"
#include "db/yedek.hpp"
#include "cerceve/entegrasyon_durumu.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {

// What GET /api/durum shows, gathered from the shared state.
struct DurumOzeti {
    entegrasyon::cekim::CekimDurumu cekim;
    bool erp_gonderim_acik = false;
    std::optional<std::string> hazir;  // the update ready to install
    std::uint64_t kontrol_sn = 0;      // update check interval
    std::uint64_t isleniyor = 0;
    std::optional<std::string> klasor;  // the scan folder
    db::Sayimlar sayim;
    std::optional<db::SonYedek> yedek;
    std::string zaman;
    std::string zirve_kullanici;
    bool zirve_parola_var = false;
    std::string zirve_sunucu;
    std::string zirve_veritabani;
};

// The status reply's body, written into `cikti` (replacing what it held, keeping its capacity):
// byte for byte what the JSON library writes for the same object (keys sorted, compact, text
// unescaped but for quotes, backslashes and control characters, text that is not UTF-8 with
// U+FFFD for what does not decode).
void durum_govdesi_yaz(const DurumOzeti& ozet, std::string& cikti);

// GET /api/durum. Takes the Zirve lock, then the folder lock (each released before the next);
// the counts come from the kept reading (db::SayimKopyasi) while no commit has moved them, else
// from the read-only connection or, when that fails, the store lock; the backup and update
// folders are read when the agent changed them, else at most once a second. 500 "kilit" when a
// lock is poisoned. The Zirve password is never part of the reply, only whether one is held.
Yanit durum_ucu(AjanDurumu& durum, const Istek& istek);
// The same reply on the I/O thread, or none when neither the kept reading nor the read-only
// connection can give the counts at once or a lock is poisoned: then durum_ucu answers from the
// blocking pool.
std::optional<Yanit> durum_hemen(const AjanDurumu& durum, const Istek& istek);

// GET /api/gunluk: {"kayitlar":[{"mesaj","tur","zaman"}]}, the newest 100 rows first; 500
// "kilit" or the store's error text.
Yanit gunluk_ucu(AjanDurumu& durum, const Istek& istek);

}  // namespace tolva::ajan

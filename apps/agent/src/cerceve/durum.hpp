#pragma once
// AjanDurumu: the state that request handlers and background loops share. Every member but
// db_yolu is a shared handle, so copies see the same data; copying is cheap. What it only
// points to is declared here, not included, so that a change there rebuilds only its users.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cerceve/kilit.hpp"
#include "db/baglanti.hpp"
#include "db/db.hpp"

namespace tolva::db {
class SayimKopyasi;  // db/sayim.hpp
}
namespace tolva::kimlik_deposu {
class KimlikDeposu;
}
namespace tolva::zirve {
class SqlFabrikasi;  // cerceve/sql.hpp
}
namespace tolva::entegrasyon {
struct EntegrasyonDurumu;  // cerceve/entegrasyon_durumu.hpp
}

namespace tolva::ajan {

class OkumaHavuzu;

// Zirve connection settings; the password lives in memory only.
struct ZirveAyar {
    std::string sunucu;
    std::string veritabani;
    std::string kullanici;
    std::string parola;
};

// Phone pairing token; a new issue replaces the whole record.
struct EslesmeJetonu {
    std::string jeton;                 // six decimal digits
    std::chrono::system_clock::time_point bitis;  // zaman::SistemAni; valid while now is before it
    std::uint16_t kalan_yukleme = 50;  // uploads still allowed
    std::uint8_t hatali_deneme = 0;    // wrong tokens seen; the fifth removes the token
};

// The address and port the listener bound ("0.0.0.0", "127.0.0.1", "::", a LAN address).
struct DinlemeUcu {
    std::string ip;
    std::uint16_t port = 0;
};

struct AjanDurumu {
    AjanDurumu();  // a fresh integration status and count copy; every other handle as initialised below

    std::filesystem::path db_yolu;
    std::shared_ptr<std::atomic<std::uint64_t>> isleniyor = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<Kilitli<std::optional<EslesmeJetonu>>> eslesme =
        std::make_shared<Kilitli<std::optional<EslesmeJetonu>>>();
    std::shared_ptr<Kilitli<db::Baglanti>> db = std::make_shared<Kilitli<db::Baglanti>>();
    // A read-only second connection for the status counts, locked only for those reads: a
    // write-ahead reader sees the committed rows without waiting for the writers or the store
    // lock. Not open: the counts are read through `db`. Declared after `db`, so that it closes
    // first and the store's last close still folds the log back into the file.
    std::shared_ptr<Kilitli<db::Baglanti>> sayim_okuyucu = std::make_shared<Kilitli<db::Baglanti>>();
    // The status counts as last read, handed out without a lock until a commit moves them.
    std::shared_ptr<db::SayimKopyasi> sayim_kopyasi;
    // Read-only connections lent to the routes that only read (see salt_okunur_isleyici). Null:
    // those routes read through `db`. Declared after `db` for the same reason.
    std::shared_ptr<OkumaHavuzu> okuma_havuzu;
    std::shared_ptr<Kilitli<ZirveAyar>> zirve = std::make_shared<Kilitli<ZirveAyar>>();
    // Every Zirve path connects through this factory: FreeTDS in the program, the in-memory
    // stand-in in the tests.
    std::shared_ptr<zirve::SqlFabrikasi> zirve_baglanti;
    std::shared_ptr<Kilitli<std::optional<std::filesystem::path>>> klasor =
        std::make_shared<Kilitli<std::optional<std::filesystem::path>>>();
    std::shared_ptr<kimlik_deposu::KimlikDeposu> kimlik;
    std::shared_ptr<entegrasyon::EntegrasyonDurumu> entegrasyon;
    // Why a document's voucher cannot be built (the plan builder, set by start-up); approval
    // asks it. Empty: not asked.
    db::HazirEngeli hazir_engeli;
    // Whether a document waits for a person to confirm its rate-table rate (the rate table,
    // set by start-up); the approval of one document asks it. Empty: not asked.
    db::KurOnayiSorgusu kur_onayi;
    // Set by the server once it listens; the pairing reply builds the phone's address from it.
    std::shared_ptr<Kilitli<std::optional<DinlemeUcu>>> dinleme =
        std::make_shared<Kilitli<std::optional<DinlemeUcu>>>();
};

// ORTAK_DURUM, the process-wide copy set once by start-up. Setting it again keeps the first
// copy and returns false.
bool ortak_durum_ayarla(const AjanDurumu& durum);
// The published copy; null before start-up has set it.
const AjanDurumu* ortak_durum();

}  // namespace tolva::ajan

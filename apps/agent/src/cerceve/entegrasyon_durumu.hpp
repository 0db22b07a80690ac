#pragma once
// The integration status that AjanDurumu shares: progress of the e-invoice fetch, the
// one-fetch-at-a-time flag and the ERP clients' HTTP settings; plus the ERP send switch.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tolva/erp/ayar.hpp"
#include "tolva/ortak/uyuyucu.hpp"

namespace tolva::ajan {
struct AjanDurumu;
}

namespace tolva::entegrasyon::cekim {

enum class CekimEvresi : std::uint8_t {
    Bosta = 0,         // "bosta": no fetch since start
    Listeleniyor = 1,  // "listeleniyor"
    Indiriliyor = 2,   // "indiriliyor"
    Isleniyor = 3,     // "isleniyor"
    Bitti = 4,         // "bitti"
    Hata = 5,          // "hata"
};

std::string_view evre_metni(CekimEvresi e);

// Why a fetch run failed: a kind code and a message for people.
struct CekimHatasi {
    std::string tur;
    std::string mesaj;
};

// Progress of the current or last fetch; replaced as a whole when a run starts.
struct CekimDurumu {
    CekimEvresi evre = CekimEvresi::Bosta;
    std::string saglayici;  // "elpo" or "izibiz"; empty before the first run
    std::string aralik;     // "YYYY-MM-DD - YYYY-MM-DD"; empty before the first run
    std::uint64_t bulunan = 0;
    std::uint64_t zaten_var = 0;
    std::uint64_t indirilen = 0;
    std::uint64_t yeni = 0;
    std::uint64_t mukerrer = 0;
    std::uint64_t kontrol = 0;
    std::uint64_t okunamayan = 0;
    std::uint64_t kalan = 0;
    std::optional<std::string> baslama;  // RFC 3339 UTC
    std::optional<std::string> bitis;    // RFC 3339 UTC
    std::optional<CekimHatasi> hata;
};

}  // namespace tolva::entegrasyon::cekim

namespace tolva::entegrasyon {

// One instance per process, reached through AjanDurumu::entegrasyon.
struct EntegrasyonDurumu {
    // Guarded by cekim_kilidi. A plain mutex on purpose: the status must stay readable and
    // writable even after a holder failed elsewhere.
    std::mutex cekim_kilidi;
    cekim::CekimDurumu cekim;
    std::uint64_t indirme_arasi_ms = 150;  // pause before each document download
    std::atomic<bool> cekim_suruyor{false};  // set by the compare-and-swap that admits a fetch
    // Every wait of the outside clients (retry backoff, the download pause) goes through this;
    // empty: the thread sleeps. Tests record the durations instead of sleeping them.
    Uyuyucu uyuyucu;

    std::mutex erp_kilidi;  // guards erp_ayari
    ::tolva::erp::ErpAyari erp_ayari;
};

}  // namespace tolva::entegrasyon

namespace tolva::entegrasyon::cekim {

// A copy of the fetch progress taken under its lock, so readers build replies without it.
CekimDurumu cekim_durumu_kopyala(const ajan::AjanDurumu& durum);

// The progress as JSON (keys sorted): evre, saglayici, aralik, the eight counts, baslama and
// bitis (text or null), hata (object with tur and mesaj, or null).
nlohmann::json cekim_durumu_json(const CekimDurumu& c);

}  // namespace tolva::entegrasyon::cekim

namespace tolva::entegrasyon::erp {

// Whether sending to an ERP is on: TOLVA_ERP_GONDERIM, read at every call, trimmed equal to
// "1". Unset, not Unicode or any other value means off.
bool gonderim_acik_mi();

}  // namespace tolva::entegrasyon::erp

#pragma once
// Intake of a folder and reading outside the request: POST /api/tara walks a folder,
// registers every supported file once (by the SHA-256 of its bytes) in batches of short
// "begin immediate" transactions, and hands the new documents to the scan reader
// (tarama_okumasi.hpp) on the blocking pool. POST /api/belgeler/yeniden-isle queues stored
// documents for a second reading. Readers open their own store connection and never take the
// shared connection's lock.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "belge_isle/isle.hpp"
#include "belge_isle/tarama_okumasi.hpp"
#include "belge_isle/tur.hpp"
#include "cerceve/durum.hpp"
#include "cerceve/http.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {

// Walk depth of a scan: the named folder and three levels below it.
inline constexpr int kTaramaDerinligi = 4;
// Files registered per transaction.
inline constexpr std::size_t kTaramaPartisi = 200;
// Minutes the scan holds the firm's lock.
inline constexpr std::int64_t kTaramaKilitDakikasi = 15;

// The supported files under `klasor` down to `derinlik` levels (links followed; depth 0 or a
// path that is no folder gives nothing), sorted by path component by component. Never fails:
// unreadable folders and entries are skipped.
std::vector<std::filesystem::path> desteklenen_dosyalari_topla(const std::filesystem::path& klasor, int derinlik);

// Errors of the scan and of re-processing, each with its HTTP status.
struct TaramaHatasi {
    enum class Tur : std::uint8_t {
        AgYolu,          // 400 "ağ (UNC) yolu reddedildi; yerel klasör seçin ya da TOLVA_UNC_IZIN=1"
        KlasorYok,       // 400 "klasör bulunamadı"
        FirmaKilidi,     // 409, the lock routine's text
        FirmaGecersiz,   // 400 "firma kodu geçersiz"
        FirmaYok,        // 404 "firma bulunamadı: {kod}"
        GecersizDurum,   // 400 "geçersiz durum listesi"
        Kilit,           // 500 "kilit"
        Kayit,           // 500, the store's text
    };
    Tur tur;
    std::string ayrinti;  // FirmaKilidi, FirmaYok (the code) and Kayit
    std::string metin() const;
    int http_durumu() const;
    friend bool operator==(const TaramaHatasi&, const TaramaHatasi&) = default;
};

struct TaramaSonucu {
    std::uint64_t yeni = 0;
    std::uint64_t ayni = 0;
    std::uint64_t toplam = 0;
    std::uint64_t islenecek = 0;
    friend bool operator==(const TaramaSonucu&, const TaramaSonucu&) = default;
};

// Scans `klasor` (trimmed) for the firm `firma` (trimmed, upper-cased; empty for none; a firm
// never added is refused before anything is registered) and starts the scan reader for the new
// documents without waiting for it. A path beginning with "\" or "//" is refused unless TOLVA_UNC_IZIN is exactly "1" (read on every call). A file
// whose bytes cannot be read is skipped and counted in `ayni`. Remembers the folder in the
// state and in the setting `klasor` once every batch is committed.
Sonuc<TaramaSonucu, TaramaHatasi> klasoru_tara(AjanDurumu& durum, std::string_view klasor,
                                               const std::optional<std::string>& firma);

struct YenidenIsleSonucu {
    std::uint64_t islenecek = 0;
    std::uint64_t dosyasi_yok = 0;
    friend bool operator==(const YenidenIsleSonucu&, const YenidenIsleSonucu&) = default;
};

// Queues the documents of the firm (every firm when none or blank) whose status is one of
// `durumlar` (["Kontrol gerekli"] when none) for the re-read job, without waiting for it.
// Only "Kontrol gerekli", "Okundu", "Yüklendi" and "Hazır" may be asked for. Documents whose
// file is gone are counted, not queued. With `siradakileri_atla`, documents a reader of this
// process has queued or is reading are left out (not counted).
Sonuc<YenidenIsleSonucu, TaramaHatasi> yeniden_isle(AjanDurumu& durum,
                                                    const std::optional<std::vector<std::string>>& durumlar,
                                                    const std::optional<std::string>& firma,
                                                    bool siradakileri_atla = false);

// POST /api/tara {klasor, firma?}: {ayni, islenecek, toplam, yeni}. This computer only
// (koruma::yalniz_yerel_denetle), since it reads whatever folder it is given.
Yanit klasor_tara(AjanDurumu& durum, const Istek& istek);
// POST /api/belgeler/yeniden-isle {durumlar?, firma?}: {dosyasi_yok, islenecek}.
Yanit yeniden_isle_ucu(AjanDurumu& durum, const Istek& istek);

// Start-up: every document still "Yüklendi" (its reading was cut off by a stop) goes to the
// background readers. Gives how many were queued.
Sonuc<std::size_t, std::string> yuklenenleri_kuyruga_al(AjanDurumu& durum);

}  // namespace tolva::ajan

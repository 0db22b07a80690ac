#pragma once
// The shared rule library: a local copy (table kutuphane, version in the setting
// kutuphane_surum) of the item-to-account rules the maker's service keeps, brought up to date
// on request and by the background loop, looked up by the document pipeline; and the item
// suggestions sent to the service.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cerceve/http.hpp"
#include "db/baglanti.hpp"
#include "db/kutuphane.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {
struct AjanDurumu;
}

namespace tolva::kutuphane {

// Base address of the maker's service when TOLVA_MERKEZ is unset: a name that never
// resolves, so an agent without configuration reaches nothing outside.
inline constexpr std::string_view kVarsayilanMerkez = "https://merkez.tolva.invalid";
// TOLVA_MERKEZ when set (read at every call), else kVarsayilanMerkez.
std::string merkez_adresi();
// Whether the access token may go to `taban`: an https address, or http on 127.0.0.1,
// localhost or [::1]. Every request carrying the token asks this before it is sent.
bool merkez_adresi_guvenli(std::string_view taban);
inline constexpr std::string_view kHttpsGerekli = "merkez adresi https olmalı";

inline constexpr std::chrono::milliseconds kCekmeSuresi{15000};
inline constexpr std::chrono::milliseconds kOneriSuresi{12000};
inline constexpr std::string_view kSurumAyari = "kutuphane_surum";

// One rule of a library reply.
struct Kural {
    std::string kalem_normal;  // normalised again before use
    std::string hesap;
    std::int32_t guven = 0;    // clamped to 1..100 when written
};

// The reply of GET {merkez}/v1/kutuphane?surum=N.
struct KutuphaneCevabi {
    std::int64_t surum = 0;
    bool degisti = false;
    std::vector<Kural> kurallar;
};

struct UygulamaSonucu {
    std::int64_t surum = 0;    // the service's version
    std::int64_t yazilan = 0;  // rules written
    bool degisti = false;
};

// The stored version; 0 when absent or not a signed 64-bit decimal.
std::int64_t surum_oku(db::Baglanti& b);

// Reads a reply body: an object with `surum` (i64) and `degisti` (bool), `kurallar` optional;
// unknown members ignored, a repeated one refused. The error is the reader's text.
Sonuc<KutuphaneCevabi, std::string> cevabi_ayristir(std::string_view govde);

// Asks the service for the library above `surum`, with the token as bearer and no user
// agent. Blocks up to `sure`; never call it under the store lock. Errors (Turkish texts):
// "merkeze ulaşılamadı: {}", the refused-token text for 401, "merkez {} döndü" for another
// status outside 2xx, "yanıt okunamadı: {}" for a body that is not a library reply.
Sonuc<KutuphaneCevabi, std::string> kurallari_cek(std::string_view taban, std::int64_t surum,
                                                  std::string_view anahtar,
                                                  std::chrono::milliseconds sure = kCekmeSuresi);

// Writes a changed reply rule by rule (no transaction: each upsert stands alone; a rule with
// an empty item, a bad account or a failing write is skipped), then the version and a gunluk
// row. A reply with `degisti` false writes nothing. Error: the store's text when the version
// cannot be written (the rules written stay).
Sonuc<UygulamaSonucu, std::string> kurallari_uygula(db::Baglanti& b, const KutuphaneCevabi& cevap);

// The access token as stored (read it under the store lock) and, after the lock is released,
// the usable token: none when absent, not protected as expected or empty.
std::optional<std::string> saklanan_anahtar(db::Baglanti& b);
std::optional<std::string> anahtari_coz(const ajan::AjanDurumu& durum, std::string_view saklanan);

// The manual synchronisation: reads token and version under the store lock, asks the service
// without the lock, applies the reply under the lock again. The error carries the HTTP status
// to answer with: 500 "kilit", 400 without a token, 502 for the service, 500 for the store.
struct SenkronRaporu {
    UygulamaSonucu sonuc;
    std::int64_t kutuphane = 0;  // rows after the run; 0 when they cannot be counted
};
struct SenkronHatasi {
    int durum = 500;
    std::string mesaj;
};
Sonuc<SenkronRaporu, SenkronHatasi> elle_senkronla(const ajan::AjanDurumu& durum,
                                                  std::chrono::milliseconds sure = kCekmeSuresi);

// One run of the background loop: the same three steps, silent when the lock is poisoned or
// no token is stored, a debug line when the service fails, nothing written when the library
// has not changed.
void arka_plan_senkronu(const ajan::AjanDurumu& durum, std::chrono::milliseconds sure = kCekmeSuresi);

// Sends one suggestion (body read loosely: `kalem` text, `hesap` any value). The reply object
// or the status and message of the shared error reply: 400 "kalem metni kısa", 500 "kilit"
// or the client's text, 502 "merkeze ulaşılamadı: {}".
Sonuc<nlohmann::json, SenkronHatasi> oneri_gonder(const ajan::AjanDurumu& durum, const nlohmann::json& govde,
                                                  std::chrono::milliseconds sure = kOneriSuresi);

}  // namespace tolva::kutuphane

namespace tolva::ajan {

// The digits of a tax number ("123 456 78.90" → "1234567890") when there are 10 or 11.
std::optional<std::string> vkn_normalle(std::string_view metin);

// POST /api/kutuphane/senkron, no body: {degisti, kutuphane, surum, yazilan}.
Yanit kutuphane_senkron_ucu(AjanDurumu& durum, const Istek& istek);
// POST /api/oneri: {durum "gonderildi", bekleyen} or {durum "hata", mesaj}, or without a
// token {durum "anahtar-yok", mesaj}.
Yanit oneri_gonder_ucu(AjanDurumu& durum, const Istek& istek);

}  // namespace tolva::ajan

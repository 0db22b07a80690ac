#pragma once
// The HTTP policy of the integrator connectors: the client built from it, the guard every
// configured address passes, and the retry procedure with backoff, jitter, Retry-After and the
// 64 MiB reply cap. Every call blocks: connectors run on the blocking pool or a task thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolva/eentegrator/tipler.hpp"
#include "tolva/http_istemci/http_istemci.hpp"
#include "tolva/ortak/sonuc.hpp"
#include "tolva/ortak/uyuyucu.hpp"

namespace tolva::eentegrator {

template <class T>
using EntegratorSonucu = Sonuc<T, EntegratorHatasi>;

// The wait between attempts: the shared sleeper seam.
using ::tolva::Uyuyucu;

}  // namespace tolva::eentegrator

namespace tolva::eentegrator::http {

inline constexpr std::uint64_t kAzamiYanit = 64ull * 1024 * 1024;

struct HttpAyari {
    std::string kullanici_araci;
    std::chrono::nanoseconds zaman_asimi;
    std::chrono::nanoseconds bekleme_tabani;
    std::chrono::nanoseconds bekleme_ust_siniri;
    std::uint32_t deneme_sayisi = 3;
    Uyuyucu uyu;  // empty: the thread sleeps
};

// "TOLVA/0.4.3 (Pelvor Yazilim)", 20 s, 0.5 s, 30 s, 3 attempts.
HttpAyari varsayilan_ayar();

// The client of a connector: connect and whole-request time-outs both `zaman_asimi`, the
// User-Agent on every request, the 64 MiB body cap. A failure is ag-hatasi with its text.
EntegratorSonucu<http_istemci::Istemci> istemci_kur(const HttpAyari& ayar);

// Accepts https addresses, and http only to 127.0.0.1, localhost and [::1]; refuses with
// gecersiz-girdi and one of "entegratör adresi geçerli bir https adresi olmalı", "entegratör
// adresi izin verilmeyen bir sunucuya işaret ediyor", "entegratör adresi https olmalı".
EntegratorSonucu<void> adresi_denetle(std::string_view adres);

// 1 to 5 ASCII digits valued 1 to 65535.
bool port_ayristir(std::string_view metin);
bool onaltilik_mi(unsigned char c);

// One POST; rebuilt from its parts for every attempt.
struct GonderimIstegi {
    std::string adres;
    std::vector<std::pair<std::string, std::string>> basliklar;
    std::string govde;
};

struct HamYanit {
    int durum = 0;
    std::string govde;
};

// The retry procedure: transport failures and 502-504 are retried (Retry-After honoured up to
// the ceiling), 429 waits its Retry-After or fails at once with hiz-siniri when that exceeds
// the ceiling; the final reply's status and body are returned. Without `yeniden` one attempt.
EntegratorSonucu<HamYanit> denemeli_gonder(const http_istemci::Istemci& istemci, const GonderimIstegi& istek,
                                           bool yeniden, const HttpAyari& ayar);

// Whole seconds of a Retry-After value made only of digits; anything else is none.
std::optional<std::uint64_t> retry_after_oku(std::optional<std::string_view> deger);
// The wait before attempt n + 1 after attempt n: half the capped exponential step plus jitter.
std::chrono::nanoseconds bekleme_suresi(const HttpAyari& ayar, std::uint32_t deneme, std::uint64_t rastgele);
// SplitMix64 over a process-wide counter and the wall clock; only spreads retries.
std::uint64_t rastgele_sayi();
// zaman-asimi for a time-out, yanit-anlasilamadi for an oversized body, else ag-hatasi with the
// failure's text, the request address removed.
EntegratorHatasi iletim_hatasi(const http_istemci::HttpHatasi& h, std::string_view adres);
// "message", else "error_description" of a JSON object body, cut to 300 characters; else "".
std::string hata_mesaji_cikar(std::string_view govde);
// The trimmed text; missing or blank: yanit-anlasilamadi "yanıtta {} yok".
EntegratorSonucu<std::string> zorunlu_metin(std::string_view alan, const std::optional<std::string>& deger);

// Form encoding of a value: unreserved characters kept, a space as "+", the rest as %XX.
std::string form_kodla(std::string_view s);
// Cuts a text to its first `n` characters (code points).
std::string karakterle_kes(std::string_view metin, std::size_t n);

}  // namespace tolva::eentegrator::http

#pragma once
// The HTTP layer of the ERP clients: the client, one request with its 4 MiB cap and
// Retry-After, the classes of transport failures, and the retry procedure that never repeats a
// voucher request whose first copy may have arrived. Every call blocks.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "tolva/erp/ayar.hpp"
#include "tolva/eentegrator/http.hpp"
#include "tolva/erp/hata.hpp"
#include "tolva/http_istemci/http_istemci.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::erp::http {

inline constexpr std::uint64_t AZAMI_YANIT = 4'194'304;

struct ErpYaniti {
    std::uint16_t durum = 0;
    std::optional<std::uint64_t> bekleme;  // Retry-After in seconds
    std::string govde;                     // UTF-8, invalid sequences replaced
};

enum class IletimSinifi : std::uint8_t { Kurulamadi, ZamanAsimi, Diger };
struct IletimHatasi {
    IletimSinifi sinif = IletimSinifi::Diger;
    std::string metin;
};

// One attempt's outcome: a reply, a transport failure, or an error that ends the call at once
// (a failed token renewal inside the attempt).
using DenemeSonucu = std::variant<ErpYaniti, IletimHatasi, ErpHatasi>;

// Whole-request time-out `zaman_asimi`, connect time-out two thirds of it but at most 10 s, the
// 4 MiB cap, no user agent. IstemciKurulamadi on failure.
Sonuc<http_istemci::Istemci, ErpHatasi> istemci_kur(std::chrono::nanoseconds zaman_asimi);

// Sends one request; Retry-After as "+digits" or digits; a body over 4 MiB is Diger.
Sonuc<ErpYaniti, IletimHatasi> istek_gonder(const http_istemci::Istemci& istemci, const http_istemci::Istek& istek);
IletimHatasi iletim_hatasini_siniflandir(const http_istemci::HttpHatasi& h);
bool yeniden_denenmeli_mi(const DenemeSonucu& sonuc, bool tekrar_guvenli, bool durum_503_yinelenir = true);
// Waits between d/2 and d (d the capped exponential step), at least the Retry-After up to the cap.
std::chrono::nanoseconds bekleme_suresi(const ErpAyari& ayar, std::uint32_t deneme, std::optional<std::uint64_t> bekleme,
                                        std::uint64_t rastgele);

struct DenemeliYanit {
    ErpYaniti yanit;
    std::uint32_t deneme_sayisi = 1;
};
// The retry procedure: `deneme` runs one attempt; refused connections and 429 are retried for
// every request, 503 unless `durum_503_yinelenir` is false (a gateway may answer 503 after the
// ERP booked), time-outs and broken connections only when `tekrar_guvenli`.
Sonuc<DenemeliYanit, ErpHatasi> denemeli_istek(const std::function<DenemeSonucu()>& deneme, const ErpAyari& ayar,
                                               bool tekrar_guvenli, const eentegrator::Uyuyucu& uyu,
                                               bool durum_503_yinelenir = true);

// The first 512 characters, trimmed: the form in which reply bodies enter error texts.
std::string metni_kirp(std::string_view metin);

}  // namespace tolva::erp::http

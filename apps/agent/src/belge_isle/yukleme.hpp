#pragma once
// Phone pairing and picture upload, the parts without HTTP: the six-digit token, its check on
// each upload, the stored file name and the upload folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cerceve/durum.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::ajan {

inline constexpr std::size_t EN_BUYUK_GORUNTU = 12'582'912;  // 12 MiB
inline constexpr auto JETON_SURESI = std::chrono::minutes(30);
inline constexpr std::uint16_t JETON_YUKLEME_HAKKI = 50;

// The six digits of a version-4 UUID text read as a 128-bit big-endian number, modulo
// 1,000,000, with leading zeros.
std::string eslesme_kodu(std::string_view uuid);

// A new token: digits from a fresh random UUID, valid for 30 minutes from `simdi`, 50 uploads.
EslesmeJetonu yeni_jeton(zaman::SistemAni simdi);

// The upload's token check on the stored token (in this order): none, expired (removed), a
// different token (counted; the fifth removes it), no uploads left; otherwise one upload is
// spent. True when the upload may go on.
bool jetonla_yukle(std::optional<EslesmeJetonu>& saklanan, std::string_view gelen, zaman::SistemAni simdi);
// The part of that check that needs no body: false for none, and for an expired token (removed).
bool jeton_yasiyor_mu(std::optional<EslesmeJetonu>& saklanan, zaman::SistemAni simdi);

// "TEL_{YYYYmmdd_HHMMSS}_{rastgele}_{label}.{ext}" for a picture named `dosya_adi` on the
// phone: the stem keeps ASCII letters, digits, "_" and "-" (every other character and "." become
// "_", then leading and trailing "_" go); the label is "tolva_{stem}" or "goruntu", cut to 100
// characters so a long name never passes the file system's limit; the extension is png, webp
// or jpg (jpeg and anything else).
std::string yukleme_adi(std::string_view dosya_adi, zaman::SistemAni an, std::string_view rastgele);

// TOLVA_YUKLEME as set; else "gelen" inside the agent's folder `ajan_klasoru` (on Windows
// "gelen" in "tolva-ajan" under LOCALAPPDATA, or under the working folder without it). Read at
// each call.
std::filesystem::path yukleme_klasoru(const std::filesystem::path& ajan_klasoru);

// One IPv4 address of a network interface.
struct AgArayuzu {
    std::string ad;
    std::string ipv4;
    bool acik = false;        // the interface is up
    bool geri_donus = false;  // a loopback interface
};

// This computer's IPv4 interface addresses in the system's order; empty when they cannot be read.
std::vector<AgArayuzu> ag_arayuzleri();

inline constexpr const char* YALNIZ_YEREL_UYARISI =
    "Ajan yalnız bu bilgisayardan erişilebilir; telefon için TOLVA_AJAN_ADRES=0.0.0.0:8770 ile başlatın";
inline constexpr const char* AG_YOK_UYARISI =
    "Bu bilgisayarda açık bir ağ arayüzü bulunamadı; telefon için adresi TOLVA_DIS_ADRES ile verin";

// What the pairing reply tells the phone: `adres`, and `uyari` when the phone cannot reach it.
struct EslesmeAdresi {
    std::string adres;
    std::optional<std::string> uyari;
};

// `dis` (TOLVA_DIS_ADRES) exactly as set wins. Otherwise from the bound address: all addresses
// ("0.0.0.0" or "::") give the first IPv4 address of an up, non-loopback interface with the
// port (none there: loopback with AG_YOK_UYARISI); a loopback address gives
// "http://{that address}:{port}" with YALNIZ_YEREL_UYARISI; any other address is given with its
// port (IPv6 in brackets).
EslesmeAdresi eslesme_adresi(const std::optional<std::string>& dis, const DinlemeUcu& dinleme,
                             const std::vector<AgArayuzu>& arayuzler);

}  // namespace tolva::ajan

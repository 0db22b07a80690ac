#pragma once
// Self-update: the signed manifest of the maker's service, version texts, the download of a
// newer package into the update folder (the folder "guncelleme" beside ajan.db) and its
// installation through the installer script. A package is ready once its digest side file
// "{package}.sha256" exists beside it; it is installed only when the signed token kept as
// "{package}.token" still verifies and names its digest.
#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/ortak/sonuc.hpp"
#include "tolva/ortak/surec.hpp"

namespace tolva::guncelleme {

// The only platform a manifest may name (besides none).
inline constexpr std::string_view kPlatform = "windows-x64";
// The built-in manifest address (TOLVA_GUNCELLEME_URL unset or not valid Unicode).
inline constexpr std::string_view kVarsayilanManifestAdresi = "https://merkez.tolva.invalid/v1/ajan/manifest";
inline constexpr std::uint64_t kPaketSiniri = 536870912;  // 512 MiB
inline constexpr std::int64_t kEnCokIleriYayinSn = 604800;  // seven days
inline constexpr std::string_view kBozukBelirtec = "güncelleme belirteci bozuk";
inline constexpr std::string_view kImzaDogrulanamadi = "güncelleme imzası doğrulanamadı";

// The verified payload of a manifest token, its texts as sent.
struct GuncellemeManifesti {
    std::string surum;
    std::string platform;
    std::string url;
    std::string sha256;
    std::uint64_t boyut = 0;  // 0: not compared
    std::int64_t yayin = 0;   // Unix seconds; 0 or less: not checked
    std::string belirtec;     // the signed token it came from, kept beside the package
};

struct GuncellemeDurumu {
    std::string mevcut;  // the running version
    // Set only when the manifest's version is newer.
    std::optional<std::string> yeni;
    std::optional<std::string> url;
    std::optional<std::string> sha256;
    std::optional<std::uint64_t> boyut;
};

// TOLVA_GUNCELLEME_URL as it is, else the built-in address.
std::string manifest_adresi();

// Checks a token (payload "." signature) under TOLVA_ACIK_ANAHTAR and reads its manifest:
// key, signature, members, digest form, https address, platform, publication time (at most
// seven days ahead) and a version not older than the running one. Errors are Turkish texts.
Sonuc<GuncellemeManifesti, std::string> belirteci_dogrula(std::string_view belirtec);

// Fetches the manifest (12 s for the whole request), takes the token from the JSON member
// `token` or the bare body, and checks it with belirteci_dogrula. Blocks; no state changes.
Sonuc<GuncellemeManifesti, std::string> manifest_al(const std::string& adres);

// Removes every leading "v", splits at ".", "-" and "+"; a piece is the number of its leading
// ASCII digits (0 when none or too large for 32 bits).
std::vector<std::uint32_t> surum_ayristir(std::string_view surum);

// The running version and, when the manifest's version is newer over surum_ayristir, its
// version, address, digest and size.
GuncellemeDurumu guncelleme_durumu(const GuncellemeManifesti& manifest);

// Splits at every "." (empty pieces count); each piece is read whole as an unsigned 64-bit
// decimal number, a leading "+" allowed; any other piece is 0. "v0.5.0" gives 0, 5, 0.
std::vector<std::uint64_t> surum_parcala(std::string_view surum);

// `a` against `b` over `surum_parcala`, position by position, a missing position counting as 0.
std::strong_ordering surum_karsilastir(std::string_view a, std::string_view b);

struct HazirPaket {
    std::filesystem::path yol;  // the package file
    std::string surum;          // three dot-separated numbers taken from the name
};

// The ready package of `klasor` with the greatest version newer than the running one. A file
// counts when its extension is exactly "zip", a regular file "{name}.sha256" sits beside it and
// one "-"-separated piece of its stem (the first such, from the left) is three "."-separated
// groups of ASCII digits. Among equal versions the first listed stays. A missing or unreadable
// folder gives none; unreadable entries are skipped. Reads the file system only.
std::optional<HazirPaket> hazir_paket_bul(const std::filesystem::path& klasor);

// The file name without ".zip" of the package `hazir_paket_bul` finds ("tolva-ajan-0.5.0"),
// bytes that are not UTF-8 replaced by U+FFFD; none when no package is ready.
std::optional<std::string> hazir_surum(const std::filesystem::path& klasor);

// The update folder of a store path: "guncelleme" beside it.
std::filesystem::path guncelleme_klasoru(const std::filesystem::path& db_yolu);

// The first 40 characters of `surum` that are ASCII letters, digits, "-", "." or "_".
std::string guvenli_surum(std::string_view surum);
// "tolva-ajan-{guvenli_surum}.zip".
std::string paket_adi(std::string_view surum);

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string ozet_hesapla(std::string_view bayt);

struct IndirmeIstegi {
    std::string surum;
    std::string url;
    std::string sha256;       // the manifest's expected digest
    std::uint64_t boyut = 0;  // 0: sizes not compared
    std::filesystem::path klasor;
    std::string belirtec;     // the verified token, kept as "{package}.token"
};

struct IndirmeSonucu {
    std::filesystem::path dosya;
    std::string surum;
    std::string sha256;  // computed, lower case
    std::uint64_t boyut = 0;
};

// Streams the package into "{package}.part" under the 512 MiB cap (Araclar::paket_siniri) (180 s for the whole
// request), hashing as it is written; checks sizes and digest, renames it to the package and
// writes its token, then its side file. On every failure nothing of this download is left
// (an earlier package of the same name may be replaced only by a fully checked one).
Sonuc<IndirmeSonucu, std::string> paket_indir(const IndirmeIstegi& istek);
// Moves forward each time `paket_indir` of this process has ended, whatever its outcome, after
// its changes to the update folder. Lock-free.
std::uint64_t indirme_sayaci();
// The download request for a verified manifest into the update folder beside `db_yolu`.
IndirmeIstegi indirme_istegi(const GuncellemeManifesti& manifest, const std::filesystem::path& db_yolu);

// The installer script "guncelle.ps1", written unchanged before every installation.
std::string_view kurulum_betigi();

// What the update reaches outside the process, replaceable by tests only: the client's
// extra trusted certificate file (production keeps the system roots), the package size cap,
// the start of the installer process and the delayed exit.
struct Araclar {
    std::optional<std::filesystem::path> ek_ca_dosyasi;
    std::uint64_t paket_siniri = kPaketSiniri;
    std::function<Sonuc<pid_t, surec::SurecHatasi>(const surec::Istek&)> baslat;
    std::function<void()> cikis;
};
Araclar& araclar();

// How an installation request ended.
struct Kurulum {
    enum class Tur { yok, hata, kuruluyor, ic_hata } tur = Tur::yok;
    std::string mesaj;
    std::filesystem::path paket;
};

// Installs the ready package of the update folder beside `db_yolu`: side-file digest, the
// package's digest computed anew, the kept token verified and naming that digest and the
// package's name, the script written, PowerShell started by its absolute path and the
// delayed exit begun.
Kurulum paketi_kur(const std::filesystem::path& db_yolu);

}  // namespace tolva::guncelleme

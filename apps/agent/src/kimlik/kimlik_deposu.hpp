#pragma once
// The credential store: the login data of the outside integrations, one protected record per
// integration key, in kimlik/kimlik.json of the agent folder. Every operation loads the file
// afresh and every change rewrites it whole through a temporary file and a rename, so a
// reader sees the old or the new file, never a half-written one. All operations block.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cerceve/entegrasyon_hatasi.hpp"
#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::kimlik_deposu {

using entegrasyon::EntegrasyonHatasi;
using entegrasyon::EntegrasyonHatasiTuru;

template <class T>
using KimlikSonucu = Sonuc<T, EntegrasyonHatasi>;

// Field name to value of one record, in ascending byte order of the names.
using AlanHaritasi = std::map<std::string, std::string>;

// Stored as its text in the file's `koruma`.
enum class KorumaTuru { dpapi_kullanici, zayif_dosya_0600, test };
std::string_view koruma_turu_metni(KorumaTuru tur);  // "dpapi-kullanici", "zayif-dosya-0600", "test"

// Turns plain bytes into protected bytes and back. Implementations keep no state that a call
// changes, so one instance serves every thread.
class Koruyucu {
public:
    virtual ~Koruyucu() = default;
    virtual KorumaTuru tur() const = 0;
    virtual KimlikSonucu<std::string> koru(std::string_view duz) const = 0;
    virtual KimlikSonucu<std::string> coz(std::string_view korunmus) const = 0;
};

// ---- Windows user-scope data protection through PowerShell ---------------------------------

enum class DpapiIslemi { koru, coz };  // "Protect", "Unprotect"

struct PowershellAyari {
    // Executable to run; empty: powershell_yolu() at each call.
    std::string yurutulebilir;
    std::chrono::milliseconds sure_siniri{30000};
};

// The PowerShell executable under SystemRoot ("C:\Windows" when unset or empty).
std::string powershell_yolu();
// The entropy text: TOLVA_KIMLIK_ENTROPI, else the built-in default. A value that is empty,
// holds anything but printable ASCII or holds an apostrophe is refused (it goes inside a
// single-quoted PowerShell literal).
KimlikSonucu<std::string> kimlik_entropisi();
// The PowerShell script for one operation with the given (already checked) entropy text.
std::string dpapi_betigi(std::string_view entropi, DpapiIslemi islem);
// Runs the data protection operation on `bayt` in a PowerShell child: the input goes in as
// base64 while the output is drained, the child is polled every 40 ms and killed at the
// limit. Every failure is of the kind korunamadi with the failing step's text.
KimlikSonucu<std::string> dpapi_calistir(DpapiIslemi islem, std::string_view bayt,
                                         const PowershellAyari& ayar = {});

// The Windows protector, "dpapi-kullanici".
class DpapiKoruyucu final : public Koruyucu {
public:
    explicit DpapiKoruyucu(PowershellAyari ayar = {}) : ayar_(std::move(ayar)) {}
    KorumaTuru tur() const override { return KorumaTuru::dpapi_kullanici; }
    KimlikSonucu<std::string> koru(std::string_view duz) const override;
    KimlikSonucu<std::string> coz(std::string_view korunmus) const override;

private:
    PowershellAyari ayar_;
};

// The Linux protector, "zayif-dosya-0600": bytes pass unchanged; the protection is that the
// folder is 0700 and the file 0600, readable by the agent's user only.
class ZayifDosyaKoruyucu final : public Koruyucu {
public:
    KorumaTuru tur() const override { return KorumaTuru::zayif_dosya_0600; }
    KimlikSonucu<std::string> koru(std::string_view duz) const override { return std::string(duz); }
    KimlikSonucu<std::string> coz(std::string_view korunmus) const override { return std::string(korunmus); }
};

// For unit tests only, never chosen by the agent: a reversible transform that is not the
// identity (so a missing unprotect step shows), or a protector that always fails.
class TestKoruyucu final : public Koruyucu {
public:
    explicit TestKoruyucu(bool bozuk = false) : bozuk_(bozuk) {}
    KorumaTuru tur() const override { return KorumaTuru::test; }
    KimlikSonucu<std::string> koru(std::string_view duz) const override;
    KimlikSonucu<std::string> coz(std::string_view korunmus) const override;

private:
    bool bozuk_;
};

// The protector of this platform's agent: DPAPI on Windows, zayif-dosya-0600 elsewhere.
std::shared_ptr<const Koruyucu> varsayilan_koruyucu();

// ---- The store file ------------------------------------------------------------------------

struct KayitSatiri {
    std::string blob;                         // base64 of the protected bytes
    std::string kayit;                        // when the record was put
    std::optional<std::string> son_kullanim;  // last use; none until first marked
    friend bool operator==(const KayitSatiri&, const KayitSatiri&) = default;
};

struct DepoDosyasi {
    std::uint32_t surum = 1;
    std::string koruma;
    std::map<std::string, KayitSatiri> kayitlar;
    friend bool operator==(const DepoDosyasi&, const DepoDosyasi&) = default;
};

// The file's text: members in the order surum, koruma, kayitlar, pretty-printed with two
// spaces per level, no line end after the closing brace.
std::string depo_metni(const DepoDosyasi& depo);
// Reads the text strictly: a missing or repeated member, a wrong type, a surum outside
// 32 bits or trailing data gives depo_okunamadi "dosya biçimi bozuk". Unknown members are
// dropped.
KimlikSonucu<DepoDosyasi> depo_ayristir(std::string_view metin);

struct KayitDurumu {
    bool var = false;
    std::optional<std::string> son_kullanim;
    friend bool operator==(const KayitDurumu&, const KayitDurumu&) = default;
};

class KimlikDeposu {
public:
    KimlikDeposu(std::filesystem::path dosya, std::shared_ptr<const Koruyucu> koruyucu)
        : dosya_(std::move(dosya)), koruyucu_(std::move(koruyucu)) {}

    // The agent's store: <ajan_klasoru>/kimlik/kimlik.json with varsayilan_koruyucu().
    static std::shared_ptr<KimlikDeposu> varsayilan(const std::filesystem::path& ajan_klasoru);

    const std::filesystem::path& dosya() const { return dosya_; }
    const Koruyucu& koruyucu() const { return *koruyucu_; }

    // Loads the whole file without the lock; a file that is not there (or not a regular file)
    // is a new store: surum 1, koruma of this store's protector, no records.
    KimlikSonucu<DepoDosyasi> dosyayi_oku() const;
    // Writes the whole file (caller holds kilitle()): missing folders are made (0700), the
    // text goes into <dosya>.json.tmp created exclusively (0600) and flushed to disk, which is
    // then renamed over the file. On failure the old file stays as it was.
    KimlikSonucu<void> dosyayi_yaz(const DepoDosyasi& depo) const;
    // Serialises the read-modify-write sequences of this process.
    [[nodiscard]] std::unique_lock<std::mutex> kilitle() const { return std::unique_lock<std::mutex>(kilit_); }

    // The record's fields, or none when there is no record. No lock.
    KimlikSonucu<std::optional<AlanHaritasi>> oku(std::string_view anahtar) const;
    // Whether the record exists, with its last use. No lock.
    KimlikSonucu<KayitDurumu> kayit_var_mi(std::string_view anahtar) const;
    // Sets the record's last use to now; no record: nothing is written. Takes the lock.
    KimlikSonucu<void> son_kullanimi_yaz(std::string_view anahtar) const;
    // Puts the record, replacing an earlier one. Protection runs before the lock is taken.
    KimlikSonucu<void> kaydet(std::string_view anahtar, const AlanHaritasi& alanlar) const;
    // Removes the record; false (nothing written) when there was none. Takes the lock.
    KimlikSonucu<bool> sil(std::string_view anahtar) const;

private:
    std::filesystem::path dosya_;
    std::shared_ptr<const Koruyucu> koruyucu_;
    mutable std::mutex kilit_;
};

// ---- The access token of the maker's service -----------------------------------------------

// The `ayar` key that holds it.
inline constexpr std::string_view kMerkezAnahtariAyari = "merkez_erisim_anahtari";
// The environment variable that start-up imports from.
inline constexpr const char* kMerkezAnahtariOrtami = "TOLVA_MERKEZ_ANAHTARI";

// "korumali:" followed by base64 of the protected token.
KimlikSonucu<std::string> merkez_anahtari_kodla(const Koruyucu& koruyucu, std::string_view anahtar);
// The token from the stored text, which the caller read under the store lock and released:
// on Windows this runs PowerShell. None for a text without the prefix, one that does not
// unprotect, or an empty token.
std::optional<std::string> merkez_anahtari_coz(const Koruyucu& koruyucu, std::string_view saklanan);
// Stores TOLVA_MERKEZ_ANAHTARI when it is set and differs from the stored token; true when
// it wrote. It unprotects and protects between its read and its write of `ayar`, so pass a
// connection nobody waits on (start-up, before the state is shared), never the shared one
// under its lock. Errors: the protection's or the store's text.
Sonuc<bool, std::string> merkez_anahtari_ice_al(db::Baglanti& baglanti, const Koruyucu& koruyucu);

}  // namespace tolva::kimlik_deposu

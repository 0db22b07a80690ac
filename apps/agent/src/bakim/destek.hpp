#pragma once
// Self-diagnosis and support: the support snapshot of the agent, the fifteen checks that turn
// it into findings, the automatic repairs' jobs, the diagnostic package with its vetting
// before anything leaves the computer, and the texts a user sends to the maker's service.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cerceve/durum.hpp"
#include "db/sayim.hpp"
#include "tolva/ortak/sonuc.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::destek {

enum class OcrMotoru : std::uint8_t { yok = 0, tesseract = 1, windows_ocr = 2 };
std::string_view metin(OcrMotoru m);

enum class BulguSiddeti : std::uint8_t { kritik = 0, uyari = 1, bilgi = 2 };
std::string_view metin(BulguSiddeti s);

enum class DuzeltmeTuru : std::uint8_t { butunluk_kontrol, yedek_al, yeniden_oku, gecici_temizle };
std::string_view metin(DuzeltmeTuru d);

// The maker's web site named in the OCR steps; a name that never resolves until the real one
// is known.
inline constexpr std::string_view kUreticiSitesi = "https://www.tolva.invalid";

struct DestekDurumu {
    std::string surum;
    std::string platform;  // the build's own: "linux" here
    std::string mimari;    // "x86_64"
    std::uint64_t db_boyut_bayt = 0;
    std::string db_denetim;  // "ok", the first line of the quick check, or its failure
    std::int64_t belge_toplam = 0;
    std::int64_t belge_kontrol = 0;
    std::int64_t belge_yarim = 0;
    std::uint64_t isleniyor = 0;
    OcrMotoru ocr_motoru = OcrMotoru::yok;
    std::optional<std::uint64_t> disk_bos_bayt;
    std::uint64_t koruma_host = 0;
    std::uint64_t koruma_orijin = 0;
    std::uint64_t koruma_site = 0;
    std::uint64_t koruma_jeton = 0;
    std::optional<std::string> guncelleme_hazir;
    std::uint64_t guncelleme_kontrol_sn = 0;
    std::optional<std::int64_t> yedek_gun;
    std::uint64_t gecici_adet = 0;
    std::uint64_t gecici_bayt = 0;
    bool zirve_ayarli = false;
    bool klasor_secili = false;
    std::int64_t hesap_sayisi = 0;
    std::int64_t kutuphane_sayisi = 0;
    std::vector<db::GunlukSatiri> gunluk_kayitlari;  // newest 200, newest first
};

struct Bulgu {
    std::string kod;
    BulguSiddeti siddet = BulguSiddeti::bilgi;
    std::string baslik;
    std::vector<std::string> cozum_adimlari;
    bool otomatik_duzeltilebilir = false;  // exactly when `duzeltme` is set
    std::optional<DuzeltmeTuru> duzeltme;
};
// {"baslik","cozum_adimlari","duzeltme","kod","otomatik_duzeltilebilir","siddet"}
nlohmann::json bulgu_json(const Bulgu& b);

// The snapshot, measured afresh (blocking; run it on the pool). The store lock is held from
// the counts to the end, the scan-folder lock only for a moment inside it. Error: "kilit".
Sonuc<DestekDurumu, std::string> durum_goruntusu_al(ajan::AjanDurumu durum);

Bulgu bulgu_olustur(std::string kod, BulguSiddeti siddet, std::string baslik, std::vector<std::string> adimlar,
                    std::optional<DuzeltmeTuru> duzeltme);
// Severity first (kritik before uyari before bilgi), then `kod` in byte order.
bool bulgu_karsilastir(const Bulgu& a, const Bulgu& b);
std::size_t siddete_gore_say(const std::vector<Bulgu>& bulgular, BulguSiddeti siddet);
// Every check in table order, the findings that fire sorted stably.
std::vector<Bulgu> bulgulari_topla(const DestekDurumu& d);

std::optional<Bulgu> ocr_motoru_denetimi(const DestekDurumu& d);
std::optional<Bulgu> disk_az_denetimi(const DestekDurumu& d);
std::optional<Bulgu> db_butunluk_denetimi(const DestekDurumu& d);
std::optional<Bulgu> kontrol_belge_denetimi(const DestekDurumu& d);
std::optional<Bulgu> yarim_okuma_denetimi(const DestekDurumu& d);
std::optional<Bulgu> guncelleme_hazir_denetimi(const DestekDurumu& d);
std::optional<Bulgu> guncelleme_kapali_denetimi(const DestekDurumu& d);
std::optional<Bulgu> koruma_adres_denetimi(const DestekDurumu& d);
std::optional<Bulgu> koruma_jeton_denetimi(const DestekDurumu& d);
std::optional<Bulgu> klasor_yok_denetimi(const DestekDurumu& d);
std::optional<Bulgu> hesap_plani_denetimi(const DestekDurumu& d);
std::optional<Bulgu> kutuphane_bos_denetimi(const DestekDurumu& d);
std::optional<Bulgu> yedek_eski_denetimi(const DestekDurumu& d);
std::optional<Bulgu> gecici_klasor_denetimi(const DestekDurumu& d);
std::optional<Bulgu> zirve_ayar_denetimi(const DestekDurumu& d);

// The agent's temporary reading folders in `klasor` ("tolva-{word}-…-{n}-{n}-{n}"), owned by
// this user, real folders (no links), last written at least one hour before `simdi`; in
// listing order.
std::vector<std::filesystem::path> gecici_klasorleri_listele(const std::filesystem::path& klasor,
                                                             zaman::SistemAni simdi);
// Total size of a folder tree down to depth 4 (a depth above 4 gives 0); links are counted
// with their own size and never followed.
std::uint64_t klasor_boyutu(const std::filesystem::path& klasor, int derinlik);

// The quick check on a private connection: "ok", SQLite's first line, "kontrol çalışmadı: {}"
// or "açılamadı: {}".
std::string veritabani_denetle(const std::filesystem::path& db_yolu);

struct Temizlik {
    std::uint64_t adet = 0;
    std::uint64_t bayt = 0;
};
// Deletes the listed temporary folders of `klasor` (older than an hour, this user's). The
// deletion never follows a link at any level: a link inside is removed as a link, a folder
// swapped for a link is skipped. A folder that cannot be deleted whole counts for nothing.
Temizlik gecici_temizle(const std::filesystem::path& klasor);

// The 32 keys that never leave in a package ("merkez_erisim_anahtari" is the token's key).
extern const std::array<std::string_view, 32> kYasakAlanlar;

// The diagnostic package: counts, states and finding codes; no document data, path, name,
// address or log text.
nlohmann::json paket_olustur(const DestekDurumu& d, const std::vector<Bulgu>& bulgular);
// Nothing when the value may be sent, else the first reason (depth 8, 200 elements, 200
// characters, forbidden keys, long numbers).
std::optional<std::string> paket_denetle(const nlohmann::json& deger, const std::optional<std::string>& anahtar,
                                         int derinlik);
// Ten digits in a sequence, neighbours joined directly or by one "-" or blank; dates
// dddd-dd-dd set aside first.
bool uzun_sayi_var_mi(std::string_view metin);
// Drops control characters (a line feed stays when `satir_sonu`), trims, checks the length
// in characters and refuses long numbers. Errors are the Turkish messages for `ad`.
Sonuc<std::string, std::string> metin_temizle(std::string_view metin, std::size_t alt, std::size_t ust,
                                              std::string_view ad, bool satir_sonu);

// The base address of the maker's service (TOLVA_MERKEZ, else the built-in one).
std::string merkez_adresi();

}  // namespace tolva::destek

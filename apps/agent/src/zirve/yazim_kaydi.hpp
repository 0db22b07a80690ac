#pragma once
// The Zirve write journal `zirve_yazim` (one row per planned voucher, keyed by the plan key:
// the document id, or the id, "#" and the voucher index; the store's schema makes it) and the
// write settings taken from the environment at every write.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "cerceve/durum.hpp"
#include "cerceve/kilit.hpp"
#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"
#include "zirve/yazma_hatasi.hpp"

namespace tolva::zirve_yaz {

using ajan::ZirveAyar;

// The journal connection of one write request, behind the lock that its gates and writer share.
using KayitBaglantisi = ajan::Kilitli<db::Baglanti>;

// The locked connection; KAYIT "kayıt kilidi bozuk" when a failed holder left the lock unusable.
Sonuc<KayitBaglantisi::Tutucu, ZirveYazmaHatasi> yazim_kaydi_kilitle(KayitBaglantisi& k);

// A journal row as the writer reads it before claiming.
struct YazimKaydi {
    std::string belge_id;
    std::string durum;  // "basladi", "yazildi", "dogrulanamadi", "basarisiz"
    std::string fis_no;
    std::string evrak_no;
    std::int64_t satir_sayisi = 0;
    std::string not_metni;
    std::string plan_ozeti;  // the digest of the plan the row was claimed for; "" for old rows
    friend bool operator==(const YazimKaydi&, const YazimKaydi&) = default;
};

// The row of a key, none when there is none; KAYIT on a store error.
Sonuc<std::optional<YazimKaydi>, ZirveYazmaHatasi> yazim_kaydi_oku(KayitBaglantisi& k, std::string_view belge_id);

// Claim: inserts the row as "basladi", or turns a "basladi" or "basarisiz" row back into
// "basladi" (document number, line count and plan digest renewed, note emptied, `fis_no`
// kept); a row in another state is left unchanged and the claim still succeeds. KAYIT on a
// store error. The finish keeps the digest.
Sonuc<void, ZirveYazmaHatasi> yazim_kaydi_baslat(KayitBaglantisi& k, std::string_view belge_id,
                                                 std::string_view evrak_no, std::int64_t satir_sayisi,
                                                 std::string_view plan_ozeti = {});

enum class YazimBitisi : std::uint8_t { Yazildi, Dogrulanamadi };

// Finish: sets "yazildi" or "dogrulanamadi", the voucher number and the note on a row in
// "basladi" or "basarisiz"; KAYIT "kayıt bulunamadı: {}" (the key) when no such row changed
// (none, or one already "yazildi" or "dogrulanamadi", which stays as it is).
Sonuc<void, ZirveYazmaHatasi> yazim_kaydi_bitir(KayitBaglantisi& k, std::string_view belge_id, YazimBitisi bitis,
                                                std::string_view fis_no, std::string_view not_metni);

// After a failed write: "basarisiz" with an empty voucher number and the note, only while the
// row is "basladi". KAYIT on a store error (the writer ignores it).
Sonuc<void, ZirveYazmaHatasi> yazim_kaydi_basarisiz(KayitBaglantisi& k, std::string_view belge_id,
                                                    std::string_view not_metni);

// The settings of the Zirve writer, read from the environment at each call.
struct YazmaAyarlari {
    std::optional<std::set<std::string>> edefter_kapali;        // TOLVA_ZIRVE_EDEFTER_KAPALI
    std::optional<std::set<std::string>> beyanname_verilmis;   // TOLVA_ZIRVE_BEYANNAME_VERILMIS
    ZirveAyar okuma;                                            // a copy of the settings
    std::optional<ZirveAyar> yazma;  // the settings with TOLVA_ZIRVE_YAZMA_KULLANICI/_PAROLA
};

// Pieces of the comma-separated list, trimmed, kept when exactly 7 bytes with "-" at index 4.
std::set<std::string> donem_listesi_coz(std::string_view metin);
// "{}: Zirve'de okunacağı yer doğrulanmadı, {} ortam değişkeni verilmeli".
std::string donem_kaynak_mesaji(std::string_view liste_adi, std::string_view degisken);
// Never fails; a write login needs both variables and a user that is not blank.
YazmaAyarlari yazma_ayarlarini_oku(const ZirveAyar& ayar);
// The settings a new read connection is opened with.
ZirveAyar baglanti_metinlerini_kopyala(const YazmaAyarlari& ayarlar);

}  // namespace tolva::zirve_yaz

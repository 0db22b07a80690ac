#pragma once
// The payroll voucher model: the request records of a month's payroll list, the line roles
// with their card accounts, and the small operations the voucher builder is made of.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tolva/bordro/hata.hpp"
#include "tolva/domain/tutar.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::bordro::mahsup {

using domain::Kurus;

// ---- Request records (amounts still texts) ----

struct SubeGirdisi {
    std::uint32_t no = 0;
    std::string ad;
};

struct KusuratGirdisi {
    std::string gelir_679;  // credit account when a voucher's debit side is larger
    std::string gider_689;  // debit account when its credit side is larger
};

struct KesintiGirdisi {
    std::string ad;
    std::string hesap;  // blank: the card's mek9
    std::string tutar;
};

struct GiderHesaplariGirdisi {
    std::string brut;
    std::string sgk_isveren;
    std::string issizlik_isveren;
};

struct GiderYeriGirdisi {
    std::string tur;
    std::string etiket;
    std::int64_t gun = 0;
    GiderHesaplariGirdisi hesaplar;
};

// The personnel card: 16 account texts by slot (mek1..mek14, damga_vergisi_hesap,
// damga_vergisi_karsit_hesap).
struct KartGirdisi {
    std::array<std::string, 16> hesaplar;
};
// The JSON key of each card slot.
extern const std::array<const char*, 16> kKartAnahtarlari;

struct TesvikHesaplariGirdisi {
    std::string gv_teknokent, gv_diger, dv_teknokent, dv_diger, sgk_teknokent, sgk_diger;
};

struct PersonelGirdisi {
    std::string personel_no;
    std::string ad_soyad;
    std::uint32_t sube_no = 0;
    std::string kanun;
    KartGirdisi kart;
    std::string brut, isci_sgk, isci_issizlik, isveren_sgk, isveren_issizlik, gelir_vergisi,
        asgari_ucret_istisnasi, damga_vergisi, net;
    std::vector<KesintiGirdisi> kesintiler;
    std::string gv_tesviki, dv_tesviki, sgk_tesviki_teknokent, sgk_tesviki_5510;
    std::int64_t arge_gunu = 0;
    std::int64_t prim_gunu = 0;
    std::vector<GiderYeriGirdisi> gider_yerleri;
    std::optional<TesvikHesaplariGirdisi> tesvik_hesaplari;
};

struct MahsupGirdisi {
    std::int32_t yil = 0;
    std::uint32_t ay = 0;
    std::uint8_t belge_turu = 8;
    std::vector<SubeGirdisi> subeler;
    std::optional<KusuratGirdisi> kusurat;
    std::optional<std::string> satir_aciklamasi;
    std::optional<std::string> bicim;
    std::vector<PersonelGirdisi> personeller;
};

// The 13 amount texts of a person in reading order: JSON key, parse label, member.
struct TutarAlani {
    const char* anahtar;
    const char* etiket;
    std::string PersonelGirdisi::*uye;
};
extern const std::array<TutarAlani, 13> kTutarAlanlari;

// ---- Kinds ----

enum class KanunTuru : std::uint8_t { Arge = 0, K5510 = 1, Genel = 2 };
enum class GiderYeriTuru : std::uint8_t { Arge4691 = 0, Arge5746 = 1, Genel770 = 2, Maliyet740 = 3 };

// Trimmed and lower-cased; "kanun türü bilinmiyor: {}" / "gider yeri türü bilinmiyor: {}"
// with that text otherwise.
Sonuc<KanunTuru, std::string> kanun_turu_oku(std::string_view metin);
Sonuc<GiderYeriTuru, std::string> gider_yeri_turu_oku(std::string_view metin);

// ---- A person as the builder sees it ----

struct Kesinti {
    std::string ad;
    std::string hesap;
    Kurus tutar = 0;
};

struct GiderYeri {
    std::string etiket;
    GiderHesaplariGirdisi hesaplar;
    std::int64_t gun = 0;
    GiderYeriTuru tur = GiderYeriTuru::Genel770;
};

struct Personel {
    std::string personel_no;
    std::string ad_soyad;
    std::uint32_t sube_no = 0;
    KanunTuru kanun = KanunTuru::Genel;
    KartGirdisi kart;
    Kurus brut = 0, isci_sgk = 0, isci_issizlik = 0, isveren_sgk = 0, isveren_issizlik = 0,
          gelir_vergisi = 0, asgari_ucret_istisnasi = 0, damga_vergisi = 0, net = 0,
          gv_tesviki = 0, dv_tesviki = 0, sgk_tesviki_teknokent = 0, sgk_tesviki_5510 = 0;
    std::vector<Kesinti> kesintiler;
    std::int64_t arge_gunu = 0;
    std::int64_t prim_gunu = 0;
    std::vector<GiderYeri> gider_yerleri;
    std::optional<TesvikHesaplariGirdisi> tesvik_hesaplari;
};

// ---- Line roles ----

using BordroSatirRolu = std::uint8_t;
inline constexpr BordroSatirRolu kKusuratRolu = 16;

enum Yon : std::uint8_t { Borc = 0, Alacak = 1 };

struct RolBilgisi {
    const char* kural_idleri;
    const char* tipik_hesap;  // descriptive only
    BordroSatirRolu rol;
    std::uint8_t kart_yuvasi;
    Yon yon;
};
extern const std::array<RolBilgisi, 16> kRolTablosu;

// The first row of the role, or none (role 16 and anything above).
const RolBilgisi* rol_bilgisi(BordroSatirRolu rol);
// The role's name (roles 0-16; "" above).
std::string_view rol_adi(BordroSatirRolu rol);
// The card text of the role's slot as given; "" for a role without a row.
const std::string& kart_hesabi(const KartGirdisi& kart, BordroSatirRolu rol);

// "{ad_soyad} ({personel_no})", both trimmed.
std::string kisi_etiketi(const Personel& p);
BordroHatasi negatif_tutar_hatasi(const Personel& p, std::string_view etiket);

// The normalised code of an account text (BR-020 when blank, kind 3 when unparsable).
Sonuc<std::string, BordroHatasi> hesap_kodu_denetle(const Personel& p, BordroSatirRolu rol,
                                                    std::string_view hesap);

struct BordroSatiri {
    std::string hesap;  // normalised code
    Kurus tutar = 0;
    Yon yon = Borc;
    BordroSatirRolu rol = 0;
};

// Appends a role line; an amount of 0 adds and checks nothing.
Sonuc<void, BordroHatasi> rol_satiri_ekle(std::vector<BordroSatiri>& satirlar, const Personel& p,
                                          BordroSatirRolu rol, std::string_view hesap, Kurus tutar);
// For a 5510-law person only: BR-045 when the account's code begins with 750.
Sonuc<void, BordroHatasi> arge_750_denetle(const Personel& p, BordroSatirRolu rol, std::string_view hesap);
// The account of an incentive credit line (roles 12, 13, 14); may append a BR-066 warning.
std::string tesvik_hesabi_sec(const Personel& p, BordroSatirRolu rol, bool teknokent,
                              std::vector<std::string>& uyarilar);

// A merged line of a branch.
struct MahsupSatiri {
    std::string hesap;
    std::vector<BordroSatirRolu> kaynaklar;  // first appearance order, no repeats
    Kurus tutar = 0;
    Yon yon = Borc;
    BordroSatirRolu ilk_rol = 0;
};

// A branch's merged lines in first-appearance order, with the index from (account, side) to
// the position in `satirlar`.
struct SubeSatirlari {
    struct AnahtarOzeti {
        std::size_t operator()(const std::pair<std::string, Yon>& a) const noexcept {
            return std::hash<std::string>{}(a.first) * 31 + a.second;
        }
    };
    std::vector<MahsupSatiri> satirlar;
    std::unordered_map<std::pair<std::string, Yon>, std::size_t, AnahtarOzeti> dizin;
};

// Same account and side: the amounts add ("tutar taştı" leaves the line unchanged) and the
// role joins `kaynaklar`; otherwise a new line.
Sonuc<void, BordroHatasi> satir_ekle(SubeSatirlari& sube, const BordroSatiri& s);

// Sum of one side of merged lines; "tutar taştı" on overflow.
Sonuc<Kurus, BordroHatasi> yon_toplami(std::span<const MahsupSatiri> satirlar, Yon yon);

// A voucher line with its roles.
struct BordroFisSatiri {
    std::string hesap;
    std::vector<BordroSatirRolu> kaynaklar;
    std::string aciklama;
    Kurus borc = 0;
    Kurus alacak = 0;
};

// Saturating column sums and the balance test over them.
Kurus borc_toplami(std::span<const BordroFisSatiri> satirlar);
Kurus alacak_toplami(std::span<const BordroFisSatiri> satirlar);
bool fis_dengeli_mi(std::span<const BordroFisSatiri> satirlar);

// "OCAK" .. "ARALIK"; "ay geçersiz: {}" otherwise.
Sonuc<std::string, BordroHatasi> ay_adi(std::uint32_t ay);
// Days of the month (proleptic Gregorian); "ay geçersiz: {}" for a month outside 1-12.
Sonuc<std::uint8_t, BordroHatasi> ay_gun_sayisi(std::int32_t yil, std::uint32_t ay);

const SubeGirdisi* sube_bul(std::span<const SubeGirdisi> subeler, std::uint32_t no);

}  // namespace tolva::bordro::mahsup

#pragma once
// The check inputs that a report request brings, or that were kept for a firm and period:
// sales invoices and the payroll return with its summary and accrual slip. Read strictly (a
// wrong JSON type, a missing required key, an integer out of its width or null for a key that
// is not optional are errors; a repeated key is refused by the strict parser before this);
// written back in their stored form (every key in record order, defaults filled, absent
// optionals null), so that reading the stored text gives the same records.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tolva/kontrol/girdi_metni.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::kontrol::girdi {

struct KdvSatiriGirdisi {
    std::int64_t yuzde = 0;
    std::string matrah;
    std::string kdv;
    friend bool operator==(const KdvSatiriGirdisi&, const KdvSatiriGirdisi&) = default;
};

struct SatisGirdisi {
    std::string fatura_no;
    std::string tarih;
    std::string alici_vkn;
    std::string alici_ulke = varsayilan_ulke();
    std::string tipi = varsayilan_tip();
    std::string matrah;
    std::vector<KdvSatiriGirdisi> kdv_satirlari;
    std::string kdv = varsayilan_sifir();
    std::string toplam;
    std::string tevkifat = varsayilan_sifir();
    std::optional<std::uint16_t> tevkifat_ubl_kodu;
    std::optional<std::uint8_t> tevkifat_pay_ondalik;
    std::string odenecek;
    std::optional<std::string> istisna_kodu;
    bool iptal = false;
    std::string kaynak = varsayilan_kaynak();
    friend bool operator==(const SatisGirdisi&, const SatisGirdisi&) = default;
};

struct BordroKisiGirdisi {
    std::string tc;
    bool asgari_ucretli = false;
    bool huzur_hakki = false;
    std::string brut;
    std::string gelir_vergisi = varsayilan_sifir();
    std::string asgari_ucret_istisnasi = varsayilan_sifir();
    std::string damga = varsayilan_sifir();
    std::string damga_istisnasi = varsayilan_sifir();
    friend bool operator==(const BordroKisiGirdisi&, const BordroKisiGirdisi&) = default;
};

struct OzetSatirGirdisi {
    std::string kod;
    std::string gayrisafi = varsayilan_sifir();
    std::string kesinti = varsayilan_sifir();
    friend bool operator==(const OzetSatirGirdisi&, const OzetSatirGirdisi&) = default;
};

struct OzetGirdisi {
    std::vector<OzetSatirGirdisi> satirlar;
    std::string toplam_gayrisafi_17g = varsayilan_sifir();
    std::string toplam_kesinti_17v = varsayilan_sifir();
    std::string damga_kesintisi_19 = varsayilan_sifir();
    std::string terkin_4691 = varsayilan_sifir();
    std::string terkin_5746_21 = varsayilan_sifir();
    std::string odenecek_23 = varsayilan_sifir();
    friend bool operator==(const OzetGirdisi&, const OzetGirdisi&) = default;
};

struct TahakkukGirdisi {
    std::string kod_0003_odenecek = varsayilan_sifir();
    std::string kod_1046 = varsayilan_sifir();
    std::int32_t donem_yil = 0;
    std::uint8_t donem_ay = 0;
    std::string vkn;
    std::string beyanname_vkn;
    friend bool operator==(const TahakkukGirdisi&, const TahakkukGirdisi&) = default;
};

struct MuhsgkGirdisi {
    std::vector<BordroKisiGirdisi> bordro;
    std::optional<OzetGirdisi> ozet;
    std::optional<TahakkukGirdisi> tahakkuk;
    friend bool operator==(const MuhsgkGirdisi&, const MuhsgkGirdisi&) = default;
};

// The body of a report request.
struct RaporGirdisi {
    std::string firma;
    std::string donem;
    std::optional<std::string> bugun;
    std::optional<std::uint8_t> saat;
    bool kaydet = false;
    std::optional<MuhsgkGirdisi> muhsgk;
    std::optional<std::vector<SatisGirdisi>> satis;  // an empty list is an input
};

// The body of a calendar update, as sent (missing lists are empty; the values are checked and
// brought into their stored form by the update itself).
struct TakvimGirdisi {
    std::string firma, tur, donem, son_gun;
    std::optional<std::string> durum;
};
struct TakvimAnahtari {
    std::string firma, tur, donem;
};
struct TatilGirdisi {
    std::string tarih;
    std::optional<std::string> tur;
    std::string ad;
};
struct TakvimDegisikligi {
    std::vector<TakvimGirdisi> takvim;
    std::vector<TakvimAnahtari> sil_takvim;
    std::vector<TatilGirdisi> tatiller;
    std::vector<std::string> sil_tatil;
};

// Readers of an already parsed value; the error is the decoder's text ("missing field `x`",
// "invalid type: ..., expected ...", "invalid value: integer `256`, expected u8").
Sonuc<RaporGirdisi, std::string> rapor_girdisi_oku(const json::Json& deger);
Sonuc<std::vector<SatisGirdisi>, std::string> satis_listesi_oku(const json::Json& deger);
Sonuc<MuhsgkGirdisi, std::string> muhsgk_girdisi_oku(const json::Json& deger);
Sonuc<TakvimDegisikligi, std::string> takvim_degisikligi_oku(const json::Json& deger);

// Stored forms: compact JSON, UTF-8 as is.
std::string satis_listesi_yaz(const std::vector<SatisGirdisi>& liste);
std::string muhsgk_girdisi_yaz(const MuhsgkGirdisi& girdi);

}  // namespace tolva::kontrol::girdi

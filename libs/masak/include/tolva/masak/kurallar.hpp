#pragma once
// The MASAK rules: five customer rules (KYC-001 to KYC-005), four transaction rules (ISL-001 to
// ISL-004) and the table integrity finding TBL-001, with the small services they share. A
// finding is a prompt for the accountant, never a decision. Nothing here stores, logs or sends.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/ortak/json.hpp"
#include "tolva/masak/girdi.hpp"
#include "tolva/masak/tablolar.hpp"
#include "tolva/masak/tarih.hpp"

namespace tolva::masak {

// Ordered; written "Bilgi", "Dusuk", "Orta", "Yuksek".
enum class RiskSeviyesi : std::uint8_t { Bilgi = 0, Dusuk = 1, Orta = 2, Yuksek = 3 };
std::string_view siddet_metni(RiskSeviyesi s);

struct MasakBulgusu {
    std::string kural_kodu;  // "KYC-001", "ISL-003", "TBL-001", ...
    RiskSeviyesi siddet = RiskSeviyesi::Bilgi;
    std::string baslik;
    std::string aciklama;
    KuralKaynagi kaynak;
    std::optional<std::string> gosterge_kodu;
    std::optional<std::string> gosterge_metni;
    std::vector<std::size_t> islem_indeksleri;  // positions in `islemler`
    friend bool operator==(const MasakBulgusu&, const MasakBulgusu&) = default;
};

namespace kurallar {

enum class KimlikNoTuru : std::uint8_t { Vkn, Tckn, Gecersiz };

// Trimmed; 10 ASCII digits with valid check digits is a VKN, 11 ASCII digits not starting with
// 0 with valid check digits a TCKN, anything else invalid.
KimlikNoTuru kimlik_no_turu(std::string_view metin);
// Every byte an ASCII digit (true for the empty text).
bool hepsi_rakam_mi(std::string_view metin);
// Trimmed and upper-cased by the general Unicode rules, "TRY" or "TL".
bool tl_mi(std::string_view para_birimi);
// Present and not blank after trimming.
bool dolu_mu(const std::optional<std::string>& metin);

// The first row, in table order, of the general identification threshold whose validity (both
// ends inclusive; an end that does not read as a date matches nothing) contains the date. The
// row's currency is not compared.
const EsikKaydi* gecerli_esik_bul(const std::vector<EsikKaydi>& esikler, const MasakTarihi& tarih);
// The value of the first row with that code, or none.
std::optional<std::int64_t> yapilandirma_degeri(const std::vector<YapilandirmaKaydi>& satirlar, std::string_view kod);

MasakBulgusu bulgu_olustur(std::string_view kod, RiskSeviyesi siddet, std::string_view baslik,
                           std::string_view aciklama, KuralKaynagi kaynak, std::vector<std::size_t> islemler);
// The finding with the indicator row's code and text, or none when the table lacks the code.
std::optional<MasakBulgusu> gosterge_bagla(MasakBulgusu bulgu, const std::vector<GostergeKaydi>& gostergeler,
                                           std::string_view kod);
// TBL-001 for an item the tables lack (an indicator code, the threshold key, configuration).
MasakBulgusu tablo_eksik_bulgusu(std::string_view eksik);

// Runs every rule on an accepted body and returns the findings sorted by level (highest first),
// then code, then positions; ties keep the order of the rules. Cannot fail.
std::vector<MasakBulgusu> kurallari_calistir(const KontrolGirdisi& girdi, const KuralTablolari& tablolar);

// The highest level among the findings, or none for an empty list.
std::optional<RiskSeviyesi> en_yuksek_siddet(const std::vector<MasakBulgusu>& bulgular);

// A finding as a reply object (keys in byte order; absent indicator fields as null).
json::Json bulgu_json(const MasakBulgusu& b);

}  // namespace kurallar
}  // namespace tolva::masak

#pragma once
// The body of the MASAK check: one customer, that customer's transactions, the obliged party and
// the choices for the report draft. Only the shape is checked here; what is wrong or missing in
// an accepted body becomes findings and missing-information items later.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/ortak/json.hpp"
#include "tolva/ortak/sonuc.hpp"
#include "tolva/masak/tablolar.hpp"

namespace tolva::masak {

// Natural person "gercek", legal person "tuzel".
enum class KisiTuru : std::uint8_t { Gercek = 0, Tuzel = 1 };

struct MusteriKaydi {
    std::string ad;
    std::string vkn_tckn;
    KisiTuru tur = KisiTuru::Gercek;
    bool kimlik_dogrulandi = false;
    std::optional<std::string> gercek_faydalanici_bilgisi;
    std::vector<std::string> risk_notlari;
};

struct IslemKaydi {
    std::string tarih;  // judged by the rules, not by the reader
    Kurus tutar_kurus = 0;
    std::string para_birimi;
    bool nakit_mi = false;
    std::optional<std::string> karsi_taraf;  // kept, used by no rule
    std::string aciklama;                    // kept, used by no rule
};

struct YukumluGirdisi {
    std::string ad_unvan;
    std::string kimlik_no;
    std::optional<std::string> temsilci_ad_soyad;
    std::optional<std::string> temsilci_kimlik_no;
};

struct KontrolGirdisi {
    MusteriKaydi musteri;
    std::vector<IslemKaydi> islemler;
    std::optional<YukumluGirdisi> yukumlu;
    std::vector<std::uint64_t> secilen_islem_indeksleri;
    std::optional<std::string> yukumlu_referans_no;
    std::optional<std::string> onceki_referans_no;
    std::optional<std::string> tur;
    std::optional<std::string> aciliyet;
    std::vector<std::string> suphe_kategorileri;
    std::string aciklama;
    std::optional<std::string> taslak_bicimi;
    bool indir = false;
};

enum class BildirimTuru : std::uint8_t {
    SucGelirlerininAklanmasi,
    TerorizminFinansmani,
    KitleImhaSilahlarininYayilmasininFinansmani,
};
enum class BildirimAciliyeti : std::uint8_t { Normal, Ivedi, CokIvedi, IslemininErtelenmesiTalepli };
enum class TaslakBicimi : std::uint8_t { Markdown, Json };
enum class BildirimKategorisi : std::uint8_t { Yeni, Ek };

// Labels of the draft: "Suç Gelirlerinin Aklanması", "İvedi", "Yeni", ...
std::string_view etiket(BildirimTuru t);
std::string_view etiket(BildirimAciliyeti a);
std::string_view etiket(BildirimKategorisi k);

namespace girdi {

inline constexpr std::size_t kEnFazlaIslem = 5000;

// Converts a parsed body. Undeclared keys are ignored at every level; null only where a value is
// optional; any record may come as an array of its values in declared order (a shorter array
// leaves the rest at their defaults). The error is the reader's description of the first
// problem, such as "missing field `musteri`" or "unknown variant `Gercek`, expected `gercek` or
// `tuzel`". Repeated keys are refused by the strict JSON reader before this runs.
Sonuc<KontrolGirdisi, std::string> girdi_oku(const json::Json& govde);

// "en fazla 5000 işlem kontrol edilir" for a longer transaction list.
Sonuc<void, std::string> islem_sayisi_denetle(const KontrolGirdisi& g);

// The choice texts, trimmed and lower-cased by the general Unicode rules. Absent gives Markdown;
// absent or blank kind and urgency mean no choice. Unknown texts are refused with the Turkish
// message quoting the trimmed, lower-cased text.
Sonuc<TaslakBicimi, std::string> taslak_bicimi_coz(const std::optional<std::string>& metin);
Sonuc<std::optional<BildirimTuru>, std::string> tur_coz(const std::optional<std::string>& metin);
Sonuc<std::optional<BildirimAciliyeti>, std::string> aciliyet_coz(const std::optional<std::string>& metin);

// "Ek" when `onceki_referans_no` is present and not blank, else "Yeni".
BildirimKategorisi kategori(const KontrolGirdisi& g);

}  // namespace girdi
}  // namespace tolva::masak

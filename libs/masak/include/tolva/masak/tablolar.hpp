#pragma once
// The rule tables of the MASAK check: the source references, the monetary thresholds by validity
// date, the suspicion indicators and the tuning values of the split-transaction rule. They are
// constant data of the program (not settings); every check takes its own copy.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/domain/tutar.hpp"

namespace tolva::masak {

using domain::Kurus;

// How well the source of a rule is established.
enum class KaynakDurumu : std::uint8_t {
    BirincilKaynakOkundu = 0,
    IkincilKaynaklaDogrulandi = 1,
    RehberAtfiylaBelirtilmis = 2,
    TolvaVarsayilaniMevzuatDegil = 3,
};
// "BirincilKaynakOkundu", ...
std::string_view kaynak_durumu_metni(KaynakDurumu d);

// Where a rule or a table row comes from.
struct KuralKaynagi {
    std::string belge;
    std::string madde;
    std::string url;               // empty for the program's own rules
    std::string surum_veya_tarih;  // empty for the program's own rules
    KaynakDurumu durum = KaynakDurumu::TolvaVarsayilaniMevzuatDegil;
    friend bool operator==(const KuralKaynagi&, const KuralKaynagi&) = default;
};

// The reporting guide the rules and the draft refer to.
struct RehberAtfi {
    std::string ad;
    std::string surum;
    std::string url;
    friend bool operator==(const RehberAtfi&, const RehberAtfi&) = default;
};

struct EsikKaydi {
    std::optional<std::string> yururluk_baslangic;  // first day of validity, "YYYY-AA-GG"
    std::optional<std::string> yururluk_bitis;      // last day of validity
    std::string kod;
    std::string aciklama;
    std::string para_birimi;
    Kurus tutar_kurus = 0;
    KuralKaynagi kaynak;
};

struct GostergeKaydi {
    std::string kod;
    std::string grup;
    std::string metin;
};

struct YapilandirmaKaydi {
    std::string kod;
    std::string aciklama;
    std::string belirlenme_tarihi;
    std::int64_t deger = 0;
    KuralKaynagi kaynak;
};

// The three tables a rule run reads.
struct KuralTablolari {
    std::vector<EsikKaydi> esikler;
    std::vector<GostergeKaydi> gostergeler;
    std::vector<YapilandirmaKaydi> yapilandirma;
};

namespace tablolar {

// Web addresses quoted by the rules and the draft. Where the exact page could not be confirmed,
// the authority's home page stands in.
struct Adresler {
    std::string_view rehber;             // the reporting guide document
    std::string_view resmi_gazete;       // the Official Gazette issue of the threshold change
    std::string_view masak_online;       // the online reporting service
    std::string_view rehberler_sayfasi;  // the authority's page of sector reporting guides
    std::string_view kategori_kodlari;   // the published list of suspicion category codes
};
inline constexpr Adresler kAdresler{
    "https://masak.hmb.gov.tr",
    "https://www.resmigazete.gov.tr",
    "https://masak.hmb.gov.tr",
    "https://masak.hmb.gov.tr",
    "https://masak.hmb.gov.tr",
};

inline constexpr std::string_view kGenelEsikKodu = "TEDBIRLER_5_1_B_GENEL_ESIK";
inline constexpr std::string_view kYakinEsikOrani = "YAPILANDIRMA_YAKIN_ESIK_ORANI_YUZDE";
inline constexpr std::string_view kMinIslemAdedi = "YAPILANDIRMA_MIN_ISLEM_ADEDI";
inline constexpr std::string_view kYuksekSiddetAdedi = "YAPILANDIRMA_YUKSEK_SIDDET_ADEDI";
inline constexpr std::string_view kPencereGun = "YAPILANDIRMA_PENCERE_GUN";
inline constexpr std::string_view kIcKuralBelgesi = "TOLVA iç kural (mevzuat değildir)";

RehberAtfi rehber();
// A source in the guide: its title, address and version with the given article.
KuralKaynagi rehber_kaynagi(std::string_view madde, KaynakDurumu durum);
// A default of this program: empty address and version.
KuralKaynagi ic_kural(std::string_view madde);

// The tables with all their rows.
KuralTablolari varsayilan();

}  // namespace tablolar
}  // namespace tolva::masak

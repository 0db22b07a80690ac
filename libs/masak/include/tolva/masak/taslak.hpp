#pragma once
// The suspicious-transaction report draft: a listing for typing the report into the authority's
// online service by hand, marked "TASLAK - gonderilmedi" in every form. It is never the
// authority's XML file and is never sent anywhere.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/ortak/sonuc.hpp"
#include "tolva/masak/girdi.hpp"
#include "tolva/masak/kurallar.hpp"
#include "tolva/masak/tablolar.hpp"

namespace tolva::masak {

inline constexpr std::string_view kTaslakDurumu = "TASLAK - gonderilmedi";

// Errors of the check. The last two belong to writing a draft file, which the check never does.
struct MasakHatasi {
    enum class Tur : std::uint8_t { SecilenIndeksYok, Serilestirilemedi, CiktiDiziniYok, DosyaYazilamadi };
    Tur tur;
    std::string ayrinti;  // the position, the writer's message, the folder or the cause
    friend bool operator==(const MasakHatasi&, const MasakHatasi&) = default;
};
// "seçilen işlem indeksi kayıt listesinde yok: 5", "taslak serileştirilemedi: ...", ...
std::string hata_metni(const MasakHatasi& h);

struct YukumluBilgisi {
    std::string ad_unvan;
    std::string kimlik_no;
    std::optional<std::string> temsilci_ad_soyad;
    std::optional<std::string> temsilci_kimlik_no;
};

struct BildirimBilgisi {
    std::optional<std::string> yukumlu_referans_no;
    BildirimKategorisi kategori = BildirimKategorisi::Yeni;
    std::optional<std::string> onceki_referans_no;
    std::optional<BildirimTuru> tur;
    std::optional<BildirimAciliyeti> aciliyet;
};

struct GercekKisi {
    std::optional<std::string> islem_ile_baglantisi, ad_soyad, tckn_vkn, uyruk, anne_adi, baba_adi, adres,
        dogum_tarihi, dogum_yeri, telefon, eposta, is_meslek, ek_bilgi;
};

struct TuzelKisi {
    std::optional<std::string> islem_ile_baglantisi, kurulus_nevi, unvan, vkn, sicil_no, kuruldugu_ulke,
        kuruldugu_yer, kurulus_tarihi, adres, faaliyet_konusu, telefon, eposta, ek_bilgi;
};

// The selected transactions of one currency.
struct SupheliIslemOzeti {
    std::string islem_cesidi;  // "Tek İşlem" or "Çoklu İşlem"
    std::optional<std::string> islem_durumu;
    std::string baslangic_tarihi;  // empty when no date reads
    std::string bitis_tarihi;
    std::string para_birimi;
    std::uint64_t islem_sayisi = 0;
    Kurus tutar_kurus = 0;
    std::optional<Kurus> tutar_tp_kurus;  // only for "TRY"
    std::optional<std::string> islem_yeri;
    std::vector<std::uint64_t> islem_indeksleri;
};

struct SibTaslagi {
    std::string durum;
    RehberAtfi rehber;
    std::string xml_semasi_durumu;
    std::string karar_sorumlulugu;
    YukumluBilgisi a_yukumlu;
    BildirimBilgisi b_bildirim;
    std::vector<GercekKisi> c_gercek_kisiler;
    std::vector<TuzelKisi> d_tuzel_kisiler;
    std::vector<SupheliIslemOzeti> e_islemler;
    std::vector<std::string> f_suphe_kategorileri;
    std::string g_aciklama;
    std::vector<std::string> bulgu_ozeti;
    std::vector<std::string> eksikler;  // missing or doubtful items, in section order
    std::vector<std::string> kontrol_listesi;
};

namespace taslak {

// The trimmed text, or none when it is blank.
std::optional<std::string> dolu_metin(std::string_view metin);
// The text, or "(girilmedi)" when absent; a present empty text stays empty.
std::string girilmedi_yaz(const std::optional<std::string>& metin);

// Builds the draft from an accepted body, the chosen kind and urgency and the sorted findings.
// Fails with SecilenIndeksYok on the first selected position outside `islemler`.
Sonuc<SibTaslagi, MasakHatasi> taslak_olustur(const KontrolGirdisi& girdi, std::optional<BildirimTuru> tur,
                                              std::optional<BildirimAciliyeti> aciliyet,
                                              const std::vector<MasakBulgusu>& bulgular);

// The markdown text. Cannot fail.
std::string markdown_yaz(const SibTaslagi& t);
// The status line, the draft as one JSON object indented by two spaces in declared key order,
// and a line feed. Fails with Serilestirilemedi when the JSON writer does.
Sonuc<std::string, MasakHatasi> json_yaz(const SibTaslagi& t);

}  // namespace taslak
}  // namespace tolva::masak

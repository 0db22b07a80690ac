#pragma once
// The sections of the compliance report: their fixed texts, the order of their findings, and
// their JSON form with the report's counts.
#include <string>
#include <string_view>
#include <vector>

#include "tolva/kontrol/kontrol.hpp"
#include "tolva/ortak/json.hpp"

namespace tolva::kontrol::rapor {

struct RaporBolumu {
    std::string alan;
    std::string baslik;
    std::string durum;   // "kontrol_edildi" or "girdi_yok"
    std::string kaynak;  // "govde", "kayitli", "ajan", "takvim" or "yok"
    std::string aciklama;
    std::vector<KontrolBulgusu> bulgular;
    json::Json ek;  // null when the section has no extra figures
};

// Heavier severity first, then `kural_id`, then `mesaj`, both by bytes.
bool bulgu_sirasi(const KontrolBulgusu& a, const KontrolBulgusu& b);

// A checked section; its findings are sorted (stable) by bulgu_sirasi.
RaporBolumu bolum_olustur(std::string_view alan, std::string_view baslik, std::string_view kaynak,
                          std::string aciklama, std::vector<KontrolBulgusu> bulgular, json::Json ek);
// A section with nothing to check: "girdi_yok", kaynak "yok", no findings, ek null.
RaporBolumu girdi_yok_bolumu(std::string_view alan, std::string_view baslik, std::string_view aciklama);

// {kanit: [{alan, deger}...], kural_id, mesaj, siddet, siddet_etiketi}.
json::Json bulgu_json(const KontrolBulgusu& b);
// {aciklama, alan, baslik, bulgu_sayisi, bulgular, durum, ek, kaynak}.
json::Json bolum_json(const RaporBolumu& b);
// {toplam, one count per severity key, en_agir (key of the heaviest, or null)}.
json::Json ozet_json(const std::vector<RaporBolumu>& bolumler);

}  // namespace tolva::kontrol::rapor

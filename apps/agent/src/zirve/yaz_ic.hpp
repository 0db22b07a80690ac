#pragma once
// Small pieces the gates and the writer share; not for other callers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/baglanti.hpp"
#include "tolva/ortak/sonuc.hpp"
#include "zirve/degerler.hpp"
#include "zirve/yaz.hpp"

namespace tolva::zirve_yaz::ic {

struct PlanTarihi {
    std::string metin;  // "YYYY-AA-GG", padded
    std::string donem;  // "YYYY-AA"
};
// A calendar date "YYYY-AA-GG" (trimmed; parts need not be padded); none otherwise.
std::optional<PlanTarihi> tarih_coz(std::string_view metin);
// The document id of a journal key: up to its first "#", trimmed.
std::string belge_kimligi(std::string_view anahtar);
// Whether the store holds the document table; the store's text on failure.
Sonuc<bool, std::string> belge_tablosu_var(db::Baglanti& b);
// The request's lines as the read-back comparison sees them.
std::vector<PlanlananSatir> planlanan_satirlar(const YazimIstegi& istek);

}  // namespace tolva::zirve_yaz::ic

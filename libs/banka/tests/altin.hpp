/*
 * Renders reader results as plain text that tests compare byte for byte with stored golden files.
 * Each `dok` overload writes its own heading fields, then hands the record to `hareketleri_yaz`
 * for totals and movements, so a format change there alters the golden text of both.
 */
#pragma once
// The golden-file form of the readers' records and the fixture reader of the tests.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tolva/banka/ekstre.hpp"

namespace tolva::banka::test {

// Binary mode keeps line endings and non-UTF-8 bytes as stored. A file that cannot be opened
// yields an empty string, not an error.
inline std::string dosya(const std::string& ad) {
    std::ifstream f(std::string(TOLVA_TEST_VERI) + "/" + ad, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void hareketleri_yaz(std::ostream& s, const HareketListesi& l) {
    s << "giris_toplami: " << l.giris_toplami << "\ncikis_toplami: " << l.cikis_toplami << "\natlanan: " << l.atlanan
      << " (tarih " << l.atlanan_tarih << ", tutar " << l.atlanan_tutar << ")\n";
    // Written only when nonzero, so other golden files carry no such line.
    if (l.bekleyen) s << "bekleyen: " << l.bekleyen << "\n";
    for (const auto& h : l.hareketler)
        s << "hareket: " << h.tarih << " | " << (h.giris ? "giris" : "cikis") << " | " << h.kurus << " | " << h.aciklama
          << "\n";
}

// "yok" means no balance; an undated one of 12500 reads "tarihsiz 12500".
inline std::string bakiye_metni(const std::optional<Bakiye>& b) {
    if (!b) return "yok";
    return b->tarih.value_or("tarihsiz") + " " + std::to_string(b->kurus);
}

// One field a line in declaration order.
inline std::string dok(const Ekstre& e) {
    std::ostringstream s;
    s << "ekstre\n";
    for (const auto& h : e.hesap_nolari) s << "hesap_no: " << h << "\n";
    s << "para_birimi: " << e.para_birimi << "\n";
    hareketleri_yaz(s, e);
    return s.str();
}

// Summaries are numbered from 1, and an empty list adds nothing.
inline std::string dok(const std::vector<EkstreOzeti>& liste) {
    std::ostringstream s;
    for (std::size_t i = 0; i < liste.size(); ++i) {
        const auto& o = liste[i];
        s << "\nozet " << i + 1 << "\nhesap_no: " << o.hesap_no << "\ndonem: "
          << (o.donem ? o.donem->baslangic + " " + o.donem->bitis : "yok") << "\nacilis: " << bakiye_metni(o.acilis)
          << "\nkapanis: " << bakiye_metni(o.kapanis) << "\n";
        hareketleri_yaz(s, o);
    }
    return s.str();
}

}  // namespace tolva::banka::test

/*
 * Runs the purchase rules' store statements: setting a line's currency, deleting rule-written
 * lines and listing full-day holidays. The writes return SQLite's error text, while the holiday
 * read reports no error.
 */
#include "db/alis_kurali.hpp"

#include <utility>

namespace tolva::db {

DbSonuc satir_dovizi_yaz(Baglanti& b, std::string_view belge_id, std::int64_t sira, std::int64_t doviz_kodu,
                         domain::Kurus doviz_kurus) {
    auto k = b.hazirla("update belge_satir set doviz_kodu = ?3, doviz_kurus = ?4 where belge_id = ?1 and sira = ?2");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id).bagla(2, sira).bagla(3, doviz_kodu).bagla(4, doviz_kurus);
    return k->calistir();
}

DbSonuc kurallu_satirlari_sil(Baglanti& b, std::string_view belge_id) {
    // LIKE on a NULL `kural` yields NULL, not true, so lines without a rule id survive the delete.
    auto k = b.hazirla(
        "delete from belge_satir where belge_id = ?1 "
        "and (kural like 'K-025%' or kural like 'K-021%' or kural like 'K-043%')");
    if (!k) return hata(std::move(k).hata());
    k->bagla(1, belge_id);
    return k->calistir();
}

std::vector<domain::Tarih> tam_gun_tatilleri(Baglanti& b) {
    std::vector<domain::Tarih> tatiller;
    auto k = b.hazirla("select tarih from resmi_tatil where tur = 'tam' order by tarih");
    if (!k) return tatiller;
    auto okundu = k->her_satir<std::string>([&](const std::string& metin) {
        if (auto t = domain::fis_yapisi::tarih_ayristir(metin)) tatiller.push_back(*t);
    });
    // A read that fails midway drops the dates already gathered, so callers never get a partial
    // list.
    if (!okundu) return {};
    return tatiller;
}

}  // namespace tolva::db

/*
 * Picks the documents to export and marks them afterwards, both through the belge_tutar row: the
 * stamp written by yazim_tarihi_yaz is what the selection tests when it is asked for new documents
 * alone.
 */
#include "db/disa_aktarim.hpp"

namespace tolva::db {

Sonuc<std::vector<std::string>, std::string> disa_aktarilacak_belgeler(Baglanti& b, std::string_view durum,
                                                                       const std::optional<std::string>& firma,
                                                                       bool yalniz_yeni) {
    // The inner join leaves out a document without an amounts row. A null ?2 switches the firm
    // filter off and ?3 = 0 switches the mark filter off.
    auto komut = b.hazirla(
        "select b.id from belge b join belge_tutar t on t.belge_id = b.id where b.durum = ?1 and "
        "t.toplam_kurus > 0 and (?2 is null or b.firma = ?2) and (?3 = 0 or t.yazim_tarihi = '') "
        "order by b.olusturma, b.id");
    if (!komut) return hata(std::move(komut).hata());
    komut->bagla(1, durum).bagla(2, firma).bagla(3, yalniz_yeni ? 1 : 0);
    std::vector<std::string> idler;
    auto okundu = komut->satirlar([&] {
        idler.push_back(komut->metin(0));
    });
    if (!okundu) return hata(std::move(okundu).hata());
    return idler;
}

DbSonuc yazim_tarihi_yaz(Baglanti& b, std::string_view belge_id, std::string_view zaman) {
    auto komut = b.hazirla("update belge_tutar set yazim_tarihi = ?2 where belge_id = ?1");
    if (!komut) return hata(std::move(komut).hata());
    komut->bagla(1, belge_id).bagla(2, zaman);
    return komut->calistir();
}

}  // namespace tolva::db

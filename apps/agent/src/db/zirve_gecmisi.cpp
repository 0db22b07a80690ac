/*
 * Swaps one firm's ledger-learned accounts as a unit: each early return leaves `islem` without its
 * `bitir`, so nothing done so far is kept.
 */
#include "db/zirve_gecmisi.hpp"

#include "db/db.hpp"
#include "db/hesap.hpp"

namespace tolva::db {

DbSonuc zirve_gecmisini_degistir(Baglanti& b, std::string_view firma, const std::vector<TedarikciHesabi>& hesaplar) {
    auto islem = Islem::baslat(b);
    if (!islem) return hata(std::move(islem).hata());
    auto sil = b.hazirla("delete from tedarikci_gecmis where kaynak = 'zirve' and firma = ?1");
    if (!sil) return hata(std::move(sil).hata());
    if (auto s = sil->bagla(1, firma).calistir(); !s) return s;
    for (const auto& h : hesaplar) {
        if (auto s = hesap_gosterimi_yaz(b, h.hesap); !s) return s;
        // The firm's old rows are already gone, so a conflict here comes from a pair repeated
        // within `hesaplar`: counts 3 and 4 for one vkn and code end as 7.
        auto ekle = b.hazirla(
            "insert into tedarikci_gecmis (firma, vkn, hesap, adet, kaynak) values (?1, ?2, ?3, ?4, 'zirve') "
            "on conflict(firma, vkn, hesap, kaynak) do update set adet = tedarikci_gecmis.adet + excluded.adet");
        if (!ekle) return hata(std::move(ekle).hata());
        if (auto s = ekle->bagla(1, firma).bagla(2, h.vkn).bagla(3, h.hesap.kod).bagla(4, h.adet).calistir(); !s)
            return s;
    }
    return islem->bitir();
}

}  // namespace tolva::db

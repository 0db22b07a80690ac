#pragma once
// The rule families behind alis_kurallarini_uygula and what they share.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/belge.hpp"
#include "db/db.hpp"
#include "muhasebe/alis_kurallari.hpp"

namespace tolva::belge_isle::ic {

// The currency family; runs when the currency is foreign and there is no other tax.
AlisKuralSonucu doviz_kurali(db::Baglanti& b, std::string_view belge_id, const belge::FaturaBilgisi& f,
                             std::string_view ozet);
// The withholding family (stopaj >= 1) and the other-tax family.
AlisKuralSonucu stopaj_kurali(db::Baglanti& b, std::string_view belge_id, const belge::FaturaBilgisi& f,
                              std::string_view ozet);
AlisKuralSonucu diger_vergi_kurali(db::Baglanti& b, std::string_view belge_id, const belge::FaturaBilgisi& f,
                                   std::string_view ozet);

// Refusal verdict as a result.
inline AlisKuralSonucu reddet(std::string_view ozet, std::string_view mesaj) {
    return AlisKuralSonucu::Karar(kural_hatasi_metni(ozet, mesaj));
}

// Runs `yaz` inside one "begin immediate" transaction (or inside the caller's, when one is
// open), so that a failing statement undoes the statements before it.
template <class Yaz>
db::DbSonuc tek_islemde(db::Baglanti& b, Yaz&& yaz) {
    if (b.islem_icinde()) {
        // Inside the caller's transaction a savepoint undoes just this run's writes.
        if (auto s = b.calistir("savepoint alis_kurallari"); !s) return s;
        db::DbSonuc r = yaz();
        if (!r) {
            (void)b.calistir("rollback to alis_kurallari");
            (void)b.calistir("release alis_kurallari");
            return r;
        }
        return b.calistir("release alis_kurallari");
    }
    auto islem = db::Islem::baslat(b);
    if (!islem) return hata(std::move(islem).hata());
    if (db::DbSonuc r = yaz(); !r) return r;  // the destructor rolls back
    return islem->bitir();
}

}  // namespace tolva::belge_isle::ic

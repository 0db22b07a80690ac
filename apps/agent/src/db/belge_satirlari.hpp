#pragma once
// Store steps shared by the tables that hold rows of one document.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "db/baglanti.hpp"

namespace tolva::db {

// Runs a statement whose only parameter ?1 is the document id.
DbSonuc belge_icin_calistir(Baglanti& b, const char* sql, std::string_view belge_id);

// Replaces the document's rows: `silme` (?1 the document id) drops the old ones, then `ekleme`
// runs once for each of the `adet` rows, bound by `bagla(komut, sira)` with sira from 0.
template <class F>
DbSonuc belge_satirlarini_yenile(Baglanti& b, const char* silme, const char* ekleme, std::string_view belge_id,
                                 std::size_t adet, F&& bagla) {
    if (auto r = belge_icin_calistir(b, silme, belge_id); !r) return r;
    auto k = b.hazirla(ekleme);
    if (!k) return hata(std::move(k).hata());
    for (std::size_t i = 0; i < adet; ++i) {
        k->sifirla();
        bagla(*k, static_cast<std::int64_t>(i));
        if (auto r = k->calistir(); !r) return r;
    }
    return Tamam{};
}

}  // namespace tolva::db

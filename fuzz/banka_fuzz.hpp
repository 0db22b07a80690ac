#pragma once
// What every statement reader guarantees, checked on each fuzz input.
#include <cstdlib>
#include <vector>

#include "tolva/banka/ekstre.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::banka::fuzz {

inline void denetle(bool kosul) {
    if (!kosul) std::abort();
}

// Movements above zero, totals that add up, dates in "YYYY-MM-DD" form for statement files,
// texts valid UTF-8, and the skip counts of a statement file summing up.
inline void liste_denetle(const HareketListesi& l, bool dosya) {
    Kurus giris = 0, cikis = 0;
    for (const auto& h : l.hareketler) {
        denetle(h.kurus > 0);
        denetle(unicode::gecerli_utf8(h.aciklama) && unicode::gecerli_utf8(h.tarih));
        if (dosya) {
            denetle(h.tarih.size() == 10 && h.tarih[4] == '-' && h.tarih[7] == '-');
            denetle(!__builtin_add_overflow(h.giris ? giris : cikis, h.kurus, h.giris ? &giris : &cikis));
        }
    }
    if (dosya) {
        denetle(giris == l.giris_toplami && cikis == l.cikis_toplami);
        denetle(l.atlanan == l.atlanan_tarih + l.atlanan_tutar);
    }
}

// A file's movements are exactly those of its statements, in order, and each names the
// account of its own statement.
inline void bolunme_denetle(const Ekstre& e, const std::vector<EkstreOzeti>& ozetler) {
    std::vector<EkstreHareketi> hepsi;
    denetle(e.kaynaklar.size() == e.hareketler.size());
    for (const auto& o : ozetler) {
        liste_denetle(o, true);
        for (std::size_t i = 0; i < o.hareketler.size(); ++i)
            denetle(hepsi.size() + i >= e.kaynaklar.size() ||
                    unicode::kirp(e.kaynaklar[hepsi.size() + i].hesap_no) == unicode::kirp(o.hesap_no));
        hepsi.insert(hepsi.end(), o.hareketler.begin(), o.hareketler.end());
    }
    denetle(hepsi == e.hareketler);
}

}  // namespace tolva::banka::fuzz

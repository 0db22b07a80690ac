#pragma once
// A handler's way into a shared value: the value under its lock, or the 500 "kilit" reply when
// an earlier holder poisoned it.
//
//   auto b = kilit_al(*durum.db);
//   if (!b) return std::move(b).hata();
//   db::ayar_oku(**b, "klasor");
#include <utility>

#include "cerceve/http.hpp"
#include "cerceve/kilit.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {

template <class T>
Sonuc<typename Kilitli<T>::Tutucu, Yanit> kilit_al(Kilitli<T>& k) {
    auto t = k.kilitle();
    if (!t) return hata(ic_hata_yaniti("kilit"));
    return std::move(*t);
}

}  // namespace tolva::ajan

#pragma once
// Takes the value of a Sonuc into `hedef`, or returns its error from the enclosing function.
#include <utility>

#define TOLVA_KONTROL_AL(hedef, ifade)              \
    do {                                            \
        auto _s = (ifade);                          \
        if (!_s) return hata(std::move(_s).hata()); \
        hedef = std::move(_s).deger();              \
    } while (false)

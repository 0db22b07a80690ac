#include "db/sayim.hpp"

#include <tuple>

#include <fmt/format.h>

#include "db/db.hpp"

namespace tolva::db {

Sonuc<Sayimlar, std::string> sayimlar(Baglanti& b) {
    // Kept current by triggers (db/ac.cpp), so no table is scanned; one statement reads all four
    // from the same committed state.
    auto k = b.hazirla(
        "select coalesce((select sayi from sayim where ad = 'belge'), 0), "
        "coalesce((select sayi from sayim where ad = 'durum:Zirve''ye yazıldı'), 0), "
        "coalesce((select sayi from sayim where ad = 'durum:Kontrol gerekli'), 0), "
        "coalesce((select sayi from sayim where ad = 'kalem'), 0)");
    if (!k) return hata(std::move(k).hata());
    auto adim = k->adim();
    if (!adim) return hata(std::move(adim).hata());
    auto satir = *adim ? k->satir<std::int64_t, std::int64_t, std::int64_t, std::int64_t>() : std::nullopt;
    if (!satir) return hata(std::string("sayım okunamadı"));
    Sayimlar s;
    std::tie(s.belge, s.yazildi, s.kontrol, s.kalem) = *satir;
    return s;
}

Sonuc<std::vector<GunlukSatiri>, std::string> gunluk_son_kayitlar(Baglanti& b, std::int64_t sinir) {
    auto komut = b.hazirla("select zaman, tur, mesaj from gunluk order by id desc limit ?1");
    if (!komut) return hata(std::move(komut).hata());
    komut->bagla(1, sinir);
    std::vector<GunlukSatiri> satirlar;
    for (;;) {
        auto satir = komut->adim();
        if (!satir) return hata(std::move(satir).hata());
        if (!*satir) break;
        for (int k = 0; k < 3; ++k)
            if (!komut->metin_mi(k)) return hata(fmt::format("gunluk satırının {}. kolonu metin değil", k + 1));
        satirlar.push_back({komut->metin(0), komut->metin(1), komut->metin(2)});
    }
    return satirlar;
}

}  // namespace tolva::db

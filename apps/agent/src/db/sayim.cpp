#include "db/sayim.hpp"

#include <fmt/format.h>

#include "db/db.hpp"

namespace tolva::db {

Sonuc<Sayimlar, std::string> sayimlar(Baglanti& b) {
    Sayimlar s;
    // Kept current by triggers (db/ac.cpp), so no table is scanned.
    const std::pair<std::int64_t*, const char*> sorgular[] = {
        {&s.belge, "select coalesce((select sayi from sayim where ad = 'belge'), 0)"},
        {&s.yazildi, "select coalesce((select sayi from sayim where ad = 'durum:Zirve''ye yazıldı'), 0)"},
        {&s.kontrol, "select coalesce((select sayi from sayim where ad = 'durum:Kontrol gerekli'), 0)"},
        {&s.kalem, "select coalesce((select sayi from sayim where ad = 'kalem'), 0)"},
    };
    for (const auto& [alan, sql] : sorgular) {
        auto sayi = tek_sayi_sorgula(b, sql);
        if (!sayi) return hata(std::move(sayi).hata());
        *alan = *sayi;
    }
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

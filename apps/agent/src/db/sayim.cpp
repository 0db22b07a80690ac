#include "db/sayim.hpp"

#include <fmt/format.h>

#include "db/db.hpp"

namespace tolva::db {

Sonuc<Sayimlar, std::string> sayimlar(Baglanti& b) {
    Sayimlar s;
    const std::pair<std::int64_t*, const char*> sorgular[] = {
        {&s.belge, "select count(*) from belge"},
        {&s.yazildi, "select count(*) from belge where durum = 'Zirve''ye yazıldı'"},
        {&s.kontrol, "select count(*) from belge where durum = 'Kontrol gerekli'"},
        {&s.kalem, "select count(*) from kalem"},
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

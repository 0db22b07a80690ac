/*
 * Turns the ledger query's text rows into typed supplier and account pairs. The query passes the
 * read-only guard, runs on the caller's connection, and its first result set goes row by row
 * through the filters, where an unusable row is skipped without failing the read.
 */
#include "zirve/ogrenme.hpp"

#include <charconv>

#include "muhasebe/kutuphane.hpp"
#include "zirve/degerler.hpp"
#include "zirve/kapi.hpp"

namespace tolva::zirve {
namespace {

std::int64_t adet_oku(const std::string& metin) {
    std::int64_t n = 0;
    const char* son = metin.data() + metin.size();
    // The whole text must be the number: "12" gives 12, while "12a", "" and an overflowing value
    // give 0, which the caller drops.
    auto [p, h] = std::from_chars(metin.data(), son, n);
    return h == std::errc() && p == son ? n : 0;
}

bool gider_veya_stok(const domain::HesapKodu& kod) {
    const std::string ana = domain::hesap::ana_hesap(kod);
    return ana.starts_with("7") || ana.starts_with("15");
}

}  // namespace

YevmiyeGecmisi gecmisi_ayikla(const std::vector<SqlSatiri>& satirlar) {
    using zirve_yaz::mssql::metin_sutunu_oku;
    YevmiyeGecmisi g;
    for (const auto& s : satirlar) {
        const std::string vkn = metin_sutunu_oku(s, 0), hesap = metin_sutunu_oku(s, 1);
        if (vkn.empty() || hesap.empty()) continue;
        // Counted before the checks below, so `okunan` minus the size of `hesaplar` is the number
        // of rows they dropped.
        ++g.okunan;
        auto normal = ajan::vkn_normalle(vkn);
        if (!normal) continue;
        auto kod = domain::hesap::kod_ayristir(hesap);
        if (!kod || !gider_veya_stok(*kod)) continue;
        const std::int64_t adet = adet_oku(metin_sutunu_oku(s, 2));
        if (adet <= 0) continue;
        g.hesaplar.push_back({std::move(*normal), std::move(kod).deger(), adet});
    }
    return g;
}

Sonuc<YevmiyeGecmisi, std::string> yevmiye_gecmisini_oku(SqlBaglantisi& b) {
    auto sql = salt_okuma_kapisi(kGecmisSorgusu);
    if (!sql) return hata(std::move(sql).hata());
    auto y = b.toplu(*sql);
    if (!y) return hata(std::move(y).hata().mesaj);
    return gecmisi_ayikla(y->ilk().satirlar);
}

}  // namespace tolva::zirve

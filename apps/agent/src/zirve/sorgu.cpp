/*
 * Runs a console statement inside a transaction that is rolled back afterwards, and turns the
 * result into plain text cells. It also splits a typed table name and looks up that table's
 * columns. Accepting the statement is the caller's duty: salt_okunur_calistir does not check it.
 */
#include "zirve/sorgu.hpp"

#include <fmt/format.h>

namespace tolva::zirve {
namespace {

// The lock time-out is in milliseconds: a statement blocked by another session fails after 5
// seconds instead of using up the 60 second limit.
constexpr std::string_view kBasla = "SET LOCK_TIMEOUT 5000; BEGIN TRANSACTION";
// The test avoids an error when no transaction is open, for example because kBasla failed.
constexpr std::string_view kGeriAl = "IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION";
constexpr std::string_view kKolonlar =
    "select column_name, data_type, cast(is_nullable as varchar(3)) from information_schema.columns where "
    "table_schema = @P1 and table_name = @P2 order by ordinal_position";

std::string hucre(const SqlDeger& d) { return !d.bos && d.tur == SqlTuru::Metin ? d.metin : std::string(); }

std::string hucre(const SqlSatiri& s, std::size_t i) { return i < s.size() ? hucre(s[i]) : std::string(); }

std::string sorgu_hatasi(const SqlHatasi& h) {
    return h.zaman_asimi ? fmt::format("sorgu {} saniyede bitmedi", kSorguSuresi.count()) : h.mesaj;
}

}  // namespace

Sonuc<SorguTablosu, std::string> salt_okunur_calistir(SqlBaglantisi& b, std::string_view sql) {
    b.komut_suresi(kSorguSuresi);
    // The lambda gathers both failure paths into one value, so that the rollback below runs before
    // any return.
    auto sonuc = [&]() -> Sonuc<SqlSonucu, SqlHatasi> {
        if (auto basla = b.toplu(kBasla); !basla) return hata(std::move(basla).hata());
        return b.ilk_satirlar(sql, kSorguSatirSiniri);
    }();
    // Its own failure is not reported: the connection is dropped right after, which ends the
    // transaction on the server as well.
    (void)b.toplu(kGeriAl);
    if (!sonuc) return hata(sorgu_hatasi(sonuc.hata()));

    SorguTablosu t;
    // The position keeps columns of the same name apart: two columns "ad" become "0:ad" and
    // "1:ad".
    if (!sonuc->satirlar.empty())
        for (std::size_t i = 0; i < sonuc->kolonlar.size(); ++i) t.basliklar.push_back(fmt::format("{}:{}", i, sonuc->kolonlar[i]));
    for (const auto& satir : sonuc->satirlar) {
        std::vector<std::string> hucreler;
        hucreler.reserve(satir.size());
        for (const auto& d : satir) hucreler.push_back(hucre(d));
        t.satirlar.push_back(std::move(hucreler));
    }
    return t;
}

TabloAdi tablo_adi_coz(std::string_view metin) {
    const std::size_t nokta = metin.find('.');
    if (nokta == std::string_view::npos) return {"dbo", std::string(metin)};
    // "a.b.c" gives schema "a" and table "b.c".
    return {std::string(metin.substr(0, nokta)), std::string(metin.substr(nokta + 1))};
}

Sonuc<std::vector<KolonBilgisi>, std::string> kolonlari_oku(SqlBaglantisi& b, const TabloAdi& tablo) {
    auto y = b.sorgu(kKolonlar, {SqlDeger::metin_(tablo.sema), SqlDeger::metin_(tablo.tablo)});
    if (!y) return hata(std::move(y).hata().mesaj);
    std::vector<KolonBilgisi> kolonlar;
    for (const auto& s : y->ilk().satirlar) kolonlar.push_back({hucre(s, 0), hucre(s, 1), hucre(s, 2)});
    return kolonlar;
}

}  // namespace tolva::zirve

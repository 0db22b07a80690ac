#pragma once
// Which expense and inventory accounts each supplier has been posted to in Zirve: the
// ledger's journal lines grouped by tax number and account, read through the read-only guard
// and sorted into rows for tedarikci_gecmis. Blocks on the connection: run it on the
// blocking pool.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cerceve/sql.hpp"
#include "db/zirve_gecmisi.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::zirve {

// At most 50000 groups, the most frequent first: tax number, account code, line count, all text.
inline constexpr std::string_view kGecmisSorgusu =
    "select top 50000 rtrim(cast(Vergino as varchar(20))), rtrim(cast(Gmkod as varchar(30))), cast(count(*) as "
    "varchar(12)) from dbo.yevmiye where isnull(cast(Vergino as varchar(20)), '') <> '' and (Gmkod like '7%' or "
    "Gmkod like '15%') group by Vergino, Gmkod order by count(*) desc";

struct YevmiyeGecmisi {
    std::int64_t okunan = 0;  // rows whose tax number and account texts were both non-empty
    std::vector<db::TedarikciHesabi> hesaplar;  // the usable ones, in the server's order
};

// The rows of the query sorted: tax number and account trimmed (NULL is empty) and the count
// read as a 64-bit integer (NULL or unreadable is 0). A row with both texts counts in
// `okunan`; it becomes a `hesaplar` entry only with a tax number of 10 or 11 digits, a valid
// account code whose main account begins with "7" or "15", and a count above 0.
YevmiyeGecmisi gecmisi_ayikla(const std::vector<SqlSatiri>& satirlar);

// Passes the query through the guard, runs it and sorts its rows; the guard's refusal or the
// client's text on failure.
Sonuc<YevmiyeGecmisi, std::string> yevmiye_gecmisini_oku(SqlBaglantisi& b);

}  // namespace tolva::zirve

#pragma once
// The exchange-rate table (kur_cetveli): buying rates that the office types in from the
// console, one per date and currency. The agent never fetches or estimates a rate itself; the
// foreign-currency purchase rule reads this table when an invoice carries no rate of its own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cerceve/http.hpp"
#include "db/baglanti.hpp"
#include "tolva/domain/doviz.hpp"
#include "tolva/domain/fis_yapisi.hpp"
#include "tolva/ortak/sonuc.hpp"

namespace tolva::ajan {
struct AjanDurumu;
}

namespace tolva::kur_cetveli {

// One stored row.
struct KurSatiri {
    std::string tarih;        // "YYYY-AA-GG"
    std::string para_birimi;  // currency code text
    domain::Kur alis_mikro = 0;
    std::string kaynak;       // where the rate was taken from, as typed
    friend bool operator==(const KurSatiri&, const KurSatiri&) = default;
};

// The rate with six decimals: 38500000 is "38.500000", 1 is "0.000001".
std::string kur_yazi(domain::Kur kur);

// The source text of an invoice booked at a rate of this table: "kur cetvelinden {code}
// {GG.AA.YYYY} {rate}". Its summary ends with that text and " · onay gerekir".
std::string tablo_kaynagi(std::string_view kod, const domain::Tarih& gun, domain::Kur kur);

// A person's check of such a booking (a db::KurOnayiSorgusu): none unless the summary ends with
// tablo_kaynagi(...) and " · onay gerekir"; else "{source} · kaynak: {the row's kaynak}", or
// the refusal when the table no longer holds that rate for that day (the document is then
// read again). Reads only.
std::optional<Sonuc<std::string, std::string>> kur_onayi(db::Baglanti& b, std::string_view belge_id);

// Every row ordered by date, then currency. Never fails: a row of unexpected types is skipped,
// a failing step ends the list, a statement that cannot start gives an empty list.
std::vector<KurSatiri> cetveli_oku(db::Baglanti& b);

// {"kurlar": [{"alis_kuru", "kaynak", "para_birimi", "tarih"}, ...]} in the order of `cetveli_oku`.
nlohmann::json cetvel_json(db::Baglanti& b);

// GET /api/kur-cetveli: the table under the shared store lock.
ajan::Yanit cetvel_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);

// PUT /api/kur-cetveli, body {"kurlar": [{tarih, para_birimi, alis_kuru, kaynak?}], "sil":
// [{tarih, para_birimi}]}: local callers only (integration guard). Every entry of `kurlar` is
// checked before anything is written (400 with the first entry's Turkish message); then the
// rates are upserted and the `sil` keys deleted, all in one transaction, and the table is
// answered as GET does. A store failure answers 400 with its text and changes nothing.
ajan::Yanit cetvel_guncelle_ucu(ajan::AjanDurumu& durum, const ajan::Istek& istek);

}  // namespace tolva::kur_cetveli

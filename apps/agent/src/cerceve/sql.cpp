/*
 * Builds the typed values exchanged with SQL Server and formats server messages. Each non-null
 * factory sets the type, clears `bos` and fills the one field that type uses; the other fields
 * keep their defaults, so the defaulted == compares equal values as equal.
 */
#include "cerceve/sql.hpp"

#include <fmt/format.h>

namespace tolva::zirve {

SqlDeger SqlDeger::null(SqlTuru tur) {
    SqlDeger d;
    d.tur = tur;
    d.bos = true;
    return d;
}

SqlDeger SqlDeger::metin_(std::string m) {
    SqlDeger d;
    d.tur = SqlTuru::Metin;
    d.bos = false;
    d.metin = std::move(m);
    return d;
}

SqlDeger SqlDeger::tamsayi(SqlTuru tur, std::int64_t v) {
    SqlDeger d;
    d.tur = tur;
    d.bos = false;
    d.tam = v;
    return d;
}

SqlDeger SqlDeger::float64(double v) {
    SqlDeger d;
    d.tur = SqlTuru::Float;
    d.bos = false;
    d.kesirli = v;
    return d;
}

SqlDeger SqlDeger::float32(float v) {
    SqlDeger d;
    d.tur = SqlTuru::Real;
    d.bos = false;
    // Widening is exact, but 0.1f becomes about 0.100000001, not the double 0.1.
    d.kesirli = static_cast<double>(v);
    return d;
}

SqlDeger SqlDeger::ondalik_(__int128 mantis, std::uint8_t olcek) {
    SqlDeger d;
    d.tur = SqlTuru::Ondalik;
    d.bos = false;
    // Mantissa 12345 with scale 2 stands for 123.45.
    d.ondalik = Ondalik{mantis, olcek};
    return d;
}

SqlDeger SqlDeger::tarih(std::string yyyy_aa_gg) {
    SqlDeger d;
    d.tur = SqlTuru::Tarih;
    d.bos = false;
    d.metin = std::move(yyyy_aa_gg);
    return d;
}

const SqlSonucu& SqlYaniti::ilk() const {
    // Static, so the returned reference stays valid when there are no result sets.
    static const SqlSonucu bos;
    return sonuclar.empty() ? bos : sonuclar.front();
}

std::string SunucuMesaji::metin() const {
    return fmt::format("'{}' sunucu {}, yordam {}, satır {} (kod: {}, durum: {}, sınıf: {})", mesaj,
                       sunucu.empty() ? "-" : sunucu, yordam.empty() ? "-" : yordam, satir, kod,
                       durum, sinif);
}

}  // namespace tolva::zirve

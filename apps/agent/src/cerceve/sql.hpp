#pragma once
// The one SQL Server connection interface of the Zirve paths. Two implementations stand behind
// it: FreeTDS (zirve/freetds.hpp), the real client, and the in-memory stand-in of the tests
// (tests/ortak/zirve_benzeri.hpp). Every call blocks: callers run it on the blocking pool.
// A connection serves one caller at a time and is closed when its owner drops it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolva/ortak/sonuc.hpp"

namespace tolva::zirve {

// Type of a column value as the client delivers it. NULL keeps its column's type, so a reader
// that asks for a decimal tells a NULL decimal from a NULL integer.
enum class SqlTuru : std::uint8_t {
    TinyInt,   // unsigned 8-bit
    SmallInt,  // 16-bit
    Int,       // 32-bit
    BigInt,    // 64-bit
    Real,      // single precision
    Float,     // double precision
    Ondalik,   // decimal / numeric: mantissa and scale
    Metin,     // char, varchar, nchar, nvarchar, text, ntext (UTF-8)
    Bit,
    Tarih,     // date: "YYYY-MM-DD"
    TarihSaat, // datetime family, as text "YYYY-MM-DD hh:mm:ss.fff"
    Guid,      // uniqueidentifier, hyphenated text
    Bayt,      // binary family
    Para,      // money / smallmoney: kept apart so the amount readers refuse them
};

// A decimal as the client delivers it: the value is mantissa × 10^(−olcek).
struct Ondalik {
    __int128 mantis = 0;
    std::uint8_t olcek = 0;
    friend bool operator==(const Ondalik&, const Ondalik&) = default;
};

// One value: of a result column, or a statement parameter. `bos` is SQL NULL.
struct SqlDeger {
    SqlTuru tur = SqlTuru::Metin;
    bool bos = true;
    std::int64_t tam = 0;       // TinyInt, SmallInt, Int, BigInt, Bit
    double kesirli = 0;         // Real (widened), Float, Para
    Ondalik ondalik;            // Ondalik
    std::string metin;          // Metin, Tarih, TarihSaat, Guid, Bayt (raw bytes)

    static SqlDeger null(SqlTuru tur);
    static SqlDeger metin_(std::string m);
    static SqlDeger tamsayi(SqlTuru tur, std::int64_t v);  // TinyInt..BigInt, Bit
    static SqlDeger int32(std::int32_t v) { return tamsayi(SqlTuru::Int, v); }
    static SqlDeger int64(std::int64_t v) { return tamsayi(SqlTuru::BigInt, v); }
    static SqlDeger float64(double v);
    static SqlDeger float32(float v);
    static SqlDeger ondalik_(__int128 mantis, std::uint8_t olcek);
    static SqlDeger tarih(std::string yyyy_aa_gg);
    friend bool operator==(const SqlDeger&, const SqlDeger&) = default;
};

using SqlSatiri = std::vector<SqlDeger>;

// One result set: column names in order and its rows.
struct SqlSonucu {
    std::vector<std::string> kolonlar;
    std::vector<SqlSatiri> satirlar;
};

// What one request gave: every result set in order and the rows its statements reported as
// affected (summed; -1 when no statement reported a count).
struct SqlYaniti {
    std::vector<SqlSonucu> sonuclar;
    std::int64_t etkilenen = -1;
    // The first result set, or an empty one.
    const SqlSonucu& ilk() const;
};

// A failed request: the client's text, the server's own message fields included when the
// server answered with an error.
struct SqlHatasi {
    std::string mesaj;
    bool sunucu = false;      // an error message of the server
    bool zaman_asimi = false; // the command time-out passed
    friend bool operator==(const SqlHatasi&, const SqlHatasi&) = default;
};

// A message of the server as the client reports it; `metin()` gives the one-line form used in
// error texts.
struct SunucuMesaji {
    std::string mesaj;
    std::string sunucu;
    std::string yordam;
    std::int32_t satir = 0;
    std::int32_t kod = 0;
    std::int32_t durum = 0;
    std::int32_t sinif = 0;
    std::string metin() const;
};

class SqlBaglantisi {
public:
    virtual ~SqlBaglantisi() = default;
    // A plain batch without parameters.
    virtual Sonuc<SqlYaniti, SqlHatasi> toplu(std::string_view sql) = 0;
    // One parameterised request; the parameters are @P1, @P2, ... in order.
    virtual Sonuc<SqlYaniti, SqlHatasi> sorgu(std::string_view sql,
                                              const std::vector<SqlDeger>& parametreler) = 0;
    // A plain batch without parameters whose first result set is read up to `en_cok` rows;
    // the rest of it and of the batch is cancelled, so no unbounded result is held.
    virtual Sonuc<SqlSonucu, SqlHatasi> ilk_satirlar(std::string_view sql, std::size_t en_cok) = 0;
    // Time limit of each later request; 0 means none (the default).
    virtual void komut_suresi(std::chrono::seconds sure) = 0;
};

// The ENCRYPTION byte of the TDS pre-login, with the values of the published protocol.
enum class Sifreleme : std::uint8_t {
    Kapali = 0,          // ENCRYPT_OFF: only the login is encrypted
    Acik = 1,            // ENCRYPT_ON
    Desteklenmiyor = 2,  // ENCRYPT_NOT_SUP: nothing encrypted
    Zorunlu = 3,         // ENCRYPT_REQ
};

// Everything one connection attempt needs; texts as stored (not trimmed).
struct BaglantiIstegi {
    std::string sunucu;  // host name or address
    std::uint16_t port = 1433;
    std::optional<std::string> veritabani;  // none: the login's default database
    std::string kullanici;
    std::string parola;
    Sifreleme seviye = Sifreleme::Zorunlu;
    std::chrono::steady_clock::time_point son_an;  // the whole attempt ends by then
};

// Why an attempt failed; `mesaj` is the Turkish text shown to the user unchanged.
struct BaglantiHatasi {
    enum class Tur : std::uint8_t {
        Girdi,          // an empty field or a refused character, before any network activity
        Ag,             // name lookup or TCP
        ElSikisma,      // pre-login or TLS handshake (the server refusing encryption included)
        Sertifika,      // the server's certificate did not pass validation
        Sunucu,         // the server answered the login with an error message
        ZamanAsimi,     // the deadline passed
    };
    Tur tur = Tur::Ag;
    std::string mesaj;
    bool sunucu_hatasi() const { return tur == Tur::Sunucu; }
    friend bool operator==(const BaglantiHatasi&, const BaglantiHatasi&) = default;
};

// Opens connections. Held once in the agent's shared state; safe to call from many threads.
class SqlFabrikasi {
public:
    virtual ~SqlFabrikasi() = default;
    virtual Sonuc<std::unique_ptr<SqlBaglantisi>, BaglantiHatasi> baglan(const BaglantiIstegi& istek) = 0;
};

}  // namespace tolva::zirve

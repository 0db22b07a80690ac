/*
 * Opens SQL Server connections through FreeTDS's db-lib and turns its rows and errors into the
 * program's own SQL types. `hazirla` must succeed first: it writes the configuration and installs
 * the process-wide handlers. `baglan` then refreshes the trust bundle, finds or adds a
 * configuration section under the state's lock, and logs in on a detached thread while the caller
 * waits until its deadline. The handlers gather errors in a Toplayici, found through a
 * thread-local pointer during login and through the DBPROCESS user data later; each statement
 * empties it before running.
 */
#include "zirve/freetds.hpp"

#include <netdb.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <sybfront.h>  // after the C++ headers: it defines macros with common names
#include <sybdb.h>

#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::zirve::freetds {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSistemKokleri = "/etc/ssl/certs/ca-certificates.crt";

// Everything FreeTDS reports for one connection: while it connects (through the thread's
// pointer, since the DBPROCESS does not exist for us yet) and afterwards (through its user data).
struct Toplayici {
    std::vector<SunucuMesaji> sunucu;  // server messages of severity above 10
    std::vector<int> kodlar;           // db-lib error numbers in order
    std::string ilk_hata;              // the first db-lib error text
    std::string isletim;               // the first operating-system text
    bool zaman_asimi = false;
    void temizle() { *this = Toplayici{}; }
};

// The handlers are process-wide while several logins may run at once, so each connecting thread
// points to its own collector. It is set only around the login in `baglan_is`.
thread_local Toplayici* tl_toplayici = nullptr;

Toplayici* toplayici_bul(DBPROCESS* p) {
    // During login db-lib can pass a DBPROCESS that has no user data yet; the thread's pointer
    // then takes over.
    if (p)
        if (auto* t = reinterpret_cast<Toplayici*>(dbgetuserdata(p))) return t;
    return tl_toplayici;
}

// Each error number is recorded, but only the first text of each kind is kept. `siniflandir` and
// `hata_al` read them after the db-lib call has returned.
int hata_isleyici(DBPROCESS* p, int, int dberr, int oserr, char* dberrstr, char* oserrstr) {
    if (Toplayici* t = toplayici_bul(p)) {
        t->kodlar.push_back(dberr);
        if (t->ilk_hata.empty() && dberrstr) t->ilk_hata = dberrstr;
        if (t->isletim.empty() && oserr != 0 && oserrstr) t->isletim = oserrstr;
        if (dberr == SYBETIME) t->zaman_asimi = true;
    }
    // INT_CANCEL makes the db-lib call in progress return FAIL, also after a timeout, so the
    // calling method can report the error itself.
    return INT_CANCEL;
}

int mesaj_isleyici(DBPROCESS* p, DBINT no, int durum, int sinif, char* metin, char* sunucu, char* yordam, int satir) {
    // Must stay ahead of the recording: one entry in `sunucu` makes the whole statement count as
    // failed.
    if (sinif <= 10) return 0;  // information (database changed, language set)
    if (Toplayici* t = toplayici_bul(p))
        t->sunucu.push_back(SunucuMesaji{metin ? metin : "", sunucu ? sunucu : "", yordam ? yordam : "", satir, no,
                                         durum, sinif});
    return 0;
}

// These characters have a meaning in the FreeTDS configuration, and a line break could start a new
// entry. Refusing control characters also keeps \x1f, the separator of the section keys, out of
// host names.
bool yasak_karakter(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = unicode::sonraki(s, i);
        if (unicode::kontrol_mu(c) || c == '[' || c == ']' || c == '=' || c == ';' || c == '#') return true;
    }
    return false;
}

// Writes the file owner-only under a temporary name and renames it into place, so that a
// FreeTDS reading it in another thread sees the old or the new content, never half of it.
Sonuc<void, std::string> dosya_yaz(const fs::path& yol, const std::string& icerik) {
    // The temporary file sits beside its target, so the rename stays within one file system and
    // replaces the old file in one step.
    const fs::path gecici = yol.string() + ".yeni";
    {
        std::ofstream f(gecici, std::ios::binary | std::ios::trunc);
        if (!f) return hata(fmt::format("{} yazılamadı", gecici.string()));
        f << icerik;
        // The flush brings write errors to light before the rename; the end of the block closes
        // the file.
        if (!f.flush()) return hata(fmt::format("{} yazılamadı", gecici.string()));
    }
    ::chmod(gecici.c_str(), 0600);
    std::error_code ec;
    fs::rename(gecici, yol, ec);
    if (ec) return hata(fmt::format("{} yazılamadı: {}", yol.string(), ec.message()));
    return Tamam{};
}

// State shared by the whole process; `hazirla` and `baglan` hold `m` while they touch it. Sections
// are kept for the life of the process, and the configuration file is written from them in full
// each time.
struct Durum {
    std::mutex m;
    bool hazir = false;
    fs::path klasor, ayar_dosyasi, guven_dosyasi;
    std::map<std::string, std::string> bolumler;  // "host\x1fport\x1flevel" → section name
    // The outer optional is empty until a bundle has been written; the inner one is empty when
    // that bundle was built without the variable.
    std::optional<std::optional<std::string>> son_sertifika;  // the variable the bundle was built for
    std::string ayar_metni() const {
        std::string s = fmt::format(
            "[global]\n\ttds version = 7.4\n\tclient charset = UTF-8\n\tca file = {}\n"
            "\tcheck certificate hostname = yes\n",
            guven_dosyasi.string());
        for (const auto& [anahtar, ad] : bolumler) {
            std::vector<std::string> p;
            std::stringstream ss(anahtar);
            // `bolum` builds each key from exactly three parts, which is what makes p[0] to p[2]
            // valid. An empty host still yields its own empty part.
            for (std::string x; std::getline(ss, x, '\x1f');) p.push_back(x);
            s += fmt::format("[{}]\n\thost = {}\n\tport = {}\n\tencryption = {}\n", ad, p[0], p[1], p[2]);
        }
        return s;
    }
};

Durum& durum() {
    static Durum d;
    return d;
}

// The bundle for the current TOLVA_ZIRVE_SERTIFIKA, rebuilt when the variable changed; the
// error text when the named certificate cannot be read. Under the state's lock.
Sonuc<void, std::string> guven_listesi(Durum& d) {
    auto degisken = ortam::oku("TOLVA_ZIRVE_SERTIFIKA");
    // An empty variable counts as unset, so switching between the two does not rebuild the bundle.
    if (degisken && degisken->empty()) degisken.reset();
    // The path is compared, not the content of the file: a certificate replaced under the same
    // path is not read again while the variable stays the same.
    if (d.son_sertifika && *d.son_sertifika == degisken) return Tamam{};
    std::string paket;
    {
        // If the system bundle cannot be opened, `paket` stays empty and the named certificate
        // alone makes up the list.
        std::ifstream f(kSistemKokleri, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        paket = ss.str();
    }
    if (degisken) {
        std::ifstream f(*degisken, std::ios::binary);
        if (!f) return hata(fmt::format("sertifika dosyası okunamadı ({})", *degisken));
        std::stringstream ss;
        ss << f.rdbuf();
        std::string icerik = ss.str();
        // Without a PEM marker the content is taken as one DER certificate and rewritten as PEM,
        // the form of the rest of the bundle.
        if (icerik.find("-----BEGIN") == std::string::npos) {
            // `d2i_X509` advances the pointer it is given, so it gets a separate one.
            const auto* p = reinterpret_cast<const unsigned char*>(icerik.data());
            X509* x = d2i_X509(nullptr, &p, static_cast<long>(icerik.size()));
            if (!x) return hata(fmt::format("sertifika dosyası okunamadı ({})", *degisken));
            BIO* bio = BIO_new(BIO_s_mem());
            PEM_write_bio_X509(bio, x);
            char* veri = nullptr;
            const long n = BIO_get_mem_data(bio, &veri);
            // `veri` points into the BIO's own memory, so the bytes are copied before the BIO is
            // freed.
            icerik.assign(veri, static_cast<std::size_t>(n));
            BIO_free(bio);
            X509_free(x);
        }
        // Without this line break the last END marker and the next BEGIN marker would share a
        // line.
        if (!paket.empty() && paket.back() != '\n') paket.push_back('\n');
        paket += icerik;
    }
    if (auto y = dosya_yaz(d.guven_dosyasi, paket); !y) return y;
    // Remembered only after the write succeeded, so a failed attempt is repeated at the next
    // connection.
    d.son_sertifika = degisken;
    return Tamam{};
}

// The section that carries host, port and level; the configuration is rewritten when it is new.
Sonuc<std::string, std::string> bolum(Durum& d, const std::string& host, std::uint16_t port, const char* seviye) {
    // The level belongs to the key: one host used with and without encryption gets two sections.
    const std::string anahtar = fmt::format("{}\x1f{}\x1f{}", host, port, seviye);
    if (auto it = d.bolumler.find(anahtar); it != d.bolumler.end()) return it->second;
    // With two sections present the next is "tolva_3". Names stay unique because the only entry
    // ever removed is the one just added.
    const std::string ad = fmt::format("tolva_{}", d.bolumler.size() + 1);
    d.bolumler.emplace(anahtar, ad);
    // The entry has to be in the map before the write, since `ayar_metni` prints the map; a failed
    // write takes it out again so that the next call retries.
    if (auto y = dosya_yaz(d.ayar_dosyasi, d.ayar_metni()); !y) {
        d.bolumler.erase(anahtar);
        return hata(y.hata());
    }
    return ad;
}

// The level as FreeTDS carries it. FreeTDS's "request" answers a server that says
// ENCRYPT_NOT_SUP with the login in the clear, so level 0 (login encrypted) is "require": the
// whole connection is encrypted, the certificate checked, and a server without encryption ends
// the attempt before the login. Level 3 is "require" too; level 2 is "off" (ENCRYPT_NOT_SUP).
const char* freetds_seviyesi(Sifreleme s) { return s == Sifreleme::Desteklenmiyor ? "off" : "require"; }

// Copies one cell out of db-lib's row buffer, which the next `dbnextrow` may overwrite. Columns
// count from 1. A NULL keeps the type of its column, so readers can still check the type.
SqlDeger deger_oku(DBPROCESS* p, int kolon) {
    const int tur = dbcoltype(p, kolon);
    BYTE* veri = dbdata(p, kolon);
    const DBINT uzunluk = dbdatlen(p, kolon);
    const bool bos = veri == nullptr;
    auto metne = [&](int kaynak) {
        char tampon[256];
        // One byte of the buffer is left unused. The length comes from the return value, and a
        // negative one, a failed conversion, gives an empty text.
        const DBINT n = dbconvert(p, kaynak, veri, uzunluk, SYBCHAR, reinterpret_cast<BYTE*>(tampon), sizeof tampon - 1);
        return n < 0 ? std::string() : std::string(tampon, static_cast<std::size_t>(n));
    };
    auto tam = [&](SqlTuru t, std::int64_t v) { return bos ? SqlDeger::null(t) : SqlDeger::tamsayi(t, v); };
    switch (tur) {
        case SYBINT1: return tam(SqlTuru::TinyInt, bos ? 0 : *reinterpret_cast<DBTINYINT*>(veri));
        case SYBINT2: return tam(SqlTuru::SmallInt, bos ? 0 : *reinterpret_cast<DBSMALLINT*>(veri));
        case SYBINT4: return tam(SqlTuru::Int, bos ? 0 : *reinterpret_cast<DBINT*>(veri));
        case SYBINT8: return tam(SqlTuru::BigInt, bos ? 0 : *reinterpret_cast<DBBIGINT*>(veri));
        case SYBBIT:
        case SYBBITN: return tam(SqlTuru::Bit, bos ? 0 : *reinterpret_cast<DBBIT*>(veri));
        case SYBFLT8: return bos ? SqlDeger::null(SqlTuru::Float) : SqlDeger::float64(*reinterpret_cast<DBFLT8*>(veri));
        case SYBREAL: return bos ? SqlDeger::null(SqlTuru::Real) : SqlDeger::float32(*reinterpret_cast<DBREAL*>(veri));
        case SYBDECIMAL:
        // Decimals go through their text to stay exact: "-12.50" collects mantissa 1250 and scale
        // 2, then becomes −1250. Trailing zeros count in the scale. SQL Server's limit of 38
        // digits fits in 128 bits.
        case SYBNUMERIC: {
            if (bos) return SqlDeger::null(SqlTuru::Ondalik);
            const std::string m = metne(tur);
            __int128 mantis = 0;
            std::uint8_t olcek = 0;
            bool nokta = false;
            for (char c : m) {
                if (c == '.') nokta = true;
                if (c < '0' || c > '9') continue;
                mantis = mantis * 10 + (c - '0');
                if (nokta) ++olcek;
            }
            if (m.find('-') != std::string::npos) mantis = -mantis;
            return SqlDeger::ondalik_(mantis, olcek);
        }
        case SYBMONEY:
        // Money is read as a double and tagged Para, a type that the amount readers
        // `tutar_sutunu_oku` and `toplam_sutunu_oku` do not accept.
        case SYBMONEY4: {
            SqlDeger d = SqlDeger::null(SqlTuru::Para);
            if (!bos) {
                DBFLT8 f = 0;
                dbconvert(p, tur, veri, uzunluk, SYBFLT8, reinterpret_cast<BYTE*>(&f), sizeof f);
                d.bos = false;
                d.kesirli = f;
            }
            return d;
        }
        case SYBCHAR:
        case SYBVARCHAR:
        case SYBTEXT:
        case SYBNVARCHAR:
        case SYBNTEXT: {
            SqlDeger d = SqlDeger::null(SqlTuru::Metin);
            // The data has no terminating zero, so the byte length from db-lib sets the end. The
            // configured client charset makes these bytes UTF-8.
            if (!bos) d = SqlDeger::metin_(std::string(reinterpret_cast<const char*>(veri), static_cast<std::size_t>(uzunluk)));
            return d;
        }
        case SYBBINARY:
        case SYBVARBINARY:
        case SYBIMAGE: {
            SqlDeger d = SqlDeger::null(SqlTuru::Bayt);
            if (!bos) {
                d.bos = false;
                // Raw bytes share the `metin` field with text; only the Bayt tag tells them apart.
                d.metin.assign(reinterpret_cast<const char*>(veri), static_cast<std::size_t>(uzunluk));
            }
            return d;
        }
        default: {
            // A type not listed anywhere above keeps the Bayt tag, yet its `metin` holds converted
            // text rather than raw bytes.
            SqlTuru t = SqlTuru::Bayt;
            if (tur == SYBDATETIME || tur == SYBDATETIME4 || tur == SYBMSDATETIME2) t = SqlTuru::TarihSaat;
            if (tur == SYBMSDATE) t = SqlTuru::Tarih;
            if (tur == 36) t = SqlTuru::Guid;  // uniqueidentifier; db-lib names no constant for it
            SqlDeger d = SqlDeger::null(t);
            if (!bos) {
                d.bos = false;
                d.metin = metne(tur);
            }
            return d;
        }
    }
}

// Owns the DBPROCESS and its collector. db-lib keeps a raw pointer to the collector, which lives
// on the heap so that its address stays the same when ownership moves here from the login attempt.
class FreeTdsBaglantisi final : public SqlBaglantisi {
public:
    FreeTdsBaglantisi(DBPROCESS* p, std::unique_ptr<Toplayici> t) : p_(p), t_(std::move(t)) {
        dbsetuserdata(p_, reinterpret_cast<BYTE*>(t_.get()));
    }
    // The body runs before the members are destroyed, so a handler called during `dbclose` still
    // finds the collector.
    ~FreeTdsBaglantisi() override { dbclose(p_); }

    Sonuc<SqlYaniti, SqlHatasi> toplu(std::string_view sql) override {
        // Messages left from an earlier statement would make this one count as failed.
        t_->temizle();
        const std::string metin(sql);
        if (dbcmd(p_, metin.c_str()) == FAIL || dbsqlexec(p_) == FAIL) return hata(hata_al());
        return sonuclari_oku();
    }

    Sonuc<SqlYaniti, SqlHatasi> sorgu(std::string_view sql, const std::vector<SqlDeger>& parametreler) override {
        t_->temizle();
        // sp_executesql carries the statement and each value as RPC parameters; nothing of a
        // value enters the statement text.
        std::string bildirim;
        for (std::size_t i = 0; i < parametreler.size(); ++i) {
            if (i) bildirim += ", ";
            // Two values, an Int and a text, give "@P1 int, @P2 nvarchar(max)". The numbers must
            // match the names in `adlar`.
            bildirim += fmt::format("@P{} {}", i + 1, sql_turu(parametreler[i]));
        }
        const std::string metin(sql);
        std::vector<std::string> adlar;
        for (std::size_t i = 0; i < parametreler.size(); ++i) adlar.push_back(fmt::format("@P{}", i + 1));
        bool ok = dbrpcinit(p_, "sp_executesql", 0) != FAIL;
        ok = ok && dbrpcparam(p_, nullptr, 0, SYBNVARCHAR, -1, static_cast<DBINT>(metin.size()),
                              reinterpret_cast<BYTE*>(const_cast<char*>(metin.data()))) != FAIL;
        // Without values `sp_executesql` takes the statement alone, so no declaration is sent.
        if (!parametreler.empty())
            ok = ok && dbrpcparam(p_, nullptr, 0, SYBNVARCHAR, -1, static_cast<DBINT>(bildirim.size()),
                                  reinterpret_cast<BYTE*>(bildirim.data())) != FAIL;
        // db-lib keeps pointers to the parameter values until the call is sent. Both lists get
        // their full size here so that no later growth moves an element already handed over.
        std::vector<std::int64_t> tamlar(parametreler.size());
        std::vector<double> kesirliler(parametreler.size());
        for (std::size_t i = 0; ok && i < parametreler.size(); ++i) {
            const SqlDeger& d = parametreler[i];
            char* ad = adlar[i].data();
            if (d.bos) {
                // A NULL goes out as an nvarchar without data; its SQL type comes from the
                // declaration.
                ok = dbrpcparam(p_, ad, 0, SYBNVARCHAR, -1, 0, nullptr) != FAIL;
            } else if (d.tur == SqlTuru::Int || d.tur == SqlTuru::BigInt || d.tur == SqlTuru::SmallInt ||
                       d.tur == SqlTuru::TinyInt || d.tur == SqlTuru::Bit) {
                // Every integer type, bit included, is sent as 64 bits, and the server converts it
                // to the declared type.
                tamlar[i] = d.tam;
                ok = dbrpcparam(p_, ad, 0, SYBINT8, -1, -1, reinterpret_cast<BYTE*>(&tamlar[i])) != FAIL;
            } else if (d.tur == SqlTuru::Float || d.tur == SqlTuru::Real) {
                kesirliler[i] = d.kesirli;
                ok = dbrpcparam(p_, ad, 0, SYBFLT8, -1, -1, reinterpret_cast<BYTE*>(&kesirliler[i])) != FAIL;
            } else {
                // The remaining types travel as the text in `metin`; for a Tarih value the
                // declaration says date, so the server converts it.
                ok = dbrpcparam(p_, ad, 0, SYBNVARCHAR, -1, static_cast<DBINT>(d.metin.size()),
                                reinterpret_cast<BYTE*>(const_cast<char*>(d.metin.data()))) != FAIL;
            }
        }
        // `dbrpcsend` only sends the call; `dbsqlok` waits for the server's answer and has to come
        // before the first `dbresults`.
        if (!ok || dbrpcsend(p_) == FAIL || dbsqlok(p_) == FAIL) return hata(hata_al());
        return sonuclari_oku();
    }

    // Returns at most `en_cok` rows of the first result that has columns. Statements before it
    // that return none are passed over, and later results are dropped.
    Sonuc<SqlSonucu, SqlHatasi> ilk_satirlar(std::string_view sql, std::size_t en_cok) override {
        t_->temizle();
        const std::string metin(sql);
        if (dbcmd(p_, metin.c_str()) == FAIL || dbsqlexec(p_) == FAIL) return hata(hata_al());
        SqlSonucu s;
        RETCODE rc;
        while ((rc = dbresults(p_)) != NO_MORE_RESULTS) {
            if (rc == FAIL) return hata(hata_al());
            const int n = dbnumcols(p_);
            if (n == 0) continue;
            for (int i = 1; i <= n; ++i) s.kolonlar.emplace_back(dbcolname(p_, i) ? dbcolname(p_, i) : "");
            RETCODE satir;
            // The limit is tested before the fetch, so no row beyond it is read. With `en_cok` 0
            // the column names still come back.
            while (s.satirlar.size() < en_cok && (satir = dbnextrow(p_)) != NO_MORE_ROWS) {
                if (satir == FAIL) return hata(hata_al());
                SqlSatiri r;
                for (int i = 1; i <= n; ++i) r.push_back(deger_oku(p_, i));
                s.satirlar.push_back(std::move(r));
            }
            break;
        }
        // The server stops sending the rest of the batch; nothing more of it is buffered.
        dbcancel(p_);
        // An error message from the server discards the rows already read.
        if (!t_->sunucu.empty()) return hata(hata_al());
        return s;
    }

    // Counts whole seconds. When the time runs out, `hata_isleyici` sees SYBETIME and sets the
    // flag that `hata_al` reports.
    void komut_suresi(std::chrono::seconds sure) override {
        const std::string s = std::to_string(sure.count());
        dbsetopt(p_, DBSETTIME, s.c_str(), 0);
    }

private:
    // The declared type for `sorgu`. It has to remain one the server can convert to from the form
    // in which `sorgu` sends the value: 64-bit integer, double or text.
    static std::string sql_turu(const SqlDeger& d) {
        switch (d.tur) {
            case SqlTuru::TinyInt:
            case SqlTuru::SmallInt:
            case SqlTuru::Int: return "int";
            case SqlTuru::BigInt: return "bigint";
            case SqlTuru::Bit: return "bit";
            case SqlTuru::Real:
            case SqlTuru::Float: return "float";
            case SqlTuru::Tarih: return "date";
            default: return "nvarchar(max)";
        }
    }

    SqlHatasi hata_al() const {
        const bool sure = t_->zaman_asimi;
        // A server message wins over db-lib's own text because it names the actual reason. The
        // first flag marks that origin; the timeout flag is passed on beside it.
        if (!t_->sunucu.empty()) return SqlHatasi{t_->sunucu.front().metin(), true, sure};
        if (sure) return SqlHatasi{"sorgu zaman aşımına uğradı", false, true};
        return SqlHatasi{t_->ilk_hata.empty() ? std::string("SQL isteği başarısız") : t_->ilk_hata, false};
    }

    // Reads every result to its end, because db-lib accepts no new command while results are
    // pending.
    Sonuc<SqlYaniti, SqlHatasi> sonuclari_oku() {
        SqlYaniti y;
        RETCODE rc;
        while ((rc = dbresults(p_)) != NO_MORE_RESULTS) {
            if (rc == FAIL) return hata(hata_al());
            const int n = dbnumcols(p_);
            if (n > 0) {
                SqlSonucu s;
                for (int i = 1; i <= n; ++i) s.kolonlar.emplace_back(dbcolname(p_, i) ? dbcolname(p_, i) : "");
                RETCODE satir;
                while ((satir = dbnextrow(p_)) != NO_MORE_ROWS) {
                    if (satir == FAIL) return hata(hata_al());
                    SqlSatiri r;
                    for (int i = 1; i <= n; ++i) r.push_back(deger_oku(p_, i));
                    s.satirlar.push_back(std::move(r));
                }
                y.sonuclar.push_back(std::move(s));
            }
            const DBINT sayi = dbcount(p_);
            // Only statements without columns add to the count. A negative total means none was
            // reported so far: counts of 3 and 2 give 5, not 4.
            if (sayi >= 0 && n == 0) y.etkilenen = (y.etkilenen < 0 ? 0 : y.etkilenen) + sayi;
        }
        // Checked once everything is read, since an error message can arrive without any db-lib
        // call returning FAIL. Results already collected are then dropped.
        if (!t_->sunucu.empty()) return hata(hata_al());
        return y;
    }

    DBPROCESS* p_;
    std::unique_ptr<Toplayici> t_;
};

// What the connecting thread hands back; shared with the waiter, which may have given up.
struct Girisim {
    // Guards `bitti`, `terk`, `p` and `hata`. The collector `t` belongs to the connecting thread
    // until `bitti` is set.
    std::mutex m;
    std::condition_variable cv;
    bool bitti = false;
    bool terk = false;  // the waiter left at the deadline: close whatever opens
    DBPROCESS* p = nullptr;
    std::unique_ptr<Toplayici> t = std::make_unique<Toplayici>();
    std::optional<BaglantiHatasi> hata;
};

class FreeTdsFabrikasi final : public SqlFabrikasi {
public:
    Sonuc<std::unique_ptr<SqlBaglantisi>, BaglantiHatasi> baglan(const BaglantiIstegi& istek) override {
        using T = BaglantiHatasi::Tur;
        const std::string port = std::to_string(istek.port);
        // Has to run before the host reaches `bolum`, which writes it into the configuration file.
        if (yasak_karakter(istek.sunucu) || yasak_karakter(port))
            return hata(BaglantiHatasi{T::Girdi, fmt::format("sunucuya ulaşılamadı ({}:{}): sunucu adında geçersiz karakter",
                                                             istek.sunucu, istek.port)});
        std::string ad;
        {
            Durum& d = durum();
            // The lock covers only the bundle and the section, and is released before the login,
            // so a slow server does not hold up other connections.
            std::lock_guard<std::mutex> l(d.m);
            if (!d.hazir) return hata(BaglantiHatasi{T::ElSikisma, "SQL bağlantısı kurulamadı: FreeTDS hazırlanmadı"});
            if (auto g = guven_listesi(d); !g)
                return hata(BaglantiHatasi{T::Sertifika, fmt::format("SQL bağlantısı kurulamadı: {}", g.hata())});
            auto b = bolum(d, istek.sunucu, istek.port, freetds_seviyesi(istek.seviye));
            if (!b) return hata(BaglantiHatasi{T::ElSikisma, fmt::format("SQL bağlantısı kurulamadı: {}", b.hata())});
            ad = std::move(b).deger();
        }
        auto g = std::make_shared<Girisim>();
        // A blocking login cannot be called off, so the thread is detached. It holds copies of the
        // request and the section name and a share of `g`, all of which must outlive this call if
        // the deadline passes.
        std::thread([g, istek, ad] { baglan_is(*g, istek, ad); }).detach();
        std::unique_lock<std::mutex> l(g->m);
        // The predicate covers false wake-ups and a thread that finished before the wait began.
        if (!g->cv.wait_until(l, istek.son_an, [&] { return g->bitti; })) {
            // Set under the same lock as `bitti`, so exactly one side ends up responsible for
            // closing the connection.
            g->terk = true;
            return hata(BaglantiHatasi{T::ZamanAsimi, "bağlantı zaman aşımına uğradı"});
        }
        if (g->hata) return hata(*g->hata);
        // From here the connection object owns both the DBPROCESS and the collector, and its
        // constructor registers the collector as user data.
        return std::unique_ptr<SqlBaglantisi>(std::make_unique<FreeTdsBaglantisi>(g->p, std::move(g->t)));
    }

private:
    static void baglan_is(Girisim& g, const BaglantiIstegi& istek, const std::string& bolum_adi) {
        using T = BaglantiHatasi::Tur;
        std::optional<BaglantiHatasi> h;
        DBPROCESS* p = nullptr;
        const std::string port = std::to_string(istek.port);
        // Our own lookup first: its text names the reason, which FreeTDS's does not.
        addrinfo ipucu{};
        ipucu.ai_socktype = SOCK_STREAM;
        addrinfo* adresler = nullptr;
        // The addresses are only a test and are freed at once; `dbopen` looks the host up again.
        if (int r = ::getaddrinfo(istek.sunucu.c_str(), port.c_str(), &ipucu, &adresler); r != 0) {
            h = BaglantiHatasi{T::Ag, fmt::format("sunucuya ulaşılamadı ({}:{}): {}", istek.sunucu, istek.port,
                                                  ::gai_strerror(r))};
        } else {
            ::freeaddrinfo(adresler);
            Toplayici& t = *g.t;
            tl_toplayici = &t;
            LOGINREC* giris = dblogin();
            DBSETLUSER(giris, istek.kullanici.c_str());
            DBSETLPWD(giris, istek.parola.c_str());
            if (istek.veritabani) DBSETLDBNAME(giris, istek.veritabani->c_str());
            dbsetlversion(giris, DBVERSION_74);
            // The server argument is the section name; FreeTDS takes host, port and encryption
            // from that section of the configuration.
            p = dbopen(giris, bolum_adi.c_str());
            dbloginfree(giris);
            // The pointer must not outlast the collector, which moves on to the connection or goes
            // away with the attempt.
            tl_toplayici = nullptr;
            if (!p) h = siniflandir(t, istek, bolum_adi);
        }
        std::lock_guard<std::mutex> l(g.m);
        // The caller has gone, so nobody else would close a connection that opened late.
        if (g.terk) {
            if (p) dbclose(p);
            return;
        }
        g.p = p;
        g.hata = std::move(h);
        g.bitti = true;
        g.cv.notify_all();
    }

    // The failure as the user sees it. db-lib reports a refused socket as SYBECONN with the
    // system's text; a handshake or certificate failure as a failed connection without one.
    static BaglantiHatasi siniflandir(const Toplayici& t, const BaglantiIstegi& istek, const std::string& bolum_adi) {
        using T = BaglantiHatasi::Tur;
        // db-lib names the server by our section; the user knows it by host and port.
        std::string ilk = t.ilk_hata;
        // Cuts from the section name to the end: "Adaptive Server connection failed (tolva_1)"
        // loses its last part.
        if (auto i = ilk.find(" (" + bolum_adi + ")"); i != std::string::npos) ilk.erase(i);
        // The order matters: a server message, such as a refused login, is the most exact reason
        // and comes before the timeout and the network codes that may be recorded with it.
        if (!t.sunucu.empty()) return {T::Sunucu, fmt::format("SQL bağlantısı kurulamadı: {}", t.sunucu.front().metin())};
        if (t.zaman_asimi) return {T::ZamanAsimi, "bağlantı zaman aşımına uğradı"};
        // The whole list is searched because SYBECONN need not be the first error reported.
        for (int k : t.kodlar)
            if (k == SYBECONN)
                return {T::Ag, fmt::format("sunucuya ulaşılamadı ({}:{}): {}", istek.sunucu, istek.port,
                                           t.isletim.empty() ? ilk : t.isletim)};
        // A certificate that fails validation and any other handshake failure reach db-lib as
        // one "connection failed"; both end here (the read connection retries neither unless
        // clear text is switched on).
        return {T::ElSikisma, fmt::format("SQL bağlantısı kurulamadı: {} ({}:{})", ilk.empty() ? "bağlantı kurulamadı" : ilk,
                                          istek.sunucu, istek.port)};
    }
};

}  // namespace

// May be called repeatedly; after a success further calls return at once. After a failure `hazir`
// is still false, so `baglan` refuses to connect and the next call starts over.
Sonuc<void, std::string> hazirla(const fs::path& klasor) {
    Durum& d = durum();
    std::lock_guard<std::mutex> l(d.m);
    if (d.hazir) return Tamam{};
    // The folder becomes part of the "ca file" entry, so its path is held to the same characters
    // as a host name.
    if (yasak_karakter(klasor.string())) return hata(fmt::format("FreeTDS klasörü geçersiz: {}", klasor.string()));
    std::error_code ec;
    fs::create_directories(klasor, ec);
    if (ec) return hata(fmt::format("{} oluşturulamadı: {}", klasor.string(), ec.message()));
    ::chmod(klasor.c_str(), 0700);
    d.klasor = klasor;
    d.ayar_dosyasi = klasor / "freetds.conf";
    // Both paths must be set before `ayar_metni` runs, as it prints the bundle's path. The bundle
    // itself is first written by `baglan`.
    d.guven_dosyasi = klasor / "guven.pem";
    if (auto y = dosya_yaz(d.ayar_dosyasi, d.ayar_metni()); !y) return y;
    ::setenv("FREETDSCONF", d.ayar_dosyasi.c_str(), 1);
    if (dbinit() == FAIL) return hata(std::string("FreeTDS başlatılamadı"));
    dberrhandle(hata_isleyici);
    dbmsghandle(mesaj_isleyici);
    // db-lib's own limit of 15 seconds on a login, apart from the caller's deadline; it also
    // applies to a login whose caller has already left.
    dbsetlogintime(15);
    // Set last, so that `baglan` cannot run on a partial setup.
    d.hazir = true;
    return Tamam{};
}

// The factory has no fields of its own; every instance works on the one state from `durum`.
std::shared_ptr<SqlFabrikasi> fabrika() { return std::make_shared<FreeTdsFabrikasi>(); }

}  // namespace tolva::zirve::freetds

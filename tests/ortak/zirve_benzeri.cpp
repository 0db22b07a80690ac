/*
 * Answers SQL from in-memory tables, so that code written against the SQL interface can run in a
 * test without a server. Each connection hands its statement to one shared store, which compares
 * the text with the constants below and runs a hand-written equivalent over the row vectors; a
 * constant and the sender's text must therefore agree to the last space. One mutex guards the
 * store and is held for the whole statement, being given up only while a connection waits for the
 * numbering lock. There is a single rollback snapshot for all connections, so the connection layer
 * decides whose transaction may take, restore or drop it before the statement reaches the tables.
 */
#include "ortak/zirve_benzeri.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tolva/ortak/unicode.hpp"

namespace tolva::test {
namespace {

using zirve::SqlDeger;
using zirve::SqlHatasi;
using zirve::SqlSatiri;
using zirve::SqlSonucu;
using zirve::SqlTuru;
using zirve::SqlYaniti;

// The fixed statements, as the Zirve paths send them.
const std::string kSurum = "select @@version as v";
const std::string kVeritabanlari = "select name from sys.databases where database_id > 4 order by name";
const std::string kTablolar =
    "select table_schema, table_name, (select count(*) from information_schema.columns c where c.table_schema = "
    "t.table_schema and c.table_name = t.table_name) as kolon from information_schema.tables t where table_type = "
    "'BASE TABLE' order by table_name";
// Only the column side goes through REPLACE, so both parameters must arrive without spaces: a
// stored 'ABC 12' is found by 'ABC12', not by 'ABC 12'. An empty @P2 switches the tax number
// condition off.
const std::string kMukerrer =
    "SELECT DISTINCT LTRIM(RTRIM(CAST(y.Fisno AS varchar(20)))) FROM dbo.yevmiye y WHERE "
    "REPLACE(ISNULL(y.Evrakno, ''), ' ', '') = @P1 AND (@P2 = '' OR EXISTS (SELECT 1 FROM dbo.yevmiye v "
    "WHERE v.Fisno = y.Fisno AND REPLACE(ISNULL(v.Evrakno, ''), ' ', '') = @P1 AND "
    "REPLACE(ISNULL(v.Vergino, ''), ' ', '') = @P2) OR NOT EXISTS (SELECT 1 FROM dbo.yevmiye w WHERE w.Fisno = "
    "y.Fisno AND REPLACE(ISNULL(w.Vergino, ''), ' ', '') <> ''))";
const std::string kEttn = "SELECT COUNT(*) FROM ExpressAktarim.Fatura WHERE Ettn = @P1 AND Muhasebelestirildi = 1";
const std::string kSatirlar =
    "SELECT Refno2, Gmkod, Borclu, Alacakli FROM dbo.yevmiye WHERE LTRIM(RTRIM(CAST(Fisno AS varchar(20)))) = "
    "@P1 ORDER BY Refno2";
const std::string kBaslik = "SELECT Btop, Atop FROM dbo.fisbil WHERE LTRIM(RTRIM(CAST(Fisno AS varchar(20)))) = @P1";
const std::string kDbAdi = "SELECT DB_NAME()";
const std::string kTabloVar = "SELECT CAST(CASE WHEN OBJECT_ID(@P1, 'U') IS NULL THEN 0 ELSE 1 END AS int)";
const std::string kKolonlar =
    "SELECT c.name, TYPE_NAME(c.user_type_id), CAST(c.max_length AS int), CAST(c.precision AS int), CAST(c.scale "
    "AS int), CAST(c.is_nullable AS int) FROM sys.columns c WHERE c.object_id = OBJECT_ID(@P1, 'U') ORDER BY "
    "c.name";
const std::string kTetikler =
    "SELECT tr.name, CAST(tr.is_disabled AS int), CAST(tr.is_instead_of_trigger AS int), "
    "OBJECT_DEFINITION(tr.object_id), CONVERT(varchar(23), tr.modify_date, 121), STUFF((SELECT ',' + te.type_desc "
    "FROM sys.trigger_events te WHERE te.object_id = tr.object_id ORDER BY te.type_desc FOR XML PATH('')), 1, 1, "
    "'') FROM sys.triggers tr WHERE tr.parent_id = OBJECT_ID(@P1, 'U') ORDER BY tr.name";
const std::string kIndeksler =
    "SELECT i.name, CAST(i.is_primary_key AS int), CAST(i.is_disabled AS int), STUFF((SELECT ',' + c.name FROM "
    "sys.index_columns ic JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id WHERE "
    "ic.object_id = i.object_id AND ic.index_id = i.index_id AND ic.is_included_column = 0 ORDER BY "
    "ic.key_ordinal FOR XML PATH('')), 1, 1, '') FROM sys.indexes i WHERE i.object_id = OBJECT_ID(@P1, 'U') AND "
    "i.is_unique = 1 AND i.name IS NOT NULL ORDER BY i.name";
const std::string kHesap = "SELECT TOP 1 Kod, ISNULL(Detay, '') FROM dbo.hesplan WHERE REPLACE(Kod, ' ', '') = @P1";
const std::string kGecmis =
    "select top 50000 rtrim(cast(Vergino as varchar(20))), rtrim(cast(Gmkod as varchar(30))), cast(count(*) as "
    "varchar(12)) from dbo.yevmiye where isnull(cast(Vergino as varchar(20)), '') <> '' and (Gmkod like '7%' or "
    "Gmkod like '15%') group by Vergino, Gmkod order by count(*) desc";
const std::string kBasla = "SET XACT_ABORT ON; BEGIN TRANSACTION";
// Differs from kBasla in its settings only; the store treats both texts as the start of a
// transaction and imitates neither XACT_ABORT nor LOCK_TIMEOUT.
const std::string kOkumaBasla = "SET LOCK_TIMEOUT 5000; BEGIN TRANSACTION";
const std::string kTabloKolonlari =
    "select column_name, data_type, cast(is_nullable as varchar(3)) from information_schema.columns where "
    "table_schema = @P1 and table_name = @P2 order by ordinal_position";
// sp_getapplock answers 0 when the lock is granted at once, 1 when granted after a wait, and a
// negative number when it is refused, -1 being the time-out. The owner is the transaction, which
// is why commit and rollback also release the lock here. @P1 is the wait in milliseconds.
const std::string kKilit =
    "DECLARE @ad nvarchar(255) = LEFT(CONCAT('ZIRVE_FISNO_', DB_NAME()), 255); DECLARE @r int; EXEC @r = "
    "sp_getapplock @Resource = @ad, @LockMode = 'Exclusive', @LockOwner = 'Transaction', @LockTimeout = @P1; "
    "SELECT @r";
const std::string kSonNumara =
    "SELECT MAX(sayi) FROM ( SELECT MAX(TRY_CAST(Fisno AS BIGINT)) AS sayi FROM dbo.fisbil UNION ALL SELECT "
    "MAX(TRY_CAST(Fisno AS BIGINT)) AS sayi FROM dbo.yevmiye ) AS birlesik";
const std::string kFisbilEkle =
    "INSERT INTO dbo.fisbil (Fistar, Fistur, Fisno, Yevno, Sube, Btop, Atop, Nereden, Ekaciklama, Ozkod, "
    "Islemtipi, Eynm, Eynmk, Cmiorbmi, Masrafmerkezi, Onaylimi, Fisekilit, Kayittarihi, fisbil_pid, fis_guid) "
    "VALUES (@P1, '3', @P2, NULL, '', CAST(@P3 AS decimal(19,2)), CAST(@P4 AS decimal(19,2)), 'G', @P5, @P6, 1, "
    "0, 0, 0, '', '', '', GETDATE(), '', CAST(@P7 AS uniqueidentifier))";
const std::string kRefno = "SELECT Refno FROM dbo.fisbil WHERE fis_guid = CAST(@P1 AS uniqueidentifier)";
const std::string kYevmiyeEkle =
    "INSERT INTO dbo.yevmiye (Refno, Refno2, Tip, Gmkod, Fistar, Fistur, Fisno, Yevno, Aciklama, Borclu, "
    "Alacakli, Islemtipi, Evraktarihi, Evrakno, Belge_Turu, Vergino) VALUES (@P1, @P2, @P3, @P4, @P5, '3', @P6, "
    "NULL, @P7, CAST(@P8 AS decimal(19,2)), CAST(@P9 AS decimal(19,2)), 1, @P10, @P11, 8, @P12)";
const std::string kTekillik =
    "SELECT COUNT(*) FROM dbo.fisbil WHERE LTRIM(RTRIM(ISNULL(Fisno, ''))) = @P1 AND Refno <> @P2";
const std::string kCommit = "COMMIT TRANSACTION";
const std::string kGeriAl = "IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION";

std::string bosluksuz(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}
// Strips spaces at both ends, as LTRIM(RTRIM()) does, and leaves inner ones. Text of nothing but
// spaces becomes empty; without that early return, substr would be called with npos and throw.
std::string kirp(std::string s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}
// A missing parameter reads as empty text, and as 0 in the integer counterpart below, so a short
// parameter list does not throw here. The amounts of the inserts are read with p.at() instead,
// which does throw.
std::string metin(const std::vector<SqlDeger>& p, std::size_t i) { return i < p.size() ? p[i].metin : std::string(); }
std::int64_t tam(const std::vector<SqlDeger>& p, std::size_t i) { return i < p.size() ? p[i].tam : 0; }

// decimal(19,2) of a "123.45" text; none for NULL or an empty text.
std::optional<std::int64_t> kurus_oku(const SqlDeger& d) {
    if (d.bos || d.metin.empty()) return std::nullopt;
    // The sign is kept apart because the loop skips '-'. It could not be taken from the whole part
    // either: "-0.05" has lira 0, yet must give -5.
    const bool eksi = d.metin.front() == '-';
    std::int64_t lira = 0, kurus = 0;
    // -1 means the dot has not been seen; from 0 on it counts the decimals taken. Decimals after
    // the second are dropped without rounding, so "1.239" gives 123.
    int basamak = -1;
    for (char c : d.metin) {
        if (c == '.') basamak = 0;
        else if (c >= '0' && c <= '9') {
            if (basamak < 0) lira = lira * 10 + (c - '0');
            else if (basamak < 2) kurus = kurus * 10 + (c - '0'), ++basamak;
        }
    }
    // A single decimal stands for tens: "12.5" leaves lira 12 and kurus 5, which becomes 50, and
    // the result is 1250.
    if (basamak == 1) kurus *= 10;
    const std::int64_t k = lira * 100 + kurus;
    return eksi ? -k : k;
}

SqlYaniti tek_sonuc(std::vector<std::string> kolonlar, std::vector<SqlSatiri> satirlar) {
    SqlYaniti y;
    y.sonuclar.push_back(SqlSonucu{std::move(kolonlar), std::move(satirlar)});
    return y;
}
// The answer of a statement that changes rows: a count and no result set.
SqlYaniti etkilenen(std::int64_t n) {
    SqlYaniti y;
    y.etkilenen = n;
    return y;
}
SqlDeger dize(std::string s) { return SqlDeger::metin_(std::move(s)); }
SqlDeger int32(std::int64_t v) { return SqlDeger::int32(static_cast<std::int32_t>(v)); }

}  // namespace

// One connection to the shared store. It keeps a reference, so the ZirveBenzeri must outlive each
// connection it gave out. Its own state is just whether a transaction is open; rows, snapshot and
// lock ownership live in the store.
class BenzerBaglanti final : public zirve::SqlBaglantisi {
public:
    explicit BenzerBaglanti(ZirveBenzeri& z) : z_(z) {}
    ~BenzerBaglanti() override {
        // A dropped connection ends its transaction on the server.
        std::lock_guard<std::mutex> l(z_.m_);
        // While another connection holds the numbering lock, the snapshot belongs to that one, and
        // restoring it here would wipe out the holder's rows. Rollback and release happen under
        // the same mutex hold, so a waiter that wakes up already sees the restored tables.
        if (islemde_ && z_.anlik_ && !baskasinda()) {
            z_.fisbil = std::move(z_.anlik_->fisbil);
            z_.yevmiye = std::move(z_.anlik_->yevmiye);
            z_.anlik_.reset();
        }
        birak();
    }
    Sonuc<SqlYaniti, SqlHatasi> toplu(std::string_view sql) override { return calis(std::string(sql), {}); }
    Sonuc<SqlYaniti, SqlHatasi> sorgu(std::string_view sql, const std::vector<SqlDeger>& p) override {
        return calis(std::string(sql), p);
    }
    // The statement runs in full and is recorded like any other; the limit just cuts the finished
    // result.
    Sonuc<SqlSonucu, SqlHatasi> ilk_satirlar(std::string_view sql, std::size_t en_cok) override {
        auto y = calis(std::string(sql), {});
        if (!y) return hata(std::move(y).hata());
        SqlSonucu s = y->ilk();
        if (s.satirlar.size() > en_cok) s.satirlar.resize(en_cok);
        return s;
    }
    // The time-out is recorded for the test to check and has no effect on how long a statement may
    // take.
    void komut_suresi(std::chrono::seconds sure) override {
        std::lock_guard<std::mutex> l(z_.m_);
        z_.komut_sureleri_.push_back(sure);
    }

private:
    // Another connection's transaction holds the numbering lock (and the snapshot).
    bool baskasinda() const { return z_.kilit_sahibi_ && z_.kilit_sahibi_ != this; }
    // Does nothing unless this connection is the holder, so it can be called at the end of any
    // transaction. The caller must hold m_. Waiters are all woken and test the owner again, so one
    // of them gets the lock and the rest go on waiting.
    void birak() {
        if (z_.kilit_sahibi_ == this) {
            z_.kilit_sahibi_ = nullptr;
            z_.kilit_cv_.notify_all();
        }
    }
    // The path of each statement. What concerns the lock and the ownership of the snapshot is
    // settled here; the rest goes to calistir. The branches that return early must record the
    // statement themselves, since calistir does the recording otherwise, and they also pass by the
    // hook and the registered answers.
    Sonuc<SqlYaniti, SqlHatasi> calis(const std::string& sql, const std::vector<SqlDeger>& p) {
        std::unique_lock<std::mutex> l(z_.m_);
        if (sql == kBasla || sql == kOkumaBasla) {
            islemde_ = true;
            // Going on to calistir would replace the holder's snapshot with the tables as they are
            // now, half-written voucher included, and the holder's rollback would then keep those
            // rows.
            if (baskasinda()) {  // the holder's snapshot stays
                z_.ifadeler_.emplace_back(sql, p);
                return SqlYaniti{};
            }
        }
        // The lock is really taken only when the faults let the call succeed, with an answer of 0
        // or 1. With kilit_sonucu = -1, for instance, this block is skipped: no wait, no owner,
        // and calistir simply answers -1.
        if (sql == kKilit && !z_.ariza.kilit_bos && z_.ariza.kilit_sonucu.value_or(0) >= 0 &&
            z_.ariza.kilit_sonucu.value_or(0) <= 1 && !z_.ariza.sql_hatasi) {
            const auto sure = std::chrono::milliseconds(p.empty() ? 0 : p[0].tam);
            // wait_for gives up m_ while it sleeps, which lets the holder run its remaining
            // statements and commit. With a time of 0 the condition is tested and the call returns
            // without sleeping.
            if (!z_.kilit_cv_.wait_for(l, sure, [&] { return !baskasinda(); })) {
                z_.ifadeler_.emplace_back(sql, p);
                return tek_sonuc({""}, {{int32(-1)}});
            }
            z_.kilit_sahibi_ = this;
            // Taken afresh after the wait. If A commits a voucher while B waits, B's snapshot
            // contains that voucher, and a rollback by B leaves it in place.
            z_.anlik_ = ZirveBenzeri::Anlik{z_.fisbil, z_.yevmiye};
        }
        // This connection ends a transaction that never got the lock. Only its own flag changes;
        // calistir would drop or restore the holder's snapshot.
        if ((sql == kCommit || sql == kGeriAl) && baskasinda()) {
            islemde_ = false;
            z_.ifadeler_.emplace_back(sql, p);
            return SqlYaniti{};
        }
        auto y = z_.calistir(sql, p);
        // Done whatever the answer was, so a commit whose reply is lost still frees the lock for
        // the next connection.
        if (sql == kCommit || sql == kGeriAl) {
            islemde_ = false;
            birak();
        }
        return y;
    }
    ZirveBenzeri& z_;
    bool islemde_ = false;
};

ZirveBenzeri::ZirveBenzeri() {
    // After name and type come length, precision, scale and nullability, in the order in which
    // kKolonlar returns them.
    auto kolon = [](std::string ad, std::string tur, int u, int k, int o, bool b) {
        return BenzerKolon{std::move(ad), std::move(tur), u, k, o, b};
    };
    // Keys must have the form schema.table and are matched exactly, case included: kTablolar
    // splits them at the dot and kTabloKolonlari joins them again. The catalogue and the row
    // vectors are independent; clearing `var` hides a table from the schema statements, while its
    // rows still answer the others.
    katalog["dbo.fisbil"] = BenzerTablo{
        true,
        {kolon("Refno", "int", 4, 10, 0, false), kolon("Fistar", "datetime", 8, 23, 3, true),
         kolon("Fisno", "varchar", 20, 0, 0, true), kolon("Btop", "decimal", 9, 19, 2, true),
         kolon("Atop", "decimal", 9, 19, 2, true), kolon("fis_guid", "uniqueidentifier", 16, 0, 0, true)},
        {BenzerTetik{"trg_fisbil_kayit", "INSERT,UPDATE", false, false,
                     "CREATE TRIGGER dbo.trg_fisbil_kayit ON dbo.fisbil AFTER INSERT, UPDATE AS SET NOCOUNT ON"}},
        {BenzerIndeks{"PK_fisbil", true, false, "Refno"}}};
    katalog["dbo.yevmiye"] = BenzerTablo{
        true,
        {kolon("Refno", "int", 4, 10, 0, false), kolon("Refno2", "int", 4, 10, 0, false),
         kolon("Gmkod", "varchar", 30, 0, 0, true), kolon("Borclu", "decimal", 9, 19, 2, true),
         kolon("Alacakli", "decimal", 9, 19, 2, true), kolon("Evrakno", "varchar", 30, 0, 0, true),
         kolon("Vergino", "varchar", 20, 0, 0, true), kolon("Fisno", "varchar", 20, 0, 0, true)},
        {},
        {BenzerIndeks{"PK_yevmiye", true, false, "Refno,Refno2"}}};
    katalog["dbo.hesplan"] = BenzerTablo{
        true, {kolon("Kod", "varchar", 30, 0, 0, false), kolon("Detay", "char", 1, 0, 0, true)}, {},
        {BenzerIndeks{"PK_hesplan", true, false, "Kod"}}};
    // With no triggers and no unique indexes, the schema statements return empty results for this
    // table, although it exists.
    katalog["ExpressAktarim.Fatura"] = BenzerTablo{
        true, {kolon("Ettn", "varchar", 36, 0, 0, true), kolon("Muhasebelestirildi", "bit", 1, 1, 0, true)}, {}, {}};
}

Sonuc<std::unique_ptr<zirve::SqlBaglantisi>, zirve::BaglantiHatasi> ZirveBenzeri::baglan(
    const zirve::BaglantiIstegi& istek) {
    std::lock_guard<std::mutex> l(m_);
    // Recorded before the fault is looked at, so refused attempts show up in istekler() too.
    istekler_.push_back(istek);
    // The default of -1 is raised to 0, so with `baglanti` set even the first attempt fails. With
    // 2, the first two succeed and each later one fails, because only successes are counted.
    if (ariza.baglanti && basarili_baglanti_ >= std::max(0, ariza.baglanti_sayisi_sonra)) return hata(*ariza.baglanti);
    ++basarili_baglanti_;
    return std::unique_ptr<zirve::SqlBaglantisi>(std::make_unique<BenzerBaglanti>(*this));
}

// Registering the same text again replaces the earlier answer, whether that was a result or an
// error.
void ZirveBenzeri::kaydet(std::string sql, SqlYaniti yanit) {
    std::lock_guard<std::mutex> l(m_);
    kayitli_.insert_or_assign(std::move(sql), Sonuc<SqlYaniti, SqlHatasi>(std::move(yanit)));
}
void ZirveBenzeri::kaydet(std::string sql, SqlHatasi h) {
    std::lock_guard<std::mutex> l(m_);
    kayitli_.insert_or_assign(std::move(sql), Sonuc<SqlYaniti, SqlHatasi>(hata(std::move(h))));
}

std::vector<zirve::BaglantiIstegi> ZirveBenzeri::istekler() const {
    std::lock_guard<std::mutex> l(m_);
    return istekler_;
}
// Returns a copy made under the mutex, so a test can look through it while connections go on
// adding statements.
std::vector<std::pair<std::string, std::vector<SqlDeger>>> ZirveBenzeri::ifadeler() const {
    std::lock_guard<std::mutex> l(m_);
    return ifadeler_;
}
std::vector<std::chrono::seconds> ZirveBenzeri::komut_sureleri() const {
    std::lock_guard<std::mutex> l(m_);
    return komut_sureleri_;
}

// Runs one statement with m_ already held by the caller. The order matters: record, then the hook,
// then registered answers, then the general fault, then the tables. Because m_ is not recursive,
// the hook must not call back into anything that locks it.
Sonuc<SqlYaniti, SqlHatasi> ZirveBenzeri::calistir(const std::string& sql, const std::vector<SqlDeger>& p) {
    ifadeler_.emplace_back(sql, p);
    if (ifade_oncesi) ifade_oncesi(sql);
    // Looked up before the fixed statements and before sql_hatasi, so a registered answer also
    // replaces the built-in one for a known text and still works while other statements fail.
    if (auto it = kayitli_.find(sql); it != kayitli_.end()) return it->second;
    if (ariza.sql_hatasi) return hata(SqlHatasi{*ariza.sql_hatasi, true});
    const SqlTuru para = ariza.para_kolonlari ? SqlTuru::Para : SqlTuru::Ondalik;
    // Turns kuruş into the column type under test. As money, 12345 also carries the floating value
    // 123.45. NULL gets the same type, so a column does not change type between rows.
    auto tutar = [&](const std::optional<std::int64_t>& k) {
        if (!k) return SqlDeger::null(para);
        SqlDeger d = SqlDeger::ondalik_(*k, 2);
        if (ariza.para_kolonlari) {
            d.tur = SqlTuru::Para;
            d.kesirli = static_cast<double>(*k) / 100;
        }
        return d;
    };
    // Null both for an unknown name and for a table with `var` cleared; callers answer the two
    // cases alike.
    const auto tablo = [&](const std::string& ad) -> const BenzerTablo* {
        auto it = katalog.find(ad);
        return it != katalog.end() && it->second.var ? &it->second : nullptr;
    };

    if (sql == kSurum) return tek_sonuc({"v"}, {{dize(surum)}});
    if (sql == kVeritabanlari) {
        std::vector<SqlSatiri> s;
        for (const auto& v : veritabanlari) s.push_back({dize(v)});
        return tek_sonuc({"name"}, std::move(s));
    }
    if (sql == kTablolar) {
        std::vector<std::pair<std::string, SqlSatiri>> s;
        for (const auto& [ad, t] : katalog) {
            if (!t.var) continue;
            const auto nokta = ad.find('.');
            const std::string ad2 = ad.substr(nokta + 1);
            s.push_back({ad2, {dize(ad.substr(0, nokta)), dize(ad2), int32(static_cast<std::int64_t>(t.kolonlar.size()))}});
        }
        // The map is ordered by the full key with its schema, but the statement orders by table
        // name alone. Being stable, the sort leaves tables of equal name in schema order.
        std::stable_sort(s.begin(), s.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::vector<SqlSatiri> r;
        for (auto& x : s) r.push_back(std::move(x.second));
        return tek_sonuc({"table_schema", "table_name", "kolon"}, std::move(r));
    }
    if (sql == kMukerrer) {
        const std::string evrak = metin(p, 0), vkn = metin(p, 1);
        std::vector<SqlSatiri> r;
        std::set<std::string> gorulen;
        for (const auto& y : yevmiye) {
            if (bosluksuz(y.evrakno) != evrak) continue;
            // With a tax number: some line of the number carries it, or no line of the voucher
            // carries any.
            bool uygun = vkn.empty(), vergisiz = true;
            // Looks at the whole voucher, not just the lines with this document number: a tax
            // number on any line of it clears vergisiz. Say a voucher has one line with the
            // document number and no tax number, and another line with some other tax number: it
            // is not returned for the one asked for.
            for (const auto& v : yevmiye) {
                if (v.fisno != y.fisno) continue;
                if (bosluksuz(v.evrakno) == evrak && bosluksuz(v.vergino) == vkn) uygun = true;
                if (!bosluksuz(v.vergino).empty()) vergisiz = false;
            }
            uygun = uygun || vergisiz;
            // The set does the work of DISTINCT on the trimmed number, so a voucher with several
            // matching lines gives one row.
            if (uygun && gorulen.insert(kirp(y.fisno)).second) r.push_back({dize(kirp(y.fisno))});
        }
        return tek_sonuc({""}, std::move(r));
    }
    if (sql == kEttn) {
        std::int64_t n = 0;
        for (const auto& f : fatura)
            if (f.ettn == metin(p, 0) && f.muhasebelestirildi == 1) ++n;
        return tek_sonuc({""}, {{int32(n)}});
    }
    if (sql == kSatirlar) {
        std::vector<const YevmiyeSatiri*> s;
        for (const auto& y : yevmiye)
            if (kirp(y.fisno) == metin(p, 0)) s.push_back(&y);
        std::stable_sort(s.begin(), s.end(), [](auto* a, auto* b) { return a->refno2 < b->refno2; });
        std::vector<SqlSatiri> r;
        bool ilk = true;
        for (const auto* y : s) {
            auto borc = y->borclu;
            // Applies to the line that comes first after sorting by refno2, not the first one
            // inserted. A debit of 10000 reads back as 10001 and a NULL one as 1; the stored row
            // stays as it is.
            if (ariza.geri_okuma_farki && ilk) borc = borc.value_or(0) + 1;
            ilk = false;
            r.push_back({int32(y->refno2), dize(y->gmkod), tutar(borc), tutar(y->alacakli)});
        }
        return tek_sonuc({"Refno2", "Gmkod", "Borclu", "Alacakli"}, std::move(r));
    }
    if (sql == kBaslik) {
        std::vector<SqlSatiri> r;
        for (const auto& f : fisbil)
            if (kirp(f.fisno) == metin(p, 0)) r.push_back({tutar(f.btop), tutar(f.atop)});
        return tek_sonuc({"Btop", "Atop"}, std::move(r));
    }
    if (sql == kDbAdi) return tek_sonuc({""}, {{dize(veritabani)}});
    if (sql == kTabloVar) return tek_sonuc({""}, {{int32(tablo(metin(p, 0)) ? 1 : 0)}});
    if (sql == kKolonlar) {
        std::vector<SqlSatiri> r;
        if (const auto* t = tablo(metin(p, 0))) {
            // Sorted in a copy, since kTabloKolonlari relies on the catalogue's own order as the
            // ordinal position.
            auto k = t->kolonlar;
            std::sort(k.begin(), k.end(), [](auto& a, auto& b) { return a.ad < b.ad; });
            for (const auto& c : k)
                r.push_back({dize(c.ad), dize(c.tur), int32(c.uzunluk), int32(c.kesinlik), int32(c.olcek),
                             int32(c.bos_olabilir ? 1 : 0)});
        }
        return tek_sonuc({"name", "", "", "", "", ""}, std::move(r));
    }
    if (sql == kTetikler) {
        std::vector<SqlSatiri> r;
        // A trigger without a definition gives NULL there, as OBJECT_DEFINITION does for an
        // encrypted one.
        if (const auto* t = tablo(metin(p, 0)))
            for (const auto& g : t->tetikler)
                r.push_back({dize(g.ad), int32(g.kapali), int32(g.instead_of),
                             g.tanim ? dize(*g.tanim) : SqlDeger::null(SqlTuru::Metin), dize(g.degisme),
                             dize(g.olaylar)});
        return tek_sonuc({"name", "", "", "", "", ""}, std::move(r));
    }
    if (sql == kIndeksler) {
        std::vector<SqlSatiri> r;
        if (const auto* t = tablo(metin(p, 0)))
            for (const auto& i : t->indeksler)
                r.push_back({dize(i.ad), int32(i.birincil), int32(i.kapali), dize(i.kolonlar)});
        return tek_sonuc({"name", "", "", ""}, std::move(r));
    }
    // An unknown account gives a result without rows, while a known one with NULL in Detay gives
    // empty text, so the caller can tell them apart.
    if (sql == kHesap) {
        for (const auto& h : hesplan)
            if (bosluksuz(h.kod) == metin(p, 0)) return tek_sonuc({"Kod", ""}, {{dize(h.kod), dize(h.detay.value_or(""))}});
        return tek_sonuc({"Kod", ""}, {});
    }
    if (sql == kGecmis) {
        std::map<std::pair<std::string, std::string>, std::int64_t> gruplar;
        for (const auto& y : yevmiye)
            if (!y.vergino.empty() && (y.gmkod.starts_with("7") || y.gmkod.starts_with("15")))
                ++gruplar[{y.vergino, y.gmkod}];
        std::vector<std::pair<std::int64_t, SqlSatiri>> s;
        for (const auto& [k, n] : gruplar) s.push_back({n, {dize(k.first), dize(k.second), dize(std::to_string(n))}});
        // Largest count first; equal counts keep the map's order by tax number and then account,
        // which makes the result repeatable. Counts travel as text because the statement casts
        // them to varchar.
        std::stable_sort(s.begin(), s.end(), [](auto& a, auto& b) { return a.first > b.first; });
        std::vector<SqlSatiri> r;
        for (auto& x : s) r.push_back(std::move(x.second));
        return tek_sonuc({"", "", ""}, std::move(r));
    }
    if (sql == kTabloKolonlari) {
        std::vector<SqlSatiri> r;
        if (const auto* t = tablo(metin(p, 0) + "." + metin(p, 1)))
            for (const auto& c : t->kolonlar) r.push_back({dize(c.ad), dize(c.tur), dize(c.bos_olabilir ? "YES" : "NO")});
        return tek_sonuc({"column_name", "data_type", ""}, std::move(r));
    }
    if (sql == kBasla || sql == kOkumaBasla) {
        // Covers fisbil and yevmiye only: changes to hesplan or fatura survive a rollback. The
        // counter sonraki_refno_ is left out too, so a Refno used in a rolled-back transaction is
        // not given out again, as with an identity column.
        anlik_ = Anlik{fisbil, yevmiye};
        return SqlYaniti{};
    }
    if (sql == kKilit) {
        // Taking the lock was handled in calis; this part only shapes the answer.
        if (ariza.kilit_bos) return tek_sonuc({""}, {});
        return tek_sonuc({""}, {{int32(ariza.kilit_sonucu.value_or(0))}});
    }
    if (sql == kSonNumara) {
        std::optional<std::int64_t> enbuyuk;
        auto bak = [&](const std::string& s) {
            const std::string t = kirp(s);
            // Blank numbers and those failing the digit check are passed over, in the place of
            // TRY_CAST's NULL. With " 41 ", "A7" and "9" the answer is 41. If nothing is left, the
            // answer is one row holding NULL, not an empty result.
            if (t.empty() || !unicode::ascii_rakamlar_mi(t)) return;
            const std::int64_t v = std::stoll(t);
            if (!enbuyuk || v > *enbuyuk) enbuyuk = v;
        };
        for (const auto& f : fisbil) bak(f.fisno);
        for (const auto& y : yevmiye) bak(y.fisno);
        return tek_sonuc({""}, {{enbuyuk ? SqlDeger::int64(*enbuyuk) : SqlDeger::null(SqlTuru::BigInt)}});
    }
    if (sql == kFisbilEkle) {
        FisbilSatiri f;
        // The writer does not send Refno; it learns the value afterwards through kRefno, by the
        // fis_guid it inserted.
        f.refno = sonraki_refno_++;
        f.fistar = metin(p, 0);
        f.fisno = metin(p, 1);
        f.btop = kurus_oku(p.at(2));
        f.atop = kurus_oku(p.at(3));
        f.ekaciklama = metin(p, 4);
        f.ozkod = metin(p, 5);
        f.fis_guid = metin(p, 6);
        fisbil.push_back(f);
        // With numara_kapilsin = 1, the first insert gets a twin with the same Fisno, so kTekillik
        // counts 1 for it. A rollback removes both rows but not the count in kapilan_numara_, so
        // the next attempt gets no twin and can succeed.
        if (kapilan_numara_ < ariza.numara_kapilsin) {
            // Another writer, without the lock, takes the same number.
            ++kapilan_numara_;
            FisbilSatiri baska = f;
            baska.refno = sonraki_refno_++;
            baska.fis_guid = "baska";
            fisbil.push_back(baska);
        }
        return etkilenen(1);
    }
    if (sql == kRefno) {
        for (const auto& f : fisbil)
            if (f.fis_guid == metin(p, 0)) return tek_sonuc({"Refno"}, {{int32(f.refno)}});
        return tek_sonuc({"Refno"}, {});
    }
    if (sql == kYevmiyeEkle) {
        YevmiyeSatiri y;
        y.refno = tam(p, 0);
        y.refno2 = static_cast<std::int32_t>(tam(p, 1));
        y.tip = metin(p, 2);
        y.gmkod = metin(p, 3);
        y.fistar = metin(p, 4);
        y.fisno = metin(p, 5);
        y.aciklama = metin(p, 6);
        y.borclu = kurus_oku(p.at(7));
        y.alacakli = kurus_oku(p.at(8));
        // The index jumps from 8 to 10 because the row has no field for @P10, the Evraktarihi
        // value.
        y.evrakno = metin(p, 10);
        y.vergino = metin(p, 11);
        yevmiye.push_back(y);
        std::int64_t bildirilen = 1;
        // The row is stored all the same; just the reported count is 0. Each insert uses up one,
        // so a value of 2 affects the next two inserts and then the fault is over.
        if (ariza.eksik_bildirim > 0) {
            --ariza.eksik_bildirim;
            bildirilen = 0;
        }
        return etkilenen(bildirilen);
    }
    if (sql == kTekillik) {
        std::int64_t n = 0;
        // Leaves out the caller's own header by its Refno, so 0 means the number is unique and
        // anything above it means another header carries it.
        for (const auto& f : fisbil)
            if (kirp(f.fisno) == metin(p, 0) && f.refno != tam(p, 1)) ++n;
        return tek_sonuc({""}, {{int32(n)}});
    }
    if (sql == kCommit) {
        // The snapshot goes before the fault is checked: when the answer is lost, the rows are
        // already permanent, and a new connection can find the voucher.
        anlik_.reset();
        if (ariza.commit_kayip) return hata(SqlHatasi{"bağlantı koptu (commit yanıtı gelmedi)", false});
        return SqlYaniti{};
    }
    if (sql == kGeriAl) {
        // Without a snapshot there is nothing to undo and the statement still succeeds, matching
        // the @@TRANCOUNT test in its text.
        if (anlik_) {
            fisbil = std::move(anlik_->fisbil);
            yevmiye = std::move(anlik_->yevmiye);
            anlik_.reset();
        }
        return SqlYaniti{};
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so an error is returned as well
    // and the calling code can finish its own error path.
    ADD_FAILURE() << "Zirve benzeri bu ifadeyi tanımıyor: " << sql;
    return hata(SqlHatasi{fmt::format("bilinmeyen ifade: {}", sql), true});
}

}  // namespace tolva::test

// The read-only guard: every fixed statement of the Zirve schema reader and ledger learning
// passes; the guard's own cases keep their texts; the ways around a substring list are refused.
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "zirve/kapi.hpp"

namespace tolva::zirve {
namespace {

// The refusal texts are written out here and not taken from the guard, so a changed wording makes
// these tests fail.
constexpr const char* kCoklu = "noktalı virgülle ayrılmış çoklu ifade reddedildi";
constexpr const char* kYalniz = "yalnız select/with sorguları çalıştırılabilir";
constexpr const char* kYazma = "yazma/yonetim ifadesi içeren sorgu reddedildi";
constexpr const char* kSelectYok = "sorguda select bulunmuyor";

// Builds the refusal that names the offending word. The guard reports words in lower case, so
// callers pass them that way: "SELECT 1KILL 52" is expected as red("1kill").
std::string red(std::string_view kelime) { return "salt okuma dışı ifade reddedildi: " + std::string(kelime); }

TEST(SaltOkumaKapisi, SabitIfadelerGecer) {
    // Adjacent literals join into one statement and only a comma ends an entry; a missing comma
    // would silently merge two statements into one. Several entries hold names close to refused
    // words, such as is_disabled, or a subquery with its own select, and must pass all the same.
    const char* ifadeler[] = {
        "SELECT DB_NAME()",
        "SELECT CAST(CASE WHEN OBJECT_ID(@P1, 'U') IS NULL THEN 0 ELSE 1 END AS int)",
        "SELECT c.name, TYPE_NAME(c.user_type_id), CAST(c.max_length AS int), CAST(c.precision AS int), "
        "CAST(c.scale AS int), CAST(c.is_nullable AS int) FROM sys.columns c WHERE c.object_id = OBJECT_ID(@P1, "
        "'U') ORDER BY c.name",
        "SELECT tr.name, CAST(tr.is_disabled AS int), CAST(tr.is_instead_of_trigger AS int), "
        "OBJECT_DEFINITION(tr.object_id), CONVERT(varchar(23), tr.modify_date, 121), STUFF((SELECT ',' + "
        "te.type_desc FROM sys.trigger_events te WHERE te.object_id = tr.object_id ORDER BY te.type_desc FOR XML "
        "PATH('')), 1, 1, '') FROM sys.triggers tr WHERE tr.parent_id = OBJECT_ID(@P1, 'U') ORDER BY tr.name",
        "SELECT i.name, CAST(i.is_primary_key AS int), CAST(i.is_disabled AS int), STUFF((SELECT ',' + c.name FROM "
        "sys.index_columns ic JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id "
        "WHERE ic.object_id = i.object_id AND ic.index_id = i.index_id AND ic.is_included_column = 0 ORDER BY "
        "ic.key_ordinal FOR XML PATH('')), 1, 1, '') FROM sys.indexes i WHERE i.object_id = OBJECT_ID(@P1, 'U') "
        "AND i.is_unique = 1 AND i.name IS NOT NULL ORDER BY i.name",
        "select top 50000 rtrim(cast(Vergino as varchar(20))), rtrim(cast(Gmkod as varchar(30))), cast(count(*) "
        "as varchar(12)) from dbo.yevmiye where isnull(cast(Vergino as varchar(20)), '') <> '' and (Gmkod like "
        "'7%' or Gmkod like '15%') group by Vergino, Gmkod order by count(*) desc",
        "select @@version as v",
        "select name from sys.databases where database_id > 4 order by name",
        "select table_schema, table_name, (select count(*) from information_schema.columns c where "
        "c.table_schema = t.table_schema and c.table_name = t.table_name) as kolon from information_schema.tables "
        "t where table_type = 'BASE TABLE' order by table_name",
        // The reads of the voucher writer and its gates, and the console's column list.
        "SELECT DISTINCT LTRIM(RTRIM(CAST(y.Fisno AS varchar(20)))) FROM dbo.yevmiye y WHERE "
        "REPLACE(ISNULL(y.Evrakno, ''), ' ', '') = @P1 AND (@P2 = '' OR EXISTS (SELECT 1 FROM dbo.yevmiye v "
        "WHERE v.Fisno = y.Fisno AND REPLACE(ISNULL(v.Evrakno, ''), ' ', '') = @P1 AND "
        "REPLACE(ISNULL(v.Vergino, ''), ' ', '') = @P2) OR NOT EXISTS (SELECT 1 FROM dbo.yevmiye w WHERE w.Fisno = "
        "y.Fisno AND REPLACE(ISNULL(w.Vergino, ''), ' ', '') <> ''))",
        "SELECT COUNT(*) FROM ExpressAktarim.Fatura WHERE Ettn = @P1 AND Muhasebelestirildi = 1",
        "SELECT Refno2, Gmkod, Borclu, Alacakli FROM dbo.yevmiye WHERE LTRIM(RTRIM(CAST(Fisno AS varchar(20)))) = "
        "@P1 ORDER BY Refno2",
        "SELECT Btop, Atop FROM dbo.fisbil WHERE LTRIM(RTRIM(CAST(Fisno AS varchar(20)))) = @P1",
        "SELECT TOP 1 Kod, ISNULL(Detay, '') FROM dbo.hesplan WHERE REPLACE(Kod, ' ', '') = @P1",
        "SELECT MAX(sayi) FROM ( SELECT MAX(TRY_CAST(Fisno AS BIGINT)) AS sayi FROM dbo.fisbil UNION ALL SELECT "
        "MAX(TRY_CAST(Fisno AS BIGINT)) AS sayi FROM dbo.yevmiye ) AS birlesik",
        "SELECT Refno FROM dbo.fisbil WHERE fis_guid = CAST(@P1 AS uniqueidentifier)",
        "SELECT COUNT(*) FROM dbo.fisbil WHERE LTRIM(RTRIM(ISNULL(Fisno, ''))) = @P1 AND Refno <> @P2",
        "select column_name, data_type, cast(is_nullable as varchar(3)) from information_schema.columns where "
        "table_schema = @P1 and table_name = @P2 order by ordinal_position",
    };
    for (const char* s : ifadeler) {
        auto r = salt_okuma_kapisi(s);
        // The assertion has to come before the dereference below, since a refusal holds no
        // statement. It also ends the test at the first refused entry, printing the statement and
        // the reason.
        ASSERT_TRUE(r) << s << "\n" << r.hata();
        // An accepted statement must come back character for character, with its case and spacing
        // kept.
        EXPECT_EQ(*r, s);
    }
}

TEST(SaltOkumaKapisi, KendiDurumlari) {
    // One text column serves both outcomes, and kabul tells whether it is the returned statement
    // or the refusal.
    struct Durum {
        const char* sql;
        const char* beklenen;  // accepted statement, or the refusal text
        bool kabul;
    };
    // Outer spaces and a closing run of semicolons are cut off, so "select 1;;" comes back as
    // "select 1", but "select 1; ;" counts as several statements. The first word must be select or
    // with, which refuses a leading comment or parenthesis. Some write words are refused even as
    // part of a name or literal: created_at holds "create" and last_update holds "update". "into"
    // is judged as a word of its own, so 'into' in quotes and [into] in brackets pass while
    // "select a into yeni" does not.
    const Durum durumlar[] = {
        {"select 1;;", "select 1", true},
        {"  select 1 ;  ", "select 1", true},
        {"select 1; select 2", kCoklu, false},
        {"select 1; ;", kCoklu, false},
        {"-- yorum\nselect 1", kYalniz, false},
        {"(select 1)", kYalniz, false},
        {"exec sp_who", kYalniz, false},
        {"with x as (select 1 as a) select a from x", "with x as (select 1 as a) select a from x", true},
        {"with x as (values (1))", kSelectYok, false},
        {"select a into yeni from t", kYazma, false},
        {"select a into\nyeni from t", kYazma, false},
        {"SELECT Kod FROM dbo.hesplan", "SELECT Kod FROM dbo.hesplan", true},
        {"select created_at from t", kYazma, false},
        {"select * from last_update", kYazma, false},
        {"select 'exec' as a", kYazma, false},
        {"select 1 union all select 2", "select 1 union all select 2", true},
        {"select 1 except select 2 intersect select 3", "select 1 except select 2 intersect select 3", true},
        {"select * from t with (nolock)", "select * from t with (nolock)", true},
        {"select case when a = 1 then 'x' else 'y' end from t", "select case when a = 1 then 'x' else 'y' end from t",
         true},
        {"select N'a''b', [a]]b], \"c\"\"d\" from t", "select N'a''b', [a]]b], \"c\"\"d\" from t", true},
        {"select 'into' as [into]", "select 'into' as [into]", true},
    };
    for (const auto& d : durumlar) {
        auto r = salt_okuma_kapisi(d.sql);
        if (d.kabul) {
            ASSERT_TRUE(r) << d.sql << "\n" << r.hata();
            // Compared with the expected column and not with the input, because the returned
            // statement can be shorter than what was typed.
            EXPECT_EQ(*r, d.beklenen) << d.sql;
        } else {
            ASSERT_FALSE(r) << d.sql;
            EXPECT_EQ(r.hata(), d.beklenen) << d.sql;
        }
    }
}

TEST(SaltOkumaKapisi, KelimeListesininAcikleriReddedilir) {
    struct Durum {
        const char* sql;
        // A std::string and not a pointer, because red() returns a temporary whose text would be
        // gone once the table is built.
        std::string beklenen;
    };
    // The first rows put a tab, bracket, comment or line break beside "into", where a search for
    // the word between plain spaces would miss it. A statement may have one select at its top
    // level, or one after its with list, so "with x as (…) select a from x select 2" is refused at
    // the last select. The functions near the end reach another data source or read files on the
    // server although they stand in a plain select. The last row holds no write word at all: the
    // nested comment alone is enough for the refusal.
    const Durum durumlar[] = {
        {"select a\tinto yeni from t", kYazma},
        {"select a into[yeni] from t", kYazma},
        {"select a/**/into yeni from t", kYazma},
        {"select a from t -- into", kYazma},
        {"select a into\r\nyeni from t", kYazma},
        // A second statement without ";" is named by its word.
        {"select 1 select 2", red("select")},
        {"select 1 declare @x int", red("declare")},
        {"with x as (select 1 as a) select a from x select 2", red("select")},
        {"select 1 with x as (select 2 as b) select b from x", red("with")},
        {"select 1 set nocount on", red("set")},
        {"select * from opendatasource('SQLNCLI', 'Data Source=x').db.dbo.t", kYazma},
        {"select * from sys.fn_get_audit_file('c:\\x\\*', default, default)", kYazma},
        {"select * from sys.fn_xe_file_target_read_file('c:\\x*.xel', null, null, null)", kYazma},
        {"select * from fn_trace_gettable('c:\\x.trc', default)", kYazma},
        {"select 1 /* a /* b */ c */", kYazma},
    };
    for (const auto& d : durumlar) {
        auto r = salt_okuma_kapisi(d.sql);
        // A statement that slips through stops the test here, before the refusal text of an
        // accepted result would be read.
        ASSERT_FALSE(r) << d.sql;
        EXPECT_EQ(r.hata(), d.beklenen) << d.sql;
    }
}

// Statements that read nothing but change, lock or consume something on the server, and the
// reads beside them that must still pass (null: accepted as typed).
TEST(SaltOkumaKapisi, YalnizOkumaGecer) {
    struct Durum {
        // Some rows hold characters outside ASCII. Fullwidth letters and the "ﬁ" ligature are
        // refused in bare words, because their compatibility forms are ordinary letters and could
        // spell a keyword. Inside a literal or brackets they pass. Letters with combining marks,
        // as in s followed by U+0327, pass as names too.
        const char* sql;
        // The word that is named is the first offending one: "WITH (TABLOCKX, HOLDLOCK)" gives
        // tablockx. UPDATETEXT gets the general write refusal because it contains "update", while
        // WRITETEXT is reported by its own name.
        const char* red;
    };
    // END is accepted only while a CASE is open. In "CASE WHEN 1=1 THEN 1 END END CONVERSATION @h"
    // the first END closes the CASE and the second has nothing to close, so it is refused; two
    // nested CASEs may end with END END. Words after a dot are names, so t.end and dbo..t.close
    // pass, but the dot in "1. KILL" belongs to the number. Lock hints are refused with WITH, in
    // bare parentheses or standing alone, while NOLOCK passes. NEXT VALUE FOR is found across line
    // breaks and inside a subquery, as it uses up a sequence number.
    const Durum durumlar[] = {
        {"SELECT 1 WRITETEXT fis.ack @p 'x'", "salt okuma dışı ifade reddedildi: writetext"},
        {"SELECT 1 UPDATETEXT fis.ack @p 0 NULL 'x'", kYazma},
        {"SELECT 1 DISABLE TRIGGER ALL ON fis", "salt okuma dışı ifade reddedildi: disable"},
        {"SELECT 1 ENABLE TRIGGER ALL ON fis", "salt okuma dışı ifade reddedildi: enable"},
        {"SELECT 1 RECEIVE TOP(1) * FROM q", "salt okuma dışı ifade reddedildi: receive"},
        {"SELECT 1 SEND ON CONVERSATION @h (N'x')", "salt okuma dışı ifade reddedildi: send"},
        {"SELECT 1 END CONVERSATION @h", "salt okuma dışı ifade reddedildi: end"},
        {"SELECT 1 MOVE CONVERSATION @h TO @g", "salt okuma dışı ifade reddedildi: move"},
        {"SELECT 1 GET CONVERSATION GROUP @g FROM q", "salt okuma dışı ifade reddedildi: get"},
        {"SELECT 1 ADD SIGNATURE TO p BY CERTIFICATE c", "salt okuma dışı ifade reddedildi: add"},
        {"SELECT 1 SETUSER 'dbo'", "salt okuma dışı ifade reddedildi: setuser"},
        {"SELECT 1\nGO", "salt okuma dışı ifade reddedildi: go"},
        {"SELECT 1 THROW 50000, 'x', 1", "salt okuma dışı ifade reddedildi: throw"},
        {"SELECT 1 LINENO 5", "salt okuma dışı ifade reddedildi: lineno"},
        {"SELECT CASE WHEN 1=1 THEN 1 END END CONVERSATION @h", "salt okuma dışı ifade reddedildi: end"},
        {"SELECT (CASE WHEN 1=1 THEN 1 END) END CONVERSATION @h", "salt okuma dışı ifade reddedildi: end"},
        {"SELECT NEXT VALUE FOR dbo.fis_no", "salt okuma dışı ifade reddedildi: next value for"},
        {"SELECT a, (SELECT next\n value  FOR s) FROM t", "salt okuma dışı ifade reddedildi: next value for"},
        {"SELECT * FROM fis WITH (TABLOCKX, HOLDLOCK)", "salt okuma dışı ifade reddedildi: tablockx"},
        {"SELECT * FROM fis WITH (XLOCK, ROWLOCK)", "salt okuma dışı ifade reddedildi: xlock"},
        {"SELECT * FROM fis (UPDLOCK)", "salt okuma dışı ifade reddedildi: updlock"},
        {"SELECT * FROM (SELECT * FROM fis WITH (PAGLOCK)) x", "salt okuma dışı ifade reddedildi: paglock"},
        {"SELECT * FROM fis WITH (TABLOCK)", "salt okuma dışı ifade reddedildi: tablock"},
        {"SELECT * FROM fis HOLDLOCK", "salt okuma dışı ifade reddedildi: holdlock"},
        {"SELECT * FROM fis WITH (SERIALIZABLE)", "salt okuma dışı ifade reddedildi: serializable"},
        {"SELECT * FROM fis WITH (REPEATABLEREAD)", "salt okuma dışı ifade reddedildi: repeatableread"},
        {"SELECT * FROM fis WITH (READCOMMITTEDLOCK)", "salt okuma dışı ifade reddedildi: readcommittedlock"},
        {"SELECT ｘ FROM t", "salt okuma dışı ifade reddedildi: ｘ"},
        {"SELECT 1 ＤＥＣＬＡＲＥ @x int", "salt okuma dışı ifade reddedildi: ｄｅｃｌａｒｅ"},
        {"SELECT ﬁs FROM t", "salt okuma dışı ifade reddedildi: ﬁs"},
        {"SELECT a\u00A0FROM t", "salt okuma dışı ifade reddedildi: a\u00A0from"},
        // A dot that ends a number does not join a name: what follows starts a statement.
        {"SELECT 1. KILL 52", "salt okuma dışı ifade reddedildi: kill"},
        {"SELECT $. KILL 52", "salt okuma dışı ifade reddedildi: kill"},
        {"SELECT 1.e5 SET NOCOUNT ON", "salt okuma dışı ifade reddedildi: set"},

        {"SELECT CASE WHEN a=1 THEN 'x' END FROM t", nullptr},
        {"SELECT CASE WHEN a=1 THEN CASE b WHEN 2 THEN 'y' END END FROM t", nullptr},
        {"SELECT a FROM t UNION SELECT b FROM u", nullptr},
        {"SELECT a FROM t INTERSECT ALL SELECT b FROM u", nullptr},
        {"SELECT STUFF((SELECT ',' + ad FROM t FOR XML PATH('')), 1, 1, '') AS liste", nullptr},
        {"SELECT * FROM t WITH (NOLOCK)", nullptr},
        {"SELECT t.[end], t.\"add\", 'get move send next value for holdlock' FROM t", nullptr},
        {"SELECT t.open, t.end, x.get, dbo..t.close FROM t", nullptr},
        {"SELECT N'ｘ', [ＡＢ] FROM t", nullptr},
        {"SELECT s\u0327ehir, I\u0307l, ağaç FROM t", nullptr},
    };
    for (const auto& d : durumlar) {
        auto r = salt_okuma_kapisi(d.sql);
        if (!d.red) {
            ASSERT_TRUE(r) << d.sql << "\n" << r.hata();
            // The original text is expected back even where it holds fullwidth or combining
            // characters, so whatever form the guard compares with must not leak into the
            // statement it returns.
            EXPECT_EQ(*r, d.sql);
        } else {
            ASSERT_FALSE(r) << d.sql;
            EXPECT_EQ(r.hata(), d.red) << d.sql;
        }
    }
}

// A word glued to a number is a word of its own to the server ("1KILL" is 1, then KILL): a
// token that starts like a number but is not wholly one is refused. Separators that the
// compatibility form keeps are refused outside literals. The reading forms beside them pass.
TEST(SaltOkumaKapisi, SayiyaYapisikKelimelerVeAyiricilar) {
    struct Durum {
        std::string sql;
        // This member shares its name with the helper above, but the rows below are outside the
        // struct's scope, so red(...) there still calls the function.
        std::optional<std::string> red;  // none: accepted as typed
    };
    // A token that begins like a number is read to its end, sign and exponent included: "1e+1KILL"
    // is reported as 1e+1kill. A currency sign starts a new token even after a letter, so
    // "a€1KILL" gives €1kill, while x1 and a1b are plain names. U+2028 between two words keeps
    // them one token in the report, and it is refused in brackets but not in a quoted literal.
    // FETCH passes only after an OFFSET with ROW or ROWS and with a closing ONLY; WITH TIES needs
    // a TOP and WITH ROLLUP a GROUP BY. Without these the word is taken as the start of another
    // statement.
    const Durum durumlar[] = {
        {"SELECT 1KILL 52", red("1kill")},
        {"SELECT 0x1KILL 52", red("0x1kill")},
        {"SELECT 0x1DECLARE @x int", red("0x1declare")},
        {"SELECT 1e1KILL 1", red("1e1kill")},
        {"SELECT 1e+1KILL 1", red("1e+1kill")},
        {"SELECT $1KILL 1", red("$1kill")},
        {"SELECT $1.5KILL 1", red("$1.5kill")},
        // the other currency symbols before a money constant, as "$"
        {"SELECT €1KILL 52", red("€1kill")},
        {"SELECT £1KILL 52", red("£1kill")},
        {"SELECT ¥1.5KILL 52", red("¥1.5kill")},
        {"SELECT ₺1KILL 52", red("₺1kill")},
        {"SELECT ¤1KILL 52", red("¤1kill")},
        {"SELECT 1 WHERE 1 = €1COMMIT", red("€1commit")},
        {"SELECT €1e1KILL 1", red("€1e1kill")},
        {"SELECT a€1KILL 52 FROM t", red("€1kill")},
        {"SELECT €1 €2.5 ₺10, €x, x€ FROM t", std::nullopt},
        {"SELECT 1.5KILL 1", red("1.5kill")},
        {"SELECT .5KILL 1", red(".5kill")},
        {"SELECT 1DISABLE TRIGGER ALL ON fis", red("1disable")},
        {"SELECT 1IF 1=1COMMIT", red("1if")},
        {"SELECT 1 WHERE 1=1COMMIT", red("1commit")},
        {"SELECT 1 WHERE 1 = 1.e5KILL", red("1.e5kill")},
        {"SELECT 1 FROM t WHERE a IN (1, 2KILL)", red("2kill")},
        // chains: each glued word is a statement of its own
        {"SELECT 1 1KILL 52 2KILL 53", red("1kill")},
        {"SELECT 0x 1e5 $ $5 $.5 .5 5. 1.5e-3 0xAbC 12", std::nullopt},
        {"SELECT a FROM t WHERE b > 1.5 AND c = -2 AND d = 1e10", std::nullopt},
        {"SELECT x1, a1b, [1KILL], '1KILL' FROM t1", std::nullopt},
        // separators outside literals
        {"SELECT 1\u2028KILL 52", red("1\u2028kill")},
        {"SELECT a\u2028KILL 52 FROM t", red("a\u2028kill")},
        {"SELECT a \u0085 KILL 52 FROM t", red("\u0085")},
        {"SELECT a\u1680FROM t", red("a\u1680from")},
        {"SELECT a \u200b FROM t", red("\u200b")},
        {"SELECT a\ufeff FROM t", red("a\ufeff")},
        {"SELECT [a\u2028b] FROM t", red("[a\u2028b]")},
        {"SELECT 'a\u2028b\u200b' FROM t", std::nullopt},
        // reading forms: OFFSET … FETCH, WITH TIES, WITH ROLLUP / CUBE
        {"SELECT a FROM t ORDER BY a OFFSET 10 ROWS FETCH NEXT 5 ROWS ONLY", std::nullopt},
        {"SELECT a FROM t ORDER BY a OFFSET 0 ROW FETCH FIRST 1 ROW ONLY", std::nullopt},
        {"SELECT a FROM t ORDER BY a OFFSET @o ROWS FETCH NEXT (@n + 1) ROWS ONLY", std::nullopt},
        {"SELECT TOP 5 WITH TIES a FROM t ORDER BY a", std::nullopt},
        {"SELECT TOP (5) PERCENT WITH TIES a FROM t ORDER BY a", std::nullopt},
        {"SELECT a, b, SUM(c) FROM t GROUP BY a, b WITH ROLLUP", std::nullopt},
        {"SELECT a, SUM(c) FROM t GROUP BY a WITH CUBE", std::nullopt},
        {"SELECT * FROM (SELECT TOP 1 WITH TIES a FROM t ORDER BY a) x", std::nullopt},
        // and their look-alikes
        {"SELECT 1 FETCH NEXT FROM c", red("fetch")},
        {"SELECT a FROM t ORDER BY a OFFSET 1 ROWS FETCH NEXT FROM c", red("fetch")},
        {"SELECT a FROM t ORDER BY a OFFSET 1 ROWS FETCH NEXT 1 ROWS", red("fetch")},
        {"SELECT a FROM t ROWS FETCH NEXT 1 ROWS ONLY", red("fetch")},
        {"SELECT a FROM t WITH TIES", red("with")},
        {"SELECT a FROM t GROUP BY a WITH x AS (SELECT 1 AS b) SELECT b FROM x", red("with")},
        {"SELECT a FROM t WITH ROLLUP", red("with")},
        {"SELECT TOP 1 a FROM t ORDER BY a SELECT 2 WITH TIES", red("select")},
    };
    // Rows run in table order and a wrong verdict ends the test, so rows after the first failure
    // are not checked; a wrong text alone is recorded and the loop goes on.
    for (const auto& d : durumlar) {
        auto r = salt_okuma_kapisi(d.sql);
        // An empty optional marks acceptance, so the expected text may be dereferenced only in the
        // other branch.
        if (!d.red) {
            ASSERT_TRUE(r) << d.sql << "\n" << r.hata();
            EXPECT_EQ(*r, d.sql);
        } else {
            ASSERT_FALSE(r) << d.sql;
            EXPECT_EQ(r.hata(), *d.red) << d.sql;
        }
    }
}

}  // namespace
}  // namespace tolva::zirve

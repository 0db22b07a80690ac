// The read-only guard: every fixed statement of the Zirve schema reader and ledger learning
// passes; the guard's own cases keep their texts; the ways around a substring list are refused.
#include <gtest/gtest.h>

#include "zirve/kapi.hpp"

namespace tolva::zirve {
namespace {

// Feeds SQL texts to salt_okuma_kapisi, which gives back either the statement to run or a refusal
// text. The four constants are those refusal texts, compared word for word, so a changed message
// fails here. One test passes the fixed catalogue and ledger statements and expects them back
// unchanged. The second walks through accepted and refused forms side by side, including trimming,
// and the third lists spellings that a plain search for words would miss.
constexpr const char* kCoklu = "noktalı virgülle ayrılmış çoklu ifade reddedildi";
constexpr const char* kYalniz = "yalnız select/with sorguları çalıştırılabilir";
constexpr const char* kYazma = "yazma/yonetim ifadesi içeren sorgu reddedildi";
constexpr const char* kSelectYok = "sorguda select bulunmuyor";

TEST(SaltOkumaKapisi, SabitIfadelerGecer) {
    // Several of these hold a select inside parentheses, which must not be taken for a second
    // statement the way "select 1 select 2" is. A statement that the gate starts to refuse here
    // would stop the schema reader or ledger learning.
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
    };
    for (const char* s : ifadeler) {
        auto r = salt_okuma_kapisi(s);
        ASSERT_TRUE(r) << s << "\n" << r.hata();
        // None of these has outer blanks or a closing semicolon, so the result must equal the
        // input byte for byte.
        EXPECT_EQ(*r, s);
    }
}

TEST(SaltOkumaKapisi, KendiDurumlari) {
    struct Durum {
        const char* sql;
        const char* beklenen;  // accepted statement, or the refusal text
        bool kabul;
    };
    // Closing semicolons are cut off together with outer blanks, but in "select 1; ;" a semicolon
    // is left inside and the text counts as several statements. Some words are refused even within
    // a name or a literal: created_at, last_update and 'exec' all fail. "into" is treated more
    // finely and may stand in quotes or brackets. Union, except and intersect join selects into
    // one statement, and a leading comment or parenthesis fails because the text must begin with
    // select or with.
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
            // ASSERT, because dereferencing r below needs a value.
            ASSERT_TRUE(r) << d.sql << "\n" << r.hata();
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
        const char* beklenen;
    };
    // "into" has to be found whether a tab, a bracket, a comment or a line break stands next to
    // it. T-SQL needs no semicolon between statements, so a second select, declare, with or set at
    // the outer level is refused as well. The functions listed read from other servers or from
    // files, although they appear inside a select. SQL Server nests block comments, so the last
    // text ends its comment later than a reader that stops at the first closing mark would think.
    const Durum durumlar[] = {
        {"select a\tinto yeni from t", kYazma},
        {"select a into[yeni] from t", kYazma},
        {"select a/**/into yeni from t", kYazma},
        {"select a from t -- into", kYazma},
        {"select a into\r\nyeni from t", kYazma},
        {"select 1 select 2", kCoklu},
        {"select 1 declare @x int", kCoklu},
        {"with x as (select 1 as a) select a from x select 2", kCoklu},
        {"select 1 with x as (select 2 as b) select b from x", kCoklu},
        {"select 1 set nocount on", kCoklu},
        {"select * from opendatasource('SQLNCLI', 'Data Source=x').db.dbo.t", kYazma},
        {"select * from sys.fn_get_audit_file('c:\\x\\*', default, default)", kYazma},
        {"select * from sys.fn_xe_file_target_read_file('c:\\x*.xel', null, null, null)", kYazma},
        {"select * from fn_trace_gettable('c:\\x.trc', default)", kYazma},
        {"select 1 /* a /* b */ c */", kYazma},
    };
    for (const auto& d : durumlar) {
        auto r = salt_okuma_kapisi(d.sql);
        ASSERT_FALSE(r) << d.sql;
        EXPECT_EQ(r.hata(), d.beklenen) << d.sql;
    }
}

}  // namespace
}  // namespace tolva::zirve

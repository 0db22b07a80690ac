// The Zirve connection routines and query routines against the in-memory stand-in.
#include <cstdlib>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "cerceve/kayit.hpp"

#include "ortak/zirve_benzeri.hpp"
#include "zirve/baglanti.hpp"
#include "zirve/sorgular.hpp"

namespace tolva::zirve {
namespace {

using test::ZirveBenzeri;
using T = BaglantiHatasi::Tur;

// Drives the connection and query routines against ZirveBenzeri, an in-memory Zirve that records
// connection requests in istekler() and executed statements in ifadeler(), and that fails on
// demand through its ariza fields. The tests start from the settings built here, change a field
// where needed, and compare the recorded request, the returned value or the message. The
// connection tests create their own ZirveBenzeri. The query tests share one through the
// ZirveSorgulari fixture, so rows pushed into its tables after connecting are still seen by an
// open connection. The last two tests pin down how ZirveBenzeri itself answers transactions,
// inserts and catalogue queries.
ZirveAyar ayar(std::string sunucu = "sql01,1500") { return ZirveAyar{std::move(sunucu), "ZIRVE", "okur", " p "}; }

TEST(ZirveBaglanti, SunucuMetni) {
    struct Durum {
        const char* metin;
        SunucuAdresi beklenen;
    };
    // An instance name after the backslash is dropped, and a missing port becomes 1433. A port
    // that cannot be used leaves the text whole: 70000 lies above the TCP limit of 65535, so
    // "sql01,70000" stays the name and the port is again 1433. An empty host passes through here;
    // baglanti_kur is what turns it down.
    const Durum durumlar[] = {
        {"sql01,1500", {"sql01", 1500}},
        {"  sql01 ,  1500 ", {"sql01", 1500}},
        {"sql01\\ZIRVE", {"sql01", 1433}},
        {"sql01\\ZIRVE,1500", {"sql01", 1500}},
        {"sql01,abc", {"sql01,abc", 1433}},
        {"sql01,70000", {"sql01,70000", 1433}},
        {",1500", {"", 1500}},
        {"10.0.0.5", {"10.0.0.5", 1433}},
    };
    for (const auto& d : durumlar) EXPECT_EQ(sunucu_coz(d.metin), d.beklenen) << d.metin;
}

TEST(ZirveBaglanti, IstekAlanlariVeBosAlanlar) {
    ZirveBenzeri z;
    auto b = baglanti_kur(z, ayar(), Sifreleme::Zorunlu);
    ASSERT_TRUE(b);
    auto istek = z.istekler().back();
    EXPECT_EQ(istek.sunucu, "sql01");
    EXPECT_EQ(istek.port, 1500);
    EXPECT_EQ(istek.veritabani, "ZIRVE");
    EXPECT_EQ(istek.kullanici, "okur");
    EXPECT_EQ(istek.parola, " p ");  // as stored, not trimmed
    EXPECT_EQ(istek.seviye, Sifreleme::Zorunlu);

    ZirveAyar bos_db = ayar();
    // A blank database name travels as nullopt and not as an empty string, so a request without a
    // database can be told from one that names it.
    bos_db.veritabani = "  ";
    ASSERT_TRUE(baglanti_kur(z, bos_db, Sifreleme::Kapali));
    EXPECT_EQ(z.istekler().back().veritabani, std::nullopt);

    // Counted after the successful requests above, so an equal count at the end proves that both
    // refusals came before the connector was called. ",1500" gets that far because it parses to an
    // empty host with port 1500.
    const std::size_t once = z.istekler().size();
    auto c = baglanti_kur(z, ayar(",1500"), Sifreleme::Kapali);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.hata().mesaj, "Zirve sunucu adresi boş");
    ZirveAyar bos_kullanici = ayar();
    bos_kullanici.kullanici = "   ";
    auto d = baglanti_kur(z, bos_kullanici, Sifreleme::Kapali);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.hata().mesaj, "Zirve kullanıcısı boş");
    EXPECT_EQ(z.istekler().size(), once);  // no network activity
}

TEST(ZirveBaglanti, OkumaBaglantisiIkinciDenemesi) {
    struct Durum {
        T tur;
        const char* sifresiz;  // TOLVA_ZIRVE_SIFRESIZ, null for unset
        std::size_t deneme;
    };
    // A second attempt needs two things at once: the variable set to "1" and a fault of kind Ag,
    // ElSikisma or ZamanAsimi. The value "0" counts like an unset variable, and a Sunucu or
    // Sertifika fault ends after one attempt even with "1".
    const Durum durumlar[] = {
        {T::Ag, nullptr, 1},        {T::ElSikisma, nullptr, 1}, {T::ZamanAsimi, "0", 1},
        {T::Ag, "1", 2},            {T::ElSikisma, "1", 2},     {T::ZamanAsimi, "1", 2},
        {T::Sunucu, "1", 1},        {T::Sertifika, "1", 1},
    };
    auto& olay = ajan::olay();
    const auto eski_duzey = olay.level();
    // The warning under test has to reach the sink whatever level the shared logger had before.
    olay.set_level(spdlog::level::info);
    // The ASSERT macros return from the test function early. The destructor runs even then and
    // puts back the level of the logger, which other tests share.
    struct Geri {
        spdlog::level::level_enum duzey;
        ~Geri() { ajan::olay().set_level(duzey); }
    } geri{eski_duzey};
    for (const auto& d : durumlar) {
        // A new ring buffer for each row keeps the lines of one case out of the count of the next.
        auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
        // Level and message without a time stamp, so that the start of the line can be compared
        // with fixed text.
        sink->set_pattern("%l %v");
        olay.sinks().push_back(sink);
        // The environment outlives a row, so each row sets or clears the variable itself; the last
        // argument 1 overwrites a value left by an earlier row.
        if (d.sifresiz) ::setenv("TOLVA_ZIRVE_SIFRESIZ", d.sifresiz, 1);
        else ::unsetenv("TOLVA_ZIRVE_SIFRESIZ");
        ZirveBenzeri z;
        // The fault stays in force after the first attempt, so a repeated attempt fails too and b
        // holds an error in every row.
        z.ariza.baglanti = BaglantiHatasi{d.tur, "SQL bağlantısı kurulamadı: x"};
        auto b = baglan(z, ayar());
        ASSERT_FALSE(b);
        EXPECT_EQ(b.hata(), "SQL bağlantısı kurulamadı: x");
        const auto istekler = z.istekler();
        ASSERT_EQ(istekler.size(), d.deneme) << static_cast<int>(d.tur) << " " << (d.sifresiz ? d.sifresiz : "-");
        EXPECT_EQ(istekler.front().seviye, Sifreleme::Kapali);
        if (d.deneme == 2) {
            EXPECT_EQ(istekler.back().seviye, Sifreleme::Desteklenmiyor);
        }
        // Each attempt without encryption leaves a warning, and only such an attempt.
        olay.sinks().pop_back();
        auto satirlar = sink->last_formatted();
        for (auto& x : satirlar)
            while (!x.empty() && (x.back() == '\n' || x.back() == '\r')) x.pop_back();
        EXPECT_EQ(satirlar.size(), d.deneme - 1);
        if (d.deneme == 2) {
            // rfind with start position 0 can match only at the beginning and gives npos
            // otherwise, so this is a prefix test. Whatever follows the server name is left open.
            EXPECT_EQ(satirlar.front().rfind("warning zirve baglantisi sifrelemesiz deneniyor (TOLVA_ZIRVE_SIFRESIZ=1) "
                                              "sunucu=sql01", 0),
                      0u);
        }
    }
    ::unsetenv("TOLVA_ZIRVE_SIFRESIZ");
    ZirveBenzeri z;
    ASSERT_TRUE(baglan(z, ayar()));
    EXPECT_EQ(z.istekler().size(), 1u);

    z.ariza.baglanti = BaglantiHatasi{T::Ag, "sunucuya ulaşılamadı (sql01:1500): Connection refused"};
    // The writing side has its own baglan with a typed error. hata_metni puts "Zirve'ye
    // erişilemedi: " in front, and the connector's text follows unchanged.
    auto e = zirve_yaz::mssql::baglan(z, zirve_yaz::yazma_ayarlarini_oku(ayar()));
    ASSERT_FALSE(e);
    EXPECT_EQ(zirve_yaz::hata_metni(e.hata()), "Zirve'ye erişilemedi: sunucuya ulaşılamadı (sql01:1500): Connection refused");
}

// Holds the in-memory database and two helpers. GoogleTest builds a new fixture object for each
// test, so rows, faults and recorded statements do not carry over.
class ZirveSorgulari : public ::testing::Test {
protected:
    // Hands the connection over to the caller. ASSERT_TRUE needs a void function, so a failed
    // connection is only recorded here by EXPECT_TRUE and the value is taken regardless; set
    // faults that break connecting after this call.
    std::unique_ptr<SqlBaglantisi> baglanti() {
        auto b = baglan(z, ayar());
        EXPECT_TRUE(b);
        return std::move(b).deger();
    }
    // Adds one ledger line straight to the table, past any SQL. A nullopt amount is an empty
    // column, which fisi_geri_oku reports as 0. Lines of one voucher share fisno and differ in
    // refno2.
    void satir(std::string fisno, int refno2, std::string gmkod, std::optional<std::int64_t> borc,
               std::optional<std::int64_t> alacak, std::string evrak = "", std::string vkn = "") {
        test::YevmiyeSatiri y;
        y.fisno = std::move(fisno);
        y.refno2 = refno2;
        y.gmkod = std::move(gmkod);
        y.borclu = borc;
        y.alacakli = alacak;
        y.evrakno = std::move(evrak);
        y.vergino = std::move(vkn);
        z.yevmiye.push_back(y);
    }
    // Outlives the connections held in test bodies, which matters because closing a connection
    // with an open transaction still changes these tables.
    ZirveBenzeri z;
};

TEST_F(ZirveSorgulari, MukerrerArama) {
    using M = zirve_yaz::mssql::ZirveMukerrer;
    satir("000000007", 1, "120", 100, std::nullopt, "ABC 123", "1234567890");
    satir("000000007", 2, "600", std::nullopt, 100, "ABC 123", "");
    satir("000000009", 1, "120", 100, std::nullopt, "X1", "");
    satir("000000010", 1, "120", 100, std::nullopt, "X1", "");
    z.fatura.push_back({"ettn-1", 1});
    auto b = baglanti();
    // The stored "ABC 123" is found by "ABC123", so spaces do not count. Both lines of voucher
    // 000000007 match, yet the voucher is named once.
    EXPECT_EQ(*zirve_yaz::mssql::mukerrer_ara(*b, "ABC123", "1234567890", ""), (M{M::Tur::TekFis, {"000000007"}}));
    EXPECT_EQ(*zirve_yaz::mssql::mukerrer_ara(*b, "ABC123", "", ""), (M{M::Tur::TekFis, {"000000007"}}));
    // The voucher carries 1234567890 on its first line, so another tax number rules it out
    // although the document number fits.
    EXPECT_EQ(zirve_yaz::mssql::mukerrer_ara(*b, "ABC123", "9999999999", "")->tur, M::Tur::Yok);
    EXPECT_EQ(*zirve_yaz::mssql::mukerrer_ara(*b, "X1", "", ""), (M{M::Tur::CokFis, {"000000009", "000000010"}}));
    // A tax number also finds a voucher none of whose lines carries one (ours put it only on
    // 120/320 lines); a Vergino of spaces is none.
    satir("000000011", 1, "770", 100, std::nullopt, "Y2", "  ");
    satir("000000011", 2, "102", std::nullopt, 100, "Y2", "");
    satir("000000012", 1, "770", 100, std::nullopt, "Z3", "1 234");
    satir("000000012", 2, "102", std::nullopt, 100, "Z3", "");
    const struct {
        const char* evrak;
        const char* vkn;
        M beklenen;
    } vergili[] = {
        {"X1", "1234567890", {M::Tur::CokFis, {"000000009", "000000010"}}},
        {"Y2", "5555555555", {M::Tur::TekFis, {"000000011"}}},
        {"Z3", "1234", {M::Tur::TekFis, {"000000012"}}},
        {"Z3", "5555555555", {M::Tur::Yok, {}}},
    };
    for (const auto& d : vergili)
        EXPECT_EQ(*zirve_yaz::mssql::mukerrer_ara(*b, d.evrak, d.vkn, ""), d.beklenen) << d.evrak << " " << d.vkn;
    // No voucher has the document number YOK, so the ETTN decides.
    EXPECT_EQ(zirve_yaz::mssql::mukerrer_ara(*b, "YOK", "", "ettn-1")->tur, M::Tur::EttnMuhasebede);
    EXPECT_EQ(zirve_yaz::mssql::mukerrer_ara(*b, "YOK", "", " ettn-1")->tur, M::Tur::Yok);  // not trimmed
    const std::size_t once = z.ifadeler().size();
    EXPECT_EQ(zirve_yaz::mssql::mukerrer_ara(*b, "YOK", "", "   ")->tur, M::Tur::Yok);
    EXPECT_EQ(z.ifadeler().size(), once + 1);  // a blank ETTN is not looked up
}

TEST_F(ZirveSorgulari, GeriOkuma) {
    // Stored out of order, with a padded voucher number and unreduced account codes, to show what
    // reading back evens out: lines come sorted by refno2, "600.01" becomes "60001" and "120 a"
    // becomes "120A".
    satir(" 000000007 ", 2, "600.01", std::nullopt, 10000);
    satir("000000007", 1, "120 a", 10000, std::nullopt);
    auto b = baglanti();
    auto g = zirve_yaz::mssql::fisi_geri_oku(*b, "000000007");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->satirlar, (std::vector<zirve_yaz::GeriOkunanSatir>{{1, "120A", 10000, 0}, {2, "60001", 0, 10000}}));
    EXPECT_EQ(g->baslik_toplamlari, std::nullopt);  // no dbo.fisbil row

    test::FisbilSatiri f;
    f.fisno = "000000007";
    f.btop = 10000;
    z.fisbil.push_back(f);
    g = zirve_yaz::mssql::fisi_geri_oku(*b, "000000007");
    ASSERT_TRUE(g);
    // The credit total was not set in the row, and it stays nullopt instead of turning into 0,
    // unlike the empty amounts of the ledger lines.
    EXPECT_EQ(g->baslik_toplamlari, (zirve_yaz::BaslikToplamlari{10000, std::nullopt}));

    // A second header with the same number is an error; neither of the two is picked.
    z.fisbil.push_back(f);
    g = zirve_yaz::mssql::fisi_geri_oku(*b, "000000007");
    ASSERT_FALSE(g);
    EXPECT_EQ(zirve_yaz::hata_metni(g.hata()), "geri okuma farkı (fiş 000000007): fiş başlığı 2 kez bulundu");

    // The duplicate header is still there, but the unreadable amount column is what gets reported.
    z.ariza.para_kolonlari = true;
    g = zirve_yaz::mssql::fisi_geri_oku(*b, "000000007");
    ASSERT_FALSE(g);
    EXPECT_EQ(zirve_yaz::hata_metni(g.hata()), "Zirve SQL hatası: tutar kolonu okunamadı (tür doğrulanmadı)");

    z.ariza.sql_hatasi = "'Invalid object name' sunucu sql01";
    g = zirve_yaz::mssql::baglanip_geri_oku(z, zirve_yaz::yazma_ayarlarini_oku(ayar()), "000000007");
    ASSERT_FALSE(g);
    EXPECT_EQ(zirve_yaz::hata_metni(g.hata()), "Zirve SQL hatası: 'Invalid object name' sunucu sql01");
}

// The stand-in's writer and schema statements, as later helpers rely on them.
TEST_F(ZirveSorgulari, BenzerinYaziciIfadeleri) {
    const std::string basla = "SET XACT_ABORT ON; BEGIN TRANSACTION";
    // sp_getapplock returns 0 or 1 when the lock is granted and a negative number when it is not.
    // With the Transaction owner the lock ends at commit or rollback, so it has to be requested
    // after BEGIN TRANSACTION.
    const std::string kilit =
        "DECLARE @ad nvarchar(255) = LEFT(CONCAT('ZIRVE_FISNO_', DB_NAME()), 255); DECLARE @r int; EXEC @r = "
        "sp_getapplock @Resource = @ad, @LockMode = 'Exclusive', @LockOwner = 'Transaction', @LockTimeout = @P1; "
        "SELECT @r";
    // TRY_CAST turns a voucher number that is not numeric into NULL, which MAX skips. Both tables
    // are asked because a number may stand in just one of them, as 41 does below.
    const std::string numara =
        "SELECT MAX(sayi) FROM ( SELECT MAX(TRY_CAST(Fisno AS BIGINT)) AS sayi FROM dbo.fisbil UNION ALL SELECT "
        "MAX(TRY_CAST(Fisno AS BIGINT)) AS sayi FROM dbo.yevmiye ) AS birlesik";
    // The last parameter is the caller's own key: the next statement finds the new row's Refno
    // through it, and the ledger lines need that Refno.
    const std::string fisbil =
        "INSERT INTO dbo.fisbil (Fistar, Fistur, Fisno, Yevno, Sube, Btop, Atop, Nereden, Ekaciklama, Ozkod, "
        "Islemtipi, Eynm, Eynmk, Cmiorbmi, Masrafmerkezi, Onaylimi, Fisekilit, Kayittarihi, fisbil_pid, fis_guid) "
        "VALUES (@P1, '3', @P2, NULL, '', CAST(@P3 AS decimal(19,2)), CAST(@P4 AS decimal(19,2)), 'G', @P5, @P6, 1, "
        "0, 0, 0, '', '', '', GETDATE(), '', CAST(@P7 AS uniqueidentifier))";
    const std::string refno = "SELECT Refno FROM dbo.fisbil WHERE fis_guid = CAST(@P1 AS uniqueidentifier)";
    const std::string yevmiye =
        "INSERT INTO dbo.yevmiye (Refno, Refno2, Tip, Gmkod, Fistar, Fistur, Fisno, Yevno, Aciklama, Borclu, "
        "Alacakli, Islemtipi, Evraktarihi, Evrakno, Belge_Turu, Vergino) VALUES (@P1, @P2, @P3, @P4, @P5, '3', @P6, "
        "NULL, @P7, CAST(@P8 AS decimal(19,2)), CAST(@P9 AS decimal(19,2)), 1, @P10, @P11, 8, @P12)";
    // Counts other headers with the same number; Refno <> @P2 leaves out the row just written, so
    // 0 means the number is unique.
    const std::string tekil =
        "SELECT COUNT(*) FROM dbo.fisbil WHERE LTRIM(RTRIM(ISNULL(Fisno, ''))) = @P1 AND Refno <> @P2";
    using D = SqlDeger;
    satir("41", 1, "120", 100, std::nullopt);
    // These two faults show up further down: a competing header appears under the same number, and
    // the ledger insert reports 0 rows where 1 was written.
    z.ariza.numara_kapilsin = 1;
    z.ariza.eksik_bildirim = 1;
    auto b = baglanti();
    ASSERT_TRUE(b->toplu(basla));
    EXPECT_EQ(b->sorgu(kilit, {D::int32(15000)})->ilk().satirlar.at(0).at(0).tam, 0);
    EXPECT_EQ(b->toplu(numara)->ilk().satirlar.at(0).at(0).tam, 41);
    EXPECT_EQ(b->sorgu(fisbil, {D::tarih("2024-05-01"), D::metin_("000000042"), D::metin_("100.00"),
                                D::metin_("100.00"), D::metin_("a"), D::metin_("OZ"), D::metin_("g-1")})
                  ->etkilenen,
              1);
    const auto ref = b->sorgu(refno, {D::metin_("g-1")})->ilk().satirlar.at(0).at(0).tam;
    auto y = b->sorgu(yevmiye, {D::int32(static_cast<std::int32_t>(ref)), D::int32(1), D::metin_("B"), D::metin_("120"),
                                D::tarih("2024-05-01"), D::metin_("000000042"), D::metin_("a"), D::metin_("100.00"),
                                D::null(SqlTuru::Metin), D::tarih("2024-05-01"), D::metin_("E1"), D::metin_("")});
    EXPECT_EQ(y->etkilenen, 0);  // reported one short
    // Another writer took the number meanwhile.
    EXPECT_EQ(b->sorgu(tekil, {D::metin_("000000042"), D::int64(ref)})->ilk().satirlar.at(0).at(0).tam, 1);
    // Our header and the competing one. The rollback takes both away, and the ledger keeps just
    // the line added by satir, so the inserted one is gone too.
    EXPECT_EQ(z.fisbil.size(), 2u);
    ASSERT_TRUE(b->toplu("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION"));
    EXPECT_TRUE(z.fisbil.empty());
    EXPECT_EQ(z.yevmiye.size(), 1u);

    // A dropped connection rolls back; a lost commit keeps the rows.
    ASSERT_TRUE(b->toplu(basla));
    ASSERT_TRUE(b->sorgu(fisbil, {D::tarih("2024-05-01"), D::metin_("000000042"), D::metin_("1.00"), D::metin_("1.00"),
                                  D::metin_(""), D::metin_(""), D::metin_("g-2")}));
    // Destroying the connection inside the transaction is the dropped connection.
    b.reset();
    EXPECT_TRUE(z.fisbil.empty());
    z.ariza.commit_kayip = true;
    b = baglanti();
    ASSERT_TRUE(b->toplu(basla));
    ASSERT_TRUE(b->sorgu(fisbil, {D::tarih("2024-05-01"), D::metin_("000000043"), D::metin_("1.50"), D::metin_("1.50"),
                                  D::metin_(""), D::metin_(""), D::metin_("g-3")}));
    // The call fails although the row is kept, so a failed commit does not prove that nothing was
    // written.
    EXPECT_FALSE(b->toplu("COMMIT TRANSACTION"));
    ASSERT_EQ(z.fisbil.size(), 1u);
    // Amounts are held in hundredths: "1.50" is read back as 150.
    EXPECT_EQ(z.fisbil[0].btop, 150);

    z.ariza.kilit_sonucu = -1;
    EXPECT_EQ(b->sorgu(kilit, {D::int32(15000)})->ilk().satirlar.at(0).at(0).tam, -1);
}

TEST_F(ZirveSorgulari, BenzerinKatalogu) {
    z.katalog["dbo.fisbil"].tetikler[0].tanim.reset();  // encrypted
    z.katalog["ExpressAktarim.Fatura"].var = false;
    auto b = baglanti();
    // The name comes from the database itself and not from the settings, where it is "ZIRVE".
    EXPECT_EQ(b->toplu("SELECT DB_NAME()")->ilk().satirlar.at(0).at(0).metin, "ZIRVE2024");
    const std::string var = "SELECT CAST(CASE WHEN OBJECT_ID(@P1, 'U') IS NULL THEN 0 ELSE 1 END AS int)";
    EXPECT_EQ(b->sorgu(var, {SqlDeger::metin_("dbo.fisbil")})->ilk().satirlar.at(0).at(0).tam, 1);
    EXPECT_EQ(b->sorgu(var, {SqlDeger::metin_("ExpressAktarim.Fatura")})->ilk().satirlar.at(0).at(0).tam, 0);
    // The subquery puts a comma before each event name and STUFF removes the first one. Style 121
    // cut to 23 characters keeps the milliseconds of the modification time.
    const std::string tetik =
        "SELECT tr.name, CAST(tr.is_disabled AS int), CAST(tr.is_instead_of_trigger AS int), "
        "OBJECT_DEFINITION(tr.object_id), CONVERT(varchar(23), tr.modify_date, 121), STUFF((SELECT ',' + te.type_desc "
        "FROM sys.trigger_events te WHERE te.object_id = tr.object_id ORDER BY te.type_desc FOR XML PATH('')), 1, 1, "
        "'') FROM sys.triggers tr WHERE tr.parent_id = OBJECT_ID(@P1, 'U') ORDER BY tr.name";
    const auto t = b->sorgu(tetik, {SqlDeger::metin_("dbo.fisbil")})->ilk().satirlar.at(0);
    // The definition of an encrypted trigger arrives as NULL; the modification time is still
    // filled in.
    EXPECT_TRUE(t.at(3).bos);
    EXPECT_EQ(t.at(4).metin, "2024-01-02 03:04:05.678");
    EXPECT_EQ(t.at(5).metin, "INSERT,UPDATE");
}

}  // namespace
}  // namespace tolva::zirve

/*
 * Exercises the SQLite store layer, mostly on real database files in throwaway folders: opening
 * and migrating, triggers, waiting on locks, transactions, statement reuse and typed row reading.
 * A typical test opens the store through the local ac helper, changes it with yurut and compares
 * what plain SQL reads back with literal expectations. Migration tests first write an older layout
 * through a raw connection, so that the following db::ac has something to convert. The commit
 * counter, the waiting-writer flags and the clock belong to the process and not to one connection,
 * so the counter is compared with an earlier reading and a replaced clock is put back.
 */
#include "db/db.hpp"

#include "db/ac.hpp"
#include "db/belge.hpp"
#include "db/sayim.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ortak/depo.hpp"
#include "ortak/yardimci.hpp"
#include "tolva/ortak/zaman.hpp"

namespace fs = std::filesystem;
using namespace tolva;
using db::Baglanti;

namespace {

// Owns one unique directory for the length of a test. Declare it before the connections that live
// in it: locals are destroyed in reverse order, so the databases are closed before their folder is
// deleted.
class GeciciKlasor {
public:
    GeciciKlasor() {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // string, and yol_ is taken from it after the call.
        std::string sablon = (fs::temp_directory_path() / "tolva-db-XXXXXX").string();
        if (!::mkdtemp(sablon.data())) throw std::runtime_error("mkdtemp");
        yol_ = sablon;
    }
    ~GeciciKlasor() {
        std::error_code ec;
        // Owner rights are added first because a directory that lost its write or search right
        // cannot be emptied. Both calls report through ec, since a destructor must not throw; a
        // failed cleanup is ignored.
        fs::permissions(yol_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(yol_, ec);
    }
    const fs::path& yol() const { return yol_; }

private:
    fs::path yol_;
};

// Unwraps the result or throws, which gtest reports as a failure of the running test. ASSERT
// macros cannot be used here because they need a function returning void. Tests that expect
// opening to fail call db::ac themselves.
Baglanti ac(const fs::path& yol) {
    auto b = db::ac(yol);
    if (!b) throw std::runtime_error(b.hata());
    return std::move(b).deger();
}

// Accepts several statements in one text. ASSERT_TRUE returns from this helper alone, so after a
// failed statement the test is marked failed but its caller carries on.
void yurut(Baglanti& b, const std::string& sql) {
    auto s = b.calistir(sql);
    ASSERT_TRUE(s) << sql << ": " << s.hata();
}

// Throws on a failed query and also on one without a row, because tek_sayi_sorgula treats a
// missing row as an error; an empty result therefore cannot pass for 0.
std::int64_t sayi(Baglanti& b, const std::string& sql) {
    auto s = db::tek_sayi_sorgula(b, sql);
    if (!s) throw std::runtime_error(sql + ": " + s.hata());
    return *s;
}

// Gives one string per row with the columns joined by a bar. Bars inside a value are not escaped,
// so expected strings for such values hold more bars than there are column borders.
std::vector<std::string> metinler(Baglanti& b, const std::string& sql) { return tolva::test::sorgu_satirlari(b, sql); }

// Ordering by cid gives the columns in table order, which lets tests check that added columns
// stand last. The table name is pasted into the SQL text, so pass literals.
std::vector<std::string> kolonlar(Baglanti& b, const std::string& tablo) {
    return metinler(b, "select name from pragma_table_info('" + tablo + "') order by cid");
}

// Flattens the schema into one comparable string. Automatic indexes have a null sql, and without
// coalesce the whole concatenation would become null for them; ordering by name removes any
// dependence on creation order.
std::string sema(Baglanti& b) {
    std::string s;
    for (const auto& satir : metinler(b, "select type || name || coalesce(sql, '') from sqlite_master order by name"))
        s += satir + "\n";
    return s;
}

// The raw connection closes when the helper returns, so the later db::ac finds a file holding just
// what the given statements made.
void eski_dosya(const fs::path& yol, const std::string& sql) {
    auto b = test::ham_ac(yol);
    ASSERT_TRUE(b) << b.hata();
    yurut(*b, sql);
}

}  // namespace

TEST(DbAc, YeniKlasordeTumSemayiKurarVeTekrarAcmakDegistirmez) {
    GeciciKlasor k;
    // Neither "ust" nor "ajan" exists yet, so opening has to create the folders as well as the
    // file.
    const fs::path yol = k.yol() / "ust" / "ajan" / "ajan.db";
    auto b = ac(yol);

    // The sets below are compared for equality, not for inclusion: a table, index or trigger added
    // to the schema fails this test until its name is listed here.
    const std::set<std::string> tablolar = {
        "aktarim", "ayar", "baglama_bulgu", "baglama_ekstre_ozet", "belge", "belge_anahtar",
        "belge_kalem", "belge_satir", "belge_tutar", "durum_gecmisi", "duzeltme", "ekstre_hareket",
        "ekstre_kimlik", "firma", "gecmis_kirli", "gunluk", "hesap", "hesap_gosterim", "hesap_nesli", "kalem", "kilit",
        "kur_cetveli", "kutuphane", "kuyruk", "onay_baglam", "resmi_tatil", "sayim", "sozluk_nesli",
        "tedarikci_gecmis", "z_sayac", "zirve_yazim", "zirve_onayli_iz", "erp_gonderim", "beyanname_takvimi",
        "kontrol_girdi"};
    const std::set<std::string> indeksler = {
        "aktarim_belge", "baglama_ekstre_ozet_firma", "belge_kalem_hesap", "belge_sira_ad", "belge_sira_ad_azalan",
        "belge_sira_durum", "belge_sira_durum_azalan", "belge_sira_firma", "belge_sira_firma_azalan",
        "belge_sira_tur", "belge_sira_tur_azalan", "belge_sira_zaman", "belge_tutar_vergi", "durum_gecmisi_belge",
        "duzeltme_belge", "ekstre_kimlik_belge", "tedarikci_vkn", "zirve_yazim_fis", "zirve_onayli_iz_firma",
        "erp_gonderim_belge", "ekstre_hareket_tutar", "baglama_bulgu_tur"};
    const std::set<std::string> tetikleyiciler = {
        "aktarim_silme_yasak", "belge_durum_gecmis_ilk", "belge_durum_gecmis_yaz",
        "belge_durum_kilidi", "durum_gecmisi_degismez_guncelle", "durum_gecmisi_degismez_silme",
        "duzeltme_degismez_guncelle", "duzeltme_degismez_silme", "gecmis_belge_guncelle", "gecmis_belge_sil",
        "gecmis_kalem_ekle", "gecmis_kalem_guncelle", "gecmis_kalem_sil", "gecmis_tutar_ekle",
        "gecmis_tutar_guncelle", "gecmis_tutar_sil", "hesap_nesli_ekle", "hesap_nesli_guncelle",
        "hesap_nesli_sil", "hesap_nesli_gosterim_ekle", "hesap_nesli_gosterim_guncelle",
        "hesap_nesli_gosterim_sil", "sayim_belge_durum", "sayim_belge_ekle",
        "sayim_belge_sil", "sayim_kalem_ekle", "sayim_kalem_sil", "sozluk_nesli_ekle", "sozluk_nesli_guncelle",
        "sozluk_nesli_sil", "zirve_onayli_iz_degismez_guncelle", "zirve_onayli_iz_degismez_silme"};
    auto kume = [&](const char* sql) {
        auto v = metinler(b, sql);
        return std::set<std::string>(v.begin(), v.end());
    };
    EXPECT_EQ(kume("select name from sqlite_master where type='table' and name not like 'sqlite_%'"), tablolar);
    // Indexes that SQLite makes by itself for primary keys and unique constraints have no sql
    // text, so this condition keeps them out of the comparison.
    EXPECT_EQ(kume("select name from sqlite_master where type='index' and sql is not null"), indeksler);
    EXPECT_EQ(kume("select name from sqlite_master where type='trigger'"), tetikleyiciler);

    // Columns the migration step adds come after those the main batch declares.
    EXPECT_EQ(kolonlar(b, "hesap"), (std::vector<std::string>{"firma", "kod", "ad", "metin"}));
    EXPECT_EQ(kolonlar(b, "belge_tutar"),
              (std::vector<std::string>{"belge_id", "matrah_kurus", "kdv_kurus", "toplam_kurus", "tarih",
                                        "satici", "yazim_tarihi", "karsi_hesap", "evrak_no", "vergi_no",
                                        "tevkifat_kurus", "karsi_kural", "yon", "diger_vergi_kodu",
                                        "diger_vergi_kurus", "stopaj_kurus"}));
    EXPECT_EQ(kolonlar(b, "ekstre_hareket").back(), "hesap");
    EXPECT_EQ(kolonlar(b, "belge_satir"),
              (std::vector<std::string>{"belge_id", "sira", "hesap", "borc_kurus", "alacak_kurus", "aciklama",
                                        "kural", "doviz_kodu", "doviz_kurus"}));
    EXPECT_EQ(kolonlar(b, "kalem").back(), "kkeg_kural");
    EXPECT_EQ(metinler(b, "pragma journal_mode"), std::vector<std::string>{"wal"});

    // Rows inserted with few columns take the declared defaults.
    yurut(b, "insert into belge_tutar (belge_id) values ('b1')");
    EXPECT_EQ(metinler(b, "select karsi_hesap, tevkifat_kurus, karsi_kural from belge_tutar"),
              std::vector<std::string>{"320|0|"});

    struct stat st {};
    ASSERT_EQ(::stat(yol.c_str(), &st), 0);
    // Masking with 0777 drops the file type bits and leaves the permissions. The file is readable
    // and writable by its owner alone; the folder checked next is 0700 because entering a
    // directory also needs the search bit.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(yol.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The store is opened twice more while b is still open. A migration step that did not
    // recognise its own earlier work would alter some sql text or object name and break the
    // equality.
    const std::string ilk = sema(b);
    for (int i = 0; i < 2; ++i) {
        auto tekrar = ac(yol);
        EXPECT_EQ(sema(tekrar), ilk);
    }
}

TEST(DbAc, EskiDosyalarGocerVeVarsayilanlariAlir) {
    GeciciKlasor k;
    const fs::path yol = k.yol() / "ajan.db";
    // Three old layouts are converted by one open: hesap keyed by kod alone and carrying a column
    // the new table lacks, belge_satir without its last three columns, and belge_anahtar without
    // kapsam.
    eski_dosya(yol,
               "create table hesap (kod text primary key, ad text not null, eski text);"
               "insert into hesap values ('100', 'Kasa', 'x'), ('320', 'Satıcılar', 'y');"
               "create table belge_satir (belge_id text not null, sira integer not null, hesap text not null,"
               " borc_kurus integer not null default 0, alacak_kurus integer not null default 0,"
               " aciklama text not null default '', primary key (belge_id, sira));"
               "insert into belge_satir values ('b1', 0, '770', 100, 0, 'kira');"
               "create table belge_anahtar (anahtar text primary key, belge_id text not null, olusturma text not null);"
               "insert into belge_anahtar values ('O:7|14.03.2026|100', 'b1', 't1'), ('F:1|2', 'b2', 't2');");
    auto b = ac(yol);

    EXPECT_EQ(kolonlar(b, "hesap"), (std::vector<std::string>{"firma", "kod", "ad", "metin"}));
    // pk is 0 for columns outside the primary key and otherwise their position in it, counted from
    // 1. The result therefore shows both that the key became composite and that firma leads it.
    EXPECT_EQ(metinler(b, "select name from pragma_table_info('hesap') where pk > 0 order by pk"),
              (std::vector<std::string>{"firma", "kod"}));
    // Both accounts survive with firma and metin printed as empty. The old values 'x' and 'y' go
    // away with their column instead of moving into metin.
    EXPECT_EQ(metinler(b, "select firma, kod, ad, metin from hesap order by kod"),
              (std::vector<std::string>{"|100|Kasa|", "|320|Satıcılar|"}));
    // The last three fields are the added columns: kural reads as empty, doviz_kodu and
    // doviz_kurus as 0.
    EXPECT_EQ(metinler(b, "select hesap, borc_kurus, aciklama, kural, doviz_kodu, doviz_kurus from belge_satir"),
              std::vector<std::string>{"770|100|kira||0|0"});
    // Receipt keys become keys of their holder's firm; the others stay keys of the whole store.
    EXPECT_EQ(metinler(b, "select anahtar, kapsam, belge_id, olusturma from belge_anahtar order by anahtar"),
              (std::vector<std::string>{"F:1|2||b2|t2", "O:7|14.03.2026|100|b1|b1|t1"}));
    // The first key contains two bars of its own, so in its row above the last three fields are
    // kapsam, belge_id and olusturma. deger_veya folds a failed lookup into none, which then fails
    // the comparison instead of throwing.
    EXPECT_EQ(db::belge_anahtari_bul(b, "O:7|14.03.2026|100", "b3", db::AnahtarKapsami::Firma).deger_veya(std::optional<std::string>{}), std::optional<std::string>("b1"));
    EXPECT_EQ(db::belge_anahtari_bul(b, "F:1|2", "b3").deger_veya(std::optional<std::string>{}), std::optional<std::string>("b2"));
}

// A store from before the count rows gets them filled from its documents and dictionary at the
// next start, and the triggers keep them right from then on.
TEST(DbAc, EskiDepoyaSayimlarDoldurulur) {
    GeciciKlasor k;
    const fs::path yol = k.yol() / "ajan.db";
    {
        // The first open builds the current schema, which is then cut back to imitate an older
        // store. The block closes this connection before the file is opened again.
        auto b = ac(yol);
        yurut(b, "insert into belge (id, dosya, dosya_adi, tur, durum, ozet_hash, olusturma) values "
                 "('a', '/a', 'a', 'e-Fatura', 'Hazır', 'ha', 't'), ('b', '/b', 'b', 'e-Fatura', 'Kontrol gerekli', 'hb', 't'), "
                 "('c', '/c', 'c', 'e-Fatura', 'Kontrol gerekli', 'hc', 't'), "
                 "('d', '/d', 'd', 'e-Fatura', 'Zirve''ye yazıldı', 'hd', 't');"
                 "insert into kalem (kalem, hesap, sayi, guncelleme) values ('cay', '770', 1, ''), ('su', '153', 2, '');");
        // The five triggers go together with the table, so the next open finds neither the counts
        // nor anything that maintains them and has to rebuild both.
        yurut(b, "drop trigger sayim_belge_ekle; drop trigger sayim_belge_sil; drop trigger sayim_belge_durum; "
                 "drop trigger sayim_kalem_ekle; drop trigger sayim_kalem_sil; drop table sayim;");
    }
    auto b = ac(yol);
    // Compares the stored counts with fresh count(*) queries; ne tells the two calls apart in a
    // failure message. The ASSERT leaves just the lambda, not the test.
    auto ayni = [&](const char* ne) {
        const auto s = db::sayimlar(b);
        ASSERT_TRUE(s) << s.hata();
        EXPECT_EQ(s->belge, sayi(b, "select count(*) from belge")) << ne;
        EXPECT_EQ(s->kontrol, sayi(b, "select count(*) from belge where durum = 'Kontrol gerekli'")) << ne;
        EXPECT_EQ(s->yazildi, sayi(b, "select count(*) from belge where durum = 'Zirve''ye yazıldı'")) << ne;
        EXPECT_EQ(s->kalem, sayi(b, "select count(*) from kalem")) << ne;
    };
    ayni("göç");
    // A literal beside the computed comparison: documents b and c make 2. If both sides of the
    // comparison went wrong alike, for instance both 0, this would still notice.
    EXPECT_EQ(db::sayimlar(b)->kontrol, 2);
    // Touches a status change, a document delete and a dictionary delete. The counts go from belge
    // 4, kontrol 2, yazildi 1, kalem 2 to belge 3, kontrol 0, yazildi 2, kalem 1.
    yurut(b, "update belge set durum = 'Zirve''ye yazıldı' where id = 'b'; delete from belge where id = 'c'; "
             "delete from kalem where kalem = 'cay'");
    ayni("göçten sonra yazma");
}

// The commit counter moves once a commit is made, whichever door opened the connection, and not
// for a rollback; taking SQLite's own hook for it keeps the log checkpointed, so it does not grow
// with what was ever written.
TEST(DbAc, YazimSayaciVeGunlukDevri) {
    GeciciKlasor k;
    const fs::path yol = k.yol() / "ajan.db";
    auto b = ac(yol);
    // The second connection comes from db::baglan and the first from db::ac, so the writes below
    // cover both ways of opening.
    auto ikinci = db::baglan(yol);
    ASSERT_TRUE(ikinci) << ikinci.hata();
    yurut(b, "create table t (v blob)");
    auto n = db::yazim_sayaci();
    // The insert really happens inside the transaction, so an unchanged counter shows that it
    // follows commits and not executed statements.
    yurut(b, "begin; insert into t values (zeroblob(1000)); rollback");
    EXPECT_EQ(db::yazim_sayaci(), n);
    yurut(*ikinci, "insert into t values (zeroblob(1000))");
    EXPECT_GT(db::yazim_sayaci(), n);
    n = db::yazim_sayaci();
    yurut(b, "insert into t values (zeroblob(1000))");
    EXPECT_GT(db::yazim_sayaci(), n);

    // Checkpointed every 4096 pages (16 MiB): 48 MiB written leaves far less than that behind.
    for (int i = 0; i < 48; ++i) yurut(i % 2 ? b : *ikinci, "insert into t values (randomblob(1048576))");
    // 20u << 20 is 20 MiB, the 16 MiB threshold plus some room for the last commits. SQLite
    // restarts the log from its beginning after a checkpoint rather than shortening it, so the
    // file size shows its peak. Both connections are still open here; closing the last one would
    // normally remove the file.
    EXPECT_LT(fs::file_size(k.yol() / "ajan.db-wal"), 20u << 20);
}

// Start-up's connection holds a transaction of a few MiB in its cache to the commit: nothing of
// it is spilled into the log before (and written there a second time by the commit).
TEST(DbAc, BuyukIslemOnbellektenTasmaz) {
    GeciciKlasor k;
    auto b = ac(k.yol() / "ajan.db");
    yurut(b, "create table t (v text); create index t_v on t (v)");
    // 200 random bytes make 400 hex characters, so 6000 rows are about 2.4 MB of text, held once
    // in the table and again in the index. That is well beyond SQLite's usual page cache of about
    // 2 MB, so a connection with default settings would spill.
    yurut(b, "begin; with recursive s(i) as (select 1 union all select i + 1 from s where i < 6000) "
             "insert into t select hex(randomblob(200)) from s; commit");
    int tasan = 0, en_cok = 0;
    // The final 0 leaves the counter as it is. It counts from the opening of the connection, so a
    // zero covers the schema set-up as well as the large transaction.
    ASSERT_EQ(sqlite3_db_status(b.ham(), SQLITE_DBSTATUS_CACHE_SPILL, &tasan, &en_cok, 0), SQLITE_OK);
    EXPECT_EQ(tasan, 0);
}

TEST(DbAc, BasarisizHesapGocuDosyayiOlduguGibiBirakir) {
    GeciciKlasor k;
    const fs::path yol = k.yol() / "ajan.db";
    // Without a key the old table may hold a code twice, which the per-firm key refuses.
    eski_dosya(yol, "create table hesap (kod text, ad text); insert into hesap values ('100','a'), ('100','b');");
    auto b = db::ac(yol);
    ASSERT_FALSE(b);
    // rfind with position 0 matches at the start alone, which makes this a prefix test. The
    // columns that SQLite names after the colon are left open.
    EXPECT_EQ(b.hata().rfind("hesap göçü başarısız: UNIQUE constraint failed", 0), 0u) << b.hata();

    // Looks at the file through a raw connection, because db::ac would try the migration again.
    // The old columns and both rows must still be there, and no hesap_yeni table may remain from
    // the failed attempt.
    auto ham = test::ham_ac(yol);
    ASSERT_TRUE(ham);
    EXPECT_EQ(kolonlar(*ham, "hesap"), (std::vector<std::string>{"kod", "ad"}));
    EXPECT_EQ(sayi(*ham, "select count(*) from hesap"), 2);
    EXPECT_EQ(sayi(*ham, "select count(*) from sqlite_master where name = 'hesap_yeni'"), 0);
}

TEST(DbAc, AcilamayanYollarHataMetniVerir) {
    GeciciKlasor k;
    {
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the open. With the padding it is longer than SQLite's 100-byte file header and
        // cannot be taken for an empty database.
        std::ofstream(k.yol() / "bozuk.db") << "bu bir veritabanı değil, yalnızca düz metin; " << std::string(200, 'x');
    }
    auto bozuk = db::ac(k.yol() / "bozuk.db");
    ASSERT_FALSE(bozuk);
    EXPECT_EQ(bozuk.hata(), "file is not a database");

    // A plain file stands where a folder is needed, so creating "alt" below it must fail. The
    // message may depend on the platform, hence the test asks just for some text.
    std::ofstream(k.yol() / "dosya") << "x";
    auto klasorsuz = db::ac(k.yol() / "dosya" / "alt" / "ajan.db");
    ASSERT_FALSE(klasorsuz);
    EXPECT_FALSE(klasorsuz.hata().empty());
}

// A background reader opens its own connection while others work on the store: a lock held
// for a moment must be waited for, or the document it was to read would stay unread.
TEST(DbAc, BaskaBaglantininKilidiniBekler) {
    GeciciKlasor k;
    const fs::path yol = k.yol() / "ajan.db";
    auto tutan = db::ac(yol);
    ASSERT_TRUE(tutan) << tutan.hata();
    // Exclusive locking mode takes hold at the next access and keeps the file lock after the
    // commit. The empty transaction forces that access, so the store stays locked although no
    // transaction is open.
    ASSERT_TRUE(tutan->calistir("pragma locking_mode=exclusive; begin immediate; commit;"));

    // The assignment destroys the old connection, which is what releases the lock. Until the join
    // the main thread must leave tutan alone, since this thread writes to it.
    std::thread birak([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        tutan = db::ac(k.yol() / "baska.db");  // closes the holding connection
    });
    auto acilan = db::ac(yol);
    // Joining before the check means the thread, which captures locals by reference, has ended
    // whatever the result of the open is.
    birak.join();
    EXPECT_TRUE(acilan) << acilan.hata();
}

// A store that stays busy is told by the result code (busy or locked), never by the library's
// text, and says so in one Turkish text; every other error keeps the library's text.
TEST(DbAc, MesgulDepoSonucKodundanTaninir) {
    GeciciKlasor k;
    const fs::path yol = k.yol() / "ajan.db";
    auto tutan = ac(yol);
    auto b = db::baglan(yol);
    ASSERT_TRUE(b) << b.hata();
    // A short wait keeps the busy cases quick while still being long enough to measure.
    b->bekleme_kur(std::chrono::milliseconds(100));
    yurut(*b, "create table t (x); insert into t values (1), (2);");
    // begin immediate takes the write lock without changing anything. The table for the later part
    // is made before this point, because b could not write afterwards.
    yurut(tutan, "begin immediate");

    // Busy: another connection holds the write lock beyond the wait.
    const auto bas = std::chrono::steady_clock::now();
    auto yaz = b->calistir("insert into ayar (anahtar, deger) values ('a', '1')");
    ASSERT_FALSE(yaz);
    EXPECT_EQ(yaz.hata(), db::kDepoMesgul);
    // Shows that the connection waited before giving up. There is just a lower bound, as an upper
    // one would depend on the load of the machine.
    EXPECT_GE(std::chrono::steady_clock::now() - bas, std::chrono::milliseconds(100));
    // The same refusal by way of a prepared statement: preparing needs no write lock and succeeds,
    // so the busy text arrives from the step.
    auto komut = b->hazirla("insert into ayar (anahtar, deger) values ('b', '2')");
    ASSERT_TRUE(komut);
    auto adim = komut->adim();
    ASSERT_FALSE(adim);
    EXPECT_EQ(adim.hata(), db::kDepoMesgul);
    // Waits that ended in failure must be counted out again, or writers would keep making way for
    // a connection that has given up.
    EXPECT_FALSE(db::yazma_bekleyen_var());
    yurut(tutan, "rollback");

    // Locked: a table dropped while the same connection still reads it.
    auto okuyan = b->hazirla("select x from t");
    // The step stops at the first of two rows, so the statement remains active and SQLite refuses
    // to drop the table under it. This conflict lies within one connection, so waiting could not
    // resolve it.
    ASSERT_TRUE(okuyan && *okuyan->adim());
    auto dus = b->calistir("drop table t");
    ASSERT_FALSE(dus);
    EXPECT_EQ(dus.hata(), db::kDepoMesgul);
    okuyan->sifirla();

    // Anything else: the library's own text.
    EXPECT_EQ(b->calistir("insert into yok_boyle values (1)").hata(), "no such table: yok_boyle");
    yurut(*b, "insert into ayar (anahtar, deger) values ('c', '3')");
    EXPECT_EQ(b->calistir("insert into ayar (anahtar, deger) values ('c', '4')").hata(),
              "UNIQUE constraint failed: ayar.anahtar");
    // The busy text is found behind a prefix too, so callers may wrap the error in their own
    // words. The library's wording in the next check does not count as busy.
    EXPECT_TRUE(db::mesgul_hatasi_mi(std::string("kayıt yazılamadı: ") + std::string(db::kDepoMesgul)));
    EXPECT_FALSE(db::mesgul_hatasi_mi("database is locked"));
}

// A writer that commits often lets a connection waiting for the lock in before its next
// transaction, instead of taking the lock again at once: a handler's, and a background
// writer's, whose wait is counted apart so that it never makes another background writer
// commit early.
TEST(DbAc, BekleyenYaziciyaYolVerilir) {
    GeciciKlasor k;
    const fs::path yol = k.yol() / "ajan.db";
    auto yazici = ac(yol);
    EXPECT_FALSE(db::yazma_bekleyen_var());
    EXPECT_FALSE(db::arka_plan_yazicisi_bekliyor());
    db::bekleyenlere_yol_ver(std::chrono::seconds(5));  // nobody waits: returns at once
    // The first round plays a handler and the second a background writer. Both use the same store,
    // so the keys differ to keep the second insert clear of the primary key on anahtar.
    for (const bool arka_plan : {false, true}) {
        const std::string anahtar = arka_plan ? "arka-plan" : "isleyici";
        yurut(yazici, "begin immediate");
        // Filled by the thread and read after the join. Being optional, it separates a thread that
        // stored no result from a write that failed.
        std::optional<db::DbSonuc> sonuc;
        std::thread bekleyen([&] {
            auto b = db::baglan(yol);
            // The mark has to be set before the write, so that the wait is reported by
            // arka_plan_yazicisi_bekliyor and not by yazma_bekleyen_var.
            if (b && arka_plan) b->arka_plan_yazicisi();
            sonuc = b ? b->calistir("insert into ayar (anahtar, deger) values ('" + anahtar + "', '1')")
                      : db::DbSonuc(hata(b.hata()));
        });
        // Polls until the other thread is really waiting for the lock. Without this the commit
        // could come first and the test would pass with nobody to make way for.
        ASSERT_TRUE(test::kosul_bekle(
            [&] { return arka_plan ? db::arka_plan_yazicisi_bekliyor() : db::yazma_bekleyen_var(); }))
            << anahtar;
        EXPECT_EQ(db::yazma_bekleyen_var(), !arka_plan) << anahtar;
        EXPECT_EQ(db::arka_plan_yazicisi_bekliyor(), arka_plan) << anahtar;
        yurut(yazici, "commit");
        // The commit has to come first: while this connection holds the lock, the waiter cannot
        // proceed. The five seconds are an upper limit, and afterwards both waiting flags must be
        // down.
        db::bekleyenlere_yol_ver(std::chrono::seconds(5));
        EXPECT_FALSE(db::yazma_bekleyen_var());
        EXPECT_FALSE(db::arka_plan_yazicisi_bekliyor());
        // The waiter's write is in before the writer's next transaction.
        yurut(yazici, "begin immediate");
        EXPECT_EQ(sayi(yazici, "select count(*) from ayar where anahtar = '" + anahtar + "'"), 1) << anahtar;
        yurut(yazici, "commit");
        bekleyen.join();
        ASSERT_TRUE(sonuc);
        EXPECT_TRUE(*sonuc) << sonuc->hata();
    }
}

// Readers beside the writer open the store read-only: such a connection must change nothing
// of the file (no journal-mode switch, no schema) and wait on a busy store rather than fail.
TEST(DbAc, SaltOkunurBaglantiDosyayiDegistirmez) {
    GeciciKlasor k;
    // A missing file is an error for a read-only open, and the attempt must not leave an empty
    // database behind.
    EXPECT_FALSE(db::salt_okunur_baglan(k.yol() / "yok.db"));
    EXPECT_FALSE(fs::exists(k.yol() / "yok.db"));

    const fs::path yol = k.yol() / "eski.db";
    eski_dosya(yol, "create table t (x); insert into t values (1);");
    {
        auto b = db::salt_okunur_baglan(yol);
        ASSERT_TRUE(b) << b.hata();
        // The timeout is in milliseconds, so a reader waits up to five seconds on a busy store.
        EXPECT_EQ(sayi(*b, "pragma busy_timeout"), 5000);
        // "delete" is SQLite's ordinary rollback journal, which the raw connection left in place.
        // WAL mode is recorded in the file itself, so a switch by the reader would also show up in
        // the raw check after this block.
        EXPECT_EQ(metinler(*b, "pragma journal_mode"), (std::vector<std::string>{"delete"}));
        EXPECT_EQ(sayi(*b, "select count(*) from t"), 1);
        auto yaz = b->calistir("insert into t values (2)");
        ASSERT_FALSE(yaz);
        EXPECT_EQ(yaz.hata(), "attempt to write a readonly database");
    }
    auto ham = test::ham_ac(yol);
    ASSERT_TRUE(ham);
    EXPECT_EQ(metinler(*ham, "pragma journal_mode"), (std::vector<std::string>{"delete"}));
    // sema joins type, name and sql without separators: "table" and "t" give "tablet", followed by
    // the statement, whose leading keywords SQLite stores in capitals.
    EXPECT_EQ(sema(*ham), "tablet" "CREATE TABLE t (x)\n");
    EXPECT_FALSE(fs::exists(k.yol() / "eski.db-wal"));
}

TEST(DbAc, TekSayiVeHizliDenetim) {
    GeciciKlasor k;
    auto b = ac(k.yol() / "ajan.db");
    EXPECT_EQ(db::tek_sayi_sorgula(b, "select 41 + 1"), (Sonuc<std::int64_t, std::string>(42)));
    EXPECT_FALSE(db::tek_sayi_sorgula(b, "select id from gunluk"));  // no row is not 0
    EXPECT_FALSE(db::tek_sayi_sorgula(b, "select * from yok_boyle"));
    // A true result says that the check ran; its verdict is the returned text, so both have to be
    // tested.
    auto d = db::hizli_denetim(b);
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, "ok");
}

// Gives each test its own store. k is declared before b on purpose: members are built in this
// order and destroyed in reverse, so the folder exists before the open and outlives the
// connection.
class DbTetikleyici : public ::testing::Test {
protected:
    GeciciKlasor k;
    Baglanti b = ac(k.yol() / "ajan.db");

    // Inserts the document as "Yüklendi" and moves it to another status with an update, so the
    // triggers see the change. A document thus starts with one history row, or two when durum
    // differs. The summary "eski" marks the value that later updates try to replace.
    void belge(const std::string& id, const std::string& durum) {
        test::belge_yaz(b, {.id = id, .ozet = "eski", .dosya_adi = id, .dosya = "/x/" + id,
                            .olusturma = "2024-01-01T00:00:00+00:00", .ozet_hash = "h" + id});
        if (durum != "Yüklendi") yurut(b, "update belge set durum = '" + durum + "' where id = '" + id + "'");
    }
    // Rows come in the order they were written, as kim|islem|eski|yeni|neden, so back() is the
    // latest change.
    std::vector<std::string> gecmis(const std::string& id) {
        return metinler(b, "select kim, islem, eski, yeni, neden from durum_gecmisi where belge_id = '" + id +
                               "' order by id");
    }
    // at(0) throws when the document does not exist, which fails the test instead of reading past
    // the end.
    std::string satir(const std::string& id) {
        return metinler(b, "select durum, ozet from belge where id = '" + id + "'").at(0);
    }
};

TEST_F(DbTetikleyici, GecmisVeKararliDurumKilidi) {
    belge("a", "Yüklendi");
    // An insert with no context row is recorded as done by "sistem" with the action "isle"; the
    // old status is empty because there was none.
    EXPECT_EQ(gecmis("a"), std::vector<std::string>{"sistem|isle||Yüklendi|"});
    // glob gives 1 when the whole value matches: whole seconds and a trailing Z. There is one
    // history row at this point, so one result is expected.
    EXPECT_EQ(metinler(b, "select zaman glob '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]Z'"
                          " from durum_gecmisi"),
              std::vector<std::string>{"1"});

    belge("k", "Onaylandı");  // a decided document
    belge("h", "Hazır");
    EXPECT_EQ(gecmis("k").back(), "sistem|isle|Yüklendi|Onaylandı|");

    // Without a context the decided row keeps every old value; the other row still changes.
    yurut(b, "update belge set durum = 'Kontrol gerekli', ozet = 'yeni' where id in ('k', 'h')");
    EXPECT_EQ(satir("k"), "Onaylandı|eski");
    // Still two rows, the insert and the approval. The held-back update raises no error and leaves
    // no trace in the history.
    EXPECT_EQ(gecmis("k").size(), 2u);
    EXPECT_EQ(satir("h"), "Kontrol gerekli|yeni");

    // The same status changes other columns without a history row.
    yurut(b, "update belge set durum = 'Onaylandı', ozet = 'ayni' where id = 'k'");
    EXPECT_EQ(satir("k"), "Onaylandı|ayni");
    EXPECT_EQ(gecmis("k").size(), 2u);

    // With a row in onay_baglam the decided document can change again, and the history row takes
    // its kim, islem and neden from that context.
    yurut(b, "insert into onay_baglam (kim, islem, neden) values ('ayse', 'geri_al', 'yanlış firma')");
    yurut(b, "update belge set durum = 'Hazır' where id = 'k'");
    EXPECT_EQ(satir("k"), "Hazır|ayni");
    EXPECT_EQ(gecmis("k").back(), "ayse|geri_al|Onaylandı|Hazır|yanlış firma");
}

TEST_F(DbTetikleyici, YalnizEklenenTablolar) {
    belge("a", "Yüklendi");
    // SQLite triggers fire per affected row, so each table needs a row or the forbidden statements
    // would succeed by doing nothing. durum_gecmisi already has one from the insert of the
    // document.
    yurut(b, "insert into duzeltme (belge_id, zaman, kim, alan) values ('a', 'z', 'ayse', 'firma')");
    yurut(b, "insert into aktarim (belge_id, hedef, birim, zaman, kim) values ('a', 'zirve', '0', 'z', 'ayse')");
    // A snapshot of the schema, the row counts and kim. duzeltme holds a single row, so its part
    // reads "1ayse" and would show a changed name as well as a changed count.
    const std::string once = sema(b) + metinler(b, "select count(*) from durum_gecmisi").at(0) +
                             metinler(b, "select count(*) || kim from duzeltme").at(0) +
                             metinler(b, "select count(*) from aktarim").at(0);

    struct Durum {
        const char* sql;
        const char* hata;
    };
    const Durum durumlar[] = {
        {"update durum_gecmisi set kim = 'x'", "durum_gecmisi değiştirilemez"},
        {"delete from durum_gecmisi", "durum_gecmisi silinemez"},
        {"update duzeltme set kim = 'x'", "duzeltme değiştirilemez"},
        {"delete from duzeltme", "duzeltme silinemez"},
        {"delete from aktarim", "aktarim silinemez"},
    };
    for (const auto& d : durumlar) {
        auto s = b.calistir(d.sql);
        ASSERT_FALSE(s) << d.sql;
        EXPECT_EQ(s.hata(), d.hata) << d.sql;
    }
    EXPECT_EQ(sema(b) + metinler(b, "select count(*) from durum_gecmisi").at(0) +
                  metinler(b, "select count(*) || kim from duzeltme").at(0) +
                  metinler(b, "select count(*) from aktarim").at(0),
              once);

    // aktarim refuses deletes but accepts updates, because undoing a transfer is recorded on its
    // row.
    yurut(b, "update aktarim set geri_alindi = 1, geri_alma_neden = 'hata' where belge_id = 'a'");
    EXPECT_EQ(sayi(b, "select geri_alindi from aktarim"), 1);
}

TEST(DbAyar, AyarVeGunluk) {
    GeciciKlasor k;
    auto b = ac(k.yol() / "ajan.db");

    EXPECT_EQ(db::ayar_oku(b, "klasor"), std::nullopt);
    ASSERT_TRUE(db::ayar_yaz(b, "klasor", "x"));
    EXPECT_EQ(db::ayar_oku(b, "klasor"), "x");
    // Writing an existing key replaces its value; the query below must find a single row, not one
    // for each write.
    ASSERT_TRUE(db::ayar_yaz(b, "klasor", "y"));
    EXPECT_EQ(metinler(b, "select anahtar || '=' || deger from ayar"), std::vector<std::string>{"klasor=y"});
    // An empty value is stored and read back as empty, which is different from the none returned
    // for a key that was not written.
    ASSERT_TRUE(db::ayar_yaz(b, "bos", ""));
    EXPECT_EQ(db::ayar_oku(b, "bos"), "");
    // Keys and values are parameters, not statement text.
    ASSERT_TRUE(db::ayar_yaz(b, "a'; drop table ayar; --", "ş'\""));
    EXPECT_EQ(db::ayar_oku(b, "a'; drop table ayar; --"), "ş'\"");

    using namespace std::chrono;
    const auto tam_saniye = sys_days{year{2024} / 3 / 5} + hours{8} + minutes{15} + seconds{2};
    // The fixed clock makes the stored times predictable. The second one lies 120 ms later, to
    // cover a time with a fraction of a second.
    zaman::saat_degistir(std::make_shared<test::SabitSaat>(tam_saniye));
    db::gunluk_ekle(b, "belge", "fatura.xml alındı");
    zaman::saat_degistir(std::make_shared<test::SabitSaat>(tam_saniye + milliseconds{120}));
    db::gunluk_ekle(b, "okuma", "okundu");
    // The replaced clock is shared by the process, so it must be dropped here or later tests would
    // run at a frozen time.
    zaman::saat_degistir(nullptr);
    // The fraction is written when it is not zero: the first row ends its seconds at 02, the
    // second has 02.120.
    EXPECT_EQ(metinler(b, "select zaman, tur, mesaj from gunluk order by id"),
              (std::vector<std::string>{"2024-03-05T08:15:02+00:00|belge|fatura.xml alındı",
                                        "2024-03-05T08:15:02.120+00:00|okuma|okundu"}));
    EXPECT_EQ(sayi(b, "select count(distinct id) from gunluk"), 2);

    // A connection that cannot write: the append returns quietly and the reads fold to none.
    auto salt = test::ham_salt_okunur_ac(k.yol() / "ajan.db");
    ASSERT_TRUE(salt);
    db::gunluk_ekle(*salt, "belge", "yazılmaz");
    EXPECT_FALSE(db::ayar_yaz(*salt, "x", "y"));
    EXPECT_EQ(sayi(b, "select count(*) from gunluk"), 2);
}

TEST(DbIslem, BaslatBitirGeriAl) {
    GeciciKlasor k;
    auto b = ac(k.yol() / "ajan.db");

    ASSERT_TRUE(db::islem_baslat(b));
    // The plain function does not nest and passes on the library's refusal; nesting is what
    // db::Islem offers. The transaction already open is not harmed and is rolled back below.
    auto ic_ice = db::islem_baslat(b);
    ASSERT_FALSE(ic_ice);
    EXPECT_EQ(ic_ice.hata(), "cannot start a transaction within a transaction");
    db::islem_geri_al(b);
    db::islem_geri_al(b);  // nothing open: ignored
    EXPECT_FALSE(b.islem_icinde());

    {
        auto islem = db::Islem::baslat(b);
        ASSERT_TRUE(islem);
        ASSERT_TRUE(db::ayar_yaz(b, "geri", "1"));
        db::gunluk_ekle(b, "onay", "geri alınacak");
        // leaving the scope without bitir() rolls everything back
    }
    EXPECT_FALSE(b.islem_icinde());
    EXPECT_EQ(db::ayar_oku(b, "geri"), std::nullopt);
    // Log entries written on the same connection belong to its transaction, so the rollback
    // removes them too.
    EXPECT_EQ(sayi(b, "select count(*) from gunluk"), 0);

    auto islem = db::Islem::baslat(b);
    ASSERT_TRUE(islem);
    ASSERT_TRUE(db::ayar_yaz(b, "kalici", "1"));
    db::gunluk_ekle(b, "onay", "kalır");
    ASSERT_TRUE(islem->bitir());
    // A finished transaction object cannot be committed again; the second call reports failure and
    // the first commit stands.
    EXPECT_FALSE(islem->bitir());
    EXPECT_EQ(db::ayar_oku(b, "kalici"), "1");
    EXPECT_EQ(sayi(b, "select count(*) from gunluk"), 1);
}

// Inside an open transaction a transaction object is a savepoint: its rollback takes back only
// its own writes, and its commit waits for the outer one.
TEST(DbIslem, IcIceKayitNoktasi) {
    GeciciKlasor k;
    auto b = ac(k.yol() / "ajan.db");
    {
        auto dis = db::Islem::baslat(b);
        ASSERT_TRUE(dis);
        ASSERT_TRUE(db::ayar_yaz(b, "dis", "1"));
        {
            // This inner object ends without bitir(), so "geri" is undone while "dis", written
            // before it began, is kept.
            auto ic = db::Islem::baslat(b);
            ASSERT_TRUE(ic) << ic.hata();
            ASSERT_TRUE(db::ayar_yaz(b, "geri", "1"));
        }
        {
            auto ic = db::Islem::baslat(b);
            ASSERT_TRUE(ic);
            ASSERT_TRUE(db::ayar_yaz(b, "ic", "1"));
            ASSERT_TRUE(ic->bitir());
        }
        // Finishing or abandoning an inner object must leave the outer transaction open, otherwise
        // the bitir() of dis would have nothing to commit.
        EXPECT_TRUE(b.islem_icinde());
        EXPECT_EQ(db::ayar_oku(b, "geri"), std::nullopt);
        ASSERT_TRUE(dis->bitir());
    }
    EXPECT_FALSE(b.islem_icinde());
    EXPECT_EQ(db::ayar_oku(b, "dis"), "1");
    EXPECT_EQ(db::ayar_oku(b, "ic"), "1");

    // The outer rollback takes the committed inner part with it.
    {
        auto dis = db::Islem::baslat(b);
        auto ic = db::Islem::baslat(b);
        ASSERT_TRUE(db::ayar_yaz(b, "kaybolur", "1"));
        // ic is finished but dis is not. Leaving the scope rolls dis back, and the value written
        // through the inner savepoint goes with it.
        ASSERT_TRUE(ic->bitir());
    }
    EXPECT_EQ(db::ayar_oku(b, "kaybolur"), std::nullopt);
}

// A statement is compiled once per connection: the next use of the same text gets it back reset
// and unbound; two live uses of one text get two statements.
TEST(DbKomut, HazirlananKomutYenidenKullanilir) {
    GeciciKlasor k;
    auto b = ac(k.yol() / "ajan.db");
    // Walks SQLite's own list of statements that are not yet finalized. It includes those kept for
    // reuse as well as those in use, which is how the test can see whether something was compiled
    // again.
    const auto derlenen = [&] {
        int n = 0;
        for (sqlite3_stmt* st = sqlite3_next_stmt(b.ham(), nullptr); st; st = sqlite3_next_stmt(b.ham(), st)) ++n;
        return n;
    };
    // Opening the store may already have left statements on the connection, so the checks count
    // from this number and not from zero.
    const int once = derlenen();
    const char* sql = "select ?1";
    {
        auto a = b.hazirla(sql);
        ASSERT_TRUE(a);
        a->bagla(1, "bir");
        ASSERT_TRUE(*a->adim());
        EXPECT_EQ(a->metin(0), "bir");
        auto ikinci = b.hazirla(sql);  // the first is still in use
        ASSERT_TRUE(ikinci);
        EXPECT_EQ(derlenen(), once + 2);
    }
    // Each handle ends with its iteration, so the next one can take the same statement. Three more
    // uses leave the total at once + 2, and column 0 is null because the earlier "bir" is no
    // longer bound.
    for (int i = 0; i < 3; ++i) {
        auto tekrar = b.hazirla(sql);
        ASSERT_TRUE(tekrar);
        auto adim = tekrar->adim();
        ASSERT_TRUE(adim && *adim);
        EXPECT_TRUE(tekrar->bos_mu(0));  // bindings were cleared
    }
    EXPECT_EQ(derlenen(), once + 2);
    // A reused statement sees a schema change.
    ASSERT_TRUE(b.calistir("create table t (a integer)"));
    // The first round sees one column; the table then gains b, and the second round must see two,
    // hence i + 1. The column count is read after the step, because that is when SQLite recompiles
    // a statement whose schema is out of date.
    for (int i = 0; i < 2; ++i) {
        {
            // The inner block ends both uses before the table is altered; oku has stopped on a row
            // and would otherwise still be reading it.
            auto ekle = b.hazirla("insert into t (a) values (?1)");
            ASSERT_TRUE(ekle);
            ekle->bagla(1, 5);
            ASSERT_TRUE(ekle->calistir());
            auto oku = b.hazirla("select * from t");
            ASSERT_TRUE(oku);
            ASSERT_TRUE(*oku->adim());
            EXPECT_EQ(oku->kolon_sayisi(), i + 1);
        }
        if (i == 0) ASSERT_TRUE(b.calistir("alter table t add column b text default 'x'"));
    }
}

TEST(DbDurum, AdlarVeCozum) {
    // Turns the numeric values 0 to 8 into names and back. Two statuses sharing a name, or a name
    // the parser does not know, would break the round trip.
    for (int i = 0; i <= 8; ++i) {
        const auto d = static_cast<db::BelgeDurumu>(i);
        EXPECT_EQ(db::durum_coz(db::durum_adi(d)), d) << i;
    }
    // Parsing demands the exact spelling: a different case, a trailing space or look-alike Unicode
    // gives none, not the nearest status.
    struct Durum {
        const char* ad;
        std::optional<db::BelgeDurumu> beklenen;
    };
    const Durum durumlar[] = {
        {"Yüklendi", db::BelgeDurumu::Yuklendi},
        {"Hazır", db::BelgeDurumu::Hazir},
        {"Kontrol gerekli", db::BelgeDurumu::KontrolGerekli},
        {"Zirve'ye yazıldı", db::BelgeDurumu::ZirveyeYazildi},
        {"Aktarıldı", db::BelgeDurumu::Aktarildi},
        {"hazır", std::nullopt},
        {"Hazır ", std::nullopt},
        {"HAZIR", std::nullopt},
        {"Zirve\u2019ye yazıldı", std::nullopt},   // typographic apostrophe
        {"Yu\u0308klendi", std::nullopt},          // decomposed ü
        {"", std::nullopt},
    };
    for (const auto& d : durumlar) EXPECT_EQ(db::durum_coz(d.ad), d.beklenen) << d.ad;
}

TEST(DbKomut, TurluSatirOkuma) {
    auto b = test::ham_ac(":memory:");
    ASSERT_TRUE(b);
    // a and b have no declared type, so SQLite keeps each value as it was inserted. That is what
    // lets one column hold text, integers and null.
    ASSERT_TRUE(b->calistir("create table t (sira integer, a, b)"));
    ASSERT_TRUE(b->calistir("insert into t values (1, 'x', 5), (2, 'y', null), (3, 7, 0), (4, 'z', 'metin'), "
                            "(5, 'w', 2)"));
    auto k = b->hazirla("select a, b from t order by sira");
    ASSERT_TRUE(k);
    // Rows whose columns are stored otherwise are skipped; NULL is none for an optional.
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> satirlar;
    // Row 3 is skipped because a holds the integer 7, and row 4 because b holds text. Row 2 stays,
    // its null read as none. Skipped rows are no error, so the walk still succeeds.
    auto okundu = k->her_satir<std::string, std::optional<std::int64_t>>(
        [&](std::string a, std::optional<std::int64_t> d) { satirlar.emplace_back(std::move(a), d); });
    ASSERT_TRUE(okundu);
    EXPECT_EQ(satirlar, (std::vector<std::pair<std::string, std::optional<std::int64_t>>>{
                            {"x", 5}, {"y", std::nullopt}, {"w", 2}}));

    // Rows 1 and 3 hold 5 and 0 in b: any non-zero integer is expected to read as true, not just
    // 1.
    auto m = b->hazirla("select b from t where sira in (1, 3) order by sira");
    ASSERT_TRUE(m);
    std::vector<bool> mantiklar;
    ASSERT_TRUE(m->her_satir<bool>([&](bool v) { mantiklar.push_back(v); }));
    EXPECT_EQ(mantiklar, (std::vector<bool>{true, false}));

    // A failed step ends the walk with the store's text.
    auto hatali = b->hazirla("select abs(-9223372036854775807 - 1)");
    // The argument is the smallest 64-bit integer, which has no positive counterpart, so abs
    // overflows. Preparing still succeeds; the error appears when the statement is stepped.
    ASSERT_TRUE(hatali);
    int cagri = 0;
    auto s = hatali->satirlar([&] { ++cagri; });
    ASSERT_FALSE(s);
    EXPECT_NE(s.hata().find("overflow"), std::string::npos) << s.hata();
    // The error comes before the first row, so the callback must not have run.
    EXPECT_EQ(cagri, 0);
}

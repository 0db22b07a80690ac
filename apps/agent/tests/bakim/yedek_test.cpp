/*
 * Takes backups of a temporary agent's database and checks the answer, the files left in the
 * folder and the choice of the newest one. The fixture sets the clock and fixes the time zone, so
 * file names can be predicted; tests that take several backups advance the clock between them.
 * File names carry the order: both the pruning and the search for the last backup go by name,
 * which the planted foreign files bring out. Failures are checked for what they leave untouched.
 */
#include "db/yedek.hpp"
#include "bakim/yedek_ucu.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "ortak/depo.hpp"
#include "ortak/gecici_ajan.hpp"

namespace fs = std::filesystem;
using namespace tolva;

namespace {

class Yedek : public ::testing::Test {
protected:
    // The expected names contain a time of day, so the zone must not depend on the machine; tzset
    // makes the C library read the new value.
    static void SetUpTestSuite() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    // Leaves a file of one byte, which is the size expected for z.db further down. The folder has
    // to exist already.
    void dokun(const std::string& ad) { std::ofstream(klasor() / ad) << "x"; }
    fs::path klasor() const { return ajan.klasor / "yedek"; }
    std::set<std::string> adlar() const {
        std::set<std::string> s;
        for (const auto& e : fs::directory_iterator(klasor())) s.insert(e.path().filename().string());
        return s;
    }
    static unsigned kip(const fs::path& yol) {
        struct stat st {};
        ::stat(yol.c_str(), &st);
        return st.st_mode & 0777;
    }

    test::GeciciAjan ajan;
    test::SaatKur saat{test::ornek_an()};
};

TEST_F(Yedek, IlkYedekKlasoruAcarVeTutarliKopyaYazar) {
    ajan.sql("insert into ayar (anahtar, deger) values ('klasor', '/veri')");
    const auto y = ajan::yedek_ucu(ajan.durum, test::istek("POST"));
    ASSERT_EQ(y.durum, 200);
    const auto j = test::govde(y);
    EXPECT_EQ(j["durum"], "alindi");
    EXPECT_EQ(j["dosya"], "ajan-20240305-081502-045.db");
    const fs::path dosya = klasor() / "ajan-20240305-081502-045.db";
    EXPECT_EQ(j["boyut"].get<std::uint64_t>(), fs::file_size(dosya));
    EXPECT_GT(j["boyut"].get<std::uint64_t>(), 0u);
    // Folder and copy are open to their owner alone, since the copy holds everything the database
    // does.
    EXPECT_EQ(kip(klasor()), 0700u);
    EXPECT_EQ(kip(dosya), 0600u);

    auto kopya = test::ham_salt_okunur_ac(dosya);  // a copy stays as it is, not switched to WAL
    ASSERT_TRUE(kopya);
    // The setting written before the backup must be in the copy, which shows that it holds data
    // and not just the tables.
    EXPECT_EQ(db::ayar_oku(*kopya, "klasor"), "/veri");
    EXPECT_EQ(*db::tek_sayi_sorgula(*kopya, "select count(*) from sqlite_master where name = 'gunluk'"), 1);
}

TEST_F(Yedek, YediYedekSaklanirYabanciDosyalarKurallaraGore) {
    fs::create_directories(klasor());
    for (const char* ad : {"notlar.txt", "arsiv.DB", "a.db", "z.db"}) dokun(ad);
    std::vector<std::string> alinan;
    // Seven files ending in ".db" are kept. With a.db and z.db present, the fifth backup fills the
    // folder, the sixth pushes out a.db and the seventh the first real backup, leaving six real
    // ones and z.db.
    for (int i = 0; i < 7; ++i) {
        const auto j = test::govde(ajan::yedek_al(ajan.durum));
        ASSERT_EQ(j["durum"], "alindi") << j.dump();
        alinan.push_back(j["dosya"]);
        // Without the advance, two backups would get the same name, as the clock stands still
        // otherwise.
        saat->ilerlet(std::chrono::milliseconds(1001));
    }
    const auto kalan = adlar();
    // a.db went first, then the oldest real backup; z.db sorts last and is never deleted.
    EXPECT_FALSE(kalan.count("a.db"));
    EXPECT_FALSE(kalan.count(alinan.front()));
    for (std::size_t i = 1; i < alinan.size(); ++i) EXPECT_TRUE(kalan.count(alinan[i])) << alinan[i];
    for (const char* ad : {"notlar.txt", "arsiv.DB", "z.db"}) EXPECT_TRUE(kalan.count(ad)) << ad;
    EXPECT_EQ(std::count_if(kalan.begin(), kalan.end(), [](const std::string& a) { return a.ends_with(".db"); }), 7);

    const auto son = db::son_yedek(klasor());
    ASSERT_TRUE(son);
    EXPECT_EQ(son->ad, "z.db");
    EXPECT_EQ(son->boyut, 1u);
}

TEST_F(Yedek, SonYedekYokken) {
    EXPECT_FALSE(db::son_yedek(klasor()));
    fs::create_directories(klasor());
    dokun("notlar.txt");
    dokun("arsiv.DB");
    EXPECT_FALSE(db::son_yedek(klasor()));
}

TEST_F(Yedek, KlasorYerindeDosyaVarsaHata) {
    std::ofstream(klasor()) << "x";
    const auto y = ajan::yedek_al(ajan.durum);
    // A failed backup is still answered with 200; the outcome is in the "durum" field.
    ASSERT_EQ(y.durum, 200);
    const auto j = test::govde(y);
    EXPECT_EQ(j["durum"], "hata");
    EXPECT_TRUE(j["mesaj"].get<std::string>().starts_with("yedek klasörü: ")) << j["mesaj"];
    EXPECT_EQ(j.size(), 2u);
}

TEST_F(Yedek, BasarisizKopyaDosyaBirakmazEskileriKorur) {
    ASSERT_EQ(test::govde(ajan::yedek_al(ajan.durum))["durum"], "alindi");
    const auto once = adlar();
    saat->ilerlet(std::chrono::seconds(1));
    ajan.sql("begin");  // vacuum cannot run inside a transaction
    const auto j = test::govde(ajan::yedek_al(ajan.durum));
    ajan.sql("rollback");
    EXPECT_EQ(j["durum"], "hata");
    EXPECT_TRUE(j["mesaj"].get<std::string>().starts_with("yedek alınamadı: ")) << j["mesaj"];
    // The same names as before: no partial copy stays behind, and old backups are not pruned for a
    // backup that failed.
    EXPECT_EQ(adlar(), once);
}

TEST_F(Yedek, ZehirliKilit) {
    ajan.durum.db->zehirle();
    const auto y = ajan::yedek_ucu(ajan.durum, test::istek("POST"));
    EXPECT_EQ(y.durum, 500);
    EXPECT_EQ(y.govde, R"({"hata":"kilit"})");
    // The lock is checked before the folder is made, so a poisoned lock leaves no trace on disk.
    EXPECT_FALSE(fs::exists(klasor()));
}

TEST(YedekKlasoru, VeritabaniYolundanTuretilir) {
    EXPECT_EQ(ajan::yedek_klasoru("/a/b/ajan.db"), fs::path("/a/b/yedek"));
    // A bare file name has no parent folder, and the result stays relative.
    EXPECT_EQ(ajan::yedek_klasoru("ajan.db"), fs::path("yedek"));
}

}  // namespace

/*
 * Calls the status and log endpoint handlers directly on a temporary agent and checks the JSON
 * they return. Each test first shapes the agent's state (documents, settings behind locks, files
 * in its folders, an environment variable), then sends a GET and compares the parsed body, or the
 * raw text where order or secrecy matters. The status reply has two paths that must agree: the
 * pool's, which takes the store lock, and the immediate one, which needs a separate read-only
 * connection and declines when it cannot answer. A poisoned lock must surface as an error reply on
 * the pool path.
 */
#include "kabuk/durum_ucu.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "db/yedek.hpp"
#include "bakim/yedek_ucu.hpp"
#include "gecici_ajan.hpp"
#include "ortak/depo.hpp"

using namespace tolva;
using nlohmann::json;

namespace {

class Durum : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so a value left behind would change the
    // interval seen by later tests. TearDown also runs after a failed assertion.
    void TearDown() override { ::unsetenv("TOLVA_GUNCELLEME_SN"); }
    // EXPECT is used because a fatal ASSERT cannot appear in a function that returns a value.
    json durum() {
        const auto y = ajan::durum_ucu(ajan.durum, test::istek("GET"));
        EXPECT_EQ(y.durum, 200);
        return test::govde(y);
    }
    // The number feeds the id, file name, path and hash, so different numbers never collide: 1
    // gives b1, 1.xml, /d/1.xml and h1. The store lock ends with the function, before a test asks
    // for the status.
    void belge(int no, const std::string& durum) {
        auto b = ajan.durum.db->kilitle();
        test::belge_yaz(**b, {.id = fmt::format("b{}", no), .durum = durum, .dosya_adi = fmt::format("{}.xml", no),
                              .dosya = fmt::format("/d/{}.xml", no), .olusturma = "2024-01-01T00:00:00+00:00",
                              .ozet_hash = fmt::format("h{}", no)});
    }

    test::GeciciAjan ajan;
};

TEST_F(Durum, BosDepoda) {
    const auto y = ajan::durum_ucu(ajan.durum, test::istek("GET"));
    ASSERT_EQ(y.durum, 200);
    const auto j = test::govde(y);
    std::vector<std::string> anahtarlar;
    for (const auto& [a, d] : j.items()) anahtarlar.push_back(a);
    // nlohmann::json keeps object keys sorted, so this comparison proves which keys exist but says
    // nothing about their order in the body; that takes the raw text.
    EXPECT_EQ(anahtarlar, (std::vector<std::string>{"entegrasyon", "guncelleme", "isleniyor", "klasor", "sayim",
                                                    "surum", "yedek", "zaman", "zirve"}));
    // Written in that order on the wire too.
    EXPECT_TRUE(y.govde.starts_with(R"({"entegrasyon":)")) << y.govde;
    EXPECT_EQ(j["sayim"], json::parse(R"({"belge":0,"kalem":0,"kontrol":0,"yazildi":0})"));
    EXPECT_EQ(j["yedek"], nullptr);
    EXPECT_EQ(j["klasor"], nullptr);
    EXPECT_EQ(j["isleniyor"], 0);
    EXPECT_EQ(j["surum"], "0.4.3");
    EXPECT_EQ(j["zirve"], json::parse(R"({"kullanici":"","parola_var":false,"sunucu":"","veritabani":""})"));
    // 21600 is the fallback interval, so this holds only while TOLVA_GUNCELLEME_SN is not set in
    // the environment running the tests.
    EXPECT_EQ(j["guncelleme"], json::parse(R"({"hazir":null,"kontrol_sn":21600})"));
    EXPECT_EQ(j["entegrasyon"]["erp_gonderim_acik"], false);
    EXPECT_EQ(j["entegrasyon"]["cekim"]["evre"], "bosta");
    zaman::SistemAni an;
    EXPECT_TRUE(zaman::rfc3339_oku(j["zaman"], an)) << j["zaman"];
    EXPECT_TRUE(j["zaman"].get<std::string>().ends_with("+00:00"));
}

// Of the four documents two need checking and one is written, giving kontrol 2 and yazildi 1; the
// "Aktarıldı" one counts only towards the total of 4.
TEST_F(Durum, SayimlarVeDurumParcalari) {
    belge(1, "Aktarıldı");
    belge(2, "Zirve'ye yazıldı");
    belge(3, "Kontrol gerekli");
    belge(4, "Kontrol gerekli");
    ajan.sql("insert into kalem (kalem, hesap, guncelleme) values ('kalem a', '770', 'x')");
    **ajan.durum.zirve->kilitle() = ajan::ZirveAyar{"srv\\SQL", "ZIRVE24", "sa", "Gizli-Parola-93"};
    **ajan.durum.klasor->kilitle() = std::filesystem::path("/ofis/faturalar");
    ajan.durum.isleniyor->store(3);
    ASSERT_EQ(test::govde(ajan::yedek_al(ajan.durum))["durum"], "alindi");

    const auto y = ajan::durum_ucu(ajan.durum, test::istek("GET"));
    // The raw body is searched, so the password would be caught in whichever field it leaked; the
    // reply may only tell that one is set.
    EXPECT_EQ(y.govde.find("Gizli-Parola-93"), std::string::npos);
    const auto j = test::govde(y);
    EXPECT_EQ(j["sayim"], json::parse(R"({"belge":4,"kalem":1,"kontrol":2,"yazildi":1})"));
    EXPECT_EQ(j["zirve"], json::parse(R"({"kullanici":"sa","parola_var":true,"sunucu":"srv\\SQL","veritabani":"ZIRVE24"})"));
    EXPECT_EQ(j["klasor"], "/ofis/faturalar");
    EXPECT_EQ(j["isleniyor"], 3);
    // The backup's name and size differ from run to run, so the expected values are read back from
    // the folder.
    const auto son = db::son_yedek(ajan.klasor / "yedek");
    ASSERT_TRUE(son);
    EXPECT_EQ(j["yedek"], (json{{"boyut", son->boyut}, {"son", son->ad}}));
}

// One document exists, so the zeros can only come from the fallback for unreadable counts. The
// helper also checks that the reply stays 200.
TEST_F(Durum, SayimHatasindaSifirlar) {
    belge(1, "Hazır");
    ajan.sql("drop table sayim");
    EXPECT_EQ(durum()["sayim"], json::parse(R"({"belge":0,"kalem":0,"kontrol":0,"yazildi":0})"));
}

TEST_F(Durum, GuncellemeAraligiHerIstekteOkunur) {
    // A leading plus is accepted and 0 is kept as 0. Blanks, signs without digits, negatives and
    // text fall back to 21600, as does 18446744073709551616, which is one more than a 64-bit
    // unsigned number holds.
    const std::pair<const char*, std::uint64_t> durumlar[] = {
        {"3600", 3600}, {"+60", 60}, {"0", 0}, {"abc", 21600}, {" 3600", 21600},
        {"", 21600}, {"-5", 21600}, {"+", 21600}, {"18446744073709551616", 21600},
    };
    for (const auto& [deger, beklenen] : durumlar) {
        ::setenv("TOLVA_GUNCELLEME_SN", deger, 1);
        EXPECT_EQ(durum()["guncelleme"]["kontrol_sn"], beklenen) << '"' << deger << '"';
    }
}

TEST_F(Durum, ZehirliKilitler) {
    // The unary plus turns each lambda into a plain function pointer, giving the list one element
    // type. Each round builds its own agent, so a single poisoned lock has to be enough for the
    // 500.
    for (auto zehirle : {+[](ajan::AjanDurumu& d) { d.zirve->zehirle(); },
                         +[](ajan::AjanDurumu& d) { d.klasor->zehirle(); },
                         +[](ajan::AjanDurumu& d) { d.db->zehirle(); }}) {
        test::GeciciAjan yeni;
        zehirle(yeni.durum);
        const auto y = ajan::durum_ucu(yeni.durum, test::istek("GET"));
        EXPECT_EQ(y.durum, 500);
        EXPECT_EQ(y.govde, R"({"hata":"kilit"})");
    }
}

// The reply on the I/O thread: from the read-only connection, equal to the pool's reply, and
// none where only the pool may answer.
TEST_F(Durum, HemenYaniti) {
    // The time is removed because two replies made at different moments would differ in it.
    auto hemen_govde = [&] {
        auto y = ajan::durum_hemen(ajan.durum, test::istek("GET"));
        EXPECT_TRUE(y);
        auto j = y ? test::govde(*y) : json();
        j.erase("zaman");
        return j;
    };
    // Without the read-only connection the counts need the store lock: the pool answers.
    EXPECT_FALSE(ajan::durum_hemen(ajan.durum, test::istek("GET")));
    // Installing this connection is the only change between the refusal above and the replies
    // below.
    auto o = db::Baglanti::salt_okunur_ac(ajan.durum.db_yolu.string());
    ASSERT_TRUE(o) << o.hata();
    ajan.durum.sayim_okuyucu = std::make_shared<ajan::Kilitli<db::Baglanti>>(std::move(o).deger());

    belge(1, "Kontrol gerekli");
    EXPECT_EQ(hemen_govde()["sayim"], json::parse(R"({"belge":1,"kalem":0,"kontrol":1,"yazildi":0})"));
    {
        // A commit by another connection is seen at once, and while the store lock is held.
        auto arka = db::ac(ajan.durum.db_yolu);
        ASSERT_TRUE(arka);
        test::belge_yaz(*arka, {.id = "b2", .durum = "Zirve'ye yazıldı", .dosya_adi = "2.xml", .dosya = "/d/2.xml",
                                .olusturma = "2024-01-01T00:00:00+00:00", .ozet_hash = "h2"});
        // Held while the immediate reply is made: a path that waited for the store lock would hang
        // here. The block must close before the pool's reply is requested, since that one takes
        // the lock.
        auto kilit = ajan.durum.db->kilitle();
        EXPECT_EQ(hemen_govde()["sayim"], json::parse(R"({"belge":2,"kalem":0,"kontrol":1,"yazildi":1})"));
    }
    auto havuz = durum();
    havuz.erase("zaman");
    EXPECT_EQ(hemen_govde(), havuz);

    // An open transaction of the store is not seen until it commits.
    ajan.sql("begin; delete from belge where id = 'b1'");
    // The delete is still uncommitted, so the read-only connection counts 2; after the commit it
    // counts 1.
    EXPECT_EQ(hemen_govde()["sayim"]["belge"], 2);
    ajan.sql("commit");
    EXPECT_EQ(hemen_govde()["sayim"]["belge"], 1);

    // A count table that cannot be read leaves the answer to the pool, which reads the store.
    ajan.sql("drop table sayim");
    EXPECT_FALSE(ajan::durum_hemen(ajan.durum, test::istek("GET")));
    ajan.durum.db->zehirle();
    EXPECT_FALSE(ajan::durum_hemen(ajan.durum, test::istek("GET")));
    EXPECT_EQ(ajan::durum_ucu(ajan.durum, test::istek("GET")).govde, R"({"hata":"kilit"})");
}

// The folders' readings are reused only while a folder is unchanged: every change shows at once,
// one whose modification time was set back included. A reading is kept only for a folder left
// alone for two seconds, hence the wait.
TEST_F(Durum, KlasorDegisikligiHemenGorulur) {
    const auto yedekler = ajan.klasor / "yedek";
    const auto guncelleme = ajan.klasor / "guncelleme";
    std::filesystem::create_directories(guncelleme);
    auto yaz = [](const std::filesystem::path& yol, const std::string& icerik) { std::ofstream(yol) << icerik; };
    yaz(yedekler.parent_path() / "yok.txt", "");
    ASSERT_EQ(durum()["yedek"], nullptr);  // no folder yet
    std::filesystem::create_directories(yedekler);
    yaz(yedekler / "ajan-20240101-000000-000.db", "aaaa");
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));

    // Asked twice so that a reading kept from the first round is compared as well.
    for (int i = 0; i < 2; ++i) {
        const auto j = durum();
        EXPECT_EQ(j["yedek"], (json{{"boyut", 4}, {"son", "ajan-20240101-000000-000.db"}}));
        EXPECT_EQ(j["guncelleme"]["hazir"], nullptr);
    }
    yaz(yedekler / "ajan-20240102-000000-000.db", "bb");
    EXPECT_EQ(durum()["yedek"], (json{{"boyut", 2}, {"son", "ajan-20240102-000000-000.db"}}));
    // Rewriting an existing file adds no directory entry and leaves the folder's own modification
    // time alone, so the new size, 6 instead of 2, has to come from the file.
    yaz(yedekler / "ajan-20240102-000000-000.db", "bbbbbb");  // a copy still growing
    EXPECT_EQ(durum()["yedek"]["boyut"], 6);

    // Taken before the files are added, so that restoring these times hides the addition from a
    // check of the modification time alone.
    struct stat once {};
    ASSERT_EQ(::stat(guncelleme.c_str(), &once), 0);
    yaz(guncelleme / "tolva-ajan-99.0.0.zip", "zip");
    yaz(guncelleme / "tolva-ajan-99.0.0.zip.sha256", "ozet");
    yaz(guncelleme / "tolva-ajan-99.0.0.zip.token", "belirtec");
    const timespec eski[2] = {once.st_atim, once.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, guncelleme.c_str(), eski, 0), 0);  // the change time still moves
    EXPECT_EQ(durum()["guncelleme"]["hazir"], "tolva-ajan-99.0.0");
    // The package and its token remain, yet without the checksum file the update no longer counts
    // as ready.
    std::filesystem::remove(guncelleme / "tolva-ajan-99.0.0.zip.sha256");
    EXPECT_EQ(durum()["guncelleme"]["hazir"], nullptr);
    std::filesystem::remove_all(yedekler);
    EXPECT_EQ(durum()["yedek"], nullptr);
}

TEST_F(Durum, GunlukEnYeniYuzSatir) {
    EXPECT_EQ(test::govde(ajan::gunluk_ucu(ajan.durum, test::istek("GET"))), json::parse(R"({"kayitlar":[]})"));
    {
        // The lock is scoped to the inserts because the endpoint needs it next.
        auto b = ajan.durum.db->kilitle();
        for (int i = 1; i <= 250; ++i) db::gunluk_ekle(**b, "belge", fmt::format("{} alındı", i));
    }
    const auto y = ajan::gunluk_ucu(ajan.durum, test::istek("GET"));
    ASSERT_EQ(y.durum, 200);
    const auto kayitlar = test::govde(y)["kayitlar"];
    ASSERT_EQ(kayitlar.size(), 100u);
    // Newest first and cut at 100: of 250 entries, 250 down to 151 remain.
    EXPECT_EQ(kayitlar[0]["mesaj"], "250 alındı");
    EXPECT_EQ(kayitlar[99]["mesaj"], "151 alındı");
    EXPECT_EQ(kayitlar[0]["tur"], "belge");
    EXPECT_TRUE(y.govde.starts_with(R"({"kayitlar":[{"mesaj":"250 alındı","tur":"belge","zaman":")")) << y.govde.substr(0, 80);
}

TEST_F(Durum, GunlukHatalari) {
    // SQLite stores a blob literal unchanged even in a text column, so the row exists but its time
    // cannot be read as text.
    ajan.sql("insert into gunluk (zaman, tur, mesaj) values (x'3030', 'x', 'y')");
    auto y = ajan::gunluk_ucu(ajan.durum, test::istek("GET"));
    EXPECT_EQ(y.durum, 500);
    ajan.sql("drop table gunluk");
    // Unlike the counts, which fall back to zeros, a missing log table is reported with SQLite's
    // own message.
    y = ajan::gunluk_ucu(ajan.durum, test::istek("GET"));
    EXPECT_EQ(y.durum, 500);
    EXPECT_EQ(y.govde, R"({"hata":"no such table: gunluk"})");
    ajan.durum.db->zehirle();
    // The table is still missing here, so the reply shows that the lock is checked before the
    // query runs.
    EXPECT_EQ(ajan::gunluk_ucu(ajan.durum, test::istek("GET")).govde, R"({"hata":"kilit"})");
}

}  // namespace

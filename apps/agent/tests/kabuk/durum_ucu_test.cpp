/*
 * Exercises the status and log replies by calling their handlers directly on a temporary agent,
 * whose store, settings and folders the tests fill first. The status has two routes: durum_ucu,
 * which answers with an error body when a lock is poisoned, and durum_hemen, which takes the
 * counts from a separate read-only connection and gives no reply when it cannot. Both must agree
 * except for the timestamp. Other tests compare the hand-written body with the JSON library's, and
 * measure how soon outside changes show, polling the real clock up to a deadline.
 */
#include "kabuk/durum_ucu.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include <fmt/format.h>

#include "bakim/yedek_ucu.hpp"
#include "cerceve/entegrasyon_durumu.hpp"
#include "db/yedek.hpp"
#include "ortak/depo.hpp"
#include "ortak/gecici_ajan.hpp"

using namespace tolva;
using nlohmann::json;

namespace {

class Durum : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so a value left behind would change the
    // interval that later tests read.
    void TearDown() override { ::unsetenv("TOLVA_GUNCELLEME_SN"); }
    json durum() {
        const auto y = ajan::durum_ucu(ajan.durum, test::istek("GET"));
        EXPECT_EQ(y.durum, 200);
        return test::govde(y);
    }
    void belge(int no, const std::string& durum) {
        // The lock lasts until the helper returns, so the status call that follows finds the store
        // free.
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
    // The parsed object sorts its keys whatever the body held, so this proves only which keys
    // exist. The order on the wire needs the check on the raw text.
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
    EXPECT_EQ(j["guncelleme"], json::parse(R"({"hazir":null,"kontrol_sn":21600})"));
    EXPECT_EQ(j["entegrasyon"]["erp_gonderim_acik"], false);
    EXPECT_EQ(j["entegrasyon"]["cekim"]["evre"], "bosta");
    zaman::SistemAni an;
    EXPECT_TRUE(zaman::rfc3339_oku(j["zaman"], an)) << j["zaman"];
    // RFC 3339 also allows "Z" and other offsets, so parsing alone would not pin the form; the
    // suffix is checked separately.
    EXPECT_TRUE(j["zaman"].get<std::string>().ends_with("+00:00"));
}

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
    // The raw body is searched, not just the zirve object, so the password may not turn up in any
    // field. Only parola_var tells that one is set.
    EXPECT_EQ(y.govde.find("Gizli-Parola-93"), std::string::npos);
    const auto j = test::govde(y);
    // Of the four documents, two need a check and one is written; "Aktarıldı" adds to the total
    // alone. The kalem count comes from the row inserted by hand.
    EXPECT_EQ(j["sayim"], json::parse(R"({"belge":4,"kalem":1,"kontrol":2,"yazildi":1})"));
    EXPECT_EQ(j["zirve"], json::parse(R"({"kullanici":"sa","parola_var":true,"sunucu":"srv\\SQL","veritabani":"ZIRVE24"})"));
    EXPECT_EQ(j["klasor"], "/ofis/faturalar");
    EXPECT_EQ(j["isleniyor"], 3);
    // The name and size of the backup are not known beforehand, so the expected values are read
    // back from the folder.
    const auto son = db::son_yedek(ajan.klasor / "yedek");
    ASSERT_TRUE(son);
    EXPECT_EQ(j["yedek"], (json{{"boyut", son->boyut}, {"son", son->ad}}));
}

TEST_F(Durum, SayimHatasindaSifirlar) {
    belge(1, "Hazır");
    // The counts are read from this table and not from the documents themselves: one document
    // exists, yet without the table the reply is still 200 and shows zeros.
    ajan.sql("drop table sayim");
    EXPECT_EQ(durum()["sayim"], json::parse(R"({"belge":0,"kalem":0,"kontrol":0,"yazildi":0})"));
}

TEST_F(Durum, GuncellemeAraligiHerIstekteOkunur) {
    const std::pair<const char*, std::uint64_t> durumlar[] = {
        {"3600", 3600}, {"+60", 60}, {"0", 0}, {"abc", 21600}, {" 3600", 21600},
        {"", 21600}, {"-5", 21600}, {"+", 21600}, {"18446744073709551616", 21600},
    };
    // One agent serves the whole table, so each new value takes effect only if the variable is
    // read at every request and not kept from the start.
    for (const auto& [deger, beklenen] : durumlar) {
        ::setenv("TOLVA_GUNCELLEME_SN", deger, 1);
        EXPECT_EQ(durum()["guncelleme"]["kontrol_sn"], beklenen) << '"' << deger << '"';
    }
}

TEST_F(Durum, ZehirliKilitler) {
    // The unary + turns each lambda into a plain function pointer, which gives the list a single
    // element type.
    for (auto zehirle : {+[](ajan::AjanDurumu& d) { d.zirve->zehirle(); },
                         +[](ajan::AjanDurumu& d) { d.klasor->zehirle(); },
                         +[](ajan::AjanDurumu& d) { d.db->zehirle(); }}) {
        // A fresh agent for each case keeps just one lock poisoned at a time, so each lock has to
        // cause the 500 on its own.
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
    auto hemen_govde = [&] {
        auto y = ajan::durum_hemen(ajan.durum, test::istek("GET"));
        EXPECT_TRUE(y);
        auto j = y ? test::govde(*y) : json();
        // The time differs between two replies that are otherwise equal, so it is removed before
        // they are compared.
        j.erase("zaman");
        return j;
    };
    // Without the read-only connection the counts need the store lock: the pool answers.
    EXPECT_FALSE(ajan::durum_hemen(ajan.durum, test::istek("GET")));
    auto o = db::salt_okunur_baglan(ajan.durum.db_yolu);
    ASSERT_TRUE(o) << o.hata();
    // Setting this connection is what lets durum_hemen answer; a moment ago the same call gave
    // nothing.
    ajan.durum.sayim_okuyucu = std::make_shared<ajan::Kilitli<db::Baglanti>>(std::move(o).deger());

    belge(1, "Kontrol gerekli");
    EXPECT_EQ(hemen_govde()["sayim"], json::parse(R"({"belge":1,"kalem":0,"kontrol":1,"yazildi":0})"));
    {
        // A commit by another connection is seen at once, and while the store lock is held.
        auto arka = db::ac(ajan.durum.db_yolu);
        ASSERT_TRUE(arka);
        test::belge_yaz(*arka, {.id = "b2", .durum = "Zirve'ye yazıldı", .dosya_adi = "2.xml", .dosya = "/d/2.xml",
                                .olusturma = "2024-01-01T00:00:00+00:00", .ozet_hash = "h2"});
        // Taken after the write, which went through its own connection. The pool's reply is asked
        // for only after this block, when the lock is free again.
        auto kilit = ajan.durum.db->kilitle();
        EXPECT_EQ(hemen_govde()["sayim"], json::parse(R"({"belge":2,"kalem":0,"kontrol":1,"yazildi":1})"));
    }
    auto havuz = durum();
    havuz.erase("zaman");
    EXPECT_EQ(hemen_govde(), havuz);

    // An open transaction of the store is not seen until it commits.
    ajan.sql("begin; delete from belge where id = 'b1'");
    // Still 2, because SQLite shows a connection only what others have committed. After the commit
    // b2 alone is left.
    EXPECT_EQ(hemen_govde()["sayim"]["belge"], 2);
    ajan.sql("commit");
    EXPECT_EQ(hemen_govde()["sayim"]["belge"], 1);

    // A count table that cannot be read leaves the answer to the pool, which reads the store.
    ajan.sql("drop table sayim");
    // Unlike durum_ucu, which reports zeros when this table is missing, the immediate route gives
    // no reply at all.
    EXPECT_FALSE(ajan::durum_hemen(ajan.durum, test::istek("GET")));
    ajan.durum.db->zehirle();
    EXPECT_FALSE(ajan::durum_hemen(ajan.durum, test::istek("GET")));
    // The immediate route never reports the poisoned lock itself; the error body comes from here.
    EXPECT_EQ(ajan::durum_ucu(ajan.durum, test::istek("GET")).govde, R"({"hata":"kilit"})");
}

// A commit the process is not told of (another program's, here a raw connection) shows within a
// second: a reading is not handed out longer than that.
TEST_F(Durum, BaskaPrograminYazimiSaniyeIcindeGorulur) {
    auto o = db::salt_okunur_baglan(ajan.durum.db_yolu);
    ASSERT_TRUE(o) << o.hata();
    ajan.durum.sayim_okuyucu = std::make_shared<ajan::Kilitli<db::Baglanti>>(std::move(o).deger());
    // This takes a reading of 0 that may be handed out again, so the write that follows has
    // something stale to replace.
    ASSERT_EQ(durum()["sayim"]["belge"], 0);
    auto ham = test::ham_ac(ajan.durum.db_yolu);
    ASSERT_TRUE(ham) << ham.hata();
    test::belge_yaz(*ham, {.id = "d1", .durum = "Hazır", .firma = "", .ozet = "", .dosya_adi = "d1.xml", .dosya = "/d/d1.xml",
                           .olusturma = "2024-01-01T00:00:00+00:00", .ozet_hash = "hd1"});
    // Three seconds leave a slow machine some room beyond the promised one. The loop stops as soon
    // as the count is right, and the check after it turns a timeout into a failure.
    const auto bitis = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (durum()["sayim"]["belge"] != 1 && std::chrono::steady_clock::now() < bitis)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(durum()["sayim"]["belge"], 1);
    // Asked last, to show that the immediate route gives the new count as well.
    auto y = ajan::durum_hemen(ajan.durum, test::istek("GET"));
    ASSERT_TRUE(y);
    EXPECT_EQ(test::govde(*y)["sayim"]["belge"], 1);
}

// The body as the reply built through the JSON library has it, from the same summary.
std::string kutuphane_govdesi(const ajan::DurumOzeti& o) {
    // An absent value becomes null; its key is not left out.
    auto secimli = [](const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); };
    const json j = {
        {"entegrasyon",
         {{"cekim", entegrasyon::cekim::cekim_durumu_json(o.cekim)}, {"erp_gonderim_acik", o.erp_gonderim_acik}}},
        {"guncelleme", {{"hazir", secimli(o.hazir)}, {"kontrol_sn", o.kontrol_sn}}},
        {"isleniyor", o.isleniyor},
        {"klasor", secimli(o.klasor)},
        {"sayim", {{"belge", o.sayim.belge}, {"kalem", o.sayim.kalem}, {"kontrol", o.sayim.kontrol},
                   {"yazildi", o.sayim.yazildi}}},
        {"surum", "0.4.3"},
        {"yedek", o.yedek ? json{{"boyut", o.yedek->boyut}, {"son", o.yedek->ad}} : json(nullptr)},
        {"zaman", o.zaman},
        {"zirve",
         {{"kullanici", o.zirve_kullanici},
          {"parola_var", o.zirve_parola_var},
          {"sunucu", o.zirve_sunucu},
          {"veritabani", o.zirve_veritabani}}},
    };
    // Going through Yanit::json makes its handling of bytes that are not UTF-8 the yardstick for
    // the hand-written body.
    return ajan::Yanit::json(200, j).govde;
}

// The status body is written by hand into a reused buffer: byte for byte the library's, for
// every kind of text and number each field can hold.
TEST(DurumGovdesi, KutuphaneninYazdigiyla) {
    // The text with a zero byte is built with an explicit length, since a plain literal would end
    // at that byte. Among the valid edges, "\xed\x9f\xbf" (U+D7FF) and "\xee\x80\x80" (U+E000) sit
    // directly on either side of the surrogates.
    const std::string metinler[] = {
        "",
        "sa",
        "Gizli \"tırnak\" ve \\ ters",
        std::string("kontrol \x01\x08\x09\x0a\x0c\x0d\x1b\x1f\x7f son"),
        std::string("sıfır \0 bayt", sizeof("sıfır \0 bayt") - 1),
        "Türkçe: ğüşıöçĞÜŞİÖÇ, € ve 😀",
        "/ofis/faturalar/2024 Ocak",
        // Not UTF-8: a lone continuation byte, a cut sequence, an overlong form, a surrogate, above
        // U+10FFFF, bytes that never start one.
        "\x80", "a\xc3", "\xe2\x82", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
        "\xf5\x80", "\xff\xfe", "ok \xc3\xa7 \xff son",
        // The edges that are UTF-8.
        "\xc2\x80", "\xdf\xbf", "\xe0\xa0\x80", "\xed\x9f\xbf", "\xee\x80\x80", "\xf0\x90\x80\x80",
        "\xf4\x8f\xbf\xbf",
    };
    // The text goes into the free-form fields, while the index decides which optional ones are
    // set, using different divisors so that the combinations vary. Index 0 sets hazir, klasor and
    // yedek but not baslama, bitis or hata; index 1 does exactly the reverse.
    auto ozet = [](const std::string& m, int i) {
        ajan::DurumOzeti o;
        // Walks through the values 0 to 5, so each is written several times over the table.
        o.cekim.evre = static_cast<entegrasyon::cekim::CekimEvresi>(i % 6);
        o.cekim.saglayici = m;
        o.cekim.aralik = i % 2 ? "2024-01-01 - 2024-01-31" : "";
        o.cekim.bulunan = static_cast<std::uint64_t>(i);
        // The largest unsigned 64-bit value; a writer that went through a signed type would print
        // it as negative.
        o.cekim.zaten_var = 18446744073709551615ull;
        o.cekim.indirilen = 7;
        o.cekim.kalan = 0;
        if (i % 2) o.cekim.baslama = m;
        if (i % 3) o.cekim.bitis = "2024-01-31T10:00:00Z";
        if (i % 4 == 1) o.cekim.hata = entegrasyon::cekim::CekimHatasi{"ag", m};
        o.erp_gonderim_acik = i % 2 == 0;
        if (i % 3 == 0) o.hazir = m;
        o.kontrol_sn = i % 2 ? 21600 : 0;
        o.isleniyor = static_cast<std::uint64_t>(i) * 1000003;
        if (i % 2 == 0) o.klasor = m;
        o.sayim = {9223372036854775807, i, -1, 0};
        // The shift takes the size beyond 32 bits: index 2 gives 2199023255552.
        if (i % 3 != 1) o.yedek = db::SonYedek{m, static_cast<std::uint64_t>(i) << 40};
        o.zaman = "2024-03-05T08:15:02.120+00:00";
        o.zirve_kullanici = m;
        o.zirve_parola_var = i % 2;
        o.zirve_sunucu = "srv\\SQL," + m;
        o.zirve_veritabani = m + "\n";
        return o;
    };
    // The same buffer serves every round and starts with old text, so a writer that appended, or
    // left the tail of a longer body, would fail the comparison.
    std::string govde = "önceki içerik, silinmeli";
    int i = 0;
    for (const auto& m : metinler) {
        const auto o = ozet(m, i++);
        ajan::durum_govdesi_yaz(o, govde);
        // The index was already advanced, so the number printed on failure is one higher than the
        // one given to ozet.
        EXPECT_EQ(govde, kutuphane_govdesi(o)) << i;
    }
}

// The backup and update folders are read again when the agent itself changed them, otherwise at
// most once a second: its own backup shows at once; a change made from outside is not read at
// every poll but shows within the second (a ready update, a newer or growing backup, the folder
// removed).
TEST_F(Durum, KlasorDurumu) {
    using Saat = std::chrono::steady_clock;
    const auto yedekler = ajan.klasor / "yedek";
    const auto guncelleme = ajan.klasor / "guncelleme";
    // Opening the stream truncates the file, so writing the same name again replaces the content:
    // the copy grows from 2 to 6 bytes, not to 8.
    auto yaz = [](const std::filesystem::path& yol, const std::string& icerik) { std::ofstream(yol) << icerik; };
    auto klasorler = [&] {
        const auto j = durum();
        return json{{"yedek", j["yedek"]}, {"hazir", j["guncelleme"]["hazir"]}};
    };
    // This reading of the missing folder is fresh when the backup is made, so the backup can show
    // at once only if the agent discards the reading.
    ASSERT_EQ(durum()["yedek"], nullptr);  // no folder yet

    ASSERT_EQ(test::govde(ajan::yedek_al(ajan.durum))["durum"], "alindi");
    const auto kendi = db::son_yedek(yedekler);
    ASSERT_TRUE(kendi);
    const json yedek = {{"boyut", kendi->boyut}, {"son", kendi->ad}};
    // Taken before the reply that reads the folders, so the reading is never older than the time
    // measured from here.
    const auto okuma = Saat::now();
    EXPECT_EQ(klasorler(), (json{{"yedek", yedek}, {"hazir", nullptr}}));

    struct Degisim {
        const char* ad;
        std::function<void()> yap;
        json beklenen;
    };
    // The steps build on one another and must run in this order. The added backup is both dated
    // 2999 in its name and written last, so it is the newest by either measure.
    const Degisim degisimler[] = {
        {"yeni yedek", [&] { yaz(yedekler / "ajan-29990101-000000-000.db", "bb"); },
         {{"yedek", {{"boyut", 2}, {"son", "ajan-29990101-000000-000.db"}}}, {"hazir", nullptr}}},
        {"büyüyen kopya", [&] { yaz(yedekler / "ajan-29990101-000000-000.db", "bbbbbb"); },
         {{"yedek", {{"boyut", 6}, {"son", "ajan-29990101-000000-000.db"}}}, {"hazir", nullptr}}},
        {"hazır güncelleme", [&] {
             std::filesystem::create_directories(guncelleme);
             for (const char* ek : {"", ".sha256", ".token"}) yaz(guncelleme / (std::string("tolva-ajan-99.0.0.zip") + ek), "x");
         },
         {{"yedek", {{"boyut", 6}, {"son", "ajan-29990101-000000-000.db"}}}, {"hazir", "tolva-ajan-99.0.0"}}},
        {"silinen klasörler", [&] {
             std::filesystem::remove_all(yedekler);
             // Only the side file goes; the zip stays, and that alone must end the ready state.
             std::filesystem::remove(guncelleme / "tolva-ajan-99.0.0.zip.sha256");
         },
         {{"yedek", nullptr}, {"hazir", nullptr}}},
    };
    auto onceki = klasorler();
    auto son_okuma = okuma;
    for (const auto& d : degisimler) {
        d.yap();
        // The reading taken at once after the agent's backup is still shown within its second.
        if (&d == &degisimler[0] && Saat::now() - son_okuma < std::chrono::milliseconds(500)) {
            // Checked for the first change only, because after later ones son_okuma is taken once
            // polling has ended and the reading may be older than it says. The 500 ms limit skips
            // the check on a slow machine.
            EXPECT_EQ(klasorler(), onceki) << d.ad;
        }
        const auto bitis = Saat::now() + std::chrono::seconds(3);
        json j;
        // The reply is kept in j so that the comparison after a timeout shows the last state seen.
        while ((j = klasorler()) != d.beklenen && Saat::now() < bitis)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(j, d.beklenen) << d.ad;
        onceki = j;
        son_okuma = Saat::now();
    }
}

TEST_F(Durum, GunlukEnYeniYuzSatir) {
    EXPECT_EQ(test::govde(ajan::gunluk_ucu(ajan.durum, test::istek("GET"))), json::parse(R"({"kayitlar":[]})"));
    {
        // The block frees the store lock before gunluk_ucu is called, as that handler needs it
        // too.
        auto b = ajan.durum.db->kilitle();
        for (int i = 1; i <= 250; ++i) db::gunluk_ekle(**b, "belge", fmt::format("{} alındı", i));
    }
    const auto y = ajan::gunluk_ucu(ajan.durum, test::istek("GET"));
    ASSERT_EQ(y.durum, 200);
    const auto kayitlar = test::govde(y)["kayitlar"];
    ASSERT_EQ(kayitlar.size(), 100u);
    EXPECT_EQ(kayitlar[0]["mesaj"], "250 alındı");
    // Newest first and cut at 100: messages 250 down to 151.
    EXPECT_EQ(kayitlar[99]["mesaj"], "151 alındı");
    EXPECT_EQ(kayitlar[0]["tur"], "belge");
    EXPECT_TRUE(y.govde.starts_with(R"({"kayitlar":[{"mesaj":"250 alındı","tur":"belge","zaman":")")) << y.govde.substr(0, 80);
}

TEST_F(Durum, GunlukHatalari) {
    // x'3030' is a blob literal, so the time is not stored as text. One such row must fail the
    // whole reply; it may not be skipped.
    ajan.sql("insert into gunluk (zaman, tur, mesaj) values (x'3030', 'x', 'y')");
    auto y = ajan::gunluk_ucu(ajan.durum, test::istek("GET"));
    EXPECT_EQ(y.durum, 500);
    ajan.sql("drop table gunluk");
    y = ajan::gunluk_ucu(ajan.durum, test::istek("GET"));
    EXPECT_EQ(y.durum, 500);
    EXPECT_EQ(y.govde, R"({"hata":"no such table: gunluk"})");
    // The table is already gone, so the answer "kilit" shows that the lock is checked before the
    // query runs.
    ajan.durum.db->zehirle();
    EXPECT_EQ(ajan::gunluk_ucu(ajan.durum, test::istek("GET")).govde, R"({"hata":"kilit"})");
}

}  // namespace

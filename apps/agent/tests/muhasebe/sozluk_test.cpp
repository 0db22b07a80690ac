// Teaching the item dictionary and the pending-item queue, through the handlers on a real store.
#include "muhasebe/sozluk.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/kalem.hpp"
#include "ortak/depo.hpp"
#include "ortak/gecici_ajan.hpp"

using namespace tolva;
using test::govde;
using test::istek;

namespace {

class Sozluk : public ::testing::Test {
protected:
    // A document with its summary, status, tax number and items (key, account, source).
    void belge(const std::string& id, const std::string& durum, const std::string& ozet,
               std::vector<std::tuple<std::string, std::string, std::string>> kalemler, const std::string& vkn = "") {
        {
            auto b = a.durum.db->kilitle();
            // The hash is built from the id, so two test documents never share one. The lock taken
            // above ends with this block and is not held over the a.sql calls below.
            test::belge_yaz(**b, {.id = id, .durum = durum, .ozet = ozet, .dosya_adi = id, .dosya = "/x/" + id,
                                  .olusturma = "2024-01-01T00:00:00+00:00", .ozet_hash = "h" + id});
        }
        // Values are pasted into the SQL text, so ids, keys and tax numbers given to this helper
        // must not contain a single quote.
        a.sql("insert into belge_tutar (belge_id, vergi_no) values ('" + id + "', '" + vkn + "')");
        for (const auto& [k, h, kaynak] : kalemler)
            a.sql("insert into belge_kalem (belge_id, kalem, hesap, kaynak) values ('" + id + "', '" + k + "', '" + h +
                  "', '" + kaynak + "')");
    }
    // Returns the first column of the first row. A statement that cannot be prepared comes back as
    // "hata: ..." and a missing row as "<yok>", so a failed expectation prints the cause. A query
    // that can match several rows needs its own ordering.
    std::string metin(const std::string& sql) {
        auto b = a.durum.db->kilitle();
        auto k = (*b)->hazirla(sql);
        if (!k) return "hata: " + k.hata();
        auto r = k->adim();
        return (r && *r) ? k->metin(0) : "<yok>";
    }
    ajan::Yanit ogret(const nlohmann::json& g) { return ajan::kalem_ogret_ucu(a.durum, istek("POST", g.dump())); }
    ajan::Yanit toplu(const nlohmann::json& g) { return ajan::toplu_ogret_ucu(a.durum, istek("POST", g.dump())); }
    ajan::Yanit kuyruk(const std::string& sorgu) {
        auto i = istek("GET");
        // The query string is set as it stands, so percent escapes reach the handler undecoded.
        i.sorgu = sorgu;
        return ajan::bekleyen_kalemler_ucu(a.durum, i);
    }

    test::GeciciAjan a;
};

TEST_F(Sozluk, OgretmeBekleyenleriKapatirVeDurumlarIzler) {
    // The parts are separated by " · ". Teaching replaces just the last one, the finding about the
    // missing match, and leaves the number, date, seller and amount alone.
    const std::string eslesme_yok = "F1 · 05.03.2024 · Satıcı · 100,00 TL · hesap planı boş ya da eşleşme yok";
    // Account 999 marks an item still waiting for an account. Document a has two of them, and
    // teaching the first is enough to turn it Hazır while 'seker' stays in the queue.
    belge("a", "Kontrol gerekli", eslesme_yok, {{"cay 500 gr", "999", "sozluk"}, {"seker", "999", "sozluk"}}, "1234567890");
    belge("b", "Kontrol gerekli", eslesme_yok, {{"cay 500 gr", "999", "sozluk"}});
    // The item here is waiting as well and takes the taught account, but the summary names a
    // different finding, so the status must not move.
    belge("c", "Kontrol gerekli", "F3 · VKN/TCKN geçersiz", {{"cay 500 gr", "999", "sozluk"}});
    // This item already has an account from another source, so teaching the same key must leave
    // both its account and its source as they are.
    belge("d", "Hazır", "F4", {{"cay 500 gr", "15301", "tedarikci"}});

    // The text is reduced to the key "cay 500 gr" (lower case, ASCII letters, no brackets), which
    // is how it meets the stored items. The account loses its blanks and becomes 77008001.
    auto y = ogret({{"kalem", "Çay (500 gr)"}, {"hesap", "770 08 001"}});
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(govde(y), (nlohmann::json{{"durum", "ogrenildi"}}));

    EXPECT_EQ(metin("select hesap || ' ' || kaynak from belge_kalem where belge_id = 'a' and kalem = 'cay 500 gr'"),
              "77008001 sozluk");
    EXPECT_EQ(metin("select hesap || ' ' || kaynak from belge_kalem where belge_id = 'c' and kalem = 'cay 500 gr'"),
              "77008001 sozluk");
    EXPECT_EQ(metin("select hesap || ' ' || kaynak from belge_kalem where belge_id = 'd'"), "15301 tedarikci");
    EXPECT_EQ(metin("select durum from belge where id = 'a'"), "Hazır");
    EXPECT_EQ(metin("select ozet from belge where id = 'a'"), "F1 · 05.03.2024 · Satıcı · 100,00 TL · kalemler eşleşti");
    EXPECT_EQ(metin("select durum from belge where id = 'b'"), "Hazır");
    EXPECT_EQ(metin("select durum from belge where id = 'c'"), "Kontrol gerekli");  // another finding
    // The history row belongs to document a, the one with a tax number. Items of b and c took the
    // account too, but those documents have an empty number and do not raise adet above 1.
    EXPECT_EQ(metin("select vkn || ' ' || hesap || ' ' || adet from tedarikci_gecmis where kaynak = 'tolva'"),
              "1234567890 77008001 1");

    // The queue now holds only the other item.
    auto q = govde(kuyruk(""));
    EXPECT_EQ(q["kayitlar"], nlohmann::json::parse(R"([{"adet":1,"kalem":"seker"}])"));

    // The same key again, then another account: one row, sayi counts every teaching; items
    // already on the old account keep it.
    a.sql("insert into belge_kalem (belge_id, kalem, hesap) values ('b', 'seker', '999')");
    // Both spellings reduce to "cay 500 gr", so with the first teaching above the row has been
    // taught three times. The last account given, 153, is the one kept.
    ASSERT_EQ(ogret({{"kalem", "çay 500 GR"}, {"hesap", "77008001"}}).durum, 200);
    ASSERT_EQ(ogret({{"kalem", "ÇAY 500 GR"}, {"hesap", "153"}}).durum, 200);
    EXPECT_EQ(metin("select hesap || ' ' || sayi from kalem"), "153 3");
    EXPECT_EQ(metin("select hesap from belge_kalem where belge_id = 'a' and kalem = 'cay 500 gr'"), "77008001");
}

TEST_F(Sozluk, TekOgretmeHatalariVeKkeg) {
    struct Durum { nlohmann::json govde; int durum; std::string hata; };
    // Each row breaks one rule: a text with nothing left after its punctuation is dropped, a
    // malformed code, an empty code, an unknown KKEG choice and a missing member.
    const Durum durumlar[] = {
        {{{"kalem", "., -"}, {"hesap", "770"}}, 400, "kalem metni boş"},
        {{{"kalem", "su"}, {"hesap", "07"}}, 400, "hesap kodu biçimi geçersiz"},
        {{{"kalem", "su"}, {"hesap", ""}}, 400, "hesap kodu boş"},
        {{{"kalem", "su"}, {"hesap", "770"}, {"kkeg_kural", "bilinmez"}}, 400,
         "KKEG seçimi none, binek, tekel veya taksi olmalı"},
        {{{"kalem", "su"}}, 422, ""},  // a required member missing: the frame's reply
    };
    for (const auto& d : durumlar) {
        auto y = ogret(d.govde);
        EXPECT_EQ(y.durum, d.durum) << d.govde.dump();
        // The 422 row has no message to compare, so its reply is not parsed and only its status
        // counts.
        if (!d.hata.empty()) {
            EXPECT_EQ(govde(y)["hata"], d.hata) << d.govde.dump();
        }
    }
    EXPECT_EQ(metin("select count(*) from kalem"), "0");  // nothing written by any of them

    struct Kkeg { nlohmann::json deger; std::string saklanan; };
    // The rows teach the same key in turn and depend on their order. " Binek " is trimmed and
    // lower-cased; leaving the member out keeps the earlier choice, so binek stays; an empty
    // string resets it to none; TAKSI is then stored as taksi.
    const Kkeg kkegler[] = {{" Binek ", "binek"}, {nullptr, "binek"}, {"", "none"}, {"TAKSI", "taksi"}};
    for (const auto& k : kkegler) {
        nlohmann::json g = {{"kalem", "Otopark"}, {"hesap", "770"}};
        // A null in the table means the member is not sent at all, not that JSON null is sent.
        if (!k.deger.is_null()) g["kkeg_kural"] = k.deger;
        ASSERT_EQ(ogret(g).durum, 200) << k.deger;
        EXPECT_EQ(metin("select kkeg_kural from kalem where kalem = 'otopark'"), k.saklanan) << k.deger;
    }

    // Codes with letters keep their display text.
    ASSERT_EQ(ogret({{"kalem", "kira"}, {"hesap", "770 ab"}}).durum, 200);
    EXPECT_EQ(metin("select metin from hesap_gosterim where kod = '770AB'"), "770 AB");

    // Comes last, since no later store access in this test could get the lock.
    a.durum.db->zehirle();
    EXPECT_EQ(govde(ogret({{"kalem", "su"}, {"hesap", "770"}})), (nlohmann::json{{"hata", "kilit"}}));
}

TEST_F(Sozluk, TopluOgretme) {
    // Makes n different keys, "kalem 0", "kalem 1" and so on, to reach the limit of 500 and pass
    // it by one.
    auto liste = [](std::size_t n) {
        std::vector<std::string> v;
        for (std::size_t i = 0; i < n; ++i) v.push_back("kalem " + std::to_string(i));
        return v;
    };
    struct Durum { std::vector<std::string> kalemler; std::string hesap; int durum; nlohmann::json beklenen; };
    // The rows run on one store and add up. Texts that are empty after cleaning are skipped, so
    // {"", "--", "Su"} counts 1, while a repeated text counts each time, so {"Su", "su"} counts 2
    // although both go to one row.
    const Durum durumlar[] = {
        {{}, "770", 400, {{"hata", "kalem seçilmedi"}}},
        {liste(501), "770", 400, {{"hata", "en fazla 500 kalem birlikte öğretilebilir"}}},
        {{"su"}, "abc", 400, {{"hata", "hesap kodu biçimi geçersiz"}}},
        {{"", "--", "Su"}, "770", 200, {{"durum", "ogrenildi"}, {"adet", 1}}},
        {{"Su", "su"}, "770", 200, {{"durum", "ogrenildi"}, {"adet", 2}}},
        {liste(500), "153 01", 200, {{"durum", "ogrenildi"}, {"adet", 500}}},
    };
    for (const auto& d : durumlar) {
        auto y = toplu({{"kalemler", d.kalemler}, {"hesap", d.hesap}});
        EXPECT_EQ(y.durum, d.durum) << d.kalemler.size();
        EXPECT_EQ(govde(y), d.beklenen) << d.kalemler.size();
    }
    // One teaching from the list with the empty texts plus two from the repeated pair.
    EXPECT_EQ(metin("select sayi from kalem where kalem = 'su'"), "3");
    // The row for 'su' plus the 500 generated keys; the three refused requests added none.
    EXPECT_EQ(metin("select count(*) from kalem"), "501");
    // The helper reads one row, so the descending order picks the latest message. The account
    // appears in it as typed, with its blank.
    EXPECT_EQ(metin("select mesaj from gunluk where tur = 'ogretme' order by id desc"),
              "500 kalem toplu öğretildi → 153 01");

    // A store failure on the third item rolls back the first two as well.
    a.sql("create trigger patlat before insert on kalem when new.kalem = 'patlar' "
          "begin select raise(abort, 'deneme hatası'); end");
    // "Patlar" reduces to the key the trigger watches. It stands last so that two inserts have
    // already succeeded when the abort comes.
    auto y = toplu({{"kalemler", {"bir", "iki", "Patlar"}}, {"hesap", "770"}});
    EXPECT_EQ(y.durum, 400);
    EXPECT_EQ(govde(y), (nlohmann::json{{"hata", "deneme hatası"}}));
    EXPECT_EQ(metin("select count(*) from kalem where kalem in ('bir', 'iki')"), "0");
    // Two accepted bulk teachings went to 770. The one for 153 01 does not match the pattern, so a
    // third row here could only come from the failed request.
    EXPECT_EQ(metin("select count(*) from gunluk where mesaj like '%→ 770'"), "2");  // no row for the failure
}

TEST_F(Sozluk, BekleyenKuyrugu) {
    // Over the three documents 'su' waits three times, 'cay' twice and 'ekmek' once, because the
    // 'ekmek' of document b already has account 770. That gives the default order su, cay, ekmek.
    belge("a", "Okundu", "", {{"cay", "999", "sozluk"}, {"su", "999", "sozluk"}, {"ekmek", "999", "sozluk"}});
    belge("b", "Okundu", "", {{"su", "999", "sozluk"}, {"ekmek", "770", "sozluk"}});
    belge("c", "Okundu", "", {{"su", "999", "sozluk"}, {"cay", "999", "sozluk"}});

    struct Durum { std::string sorgu; std::vector<std::string> kalemler; std::int64_t sayfa, boyut, toplam; };
    // Page size defaults to 50 and is held between 1 and 200; a page below 1 becomes 1. With the
    // largest 64-bit page the offset, page minus one times 50, does not fit in 64 bits, and the
    // reply must still be an empty list with the page echoed. In the search "e_m" the underscore
    // stands for one character, so it finds the "ekm" in ekmek.
    const Durum durumlar[] = {
        {"", {"su", "cay", "ekmek"}, 1, 50, 3},
        {"sirala=adet", {"su", "cay", "ekmek"}, 1, 50, 3},
        {"sirala=kalem", {"cay", "ekmek", "su"}, 1, 50, 3},
        {"boyut=0", {"su"}, 1, 1, 3},
        {"boyut=1000", {"su", "cay", "ekmek"}, 1, 200, 3},
        {"boyut=1&sayfa=2", {"cay"}, 2, 1, 3},
        {"boyut=1&sayfa=0", {"su"}, 1, 1, 3},
        {"boyut=1&sayfa=-4", {"su"}, 1, 1, 3},
        {"sayfa=9223372036854775807", {}, 9223372036854775807, 50, 3},
        {"arama=%20CAY%20", {"cay"}, 1, 50, 1},
        {"arama=%C3%A7ay", {}, 1, 50, 0},  // keys are ASCII: "çay" finds nothing
        {"arama=e_m", {"ekmek"}, 1, 50, 1},
    };
    for (const auto& d : durumlar) {
        auto y = kuyruk(d.sorgu);
        ASSERT_EQ(y.durum, 200) << d.sorgu << y.govde;
        auto j = govde(y);
        std::vector<std::string> kalemler;
        for (const auto& k : j["kayitlar"]) kalemler.push_back(k["kalem"]);
        EXPECT_EQ(kalemler, d.kalemler) << d.sorgu;
        EXPECT_EQ(j["sayfa"], d.sayfa) << d.sorgu;
        EXPECT_EQ(j["boyut"], d.boyut) << d.sorgu;
        // The total counts the items that match the search, whatever part of them the page shows:
        // an empty far page still reports 3.
        EXPECT_EQ(j["toplam"], d.toplam) << d.sorgu;
    }
    EXPECT_EQ(govde(kuyruk(""))["kayitlar"][0], nlohmann::json::parse(R"({"adet":3,"kalem":"su"})"));
    // A number out of range is adjusted, but text that is not a number is refused.
    EXPECT_EQ(kuyruk("boyut=abc").durum, 400);
}

TEST_F(Sozluk, SozlukYukleme) {
    a.sql("insert into kalem (kalem, hesap, sayi, guncelleme) values "
          "('cay', '770', 12, ''), ('su', '153 01', 2, ''), ('eski', '07', 3, ''), ('sifir', '770', 0, ''), "
          "('kira', '770 ab', 1, '')");
    auto b = a.durum.db->kilitle();
    auto s = db::kalem_ara(**b);
    ASSERT_TRUE(s) << s.hata();
    ASSERT_EQ(s->size(), 3u);  // the code that no longer parses and sayi 0 are not loaded
    // The stored count of 12 is loaded as 5, while the 2 of 'su' comes through unchanged.
    EXPECT_EQ(s->at("cay").sayi, 5u);
    EXPECT_EQ(s->at("su").sayi, 2u);
    // The account was stored with a blank as '153 01' and is compared without it once loaded. The
    // code with letters in the next line keeps a spaced display form besides.
    EXPECT_EQ(s->at("su").hesap.kod, "15301");
    EXPECT_EQ(s->at("kira").hesap.gosterim, "770 AB");
    EXPECT_EQ(s->at("cay").kelimeler, (std::vector<std::string>{"cay"}));
}

// The kept dictionary is the store's after every kind of write (teaching, plain SQL, another
// connection, a rolled-back write) and is not loaded again while nothing writes.
TEST_F(Sozluk, SozlukKopyasiHerYazmadanSonraGuncel) {
    // Flattens the dictionary to "key=account x count;" without blanks, so a whole state compares
    // as one string. The expected strings list the keys in alphabetical order.
    auto yazi = [](const domain::KalemSozlugu& s) {
        std::string y;
        for (const auto& [k, v] : s) y += k + "=" + v.hesap.kod + "x" + std::to_string(v.sayi) + ";";
        return y;
    };
    // Takes the lock for the call alone, so steps and checks can take it again. It throws instead
    // of using ASSERT because ASSERT returns without a value and works only in functions returning
    // void.
    auto kopya = [&] {
        auto b = a.durum.db->kilitle();
        auto s = db::dizinli_sozluk_al(**b);
        if (!s) throw std::runtime_error(s.hata());
        return *s;
    };
    // A second connection to the same database file writes without passing through the first one,
    // so the kept copy has to notice changes it was not told about.
    auto ikinci = db::ac(a.durum.db_yolu);
    ASSERT_TRUE(ikinci) << ikinci.hata();
    struct Yazma { const char* ad; std::function<void()> yap; const char* beklenen; };
    // The steps build on each other, and each expected string is the full content after it. For
    // example 'su' enters by plain SQL as 153 with count 2, and the bulk teaching then makes it
    // 770 with count 3.
    const Yazma yazmalar[] = {
        {"boş", [] {}, ""},
        {"öğretme", [&] { ASSERT_EQ(ogret({{"kalem", "Çay"}, {"hesap", "770"}}).durum, 200); }, "cay=770x1;"},
        {"düz SQL ekleme", [&] { a.sql("insert into kalem (kalem, hesap, sayi, guncelleme) values ('su', '153', 2, '')"); },
         "cay=770x1;su=153x2;"},
        {"başka bağlantı", [&] { ASSERT_TRUE(ikinci->calistir("update kalem set hesap = '760' where kalem = 'cay'")); },
         "cay=760x1;su=153x2;"},
        {"geri alınan yazma", [&] {
             a.sql("begin; delete from kalem where kalem = 'su';");
             EXPECT_EQ(yazi(kopya()->dizin.kayitlar()), "cay=760x1;");  // the open transaction sees its own write
             // The copy loaded inside the transaction lacks 'su'. After the rollback the row is
             // back in the store, so that copy must not be served any more.
             a.sql("rollback");
         }, "cay=760x1;su=153x2;"},
        {"toplu öğretme", [&] { ASSERT_EQ(toplu({{"kalemler", {"su", "ekmek"}}, {"hesap", "770"}}).durum, 200); },
         "cay=760x1;ekmek=770x1;su=770x3;"},
        {"silme", [&] { ASSERT_TRUE(ikinci->calistir("delete from kalem")); }, ""},
    };
    for (const auto& y : yazmalar) {
        y.yap();
        const auto s = kopya();
        EXPECT_EQ(yazi(s->dizin.kayitlar()), y.beklenen) << y.ad;
        {
            // Compares with a load straight from the table, so the check does not rest on the
            // expected strings alone. The block ends before kopya() asks for the lock again.
            auto b = a.durum.db->kilitle();
            auto taze = db::kalem_ara(**b);
            ASSERT_TRUE(taze) << taze.hata();
            EXPECT_EQ(yazi(*taze), yazi(s->dizin.kayitlar())) << y.ad;
        }
        // Equal pointers mean the same object was handed out twice. Because s still holds it, a
        // newly loaded copy could not sit at the same address by chance.
        EXPECT_EQ(kopya().get(), s.get()) << y.ad;  // kept while nothing writes
    }
}

// Teachings bring the kept dictionary up to date by their keys alone, over the loaded index,
// and it matches as a fresh load does: an entry that other rows make (a text that is not its key,
// two rows of one key) and every write that is not a teaching load it again.
TEST_F(Sozluk, SozlukKopyasiOgretimlerleGuncellenir) {
    // The seed rows prepare the awkward cases: 'Çay' is not its own key and shares the key of
    // 'cay', 'su' and 'sut' have counts of 0 and -2, 'kira' has an account that does not parse.
    // Each is taught in a later step.
    a.sql("insert into kalem (kalem, hesap, sayi, guncelleme) values "
          "('Çay', '770', 2, ''), ('cay', '760', 1, ''), ('su', '153', 0, ''), ('kira', '07', 3, ''), "
          "('ekmek', '770', 1, ''), ('sut', '770', -2, ''), ('cay bardagi', '153', 4, '')");
    auto kopya = [&] {
        auto b = a.durum.db->kilitle();
        auto s = db::dizinli_sozluk_al(**b);
        if (!s) throw std::runtime_error(s.hata());
        return *s;
    };
    // Unlike the helper of the test above, this one includes the display form, so a stale display
    // text shows up too.
    auto yazi = [](const domain::KalemSozlugu& s) {
        std::string y;
        for (const auto& [k, v] : s)
            y += k + "=" + v.hesap.kod + v.hesap.gosterim.value_or("") + "x" + std::to_string(v.sayi) + ";";
        return y;
    };
    auto ikinci = db::ac(a.durum.db_yolu);
    ASSERT_TRUE(ikinci) << ikinci.hata();
    enum Sonra { Ayni, Guncel, Yuklendi };  // the same copy, brought up to date by its keys, or loaded again
    struct Adim { const char* ad; std::function<void()> yap; Sonra sonra; };
    // The order matters, since each step is judged against the copy left by the one before. The
    // first one loads, the next seven are teachings that go over that loaded index, and the last
    // three must load again.
    const Adim adimlar[] = {
        {"ilk yükleme", [] {}, Yuklendi},
        {"var olan kalem", [&] { ASSERT_EQ(ogret({{"kalem", "Ekmek"}, {"hesap", "770.01"}}).durum, 200); }, Guncel},
        {"sayısı 0 olan kalem", [&] { ASSERT_EQ(ogret({{"kalem", "SU"}, {"hesap", "770"}}).durum, 200); }, Guncel},
        {"sayısı eksi olan kalem", [&] { ASSERT_EQ(ogret({{"kalem", "süt"}, {"hesap", "760"}}).durum, 200); }, Guncel},
        {"hesabı bozuk kalem", [&] { ASSERT_EQ(ogret({{"kalem", "Kira"}, {"hesap", "770"}}).durum, 200); }, Guncel},
        {"KKEG ile", [&] { ASSERT_EQ(ogret({{"kalem", "ekmek"}, {"hesap", "770"}, {"kkeg_kural", "tekel"}}).durum, 200); },
         Guncel},
        {"toplu, tekrarlı", [&] {
             // The first two texts have the same key, so one batch changes a key twice and the
             // copy must end up with both counted.
             ASSERT_EQ(toplu({{"kalemler", {"Yeni A", "yeni a", "Yeni B Paket"}}, {"hesap", "153"}}).durum, 200);
         }, Guncel},
        {"başka bağlantıdan öğretme", [&] { ASSERT_TRUE(db::kalem_ogret(*ikinci, "Yeni C", "760")); }, Guncel},
        {"geri alınan öğretme", [&] {
             // The copy is not asked for while the transaction is open, so after the rollback
             // nothing has changed for it and the same object must come back.
             a.sql("begin");
             {
                 auto b = a.durum.db->kilitle();
                 ASSERT_TRUE(db::kalem_ogret(**b, "Geri Alinan", "770"));
             }
             a.sql("rollback");
         }, Ayni},
        {"iki satırın kalemi", [&] { ASSERT_EQ(ogret({{"kalem", "çay"}, {"hesap", "770"}}).durum, 200); }, Yuklendi},
        {"düz SQL sonra öğretme", [&] {
             // The plain update comes first and the teaching after it. Updating by the taught key
             // alone would miss the new count of 'cay bardagi', so the later teaching must not
             // hide the earlier write.
             a.sql("update kalem set sayi = 9 where kalem = 'cay bardagi'");
             ASSERT_EQ(ogret({{"kalem", "Yeni A"}, {"hesap", "770"}}).durum, 200);
         }, Yuklendi},
        {"öğretme sonra silme", [&] {
             // The reverse order of the step before: a teaching followed by a plain delete must
             // load again as well, or 'ekmek' would stay in the copy.
             ASSERT_EQ(ogret({{"kalem", "Yeni D"}, {"hesap", "770"}}).durum, 200);
             a.sql("delete from kalem where kalem = 'ekmek'");
         }, Yuklendi},
    };
    // Besides plain keys these hold longer texts that contain a key, a shorter one ("yeni"), the
    // key that was rolled back and one never taught, so both matches and misses are compared.
    const char* kalemler[] = {"Çay", "cay bardagi", "Çay Bardağı Büyük", "Ekmek", "ekmek arasi", "Su", "Süt", "Kira",
                              "Yeni A", "yeni", "Yeni B", "Yeni C Paket", "Geri Alinan", "Bilinmez"};
    // Holds on to the previous copy, so its address stays taken and the pointer comparisons below
    // mean what they say.
    std::shared_ptr<const db::DizinliSozluk> onceki;
    for (const auto& adim : adimlar) {
        adim.yap();
        const auto s = kopya();
        domain::KalemSozlugu taze;
        {
            auto b = a.durum.db->kilitle();
            auto t = db::kalem_ara(**b);
            ASSERT_TRUE(t) << t.hata();
            taze = std::move(t).deger();
        }
        EXPECT_EQ(yazi(s->dizin.kayitlar()), yazi(taze)) << adim.ad;
        // Equal entries alone would not reveal an outdated search index. Each text is therefore
        // matched through the kept index and through a search over the fresh dictionary, and the
        // two answers must agree.
        for (const char* k : kalemler)
            EXPECT_EQ(s->dizin.esle(k), domain::eslesme::sozlukte_esle(taze, k)) << adim.ad << ": " << k;
        // A count of 0 changes identifies a freshly loaded index, and a count above 0 one that
        // teachings were laid over. For Ayni the pointer alone decides.
        switch (adim.sonra) {
            case Ayni: EXPECT_EQ(s, onceki) << adim.ad; break;
            case Guncel:
                EXPECT_NE(s, onceki) << adim.ad;
                EXPECT_GT(s->dizin.degisiklik_sayisi(), 0u) << adim.ad;
                break;
            case Yuklendi: EXPECT_EQ(s->dizin.degisiklik_sayisi(), 0u) << adim.ad; break;
        }
        onceki = s;
    }
}

}  // namespace

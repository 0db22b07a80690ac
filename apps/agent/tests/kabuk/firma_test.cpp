/*
 * Calls the company and company-lock endpoints as plain functions with made-up requests, on a
 * temporary agent whose clock stands at a fixed moment. A lock gets into the table either through
 * the endpoint, with the owner name taken from the environment, or as a row written directly,
 * which is how another owner, a past end or an unreadable end is set up. Results are read back
 * through the status endpoint, by SQL or through the db functions. Further tests cover the
 * clean-up at start-up, locking inside an open transaction, a poisoned database lock and the
 * agent's default name.
 */
#include "db/firma.hpp"
#include "kabuk/firma_ucu.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>

#include "ortak/gecici_ajan.hpp"

using namespace tolva;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The members are built before SetUp names the agent. That order works because ajan_adi() reads
// the environment at each call. TearDown removes the name again so that later tests do not inherit
// it.
class Firma : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("TOLVA_AJAN_ADI", "biz", 1); }
    void TearDown() override { ::unsetenv("TOLVA_AJAN_ADI"); }

    ajan::Yanit ekle(const std::string& g) { return ajan::firma_ekle_ucu(ajan.durum, test::istek("POST", g)); }
    ajan::Yanit kilitle(const std::string& g) { return ajan::kilit_al_ucu(ajan.durum, test::istek("POST", g)); }
    json durumu(const std::string& f) {
        return test::govde(ajan::kilit_durumu_ucu(ajan.durum, test::istek("GET", {}, {f})));
    }
    // Bypasses the endpoint, which would write this agent as the owner and compute the end itself.
    // "insert or replace" lets a loop plant a fresh row for AB in each round, whatever the round
    // before left there.
    void kilit_satiri(const std::string& sahip, const std::string& bitis) {
        ajan.sql("insert or replace into kilit (firma, sahip, bitis) values ('AB', '" + sahip + "', '" + bitis + "')");
    }
    std::string sonra(std::chrono::minutes d) { return zaman::rfc3339(test::ornek_an() + d); }

    test::GeciciAjan ajan;
    test::SaatKur saat{test::ornek_an()};
};

TEST_F(Firma, KayitKoduKirpipBuyutur) {
    struct Durum {
        const char* govde;
        int durum;
        const char* yanit;
    };
    // The reply shows the code upper-cased but not trimmed (" AB "), while the table holds it
    // trimmed. Length is counted after trimming and in characters, not bytes: "  a " is 1 and
    // refused, the Turkish code is 20 letters in 40 bytes and passes, A to U is 21 and fails.
    // Upper-casing turns "ı" into "I", leaves "İ" alone and makes "ist" into "IST".
    const Durum durumlar[] = {
        {R"({"kod":" ab "})", 200, R"({"durum":"eklendi","kod":" AB "})"},
        {R"({"kod":"ist","ad":"  İstanbul Ltd "})", 200, R"({"durum":"eklendi","kod":"IST"})"},
        {R"({"kod":"çğıöşüÇĞİÖŞÜçğıöşüÇĞ","ad":null})", 200, R"({"durum":"eklendi","kod":"ÇĞIÖŞÜÇĞİÖŞÜÇĞIÖŞÜÇĞ"})"},
        {R"({"kod":"ABCDEFGHIJKLMNOPQRSTU"})", 400, R"({"hata":"firma kodu 2-20 karakter olmalı"})"},
        {R"({"kod":"  a "})", 400, R"({"hata":"firma kodu 2-20 karakter olmalı"})"},
        // A line break or a tab inside would be stored and could never be typed again.
        {R"({"kod":"AC\nME"})", 400, R"({"hata":"firma kodu geçersiz"})"},
        {R"({"kod":"AC\tME"})", 400, R"({"hata":"firma kodu geçersiz"})"},
        {R"({"kod":"AC\u007fME"})", 400, R"({"hata":"firma kodu geçersiz"})"},
    };
    for (const auto& d : durumlar) {
        const auto y = ekle(d.govde);
        EXPECT_EQ(y.durum, d.durum) << d.govde;
        EXPECT_EQ(test::govde(y), json::parse(d.yanit)) << d.govde;
    }
    // A wrong JSON type, a missing code and a body that is no object give 422. The 400 answers
    // above are for a code that is text but breaks a rule.
    EXPECT_EQ(ekle(R"({"kod":5})").durum, 422);
    EXPECT_EQ(ekle(R"({"ad":"x"})").durum, 422);
    EXPECT_EQ(ekle("[]").durum, 422);

    // Only the three accepted codes are listed. A missing or null name falls back to the trimmed
    // code as typed, before upper-casing, hence "ab" beside "AB".
    const auto liste = test::govde(ajan::firmalar_ucu(ajan.durum, test::istek("GET")));
    EXPECT_EQ(liste, json::parse(R"({"kayitlar":[
        {"ad":"ab","kod":"AB"},
        {"ad":"İstanbul Ltd","kod":"IST"},
        {"ad":"çğıöşüÇĞİÖŞÜçğıöşüÇĞ","kod":"ÇĞIÖŞÜÇĞİÖŞÜÇĞIÖŞÜÇĞ"}]})"));
}

TEST_F(Firma, YenidenKayitAdiDegistirirIlkZamaniKorur) {
    ASSERT_EQ(ekle(R"({"kod":"AB","ad":"Eski"})").durum, 200);
    saat->ilerlet(1h);
    // "ab" meets the row of "AB" because the stored code is upper case. An hour has passed on the
    // test clock, so a rewritten creation time would show. The last step below finds no second
    // row.
    ASSERT_EQ(ekle(R"({"kod":"ab","ad":"Yeni"})").durum, 200);
    auto b = ajan.durum.db->kilitle();
    auto k = (*b)->hazirla("select ad, olusturma from firma");
    ASSERT_TRUE(k);
    ASSERT_TRUE(*k->adim());
    EXPECT_EQ(k->metin(0), "Yeni");
    EXPECT_EQ(k->metin(1), zaman::rfc3339(test::ornek_an()));
    EXPECT_FALSE(*k->adim());
}

TEST_F(Firma, KilitSuresiSinirlanirYanitIstenenSureyiGosterir) {
    struct Durum {
        const char* govde;
        const char* firma;  // as the reply shows it
        std::int64_t yanit_dakika;
        std::chrono::minutes sure;
    };
    // The lock runs for the requested minutes held between 1 and 240, or for 30 when the field is
    // missing or null. The reply repeats the number asked for, so 1000 is echoed while the stored
    // end is 240 minutes away; the real length shows only in the status.
    const Durum durumlar[] = {
        {R"({"firma":"ab"})", "AB", 30, 30min},
        {R"({"firma":"ab","dakika":null})", "AB", 30, 30min},
        {R"({"firma":"ab","dakika":0})", "AB", 0, 1min},
        {R"({"firma":"ab","dakika":-5})", "AB", -5, 1min},
        {R"({"firma":"ab","dakika":1000})", "AB", 1000, 240min},
        // The same owner may shorten its own lock.
        {R"({"firma":" ab ","dakika":15})", " AB ", 15, 15min},
    };
    for (const auto& d : durumlar) {
        const auto y = kilitle(d.govde);
        ASSERT_EQ(y.durum, 200) << d.govde << y.govde;
        const json beklenen = {{"dakika", d.yanit_dakika}, {"durum", "kilitli"}, {"firma", d.firma}, {"sahip", "biz"}};
        EXPECT_EQ(test::govde(y), beklenen) << d.govde;
        EXPECT_EQ(durumu("ab"), (json{{"bitis", sonra(d.sure)}, {"kilitli", true}, {"sahip", "biz"}})) << d.govde;
    }
}

TEST_F(Firma, BaskaSahibinKilidi) {
    struct Durum {
        const char* bitis;
        bool reddedilir;
    };
    // Ends are compared as moments, not as text: 11:00 at +02:00 is 09:00 UTC, which is after the
    // test's 08:15:02.045, so that lock holds. An end equal to now has already run out, and an end
    // that cannot be read as a time does not hold either.
    const Durum durumlar[] = {
        {"2024-03-05T09:00:00+00:00", true},
        {"2024-03-05t09:00:00z", true},
        {"2024-03-05 11:00:00+02:00", true},
        {"2024-03-05T08:15:02.045+00:00", false},  // ends exactly now
        {"2024-03-05T08:00:00Z", false},
        {"yarin", false},
    };
    for (const auto& d : durumlar) {
        kilit_satiri("diger", d.bitis);
        const auto y = kilitle(R"({"firma":"ab"})");
        if (d.reddedilir) {
            EXPECT_EQ(y.durum, 409) << d.bitis;
            // The refusal quotes the end exactly as stored, even in the variants with a small "t"
            // or a blank.
            EXPECT_EQ(test::govde(y)["hata"], std::string("AB firması diger tarafından kilitli (bitiş ") + d.bitis + ")");
            EXPECT_EQ(durumu("AB")["sahip"], "diger");
        } else {
            EXPECT_EQ(y.durum, 200) << d.bitis;
            EXPECT_EQ(durumu("AB")["sahip"], "biz") << d.bitis;
        }
    }
}

TEST_F(Firma, BosKodVeKilitsizFirma) {
    // A blank code is answered with 409 like a refused lock, not with 400 as in registration. Text
    // of the wrong type is still 422.
    const auto y = kilitle(R"({"firma":"   "})");
    EXPECT_EQ(y.durum, 409);
    EXPECT_EQ(y.govde, R"({"hata":"firma kodu gerekli"})");
    EXPECT_EQ(durumu("AB"), json::parse(R"({"kilitli":false})"));
    EXPECT_EQ(kilitle(R"({"firma":5})").durum, 422);
}

// Releasing answers 200 only once no lock stands: a missing, an expired, an unreadable and an
// own lock go; another owner's running lock stays with 409 and its refusal.
TEST_F(Firma, SuresiGecmisKilitOkunurBirakmaYalnizSahibe) {
    // Status does not weigh the end against the clock: a lock long expired is still reported as
    // held, together with its end. It goes only when it is released or taken over.
    kilit_satiri("diger", "2024-01-01T00:00:00+00:00");
    EXPECT_EQ(durumu(" ab"), (json{{"bitis", "2024-01-01T00:00:00+00:00"}, {"kilitli", true}, {"sahip", "diger"}}));

    struct Durum { const char* sahip; std::string bitis; int durum; bool kalir; };
    const std::string canli = sonra(10min);
    const Durum durumlar[] = {
        {nullptr, "", 200, false},                      // no row
        {"diger", "2024-01-01T00:00:00+00:00", 200, false},  // expired
        {"diger", "yarın", 200, false},                 // an end that is not a time
        {"biz", canli, 200, false},                     // this agent's own
        {"diger", canli, 409, true},
    };
    for (const auto& d : durumlar) {
        ajan.sql("delete from kilit");
        if (d.sahip) kilit_satiri(d.sahip, d.bitis);
        // The lookup trims and upper-cases " ab" to find AB, but the reply keeps the blank.
        const auto birak = ajan::kilit_birak_ucu(ajan.durum, test::istek("DELETE", {}, {" ab"}));
        EXPECT_EQ(birak.durum, d.durum) << d.bitis;
        if (d.durum == 200) EXPECT_EQ(test::govde(birak), (json{{"durum", "birakildi"}, {"firma", " AB"}}));
        else EXPECT_EQ(test::govde(birak)["hata"], "AB firması diger tarafından kilitli (bitiş " + canli + ")");
        EXPECT_EQ(durumu("AB")["kilitli"], d.kalir) << d.bitis;
    }

    ajan.sql("delete from kilit");
    ASSERT_EQ(kilitle(R"({"firma":"ab"})").durum, 200);
    EXPECT_EQ(ajan::kilit_birak_ucu(ajan.durum, test::istek("DELETE", {}, {"ab"})).durum, 200);
    EXPECT_EQ(durumu("AB"), json::parse(R"({"kilitli":false})"));
}

// Start-up releases the locks of agents that have ended; names it cannot read stay.
TEST_F(Firma, BitenAjanlarinKilitleri) {
    const std::string bitis = sonra(10min);
    // The names probe what counts as an agent's number: "ajan-100" and "ajan-200" do, while a
    // trailing letter, another prefix, no digits and zero do not. A7 has expired, yet is judged by
    // its owner like the others.
    ajan.sql("insert into kilit (firma, sahip, bitis) values ('A1', 'ajan-100', '" + bitis + "'), ('A2', 'ajan-200', '" +
             bitis + "'), ('A3', 'ajan-100x', '" + bitis + "'), ('A4', 'ofis-1', '" + bitis + "'), ('A5', 'ajan-', '" +
             bitis + "'), ('A6', 'ajan-0', '" + bitis + "'), ('A7', 'ajan-100', '2024-01-01T00:00:00+00:00')");
    std::vector<std::int64_t> sorulan;
    auto b = ajan.durum.db->kilitle();
    // The callback says whether the agent with that number still runs; here only 200 does. It is
    // asked once for each readable row, so 100 comes up twice, for A1 and A7.
    auto birakilan = db::biten_ajanlarin_kilitlerini_birak(**b, [&](std::int64_t n) {
        sorulan.push_back(n);
        return n == 200;
    });
    ASSERT_TRUE(birakilan) << birakilan.hata();
    EXPECT_EQ(*birakilan, (std::vector<std::string>{"A1", "A7"}));
    EXPECT_EQ(sorulan, (std::vector<std::int64_t>{100, 200, 100}));
    for (const char* kalan : {"A2", "A3", "A4", "A5", "A6"}) EXPECT_TRUE(db::firma_kilidi_oku(**b, kalan)) << kalan;
    // Releasing by owner name asks nobody: A2 goes although the callback called its agent running,
    // and the locks of other owners stay.
    ASSERT_TRUE(db::sahibin_kilitlerini_birak(**b, "ajan-200"));
    EXPECT_FALSE(db::firma_kilidi_oku(**b, "A2"));
    EXPECT_TRUE(db::firma_kilidi_oku(**b, "A4"));
}

TEST_F(Firma, AcikIslemIcindeKilitlemeOnaKatilir) {
    auto b = ajan.durum.db->kilitle();
    ASSERT_TRUE(db::islem_baslat(**b));
    // Locking must not commit by itself while a transaction is open. If it did, the row would
    // survive the rollback and the read below would find it.
    EXPECT_TRUE(db::firma_kilitle(**b, "ab", "biz", 10));
    db::islem_geri_al(**b);
    EXPECT_FALSE(db::firma_kilidi_oku(**b, "AB"));
}

// Once the database lock is poisoned, each of the five endpoints has to answer with a 500 and a
// body instead of throwing or going on with the connection.
TEST_F(Firma, ZehirliKilit) {
    ajan.durum.db->zehirle();
    const ajan::Yanit yanitlar[] = {
        ajan::firmalar_ucu(ajan.durum, test::istek("GET")),
        ekle(R"({"kod":"AB"})"),
        kilitle(R"({"firma":"AB"})"),
        ajan::kilit_durumu_ucu(ajan.durum, test::istek("GET", {}, {"AB"})),
        ajan::kilit_birak_ucu(ajan.durum, test::istek("DELETE", {}, {"AB"})),
    };
    for (const auto& y : yanitlar) {
        EXPECT_EQ(y.durum, 500);
        EXPECT_EQ(y.govde, R"({"hata":"kilit"})");
    }
}

// An unset variable gives "ajan-" and the process id, the form the start-up clean-up can read a
// number from. A variable set to empty text counts as set and gives an empty name.
TEST(AjanAdi, OrtamYoksaSurecKimligi) {
    ::unsetenv("TOLVA_AJAN_ADI");
    EXPECT_EQ(ajan::ajan_adi(), "ajan-" + std::to_string(::getpid()));
    ::setenv("TOLVA_AJAN_ADI", "", 1);
    EXPECT_EQ(ajan::ajan_adi(), "");
    ::unsetenv("TOLVA_AJAN_ADI");
}

}  // namespace

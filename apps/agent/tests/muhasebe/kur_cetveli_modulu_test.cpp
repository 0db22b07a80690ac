// The exchange-rate table endpoints called directly on a real store.
#include "muhasebe/kur_cetveli.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ortak/gecici_ajan.hpp"

namespace tolva::kur_cetveli {
namespace {

using test::GeciciAjan;
using test::govde;
using test::istek;

// Host names the loopback address. The 403 test below starts from this same request and alters
// just the peer fields, so its refusal can only come from the peer.
ajan::Istek yerel_koy(const std::string& g) {
    auto i = istek("PUT", g);
    i.basliklar.push_back({"host", "127.0.0.1:8770"});
    return i;
}

ajan::Yanit koy(GeciciAjan& a, const std::string& g) { return cetvel_guncelle_ucu(a.durum, yerel_koy(g)); }

// Reads through the GET endpoint, so a check after a PUT sees what the store holds and not what
// the PUT replied.
nlohmann::json kurlar(GeciciAjan& a) { return govde(cetvel_ucu(a.durum, istek("GET")))["kurlar"]; }

TEST(KurCetveli, KurYazi) {
    struct Durum { domain::Kur kur; const char* beklenen; };
    // A rate is an integer count of millionths, printed with six decimals: 38500000 / 1000000
    // gives 38.500000. The values 5 and 1 check that leading zeros after the point are kept.
    const Durum durumlar[] = {{38500000, "38.500000"}, {36512400, "36.512400"}, {1000000, "1.000000"},
                              {5, "0.000005"},         {1, "0.000001"}};
    for (const auto& d : durumlar) EXPECT_EQ(kur_yazi(d.kur), d.beklenen);
}

TEST(KurCetveli, YazDegistirSil) {
    GeciciAjan a;
    // An empty table must read as an empty list, not as null.
    EXPECT_EQ(kurlar(a), nlohmann::json::array());

    // The input is untidy on purpose: 2024-1-5 is stored padded as 2024-01-05, usd becomes USD,
    // the decimal comma of 30,25 is accepted and the blanks around the source go. The EUR row is
    // sent second but comes back first, so index 1 below means the USD row.
    auto y = koy(a, R"({"kurlar":[{"tarih":"2024-1-5","para_birimi":"usd","alis_kuru":"30,25","kaynak":" banka ilanı "},
                                  {"tarih":"2024-01-04","para_birimi":"EUR","alis_kuru":"33.1","kaynak":"TCMB"}]})");
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(govde(y), nlohmann::json::parse(R"({"kurlar":[
        {"alis_kuru":"33.100000","kaynak":"TCMB","para_birimi":"EUR","tarih":"2024-01-04"},
        {"alis_kuru":"30.250000","kaynak":"banka ilanı","para_birimi":"USD","tarih":"2024-01-05"}]})"));
    // Checks the stored integer beneath the text: 30.25 times 1000000 is 30250000.
    EXPECT_EQ(cetveli_oku(**a.durum.db->kilitle())[1], (KurSatiri{"2024-01-05", "USD", 30250000, "banka ilanı"}));

    // The same key again replaces rate and source.
    y = koy(a, R"({"kurlar":[{"tarih":"2024-01-05","para_birimi":"USD","alis_kuru":"30.5","kaynak":"banka"}]})");
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(kurlar(a)[1]["alis_kuru"], "30.500000");
    EXPECT_EQ(kurlar(a)[1]["kaynak"], "banka");

    // Deleting compares the date as sent: an unpadded date matches nothing.
    y = koy(a, R"({"sil":[{"tarih":"2024-1-5","para_birimi":"usd"}]})");
    EXPECT_EQ(govde(y)["kurlar"].size(), 2u);
    // Blanks and letter case in a delete key are evened out, unlike an unpadded date. The 2030 key
    // has no row, and that is not an error: the reply is still 200 and the other delete takes
    // effect.
    y = koy(a, R"({"sil":[{"tarih":" 2024-01-05 ","para_birimi":"usd"},{"tarih":"2030-01-01","para_birimi":"USD"}]})");
    ASSERT_EQ(y.durum, 200);
    ASSERT_EQ(govde(y)["kurlar"].size(), 1u);
    EXPECT_EQ(govde(y)["kurlar"][0]["para_birimi"], "EUR");
}

TEST(KurCetveli, GecersizGirdiHicbirSeyYazmaz) {
    struct Durum { const char* kayit; const char* mesaj; };
    const Durum durumlar[] = {
        {R"({"tarih":"05.01.2024","para_birimi":"USD","alis_kuru":"30","kaynak":"x"})", "tarih YYYY-AA-GG olmalı: '05.01.2024'"},
        {R"({"tarih":"2024-02-30","para_birimi":"USD","alis_kuru":"30","kaynak":"x"})", "tarih YYYY-AA-GG olmalı: '2024-02-30'"},
        {R"({"tarih":"2024-01-05","para_birimi":"try","alis_kuru":"30","kaynak":"x"})", "para birimi geçersiz 'try': TL döviz cinsi değildir"},
        {R"({"tarih":"2024-01-05","para_birimi":"US$","alis_kuru":"30","kaynak":"x"})", "para birimi geçersiz 'US$': döviz cinsi geçersiz"},
        {R"({"tarih":"2024-01-05","para_birimi":"USD","alis_kuru":"0,0","kaynak":"x"})", "alış kuru geçersiz: '0,0'"},
        {R"({"tarih":"2024-01-05","para_birimi":"USD","alis_kuru":"30"})", "kaynak boş olamaz (kuru nereden aldığınızı yazın)"},
        {R"({"tarih":"2024-01-05","para_birimi":"USD","alis_kuru":"30","kaynak":"   "})", "kaynak boş olamaz (kuru nereden aldığınızı yazın)"},
    };
    GeciciAjan a;
    for (const auto& d : durumlar) {
        // A valid entry first: the refusal of the second keeps it from being written.
        const std::string g = std::string(R"({"kurlar":[{"tarih":"2024-01-04","para_birimi":"USD","alis_kuru":"30","kaynak":"x"},)") +
                              d.kayit + "]}";
        const auto y = koy(a, g);
        // Entries that parse but hold a bad value get 400 with a JSON message quoting the value as
        // it was sent, for instance 'try' and not 'TRY'.
        EXPECT_EQ(y.durum, 400) << d.kayit;
        EXPECT_EQ(govde(y)["hata"], d.mesaj) << d.kayit;
    }
    // One character over the limit of 120.
    const std::string uzun(121, 'k');
    auto y = koy(a, R"({"kurlar":[{"tarih":"2024-01-05","para_birimi":"USD","alis_kuru":"30","kaynak":")" + uzun + "\"}]}");
    EXPECT_EQ(govde(y)["hata"], "kaynak en fazla 120 karakter olmalı");
    // 120 characters of two bytes each are still within the limit.
    std::string ikibaytlik;
    for (int i = 0; i < 120; ++i) ikibaytlik += "ş";
    y = koy(a, R"({"kurlar":[{"tarih":"2024-01-05","para_birimi":"USD","alis_kuru":"30","kaynak":")" + ikibaytlik + "\"}]}");
    EXPECT_EQ(y.durum, 200) << y.govde;
    // The one row comes from the accepted PUT just above. Had a refused list left its leading
    // 2024-01-04 entry behind, there would be two.
    EXPECT_EQ(kurlar(a).size(), 1u);
}

TEST(KurCetveli, GovdeBicimiVeYerelKoruma) {
    GeciciAjan a;
    struct Durum { const char* govde; const char* mesaj; };
    // A body of the wrong shape is answered with 422 and the path of the bad element, before the
    // values are judged. An entry with several members missing names the first one lacking, here
    // alis_kuru although kaynak is absent too.
    const Durum durumlar[] = {
        {R"({"kurlar":[{"tarih":"2024-01-05","para_birimi":"USD"}]})", "kurlar[0]: missing field `alis_kuru`"},
        {R"({"kurlar":{}})", "kurlar: invalid type: map, expected a sequence"},
        {R"({"sil":[{"tarih":5,"para_birimi":"USD"}]})", "sil[0]: invalid type: integer `5`, expected a string"},
    };
    for (const auto& d : durumlar) {
        const auto y = koy(a, d.govde);
        EXPECT_EQ(y.durum, 422) << d.govde;
        // This reply is compared as raw text because it is not the JSON object with hata that the
        // 400 replies carry.
        EXPECT_EQ(y.govde, std::string("Failed to deserialize the JSON body into the target type: ") + d.mesaj);
    }

    auto dis = yerel_koy(R"({"kurlar":[{"tarih":"2024-01-05","para_birimi":"USD","alis_kuru":"30","kaynak":"x"}]})");
    dis.es_adresi = "192.168.1.20";
    dis.es_yerel = false;
    const auto y = cetvel_guncelle_ucu(a.durum, dis);
    EXPECT_EQ(y.durum, 403);
    EXPECT_EQ(govde(y)["hata"], "entegrasyon işlemleri yalnız bu bilgisayardan yapılabilir");
    // The body was valid, so an empty table shows that the refusal came before the write.
    EXPECT_TRUE(kurlar(a).empty());

    // From here on taking the store's lock fails and the endpoint answers "kilit". It stands last
    // because the checks above need a working lock.
    a.durum.db->zehirle();
    EXPECT_EQ(govde(cetvel_ucu(a.durum, istek("GET")))["hata"], "kilit");
}

TEST(KurCetveli, YazimHatasiOncekileriGeriAlir) {
    GeciciAjan a;
    ASSERT_EQ(koy(a, R"({"kurlar":[{"tarih":"2024-01-03","para_birimi":"USD","alis_kuru":"29","kaynak":"x"}]})").durum, 200);
    // The seed row is in place before the trigger makes deletes fail. The next body holds both a
    // new rate and a delete, so it shows whether the two share one transaction.
    a.sql("create trigger kur_silinmez before delete on kur_cetveli begin select raise(abort, 'silme yasak'); end;");
    const auto y = koy(a, R"({"kurlar":[{"tarih":"2024-01-05","para_birimi":"USD","alis_kuru":"30","kaynak":"x"}],
                               "sil":[{"tarih":"2024-01-03","para_birimi":"USD"}]})");
    EXPECT_EQ(y.durum, 400);
    // The text raised by the trigger reaches the caller unchanged.
    EXPECT_EQ(govde(y)["hata"], "silme yasak");
    ASSERT_EQ(kurlar(a).size(), 1u);  // the new rate went back with the failed delete
    EXPECT_EQ(kurlar(a)[0]["tarih"], "2024-01-03");
}

TEST(KurCetveli, OkunamayanSatirAtlanir) {
    GeciciAjan a;
    // Plain SQL gets past the endpoint's checks and puts the word 'otuz' where a number belongs.
    // Such a row is left out of the list and does not make the whole read fail.
    a.sql("insert into kur_cetveli values ('2024-01-02', 'USD', 'otuz', 'x'), ('2024-01-03', 'USD', 30000000, 'y')");
    ASSERT_EQ(kurlar(a).size(), 1u);
    EXPECT_EQ(kurlar(a)[0]["tarih"], "2024-01-03");
}

}  // namespace
}  // namespace tolva::kur_cetveli

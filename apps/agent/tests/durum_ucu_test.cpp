#include "kabuk/durum_ucu.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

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
    void TearDown() override { ::unsetenv("TOLVA_GUNCELLEME_SN"); }
    json durum() {
        const auto y = ajan::durum_ucu(ajan.durum, test::istek("GET"));
        EXPECT_EQ(y.durum, 200);
        return test::govde(y);
    }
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
    EXPECT_EQ(y.govde.find("Gizli-Parola-93"), std::string::npos);
    const auto j = test::govde(y);
    EXPECT_EQ(j["sayim"], json::parse(R"({"belge":4,"kalem":1,"kontrol":2,"yazildi":1})"));
    EXPECT_EQ(j["zirve"], json::parse(R"({"kullanici":"sa","parola_var":true,"sunucu":"srv\\SQL","veritabani":"ZIRVE24"})"));
    EXPECT_EQ(j["klasor"], "/ofis/faturalar");
    EXPECT_EQ(j["isleniyor"], 3);
    const auto son = db::son_yedek(ajan.klasor / "yedek");
    ASSERT_TRUE(son);
    EXPECT_EQ(j["yedek"], (json{{"boyut", son->boyut}, {"son", son->ad}}));
}

TEST_F(Durum, SayimHatasindaSifirlar) {
    belge(1, "Hazır");
    ajan.sql("drop table sayim");
    EXPECT_EQ(durum()["sayim"], json::parse(R"({"belge":0,"kalem":0,"kontrol":0,"yazildi":0})"));
}

TEST_F(Durum, GuncellemeAraligiHerIstekteOkunur) {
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

TEST_F(Durum, GunlukEnYeniYuzSatir) {
    EXPECT_EQ(test::govde(ajan::gunluk_ucu(ajan.durum, test::istek("GET"))), json::parse(R"({"kayitlar":[]})"));
    {
        auto b = ajan.durum.db->kilitle();
        for (int i = 1; i <= 250; ++i) db::gunluk_ekle(**b, "belge", fmt::format("{} alındı", i));
    }
    const auto y = ajan::gunluk_ucu(ajan.durum, test::istek("GET"));
    ASSERT_EQ(y.durum, 200);
    const auto kayitlar = test::govde(y)["kayitlar"];
    ASSERT_EQ(kayitlar.size(), 100u);
    EXPECT_EQ(kayitlar[0]["mesaj"], "250 alındı");
    EXPECT_EQ(kayitlar[99]["mesaj"], "151 alındı");
    EXPECT_EQ(kayitlar[0]["tur"], "belge");
    EXPECT_TRUE(y.govde.starts_with(R"({"kayitlar":[{"mesaj":"250 alındı","tur":"belge","zaman":")")) << y.govde.substr(0, 80);
}

TEST_F(Durum, GunlukHatalari) {
    ajan.sql("insert into gunluk (zaman, tur, mesaj) values (x'3030', 'x', 'y')");
    auto y = ajan::gunluk_ucu(ajan.durum, test::istek("GET"));
    EXPECT_EQ(y.durum, 500);
    ajan.sql("drop table gunluk");
    y = ajan::gunluk_ucu(ajan.durum, test::istek("GET"));
    EXPECT_EQ(y.durum, 500);
    EXPECT_EQ(y.govde, R"({"hata":"no such table: gunluk"})");
    ajan.durum.db->zehirle();
    EXPECT_EQ(ajan::gunluk_ucu(ajan.durum, test::istek("GET")).govde, R"({"hata":"kilit"})");
}

}  // namespace

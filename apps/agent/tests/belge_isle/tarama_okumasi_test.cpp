// The scan reader prepares documents on several threads and stores them in grouped commits: on
// a varied folder (purchases, a sale, duplicates, unreadable files, a document whose write
// fails, a statement chain and a Z sequence) it must leave exactly the store that reading one
// document per commit in list order leaves, also when a group's commit fails; and what it
// holds prepared stays within its byte bound.
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "belge_isle/isle.hpp"
#include "db/ac.hpp"
#include "db/hesap.hpp"
#include "db/kalem.hpp"
#include "belge_isle/tarama_okumasi.hpp"
#include "db/db.hpp"
#include "ortak/gecici_klasor.hpp"
#include "ortak/yardimci.hpp"
#include "ortak/ubl_uret.hpp"

namespace {

namespace fs = std::filesystem;
using tolva::ajan::OkunacakBelge;
using tolva::test::UblFaturasi;

const std::string kFirmaVkn = tolva::test::gecerli_vkn("314159265");
const std::string kTedarikciA = tolva::test::gecerli_vkn("111111111");
const std::string kTedarikciB = tolva::test::gecerli_vkn("222222222");

std::string fatura(const std::string& no, const std::string& satici, const std::string& alici,
                   std::vector<tolva::test::UblSatiri> satirlar, const std::string& ettn) {
    UblFaturasi f;
    f.no = no;
    f.ettn = ettn;
    f.satici_vkn = satici;
    f.alici_vkn = alici;
    f.satirlar = std::move(satirlar);
    return tolva::test::ubl_metni(f);
}

std::string mt940(const std::string& ref, const std::string& acilis, const std::string& tarih,
                  const std::string& kapanis) {
    return ":20:" + ref + "\n:25:TR330006100519786457841326\n:28C:1/1\n:60F:C" + acilis + "\n:61:" + tarih +
           "C100,00NTRFNONREF\n:86:TAHSILAT\n:62F:C" + kapanis + "\n-\n";
}

// The folder, in the order a scan lists it, and the documents registered for it.
struct Klasor {
    tolva::test::GeciciKlasor gecici;
    std::vector<OkunacakBelge> liste;

    void ekle(const std::string& ad, const std::optional<std::string>& icerik) {
        const fs::path yol = gecici.yol() / ad;
        if (icerik) std::ofstream(yol, std::ios::binary) << *icerik;
        liste.push_back({"d" + std::to_string(liste.size() + 10), yol});
    }
    void resim(const std::string& ad, const char* kaynak) {
        fs::copy_file(fs::path(TOLVA_KAYNAK_KOK) / "libs/ocr/tests/veri" / kaynak, gecici.yol() / ad);
        liste.push_back({"d" + std::to_string(liste.size() + 10), gecici.yol() / ad});
    }
};

void cesitli_doldur(Klasor& k) {
    const std::vector<tolva::test::UblSatiri> bilinen{{"Toner Kartuş", 10000, 20}, {"Bilinmeyen Kalem", 5000, 20}};
    k.ekle("a01-alis.xml", fatura("ABC2024000000001", kTedarikciA, kFirmaVkn, bilinen, "e1"));
    // The same invoice again under another envelope: the first one read keeps the key.
    k.ekle("a02-ayni.xml", fatura("ABC2024000000001", kTedarikciA, kFirmaVkn, bilinen, "e2"));
    k.ekle("a03-satis.xml", fatura("SAT2024000000001", kFirmaVkn, kTedarikciB, {{"Danışmanlık", 40000, 20}}, "e3"));
    k.ekle("a04-yabanci.xml", fatura("YAB2024000000001", kTedarikciA, kTedarikciB, {{"Toner Kartuş", 900, 20}}, "e4"));
    k.ekle("a05-bozuk.xml", std::string("\xFF\xFE<Invoice>"));
    k.ekle("a06-silinmis.xml", std::nullopt);
    // Its item's write fails in the store: the reading is taken back, the rest stays.
    k.ekle("a07-patlar.xml", fatura("PAT2024000000001", kTedarikciB, kFirmaVkn, {{"PATLA", 700, 20}}, "e7"));
    k.ekle("a08-alis.xml", fatura("ABC2024000000002", kTedarikciB, kFirmaVkn, {{"Toner Kartuş", 2500, 10}}, "e8"));
    k.ekle("a09-ubl-degil.xml", std::string("<Invoice/>"));
    // A chain of one account: a carry-over off by one kuruş, a month left out, a repeat.
    k.ekle("b1-ocak.sta", mt940("O1", "240101TRY5000,00", "240110", "240131TRY5100,00"));
    k.ekle("b2-subat.sta", mt940("S1", "240201TRY5100,01", "240210", "240229TRY5200,01"));
    k.ekle("b3-nisan.sta", mt940("N1", "240401TRY5200,00", "240410", "240430TRY5300,00"));
    k.ekle("b4-ocak-yine.sta", mt940("O2", "240101TRY5000,00", "240110", "240131TRY5100,00"));
    k.resim("z1.png", "z-raporu.png");
    k.resim("z2.png", "z-eku.png");
    k.resim("z3.png", "z-raporu.png");
}

// A store with the folder's documents registered, the firm's number, a taught item and a
// trigger that fails the write of the item "PATLA"; `ek` runs after that.
fs::path depo_hazirla(const fs::path& klasor, const Klasor& k, const std::string& ek = "") {
    const fs::path yol = klasor / "ajan.db";
    auto b = tolva::db::ac(yol);
    if (!b) throw std::runtime_error(b.hata());
    std::string sql =
        "insert into ayar (anahtar, deger) values ('firma_vkn.F1', '" + kFirmaVkn + "');"
        "insert into kalem (kalem, hesap, guncelleme) values ('Toner Kartuş', '770', '2024-01-01T00:00:00Z');"
        "create trigger patlat before insert on belge_kalem when new.kalem like '%patla%' "
        "begin select raise(abort, 'yazılamadı'); end;";
    for (std::size_t i = 0; i < k.liste.size(); ++i) {
        const auto& o = k.liste[i];
        sql += "insert into belge (id, dosya, dosya_adi, tur, firma, ozet, durum, ozet_hash, olusturma) values ('" +
               o.belge_id + "', '" + o.dosya.string() + "', '" + o.dosya.filename().string() +
               "', '" + std::string(tolva::belge_isle::belge_turu_bul(o.dosya).value_or("?")) +
               "', 'F1', '', 'Yüklendi', 'h" + std::to_string(i) + "', '2026-03-14T00:00:00Z');";
    }
    if (auto s = b->calistir(sql + ek); !s) throw std::runtime_error(s.hata());
    return yol;
}

// Every table but the dictionary's and the chart's random generations, row by row in storage order, with clock
// readings and durations masked.
std::string depo_dokumu(const fs::path& yol) {
    auto b = tolva::db::ac(yol);
    if (!b) throw std::runtime_error(b.hata());
    std::vector<std::string> tablolar;
    auto t = b->hazirla("select name from sqlite_master where type = 'table' and name not in ('sozluk_nesli', 'hesap_nesli') "
                        "order by name");
    (void)t->her_satir<std::string>([&](std::string ad) { tablolar.push_back(std::move(ad)); });
    std::string dokum;
    for (const auto& tablo : tablolar) {
        auto k = b->hazirla("select * from \"" + tablo + "\" order by rowid");
        if (!k) k = b->hazirla("select * from \"" + tablo + "\" order by 1, 2");
        dokum += "[" + tablo + "]\n";
        (void)k->satirlar([&] {
            for (int c = 0; c < k->kolon_sayisi(); ++c) dokum += (k->bos_mu(c) ? "∅" : k->metin(c)) + "|";
            dokum += "\n";
        });
    }
    dokum = std::regex_replace(dokum, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+(Z|[+-][0-9]{2}:[0-9]{2})"), "ZAMAN");
    dokum = std::regex_replace(dokum, std::regex("son_ocr_ms\\|[0-9]+"), "son_ocr_ms|N");
    return std::regex_replace(dokum, std::regex("[0-9]+ ms"), "N ms");
}

std::string tek(const fs::path& yol, const std::string& sql) {
    auto b = tolva::db::ac(yol);
    auto k = b->hazirla(sql);
    std::string h;
    (void)k->satirlar([&] { h += k->metin(0) + "\n"; });
    return h;
}

// The store that reading the folder one document per commit, in list order, leaves.
std::string tek_tek_okunmus(const Klasor& k, const std::string& ek = "") {
    tolva::test::GeciciKlasor tek_tek;
    const fs::path ref = depo_hazirla(tek_tek.yol(), k, ek);
    {
        auto b = tolva::db::ac(ref);
        if (!b) throw std::runtime_error(b.hata());
        for (const auto& o : k.liste) (void)tolva::belge_isle::belgeyi_isle(*b, o.belge_id, o.dosya);
        tolva::db::gunluk_ekle(*b, "tarama", "arka plan okuması bitti");
    }
    return depo_dokumu(ref);
}

TEST(TaramaOkumasi, TopluYazimTekTekOkumaylaAyniDepoyuBirakir) {
    tolva::test::OrtamDegiskeni tek_is("OMP_THREAD_LIMIT", "1");
    Klasor k;
    cesitli_doldur(k);

    // One document per commit, in list order.
    tolva::test::GeciciKlasor tek_tek;
    const fs::path ref = depo_hazirla(tek_tek.yol(), k);
    {
        auto b = tolva::db::ac(ref);
        ASSERT_TRUE(b);
        for (const auto& o : k.liste) (void)tolva::belge_isle::belgeyi_isle(*b, o.belge_id, o.dosya);
        tolva::db::gunluk_ekle(*b, "tarama", "arka plan okuması bitti");
    }
    const std::string beklenen = depo_dokumu(ref);

    // The first invoice has an untaught item: its voucher would stand on "999".
    EXPECT_EQ(tek(ref, "select id || ' ' || durum from belge where id in ('d10', 'd11', 'd16', 'd22') order by id"),
              "d10 Kontrol gerekli\nd11 Mükerrer\nd16 Kontrol gerekli\nd22 Mükerrer\n");
    for (const char* id : {"d14", "d15", "d16"})
        EXPECT_NE(tek(ref, std::string("select ozet from belge where id = '") + id + "'").find("okuma hatası"),
                  std::string::npos)
            << id;
    // The failed document left none of its rows; the next one has its own.
    EXPECT_EQ(tek(ref, "select count(*) from belge_tutar where belge_id = 'd16'"), "0\n");
    EXPECT_EQ(tek(ref, "select count(*) from belge_kalem where belge_id = 'd17'"), "1\n");
    EXPECT_NE(tek(ref, "select group_concat(kural) from baglama_bulgu where belge_id = 'd21'").find("B-007"),
              std::string::npos);

    for (const std::size_t isci : {std::size_t{1}, std::size_t{8}}) {
        tolva::test::GeciciKlasor g;
        const fs::path yol = depo_hazirla(g.yol(), k);
        auto sayac = std::make_shared<std::atomic<std::uint64_t>>(k.liste.size());
        tolva::ajan::tarama_okumasi(yol, k.liste, sayac, k.liste.size(), {.hazirlayici = isci});
        EXPECT_EQ(sayac->load(), 0u) << isci;
        EXPECT_EQ(depo_dokumu(yol), beklenen) << isci << " hazırlayıcı";
    }
}

// A group whose commit fails keeps nothing: each of its documents is stored again on its own,
// and the store ends as if nothing had failed.
TEST(TaramaOkumasi, TopluKayitBasarisizsaBelgelerTekTekYazilir) {
    tolva::test::OrtamDegiskeni tek_is("OMP_THREAD_LIMIT", "1");
    Klasor k;
    cesitli_doldur(k);
    const std::string beklenen = tek_tek_okunmus(k);

    tolva::test::GeciciKlasor g;
    const fs::path yol = depo_hazirla(g.yol(), k);
    int kayitlar = 0;
    auto sayac = std::make_shared<std::atomic<std::uint64_t>>(k.liste.size());
    tolva::ajan::TaramaOkumaAyari ayar;
    ayar.baglanti_izle = [&](tolva::db::Baglanti& b) {
        // The first commit on the connection is the first group's: it is turned into a rollback.
        sqlite3_commit_hook(b.ham(), [](void* p) -> int { return ++*static_cast<int*>(p) == 1 ? 1 : 0; }, &kayitlar);
    };
    tolva::ajan::tarama_okumasi(yol, k.liste, sayac, k.liste.size(), ayar);
    EXPECT_GT(kayitlar, 1);
    EXPECT_EQ(sayac->load(), 0u);
    EXPECT_EQ(depo_dokumu(yol), beklenen);
}

// The preparing side reads the dictionary for the invoice's items; a teaching between that and
// the storing changes the dictionary's generation, and the storing then matches for itself, so
// the item taught is not missed.
TEST(TaramaOkumasi, OgretimdenOnceOkunanSozlukKullanilmaz) {
    Klasor k;
    k.ekle("yeni.xml", fatura("YEN2024000000001", kTedarikciA, kFirmaVkn, {{"Yeni Kalem", 1000, 20}}, "y1"));
    k.ekle("bilinen.xml", fatura("YEN2024000000002", kTedarikciA, kFirmaVkn, {{"Toner Kartuş", 1000, 20}}, "y2"));
    tolva::test::GeciciKlasor g;
    const fs::path yol = depo_hazirla(g.yol(), k);
    auto b = tolva::db::ac(yol);
    auto okuma = tolva::db::salt_okunur_baglan(yol);
    ASSERT_TRUE(b && okuma);
    std::vector<tolva::belge_isle::OkumaKaydi> hazir;
    for (const auto& o : k.liste) {
        const tolva::belge_isle::OnOkuyucu on{*okuma, o.belge_id};
        hazir.push_back(tolva::belge_isle::belgeyi_hazirla(o.dosya, &on));
    }
    ASSERT_TRUE(tolva::db::kalem_ogret(*b, "Yeni Kalem", "153"));
    for (std::size_t i = 0; i < k.liste.size(); ++i)
        ASSERT_TRUE(tolva::belge_isle::hazirlanani_kaydet(*b, k.liste[i].belge_id, k.liste[i].dosya, hazir[i]));
    EXPECT_EQ(tek(yol, "select d.durum || ' ' || k.hesap from belge d join belge_kalem k on k.belge_id = d.id order by d.id"),
              "Hazır 153\nHazır 770\n");
}

// What is held prepared is charged by file size from before the reading until the release:
// never above the bound, a document larger than the bound alone, and nothing left charged at
// the end, skipped documents (another reader has one, an approval moved one) included.
TEST(TaramaOkumasi, HazirlananBaytlarSinirdaKalir) {
    constexpr std::size_t kSinir = 64 * 1024;
    Klasor k;
    for (int i = 0; i < 40; ++i) {
        const std::string no = fmt::format("BYT2024{:09}", i);
        std::string xml = fatura(no, kTedarikciA, kFirmaVkn, {{"Toner Kartuş", 1000 + i, 20}}, "b" + std::to_string(i));
        // Files of 10 to 30 KB, one of 100 KB: more than the bound on its own.
        xml += std::string(i == 17 ? 100 * 1024 : 10 * 1024 + (i % 5) * 5 * 1024, ' ');
        k.ekle(fmt::format("b{:02}.xml", i), xml);
    }
    tolva::test::GeciciKlasor g;
    const fs::path yol = depo_hazirla(g.yol(), k);
    const std::string onayli = k.liste[5].belge_id, baskasinda = k.liste[9].belge_id;
    {
        auto b = tolva::db::ac(yol);
        ASSERT_TRUE(b->calistir("update belge set durum = 'Onaylandı' where id = '" + onayli + "'"));
    }
    const std::uint64_t buyuk = fs::file_size(k.liste[17].dosya);
    ASSERT_GT(buyuk, kSinir);

    std::mutex m;
    std::vector<std::uint64_t> yukler;
    tolva::ajan::TaramaOkumaAyari ayar;
    ayar.hazirlayici = 4;
    ayar.bayt_siniri = kSinir;
    ayar.yuk_izle = [&](std::uint64_t y) {
        std::lock_guard l(m);
        yukler.push_back(y);
    };
    ASSERT_TRUE(tolva::ajan::okumaya_al(baskasinda));
    auto sayac = std::make_shared<std::atomic<std::uint64_t>>(k.liste.size());
    tolva::ajan::tarama_okumasi(yol, k.liste, sayac, k.liste.size(), ayar);
    tolva::ajan::okumadan_birak(baskasinda);

    EXPECT_EQ(sayac->load(), 0u);
    ASSERT_FALSE(yukler.empty());
    EXPECT_EQ(yukler.back(), 0u);
    for (std::uint64_t y : yukler) EXPECT_TRUE(y <= kSinir || y == buyuk) << y;
    EXPECT_NE(std::find(yukler.begin(), yukler.end(), buyuk), yukler.end());
    // Every charge was given back: the rises add up to the files' sizes.
    std::uint64_t eklenen = 0, toplam = 0;
    for (std::size_t i = 0; i < yukler.size(); ++i)
        if (const std::uint64_t once = i ? yukler[i - 1] : 0; yukler[i] > once) eklenen += yukler[i] - once;
    for (const auto& o : k.liste) toplam += fs::file_size(o.dosya);
    EXPECT_EQ(eklenen, toplam);
    EXPECT_EQ(tek(yol, "select durum from belge where id in ('" + onayli + "', '" + baskasinda + "') order by id"),
              "Onaylandı\nYüklendi\n");
    EXPECT_EQ(tek(yol, "select count(*) from belge where durum = 'Hazır'"), "38\n");
}

// The workers share one copy of each firm's chart for the whole scan, however many of the
// firm's documents they prepare at once, and the store still ends as reading one document at
// a time leaves it, each firm's items on its own chart's account.
TEST(TaramaOkumasi, HesapPlaniFirmaBasinaBirKezYuklenir) {
    const std::string ikinci_vkn = tolva::test::gecerli_vkn("271828182");
    Klasor k;
    for (int i = 0; i < 24; ++i) {
        const std::string no = fmt::format("PLN2024{:09}", i);
        k.ekle(fmt::format("p{:02}.xml", i), fatura(no, i % 3 ? kTedarikciA : kTedarikciB, i % 2 ? ikinci_vkn : kFirmaVkn,
                                                    {{"Toner Kartuş", 1000 + i, 20}}, "p" + std::to_string(i)));
    }
    std::string ek = "insert into ayar (anahtar, deger) values ('firma_vkn.F2', '" + ikinci_vkn + "');"
                     "insert into hesap (firma, kod, ad, metin) values ('F1', '77001', 'Genel Yönetim', ''), "
                     "('F2', '77002', 'Kırtasiye', '');";
    for (std::size_t i = 1; i < k.liste.size(); i += 2)
        ek += "update belge set firma = 'F2' where id = '" + k.liste[i].belge_id + "';";
    const std::string beklenen = tek_tek_okunmus(k, ek);

    for (const std::size_t isci : {std::size_t{1}, std::size_t{8}}) {
        tolva::test::GeciciKlasor g;
        const fs::path yol = depo_hazirla(g.yol(), k, ek);
        std::mutex m;
        std::map<std::string, int> yuklenen;
        tolva::ajan::TaramaOkumaAyari ayar;
        ayar.hazirlayici = isci;
        ayar.plan_izle = [&](std::string_view firma) {
            std::lock_guard l(m);
            ++yuklenen[std::string(firma)];
        };
        auto sayac = std::make_shared<std::atomic<std::uint64_t>>(k.liste.size());
        tolva::ajan::tarama_okumasi(yol, k.liste, sayac, k.liste.size(), ayar);
        EXPECT_EQ(sayac->load(), 0u);
        EXPECT_EQ(yuklenen, (std::map<std::string, int>{{"F1", 1}, {"F2", 1}})) << isci << " hazırlayıcı";
        EXPECT_EQ(depo_dokumu(yol), beklenen) << isci << " hazırlayıcı";
        EXPECT_EQ(tek(yol, "select d.firma || ' ' || d.durum || ' ' || k.hesap from belge d join belge_kalem k "
                           "on k.belge_id = d.id group by 1 order by 1"),
                  "F1 Hazır 77001\nF2 Hazır 77002\n");
    }
}

// A copy handed out is the same for every document while the chart is unchanged; a write to
// the chart (not a display text written again as it was) makes the next document load it
// again, and the copies handed out before stay as they were read.
TEST(TaramaOkumasi, OrtakPlanYalnizPlanDegisinceYenidenYuklenir) {
    tolva::test::GeciciKlasor g;
    const fs::path yol = g.yol() / "ajan.db";
    auto b = tolva::db::ac(yol);
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->calistir("insert into hesap (firma, kod, ad, metin) values ('F1', '77001', 'Genel', '')"));
    auto okuma = tolva::db::salt_okunur_baglan(yol);
    ASSERT_TRUE(okuma);
    int yukleme = 0;
    tolva::belge_isle::OrtakPlanlar planlar([&](std::string_view firma) {
        EXPECT_EQ(firma, "F1");
        ++yukleme;
    });
    const auto ilk = planlar.firmanin(*okuma, "F1");
    ASSERT_TRUE(ilk);
    EXPECT_EQ(planlar.firmanin(*okuma, "F1"), ilk);
    ASSERT_TRUE(tolva::db::hesap_gosterimi_yaz(*b, {"77001", "770.01"}));
    const auto ikinci = planlar.firmanin(*okuma, "F1");
    EXPECT_NE(ikinci, ilk);
    ASSERT_TRUE(tolva::db::hesap_gosterimi_yaz(*b, {"77001", "770.01"}));  // unchanged
    EXPECT_EQ(planlar.firmanin(*okuma, "F1"), ikinci);
    tolva::db::hesap_plani_yukle(*b, "F1", {{"77002", "Kırtasiye"}});
    const auto ucuncu = planlar.firmanin(*okuma, "F1");
    EXPECT_EQ(yukleme, 3);
    EXPECT_TRUE(ucuncu->hesaplar.contains("77002"));
    EXPECT_FALSE(ilk->hesaplar.contains("77002"));
    EXPECT_FALSE(ikinci->hesaplar.contains("77002"));
    EXPECT_EQ(ikinci->gosterimler.size(), 1u);
    EXPECT_TRUE(ilk->gosterimler.empty());
}

// What a scan's group is cut short by: a handler's write waiting for the lock, but not another
// background writer's (a second scan, the re-read job). Either waiter is let in after the
// commit of the group it waited for.
TEST(TaramaOkumasi, GrubuYalnizIsleyicininBeklemesiKeser) {
    Klasor k;
    for (int i = 0; i < 20; ++i)
        k.ekle(fmt::format("g{:02}.xml", i), fatura(fmt::format("GRP2024{:09}", i), kTedarikciA, kFirmaVkn,
                                                    {{"Toner Kartuş", 1000 + i, 20}}, "g" + std::to_string(i)));
    for (const bool arka_plan : {true, false}) {
        const char* ne = arka_plan ? "arka plan yazıcısı" : "işleyici";
        tolva::test::GeciciKlasor g;
        const fs::path yol = depo_hazirla(g.yol(), k);
        auto baska = tolva::db::baglan(yol);
        ASSERT_TRUE(baska);
        if (arka_plan) baska->arka_plan_yazicisi();
        std::optional<tolva::db::DbSonuc> sonuc;
        std::jthread bekleyen;

        // The other writer starts waiting when the first group writes its first row, which
        // waits until it is counted; the commits record how many documents were counted off.
        struct Izleme {
            tolva::ajan::Sayac sayac;
            std::vector<std::uint64_t> kayitlarda;
            std::function<void()> ilk_yazim;
            bool yazildi = false;
        };
        auto sayac = std::make_shared<std::atomic<std::uint64_t>>(k.liste.size());
        Izleme iz{sayac, {}, [&] {
            bekleyen = std::jthread([&] { sonuc = baska->calistir("insert into ayar (anahtar, deger) values ('baska', '1')"); });
            ASSERT_TRUE(tolva::test::kosul_bekle([&] {
                return arka_plan ? tolva::db::arka_plan_yazicisi_bekliyor() : tolva::db::yazma_bekleyen_var();
            }));
        }};
        tolva::ajan::TaramaOkumaAyari ayar;
        ayar.baglanti_izle = [&](tolva::db::Baglanti& b) {
            sqlite3_commit_hook(b.ham(), [](void* p) -> int {
                auto& iz = *static_cast<Izleme*>(p);
                iz.kayitlarda.push_back(iz.sayac->load());
                return 0;
            }, &iz);
            sqlite3_update_hook(b.ham(), [](void* p, int, const char*, const char*, sqlite3_int64) {
                auto& iz = *static_cast<Izleme*>(p);
                if (!std::exchange(iz.yazildi, true)) iz.ilk_yazim();
            }, &iz);
        };
        tolva::ajan::tarama_okumasi(yol, k.liste, sayac, k.liste.size(), ayar);
        if (bekleyen.joinable()) bekleyen.join();

        ASSERT_TRUE(sonuc) << ne;
        EXPECT_TRUE(*sonuc) << ne << ": " << sonuc->hata();
        EXPECT_EQ(sayac->load(), 0u) << ne;
        ASSERT_GE(iz.kayitlarda.size(), 2u) << ne;
        const std::uint64_t ilk_grup = k.liste.size() - iz.kayitlarda[1];
        if (arka_plan)
            EXPECT_GT(ilk_grup, 1u) << ne;
        else
            EXPECT_EQ(ilk_grup, 1u) << ne;
        EXPECT_EQ(tek(yol, "select count(*) from belge where durum = 'Hazır'"), "20\n") << ne;
    }
}

}  // namespace

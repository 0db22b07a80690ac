// The schema fingerprint: field encoding, canonical form, trigger digests, the comparison
// with its sentences, the JSON form, the catalogue reader against the in-memory Zirve, and
// the approval table on a real SQLite file.
#include <functional>

#include <gtest/gtest.h>

#include "db/baglanti.hpp"
#include "ortak/test_ajan.hpp"
#include "ortak/zirve_benzeri.hpp"
#include "tolva/ortak/ozet.hpp"
#include "zirve/parmak_izi.hpp"
#include "zirve/parmak_izi_onay.hpp"
#include "zirve/parmak_izi_sorgu.hpp"

namespace tolva::zirve_parmak_izi {
namespace {

using namespace hesap;
using zirve::SqlDeger;
using zirve::SqlTuru;

// Checks the schema fingerprint from the bytes that are hashed up to the stored approval. A
// snapshot is put into canonical form, encoded field by field and hashed; the result is compared
// with an approved record, and when the two differ the snapshots are compared to name the
// differences. Most tests take the snapshot built here, change one thing through tablo() and look
// at the fingerprint, the differences or the JSON text. The later tests read a snapshot from the
// in-memory Zirve and store approvals in a real SQLite file, where rows are appended and not
// changed. The last two check the firm code and the approver's name.
SemaGoruntusu ornek() {
    SemaGoruntusu g;
    g.veritabani = "ZIRVE2024";
    g.tablolar.push_back(TabloGoruntusu{
        "dbo.fisbil",
        true,
        {{"Refno", "int", 4, 10, 0, false}, {"Fisno", "varchar", 20, 0, 0, true}},
        {{"trg_fisbil", "INSERT,UPDATE", false, false, std::string(64, 'a')}},
        {{"PK_fisbil", true, "refno", false}, {"UX_fisbil", false, "fisno,refno", false}}});
    g.tablolar.push_back(TabloGoruntusu{"dbo.yevmiye", true, {{"Refno2", "int", 4, 10, 0, false}}, {}, {}});
    g.tablolar.push_back(bos_tablo_goruntusu("ExpressAktarim.Fatura"));
    return g;
}

// Returns a reference into g, which a later push_back on g.tablolar may leave dangling. The name
// is compared exactly, so a table renamed by a test is no longer found under its old name; an
// unknown name throws, which fails the test.
TabloGoruntusu& tablo(SemaGoruntusu& g, std::string_view ad) {
    for (auto& t : g.tablolar)
        if (t.ad == ad) return t;
    throw std::runtime_error("tablo yok");
}

TEST(ParmakIzi, AlanKodlamasi) {
    struct Durum { std::function<void(std::string&)> yaz; std::string beklenen; };
    // Each field is its length, a colon, the text and the byte 0x1f. The length counts bytes, not
    // letters: "Müşteri" has 7 letters but gives 9, because ü and ş take two bytes each in UTF-8.
    // An empty field still writes "0:", so it cannot merge with its neighbour.
    const Durum durumlar[] = {
        {[](std::string& m) { alan_ekle(m, "zirve-sema-v1"); }, "13:zirve-sema-v1\x1f"},
        {[](std::string& m) { alan_ekle(m, ""); }, "0:\x1f"},
        {[](std::string& m) { mantiksal_alan_ekle(m, true); }, "1:1\x1f"},
        {[](std::string& m) { mantiksal_alan_ekle(m, false); }, "1:0\x1f"},
        {[](std::string& m) { alan_ekle(m, "Müşteri"); }, "9:Müşteri\x1f"},
        {[](std::string& m) { alan_ekle(m, "-1"); }, "2:-1\x1f"},
    };
    for (const auto& d : durumlar) {
        std::string m;
        d.yaz(m);
        EXPECT_EQ(m, d.beklenen);
    }
    // No tables: the tag, the reduced database name and the count 0.
    EXPECT_EQ(parmak_izi_hesapla(SemaGoruntusu{" ZIRVE2024 ", {}}),
              ozet::sha256_onaltilik("13:zirve-sema-v1\x1f" "9:zirve2024\x1f" "1:0\x1f"));
    std::string ab;
    for (int i = 0; i < 32; ++i) ab += "ab";
    // 32 raw bytes become 64 lowercase digits, two per byte.
    EXPECT_EQ(ozet_onaltilik(std::string(32, '\xab')), ab);
}

TEST(ParmakIzi, AdBicimiVeSirasi) {
    EXPECT_EQ(ad_kucult("  Iİ "), "ii\xcc\x87");  // general mapping: I → i, İ → i + combining dot
    // The no-break space counts as white space like tab and line feed, a mixed run shrinks to one
    // blank, and the ends are trimmed.
    EXPECT_EQ(bosluklari_daralt(" a \t\n b\u00a0 c  "), "a b c");
    // By bytes "B" (0x42) would come before "a" (0x61); the reduced forms reverse that.
    EXPECT_TRUE(ad_sirala("a", "B"));
    EXPECT_FALSE(ad_sirala("B", "a"));
    // Equal reduced forms: the raw bytes decide.
    EXPECT_TRUE(ad_sirala("FISBIL", "fisbil"));
    EXPECT_FALSE(ad_sirala("fisbil", "FISBIL"));
    std::vector<TabloGoruntusu> l = {bos_tablo_goruntusu("x"), bos_tablo_goruntusu(" Fisbil ")};
    // The lookup reduces both sides, so " Fisbil " answers to "FISBIL". The pointer leads into the
    // list itself and is valid as long as the list is not changed.
    EXPECT_EQ(tablo_bul(l, "FISBIL"), &l[1]);
    EXPECT_EQ(tablo_bul(l, "yok"), nullptr);
}

TEST(ParmakIzi, KanonikBicim) {
    SemaGoruntusu g = ornek();
    // Event names are trimmed, upper-cased and sorted, and the empty piece after the last comma is
    // dropped.
    tablo(g, "dbo.fisbil").tetikler[0].olaylar = " update, Insert ,";
    // Index columns are trimmed and lower-cased too, but not sorted, because another key order is
    // another index.
    tablo(g, "dbo.fisbil").indeksler[1].kolonlar = " B , a,";
    const SemaGoruntusu d = goruntuyu_duzenle(g);
    EXPECT_EQ(d.tablolar[0].ad, "dbo.fisbil");
    // Sorting uses the reduced names, so "ExpressAktarim" follows "dbo"; the spelling of the name
    // itself is kept.
    EXPECT_EQ(d.tablolar[2].ad, "ExpressAktarim.Fatura");
    EXPECT_EQ(d.tablolar[0].kolonlar[0].ad, "Fisno");
    EXPECT_EQ(d.tablolar[0].tetikler[0].olaylar, "INSERT,UPDATE");
    EXPECT_EQ(d.tablolar[0].indeksler[1].kolonlar, "b,a");  // key order kept
    // Canonical form must be a fixed point, since snapshots that were stored and read back are
    // compared with it directly.
    EXPECT_EQ(goruntuyu_duzenle(d), d);
}

TEST(ParmakIzi, IzNeyleDegisir) {
    const std::string temel = parmak_izi_hesapla(ornek());
    struct Durum { const char* ad; std::function<void(SemaGoruntusu&)> degistir; bool ayni; };
    // The flag ayni says whether the fingerprint must survive the change. Order of lists, letter
    // case and blanks must not matter, while any change of structure must, including the order of
    // index columns and a trigger or index that is merely switched off.
    const Durum durumlar[] = {
        {"liste sırası", [](SemaGoruntusu& g) {
             std::reverse(g.tablolar.begin(), g.tablolar.end());
             for (auto& t : g.tablolar) {
                 std::reverse(t.kolonlar.begin(), t.kolonlar.end());
                 std::reverse(t.indeksler.begin(), t.indeksler.end());
             }
         }, true},
        {"ad büyüklüğü ve boşluk", [](SemaGoruntusu& g) {
             g.veritabani = " zirve2024 ";
             // Taken once and kept, because after the rename below tablo() would no longer find
             // "dbo.fisbil".
             auto& t = tablo(g, "dbo.fisbil");
             t.ad = " DBO.FISBIL";
             t.kolonlar[0].ad = "REFNO ";
             t.kolonlar[0].tur = "INT";
             t.tetikler[0].ad = "TRG_FISBIL";
             t.indeksler[0].ad = "pk_fisbil";
         }, true},
        {"olay sırası ve boşluk", [](SemaGoruntusu& g) { tablo(g, "dbo.fisbil").tetikler[0].olaylar = "update , insert,"; }, true},
        {"indeks kolonu boşluğu", [](SemaGoruntusu& g) { tablo(g, "dbo.fisbil").indeksler[1].kolonlar = " Fisno , REFNO"; }, true},
        {"yeni kolon", [](SemaGoruntusu& g) { tablo(g, "dbo.yevmiye").kolonlar.push_back({"Yeni", "int", 4, 10, 0, true}); }, false},
        {"tür uzunluğu", [](SemaGoruntusu& g) { tablo(g, "dbo.fisbil").kolonlar[1].uzunluk = 30; }, false},
        {"boş olabilir", [](SemaGoruntusu& g) { tablo(g, "dbo.fisbil").kolonlar[0].bos_olabilir = true; }, false},
        {"tetik kapalı", [](SemaGoruntusu& g) { tablo(g, "dbo.fisbil").tetikler[0].kapali = true; }, false},
        {"tetik gövdesi", [](SemaGoruntusu& g) { tablo(g, "dbo.fisbil").tetikler[0].tanim_ozeti = "sifreli-2024"; }, false},
        {"indeks kolon sırası", [](SemaGoruntusu& g) { tablo(g, "dbo.fisbil").indeksler[1].kolonlar = "refno,fisno"; }, false},
        {"indeks kapalı", [](SemaGoruntusu& g) { tablo(g, "dbo.fisbil").indeksler[0].kapali = true; }, false},
        {"veritabanı", [](SemaGoruntusu& g) { g.veritabani = "ZIRVE2025"; }, false},
        {"tablo yok", [](SemaGoruntusu& g) { tablo(g, "dbo.yevmiye") = bos_tablo_goruntusu("dbo.yevmiye"); }, false},
    };
    for (const auto& d : durumlar) {
        // A new sample for each row, so that changes do not add up.
        SemaGoruntusu g = ornek();
        d.degistir(g);
        EXPECT_EQ(parmak_izi_hesapla(g) == temel, d.ayni) << d.ad;
    }
    const std::string iz = parmak_izi_hesapla(ornek());
    EXPECT_EQ(iz.size(), 64u);
    // Lowercase hexadecimal digits and nothing else: find_first_not_of gives npos when no other
    // character occurs.
    EXPECT_EQ(iz.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(ParmakIzi, TetikTanimOzeti) {
    // The base text. The rows below rewrite it and say whether the digest must stay the same.
    const std::string temel = sorgu::tanim_ozeti(
        "CREATE TRIGGER dbo.trg_fisbil ON dbo.fisbil AFTER INSERT, UPDATE AS\nBEGIN\n  SET NOCOUNT ON;\n  "
        "IF EXISTS (SELECT 1 FROM inserted WHERE Fisno = 'X''Y') RAISERROR('Yasak', 16, 1)\nEND",
        "2024-01-02 03:04:05.678");
    struct Durum { const char* tanim; bool ayni; };
    // Letter case, white space, comments, brackets, the schema prefix and the WITH EXECUTE AS
    // clause do not count, and AFTER equals FOR. The inside of a literal does count: 'yasak' for
    // 'Yasak' gives another digest, and the doubled quote in 'X''Y' does not end the literal.
    // Leaving UPDATE out of the event list is a real change as well.
    const Durum durumlar[] = {
        {"create trigger trg_fisbil on fisbil after insert,update as begin set nocount on; if exists(select 1 from "
         "inserted where fisno='X''Y') raiserror('Yasak',16,1) end", true},
        {"  CREATE   TRIGGER [dbo].[trg_fisbil]\n\tON [dbo].[fisbil]\r\n FOR INSERT , UPDATE\nAS BEGIN SET NOCOUNT ON ;"
         " IF EXISTS ( SELECT 1 FROM inserted WHERE Fisno = 'X''Y' ) RAISERROR ( 'Yasak' , 16 , 1 ) END  ", true},
        {"CREATE TRIGGER dbo.trg_fisbil ON dbo.fisbil WITH EXECUTE AS CALLER AFTER INSERT, UPDATE AS -- açıklama\n"
         "BEGIN /* blok\n yorum */ SET NOCOUNT ON; IF EXISTS (SELECT 1 FROM inserted WHERE Fisno = 'X''Y') "
         "RAISERROR('Yasak', 16, 1) END", true},
        {"CREATE TRIGGER dbo.trg_fisbil ON dbo.fisbil AFTER INSERT, UPDATE AS BEGIN SET NOCOUNT ON; IF EXISTS "
         "(SELECT 1 FROM inserted WHERE Fisno = 'X''Y') RAISERROR('yasak', 16, 1) END", false},
        {"CREATE TRIGGER dbo.trg_fisbil ON dbo.fisbil AFTER INSERT AS BEGIN SET NOCOUNT ON; IF EXISTS "
         "(SELECT 1 FROM inserted WHERE Fisno = 'X''Y') RAISERROR('Yasak', 16, 1) END", false},
    };
    for (const auto& d : durumlar)
        EXPECT_EQ(sorgu::tanim_ozeti(std::string(d.tanim), "2024-01-02 03:04:05.678") == temel, d.ayni) << d.tanim;
    EXPECT_EQ(temel.size(), 64u);
    // Encrypted: the modification time stands for the body, so re-creating it changes the digest.
    EXPECT_EQ(sorgu::tanim_ozeti(std::nullopt, " 2024-01-02 03:04:05.678 "), "sifreli-2024-01-02 03:04:05.678");
    EXPECT_NE(sorgu::tanim_ozeti(std::nullopt, "2024-05-06 07:08:09.000"), "sifreli-2024-01-02 03:04:05.678");
    // A literal that never closes runs to the end; a comment inside it is kept.
    EXPECT_NE(sorgu::tanim_ozeti(std::string("select 'a -- b"), ""), sorgu::tanim_ozeti(std::string("select 'a "), ""));
    EXPECT_EQ(sorgu::tanim_ozeti(std::string("SELECT 1"), ""), ozet::sha256_onaltilik("select 1"));
    // AFTER becomes "for" by itself, even outside a trigger header.
    EXPECT_EQ(sorgu::tanim_ozeti(std::string("x AFTER y"), ""), ozet::sha256_onaltilik("x for y"));
}

// The differences the comparison finds, one change at a time.
TEST(ParmakIzi, FarkMaddeleri) {
    using F = FarkTuru;
    struct Durum {
        const char* ad;
        // onayli alters the approved snapshot and canli the live one, both starting from ornek().
        // The direction matters: the same absent table counts as added when it is on the approved
        // side and as removed when it is on the live side.
        std::function<void(SemaGoruntusu&)> onayli, canli;
        std::vector<FarkMaddesi> beklenen;
    };
    // Leaves its side as ornek() made it.
    auto hic = [](SemaGoruntusu&) {};
    // Most rows give one item, with its kind, the dotted name of the object and the sentence shown
    // to the user. AyrintiYok is the fallback when the fingerprints differ but no single item can
    // be named. Dropping ExpressAktarim.Fatura from the list does that, because the table was
    // marked absent before, and so does a table listed twice.
    const Durum durumlar[] = {
        {"veritabanı", hic, [](SemaGoruntusu& g) { g.veritabani = "ZIRVE2025"; },
         {{F::VeritabaniDegisti, "ZIRVE2025", "Zirve veritabanı değişmiş: ZIRVE2024 yerine ZIRVE2025"}}},
        {"tablo eklendi", [](SemaGoruntusu& g) { tablo(g, "dbo.yevmiye") = bos_tablo_goruntusu("dbo.yevmiye"); }, hic,
         {{F::TabloEklendi, "dbo.yevmiye", "dbo.yevmiye tablosu onay sırasında yoktu, şimdi var"}}},
        {"tablo kalktı", hic, [](SemaGoruntusu& g) { tablo(g, "dbo.yevmiye") = bos_tablo_goruntusu("dbo.yevmiye"); },
         {{F::TabloKalkti, "dbo.yevmiye", "dbo.yevmiye tablosu artık yok"}}},
        {"listeden çıktı", hic, [](SemaGoruntusu& g) { g.tablolar.erase(g.tablolar.begin() + 1); },
         {{F::TabloKalkti, "dbo.yevmiye", "dbo.yevmiye tablosu izlenen listeden çıkmış"}}},
        {"yoktu, listeden çıktı", hic, [](SemaGoruntusu& g) { g.tablolar.pop_back(); },
         {{F::AyrintiYok, "", "izlenen tablo listesi ya da yapı onaylı durumdan farklı; ayrıntı çıkarılamadı"}}},
        {"kolon eklendi", hic,
         [](SemaGoruntusu& g) { tablo(g, "dbo.yevmiye").kolonlar.push_back({"Aciklama", "nvarchar", -1, 0, 0, true}); },
         {{F::KolonEklendi, "dbo.yevmiye.Aciklama",
           "dbo.yevmiye tablosuna yeni kolon eklenmiş: Aciklama (nvarchar (uzunluk -1, kesinlik 0, ölçek 0, boş olabilir))"}}},
        {"kolon kaldırıldı", hic, [](SemaGoruntusu& g) { tablo(g, "dbo.yevmiye").kolonlar.clear(); },
         {{F::KolonKaldirildi, "dbo.yevmiye.Refno2",
           "dbo.yevmiye tablosundan kolon kaldırılmış: Refno2 (int (uzunluk 4, kesinlik 10, ölçek 0, boş olamaz))"}}},
        {"kolon değişti", hic, [](SemaGoruntusu& g) { tablo(g, "dbo.fisbil").kolonlar[1].uzunluk = 30; },
         {{F::KolonDegisti, "dbo.fisbil.Fisno",
           "dbo.fisbil.Fisno kolonunun tanımı değişmiş: varchar (uzunluk 20, kesinlik 0, ölçek 0, boş olabilir) yerine "
           "varchar (uzunluk 30, kesinlik 0, ölçek 0, boş olabilir)"}}},
        {"tetik eklendi", hic,
         [](SemaGoruntusu& g) { tablo(g, "dbo.yevmiye").tetikler.push_back({"trg_y", "DELETE", false, true, "x"}); },
         {{F::TetikEklendi, "dbo.yevmiye.trg_y", "dbo.yevmiye tablosuna yeni tetikleyici eklenmiş: trg_y"}}},
        {"tetik kaldırıldı", hic, [](SemaGoruntusu& g) { tablo(g, "dbo.fisbil").tetikler.clear(); },
         {{F::TetikKaldirildi, "dbo.fisbil.trg_fisbil", "dbo.fisbil tablosundan tetikleyici kaldırılmış: trg_fisbil"}}},
        {"tetik kapatıldı", hic, [](SemaGoruntusu& g) { tablo(g, "dbo.fisbil").tetikler[0].kapali = true; },
         {{F::TetikDurumuDegisti, "dbo.fisbil.trg_fisbil",
           "dbo.fisbil üzerindeki trg_fisbil tetikleyicisinin durumu değişmiş: AFTER INSERT,UPDATE (etkin) yerine "
           "AFTER INSERT,UPDATE (devre dışı)"}}},
        {"tetik gövdesi ve olayları", hic,
         [](SemaGoruntusu& g) {
             // One trigger with two changes gives two items, first the body and then the state
             // with its events.
             auto& t = tablo(g, "dbo.fisbil").tetikler[0];
             t.tanim_ozeti = std::string(64, 'b');
             t.olaylar = "INSERT";
         },
         {{F::TetikGovdesiDegisti, "dbo.fisbil.trg_fisbil", "dbo.fisbil üzerindeki trg_fisbil tetikleyicisinin gövdesi değişmiş"},
          {F::TetikDurumuDegisti, "dbo.fisbil.trg_fisbil",
           "dbo.fisbil üzerindeki trg_fisbil tetikleyicisinin durumu değişmiş: AFTER INSERT,UPDATE (etkin) yerine "
           "AFTER INSERT (etkin)"}}},
        {"indeks eklendi", hic,
         [](SemaGoruntusu& g) { tablo(g, "dbo.yevmiye").indeksler.push_back({"PK_y", true, "refno2", false}); },
         {{F::IndeksEklendi, "dbo.yevmiye.PK_y",
           "dbo.yevmiye tablosuna yeni birincil anahtar (refno2; etkin) eklenmiş: PK_y"}}},
        {"indeks kaldırıldı", hic, [](SemaGoruntusu& g) { tablo(g, "dbo.fisbil").indeksler.pop_back(); },
         {{F::IndeksKaldirildi, "dbo.fisbil.UX_fisbil",
           "dbo.fisbil tablosundan tekil indeks (fisno,refno; etkin) kaldırılmış: UX_fisbil"}}},
        {"indeks değişti", hic, [](SemaGoruntusu& g) { tablo(g, "dbo.fisbil").indeksler[1].kolonlar = "refno,fisno"; },
         {{F::IndeksDegisti, "dbo.fisbil.UX_fisbil",
           "dbo.fisbil.UX_fisbil indeksi değişmiş: tekil indeks (fisno,refno; etkin) yerine tekil indeks (refno,fisno; etkin)"}}},
        {"yinelenen tablo", hic, [](SemaGoruntusu& g) { g.tablolar.push_back(g.tablolar[0]); },
         {{F::AyrintiYok, "", "izlenen tablo listesi ya da yapı onaylı durumdan farklı; ayrıntı çıkarılamadı"}}},
    };
    for (const auto& d : durumlar) {
        SemaGoruntusu a = ornek(), l = ornek();
        d.onayli(a);
        d.canli(l);
        // The stored fingerprint has to belong to the altered approved snapshot, because the
        // comparison looks at the fingerprints before the contents.
        OnayliSemaKaydi k{1, "", parmak_izi_hesapla(a), a, "Ayşe", "2024-01-01T00:00:00+00:00"};
        auto s = onayli_ile_karsilastir(k, l);
        ASSERT_TRUE(std::holds_alternative<Degisti>(s)) << d.ad;
        const auto& dg = std::get<Degisti>(s);
        EXPECT_EQ(dg.farklar, d.beklenen) << d.ad;
        EXPECT_EQ(dg.canli_iz, parmak_izi_hesapla(l));
        EXPECT_EQ(dg.onayli_iz, k.iz);
    }
    EXPECT_EQ(fark_json({F::TetikGovdesiDegisti, "n", "a"}),
              (nlohmann::json{{"tur", "tetik_govdesi_degisti"}, {"nesne", "n"}, {"aciklama", "a"}}));
}

TEST(ParmakIzi, OnayYokVeOnayli) {
    const SemaGoruntusu l = ornek();
    // Without an approval the result still carries the live fingerprint, which canli_iz reads out
    // of the variant.
    auto yok = onayli_ile_karsilastir(std::nullopt, l);
    ASSERT_TRUE(std::holds_alternative<OnayYok>(yok));
    EXPECT_EQ(canli_iz(yok), parmak_izi_hesapla(l));
    // An equal fingerprint decides without the stored snapshot being looked at.
    OnayliSemaKaydi k{1, "", parmak_izi_hesapla(l), SemaGoruntusu{"baska", {}}, "Ayşe", ""};
    EXPECT_TRUE(std::holds_alternative<Onayli>(onayli_ile_karsilastir(k, l)));
    // A type name that changed only in case is no difference at all.
    SemaGoruntusu l2 = l;
    // k still holds the fingerprint of l, so Onayli here means that the type name is reduced
    // before hashing.
    tablo(l2, "dbo.fisbil").kolonlar[0].tur = "INT";
    EXPECT_TRUE(std::holds_alternative<Onayli>(onayli_ile_karsilastir(k, l2)));
    // Both absent: no item; the fingerprints are equal anyway.
    SemaGoruntusu a3 = l;
    a3.tablolar.back().kolonlar.clear();
    EXPECT_TRUE(std::holds_alternative<Onayli>(
        onayli_ile_karsilastir(OnayliSemaKaydi{1, "", parmak_izi_hesapla(a3), a3, "", ""}, l)));
}

TEST(ParmakIzi, JsonBicimi) {
    // Put into canonical form first, since Fisno is expected as the first column in the text
    // although ornek() lists Refno first.
    const SemaGoruntusu g = goruntuyu_duzenle(ornek());
    const std::string metin = goruntu_json(g);
    EXPECT_EQ(metin.rfind(R"({"veritabani":"ZIRVE2024","tablolar":[{"ad":"dbo.fisbil","var":true,"kolonlar":[{"ad":"Fisno","tur":"varchar","uzunluk":20,"kesinlik":0,"olcek":0,"bos_olabilir":true})", 0), 0u)
        << metin;
    auto geri = sema_goruntusu_metinden(metin);
    ASSERT_TRUE(geri) << geri.hata();
    // Writing and reading back must lose nothing; otherwise the fingerprint worked out from a
    // stored snapshot would no longer match the stored one.
    EXPECT_EQ(*geri, g);

    // Arrays of field values, lists left out, unknown keys ignored.
    auto dizi = sema_goruntusu_metinden(
        R"(["db", [["dbo.a", true, [["K", "int", 4, 10, 0, false]], [["t", "INSERT", false, false, "o"]],
           [["i", true, "k", false]]], {"ad": "dbo.b", "var": false, "fazla": 1}]])");
    ASSERT_TRUE(dizi) << dizi.hata();
    EXPECT_EQ(*dizi, (SemaGoruntusu{"db",
                                    {TabloGoruntusu{"dbo.a", true, {{"K", "int", 4, 10, 0, false}},
                                                    {{"t", "INSERT", false, false, "o"}}, {{"i", true, "k", false}}},
                                     bos_tablo_goruntusu("dbo.b")}}));

    // Reading is strict where a guess could change the fingerprint: a repeated key, a missing
    // required field, 1 in place of true, or an array that is too short. 3000000000 is above the
    // int32 limit of 2147483647 and is refused instead of wrapping round.
    const std::pair<const char*, const char*> hatalar[] = {
        {R"({"veritabani": "a", "veritabani": "b", "tablolar": []})", "duplicate field `veritabani`"},
        {R"({"veritabani": "a"})", "missing field `tablolar`"},
        {R"({"veritabani": "a", "tablolar": [{"ad": "x"}]})", "missing field `var`"},
        {R"({"veritabani": "a", "tablolar": [{"ad": "x", "var": 1}]})", "invalid type: integer `1`, expected a boolean"},
        {R"({"veritabani": "a", "tablolar": [{"ad": "x", "var": true, "kolonlar": [{"ad": "k", "tur": "int",
            "uzunluk": 4, "kesinlik": 0, "olcek": 0}]}]})", "missing field `bos_olabilir`"},
        {R"({"veritabani": "a", "tablolar": [{"ad": "x", "var": true, "kolonlar": [["k", "int", 3000000000, 0, 0, true]]}]})",
         "invalid value: integer `3000000000`, expected i32"},
        {R"({"veritabani": "a", "tablolar": [["x"]]})", "invalid length 1, expected struct TabloGoruntusu with 5 elements"},
    };
    for (const auto& [girdi, mesaj] : hatalar) {
        auto s = sema_goruntusu_metinden(girdi);
        ASSERT_FALSE(s) << girdi;
        EXPECT_EQ(s.hata(), mesaj) << girdi;
    }
}

TEST(ParmakIzi, SutunOkuyuculari) {
    // One cell for each case: a good int32, padded text, an int64 and an int that is NULL.
    const zirve::SqlSatiri s = {SqlDeger::int32(-1), SqlDeger::metin_("  ad \t"), SqlDeger::int64(5),
                                SqlDeger::null(SqlTuru::Int)};
    EXPECT_EQ(sorgu::tamsayi_sutunu(s, 0).deger(), -1);
    // The column number in the message is the zero-based index that was passed, so 3 names the
    // fourth cell.
    const auto bos = sorgu::tamsayi_sutunu(s, 3);
    ASSERT_FALSE(bos);
    EXPECT_EQ(bos.hata(), zirve_yaz::ZirveYazmaHatasi::metinli(zirve_yaz::HataTuru::ZirveSql,
                                                                "şema satırında 3. sütun boş geldi"));
    // The cell type must be int32; the int64 is refused although 5 would fit.
    const auto tur = sorgu::tamsayi_sutunu(s, 2);
    ASSERT_FALSE(tur);
    EXPECT_EQ(tur.hata().tur, zirve_yaz::HataTuru::ZirveSql);
    EXPECT_EQ(tur.hata().metin.rfind("şema okunamadı: ", 0), 0u);
    EXPECT_EQ(sorgu::metin_sutunu(s, 1), "ad");
    // The text reader has no error path: a number, a NULL and an index past the end of the row
    // give an empty string.
    EXPECT_EQ(sorgu::metin_sutunu(s, 0), "");
    EXPECT_EQ(sorgu::metin_sutunu(s, 3), "");
    EXPECT_EQ(sorgu::metin_sutunu(s, 9), "");
}

// Fills just the reading settings, since taking a snapshot connects with the reading user, as
// KatalogOkuma checks.
zirve_yaz::YazmaAyarlari okuma_ayari() {
    zirve_yaz::YazmaAyarlari a;
    a.okuma = ajan::ZirveAyar{"sql01", "ZIRVE2024", "okur", "gizli"};
    return a;
}

TEST(ParmakIzi, KatalogOkuma) {
    test::ZirveBenzeri z;
    auto& fisbil = z.katalog["dbo.fisbil"];
    // The events are out of order and the definition is missing, so the snapshot must show them
    // sorted and carry the modification time in place of a digest.
    fisbil.tetikler.push_back({"trg_sifreli", "UPDATE,INSERT", true, true, std::nullopt});
    z.katalog["dbo.yevmiye"].kolonlar.push_back({"Not", "nvarchar", -1, 0, 0, true});
    z.katalog["ExpressAktarim.Fatura"].var = false;

    auto g = sorgu::sema_goruntusu_al(z, okuma_ayari());
    ASSERT_TRUE(g) << zirve_yaz::hata_metni(g.hata());
    EXPECT_EQ(g->veritabani, "ZIRVE2024");
    ASSERT_EQ(g->tablolar.size(), 4u);
    // A watched table that does not exist stays in the snapshot, marked absent, so its later
    // appearance can be reported.
    EXPECT_EQ(g->tablolar[3], bos_tablo_goruntusu("ExpressAktarim.Fatura"));
    const auto& f = g->tablolar[0];
    EXPECT_EQ(f.ad, "dbo.fisbil");
    ASSERT_EQ(f.tetikler.size(), 2u);
    EXPECT_EQ(f.tetikler[1], (TetikGoruntusu{"trg_sifreli", "INSERT,UPDATE", true, true, "sifreli-2024-01-02 03:04:05.678"}));
    // The empty time gives the same digest as the time read from the catalogue: it does not count
    // when the definition can be read.
    EXPECT_EQ(f.tetikler[0].tanim_ozeti, sorgu::tanim_ozeti(fisbil.tetikler[0].tanim, ""));
    EXPECT_EQ(f.indeksler, (std::vector<IndeksGoruntusu>{{"PK_fisbil", true, "refno", false}}));
    EXPECT_EQ(g->tablolar[2].ad, "dbo.yevmiye");
    EXPECT_EQ(g->tablolar[2].indeksler[0].kolonlar, "refno,refno2");
    // kolon_bul compares reduced names, so "not" finds the column "Not", whose own spelling is
    // kept.
    EXPECT_EQ(*kolon_bul(g->tablolar[2].kolonlar, "not"), (KolonGoruntusu{"Not", "nvarchar", -1, 0, 0, true}));
    // The reader already returns canonical form.
    EXPECT_EQ(goruntuyu_duzenle(*g), *g);

    // One connection; the database name, then four statements per present table.
    EXPECT_EQ(z.istekler().size(), 1u);
    EXPECT_EQ(z.istekler()[0].kullanici, "okur");
    // 1 for the name, 4 for each of the 3 tables that exist and 1 existence check for the absent
    // one make 14.
    EXPECT_EQ(z.ifadeler().size(), 1u + 4 * 3 + 1);
    z.katalog["ExpressAktarim.Fatura"].var = true;
    ASSERT_TRUE(sorgu::sema_goruntusu_al(z, okuma_ayari()));
    // The record goes on growing, so the 14 statements of the first run are taken off; with 4
    // tables present the second run sends 1 + 4 * 4 = 17.
    EXPECT_EQ(z.ifadeler().size() - 14, 17u);
}

TEST(ParmakIzi, KatalogOkumaHatalari) {
    test::ZirveBenzeri z;
    z.ariza.baglanti = zirve::BaglantiHatasi{zirve::BaglantiHatasi::Tur::Ag, "sunucuya ulaşılamadı (sql01:1433): yok"};
    auto g = sorgu::sema_goruntusu_al(z, okuma_ayari());
    ASSERT_FALSE(g);
    // A failed connection keeps its own kind and the plain connector text, while a failed
    // statement below is of kind ZirveSql with "şema okunamadı: " in front. Callers can tell the
    // two apart without reading the text.
    EXPECT_EQ(g.hata(), zirve_yaz::ZirveYazmaHatasi::metinli(zirve_yaz::HataTuru::ZirveErisim,
                                                             "sunucuya ulaşılamadı (sql01:1433): yok"));
    z.ariza.baglanti.reset();
    z.ariza.sql_hatasi = "izin yok";
    g = sorgu::sema_goruntusu_al(z, okuma_ayari());
    ASSERT_FALSE(g);
    EXPECT_EQ(g.hata(), zirve_yaz::ZirveYazmaHatasi::metinli(zirve_yaz::HataTuru::ZirveSql, "şema okunamadı: izin yok"));
    // The fault must go first, or it would hide the answers set up below.
    z.ariza.sql_hatasi.reset();
    // kaydet fixes the answer to one statement. This one has a column but no row, so there is no
    // database name to read.
    z.kaydet("SELECT DB_NAME()", zirve::SqlYaniti{{zirve::SqlSonucu{{""}, {}}}});
    g = sorgu::sema_goruntusu_al(z, okuma_ayari());
    ASSERT_FALSE(g);
    EXPECT_EQ(g.hata().metin, "veritabanı adı okunamadı");
    // Replaces the empty answer for the same statement, so that the reader gets as far as the
    // existence check.
    z.kaydet("SELECT DB_NAME()", zirve::SqlYaniti{{zirve::SqlSonucu{{""}, {{SqlDeger::metin_("Z")}}}}});
    // No row at all is an error and is not read as an absent table; taking it for absence would
    // report a table as removed.
    z.kaydet("SELECT CAST(CASE WHEN OBJECT_ID(@P1, 'U') IS NULL THEN 0 ELSE 1 END AS int)",
             zirve::SqlYaniti{{zirve::SqlSonucu{{""}, {}}}});
    g = sorgu::sema_goruntusu_al(z, okuma_ayari());
    ASSERT_FALSE(g);
    EXPECT_EQ(g.hata().metin, "tablo varlık sorgusu satır döndürmedi");
}

// ---- the approval table --------------------------------------------------------------------

class OnayTablosu : public ::testing::Test {
protected:
    // Each call opens another connection to the same file, which lets a test see what a second
    // process would see. It throws because a function that returns a value cannot use ASSERT.
    db::Baglanti ac() {
        auto b = ajan_db_ac(klasor_.yol() / "ajan.db");
        if (!b) throw std::runtime_error(b.hata());
        return std::move(b).deger();
    }
    // For set-up statements that have to work. Where a test expects a refusal it calls b.calistir
    // directly and looks at the result.
    void calistir(db::Baglanti& b, const std::string& sql) {
        if (auto s = b.calistir(sql); !s) throw std::runtime_error(s.hata());
    }
    // A member, so it outlives the connections in the test body and they are closed before the
    // folder object is destroyed.
    test::GeciciKlasor klasor_;
};

TEST_F(OnayTablosu, KayitVeOkuma) {
    auto b = ac();
    auto b2 = ac();  // opening again over the existing table, index and triggers changes nothing
    // The outer result says that reading worked and the optional inside it that there is no
    // approval. Having no approval is not an error.
    EXPECT_FALSE(*son_onayli_izi_oku(b, "abc"));

    SemaGoruntusu g = ornek();
    auto ilk = onayi_kaydet(b, "abc ", g, "Ayşe Yılmaz");
    ASSERT_TRUE(ilk) << ilk.hata();
    EXPECT_FALSE(ilk->tekrar);
    EXPECT_EQ(ilk->iz, parmak_izi_hesapla(g));
    // The same firm with the same snapshot gives tekrar and adds no row, even through the other
    // connection. "abc ", "ABC" and " Abc" all lead to the key "ABC".
    EXPECT_TRUE(onayi_kaydet(b2, "ABC", g, "Ali")->tekrar);
    tablo(g, "dbo.yevmiye").kolonlar.push_back({"Yeni", "int", 4, 10, 0, true});
    auto ikinci = onayi_kaydet(b, " Abc", g, "Ali");
    ASSERT_TRUE(ikinci);
    EXPECT_FALSE(ikinci->tekrar);

    auto son = son_onayli_izi_oku(b2, "ABC");
    ASSERT_TRUE(son) << son.hata();
    ASSERT_TRUE(*son);
    // The id is 2 and not 3 because the repeated approval was not stored.
    EXPECT_EQ((*son)->id, 2);
    EXPECT_EQ((*son)->firma, "ABC");
    EXPECT_EQ((*son)->iz, ikinci->iz);
    // The snapshot is stored in canonical form, so it has to be compared with the reduced g.
    EXPECT_EQ((*son)->goruntu, goruntuyu_duzenle(g));
    EXPECT_EQ((*son)->onaylayan, "Ali");
    // The first 19 characters are the date and the time to the second, as in 2024-01-01T00:00:00;
    // the offset is looked for after them, past any fraction.
    EXPECT_EQ((*son)->zaman.substr(19).find("+00:00") != std::string::npos, true);
    auto gecmis = onay_gecmisi_oku(b, "abc", 10);
    ASSERT_TRUE(gecmis);
    ASSERT_EQ(gecmis->size(), 2u);
    // The history starts with the newest approval, and the limit of 1 below therefore keeps that
    // one.
    EXPECT_EQ((*gecmis)[0].id, 2);
    EXPECT_EQ((*gecmis)[1].onaylayan, "Ayşe Yılmaz");
    EXPECT_EQ(onay_gecmisi_oku(b, "abc", 1)->size(), 1u);

    // "i" and "I" are one key under the general mapping; the empty code is a key of its own.
    ASSERT_TRUE(onayi_kaydet(b, "i", g, "Ali"));
    EXPECT_TRUE(onayi_kaydet(b, "I", g, "Ali")->tekrar);
    EXPECT_FALSE(*son_onayli_izi_oku(b, ""));
    EXPECT_EQ(firma_anahtari(" ab-1 "), "AB-1");

    // Append-only.
    auto g1 = b.calistir("update zirve_onayli_iz set onaylayan = 'x'");
    ASSERT_FALSE(g1);
    EXPECT_NE(g1.hata().find("zirve_onayli_iz değiştirilemez"), std::string::npos);
    auto s1 = b.calistir("delete from zirve_onayli_iz");
    ASSERT_FALSE(s1);
    EXPECT_NE(s1.hata().find("zirve_onayli_iz silinemez"), std::string::npos);
}

TEST_F(OnayTablosu, BozukKayitKullanilmaz) {
    auto b = ac();
    SemaGoruntusu g = ornek();
    ASSERT_TRUE(onayi_kaydet(b, "F1", g, "Ali"));
    tablo(g, "dbo.yevmiye").kolonlar.push_back({"Yeni", "int", 4, 10, 0, true});
    ASSERT_TRUE(onayi_kaydet(b, "F1", g, "Ali"));
    // Edited outside the agent: the trigger must be dropped first.
    calistir(b, "drop trigger zirve_onayli_iz_degismez_guncelle;"
                "update zirve_onayli_iz set goruntu = replace(goruntu, 'Refno2', 'Refno3') where id = 1");
    auto b2 = ac();  // re-creates the trigger
    auto yeni = son_onayli_izi_oku(b2, "F1");
    ASSERT_TRUE(yeni);  // the newest row is intact
    // The damaged history row is listed as such, not repaired and not failing the history.
    auto gecmis = onay_gecmisi_oku(b2, "F1", 10);
    ASSERT_TRUE(gecmis) << gecmis.hata();
    ASSERT_EQ(gecmis->size(), 2u);
    // kayit is filled for a row that passes the check; for a damaged one it is empty and bozukluk
    // gives the reason.
    EXPECT_TRUE((*gecmis)[0].kayit);
    EXPECT_FALSE((*gecmis)[1].kayit);
    EXPECT_EQ((*gecmis)[1].id, 1);
    // With "Refno3" the text is still valid JSON, so the damage shows only when the fingerprint is
    // worked out again and compared with the stored one.
    EXPECT_EQ((*gecmis)[1].bozukluk, "onaylı şema kaydı bozuk (id 1): saklanan iz görüntüyle uyuşmuyor");
    // Opening the file again has put the trigger back, so the same kind of update is refused once
    // more.
    EXPECT_FALSE(b2.calistir("update zirve_onayli_iz set goruntu = '' where id = 1"));

    // A lone brace cannot be parsed at all, which leads to the other message, "okunamadı", with
    // the parser's detail after it.
    calistir(b2, "drop trigger zirve_onayli_iz_degismez_guncelle;"
                 "update zirve_onayli_iz set goruntu = '{' where id = 2");
    auto b3 = ac();
    // The newest row is damaged: the approval in force cannot be read, which stops every write.
    auto son = son_onayli_izi_oku(b3, "F1");
    ASSERT_FALSE(son);
    EXPECT_EQ(son.hata().rfind("onaylı şema kaydı okunamadı (id 2): ", 0), 0u) << son.hata();
    // A new approval goes over it, even of the very fingerprint the damaged row names.
    auto kayit = onayi_kaydet(b3, "F1", g, "Ali");
    ASSERT_TRUE(kayit) << kayit.hata();
    EXPECT_FALSE(kayit->tekrar);
    auto yine = son_onayli_izi_oku(b3, "F1");
    ASSERT_TRUE(yine && *yine) << (yine ? "" : yine.hata());
    EXPECT_EQ((*yine)->id, 3);
    EXPECT_EQ((*yine)->iz, kayit->iz);
    // The newest row is intact again, so the repeat is recognised.
    EXPECT_TRUE(onayi_kaydet(b3, "F1", g, "Ali")->tekrar);
    auto k = b3.hazirla("select count(*) from zirve_onayli_iz");
    ASSERT_TRUE(k->adim().deger());
    // Two old rows and one new: damaged rows stay in the table as evidence, and the repeat added
    // nothing.
    EXPECT_EQ(k->tam(0), 3);
}

TEST(ParmakIziGirdi, FirmaKodu) {
    // The limit of 20 counts characters and not bytes, as the 40-byte Turkish code shows. Outer
    // blanks are allowed and so is an empty code, but a blank, a dot or a slash inside is refused.
    const std::pair<std::string, bool> durumlar[] = {
        {"", true}, {"   ", true}, {"ABC-1_x", true}, {" ab ", true},
        {std::string(20, 'a'), true}, {std::string(21, 'a'), false},
        {"ÇĞİÖŞÜçğıöşüÇĞİÖŞÜçğ", true},  // 20 Turkish letters (40 bytes)
        {"ÇĞİÖŞÜçğıöşüÇĞİÖŞÜçğı", false}, {"a b", false}, {"a.b", false}, {"a/b", false},
    };
    for (const auto& [kod, gecerli] : durumlar) EXPECT_EQ(uclar::firma_kodu_gecerli(kod), gecerli) << kod;
}

TEST(ParmakIziGirdi, Onaylayan) {
    // Outer blanks go first and the length is checked after that, so " A " counts as one character
    // and is too short. 60 is the last length accepted. A tab or U+0085 inside the name is a
    // control character and is refused, and the three reserved names are caught in any mix of
    // upper and lower case.
    const std::pair<std::string, Sonuc<std::string, std::string>> durumlar[] = {
        {"  Ayşe Yılmaz  ", std::string("Ayşe Yılmaz")},
        {"Al", std::string("Al")},
        {" A ", hata(std::string("onaylayan adı en az 2 karakter olmalı"))},
        {std::string(61, 'x'), hata(std::string("onaylayan adı en çok 60 karakter olabilir"))},
        {std::string(60, 'x'), std::string(60, 'x')},
        {"Ayşe\tYılmaz", hata(std::string("onaylayan adında denetim karakteri olamaz"))},
        {"Ay\u0085se", hata(std::string("onaylayan adında denetim karakteri olamaz"))},
        {"SİSTEM", std::string("SİSTEM")},  // general mapping: "si̇stem" is not "sistem"
        {"SiStEm", hata(std::string("onaylayan 'ajan', 'asistan' ya da 'sistem' olamaz; onayı yalnız kullanıcı verir"))},
        {" ajan ", hata(std::string("onaylayan 'ajan', 'asistan' ya da 'sistem' olamaz; onayı yalnız kullanıcı verir"))},
        {"ASISTAN", hata(std::string("onaylayan 'ajan', 'asistan' ya da 'sistem' olamaz; onayı yalnız kullanıcı verir"))},
    };
    for (const auto& [ad, beklenen] : durumlar) EXPECT_EQ(uclar::onaylayan_dogrula(ad), beklenen) << ad;
}

}  // namespace
}  // namespace tolva::zirve_parmak_izi

/*
 * Runs the approval flow of documents on a throwaway store: people's actions on a status, the gate
 * in front of a transfer and the recording of a transfer. The three meet in the database: the
 * recorder adds live rows to aktarim and moves an approved document to Aktarıldı once enough units
 * are in, the gate reads those rows with the settings and the status, and undo marks them as taken
 * back. Status changes need an open transaction and leave a row in durum_gecmisi, while
 * onay_baglam must be empty again afterwards.
 */
#include "onay/onay_akisi.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/db.hpp"
#include "ortak/depo.hpp"
#include "ortak/gecici_klasor.hpp"
#include "ortak/yardimci.hpp"

using namespace tolva;
using namespace tolva::onay_akisi;
using db::Baglanti;
using nlohmann::json;

namespace {

// A fresh store with a few helpers for setting up documents and reading back.
class Depo : public test::TazeDepo {
public:
    // Creating a document already leaves one row in durum_gecmisi. That is why the tests expect 1
    // row after a refused or repeated action and 2 after a real change.
    void belge(const std::string& id, const std::string& durum, const std::string& firma = "") {
        test::belge_yaz(b(), {.id = id, .durum = durum, .firma = firma});
    }
    void ayar(const std::string& anahtar, const std::string& deger) { (void)db::ayar_yaz(b(), anahtar, deger); }
    // Writes the ledger row directly, so the document's status does not follow as it would through
    // aktarim_kaydet. geri_alindi is not given, and the queries below find such a row with the
    // value 0, which means live.
    void canli_kayit(const std::string& id, const std::string& hedef, const std::string& birim) {
        sql("insert into aktarim (belge_id, hedef, birim, zaman, kim) values ('" + id + "', '" + hedef + "', '" +
            birim + "', '2024-01-01T00:00:00Z', 'x')");
    }
    // Throws with the query text on failure, because a helper that returns a value cannot use
    // ASSERT.
    std::int64_t sayi(const std::string& metin) {
        auto s = db::tek_sayi_sorgula(b(), metin);
        if (!s) throw std::runtime_error(metin + ": " + s.hata());
        return *s;
    }
    std::vector<std::string> satirlar(const std::string& metin) { return test::sorgu_satirlari(b(), metin); }
    // Throws when the document does not exist, since the list of rows is then empty.
    std::string durum(const std::string& id) { return satirlar("select durum from belge where id = '" + id + "'").at(0); }

    // Applies a person's action as the endpoint does: one transaction, committed on success.
    Sonuc<OnaySonucu, OnayHatasi> uygula(const std::string& id, KisiIslemi islem, const std::string& neden) {
        // If the function leaves without bitir(), the transaction is rolled back as t goes out of
        // scope. A refused action therefore leaves nothing behind.
        auto t = islem_ac(b());
        if (!t) throw std::runtime_error(t.hata().tani());
        auto s = durum_gecisi_uygula(b(), id, islem, neden, onaylayan_adi(b()));
        // A refusal is an ordinary result handed to the test. Only a transaction that cannot be
        // opened or committed throws, as that would make the test itself meaningless.
        if (s) {
            if (auto c = t->bitir(); !c) throw std::runtime_error(c.hata());
        }
        return s;
    }

};

// Stands in for working out the posting plan: it reports n units whatever the document.
// aktarim_kaydet compares this number with the live units of one target.
PlanSayisi sabit_plan(std::size_t n) {
    return [n](Baglanti&, std::string_view) -> Sonuc<std::size_t, std::string> { return n; };
}

constexpr auto kOnayla = KisiIslemi::Onayla;
constexpr auto kReddet = KisiIslemi::Reddet;
constexpr auto kGeriAl = KisiIslemi::GeriAl;

TEST(OnayAkisi, GecisTablosu) {
    struct Durum {
        const char* once;
        KisiIslemi islem;
        const char* sonra;  // nullptr: refused with 409
        bool degisti;
    };
    // The table covers nine statuses for each of the three actions, 27 rows, on documents without
    // any transfer. Repeating an approval or a rejection succeeds with degisti false, whereas undo
    // has no such repeat: from Hazır it is refused. A new status needs a row per action.
    const Durum durumlar[] = {
        {"Hazır", kOnayla, "Onaylandı", true},
        {"Onaylandı", kOnayla, "Onaylandı", false},
        {"Yüklendi", kOnayla, nullptr, false},
        {"Mükerrer", kOnayla, nullptr, false},
        {"Okundu", kOnayla, nullptr, false},
        {"Kontrol gerekli", kOnayla, nullptr, false},
        {"Zirve'ye yazıldı", kOnayla, nullptr, false},
        {"Reddedildi", kOnayla, nullptr, false},
        {"Aktarıldı", kOnayla, nullptr, false},
        {"Okundu", kReddet, "Reddedildi", true},
        {"Hazır", kReddet, "Reddedildi", true},
        {"Kontrol gerekli", kReddet, "Reddedildi", true},
        {"Reddedildi", kReddet, "Reddedildi", false},
        {"Yüklendi", kReddet, nullptr, false},
        {"Mükerrer", kReddet, nullptr, false},
        {"Zirve'ye yazıldı", kReddet, nullptr, false},
        {"Onaylandı", kReddet, nullptr, false},
        {"Aktarıldı", kReddet, nullptr, false},
        {"Onaylandı", kGeriAl, "Hazır", true},
        {"Reddedildi", kGeriAl, "Kontrol gerekli", true},
        {"Aktarıldı", kGeriAl, "Onaylandı", true},
        {"Yüklendi", kGeriAl, nullptr, false},
        {"Mükerrer", kGeriAl, nullptr, false},
        {"Okundu", kGeriAl, nullptr, false},
        {"Hazır", kGeriAl, nullptr, false},
        {"Kontrol gerekli", kGeriAl, nullptr, false},
        {"Zirve'ye yazıldı", kGeriAl, nullptr, false},
    };
    Depo d;
    d.ayar("onaylayan", "Ayşe Kara");
    int n = 0;
    for (const auto& c : durumlar) {
        // The rows share one store, so each gets its own document: b0, b1 and so on.
        const std::string id = "b" + std::to_string(n++);
        const std::string ad = std::string(c.once) + " / " + std::string(islem_adi(c.islem));
        d.belge(id, c.once);
        auto s = d.uygula(id, c.islem, "sebep");
        // In id order the first row is the one from creating the document, so index 1 is the row
        // written by the action.
        const auto gecmis = d.satirlar("select kim, islem, eski, yeni, neden from durum_gecmisi where belge_id = '" +
                                       id + "' order by id");
        if (!c.sonra) {
            ASSERT_FALSE(s) << ad;
            EXPECT_EQ(s.hata().tur(), OnayHatasi::Tur::GecisYasak) << ad;
            EXPECT_EQ(onay_hatasi_yaniti(s.hata()).durum, 409) << ad;
            // The refusal has to quote the status the document is in, so that the user can see
            // why.
            EXPECT_NE(s.hata().metin().find(std::string("'") + c.once + "'"), std::string::npos) << ad;
            EXPECT_EQ(d.durum(id), c.once) << ad;
            EXPECT_EQ(gecmis.size(), 1u) << ad;
            continue;
        }
        ASSERT_TRUE(s) << ad << ": " << s.hata().tani();
        EXPECT_EQ(*s, (OnaySonucu{id, c.once, c.sonra, c.degisti})) << ad;
        EXPECT_EQ(d.durum(id), c.sonra) << ad;
        // A repeat reports success but must not write history, or the log would show a change that
        // did not happen.
        if (c.degisti) {
            ASSERT_EQ(gecmis.size(), 2u) << ad;
            EXPECT_EQ(gecmis[1], "Ayşe Kara|" + std::string(islem_adi(c.islem)) + "|" + c.once + "|" + c.sonra +
                                     "|sebep")
                << ad;
        } else {
            EXPECT_EQ(gecmis.size(), 1u) << ad;
        }
        // onay_baglam carries the context of a status change only while it runs. A row left behind
        // would let a later plain update of the status through.
        EXPECT_EQ(d.sayi("select count(*) from onay_baglam"), 0) << ad;
    }
}

TEST(OnayAkisi, HatalarVeYanitlari) {
    struct Durum {
        const char* durum;  // nullptr: no such document
        KisiIslemi islem;
        const char* neden;
        int http;
        const char* mesaj;
        const char* tani;
    };
    // The checks run in a fixed order: reason, then document, then status. So rejecting without a
    // reason gives 400 even for a missing document or one already rejected. A status the program
    // does not know is a 500, not a 409, because the stored data is at fault and not the action.
    const Durum durumlar[] = {
        // The reason is asked for before the document is looked up.
        {nullptr, kReddet, "", 400, "bu işlem için neden yazılmalı", "NedenGerekli"},
        {"Reddedildi", kReddet, "", 400, "bu işlem için neden yazılmalı", "NedenGerekli"},
        {"Onaylandı", kGeriAl, "", 400, "bu işlem için neden yazılmalı", "NedenGerekli"},
        {nullptr, kOnayla, "", 404, "belge bulunamadı", "BelgeYok"},
        {"Onaylandı", kReddet, "n", 409,
         "'Onaylandı' durumundaki belge reddedilemez; onaylı belge önce geri alınmalı",
         "GecisYasak(\"'Onaylandı' durumundaki belge reddedilemez; onaylı belge önce geri alınmalı\")"},
        {"Zirve'ye yazıldı", kGeriAl, "n", 409, "'Zirve'ye yazıldı' durumundaki belge geri alınamaz",
         "GecisYasak(\"'Zirve'ye yazıldı' durumundaki belge geri alınamaz\")"},
        {"Okundu", kOnayla, "", 409, "Yalnız 'Hazır' belge onaylanır; bu belge 'Okundu' durumunda", nullptr},
        {"Garip \"x\"\n", kOnayla, "", 500, "tanınmayan belge durumu: Garip \"x\"\n",
         "Bozuk(\"tanınmayan belge durumu: Garip \\\"x\\\"\\n\")"},
        {"Garip", kReddet, "n", 500, "tanınmayan belge durumu: Garip", nullptr},
        {"Garip", kGeriAl, "n", 500, "tanınmayan belge durumu: Garip", nullptr},
    };
    Depo d;
    int n = 0;
    for (const auto& c : durumlar) {
        const std::string id = "h" + std::to_string(n++);
        // Rows without a status create no document, so their id is unknown to the store.
        if (c.durum) d.belge(id, c.durum);
        auto s = d.uygula(id, c.islem, c.neden);
        ASSERT_FALSE(s) << c.mesaj;
        const auto y = onay_hatasi_yaniti(s.hata());
        EXPECT_EQ(y.durum, c.http) << c.mesaj;
        EXPECT_EQ(json::parse(y.govde), (json{{"hata", c.mesaj}})) << c.mesaj;
        // The diagnostic text is compared only where the table gives one. It wraps the message in
        // the kind of error and escapes quotes and newlines, while the reply to the user keeps the
        // message as it is.
        if (c.tani) {
            EXPECT_EQ(s.hata().tani(), c.tani);
        }
        if (c.durum) {
            EXPECT_EQ(d.durum(id), c.durum);
        }
    }
    EXPECT_EQ(OnayHatasi::ic("a\tb\\\x01").tani(), "Ic(\"a\\tb\\\\\\u{1}\")");
    EXPECT_EQ(d.sayi("select count(*) from onay_baglam"), 0);
}

TEST(OnayAkisi, KararliDurumBaglamsizDegismez) {
    Depo d;
    d.belge("a", "Hazır");
    ASSERT_TRUE(d.uygula("a", kOnayla, ""));
    // Taken after the approval, so it is the base for showing that the next write adds no history.
    const auto once = d.sayi("select count(*) from durum_gecmisi where belge_id = 'a'");

    // A plain update without a context row leaves an approved document as it was: the status stays
    // and no history row appears.
    d.sql("update belge set durum = 'Okundu' where id = 'a'");
    EXPECT_EQ(d.durum("a"), "Onaylandı");
    EXPECT_EQ(d.sayi("select count(*) from durum_gecmisi where belge_id = 'a'"), once);

    // The context row may only live inside a transaction: outside one nothing is written.
    auto s = baglamla_durum_yaz(d.b(), "a", db::BelgeDurumu::Hazir, "x", "geri_al", "n");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.hata().tur(), OnayHatasi::Tur::Ic);
    EXPECT_EQ(d.durum("a"), "Onaylandı");
    EXPECT_EQ(d.sayi("select count(*) from onay_baglam"), 0);
}

TEST(OnayAkisi, OnaylayanAdi) {
    Depo d;
    EXPECT_EQ(onaylayan_adi(d.b()), "Yerel kullanıcı");
    // A name made of blanks counts as not set. The trimming serves that test alone: " Mehmet "
    // below comes back with its blanks.
    d.ayar("onaylayan", " \t\n");
    EXPECT_EQ(onaylayan_adi(d.b()), "Yerel kullanıcı");
    d.ayar("onaylayan", " Mehmet ");
    EXPECT_EQ(onaylayan_adi(d.b()), " Mehmet ");
}

TEST(OnayAkisi, AktarildiGeriAlinir) {
    struct Durum {
        std::vector<std::pair<const char*, const char*>> kayitlar;
        const char* yazim_sonra;
    };
    // The two rows differ in whether a file export is live. Undoing one clears yazim_tarihi; with
    // the zirve record alone the date stays as it was.
    const Durum durumlar[] = {
        {{{"zirve", "fis:0"}, {"disa-aktar:excel", "belge"}}, ""},
        {{{"zirve", "fis:0"}}, "2024-02-02 10:00:00"},
    };
    for (const auto& c : durumlar) {
        Depo d;
        d.belge("a", "Aktarıldı");
        d.sql("insert into belge_tutar (belge_id, toplam_kurus, yazim_tarihi) values ('a', 100, '2024-02-02 10:00:00')");
        // This record, with id 1, was taken back earlier. The undo must pass over it, or its old
        // time and reason would be lost.
        d.sql("insert into aktarim (belge_id, hedef, birim, zaman, kim, geri_alindi, geri_alma_zaman, geri_alma_neden) "
              "values ('a', 'disa-aktar:notr-csv', 'belge', '2023-01-01T00:00:00Z', 'x', 1, '2023-06-01T00:00:00Z', "
              "'eski')");
        for (const auto& [hedef, birim] : c.kayitlar) d.canli_kayit("a", hedef, birim);

        auto s = d.uygula("a", kGeriAl, "yanlış fiş");
        ASSERT_TRUE(s) << s.hata().tani();
        EXPECT_EQ(d.durum("a"), "Onaylandı");
        EXPECT_EQ(d.satirlar("select yazim_tarihi from belge_tutar").at(0), c.yazim_sonra);
        // One undo takes back the live records of both targets, not just the latest.
        EXPECT_EQ(d.sayi("select count(*) from aktarim where geri_alindi = 0"), 0);
        EXPECT_EQ(d.satirlar("select geri_alma_zaman, geri_alma_neden from aktarim order by id").at(0),
                  "2023-06-01T00:00:00Z|eski");
        // Skips the old record by its id. One distinct time shows that the records taken back
        // together carry the same timestamp, and the reason is the one given to the action.
        const auto yeniler = d.satirlar(
            "select count(distinct geri_alma_zaman), min(geri_alma_neden) from aktarim where id > 1");
        EXPECT_EQ(yeniler.at(0), "1|yanlış fiş");
    }
}

// Undo takes back live transfers from any status a rejection starts from, so an exported
// document never sticks; the status stays where there is no decision to take back.
TEST(OnayAkisi, CanliAktarimHerDurumdaGeriAlinir) {
    struct Durum {
        const char* once;
        const char* sonra;  // nullptr: refused, the transfer stays live
    };
    // Only the approved document changes status, since it has a decision to take back. The next
    // three keep theirs, although undo from the same statuses is refused in the transition table
    // above, where no transfer is live.
    const Durum durumlar[] = {
        {"Onaylandı", "Hazır"},
        {"Hazır", "Hazır"},
        {"Kontrol gerekli", "Kontrol gerekli"},
        {"Okundu", "Okundu"},
        {"Zirve'ye yazıldı", nullptr},
        {"Mükerrer", nullptr},
    };
    for (const auto& c : durumlar) {
        Depo d;
        d.belge("a", c.once);
        d.sql("insert into belge_tutar (belge_id, toplam_kurus, yazim_tarihi) values ('a', 100, '2024-02-02 10:00:00')");
        d.canli_kayit("a", "disa-aktar:excel", "belge");
        auto s = d.uygula("a", kGeriAl, "yanlış dönem");
        // A refused row must still have the status it started with.
        EXPECT_EQ(d.durum("a"), c.sonra ? c.sonra : c.once) << c.once;
        if (!c.sonra) {
            ASSERT_FALSE(s) << c.once;
            EXPECT_EQ(s.hata().tur(), OnayHatasi::Tur::GecisYasak) << c.once;
            EXPECT_EQ(d.sayi("select count(*) from aktarim where geri_alindi = 0"), 1) << c.once;
            continue;
        }
        ASSERT_TRUE(s) << c.once << ": " << s.hata().tani();
        // degisti is true even where the old and new status are equal, because the ledger changed.
        EXPECT_EQ(*s, (OnaySonucu{"a", c.once, c.sonra, true})) << c.once;
        EXPECT_EQ(d.sayi("select count(*) from aktarim where geri_alindi = 0"), 0) << c.once;
        // The transfer was a file export, so the write date goes with it.
        EXPECT_EQ(d.satirlar("select yazim_tarihi from belge_tutar").at(0), "") << c.once;
        EXPECT_EQ(d.sayi("select count(*) from onay_baglam"), 0) << c.once;
        // Now nothing keeps it from being rejected.
        EXPECT_TRUE(d.uygula("a", kReddet, "başka firmanın")) << c.once;
        EXPECT_EQ(d.durum("a"), "Reddedildi") << c.once;
    }
}

TEST(OnayAkisi, BasarisizIslemIzBirakmaz) {
    Depo d;
    d.belge("a", "Aktarıldı");
    d.sql("insert into belge_tutar (belge_id, yazim_tarihi) values ('a', 'dün')");
    // The live export matters here: undoing it both marks the ledger and clears the write date, so
    // there are earlier steps for the failing status write to take back.
    d.canli_kayit("a", "disa-aktar:excel", "belge");
    // The status write itself fails after the ledger was already marked.
    d.sql("create trigger engel before update of durum on belge when new.durum = 'Onaylandı' "
          "begin select raise(abort, 'engel'); end");

    auto s = d.uygula("a", kGeriAl, "n");
    ASSERT_FALSE(s);
    // The trigger's text is passed on as an internal error, not turned into a refusal.
    EXPECT_EQ(s.hata(), OnayHatasi::ic("engel"));
    EXPECT_EQ(d.durum("a"), "Aktarıldı");
    EXPECT_EQ(d.sayi("select count(*) from aktarim where geri_alindi = 0"), 1);
    // The word is just a marker: finding it again proves that the clearing of the date was rolled
    // back.
    EXPECT_EQ(d.satirlar("select yazim_tarihi from belge_tutar").at(0), "dün");
    EXPECT_EQ(d.sayi("select count(*) from onay_baglam"), 0);
    // The remaining history row is the one from creating the document.
    EXPECT_EQ(d.sayi("select count(*) from durum_gecmisi"), 1);

    // Without the caller's transaction the undo would commit piecemeal: refused up front.
    auto t = durum_gecisi_uygula(d.b(), "a", kGeriAl, "n", "x");
    ASSERT_FALSE(t);
    EXPECT_EQ(t.hata().tur(), OnayHatasi::Tur::Ic);
    EXPECT_EQ(d.sayi("select count(*) from aktarim where geri_alindi = 0"), 1);
}

TEST(AktarimKapisi, Durumlar) {
    using Ciftler = std::vector<std::pair<std::string, std::string>>;
    struct Durum {
        const char* ad;
        Ciftler ayarlar;
        const char* durum;  // nullptr: no document
        const char* firma;
        Ciftler canli;  // live ledger records (hedef, birim)
        const char* hedef;
        const char* birim;
        int http;  // 0: passes
        const char* mesaj;
        // With this flag a unit already in the ledger is refused even where approval is not
        // required. Without it, the row with the same unit recorded for zirve passes.
        bool tekrar_hep_reddedilir = false;
    };
    const char* kReddedilmis = "Reddedilmiş belge aktarılamaz; önce geri alın";
    const char* kZaten = "Belge bu hedefe zaten aktarıldı; yeniden aktarmak için önce nedenini yazarak aktarımı geri alın";
    // The setting of the firm wins over the general one: ABC needs approval although it is off for
    // the rest.
    const Ciftler kAbcGerekli = {{"onay_gerekli.ABC", "1"}, {"onay_gerekli", "0"}};
    // A missing document passes, so the gate leaves that case to its caller. With approval
    // required, an approved document may go to another unit or target but not to one that is live.
    // A document that is Aktarıldı is refused even for a target without any record, and a rejected
    // one even without settings.
    const Durum durumlar[] = {
        {"belge yok", {{"onay_gerekli", "1"}}, nullptr, "", {}, "zirve", "fis:0", 0, nullptr},
        {"ayarsız", {}, "Hazır", "", {}, "zirve", "fis:0", 0, nullptr},
        {"ayarsız, birim kayıtlı", {}, "Hazır", "", {{"zirve", "fis:0"}}, "zirve", "fis:0", 0, nullptr},
        {"ayarsız, birim kayıtlı, tekrar reddedilir", {}, "Hazır", "", {{"erp:logo", "fis:0"}}, "erp:logo", "fis:0", 409,
         kZaten, true},
        {"ayarsız, başka birim, tekrar reddedilir", {}, "Hazır", "", {{"erp:logo", "fis:0"}}, "erp:logo", "fis:1", 0,
         nullptr, true},
        {"firma küçük harfle", kAbcGerekli, "Hazır", "abc", {}, "zirve", "fis:0", 409,
         "Bu firmada aktarım için onay gerekli; belge 'Hazır' durumunda. Önce Belgeler sekmesinde onaylayın"},
        {"firma değeri geçersiz", {{"onay_gerekli.ABC", "evet"}, {"onay_gerekli", "0"}}, "Hazır", "ABC", {}, "zirve",
         "fis:0", 0, nullptr},
        {"genel açık", {{"onay_gerekli", " 1 "}}, "Okundu", "", {}, "erp:mikro", "fis:0", 409,
         "Bu firmada aktarım için onay gerekli; belge 'Okundu' durumunda. Önce Belgeler sekmesinde onaylayın"},
        {"genel açık, firma kapalı", {{"onay_gerekli", "1"}, {"onay_gerekli.ABC", "0"}}, "Hazır", "ABC", {}, "zirve",
         "fis:0", 0, nullptr},
        {"reddedilmiş", {}, "Reddedildi", "", {}, "zirve", "fis:0", 409, kReddedilmis},
        {"aktarılmış, yeni hedef", {}, "Aktarıldı", "", {}, "disa-aktar:excel", "belge", 409, kZaten},
        {"onaylı, birim canlı", kAbcGerekli, "Onaylandı", "ABC", {{"zirve", "fis:0"}}, "zirve", "fis:0", 409, kZaten},
        {"onaylı, başka birim", kAbcGerekli, "Onaylandı", "ABC", {{"zirve", "fis:0"}}, "zirve", "fis:1", 0, nullptr},
        {"onaylı, başka hedef", kAbcGerekli, "Onaylandı", "ABC", {{"zirve", "fis:0"}}, "disa-aktar:excel", "belge", 0,
         nullptr},
        {"tanınmayan durum", {}, "Beklemede", "", {}, "zirve", "fis:0", 500, "tanınmayan belge durumu: Beklemede"},
    };
    for (const auto& c : durumlar) {
        // Each row needs its own store, or the settings of one would decide the next.
        Depo d;
        for (const auto& [k, v] : c.ayarlar) d.ayar(k, v);
        if (c.durum) d.belge("b1", c.durum, c.firma);
        for (const auto& [h, birim] : c.canli) d.canli_kayit("b1", h, birim);
        const auto y = aktarim_kapisi(d.b(), "b1", c.hedef, c.birim, c.tekrar_hep_reddedilir);
        // The gate returns a reply only to stop a transfer; an empty result means go on.
        if (c.http == 0) {
            EXPECT_FALSE(y) << c.ad << ": " << y->govde;
            continue;
        }
        ASSERT_TRUE(y) << c.ad;
        EXPECT_EQ(y->durum, c.http) << c.ad;
        json beklenen{{"hata", c.mesaj}};
        // The gate's own refusals also carry a code and the document id for the caller to act on.
        // The 500 for an unknown status has the message alone.
        if (c.http == 409) beklenen.update({{"kod", "ONAY-KAPISI"}, {"belge_id", "b1"}});
        EXPECT_EQ(json::parse(y->govde), beklenen) << c.ad;
    }
}

TEST(AktarimKapisi, OnayGerekliMi) {
    Depo d;
    EXPECT_FALSE(onay_gerekli_mi(d.b(), "abc"));
    d.ayar("onay_gerekli", "1");
    EXPECT_TRUE(onay_gerekli_mi(d.b(), "abc"));
    d.ayar("onay_gerekli.ABC", "0");
    // The firm is trimmed and upper-cased before the lookup, so " abc " finds onay_gerekli.ABC,
    // whose 0 outweighs the general 1. An empty firm has just the general setting.
    EXPECT_FALSE(onay_gerekli_mi(d.b(), " abc "));
    EXPECT_TRUE(onay_gerekli_mi(d.b(), ""));
    // General, not Turkish, upper-casing: a small dotted i becomes I.
    EXPECT_EQ(firma_onay_anahtari(" izmir "), "onay_gerekli.IZMIR");
    EXPECT_EQ(fis_birimi(12), "fis:12");
}

TEST(AktarimKaydi, IkiFisliPlanIkinciBirimdeAktarilir) {
    Depo d;
    d.ayar("onaylayan", "Ayşe Kara");
    d.belge("a", "Onaylandı");
    // The plan has two vouchers, so the document is complete only when two different units of the
    // same target are live.
    const auto plan = sabit_plan(2);

    // One of two units is in, so the status must wait.
    ASSERT_TRUE(aktarim_kaydet(d.b(), "a", "zirve", fis_birimi(0), "41", plan));
    EXPECT_EQ(d.durum("a"), "Onaylandı");
    // A repeated live unit neither adds a record nor completes the count.
    ASSERT_TRUE(aktarim_kaydet(d.b(), "a", "zirve", fis_birimi(0), "41", plan));
    EXPECT_EQ(d.sayi("select count(*) from aktarim"), 1);
    EXPECT_EQ(d.durum("a"), "Onaylandı");
    // Another target's records are not added to this one's.
    ASSERT_TRUE(aktarim_kaydet(d.b(), "a", "erp:logo", fis_birimi(1), "L1", plan));
    EXPECT_EQ(d.durum("a"), "Onaylandı");

    // This is the second zirve unit, which makes 2 of 2 and moves the document on. The erp:logo
    // record played no part in that.
    ASSERT_TRUE(aktarim_kaydet(d.b(), "a", "zirve", fis_birimi(1), "42", plan));
    EXPECT_EQ(d.durum("a"), "Aktarıldı");
    // The history gives the target and the reference of the record that completed the count, not
    // of the earlier ones.
    EXPECT_EQ(d.satirlar("select kim, islem, eski, yeni, neden from durum_gecmisi where islem = 'aktar'"),
              std::vector<std::string>{"Ayşe Kara|aktar|Onaylandı|Aktarıldı|zirve · 42"});
    // Four calls succeeded but three records exist, as the repeated unit added none. Each keeps
    // its own reference and the approver's name from the settings.
    EXPECT_EQ(d.satirlar("select hedef, birim, referans, kim, geri_alindi from aktarim order by id"),
              (std::vector<std::string>{"zirve|fis:0|41|Ayşe Kara|0", "erp:logo|fis:1|L1|Ayşe Kara|0",
                                        "zirve|fis:1|42|Ayşe Kara|0"}));
    // The log is for failures, so a run that succeeds leaves it empty.
    EXPECT_EQ(d.sayi("select count(*) from gunluk"), 0);
    EXPECT_EQ(d.sayi("select count(*) from onay_baglam"), 0);
}

TEST(AktarimKaydi, PlanSayisiVeDurum) {
    struct Durum {
        const char* ad;
        const char* durum;
        PlanSayisi plan;
        const char* sonra;
    };
    // A plan that cannot be built. The recorder must not fail because of it: the transfer itself
    // has already happened.
    const PlanSayisi plan_yok = [](Baglanti&, std::string_view) -> Sonuc<std::size_t, std::string> {
        return hata(std::string("plan yok"));
    };
    // When the plan fails or is empty there is no count to wait for, so a single record completes
    // the document. One that was never approved stays Hazır even though its plan of one unit is
    // met.
    const Durum durumlar[] = {
        {"plan kurulamadı", "Onaylandı", plan_yok, "Aktarıldı"},
        {"boş plan", "Onaylandı", sabit_plan(0), "Aktarıldı"},
        {"onaysız", "Hazır", sabit_plan(1), "Hazır"},
    };
    for (const auto& c : durumlar) {
        Depo d;
        d.belge("a", c.durum);
        ASSERT_TRUE(aktarim_kaydet(d.b(), "a", "disa-aktar:excel", "belge", "tolva-fis.xlsx", c.plan)) << c.ad;
        EXPECT_EQ(d.durum("a"), c.sonra) << c.ad;
        // The record is kept in each case, whatever becomes of the status.
        EXPECT_EQ(d.sayi("select count(*) from aktarim"), 1) << c.ad;
    }
}

TEST(AktarimKaydi, HataGeriSarilirVeGunluge) {
    Depo d;
    // The document is missing, so the ledger must not get a record that belongs to nothing.
    auto yok = aktarim_kaydet(d.b(), "yok", "zirve", "fis:0", "", sabit_plan(1));
    ASSERT_FALSE(yok);
    EXPECT_EQ(yok.hata(), OnayHatasi::belge_yok());
    EXPECT_EQ(d.sayi("select count(*) from aktarim"), 0);

    // The status change fails after the record was appended: the record goes too.
    d.belge("a", "Onaylandı");
    d.sql("create trigger engel before update of durum on belge when new.durum = 'Aktarıldı' "
          "begin select raise(abort, 'engel'); end");
    auto s = aktarim_kaydet(d.b(), "a", "zirve", "fis:0", "7", sabit_plan(1));
    ASSERT_FALSE(s);
    EXPECT_EQ(s.hata(), OnayHatasi::ic("engel"));
    EXPECT_EQ(d.sayi("select count(*) from aktarim"), 0);
    EXPECT_EQ(d.durum("a"), "Onaylandı");
    EXPECT_EQ(d.sayi("select count(*) from onay_baglam"), 0);
    // The recorder opened its own transaction here and has to close it on failure too, or the next
    // call would run inside it.
    EXPECT_FALSE(d.b().islem_icinde());
    // Both messages are in the log although the records were rolled back, so the logging is not
    // part of the work that is undone.
    EXPECT_EQ(d.satirlar("select tur, mesaj from gunluk order by id"),
              (std::vector<std::string>{"onay|aktarım kaydı yazılamadı (yok): BelgeYok",
                                        "onay|aktarım kaydı yazılamadı (a): Ic(\"engel\")"}));
}

TEST(AktarimKaydi, CagiraninIslemiIcinde) {
    Depo d;
    d.belge("a", "Onaylandı");
    // The updates below write yazim_tarihi to this row. Without it they would change nothing, and
    // the rollback checks would prove nothing.
    d.sql("insert into belge_tutar (belge_id) values ('a')");

    // Without the caller's transaction the form refuses.
    auto disari = aktarim_kaydet_islemde(d.b(), "a", "disa-aktar:excel", "belge", "f", 1);
    ASSERT_FALSE(disari);
    // Outside a transaction the caller's own steps could not be taken back with the record, so
    // this counts as an internal error.
    EXPECT_EQ(disari.hata().tur(), OnayHatasi::Tur::Ic);
    EXPECT_EQ(d.sayi("select count(*) from aktarim"), 0);

    // The caller's rollback takes the record and the status change with it.
    {
        // The block ends without bitir(), and that is the rollback this part tests. The checks
        // inside it see the changes, those after it do not.
        auto t = islem_ac(d.b());
        ASSERT_TRUE(t);
        d.sql("update belge_tutar set yazim_tarihi = 'şimdi' where belge_id = 'a'");
        ASSERT_TRUE(aktarim_kaydet_islemde(d.b(), "a", "disa-aktar:excel", "belge", "f", 1));
        EXPECT_EQ(d.durum("a"), "Aktarıldı");
        // The recorder must leave the transaction open, since ending it is up to the caller.
        EXPECT_TRUE(d.b().islem_icinde());
    }
    EXPECT_EQ(d.durum("a"), "Onaylandı");
    EXPECT_EQ(d.sayi("select count(*) from aktarim"), 0);
    EXPECT_EQ(d.satirlar("select yazim_tarihi from belge_tutar").at(0), "");

    // A failure undoes only the recorder's steps; the caller's own write stays for it to decide.
    d.sql("create trigger engel before update of durum on belge when new.durum = 'Aktarıldı' "
          "begin select raise(abort, 'engel'); end");
    {
        auto t = islem_ac(d.b());
        ASSERT_TRUE(t);
        d.sql("update belge_tutar set yazim_tarihi = 'şimdi' where belge_id = 'a'");
        // The record is added before the status write that the trigger blocks, so there is
        // something of its own for the recorder to undo.
        auto s = aktarim_kaydet_islemde(d.b(), "a", "disa-aktar:excel", "belge", "f", 1);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.hata(), OnayHatasi::ic("engel"));
        // Undoing its own steps must not end the caller's transaction, which would also drop the
        // date written just before.
        EXPECT_TRUE(d.b().islem_icinde());
        EXPECT_EQ(d.sayi("select count(*) from aktarim"), 0);
        EXPECT_EQ(d.satirlar("select yazim_tarihi from belge_tutar").at(0), "şimdi");
        // The caller chooses to commit in spite of the failure, which is possible because the
        // transaction is still usable.
        ASSERT_TRUE(t->bitir());
    }
    // With the trigger gone the same call goes through, so the earlier failure left nothing that
    // blocks a second try.
    d.sql("drop trigger engel");
    {
        auto t = islem_ac(d.b());
        ASSERT_TRUE(t);
        ASSERT_TRUE(aktarim_kaydet_islemde(d.b(), "a", "disa-aktar:excel", "belge", "f", 1));
        ASSERT_TRUE(t->bitir());
    }
    EXPECT_EQ(d.durum("a"), "Aktarıldı");
    EXPECT_EQ(d.sayi("select count(*) from aktarim"), 1);
    // One message comes from the call without a transaction and one from the trigger's abort. The
    // successful calls, including the one rolled back, logged no failure.
    EXPECT_EQ(d.sayi("select count(*) from gunluk where mesaj like 'aktarım kaydı yazılamadı (a): Ic(%'"), 2);
}

}  // namespace

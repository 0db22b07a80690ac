/*
 * Exercises the document store against a real temporary database: registration by content,
 * duplicate keys, amounts, items, voucher lines, findings, statement movements, the passes after a
 * teaching, supplier history and listing. The fixture keeps the connection locked for the whole
 * test, sets up rows by plain SQL or helpers, calls the db functions and reads the tables back as
 * joined text. Several tests bring two routes to the same state, a narrow one and a complete one,
 * and compare the results. The plan tests take the statement to explain from SQLite's trace while
 * the function runs.
 */
#include "db/belge.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/belge_sorgu.hpp"
#include "db/ekstre.hpp"
#include "db/kalem.hpp"
#include "db/liste.hpp"
#include "muhasebe/fis_plani.hpp"
#include "ortak/depo.hpp"
#include "ortak/gecici_ajan.hpp"
#include "tolva/ortak/ozet.hpp"

namespace fs = std::filesystem;
using namespace tolva;
using db::Baglanti;

namespace {

// gtest builds a new fixture for each test, so no rows pass from one test to the next. The helpers
// throw when a statement fails, which gtest reports as a failure, so a broken setup cannot pass
// for a result.
class BelgeKayit : public ::testing::Test {
protected:
    Baglanti& b() { return **baglanti; }

    void sql(const std::string& metin) {
        if (auto s = b().calistir(metin); !s) throw std::runtime_error(metin + ": " + s.hata());
    }

    // Queries join several columns with '|' so that one comparison covers a whole row. In SQL a
    // NULL in any joined column makes the whole text NULL, so join only columns that are known to
    // be filled.
    std::vector<std::string> metinler(const std::string& sorgu) {
        auto k = b().hazirla(sorgu);
        if (!k) throw std::runtime_error(k.hata());
        return db::metin_kolonu_oku(*k);
    }
    std::int64_t sayi(const std::string& sorgu) {
        auto s = db::tek_sayi_sorgula(b(), sorgu);
        if (!s) throw std::runtime_error(s.hata());
        return *s;
    }
    // Binary mode keeps the bytes on disk equal to the given string, which the hash check relies
    // on. Using a name again replaces the earlier file's content.
    fs::path dosya(const std::string& ad, const std::string& icerik) {
        const fs::path yol = ajan.klasor / ad;
        std::ofstream(yol, std::ios::binary) << icerik;
        return yol;
    }
    // A bare document row for the tests that do not register files.
    void belge(const std::string& id, const std::string& ad, const std::string& tur, const std::string& durum,
               const std::string& firma, const std::string& zaman, const std::string& ozet = "") {
        // Path and hash are derived, "/x/" + ad and "h-" + id, so no file needs to exist and
        // different ids get different hashes. All the arguments are strings: swapped ones still
        // compile and only show up as odd expectations.
        test::belge_yaz(b(), {.id = id, .durum = durum, .firma = firma, .ozet = ozet, .dosya_adi = ad, .dosya = "/x/" + ad,
                              .olusturma = zaman, .tur = tur, .ozet_hash = "h-" + id});
    }

    test::GeciciAjan ajan;
    // Must stay declared after ajan: its initialiser locks ajan's database, and members are
    // destroyed in reverse order, so the lock is released while the database still exists.
    std::optional<ajan::Kilitli<Baglanti>::Tutucu> baglanti = ajan.durum.db->kilitle();
};

TEST_F(BelgeKayit, AyniIcerikBirKezKaydedilir) {
    const auto ilk = db::belge_dosyasi_ekle(b(), dosya("fatura.xml", "<Invoice/>"), "e-Fatura");
    ASSERT_TRUE(ilk) << ilk.hata();
    // The result has two layers: the outer one tells whether the call worked, the inner one holds
    // the new id, or nothing when the content is already registered. A duplicate is thus a success
    // without an id, and callers have to test both layers.
    ASSERT_TRUE(ilk->has_value());
    // The id has the form of a version 4 UUID: the third group opens with 4, the fourth with 8, 9,
    // a or b.
    EXPECT_TRUE(std::regex_match(**ilk, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));

    // Same bytes, another name; and the very same file again.
    for (const char* ad : {"kopya.xml", "fatura.xml"}) {
        const auto ikinci = db::belge_dosyasi_ekle(b(), dosya(ad, "<Invoice/>"), "e-Fatura");
        ASSERT_TRUE(ikinci) << ikinci.hata();
        EXPECT_FALSE(ikinci->has_value()) << ad;
    }
    EXPECT_EQ(sayi("select count(*) from belge"), 1);
    // One log line after three calls: the two refused copies wrote none.
    EXPECT_EQ(metinler("select mesaj from gunluk where tur = 'belge'"), std::vector<std::string>{"fatura.xml alındı"});
    // No firm is set at registration, hence the two bars in a row. The hash is the SHA-256 of the
    // file's bytes in hexadecimal.
    EXPECT_EQ(metinler("select durum || '|' || tur || '|' || firma || '|' || ozet_hash from belge"),
              std::vector<std::string>{"Yüklendi|e-Fatura||" + ozet::sha256_onaltilik("<Invoice/>")});
    EXPECT_EQ(sayi("select count(*) from durum_gecmisi"), 1);

    // A name that is not valid UTF-8 is shown as "belge"; the path keeps a replacement character.
    const auto bozuk = db::belge_dosyasi_ekle(b(), dosya("f\xff.pdf", "%PDF"), "PDF");
    ASSERT_TRUE(bozuk && bozuk->has_value());
    EXPECT_EQ(metinler("select dosya_adi from belge where tur = 'PDF'"), std::vector<std::string>{"belge"});
    // The single bad byte FF comes back as the three bytes EF BF BD, the UTF-8 form of U+FFFD.
    EXPECT_EQ(metinler("select dosya from belge where tur = 'PDF'"),
              std::vector<std::string>{(ajan.klasor / "f\xEF\xBF\xBD.pdf").string()});

    // An unreadable file writes nothing.
    EXPECT_FALSE(db::belge_dosyasi_ekle(b(), ajan.klasor / "yok.xml", "e-Fatura"));
    EXPECT_EQ(sayi("select count(*) from belge"), 2);
}

// Keys are trimmed and upper-cased before use, and the first holder keeps the key. The answer
// names another document that already holds it; an empty answer means no other document does, or
// that the key was too short to count.
TEST_F(BelgeKayit, MukerrerAnahtarlar) {
    using S = std::optional<std::string>;
    auto kaydet = [&](const char* a, const char* id) {
        auto s = db::belge_anahtari_kaydet(b(), a, id);
        if (!s) throw std::runtime_error(s.hata());
        return *s;
    };
    auto bul = [&](const char* a, const char* id) {
        auto s = db::belge_anahtari_bul(b(), a, id);
        if (!s) throw std::runtime_error(s.hata());
        return *s;
    };
    EXPECT_EQ(kaydet("  f:12|345 \t", "A"), S{});
    EXPECT_EQ(metinler("select anahtar || '=' || belge_id from belge_anahtar"), std::vector<std::string>{"F:12|345=A"});

    struct Durum {
        const char* anahtar;
        const char* belge;
        S beklenen;
    };
    // The length is measured after trimming: " e:1 " is five bytes as given but three once the
    // blanks are gone, so it is ignored like "E:1".
    const Durum durumlar[] = {
        {"F:12|345", "A", S{}},      // held by the same document
        {"f:12|345 ", "B", S{"A"}},  // case and blanks do not matter
        {"E:1", "B", S{}},           // three bytes: ignored
        {" e:1 ", "B", S{}},
        {"yok:1", "B", S{}},
    };
    for (const auto& d : durumlar) {
        // The lookup runs before the write with the same arguments, so each row also shows that
        // bul foretells what kaydet will answer. Swapped, the lookup for "yok:1" would run on a
        // key that is already stored.
        EXPECT_EQ(bul(d.anahtar, d.belge), d.beklenen) << d.anahtar;
        EXPECT_EQ(kaydet(d.anahtar, d.belge), d.beklenen) << d.anahtar;
    }
    // Only the absent long key was added; the ignored and held ones wrote nothing.
    EXPECT_EQ(metinler("select anahtar || '=' || belge_id from belge_anahtar order by anahtar"),
              (std::vector<std::string>{"F:12|345=A", "YOK:1=B"}));
}

// A firm's key: held once per firm; a document without a firm (a phone upload) matches every
// firm; a holder takes its document's current firm.
TEST_F(BelgeKayit, FirmaAnahtarlari) {
    using S = std::optional<std::string>;
    for (const auto& [id, firma] : std::vector<std::pair<std::string, std::string>>{
             {"A", "X"}, {"B", "Y"}, {"C", ""}, {"D", "X"}, {"E", "Y"}})
        belge(id, id + ".png", "Görsel", "Yüklendi", firma, "2026-01-01T00:00:00+00:00");
    const auto F = db::AnahtarKapsami::Firma;
    auto kaydet = [&](const char* a, const char* id) {
        auto s = db::belge_anahtari_kaydet(b(), a, id, F);
        if (!s) throw std::runtime_error(s.hata());
        return *s;
    };
    struct Durum {
        const char* ne;
        const char* anahtar;
        const char* belge;
        S beklenen;
    };
    // The rows build on each other, so their order matters. For O:1, A of firm X stores the key, B
    // of firm Y stores its own row, D of firm X is given A, and C without a firm meets both rows
    // and gets the earlier one, A. For O:2, C stores first and then holds off A, because an empty
    // firm matches X.
    const Durum durumlar[] = {
        {"ilk firma", "O:1|D|100", "A", S{}},
        {"başka firma aynı fişi alır", "O:1|D|100", "B", S{}},
        {"kendi anahtarı", "o:1|d|100 ", "A", S{}},
        {"aynı firma", "O:1|D|100", "D", S{"A"}},
        {"firmasız belge ilk sahibe düşer", "O:1|D|100", "C", S{"A"}},
        {"önce telefondan", "O:2|D|100", "C", S{}},
        {"sonra firma için taranır", "O:2|D|100", "A", S{"C"}},
    };
    for (const auto& d : durumlar) EXPECT_EQ(kaydet(d.anahtar, d.belge), d.beklenen) << d.ne;
    // Three rows for seven calls: a call that is given another holder adds nothing, and neither
    // does a document that asks again for its own key.
    EXPECT_EQ(metinler("select anahtar || '=' || belge_id from belge_anahtar order by anahtar, belge_id"),
              (std::vector<std::string>{"O:1|D|100=A", "O:1|D|100=B", "O:2|D|100=C"}));
    // The upload is assigned to Y later: its key follows it.
    ASSERT_TRUE(db::belge_firmasi_yaz(b(), "C", "Y"));
    // With C now in firm Y, D of firm X no longer meets it, while E of firm Y does. Before the
    // assignment both would have matched, as the holder had no firm.
    EXPECT_EQ(db::belge_anahtari_bul(b(), "O:2|D|100", "D", F).deger_veya(std::optional<std::string>{}), S{});
    EXPECT_EQ(db::belge_anahtari_bul(b(), "O:2|D|100", "E", F).deger_veya(std::optional<std::string>{}), S{"C"});
    // A store-wide key with the same text is another key.
    EXPECT_EQ(db::belge_anahtari_kaydet(b(), "O:2|D|100", "D").deger_veya(std::optional<std::string>{}), S{});
}

TEST_F(BelgeKayit, AraDaBaskaBaglantininKaydettigiAnahtarSahibiniVerir) {
    // Stands for another connection inserting the key between this one's lookup and insert.
    sql("create trigger yaris before insert on belge_anahtar when new.belge_id = 'B' begin "
        "insert into belge_anahtar (anahtar, belge_id, olusturma) values (new.anahtar, 'A', ''); end");
    const auto s = db::belge_anahtari_kaydet(b(), "F:1|2", "B");
    ASSERT_TRUE(s) << s.hata();
    // An empty answer here would tell B that the key is its own while the table gives it to A. The
    // function therefore has to report the holder as it stands after the insert.
    EXPECT_EQ(*s, std::optional<std::string>{"A"});
    EXPECT_EQ(metinler("select belge_id from belge_anahtar"), std::vector<std::string>{"A"});
}

TEST_F(BelgeKayit, FirmaDurumVeTutarlar) {
    belge("d", "a.xml", "e-Fatura", "Yüklendi", "", "2024-01-01T00:00:00+00:00");
    // The firm is trimmed and upper-cased on writing, so "  abc " is read back as ABC.
    ASSERT_TRUE(db::belge_firmasi_yaz(b(), "d", "  abc "));
    EXPECT_EQ(db::belge_firmasi(b(), "d"), (Sonuc<std::string, std::string>{std::string("ABC")}));
    // Writing the firm of an unknown document counts as success and creates nothing, while reading
    // it is a failure. The write therefore cannot be used to learn whether a document exists.
    EXPECT_TRUE(db::belge_firmasi_yaz(b(), "yok", "x"));
    EXPECT_FALSE(db::belge_firmasi(b(), "yok"));

    ASSERT_TRUE(db::belge_durumu_yaz(b(), "d", db::BelgeDurumu::KontrolGerekli, "özet"));
    EXPECT_EQ(metinler("select durum || '|' || ozet from belge"), std::vector<std::string>{"Kontrol gerekli|özet"});

    // Defaults without a row.
    EXPECT_EQ(db::belge_tutari_oku(b(), "d"), std::nullopt);
    EXPECT_EQ(db::tevkifat_oku(b(), "d"), 0);
    EXPECT_EQ(db::karsi_hesap_oku(b(), "d"), "320");
    EXPECT_EQ(db::evrak_vergi_no_oku(b(), "d"), (std::pair<std::string, std::string>{}));

    // Each upsert leaves the columns it does not name alone.
    ASSERT_TRUE(db::belge_tutari_yaz(b(), "d", 10000, 2000, 12000, "2024-01-02", "Satıcı"));
    ASSERT_TRUE(db::evrak_vergi_no_yaz(b(), "d", "ABC2024", "1234567890"));
    ASSERT_TRUE(db::tevkifat_yaz(b(), "d", 300));
    // The second write changes all five of its values, so a writer that replaced the whole row
    // would lose the 300 or the tax number checked below.
    ASSERT_TRUE(db::belge_tutari_yaz(b(), "d", 10001, 2001, 12002, "2024-01-03", "Başka"));
    EXPECT_EQ(db::belge_tutari_oku(b(), "d"), (db::BelgeTutari{10001, 2001, 12002, "2024-01-03", "Başka"}));
    EXPECT_EQ(db::evrak_vergi_no_oku(b(), "d"), (std::pair<std::string, std::string>{"ABC2024", "1234567890"}));
    EXPECT_EQ(db::tevkifat_oku(b(), "d"), 300);
    EXPECT_EQ(db::karsi_hesap_oku(b(), "d"), "320");
}

// The one-row writers leave what the column writers leave, and the one-read header gives what
// the column readers give, for a missing row, a full row and a row of other types.
TEST_F(BelgeKayit, TekYazimVeTekOkumaSutunSutunIleAyni) {
    const db::DigerVergi diger{"4080", 150, 70};
    for (const char* id : {"ayri", "tek"})
        belge(id, std::string(id) + ".xml", "e-Fatura", "Yüklendi", "", "2024-01-01T00:00:00+00:00");
    // The combined writers carry no direction, so both documents get theirs from the same call.
    // From here on "ayri" is filled by the separate writers and "tek" by the combined ones.
    ASSERT_TRUE(db::fatura_yonu_yaz(b(), "ayri", "alis"));
    ASSERT_TRUE(db::fatura_yonu_yaz(b(), "tek", "alis"));
    ASSERT_TRUE(db::belge_kalemi_yaz(b(), "ayri", "Toner Kartuş", "153", "sozluk"));
    ASSERT_TRUE(db::kalem_tutari_yaz(b(), "ayri", "Toner Kartuş", 10000, 2000));
    ASSERT_TRUE(db::belge_tutari_yaz(b(), "ayri", 10000, 2000, 12000, "2024-01-02", "Satıcı"));
    ASSERT_TRUE(db::tevkifat_yaz(b(), "ayri", 300));
    ASSERT_TRUE(db::diger_vergi_yaz(b(), "ayri", diger));
    ASSERT_TRUE(db::evrak_vergi_no_yaz(b(), "ayri", "ABC2024", "1234567890"));
    ASSERT_TRUE(db::belge_kalemi_ve_tutari_yaz(b(), "tek", "Toner Kartuş", "153", "sozluk", 10000, 2000));
    ASSERT_TRUE(db::fatura_tutarlarini_yaz(b(), "tek",
                                           {.matrah = 10000, .kdv = 2000, .toplam = 12000, .tarih = "2024-01-02",
                                            .satici = "Satıcı", .tevkifat = 300, .diger = diger,
                                            .evrak_no = "ABC2024", .vergi_no = "1234567890"}));
    // A blank item name is accepted and stores nothing; the size check below would find a second
    // row otherwise.
    ASSERT_TRUE(db::belge_kalemi_ve_tutari_yaz(b(), "tek", "  ", "153", "sozluk", 1, 1));
    // json_array keeps null, number and text apart, so a 0 in one row and a null or '0' in the
    // other still differ. Joined text would hide that. A column added to the table has to be added
    // here to be compared.
    const std::string kolonlar =
        "matrah_kurus, kdv_kurus, toplam_kurus, tarih, satici, tevkifat_kurus, diger_vergi_kodu, diger_vergi_kurus, "
        "stopaj_kurus, evrak_no, vergi_no, yon, karsi_hesap, karsi_kural";
    const auto tutar_satiri = [&](const char* id) {
        return metinler(fmt::format("select json_array({}) from belge_tutar where belge_id = '{}'", kolonlar, id));
    };
    EXPECT_EQ(tutar_satiri("tek"), tutar_satiri("ayri"));
    const auto kalem_satiri = [&](const char* id) {
        return metinler(fmt::format(
            "select json_array(kalem, hesap, kaynak, net_kurus, kdv_kurus) from belge_kalem where belge_id = '{}'", id));
    };
    EXPECT_EQ(kalem_satiri("tek"), kalem_satiri("ayri"));
    EXPECT_EQ(kalem_satiri("tek").size(), 1u);

    belge("turlu", "turlu.xml", "e-Fatura", "Yüklendi", "", "2024-01-01T00:00:00+00:00");
    ASSERT_TRUE(db::fatura_yonu_yaz(b(), "turlu", "alis"));
    // SQLite keeps a text such as 'x' as text even under an integer column, so both ways of
    // reading meet values of an unexpected type and have to fall back in the same way.
    sql("update belge_tutar set matrah_kurus = 'x', karsi_hesap = 5, evrak_no = 7, tevkifat_kurus = 'y', "
        "stopaj_kurus = 'z' where belge_id = 'turlu'");
    // Three states are compared: a full row, a row with values of other types, and no row at all.
    for (const char* id : {"ayri", "turlu", "yok"}) {
        SCOPED_TRACE(id);
        const auto h = db::belge_basligi_oku(b(), id);
        EXPECT_EQ(h.tutar, db::belge_tutari_oku(b(), id));
        EXPECT_EQ(h.karsi_hesap, db::karsi_hesap_oku(b(), id));
        EXPECT_EQ(h.karsi_kural, db::karsi_kurali_oku(b(), id));
        EXPECT_EQ(std::make_pair(h.evrak_no, h.vergi_no), db::evrak_vergi_no_oku(b(), id));
        EXPECT_EQ(h.tevkifat, db::tevkifat_oku(b(), id));
        EXPECT_EQ(h.diger, db::diger_vergi_oku(b(), id));
    }
    // The loop only shows that both ways agree, which they would also do if both gave nothing.
    // This checks one field against the value that was written.
    EXPECT_EQ(db::belge_basligi_oku(b(), "ayri").diger, diger);
}

TEST_F(BelgeKayit, KalemlerSatirlarBulgularHareketler) {
    // Once punctuation is dropped this name has nothing left, so the write succeeds without adding
    // a row.
    ASSERT_TRUE(db::belge_kalemi_yaz(b(), "d", " -- ... ", "770", "sozluk"));
    EXPECT_TRUE(db::belge_kalemleri_oku(b(), "d").empty());

    // Items are keyed by a folded name: lower case, Turkish letters made plain, punctuation read
    // as blanks. "Çay (500 gr)", "ÇAY 500 GR" and "cay, 500 gr" all become "cay 500 gr", while
    // "500gr" without the blank gives a different key.
    ASSERT_TRUE(db::belge_kalemi_yaz(b(), "d", "Çay (500 gr)", "770", "sozluk"));
    ASSERT_TRUE(db::kalem_tutari_yaz(b(), "d", "ÇAY 500 GR", 1000, 200));
    ASSERT_TRUE(db::belge_kalemi_yaz(b(), "d", "çay 500gr", "999", "kutuphane"));  // another key
    // Writing a known item again replaces its account and source, 770/sozluk by 15001/elle, and
    // keeps the amounts 1000 and 200 set in between.
    ASSERT_TRUE(db::belge_kalemi_yaz(b(), "d", "cay, 500 gr", "15001", "elle"));
    // An amount for an item without a row is accepted but adds no item, so the item has to be
    // written before its amount.
    ASSERT_TRUE(db::kalem_tutari_yaz(b(), "d", "yok", 5, 5));
    EXPECT_EQ(db::belge_kalemleri_oku(b(), "d"), (std::vector<db::BelgeKalemi>{
                                                     {"cay 500 gr", "15001", 1000, 200, "elle"},
                                                     {"cay 500gr", "999", 0, 0, "kutuphane"},
                                                 }));
    EXPECT_EQ(db::belge_kalem_hesaplari(b(), "d"),
              (std::vector<std::pair<std::string, std::string>>{{"cay 500 gr", "15001"}, {"cay 500gr", "999"}}));
    ASSERT_TRUE(db::belge_kalemlerini_sil(b(), "d"));
    EXPECT_TRUE(db::belge_kalemleri_oku(b(), "d").empty());

    const std::vector<db::PlanliSatir> satirlar = {{"770", "gider", 1000, 0, "K-001"}, {"320", "satıcı", 0, 1000, ""}};
    ASSERT_TRUE(db::belge_satirlarini_yaz(b(), "d", satirlar));
    // Each call replaces the document's whole set of lines. After two lines and then one, only 320
    // is left, numbered from 0 again, and an empty list clears the set.
    ASSERT_TRUE(db::belge_satirlarini_yaz(b(), "d", {satirlar[1]}));
    EXPECT_EQ(metinler("select sira || '|' || hesap || '|' || borc_kurus || '|' || alacak_kurus || '|' || aciklama || "
                       "'|' || kural || '|' || doviz_kodu from belge_satir"),
              std::vector<std::string>{"0|320|0|1000|satıcı||0"});
    ASSERT_TRUE(db::belge_satirlarini_yaz(b(), "d", {}));
    EXPECT_EQ(sayi("select count(*) from belge_satir"), 0);

    using belge_isle::Onem;
    // The group argument decides what is stored as the kind: this finding is given with "?" and
    // read back as "satis", and those given with "" come back as "okc".
    ASSERT_TRUE(db::bulgulari_yaz(b(), "d", "satis", {{"?", "K-080", Onem::Yuksek, true, "elle seçin"}}));
    ASSERT_TRUE(db::bulgulari_yaz(b(), "d", "okc",
                                  {{"", "K-1", Onem::Bilgi, false, "a"}, {"", "", Onem::Uyari, false, "b"}}));
    // A write replaces the findings of one document and one group. Both earlier okc findings go,
    // the satis one stays.
    ASSERT_TRUE(db::bulgulari_yaz(b(), "d", "okc", {{"", "K-2", Onem::Uyari, true, "c"}}));
    EXPECT_EQ(db::bulgulari_oku(b(), "d"), (std::vector<db::BaglamaBulgusu>{
                                               {"okc", "K-2", Onem::Uyari, true, "c"},
                                               {"satis", "K-080", Onem::Yuksek, true, "elle seçin"},
                                           }));
    EXPECT_EQ(metinler("select onem from baglama_bulgu order by tur"), (std::vector<std::string>{"uyari", "yuksek"}));
    // A severity the code does not know is read as Bilgi instead of failing the whole read.
    sql("update baglama_bulgu set onem = 'bilinmez' where tur = 'okc'");
    EXPECT_EQ(db::bulgulari_oku(b(), "d").front().onem, Onem::Bilgi);

    // The rows go in out of order and with odd values. sira sets the order on reading, a giris of
    // 5 counts as true, and the row whose kurus is text is left out instead of being read as 0.
    sql("insert into ekstre_hareket (belge_id, sira, tarih, aciklama, kurus, giris) values "
        "('d', 1, '2024-01-02', 'EFT', 500, 0), ('d', 0, '2024-01-01', 'havale', 700, 5), "
        "('d', 2, '2024-01-03', 'bozuk', 'x', 1)");
    EXPECT_EQ(db::ekstre_hareketleri_oku(b(), "d"), (std::vector<db::KayitliHareket>{
                                                        {0, "2024-01-01", "havale", 700, true},
                                                        {1, "2024-01-02", "EFT", 500, false},
                                                    }));

    // Only a text made of nothing but blanks and dashes, or an empty one, gets the fixed wording.
    // Anything else passes unchanged, so " 7 " keeps its blanks and "-a-" its dashes.
    for (auto [girdi, beklenen] : {std::pair{" - -- ", "banka hareketi aciklamasiz"}, std::pair{"", "banka hareketi aciklamasiz"},
                                   std::pair{"-a-", "-a-"}, std::pair{" 7 ", " 7 "}})
        EXPECT_EQ(db::hareket_aciklamasi(girdi), beklenen) << girdi;
}

// What readings stored goes, the export mark stays; keys go by their prefix, the document's own only.
TEST_F(BelgeKayit, OkumaKayitlariSilinir) {
    for (const char* id : {"d", "e"}) {
        ASSERT_TRUE(db::belge_tutari_yaz(b(), id, 1000, 180, 1180, "2026-03-14", "Z raporu 0012"));
        ASSERT_TRUE(db::karsi_hesap_yaz(b(), id, "100", "OK-059"));
        ASSERT_TRUE(db::belge_kalemi_yaz(b(), id, "ekmek", "770", "sozluk"));
        ASSERT_TRUE(db::belge_satirlarini_yaz(b(), id, {{"100", "Z", 1180, 0, "K-1"}, {"600", "Z", 0, 1180, ""}}));
    }
    // Only "e" carries the export mark, so the same deletion has to treat the two amounts rows
    // differently.
    sql("update belge_tutar set yazim_tarihi = '2026-03-15T10:00:00Z' where belge_id = 'e'");
    for (const char* id : {"d", "e"}) {
        ASSERT_TRUE(db::belge_fis_kayitlarini_sil(b(), id));
        EXPECT_EQ(sayi(fmt::format("select count(*) from belge_satir where belge_id = '{}'", id)), 0) << id;
        EXPECT_TRUE(db::belge_kalemleri_oku(b(), id).empty()) << id;
        EXPECT_EQ(db::karsi_hesap_oku(b(), id), "320") << id;
    }
    // The row of "d" is gone altogether, while that of "e" remains for the sake of its mark, with
    // its total back at 0 and its rule emptied.
    EXPECT_EQ(metinler("select belge_id || '|' || toplam_kurus || '|' || karsi_kural || '|' || yazim_tarihi from "
                       "belge_tutar"),
              std::vector<std::string>{"e|0||2026-03-15T10:00:00Z"});

    for (const auto& [anahtar, id] : {std::pair{"Z:F1|12|2026-03-14", "d"}, std::pair{"P:PA1|2026-03-14|100", "d"},
                                      std::pair{"Z:F1|13|2026-03-14", "e"}})
        ASSERT_TRUE(db::belge_anahtari_kaydet(b(), anahtar, id, db::AnahtarKapsami::Firma));
    // Of the three keys only the first fits both conditions: the second has another prefix, the
    // third belongs to "e".
    ASSERT_TRUE(db::belge_anahtarlarini_sil(b(), "d", "Z:"));
    EXPECT_EQ(metinler("select anahtar || '=' || belge_id from belge_anahtar order by anahtar"),
              (std::vector<std::string>{"P:PA1|2026-03-14|100=d", "Z:F1|13|2026-03-14=e"}));
}

TEST_F(BelgeKayit, KontrolGerekliBelgelerEslesinceHazirOlur) {
    const std::string z = "2024-01-01T00:00:00+00:00";
    belge("bos", "1.xml", "e-Fatura", "Kontrol gerekli", "", z, "hesap planı boş ya da eşleşme yok");
    belge("eslesen", "2.xml", "e-Fatura", "Kontrol gerekli", "", z, "F1 · hesap planı boş ya da eşleşme yok");
    belge("baska", "3.xml", "e-Fatura", "Kontrol gerekli", "", z, "kalemlerde EŞLEŞME YOK gibi: eşleşme yok");
    belge("ilgisiz", "4.xml", "e-Fatura", "Kontrol gerekli", "", z, "dövizli belge");
    belge("hazir", "5.xml", "e-Fatura", "Hazır", "", z, "eşleşme yok");
    // The count of the first reading is told again: lines whose item is still on "999" are not matched.
    belge("kismi", "6.xml", "e-Fatura", "Kontrol gerekli", "", z,
          "F2 · 1.234,00 · 0/3 kalem eşleşti · hesap planı boş ya da eşleşme yok");
    belge("tam", "7.xml", "e-Fatura", "Kontrol gerekli", "", z, "F3 · 10/12 · 0/2 kalem eşleşti · hesap planı boş ya da eşleşme yok");
    // Account '999' stands for an item that is not matched yet. "bos" has only such an item,
    // "eslesen" has one of two, "kismi" one of three, and "tam" has none left.
    sql("insert into belge_kalem (belge_id, kalem, hesap) values ('bos', 'a', '999'), ('eslesen', 'a', '999'), "
        "('eslesen', 'b', '770'), ('baska', 'a', '153'), ('ilgisiz', 'a', '770'), ('hazir', 'a', '770'), "
        "('kismi', 'a', '770'), ('kismi', 'b', '999'), ('kismi', 'c', '770'), ('tam', 'a', '770'), ('tam', 'b', '760')");

    const auto n = db::eslesen_belgeleri_hazirla(b());
    ASSERT_TRUE(n) << n.hata();
    // The four are "eslesen", "baska", "kismi" and "tam". One matched item is enough, as "eslesen"
    // and "kismi" still have one on 999. "ilgisiz" has a matched item but its summary names
    // another reason for waiting, and "hazir" was ready before.
    EXPECT_EQ(*n, 4);
    // In "kismi" two of three items are off 999, so 0/3 becomes 2/3. In "tam" the 10/12 stays, as
    // only the fraction in front of "kalem eşleşti" is the count. The long waiting phrase gives
    // way to "kalemler eşleşti"; "baska" ends in a shorter one and keeps its text.
    EXPECT_EQ(metinler("select id || '|' || durum || '|' || ozet from belge order by dosya_adi"),
              (std::vector<std::string>{
                  "bos|Kontrol gerekli|hesap planı boş ya da eşleşme yok",
                  "eslesen|Hazır|F1 · kalemler eşleşti",
                  "baska|Hazır|kalemlerde EŞLEŞME YOK gibi: eşleşme yok",
                  "ilgisiz|Kontrol gerekli|dövizli belge",
                  "hazir|Hazır|eşleşme yok",
                  "kismi|Hazır|F2 · 1.234,00 · 2/3 kalem eşleşti · kalemler eşleşti",
                  "tam|Hazır|F3 · 10/12 · 2/2 kalem eşleşti · kalemler eşleşti",
              }));
    // The condition on eski keeps to real changes of status, so "hazir", which was inserted as
    // ready, does not appear. The entries name sistem/isle as the one who made the change.
    EXPECT_EQ(metinler("select belge_id || ':' || kim || '/' || islem from durum_gecmisi where yeni = 'Hazır' and eski <> '' order by belge_id"),
              (std::vector<std::string>{"baska:sistem/isle", "eslesen:sistem/isle", "kismi:sistem/isle",
                                        "tam:sistem/isle"}));
}

// The plan of the select that finds the documents a teaching may make "Hazır", taken from the
// statement the function runs: each candidate's items are read by the primary key of
// belge_kalem, never by the account index, which would walk every pending item of the store for
// each candidate.
TEST_F(BelgeKayit, EslesenBelgeSecimininPlani) {
    std::vector<std::string> secimler;
    // SQLite calls back as each statement starts to run. The callback is a C function pointer, so
    // the lambda can capture nothing and the vector travels through the context argument, which
    // arrives as c.
    sqlite3_trace_v2(
        b().ham(), SQLITE_TRACE_STMT,
        [](unsigned, void* c, void* p, void*) -> int {
            const char* metin = sqlite3_sql(static_cast<sqlite3_stmt*>(p));
            // sqlite3_sql gives the text as it was prepared, with its ? marks, so it can be
            // prepared again below. The match is on lower-case "select" at the very start; a
            // statement written otherwise would not be collected.
            if (metin && std::string_view(metin).starts_with("select"))
                static_cast<std::vector<std::string>*>(c)->push_back(metin);
            return 0;
        },
        &secimler);
    const auto n = db::eslesen_belgeleri_hazirla(b());
    // Tracing ends before the next statement: the callback holds a pointer to a local vector and
    // would also collect the test's own queries.
    sqlite3_trace_v2(b().ham(), 0, nullptr, nullptr);
    ASSERT_TRUE(n) << n.hata();
    // The candidates' select: the one counting each document's pending items.
    const auto secim = std::find_if(secimler.begin(), secimler.end(), [](const std::string& m) {
        return m.find("select count(*) from belge_kalem") != std::string::npos;
    });
    // Fails when no collected select has the counting subquery, for instance after its wording
    // changed; the text searched for above then has to follow.
    ASSERT_NE(secim, secimler.end());

    // Planning runs nothing, so the parameters can stay unbound and the table can be empty.
    auto k = b().hazirla("explain query plan " + *secim);
    ASSERT_TRUE(k) << k.hata();
    std::vector<std::string> plan;
    // Column 3 of explain query plan is the readable detail, such as "SEARCH ... USING INDEX ...".
    ASSERT_TRUE(k->satirlar([&] { plan.push_back(k->metin(3)); }));
    // No full scan anywhere; the documents by their status; every subquery on belge_kalem by the
    // document's key (the subqueries are listed in no fixed order).
    std::string metin;
    for (const auto& p : plan) metin += p + "\n";
    // In a plan SCAN means walking a whole table or index, SEARCH a lookup by key. A single SCAN
    // line would make the cost grow with the store.
    EXPECT_EQ(metin.find("SCAN"), std::string::npos) << metin;
    EXPECT_EQ(metin.find("belge_kalem_hesap"), std::string::npos) << metin;
    ASSERT_FALSE(plan.empty());
    // The documents must come first in the plan and be found by status. The index name and the
    // word COVERING are left open, so the index may be renamed or widened.
    EXPECT_TRUE(std::regex_match(plan[0], std::regex(R"(SEARCH belge USING (COVERING )?INDEX \w+ \(durum=\?\))")))
        << metin;
    // k is the alias of belge_kalem in the subqueries, and the autoindex is the one SQLite makes
    // for the table's own key. The next check counts every lookup on k, so equal numbers mean none
    // of them goes another way.
    const auto anahtarla = std::count(plan.begin(), plan.end(), "SEARCH k USING INDEX sqlite_autoindex_belge_kalem_1 (belge_id=?)");
    EXPECT_GE(anahtarla, 1) << metin;
    EXPECT_EQ(std::count_if(plan.begin(), plan.end(), [](const std::string& p) { return p.starts_with("SEARCH k "); }),
              anahtarla)
        << metin;
}

// The one-time check of old "Hazır" documents starts from the "999" rows and finds each
// document by its id: on a large store it never walks the ready documents.
TEST_F(BelgeKayit, EskiHazirDenetimininPlani) {
    std::vector<std::string> secimler;
    sqlite3_trace_v2(
        b().ham(), SQLITE_TRACE_STMT,
        [](unsigned, void* c, void* p, void*) -> int {
            const char* metin = sqlite3_sql(static_cast<sqlite3_stmt*>(p));
            if (metin && std::string_view(metin).find("from belge_kalem where hesap") != std::string_view::npos)
                static_cast<std::vector<std::string>*>(c)->push_back(metin);
            return 0;
        },
        &secimler);
    // The setting belongs to a check that is made once per store. Removing it lets the check run
    // here, so that there is a statement to trace.
    sql("delete from ayar where anahtar = '" + std::string(db::kHazirDenetimiAyari) + "'");
    const auto n = db::eski_hazirlari_denetle(b(), {});
    sqlite3_trace_v2(b().ham(), 0, nullptr, nullptr);
    ASSERT_TRUE(n) << n.hata();
    // Exactly one statement may match, or the plan below could be that of a different query.
    ASSERT_EQ(secimler.size(), 1u);

    auto k = b().hazirla("explain query plan " + secimler.front());
    ASSERT_TRUE(k) << k.hata();
    std::string metin;
    ASSERT_TRUE(k->satirlar([&] { metin += k->metin(3) + "\n"; }));
    // The two lookups together give the wanted path: rows by account first, then each one's
    // document by id. A plan with (durum=?) would start from the documents of a status instead.
    EXPECT_NE(metin.find("SEARCH belge_kalem USING INDEX belge_kalem_hesap (hesap=?)"), std::string::npos) << metin;
    EXPECT_NE(metin.find("SEARCH d USING INDEX sqlite_autoindex_belge_1 (id=?)"), std::string::npos) << metin;
    EXPECT_EQ(metin.find("SCAN d"), std::string::npos) << metin;
    EXPECT_EQ(metin.find("(durum=?)"), std::string::npos) << metin;
}

TEST_F(BelgeKayit, TedarikciGecmisiYenilenir) {
    const std::string z = "2024-01-01T00:00:00+00:00";
    for (const char* id : {"a", "b", "c", "d"}) belge(id, std::string(id) + ".xml", "e-Fatura", "Hazır", "ABC", z);
    sql("update belge set firma = '' where id = 'c'");
    sql("insert into belge_tutar (belge_id, vergi_no) values ('a', '111'), ('b', '111'), ('c', '111'), ('d', '')");
    // Items count when their source is sozluk, their account is a real cost account and their
    // document has a tax number. That leaves out k4 on 999, k5 on 320, k6 from kutuphane, k7 on
    // "1" and all of "d". "c" has no firm and forms a group under the empty one.
    sql("insert into belge_kalem (belge_id, kalem, hesap, kaynak) values "
        "('a', 'k1', '770', 'sozluk'), ('a', 'k2', '770', 'sozluk'), ('b', 'k1', '770', 'sozluk'), "
        "('a', 'k3', '15301', 'sozluk'), ('a', 'k4', '999', 'sozluk'), ('a', 'k5', '320', 'sozluk'), "
        "('a', 'k6', '760', 'kutuphane'), ('a', 'k7', '1', 'sozluk'), ('c', 'k1', '740', 'sozluk'), "
        "('d', 'k1', '770', 'sozluk')");
    // Two rows to tell apart: the first comes from another source and must stay as it is, the
    // second is a derived row with no document behind it and must go.
    sql("insert into tedarikci_gecmis (firma, vkn, hesap, adet, kaynak) values "
        "('ABC', '111', '770', 9, 'zirve'), ('X', '9', '770', 4, 'tolva')");
    ASSERT_TRUE(db::tedarikci_gecmisini_yenile(b()));
    ASSERT_TRUE(db::tedarikci_gecmisini_yenile(b()));  // again: same rows, no conflict
    // 770 has three item rows under ABC and 111, yet adet is 2, so item rows are not counted one
    // by one. The derived 770 row stands beside the other source's row for the same firm, tax
    // number and account.
    EXPECT_EQ(metinler("select firma || '|' || vkn || '|' || hesap || '|' || adet || '|' || kaynak "
                       "from tedarikci_gecmis order by kaynak, firma, hesap"),
              (std::vector<std::string>{"|111|740|1|tolva", "ABC|111|15301|1|tolva", "ABC|111|770|2|tolva",
                                        "ABC|111|770|9|zirve"}));
}

// After every teaching the history updated group by group is what a full rebuild gives,
// whatever intake, re-reading, tax-number or firm changes and deletions came since the last one.
TEST_F(BelgeKayit, TedarikciGecmisiGuncellemesiTamYenilemeyleAyni) {
    const std::string z = "2024-01-01T00:00:00+00:00";
    // Ordering by kaynak first puts the row of the other source last, which the back() check in
    // the loop depends on.
    auto gecmis = [&] {
        return metinler("select firma || '|' || vkn || '|' || hesap || '|' || adet || '|' || kaynak "
                        "from tedarikci_gecmis order by kaynak, firma, vkn, hesap");
    };
    // An ASSERT inside a lambda leaves only the lambda. The test goes on after a failure here, and
    // the comparisons of that step then fail as well.
    auto ogret = [&](const char* kalem, const char* hesap) {
        ASSERT_TRUE(db::kalem_ogret(b(), kalem, hesap));
        ASSERT_TRUE(db::ogretim_sonrasi_yenile(b()));
    };
    sql("insert into tedarikci_gecmis (firma, vkn, hesap, adet, kaynak) values ('ABC', '111', '770', 9, 'zirve')");
    // tolva_satiri is the number of derived rows expected after the step. Without it two histories
    // that are both empty would pass as equal.
    struct Adim { const char* ad; std::function<void()> yap; std::size_t tolva_satiri; };
    const Adim adimlar[] = {
        {"ilk alım ve öğretme", [&] {
             for (const char* id : {"a", "b", "c", "d"}) belge(id, std::string(id) + ".xml", "e-Fatura", "Hazır", "ABC", z);
             sql("update belge set firma = '' where id = 'c'");
             sql("insert into belge_tutar (belge_id, vergi_no) values ('a', '111'), ('b', '111'), ('c', '111'), ('d', '')");
             sql("insert into belge_kalem (belge_id, kalem, hesap, kaynak) values "
                 "('a', 'k1', '770', 'sozluk'), ('a', 'k4', '999', 'sozluk'), ('a', 'k5', '320', 'sozluk'), "
                 "('a', 'k6', '760', 'kutuphane'), ('b', 'k1', '770', 'sozluk'), ('b', 'k4', '999', 'sozluk'), "
                 "('c', 'k4', '999', 'sozluk'), ('d', 'k4', '999', 'sozluk')");
             // k4 moves from 999 to 770 in all four documents. "d" has no tax number, so two
             // groups result: ABC with 111, and the empty firm with 111.
             ogret("k4", "770");
         }, 2},
        {"yeni belgeler, yeniden okuma, VKN ve firma değişimi", [&] {
             belge("e", "e.xml", "e-Fatura", "Hazır", "ABC", z);
             sql("insert into belge_kalem (belge_id, kalem, hesap, kaynak) values ('e', 'k1', '15301', 'sozluk'), "
                 "('e', 'k8', '999', 'sozluk')");
             sql("insert into belge_tutar (belge_id, vergi_no) values ('e', '222')");
             sql("delete from belge_kalem where belge_id = 'b'");
             sql("insert into belge_kalem (belge_id, kalem, hesap, kaynak) values ('b', 'k2', '740', 'sozluk'), "
                 "('b', 'k8', '999', 'sozluk')");
             sql("update belge_tutar set vergi_no = '333' where belge_id = 'a'");
             sql("update belge set firma = 'XYZ' where id = 'c'");
             sql("update belge_tutar set vergi_no = '111' where belge_id = 'd'");
             // Seven groups now: "a" gives 333/770, "b" 111/740 and 111/760, "d" 111/770, "e"
             // 222/15301 and 222/760, all under ABC, and "c" gives 111/770 under XYZ. The moved
             // "a" and "c" must also vanish from their old groups.
             ogret("k8", "760");
         }, 7},
        {"silmeler ve hesabı değişen kalem", [&] {
             sql("delete from belge where id = 'c'");
             sql("delete from belge_tutar where belge_id = 'c'");
             sql("delete from belge_kalem where belge_id = 'c'");
             sql("delete from belge_tutar where belge_id = 'e'");
             sql("update belge_kalem set hesap = '999' where belge_id = 'd' and kalem = 'k4'");
             sql("update belge_kalem set kaynak = 'elle' where belge_id = 'b' and kalem = 'k2'");
             // Three groups are left: 333/770 from "a", 111/760 from "b" and 111/150 from "d". "c"
             // is deleted, "e" has lost its tax number and k2 is no longer from sozluk. The k4 of
             // "a" stays on 770, as a teaching does not move an item that already has an account;
             // otherwise there would be a fourth group.
             ogret("k4", "150");
         }, 3},
        {"kalem ekleme ve silme, sayılmayan hesaba öğretme", [&] {
             sql("insert into belge_kalem (belge_id, kalem, hesap, kaynak) values ('b', 'k9', '999', 'sozluk')");
             sql("delete from belge_kalem where belge_id = 'b' and kalem = 'k8'");
             sql("insert into belge_kalem (belge_id, kalem, hesap, kaynak) values ('a', 'k3', '740', 'sozluk')");
             belge("f", "f.xml", "e-Fatura", "Hazır", "ABC", z);
             sql("insert into belge_kalem (belge_id, kalem, hesap, kaynak) values ('f', 'k1', '770', 'sozluk')");
             sql("insert into belge_tutar (belge_id, vergi_no) values ('f', '444')");
             // 320 is not counted, so teaching k9 adds no group for "b", whose last counted item,
             // k8, was deleted. The four are 333/740 and 333/770 from "a", 111/150 from "d" and
             // 444/770 from "f".
             ogret("k9", "320");
         }, 4},
    };
    for (const auto& a : adimlar) {
        a.yap();
        const auto guncel = gecmis();
        {
            // The full rebuild runs in a transaction that is never committed. Leaving the block
            // undoes it, so the rebuild cannot repair a wrong update before the next step.
            auto islem = db::Islem::baslat(b());
            ASSERT_TRUE(islem);
            ASSERT_TRUE(db::tedarikci_gecmisini_yenile(b()));
            EXPECT_EQ(guncel, gecmis()) << a.ad;
        }  // rolled back: the next step starts from the updated rows
        EXPECT_EQ(guncel, gecmis()) << a.ad;
        EXPECT_EQ(guncel.size(), a.tolva_satiri + 1) << a.ad;  // + the other source's row, untouched
        EXPECT_EQ(guncel.back(), "ABC|111|770|9|zirve") << a.ad;
        // The marks of the groups to update have to be used up by the pass. One left behind would
        // mean that the pass passed over a changed group.
        EXPECT_EQ(sayi("select count(*) from gecmis_kirli"), 0) << a.ad;
    }
}

// The passes after a teaching look only at the rows that can change (the marked history groups,
// the statement documents in a status they derive again); after any sequence of teachings and
// the writes between them, the store is what the same teaching followed by passes over every
// row gives. Among them a document whose voucher could not be built at one teaching and can at
// the next, and statements whose findings, movements or status change in between.
TEST_F(BelgeKayit, OgretimSonrasiSecilenGecislerTamGecislerleAyni) {
    const std::string z = "2024-01-01T00:00:00+00:00";
    // The same check goes to both routes; with different ones they would judge the same document
    // by different rules.
    const db::HazirEngeli engel = ajan::hazir_engeli;
    // The snapshot also holds the status history by id, so the two routes must agree on which
    // changes were recorded and in which order, and not only on the final state.
    auto durum = [&] {
        auto satirlar = metinler("select id || '|' || durum || '|' || ozet from belge order by id");
        for (auto& s : metinler("select belge_id || '|' || eski || '>' || yeni from durum_gecmisi order by id"))
            satirlar.push_back(s);
        for (auto& s : metinler("select firma || '|' || vkn || '|' || hesap || '|' || adet || '|' || kaynak "
                                "from tedarikci_gecmis order by kaynak, firma, vkn, hesap"))
            satirlar.push_back(s);
        return satirlar;
    };
    // The statement pass over every document row, in id order.
    auto tum_ekstreler = [&] {
        for (const auto& id : metinler("select id from belge order by id")) {
            // The tab separates the two values and the split is made at the first one, so tabs in
            // the summary do no harm.
            const auto satir = metinler("select durum || char(9) || ozet from belge where id = '" + id + "'").at(0);
            const auto durum_metni = satir.substr(0, satir.find('\t'));
            const auto ozet = satir.substr(satir.find('\t') + 1);
            // Documents without movements are not statements for this pass. The next line leaves
            // out every status but the three that are derived again, so an approved statement
            // keeps its own.
            if (sayi("select count(*) from ekstre_hareket where belge_id = '" + id + "'") == 0) continue;
            if (durum_metni != "Okundu" && durum_metni != "Hazır" && durum_metni != "Kontrol gerekli") continue;
            const auto yeni = db::ekstre_durumunu_hesapla(b(), id);
            // A row that is already right is not written, so the pass touches only what differs.
            if (yeni.durum == durum_metni && yeni.ozet == ozet) continue;
            auto k = b().hazirla("update belge set durum = ?2, ozet = ?3 where id = ?1");
            ASSERT_TRUE(k);
            k->bagla(1, id).bagla(2, yeni.durum).bagla(3, yeni.ozet);
            ASSERT_TRUE(k->calistir());
        }
    };
    // Net 1000 and tax 200 are fixed here, so toplam decides whether the sums agree: 1200 does,
    // 1100 does not.
    auto fatura = [&](const std::string& id, const std::string& durum_metni, const std::string& ozet, db::Kurus toplam,
                      const std::string& vkn) {
        belge(id, id + ".xml", "e-Fatura", durum_metni, "ABC", z, ozet);
        ASSERT_TRUE(db::belge_tutari_yaz(b(), id, 1000, 200, toplam, "2024-01-05", "Satıcı"));
        ASSERT_TRUE(db::evrak_vergi_no_yaz(b(), id, "E" + id, vkn));
    };
    // The tax is a fifth of the net: 1000 gives 200, which fits the header that fatura writes.
    auto kalem = [&](const std::string& id, const char* metin, const char* hesap, db::Kurus net) {
        ASSERT_TRUE(db::belge_kalemi_yaz(b(), id, metin, hesap, "sozluk"));
        ASSERT_TRUE(db::kalem_tutari_yaz(b(), id, metin, net, net / 5));
    };
    // With an empty status no document row is written, which leaves movements that belong to no
    // document.
    auto ekstre = [&](const std::string& id, const std::string& durum_metni, std::vector<const char*> aciklamalar) {
        if (!durum_metni.empty()) belge(id, id + ".csv", "Ekstre", durum_metni, "ABC", z);
        std::vector<db::KayitliHareket> hareketler;
        for (const char* a : aciklamalar) hareketler.push_back({0, "2024-02-01", a, 5000, false});
        ASSERT_TRUE(db::hareketleri_kaydet(b(), id, hareketler));
    };
    auto bulgu = [&](const std::string& id, const char* tur, bool engeller) {
        ASSERT_TRUE(db::bulgulari_yaz(b(), id, tur, {{tur, "K-1", belge_isle::Onem::Uyari, engeller, "bak"}}));
    };
    const std::string bekliyor = "hesap planı boş ya da eşleşme yok";

    struct Adim {
        const char* ad;
        std::function<void()> yap;
        const char* kalem;
        const char* hesap;
        // Written out by hand for every step, so that an error shared by both routes is still
        // caught.
        std::vector<std::string> durumlar;  // id|status of every document afterwards
    };
    const Adim adimlar[] = {
        {"ilk öğretme",
         [&] {
             fatura("f-a", "Kontrol gerekli", "F1 · " + bekliyor, 1200, "111");
             // This item is taught in the first step and the invoice's sums agree, so "f-a" turns
             // ready at once.
             kalem("f-a", "Kırtasiye", "999", 1000);
             kalem("f-a", "Toner", "770", 0);
             fatura("f-x", "Kontrol gerekli", bekliyor, 1100, "111");  // totals disagree: no voucher yet
             kalem("f-x", "Kırtasiye", "999", 1000);
             // "f-c" waits for a reason other than a missing match, so it stays at "Kontrol
             // gerekli" in all four steps although its item gets an account.
             fatura("f-c", "Kontrol gerekli", "dövizli belge", 1200, "222");
             kalem("f-c", "Kırtasiye", "999", 1000);
             fatura("f-d", "Hazır", "eşleşme yok", 1200, "222");
             fatura("f-y", "Hazır", "", 1200, "111");
             sql("update belge set firma = 'XYZ' where id = 'f-y'");  // same tax number, another firm
             kalem("f-y", "Toner", "770", 1000);
             ekstre("s-1", "Kontrol gerekli", {"EFT A", "EFT A", "Havale B"});
             kalem("s-1", "EFT A", "999", 0);
             kalem("s-1", "Havale B", "770", 0);
             ekstre("s-2", "Onaylandı", {"EFT A"});
             ekstre("s-3", "Okundu", {"Havale B"});
             kalem("s-3", "Havale B", "770", 0);
             bulgu("s-3", "okc", true);
             ekstre("s-4", "Hazır", {"Havale B"});
             kalem("s-4", "Havale B", "770", 0);
             // This finding does not block by its own flag, yet "s-4" goes from "Hazır" to
             // "Kontrol gerekli": the group it belongs to is enough.
             bulgu("s-4", db::kDovizBulguGrubu.data(), false);
             ekstre("yok", "", {"EFT A"});  // movements of no document
         },
         "Kırtasiye", "770",
         {"f-a|Hazır", "f-c|Kontrol gerekli", "f-d|Hazır", "f-x|Kontrol gerekli", "f-y|Hazır", "s-1|Kontrol gerekli",
          "s-2|Onaylandı", "s-3|Kontrol gerekli", "s-4|Kontrol gerekli"}},
        {"engeli kalkan belge, kalkan bulgu, yeni ekstre; ilgisiz öğretme",
         [&] {
             // The total now agrees with 1000 + 200. Kırtasiye has been on 770 since the first
             // step, so teaching Zımba is the occasion on which "f-x" is looked at again and turns
             // ready.
             ASSERT_TRUE(db::belge_tutari_yaz(b(), "f-x", 1000, 200, 1200, "2024-01-05", "Satıcı"));
             ASSERT_TRUE(db::evrak_vergi_no_yaz(b(), "f-x", "Ef-x", "111"));
             // An empty list removes the blocking finding. "s-3" then turns ready at a teaching
             // that has nothing to do with its own item.
             ASSERT_TRUE(db::bulgulari_yaz(b(), "s-3", "okc", {}));
             ekstre("s-0", "Kontrol gerekli", {"EFT A"});
             kalem("s-0", "EFT A", "999", 0);
             kalem("f-x", "Zımba", "999", 0);
         },
         "Zımba", "770",
         {"f-a|Hazır", "f-c|Kontrol gerekli", "f-d|Hazır", "f-x|Hazır", "f-y|Hazır", "s-0|Kontrol gerekli", "s-1|Kontrol gerekli",
          "s-2|Onaylandı", "s-3|Hazır", "s-4|Kontrol gerekli"}},
        {"ekstre kalemi öğretilir; hareketleri silinen ekstre, elle değişen durum, yeni fatura",
         [&] {
             // Without movements "s-4" is no longer derived again and keeps the status it had,
             // "Kontrol gerekli".
             ASSERT_TRUE(db::hareketleri_kaydet(b(), "s-4", {}));
             // A status set by hand to "Okundu" is among those derived again, so "s-3" goes back
             // to "Hazır" at the next pass.
             sql("update belge set durum = 'Okundu', ozet = 'elle' where id = 's-3'");
             // The new invoice shares its item text with the statements. The teaching matches all
             // of them, but 1100 against 1200 holds this one back.
             fatura("f-e", "Kontrol gerekli", bekliyor, 1100, "333");
             kalem("f-e", "EFT A", "999", 1000);
         },
         "EFT A", "120",
         {"f-a|Hazır", "f-c|Kontrol gerekli", "f-d|Hazır", "f-e|Kontrol gerekli", "f-x|Hazır", "f-y|Hazır", "s-0|Hazır",
          "s-1|Hazır", "s-2|Onaylandı", "s-3|Hazır", "s-4|Kontrol gerekli"}},
        {"bulgu eklenir, firma ve VKN değişir; bekleyeni olmayan öğretme",
         [&] {
             // A new blocking finding has to take "s-0" back from "Hazır", so the pass works in
             // both directions.
             bulgu("s-0", "okc", true);
             // The change of firm here and of tax number on the next line move documents between
             // history groups without touching an item.
             sql("update belge set firma = 'XYZ' where id = 'f-a'");
             ASSERT_TRUE(db::evrak_vergi_no_yaz(b(), "f-d", "Ef-d", "111"));
             // "f-e" has had its account since the last step and was waiting only for its sums. It
             // turns ready although this teaching finds no item on 999.
             ASSERT_TRUE(db::belge_tutari_yaz(b(), "f-e", 1000, 200, 1200, "2024-01-05", "Satıcı"));
         },
         "Havale B", "153",
         {"f-a|Hazır", "f-c|Kontrol gerekli", "f-d|Hazır", "f-e|Hazır", "f-x|Hazır", "f-y|Hazır", "s-0|Kontrol gerekli",
          "s-1|Hazır", "s-2|Onaylandı", "s-3|Hazır", "s-4|Kontrol gerekli"}},
    };
    for (const auto& a : adimlar) {
        a.yap();
        std::vector<std::string> tam;
        {
            // The complete route runs first and is undone, leaving its snapshot in tam, a copy of
            // plain strings. The narrow route then starts from the very same rows.
            auto islem = db::Islem::baslat(b());
            ASSERT_TRUE(islem);
            ASSERT_TRUE(db::kalem_ogret(b(), a.kalem, a.hesap));
            ASSERT_TRUE(db::tedarikci_gecmisini_yenile(b()));
            ASSERT_TRUE(db::eslesen_belgeleri_hazirla(b(), engel));  // its own selection reads the status index
            tum_ekstreler();
            tam = durum();
        }  // rolled back
        ASSERT_TRUE(db::kalem_ogret(b(), a.kalem, a.hesap));
        ASSERT_TRUE(db::ogretim_sonrasi_yenile(b(), engel));
        EXPECT_EQ(durum(), tam) << a.ad;
        EXPECT_EQ(metinler("select id || '|' || durum from belge order by id"), a.durumlar) << a.ad;
    }
}

// The documents of one status come through the status index in the order of the whole list:
// oldest first, then by id.
TEST_F(BelgeKayit, DurumdakiBelgelerTumListeninSuzulmusu) {
    // "c" goes in before "a" with the same time, so the order of insertion and the order by id
    // differ, and only the latter gives the expected result.
    belge("c", "c.xml", "e-Fatura", "Yüklendi", "", "2024-01-02T00:00:00Z");
    belge("b", "b.xml", "e-Fatura", "Hazır", "ABC", "2024-01-01T00:00:00Z");
    belge("a", "a.xml", "e-Fatura", "Yüklendi", "ABC", "2024-01-02T00:00:00Z");
    belge("d", "d.xml", "e-Fatura", "Yüklendi", "", "2024-01-01T00:00:00Z");
    belge("e", "e.xml", "e-Fatura", "Kontrol gerekli", "", "2023-12-31T00:00:00Z");
    // Status is compared with case: "yüklendi" is another value, and being the oldest row it would
    // stand first if it slipped in.
    belge("f", "f.xml", "e-Fatura", "yüklendi", "", "2023-12-31T00:00:00Z");
    const auto tumu = db::belgeleri_sirala(b(), std::nullopt);
    ASSERT_TRUE(tumu) << tumu.hata();
    // No document has the last status; the answer must then be an empty list and not a failure.
    for (const char* durum : {"Yüklendi", "Hazır", "Mükerrer"}) {
        std::vector<db::YenidenOkunacak> beklenen;
        for (const auto& s : *tumu)
            if (s.durum == durum) beklenen.push_back(s);
        const auto r = db::durumdaki_belgeler(b(), durum);
        ASSERT_TRUE(r) << r.hata();
        EXPECT_EQ(*r, beklenen) << durum;
    }
    const auto yuklenen = db::durumdaki_belgeler(b(), "Yüklendi");
    ASSERT_TRUE(yuklenen);
    std::vector<std::string> idler;
    for (const auto& s : *yuklenen) idler.push_back(s.id + "|" + s.dosya);
    EXPECT_EQ(idler, (std::vector<std::string>{"d|/x/d.xml", "a|/x/a.xml", "c|/x/c.xml"}));
}

TEST_F(BelgeKayit, BelgeListesi) {
    // The creation times rise from "a" to "e", so the default order, newest first, reads "edcba".
    // The names mix capitals, an underscore and similar letters for the search and sorting cases
    // below.
    belge("a", "FATURA.PDF", "PDF", "Hazır", "ABC", "2024-01-01T00:00:01+00:00");
    belge("b", "e-fatura.xml", "e-Fatura", "Kontrol gerekli", "", "2024-01-01T00:00:02+00:00");
    belge("c", "axb.pdf", "PDF", "Hazır", "", "2024-01-01T00:00:03+00:00");
    belge("d", "makbuz.jpg", "Görsel", "Okundu", "XYZ", "2024-01-01T00:00:04+00:00");
    belge("e", "a_b.xml", "e-Fatura", "Hazır", "ABC", "2024-01-01T00:00:05.5+00:00");

    using L = std::vector<std::string>;
    // beklenen joins the one-letter ids in the order of the list. toplam counts every matching row
    // and not those on the page: "sayfa" shows two and still reports 5.
    struct Durum {
        const char* ad;
        db::BelgeFiltresi filtre;
        const char* beklenen;
        std::int64_t toplam;
    };
    // Sort names are taken from a known set. An unknown one, even with SQL in it, falls back to
    // the creation time and keeps the direction, hence "abcde". With no name at all the direction
    // is ignored and the list stays newest first.
    auto sirali = [](const char* s, bool azalan) {
        db::BelgeFiltresi f;
        f.sirala = s;
        f.azalan = azalan;
        return f;
    };
    // Text filters are adjusted before use: " Fat " is trimmed and finds both fatura names
    // whatever their case, and "abc" matches the firm ABC. "(firmasız)" stands for documents
    // without a firm and may be combined with firm names.
    auto f = [](auto ayarla) {
        db::BelgeFiltresi f;
        ayarla(f);
        return f;
    };
    // Sorting goes by bytes, capitals first: FATURA.PDF stands before a_b.xml, and "PDF" before
    // "e-Fatura". Equal values stay newest first in both directions. Traced for
    // "firma_azalan_sayfa": the full order is d, e, a, c, b, and two rows from offset 2 are "ac".
    const Durum durumlar[] = {
        {"suzgecsiz", {}, "edcba", 5},
        {"sayfa", f([](auto& f) { f.limit = 2, f.ofset = 1; }), "dc", 5},
        {"durum", f([](auto& f) { f.durumlar = L{"Hazır", "Okundu"}; }), "edca", 4},
        {"tur", f([](auto& f) { f.turler = L{"PDF"}; }), "ca", 2},
        {"firmasiz", f([](auto& f) { f.firmalar = L{"(firmasız)"}; }), "cb", 2},
        {"firma", f([](auto& f) { f.firmalar = L{"abc"}; }), "ea", 2},
        {"firmalar", f([](auto& f) { f.firmalar = L{"(firmasız)", "abc"}; }), "ecba", 4},
        {"birlikte", f([](auto& f) { f.durumlar = L{"Hazır"}, f.firmalar = L{"ABC"}, f.turler = L{"PDF"}; }), "a", 1},
        {"arama", f([](auto& f) { f.arama = " Fat "; }), "ba", 2},
        {"joker", f([](auto& f) { f.arama = "a_b"; }), "edc", 3},  // makbuz has "akb"
        {"bos_arama", f([](auto& f) { f.arama = "  "; }), "edcba", 5},
        {"dosya_adi", sirali("dosya_adi", false), "aecbd", 5},
        {"tur_esitlik", sirali("tur", false), "dcaeb", 5},
        {"durum_azalan", sirali("durum", true), "dbeca", 5},
        {"firma_artan", sirali("firma", false), "cbead", 5},
        {"firma_azalan_sayfa", f([](auto& f) { f.sirala = "firma", f.azalan = true, f.limit = 2, f.ofset = 2; }), "ac", 5},
        {"ad_azalan_durumla",
         f([](auto& f) { f.sirala = "dosya_adi", f.azalan = true, f.durumlar = L{"Hazır"}, f.ofset = 1; }), "ea", 3},
        {"olusturma_artan", sirali("olusturma", false), "abcde", 5},
        {"bilinmeyen", sirali("ozet", false), "abcde", 5},
        {"zararli", sirali("olusturma; drop table belge", false), "abcde", 5},
        {"sirasiz_artan", f([](auto& f) { f.azalan = false; }), "edcba", 5},
    };
    for (const auto& d : durumlar) {
        const auto liste = db::belge_listele(b(), d.filtre);
        ASSERT_TRUE(liste) << d.ad << ": " << liste.hata();
        std::string idler;
        for (const auto& k : liste->kayitlar) idler += k.id;
        EXPECT_EQ(idler, d.beklenen) << d.ad;
        EXPECT_EQ(liste->toplam, d.toplam) << d.ad;
    }
    const auto tek = db::belge_listele(b(), f([](auto& f) { f.turler = L{"Görsel"}; }));
    ASSERT_TRUE(tek);
    EXPECT_EQ(tek->kayitlar, (std::vector<db::BelgeListeKaydi>{
                                 {"d", "/x/makbuz.jpg", "makbuz.jpg", "Görsel", "", "Okundu", "2024-01-01T00:00:04+00:00", "XYZ"}}));
}

// The compliance report walks the list page by page from each page's last key: the walk must
// give the list's documents newest first, those registered at the same instant in the order
// of registration, with none read twice or left out at a page's edge.
TEST_F(BelgeKayit, AnahtarliSayfalarListeninSirasiniVerir) {
    // 23 documents share five instants, as 1 + i * 3 % 5 gives days 1 to 5, so page edges often
    // fall among equal times. The two-digit number makes the order by id the order of
    // registration.
    for (int i = 0; i < 23; ++i)
        belge(fmt::format("b{:02}", i), "x.xml", i % 7 == 5 ? "Görsel" : "e-Fatura", "Hazır", i % 2 ? "ABC" : "",
              fmt::format("2024-01-0{}T00:00:00Z", 1 + i * 3 % 5));
    using L = std::vector<std::string>;
    db::BelgeFiltresi tumu, faturalar, firma;
    faturalar.turler = L{"e-Fatura", "PDF"};
    firma.turler = faturalar.turler;
    firma.firmalar = L{"abc"};
    db::BelgeFiltresi firmalar = faturalar;
    firmalar.firmalar = L{"abc", "(firmasız)"};
    for (auto* filtre : {&tumu, &faturalar, &firma, &firmalar}) {
        // Large enough to take all documents in one page, which serves as the reference for the
        // walks.
        filtre->limit = 1000;
        const auto liste = db::belge_listele(b(), *filtre);
        ASSERT_TRUE(liste) << liste.hata();
        // The ids grow in the order of registration.
        auto kayitlar = liste->kayitlar;
        // The reference is sorted again because only the order by time is taken from the list;
        // among equal times the walk has to go by registration.
        std::sort(kayitlar.begin(), kayitlar.end(), [](const auto& a, const auto& b) {
            return a.olusturma != b.olusturma ? a.olusturma > b.olusturma : a.id < b.id;
        });
        std::vector<std::string> beklenen;
        for (const auto& k : kayitlar) beklenen.push_back(k.id);
        const auto sayi = db::belge_sayisi(b(), *filtre);
        ASSERT_TRUE(sayi) << sayi.hata();
        EXPECT_EQ(*sayi, liste->toplam);

        // With 1 every document is a page edge, 3 cuts through groups of equal times, and 200
        // holds everything in one page.
        for (std::int64_t boy : {1, 3, 200}) {
            filtre->limit = boy;
            std::vector<std::string> idler;
            std::optional<db::BelgeImleci> imlec;
            // The bound ends the test even if the cursor never advances. Size 1 over 23 documents
            // needs 24 calls, the last one finding an empty page.
            for (int sayfa_no = 0; sayfa_no < 30; ++sayfa_no) {
                auto sayfa = db::belge_sayfasi(b(), *filtre, imlec);
                ASSERT_TRUE(sayfa) << sayfa.hata();
                for (const auto& k : sayfa->kayitlar) idler.push_back(k.id);
                // A page that is not full is the last one. When the count is a multiple of the
                // size, one more empty page is read first.
                if (static_cast<std::int64_t>(sayfa->kayitlar.size()) < boy) break;
                imlec = sayfa->son;
            }
            EXPECT_EQ(idler, beklenen) << boy;
        }
    }
    // Registered at the same instant: in the order of registration.
    const auto ilk = db::belge_sayfasi(b(), firma, std::nullopt);
    ASSERT_TRUE(ilk);
    // The newest day is 5, reached when i % 5 is 3: 3, 8, 13 and 18. Only the odd ones belong to
    // ABC, which leaves b03 and b13. The limit is still the 200 of the loop's last round.
    EXPECT_EQ(ilk->kayitlar.at(0).id, "b03");
    EXPECT_EQ(ilk->kayitlar.at(1).id, "b13");
}

// Every sort of the list, in both directions, unfiltered or searched by name, steps through a
// deep page in an index that holds all it needs: no sorting, no table row for a skipped one.
TEST_F(BelgeKayit, ListeSiralariIndekste) {
    for (const char* kolon : {"dosya_adi", "tur", "durum", "firma"})
        for (const char* yon : {"asc", "desc"})
            for (const char* kosul : {"1 = 1", "lower(dosya_adi) like '%a%'"}) {
                // The plan does not depend on rows being there, so an empty table and offset 30000
                // will do. rowid is part of every index, so selecting it asks for no further
                // column, while the search condition needs dosya_adi in each of the indexes.
                const std::string sorgu = std::string("explain query plan select rowid from belge where ") + kosul +
                                          " order by " + kolon + " " + yon + ", olusturma desc limit 20 offset 30000";
                auto k = b().hazirla(sorgu);
                ASSERT_TRUE(k) << sorgu;
                std::string plan;
                // The outer condition ends the loop on an error, the inner break at the end of the
                // rows.
                while (auto a = k->adim()) {
                    if (!*a) break;
                    plan += k->metin(3) + "\n";
                }
                // COVERING means that the index alone answers the query. TEMP B-TREE, ruled out
                // next, is SQLite's sign that it sorts the rows itself.
                EXPECT_NE(plan.find("COVERING INDEX belge_sira_"), std::string::npos) << sorgu << "\n" << plan;
                EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << sorgu << "\n" << plan;
            }
}

TEST(ListeKosulu, IcindeKosulu) {
    std::vector<std::string> kosullar, parametreler;
    // An empty list adds neither condition nor parameter, and joining no conditions gives "1 = 1",
    // so the where clause stays valid and lets every row through.
    db::icinde_kosulu_ekle(kosullar, parametreler, "durum", {}, false);
    EXPECT_EQ(db::kosullari_birlestir(kosullar), "1 = 1");
    db::icinde_kosulu_ekle(kosullar, parametreler, "durum", {"Hazır", "x"}, false);
    // The last argument asks for upper case: "istanbul" becomes ISTANBUL with a plain I. The
    // parameters must stay in the order of the ? marks across both conditions, as they are bound
    // by position.
    db::icinde_kosulu_ekle(kosullar, parametreler, "firma", {"abc", "istanbul", ""}, true);
    EXPECT_EQ(db::kosullari_birlestir(kosullar), "durum in (?,?) and firma in (?,?,?)");
    EXPECT_EQ(parametreler, (std::vector<std::string>{"Hazır", "x", "ABC", "ISTANBUL", ""}));
}

}  // namespace

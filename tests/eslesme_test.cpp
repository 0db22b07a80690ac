// Phone pairing and picture upload over loopback, with the phone made to look like another
// computer: the token's issue, its use and removal, the upload's limits, and a photographed
// receipt read at once with Debian's tesseract.
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "belge_isle/tarama_okumasi.hpp"
#include "belge_isle/yukleme.hpp"
#include "ortak/test_ajan.hpp"
#include "ortak/yardimci.hpp"
#include "db/ac.hpp"
#include "db/belge.hpp"
#include "db/db.hpp"
#include "tolva/ocr/goruntu.hpp"
#include "tolva/ocr/ocr.hpp"
#include "tolva/ortak/base64.hpp"
#include "tolva/ortak/ozet.hpp"
#include "tolva/ortak/zaman.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace tolva;
using test::GeciciKlasor;
using test::OrtamDegiskeni;
using test::TestAjani;

std::string dosya_oku(const fs::path& yol) {
    std::ifstream f(yol, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class Eslesme : public ::testing::Test {
protected:
    // A token issued on this computer.
    std::string jeton_al() {
        auto y = ajan.istemci().post_json("/api/eslesme", "");
        EXPECT_EQ(y.durum, 200) << y.govde;
        return y.json().value("jeton", "");
    }
    // A request from the phone, on a connection of its own that the agent sees from another
    // computer.
    template <class F>
    test::HttpYaniti telefondan(F f) {
        ajan.es_adresi("192.168.1.20");
        auto c = ajan.istemci();
        auto y = f(c);
        ajan.es_adresi("");
        return y;
    }
    test::HttpYaniti yukle(const std::string& jeton, const std::string& veri, const std::string& ad = "fis.png") {
        return telefondan([&](test::HttpIstemci& c) {
            return c.post_json("/api/yukle", json{{"jeton", jeton}, {"dosya_adi", ad}, {"veri", veri}}.dump());
        });
    }
    test::HttpYaniti kalem_ogret(const std::string& jeton) {
        return telefondan([&](test::HttpIstemci& c) {
            return c.post_json("/api/kalem", R"({"kalem":"a","hesap":"770"})", {{"x-tolva-jeton", jeton}});
        });
    }
    std::optional<ajan::EslesmeJetonu> saklanan() { return **ajan.durum().eslesme->kilitle(); }
    std::size_t dosya_sayisi() {
        std::size_t n = 0;
        std::error_code e;  // no folder yet: nothing stored
        for (fs::directory_iterator d(gelen.yol() / "alt", e); !e && d != fs::directory_iterator(); d.increment(e)) ++n;
        return n;
    }

    GeciciKlasor gelen;
    OrtamDegiskeni yukleme{"TOLVA_YUKLEME", (gelen.yol() / "alt").string()};
    OrtamDegiskeni dis{"TOLVA_DIS_ADRES", nullptr};
    OrtamDegiskeni tek_is{"OMP_THREAD_LIMIT", "1"};
    TestAjani ajan;
};

TEST_F(Eslesme, JetonYalnizBuBilgisayardan) {
    auto y = telefondan([](test::HttpIstemci& c) { return c.post_json("/api/eslesme", ""); });
    EXPECT_EQ(y.durum, 403);
    EXPECT_EQ(y.hata(), "eşleşme jetonu yalnız bu bilgisayardan alınabilir");
    EXPECT_FALSE(saklanan());

    const auto once = zaman::saat().simdi();
    auto j = ajan.istemci().post_json("/api/eslesme", "").json();
    EXPECT_EQ(j["kural"], "Telefon aynı ağda olmalı; jeton 30 dakika geçerli.");
    // Listening on loopback only: the real port, and a warning that a phone cannot reach it.
    EXPECT_EQ(j["adres"], "http://127.0.0.1:" + std::to_string(ajan.port()));
    EXPECT_EQ(j["uyari"], "Ajan yalnız bu bilgisayardan erişilebilir; telefon için TOLVA_AJAN_ADRES=0.0.0.0:8770 ile başlatın");
    EXPECT_EQ(j["jeton"].get<std::string>().size(), 6u);
    zaman::SistemAni bitis;
    ASSERT_TRUE(zaman::rfc3339_oku(j["bitis"].get<std::string>(), bitis)) << j.dump();
    EXPECT_GE(bitis, once + std::chrono::minutes(30) - std::chrono::seconds(1));
    EXPECT_EQ(saklanan()->kalan_yukleme, 50);

    // A second pairing replaces the first: its digits fail at once.
    const std::string ilk = j["jeton"];
    OrtamDegiskeni adres("TOLVA_DIS_ADRES", "http://192.168.1.5:8770");
    auto ikinci = ajan.istemci().post_json("/api/eslesme", "").json();
    EXPECT_EQ(ikinci["adres"], "http://192.168.1.5:8770");
    EXPECT_FALSE(ikinci.contains("uyari"));
    if (ikinci["jeton"] != ilk) EXPECT_EQ(yukle(ilk, "aGVsbG8=").durum, 401);
}

TEST(EslesmeAdresi, TumAdresleriDinleyenAjanAgAdresiniVerir) {
    OrtamDegiskeni dis{"TOLVA_DIS_ADRES", nullptr};
    TestAjani tum(ajan::rota_tablosu(), {}, "0.0.0.0:0");
    const auto j = tum.istemci().post_json("/api/eslesme", "").json();
    std::optional<std::string> ag;
    for (const auto& a : ajan::ag_arayuzleri())
        if (!ag && a.acik && !a.geri_donus && !a.ipv4.starts_with("127.")) ag = a.ipv4;
    if (!ag) {
        EXPECT_EQ(j["adres"], "http://127.0.0.1:" + std::to_string(tum.port())) << j.dump();
        EXPECT_EQ(j["uyari"], ajan::kAgYokUyarisi);
        GTEST_SKIP() << "bu makinede açık ağ arayüzü yok";
    }
    EXPECT_EQ(j["adres"], "http://" + *ag + ":" + std::to_string(tum.port())) << j.dump();
    EXPECT_FALSE(j.contains("uyari")) << j.dump();
}

TEST_F(Eslesme, FisFotografiOkunurAynisiMukerrer) {
    if (!ocr::tesseract_bul()) GTEST_SKIP() << "tesseract yok";
    const std::string jeton = jeton_al();
    const std::string veri = base64::kodla(dosya_oku(fs::path(TOLVA_KAYNAK_KOK) / "libs/ocr/tests/veri/okc-fis.png"));

    auto y = yukle(jeton, veri, "fiş 01.PNG");
    ASSERT_EQ(y.durum, 200) << y.govde;
    const json j = y.json();
    EXPECT_EQ(j["durum"], "alindi");
    // Read at once; its items are not taught yet, so it waits for them.
    EXPECT_EQ(j["islem"], "Kontrol gerekli");
    EXPECT_EQ(j["ozet"].get<std::string>().rfind("ÖKC fişi · Z 0123 · 180,00 · 2 KDV satırı · 3 kalem · OCR ", 0), 0u)
        << j.dump();
    EXPECT_TRUE(j["ozet"].get<std::string>().ends_with(" · kalem hesabı belirsiz (999)")) << j.dump();
    const auto belge = ajan.istemci().get("/api/belge/" + j["belge_id"].get<std::string>()).json();
    const fs::path dosya = belge["dosya"].get<std::string>();
    EXPECT_EQ(dosya.parent_path(), gelen.yol() / "alt");
    EXPECT_TRUE(dosya.filename().string().ends_with("_tolva_fi__01.png")) << dosya;
    EXPECT_EQ(dosya_oku(dosya), dosya_oku(fs::path(TOLVA_KAYNAK_KOK) / "libs/ocr/tests/veri/okc-fis.png"));
    EXPECT_EQ(*ajan.durum().isleniyor, 0u);

    auto m = yukle(jeton, veri);
    ASSERT_EQ(m.durum, 200) << m.govde;
    EXPECT_EQ(m.json(), (json{{"durum", "mukerrer"}, {"mesaj", "aynı görüntü daha önce alınmış"}}));
    EXPECT_EQ(dosya_sayisi(), 1u);
    EXPECT_EQ(saklanan()->kalan_yukleme, 48);
}

// The firm's Z report scanned from its folder and photographed by phone: the copy without a
// firm waits, and once its firm is set and it is read again it is the duplicate it is.
TEST_F(Eslesme, ZRaporuKlasordenSonraTelefondan) {
    if (!ocr::tesseract_bul()) GTEST_SKIP() << "tesseract yok";
    const fs::path rapor = fs::path(TOLVA_KAYNAK_KOK) / "libs/ocr/tests/veri/z-kendi.png";
    auto metin = [&](const std::string& sql) {
        return ajan.depoda([&](db::Baglanti& b) { return test::sorgu_metni(b, sql); });
    };
    auto c = ajan.istemci();
    ASSERT_EQ(c.post_json("/api/firma", R"({"kod":"F1"})").durum, 200);
    GeciciKlasor klasor;
    fs::copy_file(rapor, klasor.yol() / "z.png");
    ASSERT_EQ(c.post_json("/api/tara", json{{"klasor", klasor.yol().string()}, {"firma", "F1"}}.dump()).durum, 200);
    ASSERT_TRUE(test::kosul_bekle([&] { return metin("select durum from belge") == "Hazır"; }));
    const std::string ilk = metin("select id from belge");

    // The photo is another file of the same report.
    auto goruntu = ocr::goruntu_coz(rapor);
    ASSERT_TRUE(goruntu);
    goruntu->at(0, 0) = 250;
    ASSERT_TRUE(ocr::png_yaz(*goruntu, klasor.yol() / "foto.png"));
    auto y = yukle(jeton_al(), base64::kodla(dosya_oku(klasor.yol() / "foto.png")));
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.json()["islem"], "Kontrol gerekli") << y.govde;
    EXPECT_EQ(y.json()["ozet"], "Z no kontrolü: firma yok: Z sırası denetlenemedi") << y.govde;
    const std::string telefon = y.json()["belge_id"];

    ASSERT_EQ(c.post_json("/api/belge/" + telefon + "/firma", R"({"firma":"F1"})").durum, 200);
    auto r = c.post_json("/api/belgeler/yeniden-isle", R"({"firma":"F1"})");
    ASSERT_EQ(r.durum, 200) << r.govde;
    EXPECT_EQ(r.json()["islenecek"], 1);
    ASSERT_TRUE(test::kosul_bekle([&] { return metin("select durum from belge where id = '" + telefon + "'") == "Mükerrer"; }));
    EXPECT_EQ(metin("select ozet from belge where id = '" + telefon + "'"), "Mükerrer Z raporu (" + ilk.substr(0, 8) + ")");
    EXPECT_EQ(metin("select durum from belge where id = '" + ilk + "'"), "Hazır");
    EXPECT_EQ(metin("select firma, son_z from z_sayac"), "F1|31");
    EXPECT_EQ(metin("select anahtar, belge_id = '" + ilk + "' from belge_anahtar"), "Z:F1|31|2026-03-17|1");
}

// The same bytes sent again are read instead of answered as a duplicate when their earlier
// registration, by any route, was never read: still "Yüklendi", or left by a reading that
// failed only on a busy store. Nothing is registered twice and the new file is removed.
TEST_F(Eslesme, OkunmamisKayitTekrarGelinceOkunur) {
    const std::string jeton = jeton_al();
    GeciciKlasor onceki;
    const std::string mesgul = std::string(" · okuma hatası: kayıt yazılamadı: ") + std::string(db::kDepoMesgul);
    struct Durum {
        const char* ad;
        const char* durum;
        std::string ozet;  // after the file name
        bool okunur;
    };
    const Durum durumlar[] = {
        {"yüklendi", "Yüklendi", "", true},
        {"meşgul depoda okunamadı", "Kontrol gerekli", mesgul, true},
        {"başka okuma hatası", "Kontrol gerekli", " · okuma hatası: dosya okunamadı: No such file or directory", false},
        {"okundu", "Kontrol gerekli", " · görüntü okunamadı", false},
        {"hazır", "Hazır", " · 100,00", false},
    };
    int sira = 0;
    for (const auto& d : durumlar) {
        const std::string bayt = "resim degil " + std::to_string(++sira);
        const fs::path dosya = onceki.yol() / ("kayitli-" + std::to_string(sira) + ".png");
        test::dosya_yaz(dosya, bayt);
        const std::string id = ajan.depoda([&](db::Baglanti& b) {
            auto yeni = db::belge_ekle(b, dosya, "Görsel", ozet::sha256_onaltilik(bayt));
            if (!yeni || !*yeni) throw std::runtime_error("kayıt");
            return **yeni;
        });
        const std::string ozet = d.ozet.empty() ? "" : dosya.filename().string() + d.ozet;
        ajan.sql("update belge set durum = '" + std::string(d.durum) + "', ozet = '" + ozet + "' where id = '" + id + "'");

        auto y = yukle(jeton, base64::kodla(bayt));
        ASSERT_EQ(y.durum, 200) << d.ad << ": " << y.govde;
        const auto satir = ajan.depoda([&](db::Baglanti& b) {
            return test::sorgu_metni(b, "select durum || ' | ' || ozet from belge where id = '" + id + "'");
        });
        if (d.okunur) {
            EXPECT_EQ(y.json()["durum"], "alindi") << d.ad;
            EXPECT_EQ(y.json()["belge_id"], id) << d.ad;
            EXPECT_EQ(satir, y.json()["islem"].get<std::string>() + " | " + y.json()["ozet"].get<std::string>()) << d.ad;
            EXPECT_FALSE(db::mesgul_hatasi_mi(satir)) << d.ad;
            EXPECT_NE(satir, "Yüklendi | ") << d.ad;
        } else {
            EXPECT_EQ(y.json(), (json{{"durum", "mukerrer"}, {"mesaj", "aynı görüntü daha önce alınmış"}})) << d.ad;
            EXPECT_EQ(satir, std::string(d.durum) + " | " + ozet) << d.ad;
        }
        EXPECT_EQ(dosya_sayisi(), 0u) << d.ad;
    }
    EXPECT_EQ(ajan.depoda([](db::Baglanti& b) { return test::sorgu_metni(b, "select count(*) from belge"); }), "5");
    EXPECT_EQ(saklanan()->kalan_yukleme, 45);
}

// A picture whose reading finds the store held by another connection is answered 503 and its
// registration stays unread; sent again once the store is free, as the reply asks, it is read
// then. Each request spends its own use of the token.
TEST_F(Eslesme, MesgulDepoyaYuklenenGoruntuTekrarGonderilinceOkunur) {
    const std::string jeton = jeton_al();
    const std::string veri = base64::kodla("resim degil, depo meşgul");
    const fs::path yol = ajan.klasor() / "ajan.db";

    // The registration's id is taken from the readers as it is inserted, so that its reading
    // waits until the store is held.
    struct Yakalanan {
        std::mutex m;
        std::string id;
    } yakalanan;
    ajan.depoda([&](db::Baglanti& b) {
        sqlite3_create_function(
            b.ham(), "yakala", 1, SQLITE_UTF8, &yakalanan,
            [](sqlite3_context* c, int, sqlite3_value** v) {
                auto& y = *static_cast<Yakalanan*>(sqlite3_user_data(c));
                std::lock_guard l(y.m);
                y.id = reinterpret_cast<const char*>(sqlite3_value_text(v[0]));
                EXPECT_TRUE(ajan::okumaya_al(y.id));
            },
            nullptr, nullptr);
        return b.calistir("create temp trigger yakala after insert on belge begin select yakala(new.id); end");
    });
    auto id = [&] {
        std::lock_guard l(yakalanan.m);
        return yakalanan.id;
    };
    auto metin = [&](const std::string& sql) {
        return ajan.depoda([&](db::Baglanti& b) { return test::sorgu_metni(b, sql); });
    };

    test::HttpYaniti ilk;
    std::jthread gonderen([&] { ilk = yukle(jeton, veri); });
    // Registered and logged: the handler has left the store for the reading.
    ASSERT_TRUE(test::kosul_bekle([&] { return !id().empty() && metin("select count(*) from gunluk where mesaj like '%alındı'") == "1"; }));
    auto tutan = db::baglan(yol);
    ASSERT_TRUE(tutan);
    ASSERT_TRUE(tutan->calistir("begin immediate"));
    ajan::okumadan_birak(id());
    ASSERT_TRUE(test::kosul_bekle([] { return db::yazma_bekleyen_var(); }));
    // Held past the reading's wait; released within the wait of the status write that follows,
    // or later (then the document stays "Yüklendi"): either is a reading that never happened.
    std::this_thread::sleep_for(db::kBeklemeSuresi + db::kBeklemeSuresi / 2);
    ASSERT_TRUE(tutan->calistir("rollback"));
    gonderen.join();
    ASSERT_EQ(ilk.durum, 503) << ilk.govde;
    EXPECT_EQ(ilk.hata(), db::kDepoMesgul);
    const std::string durum = metin("select durum || ' | ' || ozet from belge where id = '" + id() + "'");
    EXPECT_TRUE(durum == "Yüklendi | " || (durum.starts_with("Kontrol gerekli | ") && db::mesgul_hatasi_mi(durum))) << durum;
    ajan.sql("drop trigger temp.yakala");

    auto tekrar = yukle(jeton, veri);
    ASSERT_EQ(tekrar.durum, 200) << tekrar.govde;
    EXPECT_EQ(tekrar.json()["durum"], "alindi") << tekrar.govde;
    EXPECT_EQ(tekrar.json()["belge_id"], id());
    EXPECT_EQ(tekrar.json()["islem"], "Kontrol gerekli");
    EXPECT_EQ(metin("select durum || ' | ' || ozet from belge"),
              "Kontrol gerekli | " + tekrar.json()["ozet"].get<std::string>());
    EXPECT_FALSE(db::mesgul_hatasi_mi(tekrar.json()["ozet"].get<std::string>()));
    EXPECT_EQ(dosya_sayisi(), 1u);  // the first upload's file; the second one's is removed
    EXPECT_EQ(saklanan()->kalan_yukleme, 48);

    // Read now: the same picture once more is the duplicate it is.
    EXPECT_EQ(yukle(jeton, veri).json()["durum"], "mukerrer");
}

TEST_F(Eslesme, BesinciYanlisJetonSiler) {
    const std::string jeton = jeton_al();
    const std::string yanlis = jeton == "000000" ? "000001" : "000000";
    // Counted across the upload and the guarded routes alike.
    EXPECT_EQ(yukle(yanlis, "aGVsbG8=").durum, 401);
    EXPECT_EQ(kalem_ogret(yanlis).durum, 401);
    EXPECT_EQ(yukle(yanlis, "aGVsbG8=").hata(), "eşleşme jetonu geçersiz veya süresi dolmuş");
    EXPECT_EQ(kalem_ogret(yanlis).durum, 401);
    ASSERT_TRUE(saklanan());
    EXPECT_EQ(saklanan()->hatali_deneme, 4);
    EXPECT_EQ(saklanan()->kalan_yukleme, 50);
    EXPECT_EQ(yukle(yanlis, "aGVsbG8=").durum, 401);
    EXPECT_FALSE(saklanan());
    EXPECT_EQ(yukle(jeton, "aGVsbG8=").durum, 401);
}

TEST_F(Eslesme, SureVeHakSiniri) {
    auto saati_kur = [](zaman::SistemAni an) { zaman::saat_degistir(std::make_shared<test::SabitSaat>(an)); };
    saati_kur(zaman::saat().simdi());
    struct Geri {
        ~Geri() { zaman::saat_degistir(nullptr); }
    } geri;

    std::string jeton = jeton_al();
    const auto bitis = saklanan()->bitis;
    saati_kur(bitis - std::chrono::seconds(1));
    EXPECT_EQ(yukle(jeton, "@").durum, 400);
    saati_kur(bitis);
    EXPECT_EQ(yukle(jeton, "@").durum, 401);
    EXPECT_FALSE(saklanan());

    // Fifty uses, each spent before the picture is looked at; the 51st is refused and the
    // token stays.
    jeton = jeton_al();
    for (int i = 0; i < 50; ++i) ASSERT_EQ(yukle(jeton, "@").durum, 400) << i;
    auto y = yukle(jeton, "@");
    EXPECT_EQ(y.durum, 401);
    ASSERT_TRUE(saklanan());
    EXPECT_EQ(saklanan()->kalan_yukleme, 0);
    EXPECT_EQ(saklanan()->hatali_deneme, 0);
}

TEST_F(Eslesme, Base64VeBoyut) {
    const std::string jeton = jeton_al();
    struct Durum {
        const char* ad;
        std::string veri;
    };
    const Durum bozuk[] = {
        {"iç satır sonu", "aGVs\nbG8="},
        {"data-URL öneki", "data:image/png;base64,aGVsbG8="},
        {"dolgusuz", "aGVsbG8"},
        {"boş", ""},
        {"yalnız boşluk", " \n "},
    };
    for (const auto& d : bozuk) {
        auto y = yukle(jeton, d.veri);
        EXPECT_EQ(y.durum, 400) << d.ad;
        EXPECT_EQ(y.hata(), "görüntü çözülemedi (base64)") << d.ad;
    }
    EXPECT_EQ(saklanan()->kalan_yukleme, 45);
    EXPECT_EQ(dosya_sayisi(), 0u);

    // Not an image: accepted and read, the reading says why it failed.
    const std::string sinir(12'582'912, 'x');
    auto kabul = yukle(jeton, " " + base64::kodla(sinir) + "\n");
    ASSERT_EQ(kabul.durum, 200) << kabul.govde.substr(0, 200);
    EXPECT_EQ(kabul.json()["durum"], "alindi");
    EXPECT_EQ(kabul.json()["islem"], "Kontrol gerekli");
    auto buyuk = yukle(jeton, base64::kodla(sinir + "y"));
    EXPECT_EQ(buyuk.durum, 413);
    EXPECT_EQ(buyuk.hata(), "görüntü 12 MB sınırını aşıyor");
    EXPECT_EQ(dosya_sayisi(), 1u);
}

// Without TOLVA_YUKLEME the picture goes to "gelen" in the agent's folder, owner-only; a name
// longer than the file system allows is cut rather than failing after the use is spent.
TEST_F(Eslesme, UzunAdVarsayilanKlasorde) {
    OrtamDegiskeni varsayilan{"TOLVA_YUKLEME", nullptr};
    const std::string jeton = jeton_al();
    auto y = yukle(jeton, base64::kodla("resim degil"), std::string(300, 'a') + ".png");
    ASSERT_EQ(y.durum, 200) << y.govde;
    const fs::path klasor = ajan.klasor() / "gelen";
    std::vector<fs::path> dosyalar;
    for (const auto& d : fs::directory_iterator(klasor)) dosyalar.push_back(d.path());
    ASSERT_EQ(dosyalar.size(), 1u);
    const std::string ad = dosyalar[0].filename().string();
    EXPECT_NE(ad.find("_tolva_" + std::string(94, 'a') + ".png"), std::string::npos) << ad;
    EXPECT_EQ(ad.find(std::string(95, 'a')), std::string::npos) << ad;
    auto izin = [](const fs::path& p) { return static_cast<int>(fs::status(p).permissions() & fs::perms::mask); };
    EXPECT_EQ(izin(klasor), 0700);
    EXPECT_EQ(izin(dosyalar[0]), 0600);
    EXPECT_EQ(saklanan()->kalan_yukleme, 49);
}

TEST_F(Eslesme, JetonYokkenGovdeOkunmaz) {
    // No token stored: refused before the body, which is not even sent in full.
    test::HttpIstegi i("POST", "/api/yukle", {{"content-type", "application/json"}, {"content-length", "16000000"}});
    i.uzunluk_ekle = false;
    auto y = telefondan([&](test::HttpIstemci& c) { return c.gonder(i); });
    EXPECT_EQ(y.durum, 401);
    EXPECT_EQ(y.hata(), "eşleşme jetonu geçersiz veya süresi dolmuş");
}

}  // namespace

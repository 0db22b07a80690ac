// Image documents end to end with Debian's tesseract: a photographed invoice, cash-register
// receipt, POS end-of-day slip and Z report dropped into a scan folder and read in the
// background into a real store; and the image reader on a worker's own connection for the
// failures and settings that need no scan.
#include <algorithm>
#include <map>
#include <regex>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../libs/belge/tests/pdf_uret.hpp"
#include "belge_isle/isle.hpp"
#include "db/db.hpp"
#include "ortak/test_ajan.hpp"
#include "ortak/yardimci.hpp"
#include "tolva/ocr/goruntu.hpp"
#include "tolva/ocr/ocr.hpp"
#include "tolva/ortak/zaman.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace tolva;
using test::GeciciKlasor;
using test::OrtamDegiskeni;
using test::TestAjani;

fs::path resim(const char* ad) { return fs::path(TOLVA_KAYNAK_KOK) / "libs/ocr/tests/veri" / ad; }

// Durations vary from run to run.
std::string sure_gizle(const std::string& s) { return std::regex_replace(s, std::regex("[0-9]+ ms"), "N ms"); }

// The agent's clock, set for a test's scope; no test depends on the real date.
class SaatSabitle {
public:
    explicit SaatSabitle(zaman::SistemAni an) { zaman::saat_degistir(std::make_shared<test::SabitSaat>(an)); }
    ~SaatSabitle() { zaman::saat_degistir(nullptr); }
};

zaman::SistemAni gun(int yil, unsigned ay, unsigned g) {
    using namespace std::chrono;
    return sys_days{year{yil} / month{ay} / day{g}} + hours{12};
}

class Gorsel : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ocr::tesseract_bul()) GTEST_SKIP() << "tesseract yok";
    }
    std::string metin(const std::string& sql) {
        return ajan.depoda([&](db::Baglanti& b) { return test::sorgu_metni(b, sql); });
    }

    SaatSabitle saat{gun(2026, 4, 30)};  // after every fixture's date
    OrtamDegiskeni tek_is{"OMP_THREAD_LIMIT", "1"};
    OrtamDegiskeni eski{"TOLVA_OCR_ESKI", nullptr};
    OrtamDegiskeni motorlar{"TOLVA_OCR_ALAN_MOTORLARI", nullptr};
    TestAjani ajan;
};

TEST_F(Gorsel, TaramaKlasorundenDortTur) {
    GeciciKlasor kaynak;
    const fs::path k = kaynak.yol();
    for (const char* ad : {"fatura.png", "okc-fis.png", "pos-gun-sonu.png", "z-raporu.png"}) fs::copy_file(resim(ad), k / ad);
    auto c = ajan.istemci();
    ASSERT_EQ(c.post_json("/api/kalem", R"({"kalem":"Fatura VKN 1234567890","hesap":"770"})").durum, 200);

    ASSERT_EQ(c.post_json("/api/firma", R"({"kod":"F1"})").durum, 200);
    auto y = c.post_json("/api/tara", json{{"klasor", k.string()}, {"firma", "F1"}}.dump());
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.json()["yeni"], 4);
    ASSERT_TRUE(test::kosul_bekle([&] {
        const json j = c.get("/api/belgeler?boyut=50").json();
        for (const auto& b : j["kayitlar"])
            if (b["durum"] == "Yüklendi") return false;
        return j["kayitlar"].size() == 4;
    }));

    using Cift = std::pair<std::string, std::string>;
    std::map<std::string, Cift> durumlar;
    const json liste = c.get("/api/belgeler?boyut=50").json();
    for (const auto& b : liste["kayitlar"])
        durumlar[b["dosya_adi"].get<std::string>()] = {b["durum"].get<std::string>(),
                                                       sure_gizle(b["ozet"].get<std::string>())};
    ASSERT_EQ(durumlar.size(), 4u) << liste.dump();
    // The receipt's items are not taught: its voucher would stand on "999".
    EXPECT_EQ(durumlar["okc-fis.png"],
              Cift("Kontrol gerekli", "ÖKC fişi · Z 0123 · 180,00 · 2 KDV satırı · 3 kalem · OCR N ms güven 95 · "
                                      "kalem hesabı belirsiz (999)"));
    EXPECT_EQ(durumlar["pos-gun-sonu.png"],
              Cift("Hazır", "POS gün sonu · terminal 00123456 · 42 işlem · 1.000,00 · komisyon 25,00 · OCR N ms güven 95"));
    EXPECT_EQ(durumlar["z-raporu.png"],
              Cift("Hazır", "Z raporu · Z 0012 · 1.180,00 · 1 KDV satırı · satış fişi hazır · OCR N ms güven 95"));
    // The number printed in small letters is repaired by field OCR.
    EXPECT_EQ(durumlar["fatura.png"],
              Cift("Hazır", "ABC2026000000123 · 2026-03-15 · 1.200,00 · OCR N ms güven 95 · okuma: konumlu Tesseract · "
                            "düzeltilen: fatura_no · N ms · 770"));

    EXPECT_EQ(sure_gizle(metin("select tur, mesaj from gunluk where tur in ('ocr', 'zno', 'mukerrer', 'okuma') "
                               "order by rowid")),
              "ocr|fatura.png · N ms · güven 95\n"
              "ocr|okc-fis.png · ÖKC · N ms\n"
              "okuma|okc-fis.png → Kontrol gerekli: kalem hesabı belirsiz (999)\n"
              "ocr|pos-gun-sonu.png · POS · N ms\n"
              "ocr|z-raporu.png · Z raporu · N ms");
    // The Z report advanced the firm's counter; the receipt's Z number did not.
    EXPECT_EQ(metin("select firma, son_z from z_sayac"), "F1|12");
    // The last invoice image's whole-image OCR time.
    const std::string son = metin("select deger from ayar where anahtar = 'son_ocr_ms'");
    EXPECT_NE(metin("select mesaj from gunluk where tur = 'ocr' and mesaj like 'fatura.png · % ms · güven %'")
                  .find("png · " + son + " ms"),
              std::string::npos)
        << son;
}

// A receipt whose every item waits on "999" is no "Hazır" receipt; teaching its items readies it.
TEST_F(Gorsel, FisKalemleriOgretilinceHazir) {
    GeciciKlasor kaynak;
    fs::copy_file(resim("okc-fis.png"), kaynak.yol() / "okc-fis.png");
    auto c = ajan.istemci();
    ASSERT_EQ(c.post_json("/api/firma", R"({"kod":"F1"})").durum, 200);
    ASSERT_EQ(c.post_json("/api/tara", json{{"klasor", kaynak.yol().string()}, {"firma", "F1"}}.dump()).durum, 200);
    ASSERT_TRUE(test::kosul_bekle([&] { return metin("select durum from belge") != "Yüklendi"; }));
    EXPECT_EQ(metin("select durum from belge"), "Kontrol gerekli");
    const std::string kalemler = metin("select kalem from belge_kalem where hesap = '999' order by kalem");
    ASSERT_EQ(std::count(kalemler.begin(), kalemler.end(), '\n'), 2) << kalemler;
    json liste = json::array();
    for (std::size_t i = 0, n; i <= kalemler.size(); i = n + 1) {
        n = std::min(kalemler.find('\n', i), kalemler.size());
        liste.push_back(kalemler.substr(i, n - i));
    }
    // Two of three taught: one line still stands on "999".
    json govde = {{"hesap", "770"}, {"kalemler", json::array({liste[0], liste[1]})}};
    ASSERT_EQ(c.post_json("/api/kalem/toplu", govde.dump()).durum, 200);
    EXPECT_EQ(metin("select durum from belge"), "Kontrol gerekli");
    govde["kalemler"] = json::array({liste[2]});
    ASSERT_EQ(c.post_json("/api/kalem/toplu", govde.dump()).durum, 200);
    EXPECT_EQ(metin("select durum from belge"), "Hazır");
    EXPECT_EQ(sure_gizle(metin("select ozet from belge")),
              "ÖKC fişi · Z 0123 · 180,00 · 2 KDV satırı · 3 kalem · OCR N ms güven 95");
}

// The pipeline on a reading worker's own connection, document by document.
class GorselOkuyucu : public Gorsel {
protected:
    void SetUp() override {
        Gorsel::SetUp();
        if (IsSkipped()) return;
        auto b = db::ac(ajan.durum().db_yolu);
        if (!b) throw std::runtime_error(b.hata());
        isci.emplace(std::move(b).deger());
    }
    // Registers the image as a document of the firm and reads it.
    std::pair<std::string, std::string> oku(const std::string& bas, const fs::path& dosya, const std::string& firma) {
        const std::string id = bas + "-0000-4000-8000-000000000000";
        ajan.sql("insert into belge (id, dosya, dosya_adi, tur, firma, ozet, durum, ozet_hash, olusturma) values ('" + id +
                 "', '" + dosya.string() + "', '" + dosya.filename().string() + "', 'Görsel', '" + firma +
                 "', '', 'Yüklendi', '" + bas + "', '2026-03-14T00:00:00Z')");
        auto s = belge_isle::belgeyi_isle(*isci, id, dosya);
        if (!s) throw std::runtime_error(s.hata());
        EXPECT_EQ(metin("select durum, ozet from belge where id = '" + id + "'"),
                  std::string(db::durum_adi(s->durum)) + "|" + s->ozet);
        return {std::string(db::durum_adi(s->durum)), sure_gizle(s->ozet)};
    }
    std::string gunluk() { return sure_gizle(metin("select tur, mesaj from gunluk order by rowid")); }
    // Teaches the items an account, so that no receipt of the test waits on "999".
    void ogret(std::initializer_list<const char*> kalemler) {
        for (const char* k : kalemler)
            ajan.sql(std::string("insert or replace into kalem (kalem, hesap, sayi, guncelleme) values ('") + k +
                     "', '770', 1, 'x')");
    }

    std::optional<db::Baglanti> isci;
};

TEST_F(GorselOkuyucu, OcrHatalariGunlugeYazilmaz) {
    GeciciKlasor k;
    ASSERT_TRUE(ocr::png_yaz(ocr::GriGoruntu(240, 120), k.yol() / "bos.png"));
    using Cift = std::pair<std::string, std::string>;
    EXPECT_EQ(oku("a1000000", k.yol() / "bos.png", "F1"), Cift("Kontrol gerekli", "OCR okunamadı: OCR metin üretmedi"));
    {
        OrtamDegiskeni yol("PATH", k.yol().string().c_str());
        OrtamDegiskeni t("TOLVA_TESSERACT", nullptr);
        EXPECT_EQ(oku("a2000000", resim("fatura.png"), "F1"),
                  Cift("Kontrol gerekli", "OCR motoru kurulu değil (TOLVA_TESSERACT)"));
    }
    EXPECT_EQ(gunluk(), "");
    EXPECT_EQ(metin("select count(*) from ayar where anahtar = 'son_ocr_ms'"), "0");
}

TEST_F(GorselOkuyucu, ToplamsizFisNumarasiFaturaYolunda) {
    // A receipt number without a total is no receipt; the receipt signs keep field OCR off.
    EXPECT_EQ(oku("c1000000", resim("fis-toplamsiz.png"), "F1"),
              (std::pair<std::string, std::string>(
                  "Kontrol gerekli", "OCR N ms · güven 95 · alanlar bulunamadı · okuma: eski yol (fiş/POS belgesi)")));
    EXPECT_EQ(gunluk(), "ocr|fis-toplamsiz.png · N ms · güven 95");
    EXPECT_EQ(metin("select count(*) from ayar where anahtar = 'son_ocr_ms'"), "1");
}

TEST_F(GorselOkuyucu, ZSayaciVeSonOcrSuresi) {
    ajan.sql("insert into ayar (anahtar, deger) values ('son_ocr_ms', 'önceki')");
    ogret({"ekmek", "sut", "deterjan"});
    using Cift = std::pair<std::string, std::string>;
    // Without a firm code the Z report cannot be checked: it waits, and no counter moves; a
    // receipt's Z number never moves it.
    EXPECT_EQ(oku("b1000000", resim("z-raporu.png"), ""),
              Cift("Kontrol gerekli", "Z no kontrolü: firma yok: Z sırası denetlenemedi"));
    EXPECT_EQ(oku("b2000000", resim("okc-fis.png"), "F1").first, "Hazır");
    EXPECT_EQ(metin("select count(*) from z_sayac"), "0");
    EXPECT_EQ(metin("select deger from ayar where anahtar = 'son_ocr_ms'"), "önceki");

    {
        OrtamDegiskeni e("TOLVA_OCR_ESKI", " TRUE ");
        EXPECT_EQ(oku("b3000000", resim("fatura.png"), "F1"),
                  Cift("Kontrol gerekli", "abc2026000000123 · 2026-03-15 · 1.200,00 · OCR N ms güven 95 · okuma: eski "
                                          "yol (TOLVA_OCR_ESKI) · hesap planı boş ya da eşleşme yok"));
    }
    const std::string son = metin("select deger from ayar where anahtar = 'son_ocr_ms'");
    EXPECT_NE(son, "önceki");
    EXPECT_NE(metin("select mesaj from gunluk where mesaj like 'fatura.png%'").find("png · " + son + " ms"),
              std::string::npos);

    // The same invoice again: its storage refuses it and logs its own row before the reader's.
    EXPECT_EQ(oku("b4000000", resim("fatura.png"), "F1"),
              Cift("Mükerrer", "Mükerrer: aynı belge daha önce alınmış (b3000000)"));
    EXPECT_EQ(gunluk().substr(gunluk().find("mukerrer|")),
              "mukerrer|fatura.png · F:ABC2026000000123|1234567890\nocr|fatura.png · N ms · güven 95");

    // Field OCR that cannot run falls back to the text fields with the reason in the note.
    ajan.sql("delete from belge_anahtar");
    OrtamDegiskeni t("TOLVA_TESSERACT", ocr::tesseract_bul()->string().c_str());
    OrtamDegiskeni m("TOLVA_OCR_ALAN_MOTORLARI", "windows");
    OrtamDegiskeni yol("PATH", "/yok");
    EXPECT_EQ(oku("b5000000", resim("fatura.png"), "F1").second,
              "abc2026000000123 · 2026-03-15 · 1.200,00 · OCR N ms güven 95 · okuma: eski yol (konumlu okuyucu "
              "çalışmadı: OCR motoru hata verdi: powershell bulunamadı) · hesap planı boş ya da eşleşme yok");

    // Without its repairs field OCR reads what the text gave: nothing changes.
    ajan.sql("delete from belge_anahtar");
    OrtamDegiskeni tess("TOLVA_OCR_ALAN_MOTORLARI", "tesseract");
    OrtamDegiskeni duzelt("TOLVA_OCR_DUZELT", "oy");
    EXPECT_EQ(oku("b6000000", resim("fatura.png"), "F1").second,
              "abc2026000000123 · 2026-03-15 · 1.200,00 · OCR N ms güven 95 · okuma: konumlu Tesseract · eski çıktı "
              "korundu · N ms · hesap planı boş ya da eşleşme yok");
}

// Receipts and invoices as OCR misreads them, each read by the real tesseract into the store.
TEST_F(GorselOkuyucu, OkumaHatalariTablosu) {
    ASSERT_EQ(ajan.istemci().post_json("/api/kalem", R"({"kalem":"Fatura VKN 1234567890","hesap":"770"})").durum, 200);
    ogret({"simit", "ayran", "deterjan", "ekmek", "sut"});
    GeciciKlasor k;
    const fs::path pdf = k.yol() / "fatura-vknsiz.pdf";
    test::dosya_yaz(pdf, test_pdf::metin_pdf({"DERE LOJİSTİK", "Fatura No: DRL2026000000045", "Fatura Tarihi: 18.03.2026",
                                              "Mal Hizmet Toplam Tutarı: 500,00 TL", "Hesaplanan KDV Toplamı: 100,00 TL",
                                              "Vergiler Dahil Toplam Tutar: 600,00 TL"}));
    struct Durum {
        const char* ne;
        std::string bas;
        fs::path dosya;
        const char* firma;
        const char* durum;
        std::string ozet;
    };
    const std::string ok = " · OCR N ms güven 95";
    const Durum durumlar[] = {
        {"bölünmüş toplam tek tutar", "d1000000", resim("fis-bolunmus-toplam.png"), "F1", "Hazır",
         "ÖKC fişi · 192,40 · 2 KDV satırı · 3 kalem" + ok},
        {"yanlış okunan oran işaretlerini KDV satırları doğrular", "d2000000", resim("fis-oran-isareti.png"), "F1",
         "Hazır", "ÖKC fişi · 175,00 · 2 KDV satırı · 3 kalem" + ok},
        {"telefondan yüklenen fiş: doğrulanmayan oran okunamaz", "d3000000", resim("fis-oran-tutmaz.png"), "",
         "Kontrol gerekli", "ÖKC fişi · 175,00 · 2 KDV satırı · kalemler: 'EKMEK' için KDV oranı okunamadı"},
        {"Z numaralı kafe fişi Z raporu değil", "d4000000", resim("kafe-fisi.png"), "F1", "Kontrol gerekli",
         "ÖKC fişi · Z 0345 · 110,00 · 1 KDV satırı · kalemler: fiş kalemleri okunamadı; gider satırı yok"},
        {"kalemsiz fiş", "d5000000", resim("fis-kalemsiz.png"), "F1", "Kontrol gerekli",
         "ÖKC fişi · 45,00 · 0 KDV satırı · kalemler: fiş kalemleri okunamadı; gider satırı yok"},
        {"Z ve EKÜ numarası bir satırda", "d6000000", resim("z-eku.png"), "F3", "Hazır",
         "Z raporu · Z 0013 · 600,00 · 1 KDV satırı · satış fişi hazır" + ok},
        {"aynı fiş başka firmada", "d7000000", resim("fis-bolunmus-toplam.png"), "F2", "Hazır",
         "ÖKC fişi · 192,40 · 2 KDV satırı · 3 kalem" + ok},
        // Without the shop's tax number a match of number, date and total is no proof.
        {"aynı fiş aynı firmada", "d8000000", resim("fis-bolunmus-toplam.png"), "F1", "Kontrol gerekli",
         "ÖKC fişi · 192,40 · 2 KDV satırı · 3 kalem · kontrol: aynı fiş no, tarih ve toplamla başka fiş var (d1000000)"},
        {"aynı fotoğraf sonra firma için taranır", "d9000000", resim("fis-oran-tutmaz.png"), "F4", "Kontrol gerekli",
         "ÖKC fişi · 175,00 · 2 KDV satırı · kalemler: 'EKMEK' için KDV oranı okunamadı · kontrol: aynı fiş no, tarih "
         "ve toplamla başka fiş var (d3000000)"},
        {"VKN'siz faturanın PDF'i", "db000000", pdf, "F1", "Kontrol gerekli",
         "DRL2026000000045 · 2026-03-18 · 600,00 · 1 sayfa · hesap planı boş ya da eşleşme yok"},
        {"aynı faturanın fotoğrafı", "dc000000", resim("fatura-vknsiz.png"), "F1", "Kontrol gerekli",
         "DRL2026000000045 · 2026-03-18 · 600,00 · OCR N ms güven 95 · okuma: konumlu Tesseract · eski çıktı korundu "
         "· N ms · kontrol: aynı evrak no, tarih ve toplamla başka belge var (db000000)"},
        {"1.700,00 okunan toplam 1.200,00 yapılmaz", "dd000000", resim("fatura-1700.png"), "F1", "Kontrol gerekli",
         "OCR alanları uyumsuz: matrah + KDV toplamı belgedeki toplamla tutmuyor · güven 95 · okuma: konumlu Tesseract · eski çıktı korundu · N ms · kontrol: alan OCR "
         "tutarı tahmin etti: okunan 1.000,00 / 200,00 / 1.700,00, önerilen 1.000,00 / 200,00 / 1.200,00"},
    };
    for (const auto& d : durumlar)
        EXPECT_EQ(oku(d.bas, d.dosya, d.firma), (std::pair<std::string, std::string>(d.durum, d.ozet))) << d.ne;

    // The posted split of the confirmed rates, and no voucher for the receipts without items.
    EXPECT_EQ(metin("select kalem, net_kurus, kdv_kurus from belge_kalem where belge_id like 'd2%' order by kalem"),
              "deterjan|10000|2000\nekmek|2000|200\nsut|3000|300");
    EXPECT_EQ(metin("select count(*) from belge_kalem where belge_id like 'd4%' or belge_id like 'd5%'"), "0");
    EXPECT_EQ(metin("select count(*) from belge_satir where belge_id like 'd4%'"), "0");
    // The café's Z number is no Z report: only the Z report moved its firm's counter.
    EXPECT_EQ(metin("select firma, son_z from z_sayac order by firma"), "F3|13");
    // The guessed figure is a blocking finding; nothing of it was posted.
    EXPECT_EQ(metin("select tur, engeller, mesaj from baglama_bulgu where belge_id like 'dd%'"),
              "ocr|1|alan OCR tutarı tahmin etti: okunan 1.000,00 / 200,00 / 1.700,00, önerilen 1.000,00 / 200,00 / "
              "1.200,00");
    EXPECT_EQ(metin("select count(*) from belge_tutar where belge_id like 'dd%' and toplam_kurus = 120000"), "0");
    EXPECT_EQ(metin("select tur, engeller from baglama_bulgu where belge_id like 'dc%'"), "mukerrer|1");
}

// A copy of an invoice already taken in stays "Mükerrer" when field OCR also proposed a figure no
// engine read (a stand-in Windows engine reads the total 1.700,00): the guess is neither a
// finding of the copy nor a reason to show it for checking.
TEST_F(GorselOkuyucu, TahminliTutarliKopyaMukerrer) {
    ASSERT_EQ(ajan.istemci().post_json("/api/kalem", R"({"kalem":"Fatura VKN 1234567890","hesap":"770"})").durum, 200);
    EXPECT_EQ(oku("g1000000", resim("fatura.png"), "F1").first, "Hazır");

    GeciciKlasor k;
    std::string satirlar;
    const char* metinler[] = {"Fatura No: ABC2026000000123", "Fatura Tarihi: 15.03.2026", "VKN: 1234567890",
                              "Mal Hizmet Toplam Tutarı: 1.000,00 TL", "Hesaplanan KDV Toplamı: 200,00 TL",
                              "Vergiler Dahil Toplam Tutar: 1.700,00 TL"};
    int y = 40;
    for (const char* m : metinler) {
        std::string kelimeler;
        int x = 24;
        std::string_view kalan = m;
        while (!kalan.empty()) {
            const auto bosluk = kalan.find(' ');
            const std::string_view w = kalan.substr(0, bosluk);
            kelimeler += fmt::format("{}{{\"m\":\"{}\",\"x\":{},\"y\":{},\"g\":{},\"y2\":16}}",
                                     kelimeler.empty() ? "" : ",", w, x, y, 10 * w.size());
            x += 12 * static_cast<int>(w.size()) + 10;
            kalan = bosluk == std::string_view::npos ? std::string_view() : kalan.substr(bosluk + 1);
        }
        satirlar += fmt::format("{}{{\"satir\":\"{}\",\"kelimeler\":[{}]}}", satirlar.empty() ? "" : ",", m, kelimeler);
        y += 30;
    }
    test::dosya_yaz(k.yol() / "cikti.json", "[" + satirlar + "]");
    test::dosya_yaz(k.yol() / "powershell", "#!/bin/sh\ncat '" + (k.yol() / "cikti.json").string() + "'\n");
    fs::permissions(k.yol() / "powershell", fs::perms::owner_all);
    OrtamDegiskeni yol("PATH", (k.yol().string() + ":" + std::getenv("PATH")).c_str());
    OrtamDegiskeni t("TOLVA_TESSERACT", ocr::tesseract_bul()->string().c_str());
    OrtamDegiskeni m("TOLVA_OCR_ALAN_MOTORLARI", "windows");
    EXPECT_EQ(oku("g2000000", resim("fatura.png"), "F1"),
              (std::pair<std::string, std::string>("Mükerrer", "Mükerrer: aynı belge daha önce alınmış (g1000000)")));
    EXPECT_EQ(metin("select count(*) from baglama_bulgu where belge_id like 'g2%'"), "0");
}

// Whose document an image is, and whether it was taken in before: the firm's own Z report
// against another business's and an interim X report, receipts alike in number, date and
// total from two shops, terminals sharing their digits, an invoice whose words hold labels,
// and item rates as tesseract bends them.
TEST_F(GorselOkuyucu, IsletmeVeMukerrerTablosu) {
    ajan.sql("insert into ayar (anahtar, deger) values ('firma_vkn.F1', '1234567890')");
    ASSERT_EQ(ajan.istemci().post_json("/api/kalem", R"({"kalem":"Fatura VKN 3456789014","hesap":"770"})").durum, 200);
    ogret({"ekmek", "deterjan", "simit", "sampuan", "defter", "silgi", "sut"});
    struct Durum {
        const char* ne;
        std::string bas;
        const char* dosya;
        const char* durum;
        std::string ozet;
    };
    const std::string ok = " · OCR N ms güven 95";
    const Durum durumlar[] = {
        {"X raporu fişe girmez", "e1000000", "x-raporu.png", "Kontrol gerekli", "X raporu: mali değeri yok, fişe girmez"},
        {"fiş numarası okunmayan alış fişi Z raporu değil", "e2000000", "fis-nosuz.png", "Kontrol gerekli",
         "ÖKC fişi · Z 0077 · 110,00 · 1 KDV satırı · kalemler: fiş kalemleri okunamadı; gider satırı yok · kontrol: "
         "fiş numarası okunamadı; mükerrer denetimi yapılamadı"},
        {"başka işletmenin Z raporu", "e3000000", "z-baska.png", "Kontrol gerekli",
         "Z raporu başka bir işletmenin (VKN 9876543217)"},
        {"firmanın aynı no ve tarihli kendi Z raporu", "e4000000", "z-kendi.png", "Hazır",
         "Z raporu · Z 0031 · 600,00 · 1 KDV satırı · satış fişi hazır" + ok},
        {"başka işletmeninki yine reddedilir, mükerrer sayılmaz", "e5000000", "z-baska.png", "Kontrol gerekli",
         "Z raporu başka bir işletmenin (VKN 9876543217)"},
        {"kendi Z raporunun kopyası", "e6000000", "z-kendi.png", "Mükerrer", "Mükerrer Z raporu (e4000000)"},
        {"dükkân A", "e7000000", "fis-dukkan-a.png", "Hazır", "ÖKC fişi · 130,00 · 2 KDV satırı · 2 kalem" + ok},
        {"dükkân B: aynı no, tarih ve toplam", "e8000000", "fis-dukkan-b.png", "Hazır",
         "ÖKC fişi · 130,00 · 2 KDV satırı · 2 kalem" + ok},
        {"dükkân A'nın kopyası", "e9000000", "fis-dukkan-a.png", "Mükerrer", "Mükerrer ÖKC fişi (e7000000)"},
        {"VKN'si okunmayan kopya", "ea000000", "fis-dukkan-a-vknsiz.png", "Kontrol gerekli",
         "ÖKC fişi · 130,00 · 2 KDV satırı · 2 kalem · kontrol: aynı fiş no, tarih ve toplamla başka fiş var (e7000000)"},
        {"\"FİŞ :\" ile numaralı fiş", "eb000000", "fis-iki-nokta.png", "Hazır",
         "ÖKC fişi · 84,00 · 1 KDV satırı · 2 kalem" + ok},
        {"PA terminali", "ec000000", "pos-pa.png", "Hazır",
         "POS gün sonu · terminal PA123456 · 12 işlem · 1.000,00 · komisyon 20,00" + ok},
        {"aynı rakamlı YK terminali", "ed000000", "pos-yk.png", "Hazır",
         "POS gün sonu · terminal YK123456 · 12 işlem · 1.000,00 · komisyon 20,00" + ok},
        {"sözcüklerinde tid, kart ve z no geçen fatura alan OCR ile okunur", "ee000000", "fatura-limited.png", "Hazır",
         "YLD2026000000210 · 2026-03-20 · 9.720,00 · OCR N ms güven 95 · okuma: konumlu Tesseract · eski çıktı "
         "korundu · N ms · 770"},
        {"düşen, iki karakterli işaret ve bölünen tutar: hesap tutar", "ef000000", "fis-bukuk.png", "Hazır",
         "ÖKC fişi · 175,00 · 2 KDV satırı · 3 kalem" + ok},
        {"aynıları, hesap tutmaz", "f1000000", "fis-bukuk-tutmaz.png", "Kontrol gerekli",
         "ÖKC fişi · 175,00 · 2 KDV satırı · kalemler: kalem toplamı 55,00 ≠ fiş toplamı 175,00"},
    };
    for (const auto& d : durumlar)
        EXPECT_EQ(oku(d.bas, resim(d.dosya), "F1"), (std::pair<std::string, std::string>(d.durum, d.ozet))) << d.ne;
    // Only the firm's own Z report moved the counter; the refused ones hold no key.
    EXPECT_EQ(metin("select firma, son_z from z_sayac"), "F1|31");
    EXPECT_EQ(metin("select substr(belge_id, 1, 2), anahtar from belge_anahtar where belge_id < 'e7' order by 1"),
              "e4|Z:F1|31|2026-03-17");
    EXPECT_EQ(metin("select count(*) from belge_satir where belge_id like 'e1%' or belge_id like 'e2%' or belge_id like "
                    "'e3%' or belge_id like 'e5%'"),
              "0");
    // Terminals keep their letters; receipts their numbers.
    EXPECT_EQ(metin("select substr(belge_id, 1, 2), evrak_no from belge_tutar where belge_id like 'e_%' and belge_id "
                    "between 'eb' and 'ee' order by 1"),
              "eb|0058\nec|PA123456\ned|YK123456");
    EXPECT_EQ(metin("select anahtar from belge_anahtar where anahtar like 'P:%' order by 1"),
              "P:PA123456|2026-03-16|100000\nP:YK123456|2026-03-16|100000");
    EXPECT_EQ(metin("select kalem, net_kurus, kdv_kurus from belge_kalem where belge_id like 'ef%' order by kalem"),
              "deterjan|10000|2000\nekmek|2000|200\nsut|3000|300");
    EXPECT_EQ(metin("select mesaj from baglama_bulgu where belge_id like 'ea%'"),
              "aynı fiş no, tarih ve toplamla başka fiş var (e7000000)");

    // A slip keyed before terminals kept their letters: its digits-only key is shown, never a duplicate.
    ajan.sql("delete from belge_anahtar where anahtar like 'P:%'");
    ajan.sql("insert into belge_anahtar (anahtar, belge_id, olusturma) values ('P:123456|2026-03-16|100000', "
             "'c0000000-0000-4000-8000-000000000000', '2026-01-01T00:00:00Z')");
    EXPECT_EQ(oku("f2000000", resim("pos-pa.png"), "F1"),
              (std::pair<std::string, std::string>(
                  "Kontrol gerekli", "POS gün sonu · terminal PA123456 · 12 işlem · 1.000,00 · komisyon 20,00 · "
                                     "kontrol: aynı terminal rakamları, tarih ve toplamla başka POS gün sonu var (c0000000)")));
    EXPECT_EQ(metin("select tur, engeller from baglama_bulgu where belge_id like 'f2%'"), "mukerrer|1");

    // The Z report's document read again as a receipt: its Z lines go, the counter stays.
    auto s = belge_isle::belgeyi_isle(*isci, "e4000000-0000-4000-8000-000000000000", resim("okc-fis.png"));
    ASSERT_TRUE(s) << s.hata();
    EXPECT_EQ(sure_gizle(s->ozet), "ÖKC fişi · Z 0123 · 180,00 · 2 KDV satırı · 3 kalem" + ok);
    EXPECT_EQ(metin("select count(*) from belge_satir where belge_id like 'e4%'"), "0");
    EXPECT_EQ(metin("select count(*) from belge_anahtar where belge_id like 'e4%' and anahtar like 'Z:%'"), "0");
    EXPECT_EQ(metin("select son_z from z_sayac"), "31");
    const json plan = ajan.istemci().get("/api/belge/e4000000-0000-4000-8000-000000000000/plan").json();
    EXPECT_EQ(plan.value("borc_toplam", ""), "180.00") << plan.dump();
}

// An image read again as an invoice after it was taken for a Z report, a receipt or a POS slip
// is booked as the invoice: its lines and its 320, never the earlier kind's voucher or counter
// account. The Z report's key goes; the counter it moved stays, so the firm's real report of
// that number waits on the sequence check instead of being called a duplicate.
TEST_F(GorselOkuyucu, FaturaOlarakYenidenOkunanBelge) {
    ajan.sql("insert into ayar (anahtar, deger) values ('firma_vkn.F1', '1234567890')");
    for (const char* vkn : {"1234567890", "3456789014", "5678901233"})
        ASSERT_EQ(ajan.istemci()
                      .post_json("/api/kalem", fmt::format(R"({{"kalem":"Fatura VKN {}","hesap":"770"}})", vkn))
                      .durum,
                  200);
    ogret({"ekmek", "sut", "deterjan"});
    const struct {
        const char* ne;
        std::string bas;
        const char* once;
        const char* fatura;
        json satirlar;  // (account, debit, credit) of the invoice's voucher
    } durumlar[] = {
        {"Z raporu, sonra fatura", "k1000000", "z-kendi.png", "fatura.png",
         json::parse(R"([["770", "1000.00", "0.00"], ["191", "200.00", "0.00"], ["320", "0.00", "1200.00"]])")},
        {"ÖKC fişi, sonra fatura", "k2000000", "okc-fis.png", "fatura-limited.png",
         json::parse(R"([["770", "8100.00", "0.00"], ["191", "1620.00", "0.00"], ["320", "0.00", "9720.00"]])")},
        {"POS gün sonu, sonra fatura", "k3000000", "pos-gun-sonu.png", "fatura-kdv-orani.png",
         json::parse(R"([["770", "2500.00", "0.00"], ["191", "500.00", "0.00"], ["320", "0.00", "3000.00"]])")},
    };
    for (const auto& d : durumlar) {
        EXPECT_EQ(oku(d.bas, resim(d.once), "F1").first, "Hazır") << d.ne;
        const std::string id = d.bas + "-0000-4000-8000-000000000000";
        auto s = belge_isle::belgeyi_isle(*isci, id, resim(d.fatura));
        ASSERT_TRUE(s) << s.hata();
        EXPECT_EQ(s->durum, db::BelgeDurumu::Hazir) << d.ne << ": " << s->ozet;
        EXPECT_EQ(metin("select count(*) from belge_satir where belge_id = '" + id + "'"), "0") << d.ne;
        auto y = ajan.istemci().get("/api/belge/" + id + "/plan");
        ASSERT_EQ(y.durum, 200) << y.govde;
        const json plan = y.json();
        json satirlar = json::array();
        for (const auto& p : plan["satirlar"]) satirlar.push_back(json::array({p["hesap"], p["borc"], p["alacak"]}));
        EXPECT_EQ(satirlar, d.satirlar) << d.ne << ": " << y.govde;
    }
    EXPECT_EQ(metin("select count(*) from belge_anahtar where anahtar like 'Z:%'"), "0");
    EXPECT_EQ(metin("select son_z from z_sayac"), "31");
    EXPECT_EQ(oku("k4000000", resim("z-kendi.png"), "F1"),
              (std::pair<std::string, std::string>("Kontrol gerekli", "Z no kontrolü: Z no sırası bozuk: 31 → 31")));
}

// Readings no arithmetic checks: a date OCR split, a word OCR split, no date, a date after
// today, and figures tesseract was unsure of (blurred renderings keep the misreadings and low
// confidences of the reading-quality benchmark), beside a rate that is no VAT amount.
TEST_F(GorselOkuyucu, OkumaGuveniVeTarihTablosu) {
    ajan.sql("insert into ayar (anahtar, deger) values ('firma_vkn.F5', '4567890128')");
    for (const char* vkn : {"5678901233", "3456789014"})
        ASSERT_EQ(ajan.istemci()
                      .post_json("/api/kalem", fmt::format(R"({{"kalem":"Fatura VKN {}","hesap":"770"}})", vkn))
                      .durum,
                  200);
    ogret({"defter", "silgi", "ekmek", "sut", "deterjan"});
    // The confidence tesseract gives is its own: the table names the field and the value.
    auto guvensiz = [](std::pair<std::string, std::string> s) {
        s.second = std::regex_replace(s.second, std::regex("\\(güven [0-9]+\\)"), "(güven N)");
        return s;
    };
    struct Durum {
        const char* ne;
        std::string bas;
        const char* dosya;
        const char* firma;
        const char* durum;
        std::string ozet;
    };
    const std::string ok = " · OCR N ms güven 95";
    const Durum durumlar[] = {
        {"\"05 /04/2026\" ve \"TOP LAM\"", "h1000000", "fis-genis.png", "F1", "Hazır",
         "ÖKC fişi · 63,00 · 1 KDV satırı · 2 kalem" + ok},
        {"tarihsiz gün sonu", "h2000000", "pos-tarihsiz.png", "F1", "Kontrol gerekli",
         "POS gün sonu · terminal ZR731904 · 9 işlem · 1.250,00 · kontrol: tarih okunamadı"},
        {"bulanık terminal", "h3000000", "pos-bulanik.png", "F1", "Kontrol gerekli",
         "POS gün sonu · terminal PAS82913 · 17 işlem · 2.450,00 · komisyon 39,20 · kontrol: OCR okuması belirsiz: "
         "terminal PAS82913 (güven N)"},
        {"bulanık Z numarası", "h4000000", "z-bulanik.png", "F5", "Kontrol gerekli",
         "Z raporu · Z 0208 · 5.249,90 · 3 KDV satırı · kontrol: OCR okuması belirsiz: Z no 0208 (güven N)"},
        {"\"(%20)\" KDV tutarı değil", "h5000000", "fatura-kdv-orani.png", "F1", "Hazır",
         "AKS2026000000042 · 2026-04-02 · 3.000,00 · OCR N ms güven 95 · okuma: konumlu Tesseract · eski çıktı "
         "korundu · N ms · 770"},
        {"bulanık fatura numarası", "h6000000", "fatura-bulanik.png", "F1", "Kontrol gerekli",
         "YLD2026000000216 · 2026-03-20 · 9.720,00 · OCR N ms güven 95 · okuma: konumlu Tesseract · eski çıktı "
         "korundu · N ms · 770 · kontrol: OCR okuması belirsiz: fatura no YLD2026000000216 (güven N)"},
    };
    for (const auto& d : durumlar)
        EXPECT_EQ(guvensiz(oku(d.bas, resim(d.dosya), d.firma)), (std::pair<std::string, std::string>(d.durum, d.ozet)))
            << d.ne;
    EXPECT_EQ(metin("select tarih from belge_tutar where belge_id like 'h1%'"), "2026-04-05");
    EXPECT_EQ(metin("select kdv_kurus from belge_tutar where belge_id like 'h5%'"), "50000");
    // Each doubt is the document's blocking finding; the doubtful Z report booked nothing, took
    // no key and moved no counter.
    EXPECT_EQ(guvensiz({"", metin("select substr(belge_id, 1, 2), tur, engeller, mesaj from baglama_bulgu where tur = "
                                  "'ocr' order by 1")})
                  .second,
              "h2|ocr|1|tarih okunamadı\n"
              "h3|ocr|1|OCR okuması belirsiz: terminal PAS82913 (güven N)\n"
              "h4|ocr|1|OCR okuması belirsiz: Z no 0208 (güven N)\n"
              "h6|ocr|1|OCR okuması belirsiz: fatura no YLD2026000000216 (güven N)");
    EXPECT_EQ(metin("select count(*) from z_sayac"), "0");
    EXPECT_EQ(metin("select count(*) from belge_anahtar where belge_id like 'h4%'"), "0");
    EXPECT_EQ(metin("select count(*) from belge_satir where belge_id like 'h4%'"), "0");
    // The slip waits with its lines as a proposal.
    EXPECT_EQ(metin("select count(*) from belge_satir where belge_id like 'h3%'"), "3");

    // An invoice dated after today waits as a receipt does.
    {
        SaatSabitle once(gun(2026, 3, 19));
        EXPECT_EQ(oku("h8000000", resim("fatura-limited.png"), "F1"),
                  (std::pair<std::string, std::string>(
                      "Kontrol gerekli", "YLD2026000000210 · 2026-03-20 · 9.720,00 · OCR N ms güven 95 · okuma: konumlu "
                                         "Tesseract · eski çıktı korundu · N ms · 770 · kontrol: tarih bugünden sonra: "
                                         "2026-03-20")));
        EXPECT_EQ(metin("select tur, engeller, mesaj from baglama_bulgu where belge_id like 'h8%'"),
                  "ocr|1|tarih bugünden sonra: 2026-03-20");
    }

    // A receipt dated after today waits; on its day it is ready, and its finding goes.
    {
        SaatSabitle once(gun(2026, 3, 13));
        EXPECT_EQ(oku("h7000000", resim("okc-fis.png"), "F1"),
                  (std::pair<std::string, std::string>(
                      "Kontrol gerekli",
                      "ÖKC fişi · Z 0123 · 180,00 · 2 KDV satırı · 3 kalem · kontrol: tarih bugünden sonra: 14.03.2026")));
    }
    SaatSabitle gunu(gun(2026, 3, 14));
    auto s = belge_isle::belgeyi_isle(*isci, "h7000000-0000-4000-8000-000000000000", resim("okc-fis.png"));
    ASSERT_TRUE(s) << s.hata();
    EXPECT_EQ(s->durum, db::BelgeDurumu::Hazir) << s->ozet;
    EXPECT_EQ(metin("select count(*) from baglama_bulgu where belge_id like 'h7%' and tur = 'ocr'"), "0");
}

// POS slips as OCR read them: the net is what checks a misread total.
TEST_F(GorselOkuyucu, PosGunSonuNetDenetimi) {
    const struct {
        const char* ne;
        std::string bas;
        const char* dosya;
        const char* durum;
        std::string ozet;
    } durumlar[] = {
        {"okunan ve tutan gün sonu", "e1000000", "pos-gun-sonu.png", "Hazır",
         "POS gün sonu · terminal 00123456 · 42 işlem · 1.000,00 · komisyon 25,00 · OCR N ms güven 95"},
        {"net okunmadı: yanlış okunan toplam doğrulanamaz", "e2000000", "pos-netsiz.png", "Kontrol gerekli",
         "POS gün sonu · terminal 00123456 · 42 işlem · 1.009,08 · komisyon 25,00 · kontrol: net tutar okunamadı; "
         "toplam ve komisyon doğrulanamadı"},
    };
    for (const auto& d : durumlar)
        EXPECT_EQ(oku(d.bas, resim(d.dosya), "F1"), (std::pair<std::string, std::string>(d.durum, d.ozet))) << d.ne;
    // The unchecked slip keeps its lines as a proposal to check.
    EXPECT_EQ(metin("select hesap, borc_kurus, alacak_kurus from belge_satir where belge_id like 'e2%' order by sira"),
              "102|98408|0\n653|2500|0\n108|0|100908");
}

}  // namespace

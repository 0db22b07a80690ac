// Image documents end to end with Debian's tesseract: a photographed invoice, cash-register
// receipt, POS end-of-day slip and Z report dropped into a scan folder and read in the
// background into a real store; and the image reader on a worker's own connection for the
// failures and settings that need no scan.
#include <algorithm>
#include <map>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "../libs/belge/tests/pdf_uret.hpp"
#include "belge_isle/isle.hpp"
#include "db/db.hpp"
#include "ortak/test_ajan.hpp"
#include "ortak/yardimci.hpp"
#include "tolva/ocr/goruntu.hpp"
#include "tolva/ocr/ocr.hpp"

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

class Gorsel : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ocr::tesseract_bul()) GTEST_SKIP() << "tesseract yok";
    }
    std::string metin(const std::string& sql) {
        return ajan.depoda([&](db::Baglanti& b) { return test::sorgu_metni(b, sql); });
    }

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
    using Cift = std::pair<std::string, std::string>;
    // Without a firm code the Z report is stored but no counter moves; a receipt's Z number
    // never moves it.
    EXPECT_EQ(oku("b1000000", resim("z-raporu.png"), "").first, "Hazır");
    EXPECT_EQ(oku("b2000000", resim("okc-fis.png"), "F1").first, "Kontrol gerekli");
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
    // Receipts whose items are all untaught wait for them: their lines would stand on "999".
    const std::string belirsiz = ok + " · kalem hesabı belirsiz (999)";
    const Durum durumlar[] = {
        {"bölünmüş toplam tek tutar", "d1000000", resim("fis-bolunmus-toplam.png"), "F1", "Kontrol gerekli",
         "ÖKC fişi · 192,40 · 2 KDV satırı · 3 kalem" + belirsiz},
        {"yanlış okunan oran işaretlerini KDV satırları doğrular", "d2000000", resim("fis-oran-isareti.png"), "F1",
         "Kontrol gerekli", "ÖKC fişi · 175,00 · 2 KDV satırı · 3 kalem" + belirsiz},
        {"telefondan yüklenen fiş: doğrulanmayan oran okunamaz", "d3000000", resim("fis-oran-tutmaz.png"), "",
         "Kontrol gerekli", "ÖKC fişi · 175,00 · 2 KDV satırı · kalemler: 'EKMEK' için KDV oranı okunamadı"},
        {"Z numaralı kafe fişi Z raporu değil", "d4000000", resim("kafe-fisi.png"), "F1", "Kontrol gerekli",
         "ÖKC fişi · Z 0345 · 110,00 · 1 KDV satırı · kalemler: fiş kalemleri okunamadı; gider satırı yok"},
        {"kalemsiz fiş", "d5000000", resim("fis-kalemsiz.png"), "F1", "Kontrol gerekli",
         "ÖKC fişi · 45,00 · 0 KDV satırı · kalemler: fiş kalemleri okunamadı; gider satırı yok"},
        {"Z ve EKÜ numarası bir satırda", "d6000000", resim("z-eku.png"), "F3", "Hazır",
         "Z raporu · Z 0013 · 600,00 · 1 KDV satırı · satış fişi hazır" + ok},
        {"aynı fiş başka firmada", "d7000000", resim("fis-bolunmus-toplam.png"), "F2", "Kontrol gerekli",
         "ÖKC fişi · 192,40 · 2 KDV satırı · 3 kalem" + belirsiz},
        {"aynı fiş aynı firmada", "d8000000", resim("fis-bolunmus-toplam.png"), "F1", "Mükerrer",
         "Mükerrer ÖKC fişi (d1000000)"},
        {"aynı fotoğraf sonra firma için taranır", "d9000000", resim("fis-oran-tutmaz.png"), "F4", "Mükerrer",
         "Mükerrer ÖKC fişi (d3000000)"},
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

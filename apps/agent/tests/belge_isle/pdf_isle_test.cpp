// The PDF branch of the pipeline and the storage of text-read invoices, on a real store: the
// test PDFs are built here, scanned pages are read by the real tesseract.
#include "belge_isle/pdf_isle.hpp"

#include <leptonica/allheaders.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../libs/belge/tests/pdf_uret.hpp"
#include "belge_isle/isle.hpp"
#include "belge_isle/ocr_faturasi.hpp"
#include "tolva/ocr/ocr.hpp"
#include "tolva/ortak/zaman.hpp"
#include "db/belge.hpp"
#include "db/kalem.hpp"
#include "ortak/gecici_ajan.hpp"
#include "ortak/ubl_uret.hpp"
#include "ortak/yardimci.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tolva::test_pdf;
using tolva::belge::FaturaBilgisi;
using tolva::test::OrtamDegiskeni;

// Net and VAT are fixed at 1.000,00 and 200,00, so only a total of 1.200,00 adds up; a caller
// passes another total to build an invoice that contradicts itself.
std::vector<std::string> fatura_satirlari(const std::string& no, const std::string& vkn, const std::string& toplam,
                                          const std::string& tarih = "15.03.2026") {
    return {"ÖRNEK TİCARET A.Ş.",  "VKN: " + vkn, "Fatura No: " + no, "Fatura Tarihi: " + tarih,
            "Mal Hizmet Toplam Tutarı: 1.000,00 TL", "Hesaplanan KDV Toplamı: 200,00 TL",
            "Ödenecek Tutar: " + toplam + " TL"};
}

// Each test gets its own temporary agent and store. Helpers write a file, register it and run the
// pipeline, and checks then read the result back from the tables rather than from return values.
class PdfBoru : public ::testing::Test {
protected:
    tolva::test::GeciciAjan ajan;
    // Members are initialised in declaration order, so this must stay after ajan and before b,
    // which refers into it. Destruction runs the other way: the lock is given up before the agent
    // goes.
    std::optional<tolva::ajan::Kilitli<tolva::db::Baglanti>::Tutucu> tutucu = ajan.durum.db->kilitle();
    tolva::db::Baglanti& b = **tutucu;
    // Tests start with OCR not asked for, whatever the environment of the run says. A test that
    // needs it declares a second OrtamDegiskeni over this one.
    OrtamDegiskeni ocr_kapali{"TOLVA_PDF_OCR", nullptr};
    // Numbers the digest text given to belge_ekle, so files of one test differ there and a
    // duplicate can only be found by its invoice key.
    int sayac = 0;

    // Gives the first column of the first row as text, so counts are compared as "0" or "1". A
    // query without a row gives "(yok)", which keeps a missing row apart from an empty value.
    std::string tek(const std::string& s) {
        auto k = b.hazirla(s);
        EXPECT_TRUE(k) << s;
        if (!k) return {};
        auto r = k->adim();
        return r && *r ? k->metin(0) : std::string("(yok)");
    }
    std::string kaydet(const std::string& ad, const std::string& icerik) {
        const fs::path yol = ajan.klasor / ad;
        // The stream is a temporary and closes at the end of this statement, so the content is
        // fully on disk before the document is registered.
        std::ofstream(yol, std::ios::binary) << icerik;
        auto id = tolva::db::belge_ekle(b, yol, "PDF", "ozet-" + std::to_string(++sayac));
        EXPECT_TRUE(id && *id);
        return **id;
    }
    // Reads through the pipeline; gives (status, summary) as stored.
    std::pair<std::string, std::string> isle(const std::string& id) {
        // The path is taken from the store, as registered. A true result means that the reading
        // was carried through, not that an invoice was found: unreadable files pass here too and
        // show it in their status.
        auto r = tolva::belge_isle::belgeyi_isle(b, id, tek("select dosya from belge where id = '" + id + "'"));
        EXPECT_TRUE(r) << (r ? "" : r.hata());
        return {tek("select durum from belge where id = '" + id + "'"), tek("select ozet from belge where id = '" + id + "'")};
    }
    std::string son_gunluk(const std::string& tur) {
        // The highest id is the latest entry, so a test can read the same document or several in
        // turn and still see the last message.
        return tek("select mesaj from gunluk where tur = '" + tur + "' order by id desc limit 1");
    }
};

TEST_F(PdfBoru, MetinKatmaniFaturaHazirVeMukerrer) {
    // The taught text has the form ocr_kalem_metni builds from the seller's tax number. This match
    // is what gives account 770 and the status Hazır; the next test leaves it out and ends on 999.
    ASSERT_TRUE(tolva::db::kalem_ogret(b, "Fatura VKN 1234567890", "770"));
    const std::string pdf = metin_pdf(fatura_satirlari("ABC2026000000123", "1234567890", "1.200,00"));
    const std::string id = kaydet("fatura.pdf", pdf);
    using Cift = std::pair<std::string, std::string>;
    EXPECT_EQ(isle(id), Cift("Hazır", "ABC2026000000123 · 2026-03-15 · 1.200,00 · 1 sayfa · 770"));
    EXPECT_EQ(son_gunluk("okuma"), "fatura.pdf → Hazır");
    // Amounts are stored in kuruş, so 1.000,00 becomes 100000, and the date is turned from
    // 15.03.2026 into 2026-03-15. The seller column holds the file name here, not the company line
    // of the page.
    EXPECT_EQ(tek("select matrah_kurus || '|' || kdv_kurus || '|' || toplam_kurus || '|' || tarih || '|' || satici || '|' "
                  "|| evrak_no || '|' || vergi_no from belge_tutar where belge_id = '" + id + "'"),
              "100000|20000|120000|2026-03-15|fatura.pdf|ABC2026000000123|1234567890");
    // The key joins the invoice number and the seller's tax number, nothing of the file itself,
    // which is why a copy with other bytes still collides with it.
    EXPECT_EQ(tek("select group_concat(anahtar) from belge_anahtar where belge_id = '" + id + "'"),
              "F:ABC2026000000123|1234567890");
    const auto kalemler = tolva::db::belge_kalemleri_oku(b, id);
    ASSERT_EQ(kalemler.size(), 1u);
    EXPECT_EQ(kalemler[0].hesap, "770");

    // The same invoice in another file: refused, nothing written for it.
    const std::string ikinci = kaydet("kopya.pdf", pdf + "\n% ikinci\n");
    // The copy differs only by a trailing PDF comment line, so its bytes change while the text
    // read from it stays the same.
    const auto [durum, ozet] = isle(ikinci);
    EXPECT_EQ(durum, "Mükerrer");
    // The summary names the earlier document by the first eight characters of its id, so a person
    // can find the one that holds the key.
    EXPECT_EQ(ozet, "Mükerrer: aynı belge daha önce alınmış (" + id.substr(0, 8) + ")");
    EXPECT_EQ(son_gunluk("mukerrer"), "kopya.pdf · F:ABC2026000000123|1234567890");
    EXPECT_EQ(son_gunluk("okuma"), "kopya.pdf → Mükerrer");
    EXPECT_EQ(tek("select count(*) from belge_tutar where belge_id = '" + ikinci + "'"), "0");
    EXPECT_TRUE(tolva::db::belge_kalemleri_oku(b, ikinci).empty());

    // Reading the first again finds its own key.
    EXPECT_EQ(isle(id).first, "Hazır");
    // Still one item after a second reading: items are replaced, not added to.
    EXPECT_EQ(tolva::db::belge_kalemleri_oku(b, id).size(), 1u);
}

// An unknown account holds the document back but loses nothing: the amounts, an item on the
// placeholder account 999 and the invoice key are all stored, so a person only has the account
// left to settle.
TEST_F(PdfBoru, HesapYoksaKontrolGerekliTutarlarYazilir) {
    const std::string id = kaydet("bilinmez.pdf", metin_pdf(fatura_satirlari("XYZ2026000000009", "1234567890", "1.200,00")));
    const auto [durum, ozet] = isle(id);
    EXPECT_EQ(durum, "Kontrol gerekli");
    EXPECT_EQ(ozet, "XYZ2026000000009 · 2026-03-15 · 1.200,00 · 1 sayfa · hesap planı boş ya da eşleşme yok");
    EXPECT_EQ(tek("select toplam_kurus from belge_tutar where belge_id = '" + id + "'"), "120000");
    const auto kalemler = tolva::db::belge_kalemleri_oku(b, id);
    ASSERT_EQ(kalemler.size(), 1u);
    EXPECT_EQ(kalemler[0].hesap, "999");
    EXPECT_EQ(tek("select count(*) from belge_anahtar where belge_id = '" + id + "'"), "1");
}

// The direction is the firm's: its own tax number as the seller makes a sale, which is recorded
// and left for a person, never posted as a purchase; any other seller is a purchase.
TEST_F(PdfBoru, SatisFaturasiAlisOlarakIslenmez) {
    const std::string firma_vkn = tolva::test::gecerli_vkn("314159265");
    const std::string tedarikci = tolva::test::gecerli_vkn("271828182");
    // The firm's tax number is looked up through this setting, named by the firm code that
    // belge_firmasi_yaz puts on the document below.
    ASSERT_TRUE(b.calistir("insert into ayar (anahtar, deger) values ('firma_vkn.ACME', '" + firma_vkn + "')"));
    // The firm's own number is taught as well as the supplier's. The sale therefore lacks an item
    // because of its direction, not for want of an account, and the third case can reach Hazır.
    ASSERT_TRUE(tolva::db::kalem_ogret(b, "Fatura VKN " + firma_vkn, "770"));
    ASSERT_TRUE(tolva::db::kalem_ogret(b, "Fatura VKN " + tedarikci, "770"));
    struct Durum {
        const char* ad;
        std::string satici;
        const char* firma;
        const char* yon;
        std::pair<std::string, std::string> sonuc;
    };
    using Cift = std::pair<std::string, std::string>;
    const Durum durumlar[] = {
        {"satis.pdf", firma_vkn, "ACME", "satis",
         Cift("Kontrol gerekli",
              "SAT2026000000001 · 2026-03-15 · 1.200,00 · 1 sayfa · satış faturası metinden okundu; alış olarak işlenmez")},
        {"alis.pdf", tedarikci, "ACME", "alis", Cift("Hazır", "SAT2026000000002 · 2026-03-15 · 1.200,00 · 1 sayfa · 770")},
        // Without the firm's number nothing is a sale.
        {"firmasiz.pdf", firma_vkn, "", "alis", Cift("Hazır", "SAT2026000000003 · 2026-03-15 · 1.200,00 · 1 sayfa · 770")},
    };
    // Gives each case its own invoice number, ending in 1, 2 and 3. The first and third share a
    // seller, so an equal number could make them look like one invoice.
    int no = 0;
    for (const auto& d : durumlar) {
        const std::string id = kaydet(d.ad, metin_pdf(fatura_satirlari("SAT202600000000" + std::to_string(++no), d.satici,
                                                                      "1.200,00")));
        // The firm has to be on the document before it is read, because the reading compares the
        // seller with that firm's number to settle the direction.
        ASSERT_TRUE(tolva::db::belge_firmasi_yaz(b, id, d.firma));
        EXPECT_EQ(isle(id), d.sonuc) << d.ad;
        EXPECT_EQ(tek("select yon from belge_tutar where belge_id = '" + id + "'"), d.yon) << d.ad;
        EXPECT_EQ(tolva::db::satis_faturasi_mi(b, id), std::string_view(d.yon) == "satis") << d.ad;
        // A sale gets no purchase item and no duplicate key.
        const bool satis = std::string_view(d.yon) == "satis";
        EXPECT_EQ(tolva::db::belge_kalemleri_oku(b, id).size(), satis ? 0u : 1u) << d.ad;
        EXPECT_EQ(tek("select count(*) from belge_anahtar where belge_id = '" + id + "'"), satis ? "0" : "1") << d.ad;
    }
}

TEST_F(PdfBoru, OkunamayanPdfNedenleri) {
    struct Durum {
        const char* ad;
        std::string icerik;
        const char* ozet;
    };
    // Counts in the messages are characters, not bytes, with one line feed per line and one more:
    // the 49 characters of alansiz.pdf give 51, and the seven lines of subat31.pdf hold 182 and
    // give 190. In tutmuyor.pdf, 1.000,00 + 200,00 is 1.200,00 against a stated 1.500,00.
    const Durum durumlar[] = {
        {"imzasiz.pdf", "merhaba", "PDF okunamadı: PDF imzası yok"},
        {"sifreli.pdf", pdf_dosyasi({flate_akis(metin_sayfasi(fatura_satirlari("ABC1", "1234567890", "1.200,00")))}, "/Encrypt 9 0 R"),
         "PDF şifreli, metin okunamadı"},
        // 22 characters and two line feeds: 24 in all, below 25.
        {"kisa.pdf", metin_pdf({"1234567890123456789012"}), "metin katmanı yok (1 akış) — taranmış PDF; TOLVA_PDF_OCR=1 ile deneysel OCR"},
        {"alansiz.pdf", metin_pdf({"Sayın müşterimiz, bu bir bilgilendirme yazısıdır."}),
         "PDF metni okundu (51 karakter) ama fatura alanları bulunamadı"},
        {"sinirda.pdf", metin_pdf({"12345678901234567890123"}), "PDF metni okundu (25 karakter) ama fatura alanları bulunamadı"},
        {"tutmuyor.pdf", metin_pdf(fatura_satirlari("ABC2026000000124", "1234567890", "1.500,00")),
         "PDF alanları eksik/uyumsuz: matrah + KDV toplamı belgedeki toplamla tutmuyor"},
        // No 31 February: the date is not read, so no invoice is formed.
        {"subat31.pdf", metin_pdf(fatura_satirlari("ABC2026000000125", "1234567890", "1.200,00", "31.02.2026")),
         "PDF metni okundu (190 karakter) ama fatura alanları bulunamadı"},
        // The negative total is not read as its absolute value.
        {"eksi.pdf", metin_pdf(fatura_satirlari("ABC2026000000126", "1234567890", "-1.200,00")),
         "PDF alanları eksik/uyumsuz: matrah + KDV toplamı belgedeki toplamla tutmuyor"},
        {"taranmis.pdf", goruntu_pdf({std::string("\xFF\xD8\xFF\xE0", 4) + std::string(3000, 'x')}),
         "metin katmanı yok (0 akış) — taranmış PDF; TOLVA_PDF_OCR=1 ile deneysel OCR"},
    };
    for (const auto& d : durumlar) {
        const std::string id = kaydet(d.ad, d.icerik);
        using Cift = std::pair<std::string, std::string>;
        EXPECT_EQ(isle(id), Cift("Kontrol gerekli", d.ozet)) << d.ad;
        EXPECT_EQ(son_gunluk("okuma"), std::string(d.ad) + " → Kontrol gerekli");
        // None of these files may take an invoice key, not even those whose number was readable
        // but whose totals disagree.
        EXPECT_EQ(tek("select count(*) from belge_anahtar where belge_id = '" + id + "'"), "0") << d.ad;
    }

    // From here to the end of the test OCR is asked for. The text "kisa" is far below the 25
    // character limit, so the reader turns to page images, and this PDF embeds none.
    OrtamDegiskeni acik("TOLVA_PDF_OCR", "1");
    const std::string id = kaydet("gorsel-yok.pdf", metin_pdf({"kisa"}));
    EXPECT_EQ(isle(id).second,
              "metin katmanı yok (1 akış), gömülü sayfa görüntüsü de yok — taranmış PDF yeniden çekilmeli");
}

// A test image of the OCR fixtures as a scanner's JPEG page.
std::string jpeg_sayfa(const char* ad) {
    // Re-encodes the fixture in memory as a JPEG of quality 90, since goruntu_pdf embeds the page
    // bytes as they are given. A missing or unreadable image gives an empty string, which callers
    // check before building the PDF.
    PIX* pix = pixRead((std::string(TOLVA_KAYNAK_KOK "/libs/ocr/tests/veri/") + ad).c_str());
    if (!pix) return {};
    l_uint8* veri = nullptr;
    size_t boy = 0;
    std::string jpeg;
    // Leptonica returns 0 on success and leaves the buffer to the caller, so the bytes are copied
    // into the string before lept_free releases it.
    if (pixWriteMemJpeg(&veri, &boy, pix, 90, 0) == 0) jpeg.assign(reinterpret_cast<const char*>(veri), boy);
    lept_free(veri);
    pixDestroy(&pix);
    return jpeg;
}

// Scanned pages: read by tesseract one at a time in an owner-only work folder that is gone
// afterwards, also when a page fails.
TEST_F(PdfBoru, TaranmisPdfTesseractIleOkunur) {
    const std::string jpeg = jpeg_sayfa("fis-duz.png");
    ASSERT_FALSE(jpeg.empty());

    // Temporary files are sent to a folder of the test's own, so that finding it empty at the end
    // shows that nothing was left behind.
    const fs::path tmp = ajan.klasor / "tmp";
    fs::create_directories(tmp);
    OrtamDegiskeni tmpdir("TMPDIR", tmp.c_str());
    // Holds tesseract to one OpenMP thread.
    OrtamDegiskeni omp("OMP_THREAD_LIMIT", "1");
    OrtamDegiskeni acik("TOLVA_PDF_OCR", "1");

    const std::string id = kaydet("tarama.pdf", goruntu_pdf({jpeg}));
    const auto [durum, ozet] = isle(id);
    EXPECT_EQ(durum, "Kontrol gerekli");
    // The receipt has a date and totals but no invoice number: read, yet no invoice.
    EXPECT_TRUE(ozet.starts_with("taranmış PDF · 1 sayfa OCR'landı (")) << ozet;
    // The character count and the middle of the message depend on what the engine reads, so only
    // the fixed beginning and end are compared.
    EXPECT_TRUE(ozet.ends_with(" karakter) ama fatura alanları bulunamadı")) << ozet;
    EXPECT_EQ(son_gunluk("okuma"), "tarama.pdf → Kontrol gerekli");

    // A DCT stream that is no JPEG fails in the engine.
    const std::string bozuk = kaydet("bozuk.pdf", goruntu_pdf({std::string("\xFF\xD8\xFF\xE0", 4) + std::string(3000, 'x')}));
    EXPECT_EQ(isle(bozuk).second, "1 sayfa görüntüsü OCR'landı ama metin çıkmadı (1 sayfa başarısız)");
    EXPECT_TRUE(fs::is_empty(tmp));

    // Without TOLVA_PDF_OCR the same file is not read.
    OrtamDegiskeni kapali("TOLVA_PDF_OCR", "evet");
    // The variable is set here, but to "evet", and that does not turn OCR on. The message is the
    // one given when it is not set at all, and the earlier reading of the same document does not
    // change it.
    EXPECT_EQ(isle(id).second, "metin katmanı yok (0 akış) — taranmış PDF; TOLVA_PDF_OCR=1 ile deneysel OCR");
}

// An invoice on scanned pages is held back as an image invoice is: a number tesseract was
// unsure of, a date after today.
TEST_F(PdfBoru, TaranmisPdfFaturasiOkumaDenetimleri) {
    // Without the engine no case below could be read, so the test is skipped rather than failed.
    if (!tolva::ocr::tesseract_bul()) GTEST_SKIP() << "tesseract yok";
    // All sellers are taught, so each case finds account 770, and a document held back is held by
    // the reading check alone.
    for (const char* vkn : {"1234567890", "3456789014", "5678901233"})
        ASSERT_TRUE(tolva::db::kalem_ogret(b, std::string("Fatura VKN ") + vkn, "770"));
    const fs::path tmp = ajan.klasor / "tmp";
    fs::create_directories(tmp);
    OrtamDegiskeni tmpdir("TMPDIR", tmp.c_str());
    OrtamDegiskeni omp("OMP_THREAD_LIMIT", "1");
    OrtamDegiskeni acik("TOLVA_PDF_OCR", "1");
    // Durations and the engine's confidences vary from run to run and version to version.
    auto sayisiz = [](std::string s) {
        // Turns "812 ms" into "N ms" and "güven 41" into "güven N", so the rest of the summary can
        // be compared word for word.
        return std::regex_replace(std::regex_replace(s, std::regex("[0-9]+ ms"), "N ms"), std::regex("güven [0-9]+"),
                                  "güven N");
    };
    using Cift = std::pair<std::string, std::string>;
    const struct {
        const char* ne;
        const char* sayfa;
        std::chrono::sys_days bugun;  // the agent's
        Cift beklenen;
        const char* bulgu;
    } durumlar[] = {
        {"güvenle okunan", "fatura.png", std::chrono::year{2026} / 4 / 30,
         {"Hazır", "taranmış PDF · 1 sayfa · abc2026000000123 · 2026-03-15 · 1.200,00 · OCR N ms · 770"}, ""},
        {"bulanık numara", "fatura-bulanik.png", std::chrono::year{2026} / 4 / 30,
         {"Kontrol gerekli", "taranmış PDF · 1 sayfa · YLD2026000000210 · 2026-03-20 · 9.720,00 · OCR N ms · 770 · "
                             "kontrol: OCR okuması belirsiz: fatura no YLD2026000000210 (güven N)"},
         "OCR okuması belirsiz: fatura no YLD2026000000210 (güven N)"},
        {"bugünden sonraki tarih", "fatura-kdv-orani.png", std::chrono::year{2026} / 4 / 1,
         {"Kontrol gerekli", "taranmış PDF · 1 sayfa · AKS2026000000042 · 2026-04-02 · 3.000,00 · OCR N ms · 770 · "
                             "kontrol: tarih bugünden sonra: 2026-04-02"},
         "tarih bugünden sonra: 2026-04-02"},
    };
    for (const auto& d : durumlar) {
        // The date check asks the agent's clock, so each case fixes its own today. With 1 April
        // the invoice of 2 April lies one day ahead and is held back; noon keeps the clock well
        // away from a change of day.
        tolva::zaman::saat_degistir(std::make_shared<tolva::test::SabitSaat>(d.bugun + std::chrono::hours{12}));
        const std::string jpeg = jpeg_sayfa(d.sayfa);
        ASSERT_FALSE(jpeg.empty()) << d.sayfa;
        const std::string id = kaydet(std::string(d.sayfa) + ".pdf", goruntu_pdf({jpeg}));
        const auto [durum, ozet] = isle(id);
        EXPECT_EQ((Cift{durum, sayisiz(ozet)}), d.beklenen) << d.ne;
        // Findings of the kind "ocr" must match too. group_concat over no rows gives NULL, so
        // coalesce turns the clean case into the empty text expected for it.
        EXPECT_EQ(sayisiz(tek("select coalesce(group_concat(mesaj, ' | '), '') from baglama_bulgu where belge_id = '" +
                              id + "' and tur = 'ocr'")),
                  d.bulgu)
            << d.ne;
    }
    // The clock is shared by the whole process, so the fixed one is taken out before other tests
    // run.
    tolva::zaman::saat_degistir(nullptr);
    EXPECT_TRUE(fs::is_empty(tmp));
}

// The item text is what the dictionary is asked for. The fields are filled in one by one to show
// their rank: tax number before seller name before invoice number, each with its outer spaces cut
// off.
TEST(OcrFaturasi, KalemMetniVeAnahtarsizFatura) {
    FaturaBilgisi f;
    f.fatura_no = " A1 ";
    EXPECT_EQ(tolva::belge_isle::ocr_kalem_metni(f), "Fatura A1");
    f.satici = " Satıcı Ltd ";
    EXPECT_EQ(tolva::belge_isle::ocr_kalem_metni(f), "Satıcı Ltd");
    f.satici_vkn = " 1234567890 ";
    EXPECT_EQ(tolva::belge_isle::ocr_kalem_metni(f), "Fatura VKN 1234567890");

    // Without a tax number an invoice gets the key of its number, date and total: a second
    // document with the same is shown for checking, never refused as a duplicate.
    tolva::test::GeciciAjan ajan;
    auto tutucu = ajan.durum.db->kilitle();
    tolva::db::Baglanti& b = **tutucu;
    FaturaBilgisi g;
    g.fatura_no = "N1";
    g.tarih = "01.02.2026";
    // Amounts are in kuruş: 1000 + 200 = 1200, which the summaries below show as 12,00.
    g.matrah = 1000;
    g.kdv = 200;
    g.toplam = 1200;
    // Keeps the id of the first document, which holds the key; the second document's summary must
    // point to it.
    std::string ilk;
    for (const char* ad : {"a.pdf", "b.pdf"}) {
        const fs::path yol = ajan.klasor / ad;
        std::ofstream(yol) << ad;
        auto id = tolva::db::belge_ekle(b, yol, "PDF", ad);
        ASSERT_TRUE(id && *id);
        if (ilk.empty()) ilk = **id;
        // The last two texts frame the summary: "ön" comes before the invoice fields and "son"
        // after them. When both are empty, as in the later reading, no stray separator is left.
        const auto r = tolva::belge_isle::ocr_faturasini_kaydet(b, **id, yol, g, "ön", "son");
        // Both documents need checking, but for different reasons, which only the summary tells
        // apart: the first has no account, the second matches the first in number, date and total.
        EXPECT_EQ(r.durum, tolva::db::BelgeDurumu::KontrolGerekli);
        EXPECT_EQ(r.ozet, ilk == **id ? "ön · N1 · 01.02.2026 · 12,00 · son · hesap planı boş ya da eşleşme yok"
                                      : "ön · N1 · 01.02.2026 · 12,00 · son · kontrol: aynı evrak no, tarih ve "
                                        "toplamla başka belge var (" + ilk.substr(0, 8) + ")");
    }
    // Read again, the first keeps its own key.
    EXPECT_EQ(tolva::belge_isle::ocr_faturasini_kaydet(b, ilk, ajan.klasor / "a.pdf", g, "", "").ozet,
              "N1 · 01.02.2026 · 12,00 · hesap planı boş ya da eşleşme yok");
    auto k = b.hazirla("select group_concat(anahtar || '=' || belge_id) from belge_anahtar");
    ASSERT_TRUE(k);
    ASSERT_TRUE(k->adim());
    // One row only: the second document stored no key, and the repeated reading added none. The
    // key carries the date as 2026-02-01 although the invoice gave 01.02.2026, and the total in
    // kuruş.
    EXPECT_EQ(k->metin(0), "N:|N1|2026-02-01|1200=" + ilk);
}

}  // namespace

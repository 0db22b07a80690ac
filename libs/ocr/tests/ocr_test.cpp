/*
 * Checks the OCR library from its small text and settings helpers up to whole runs of goruntu_oku.
 * The first tests feed tables of inputs to the word-table parser, the confidence score, the
 * settings readers and the path searches; the next ones decode and write images in private
 * folders. The fixtures near the end run goruntu_oku against a shell script posing as the engine
 * or against an installed tesseract, and look for work folders left behind. Settings reach the
 * library through environment variables, which belong to the whole process, so an Ortam object has
 * to live until the call it configures, and any threads making that call, have finished.
 */
#include "tolva/ocr/ocr.hpp"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>

#include "ocr_test_ortak.hpp"
#include "tolva/belge/metin.hpp"
#include "tolva/ocr/butce.hpp"
#include "tolva/ocr/goruntu.hpp"
#include "tolva/ortak/unicode.hpp"

namespace fs = std::filesystem;
using namespace tolva::ocr;
using namespace tolva::ocr::test;
using namespace std::chrono_literals;

namespace {

TEST(OcrHatasi, SabitMetinler) {
    EXPECT_EQ(ocr_hatasi_yaz(OcrHatasi::bicim("bozuk")), "görüntü biçimi: bozuk");
    EXPECT_EQ(ocr_hatasi_yaz(OcrHatasi::motor_yok()), "OCR motoru bulunamadı (tesseract)");
    EXPECT_EQ(OcrHatasi::motor("OCR 5 saniyede bitmedi").metin(), "OCR motoru hata verdi: OCR 5 saniyede bitmedi");
    EXPECT_EQ(OcrHatasi::metin_yok().metin(), "OCR metin üretmedi");
}

TEST(TsvSozcukleri, Tablo) {
    // Level 5 rows are the candidate words; the page and line rows above them yield nothing. The
    // rows also cover a CRLF ending, three word rows that must be dropped, and a last row with no
    // newline after it.
    const std::string tsv =
        "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n"
        "1\t1\t0\t0\t0\t0\t0\t0\t500\t300\t-1\t\n"
        "4\t1\t1\t1\t1\t0\t10\t10\t200\t20\t-1\t\n"
        "5\t1\t1\t1\t1\t1\t10\t10\t80\t20\t95.556320\tTOPLAM\n"
        "5\t1\t1\t1\t1\t2\t100\t10\t80\t20\t50.9\t*1.006,60\r\n"
        "5\t1\t1\t1\t2\t1\t10\t40\t80\t20\t100\tİŞLEM\n"
        "5\t1\t1\t1\t2\t2\t10\t40\t80\t20\t3\t \n"          // blank: no word
        "5\t1\t1\t1\t2\t3\t10\t40\t80\t20\t-1\tx\n"         // no confidence
        "5\t1\t1\t1\t2\t4\t10\t40\t80\t20\t7\n"              // too few columns
        "5\t1\t2\t1\t1\t1\t10\t90\t80\t20\t0.4\tNET\n"      // another block: another line
        "5\t1\t2\t1\t1\t2\t10\t90\t80\t20\t140\t975,00";
    // Confidence is cut to a whole number, not rounded (95.556320 gives 95, 50.9 gives 50, 0.4
    // gives 0), and 140 is held to 100. The third field is a running line index from 0: it moves
    // on when the line changes within a block (İŞLEM, 1) and again when the block changes (NET,
    // 2), although NET's own line_num is back at 1.
    EXPECT_EQ(tsv_sozcukleri(tsv), (std::vector<OcrSozcugu>{{"TOPLAM", 95, 0},
                                                          {"*1.006,60", 50, 0},
                                                          {"İŞLEM", 100, 1},
                                                          {"NET", 0, 2},
                                                          {"975,00", 100, 2}}));
    EXPECT_TRUE(tsv_sozcukleri("").empty());
}

TEST(MetinGuveni, Tablo) {
    struct Durum { const char* metin; int guven; };
    // The rows agree with one rule: the percentage of characters that count, minus 10, plus 10
    // once there are six digits, held between 0 and 95. "1234567890/" would reach 100 and is held
    // to 95, while "@@@@" would fall to -10 and is held to 0. Punctuation usual on receipts, such
    // as the colon, comma, brackets and percent sign, counts as good; @ and * do not.
    const Durum durumlar[] = {
        {"Fatura 12345", 90},       // all counted, five digits
        {"1234567890/", 95},        // ten digits and a slash
        {"TOPLAM: 1.234,56 (KDV %20)", 95},
        {"", 0},
        {"@@@@", 0},
        {"ab@@", 40},               // half: 50 - 10
        {"ŞİĞÜÖÇ ışığı", 90},       // Turkish letters are letters
        {"a*b*c*d*123456", 71},     // 10 of 14: 71, minus 10, plus 10 for six digits
    };
    for (const auto& d : durumlar)
        EXPECT_EQ(metin_guveni(d.metin), d.guven) << d.metin;
    // Six letters and digits is what the fake engine's "kisa" mode writes, and goruntu_oku answers
    // that text with metin_yok.
    EXPECT_EQ(harf_rakam_sayisi("a1 b2 c3"), 6u);
    // Characters are counted, not bytes: Ş, İ, ğ and ü take two bytes each in UTF-8, so a byte
    // count would give 12 here.
    EXPECT_EQ(harf_rakam_sayisi("Ş1 İ2 ğ3 ü4"), 8u);
}

// The value is trimmed and compared without regard to case. Unset or blank gives the default,
// while a value that is set but is not exactly "tesseract" selects Windows, even a near miss such
// as "tesseract4".
TEST(Ayarlar, MotorSecimi) {
    struct Durum { std::optional<std::string> deger; MotorTuru beklenen; };
    const Durum durumlar[] = {
        {std::nullopt, MotorTuru::Tesseract},  // Linux default
        {" Tesseract ", MotorTuru::Tesseract},
        {"TESSERACT", MotorTuru::Tesseract},
        {"  ", MotorTuru::Tesseract},
        {"windows", MotorTuru::Windows},
        {"auto", MotorTuru::Windows},
        {"tesseract4", MotorTuru::Windows},
    };
    for (const auto& d : durumlar) {
        // Built anew in each round, so the previous row's value is put back before the next one is
        // set.
        Ortam o("TOLVA_OCR_MOTOR", d.deger);
        EXPECT_EQ(motor_secimi(), d.beklenen) << d.deger.value_or("(yok)");
    }
}

TEST(Ayarlar, PsmZamanAsimiDil) {
    struct Psm { std::optional<std::string> deger; int beklenen; };
    // The value is trimmed and one leading plus is allowed; leading zeros are harmless, so "013"
    // is 13. Zero, negatives, 14 and above, fractions and non-numbers all fall back to 6.
    const Psm psm[] = {{std::nullopt, 6}, {"14", 6}, {"0", 6}, {"-3", 6}, {"x", 6}, {"", 6}, {"+", 6},
                       {" 11 ", 11}, {"+4", 4}, {"++4", 6}, {"256", 6}, {"013", 13}, {"4.0", 6}};
    for (const auto& d : psm) {
        Ortam o("TOLVA_OCR_PSM", d.deger);
        EXPECT_EQ(psm_degeri(), d.beklenen) << d.deger.value_or("(yok)");
    }
    struct Sn { std::optional<std::string> deger; std::uint64_t beklenen; };
    // Unlike the page mode, this value is not trimmed, so " 30" falls back to 120. Zero also means
    // the default rather than an instant time-out. The full 64-bit range is accepted: the largest
    // value is kept as it is, and one more overflows and gives 120.
    const Sn sn[] = {{std::nullopt, 120}, {"0", 120}, {" 30", 120}, {"30 ", 120}, {"abc", 120}, {"-5", 120},
                     {"30", 30}, {"+30", 30}, {"18446744073709551615", 18446744073709551615ull},
                     {"18446744073709551616", 120}};
    for (const auto& d : sn) {
        Ortam o("TOLVA_OCR_SN", d.deger);
        EXPECT_EQ(zaman_asimi_sn(), d.beklenen) << d.deger.value_or("(yok)");
    }
    {
        Ortam o("TOLVA_OCR_DIL", std::nullopt);
        EXPECT_EQ(ocr_dili(), "tur+eng");
    }
    {
        Ortam o("TOLVA_OCR_DIL", "");
        // An empty language is kept and not replaced by the default, and spaces are kept too. The
        // engine is left to refuse such a value, as BosDilCikisKoduylaBildirilir shows.
        EXPECT_EQ(ocr_dili(), "");
    }
    {
        Ortam o("TOLVA_OCR_DIL", " eng ");
        EXPECT_EQ(ocr_dili(), " eng ");
    }
    {
        Ortam o("TOLVA_OCR_DIL", "tur\xff");  // not UTF-8: missing
        EXPECT_EQ(ocr_dili(), "tur+eng");
    }
}

TEST(Ayarlar, YerelKlasorVeAdaylar) {
    {
        Ortam o("LOCALAPPDATA", std::nullopt);
        EXPECT_FALSE(yerel_klasor());
        const std::vector<fs::path> beklenen = {"C:\\Program Files\\Tesseract-OCR\\tesseract.exe",
                                                "C:\\Program Files (x86)\\Tesseract-OCR\\tesseract.exe"};
        EXPECT_EQ(tesseract_adaylari(), beklenen);
    }
    {
        // An empty variable counts as unset; otherwise the result would be a relative "tolva"
        // folder under the current directory.
        Ortam o("LOCALAPPDATA", "");
        EXPECT_FALSE(yerel_klasor());
    }
    Ortam o("LOCALAPPDATA", "/yerel");
    EXPECT_EQ(yerel_klasor(), fs::path("/yerel/tolva"));
    auto adaylar = tesseract_adaylari();
    // With a local folder known, its candidate goes in front of the two fixed ones, so a private
    // copy is preferred to a system-wide one.
    ASSERT_EQ(adaylar.size(), 3u);
    EXPECT_EQ(adaylar[0], fs::path("/yerel/tolva/tesseract/tesseract.exe"));
    EXPECT_EQ(adaylar[2], fs::path("C:\\Program Files (x86)\\Tesseract-OCR\\tesseract.exe"));
}

TEST(TesseractBul, SiraVeYoksayilanlar) {
    Klasor k;
    const fs::path a = k / "a", b = k / "b";
    dosya_yaz(a / "tesseract.exe", "", true);
    dosya_yaz(b / "tesseract", "", true);
    fs::create_directories(k / "klasor-tesseract");
    Ortam yerel("LOCALAPPDATA", std::nullopt);
    // Folder a holds just "tesseract.exe" and folder b just "tesseract", so the answer reveals
    // whether names or folders are tried first. The double colon puts an empty entry between them,
    // which must not disturb the search.
    Ortam yol("PATH", a.string() + "::" + b.string());

    // Every folder is tried for "tesseract" before any for "tesseract.exe".
    {
        Ortam t("TOLVA_TESSERACT", std::nullopt);
        EXPECT_EQ(tesseract_bul(), b / "tesseract");
    }
    // A folder or a missing file in TOLVA_TESSERACT is passed over.
    for (const std::string& deger : {(k / "klasor-tesseract").string(), (k / "yok").string(), std::string()}) {
        Ortam t("TOLVA_TESSERACT", deger);
        EXPECT_EQ(tesseract_bul(), b / "tesseract") << deger;
    }
    {
        Ortam t("TOLVA_TESSERACT", (a / "tesseract.exe").string());
        EXPECT_EQ(tesseract_bul(), a / "tesseract.exe");
    }
    {
        Ortam t("TOLVA_TESSERACT", std::nullopt);
        // Hides the outer PATH for this block; its destructor brings the two-folder value back.
        Ortam p("PATH", a.string());
        EXPECT_EQ(tesseract_bul(), a / "tesseract.exe");
    }
    // Nothing on the path: the local OCR folder, then nothing.
    Ortam t("TOLVA_TESSERACT", std::nullopt);
    // This folder is never created, so a PATH entry that does not exist is covered as well.
    Ortam p("PATH", (k / "bos").string());
    EXPECT_FALSE(tesseract_bul());
    {
        // LOCALAPPDATA is read at each call, so setting it now is enough for the local candidate
        // to be found.
        Ortam y("LOCALAPPDATA", k.yol().string());
        dosya_yaz(k / "tolva" / "tesseract" / "tesseract.exe", "", true);
        EXPECT_EQ(tesseract_bul(), k / "tolva" / "tesseract" / "tesseract.exe");
    }
    // The local tesseract.exe is still on disk, but LOCALAPPDATA is unset again here, so it must
    // not be found. A PATH that is missing altogether must be survived too.
    Ortam yok("PATH", std::nullopt);
    EXPECT_FALSE(tesseract_bul());
}

// The TESSDATA_PREFIX the child would get, or none.
std::optional<std::string> verilen_veri(const fs::path& calistirilabilir) {
    auto komut = tessdata_bul(calistirilabilir);
    // Checked on each call: the search may add variables for the child but must leave the program
    // path as given.
    EXPECT_EQ(komut.program, calistirilabilir.string());
    for (const auto& [ad, deger] : komut.ek_ortam)
        if (ad == "TESSDATA_PREFIX") return deger;
    return std::nullopt;
}

TEST(TessdataBul, Puanlama) {
    // The three variables are cleared first because each can change the outcome, and the machine
    // running the tests may have them set.
    Ortam onek("TESSDATA_PREFIX", std::nullopt);
    Ortam tolva("TOLVA_TESSDATA", std::nullopt);
    Ortam yerel("LOCALAPPDATA", std::nullopt);
    struct Durum {
        const char* ad;
        std::vector<std::string> dosyalar;  // under the test folder; the program is kok/bin/tesseract
        std::optional<std::string> beklenen;
    };
    // Each language file is worth 2 and configs/tsv is worth 1. In the first row bin/tessdata has
    // 2 + 1 = 3 and loses to tessdata with 2 + 2 = 4; in the fourth, 2 loses to 2 + 1 = 3. Equal
    // scores go to the folder looked at earlier, and a folder without a language file is not taken
    // whatever else it holds.
    const Durum durumlar[] = {
        {"tur ve tsv (3) iki dile (4) yenilir",
         {"bin/tessdata/tur.traineddata", "bin/tessdata/configs/tsv", "tessdata/tur.traineddata",
          "tessdata/eng.traineddata"},
         "bin/../tessdata"},
        {"eşit puanda önce gelen",
         {"share/tessdata/eng.traineddata", "../share/tessdata/tur.traineddata"},
         "bin/../share/tessdata"},
        {"yalnız tsv hiç seçilmez", {"bin/tessdata/configs/tsv"}, std::nullopt},
        {"tsv eşitliği bozar",
         {"bin/tessdata/eng.traineddata", "tessdata/tur.traineddata", "tessdata/configs/tsv"},
         "bin/../tessdata"},
        {"iki üst klasör", {"../share/tessdata/tur.traineddata"}, "bin/../../share/tessdata"},
    };
    for (const auto& d : durumlar) {
        Klasor k;
        // The install root sits one level down so that rows with "../share" still write inside the
        // test's own folder.
        const fs::path kok = k / "kok";
        for (const auto& f : d.dosyalar) dosya_yaz(kok / f, "x");
        dosya_yaz(kok / "bin" / "tesseract", "", true);
        // The paths are compared as text, so the ".." parts have to appear just as the search
        // joins them; a normalised path would not match.
        auto beklenen = d.beklenen ? std::optional<std::string>((kok / *d.beklenen).string()) : std::nullopt;
        EXPECT_EQ(verilen_veri(kok / "bin" / "tesseract"), beklenen) << d.ad;
    }

    Klasor k;
    dosya_yaz(k / "bin" / "tesseract", "", true);
    dosya_yaz(k / "bin" / "tessdata" / "tur.traineddata", "x");
    dosya_yaz(k / "yerel" / "tolva" / "tessdata" / "tur.traineddata", "x");
    dosya_yaz(k / "yerel" / "tolva" / "tessdata" / "eng.traineddata", "x");
    {
        Ortam y("LOCALAPPDATA", (k / "yerel").string());
        // The local folder has both languages (4) against tur alone beside the program (2), so it
        // wins.
        EXPECT_EQ(verilen_veri(k / "bin" / "tesseract"), (k / "yerel" / "tolva" / "tessdata").string());
    }
    // TOLVA_TESSDATA wins when it is a folder; a missing one falls back to the scoring.
    fs::create_directories(k / "benim");
    {
        Ortam t("TOLVA_TESSDATA", (k / "benim").string());
        // The folder is empty and would score nothing, yet it is used: an explicit choice is not
        // scored.
        EXPECT_EQ(verilen_veri(k / "bin" / "tesseract"), (k / "benim").string());
    }
    {
        Ortam t("TOLVA_TESSDATA", (k / "yok").string());
        EXPECT_EQ(verilen_veri(k / "bin" / "tesseract"), (k / "bin" / "tessdata").string());
    }
    // Tesseract's own variable: nothing is consulted or set.
    {
        // Being set is what counts, so even an empty value keeps the library from choosing a
        // folder.
        Ortam o("TESSDATA_PREFIX", "");
        Ortam t("TOLVA_TESSDATA", (k / "benim").string());
        EXPECT_EQ(verilen_veri(k / "bin" / "tesseract"), std::nullopt);
    }
    EXPECT_EQ(verilen_veri("tesseract"), std::nullopt);  // no parent folder
}

// Only TMPDIR counts: the other variables the standard library reads (TMP, TEMP, TEMPDIR) do not.
TEST(GeciciKlasor, Kok) {
    struct Durum { std::optional<std::string> tmpdir, tmp; const char* kok; };
    const Durum durumlar[] = {
        {"/srv/gecici", "/baska", "/srv/gecici"},
        {std::nullopt, "/baska", "/tmp"},
        {"", "/baska", "/tmp"},
        {std::nullopt, std::nullopt, "/tmp"},
    };
    for (const auto& d : durumlar) {
        // The three other variables carry a different path, so a fall-back to any of them would
        // show up as "/baska" instead of "/tmp".
        Ortam t("TMPDIR", d.tmpdir), u("TMP", d.tmp), v("TEMP", d.tmp), w("TEMPDIR", d.tmp);
        EXPECT_EQ(gecici_kok(), fs::path(d.kok)) << d.kok;
        EXPECT_EQ(gecici_klasor_yolu("ocr").parent_path(), fs::path(d.kok)) << d.kok;
    }
}

TEST(GeciciKlasor, AdVeIzinler) {
    Klasor tmp;
    Ortam t("TMPDIR", tmp.yol().string());
    const fs::path a = gecici_klasor_yolu("pdf-ocr"), b = gecici_klasor_yolu("pdf-ocr");
    // The name carries the process id, a clock reading and a counter, which keeps concurrent
    // processes and repeated calls apart.
    const std::regex bicim("tolva-pdf-ocr-" + std::to_string(::getpid()) + "-([0-9]+)-([0-9]+)");
    std::smatch ma, mb;
    // The match results hold iterators into these strings, so the strings need names and must
    // outlive ma and mb.
    const std::string an = a.filename().string(), bn = b.filename().string();
    ASSERT_TRUE(std::regex_match(an, ma, bicim)) << an;
    ASSERT_TRUE(std::regex_match(bn, mb, bicim)) << bn;
    // The counter rises by one per call, so two names differ even if the clock has not moved
    // between them.
    EXPECT_EQ(std::stoull(mb[2]), std::stoull(ma[2]) + 1);
    // A reading in nanoseconds since 1970 is this large; one in milliseconds would be a million
    // times smaller and fail.
    EXPECT_GT(std::stoull(ma[1]), 1'700'000'000'000'000'000ull);
    EXPECT_EQ(a.parent_path(), tmp.yol());
    EXPECT_FALSE(fs::exists(a));  // the name only

    auto acilan = gecici_klasor_ac("ocr-motor");
    ASSERT_TRUE(acilan) << acilan.hata().metin();
    struct stat st{};
    ASSERT_EQ(::stat(acilan->c_str(), &st), 0);
    // Work folders hold users' documents, so nobody but the owner may enter. The mask leaves the
    // permission bits and drops the file type.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    dosya_yaz(*acilan / "alt" / "on-isleme.png", "x");
    // The link points at nothing yet; the next line creates its target, with a file that has to
    // survive the clean-up.
    fs::create_symlink(tmp.yol() / "dis", *acilan / "bag");
    dosya_yaz(tmp.yol() / "dis" / "kalsin", "x");
    gecici_klasoru_sil(*acilan);
    EXPECT_FALSE(fs::exists(*acilan));
    EXPECT_TRUE(fs::exists(tmp.yol() / "dis" / "kalsin"));  // a link inside is not followed
    gecici_klasoru_sil(*acilan);                            // gone already: ignored

    // A missing temporary folder is made; one that is a file gives the system's refusal.
    {
        Ortam d("TMPDIR", (tmp / "yeni" / "alt").string());
        auto r = gecici_klasor_ac("ocr-motor");
        ASSERT_TRUE(r) << r.hata().metin();
        EXPECT_EQ(r->parent_path(), tmp / "yeni" / "alt");
    }
    dosya_yaz(tmp / "dosya", "x");
    Ortam d("TMPDIR", (tmp / "dosya").string());
    auto r = gecici_klasor_ac("ocr-motor");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.hata().tur, OcrHatasi::Tur::Motor);
    // What follows the prefix is the system's own message, so just the start is compared.
    EXPECT_EQ(r.hata().ayrinti.rfind("geçici klasör oluşturulamadı: ", 0), 0u) << r.hata().metin();
}

// A 2 × 1 RGB image: pure red and pure green; and a 1 × 1 blue one with alpha.
TEST(Goruntu, Bt709GriVePng) {
    Klasor k;
    PIX* pix = pixCreate(3, 1, 32);
    pixSetRGBPixel(pix, 0, 0, 255, 0, 0);
    pixSetRGBPixel(pix, 1, 0, 0, 255, 0);
    pixSetRGBPixel(pix, 2, 0, 0, 0, 255);
    // All three formats written here are lossless, so the exact grey values can be expected below.
    // pixWrite returns 0 on success.
    ASSERT_EQ(pixWrite((k / "renk.png").c_str(), pix, IFF_PNG), 0);
    ASSERT_EQ(pixWrite((k / "renk.bmp").c_str(), pix, IFF_BMP), 0);
    ASSERT_EQ(pixWrite((k / "renk.tif").c_str(), pix, IFF_TIFF_ZIP), 0);
    pixDestroy(&pix);
    for (const char* ad : {"renk.png", "renk.bmp", "renk.tif"}) {
        auto g = goruntu_coz(k / ad);
        ASSERT_TRUE(g) << ad << ": " << g.hata().metin();
        EXPECT_EQ(g->g, 3u);
        EXPECT_EQ(g->y, 1u);
        // BT.709 weights applied to 255: red 0.2126 gives 54.2, green 0.7152 gives 182.4 and blue
        // 0.0722 gives 18.4, so 54, 182 and 18.
        EXPECT_EQ(g->p, (std::vector<std::uint8_t>{54, 182, 18})) << ad;
    }

    GriGoruntu gri(2, 2);
    gri.p = {0, 100, 200, 255};
    ASSERT_TRUE(png_yaz(gri, k / "gri.png"));
    PIX* okunan = pixRead((k / "gri.png").c_str());
    ASSERT_NE(okunan, nullptr);
    EXPECT_EQ(pixGetDepth(okunan), 32);
    // The grey image is stored as RGB with three equal channels and no alpha; Leptonica loads such
    // a PNG at 32 bits per pixel.
    EXPECT_EQ(pixGetSpp(okunan), 3);
    l_int32 r = 0, gg = 0, b = 0;
    pixGetRGBPixel(okunan, 0, 1, &r, &gg, &b);
    // Column 0 of row 1 is index 1 × 2 + 0 = 2 in the row-by-row buffer, which holds 200. Swapping
    // rows and columns would give 100.
    EXPECT_EQ(std::tuple(r, gg, b), std::tuple(200, 200, 200));
    pixDestroy(&okunan);
    // With equal channels the grey weights add up to one, so writing and reading again must return
    // the same bytes.
    EXPECT_EQ(goruntu_coz(k / "gri.png")->p, gri.p);

    // The target's parent folder does not exist, and png_yaz reports that instead of creating it.
    auto yazilamaz = png_yaz(gri, k / "yok" / "gri.png");
    ASSERT_FALSE(yazilamaz);
    EXPECT_EQ(yazilamaz.hata().tur, OcrHatasi::Tur::Bicim);
}

TEST(Goruntu, KayipliBicimler) {
    Klasor k;
    PIX* pix = pixRead(veri("fis-duz.png").c_str());
    ASSERT_NE(pix, nullptr);
    ASSERT_EQ(pixWrite((k / "fis.jpg").c_str(), pix, IFF_JFIF_JPEG), 0);
    ASSERT_EQ(pixWrite((k / "fis.webp").c_str(), pix, IFF_WEBP), 0);
    // The size is read before pixDestroy, which frees the image and nulls the pointer.
    const std::uint32_t w = static_cast<std::uint32_t>(pixGetWidth(pix)), h = static_cast<std::uint32_t>(pixGetHeight(pix));
    pixDestroy(&pix);
    for (const char* ad : {"fis.jpg", "fis.webp"}) {
        auto g = goruntu_coz(k / ad);
        ASSERT_TRUE(g) << ad << ": " << g.hata().metin();
        // Lossy compression changes pixel values, so the size is all that can be compared exactly.
        EXPECT_EQ(std::pair(g->g, g->y), std::pair(w, h)) << ad;
    }
}

TEST(SureSinirliBekle, UzunSinirTasmaz) {
    // The largest limit must not wrap round into an instant time-out.
    tolva::surec::Istek i;
    i.program = "/bin/sh";
    i.argumanlar = {"-c", "exit 4"};
    // At this level a non-zero exit is still a result: the caller receives the code.
    // sureci_calistir below turns the same exit into an engine error.
    auto r = sure_sinirli_bekle(i, UINT64_MAX);
    ASSERT_TRUE(r) << r.hata().metin();
    EXPECT_EQ(r->cikis_kodu, 4);
    auto t = sureci_calistir(i, UINT64_MAX);
    ASSERT_FALSE(t);
    // The text after the colon is the program's error output, empty here because the shell printed
    // nothing.
    EXPECT_EQ(t.hata(), OcrHatasi::motor("tesseract çıkış kodu 4: "));
}

TEST(Goruntu, OkunamayanlarBicimHatasi) {
    Klasor k;
    dosya_yaz(k / "metin.png", "bu bir görüntü değil, yalnızca metin");
    dosya_yaz(k / "bos.png", "");
    std::string png = png_basligi(40, 40);
    // Forty bytes are the 8-byte signature, the 25-byte IHDR chunk and 7 bytes of the next chunk.
    // The declared size is therefore readable and decoding has to fail afterwards.
    dosya_yaz(k / "kirik.png", png.substr(0, 40));
    dosya_yaz(k / "resim.gif", "GIF89a\x01\x00\x01\x00\x00\x00\x00;");
    for (const char* ad : {"metin.png", "bos.png", "kirik.png", "resim.gif", "olmayan.png"}) {
        auto g = goruntu_coz(k / ad);
        ASSERT_FALSE(g) << ad;
        EXPECT_EQ(g.hata().tur, OcrHatasi::Tur::Bicim) << ad;
        EXPECT_EQ(g.hata().metin().rfind("görüntü biçimi: ", 0), 0u) << g.hata().metin();
    }
}

long en_cok_bellek_kb() {
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    // Linux gives this in kilobytes. It is a peak that never falls, so the difference of two
    // readings shows how far the peak rose in between, even for memory already freed.
    return r.ru_maxrss;
}

// Declared sizes are checked before any pixel memory is taken.
TEST(Goruntu, DevBoyutCozulmedenReddedilir) {
    Klasor k;
    dosya_yaz(k / "dev.png", png_basligi(20000, 20000));
    // A BMP header declaring the same, with almost no pixel data behind it.
    std::string bmp = "BM";
    // BMP fields are little-endian, so the lowest byte goes first.
    auto le32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) bmp.push_back(char((v >> (8 * i)) & 0xff)); };
    auto le16 = [&](std::uint16_t v) { bmp.push_back(char(v & 0xff)); bmp.push_back(char(v >> 8)); };
    // File size 154 is 14 bytes of file header, 40 of image header and 100 of pixel data; the
    // pixels start at 14 + 40 = 54.
    le32(154); le32(0); le32(54);
    // A negative height marks rows stored from top to bottom. The message below must still say
    // 20000, so the sign has to be removed before the size is checked and printed.
    le32(40); le32(20000); le32(static_cast<std::uint32_t>(-20000)); le16(1); le16(24);
    le32(0); le32(0); le32(2835); le32(2835); le32(0); le32(0);
    bmp += std::string(100, '\0');
    dosya_yaz(k / "dev.bmp", bmp);
    // At the cap itself the size passes the check (and fails later, having no pixel data).
    dosya_yaz(k / "sinirda.png", png_basligi(10000, 10000));

    // Taken before the decoding calls, as the starting point for the memory check.
    const long once = en_cok_bellek_kb();
    for (const char* ad : {"dev.png", "dev.bmp"}) {
        auto g = goruntu_coz(k / ad);
        ASSERT_FALSE(g) << ad;
        EXPECT_EQ(g.hata(), OcrHatasi::bicim("görüntü çok büyük (20000×20000 piksel)")) << ad;
    }
    // One byte per pixel would already need 400 MB for 20000 × 20000, so staying under 64 MB shows
    // that no pixel buffer was filled. This must come before the image at the cap is decoded,
    // since that one passes the size check and may take real memory.
    EXPECT_LT(en_cok_bellek_kb() - once, 64 * 1024);
    auto sinirda = goruntu_coz(k / "sinirda.png");
    ASSERT_FALSE(sinirda);
    EXPECT_NE(sinirda.hata().ayrinti.find("çözülemedi"), std::string::npos) << sinirda.hata().metin();
}

// A fake tesseract: writes its command line, TESSDATA_PREFIX and OMP_THREAD_LIMIT as its text, copies the image
// it got, and acts on SAHTE_MOD.
const char* sahte_tesseract = R"SH(#!/bin/sh
cp "$1" "$SAHTE_KOPYA" 2>/dev/null
case "$SAHTE_MOD" in
  hata) echo "  okuma bozuk  " >&2; exit 3 ;;
  kisa) printf 'a1 b2 c3\n' > "$2.txt"; exit 0 ;;
  sessiz) exit 0 ;;
  asili) sleep 30 & echo $! > "$SAHTE_PID"; wait; exit 0 ;;
  say) touch "$SAHTE_SAYAC/canli.$$"; ls "$SAHTE_SAYAC" | grep -c '^canli' >> "$SAHTE_SAYAC/gozlem"; sleep 0.2
       rm -f "$SAHTE_SAYAC/canli.$$"; printf 'sayilan metin 12345678\n' > "$2.txt"; : > "$2.tsv"; exit 0 ;;
  tablosuz) printf 'metin var 12345678\n' > "$2.txt"; exit 0 ;;
esac
printf '  argv: %s|%s|%s|%s|%s|%s\nprefix: %s\nomp: %s\n\n' "$(basename "$1")" "$(basename "$2")" "$3" "$4" "$5" "$6" "${TESSDATA_PREFIX-yok}" "${OMP_THREAD_LIMIT-yok}" > "$2.txt"
printf 'level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n' > "$2.tsv"
printf '5\t1\t1\t1\t1\t1\t0\t0\t9\t9\t91.5\t%s\n' "$7$8$9${10}" >> "$2.tsv"
)SH";

// Runs goruntu_oku with the script above as its engine. Member order matters: the two folders are
// built first, while TMPDIR still has its old value, so neither lands inside the folder that must
// stay empty. The variables pointing into them come next, and destruction in reverse order
// restores those variables before the folders are deleted.
class SahteTesseract : public ::testing::Test {
protected:
    void SetUp() override {
        dosya_yaz(k / "bin" / "tesseract", sahte_tesseract, true);
        // One language file beside the program is enough for the data search to choose this
        // folder, which the script then echoes as its prefix.
        dosya_yaz(k / "bin" / "tessdata" / "tur.traineddata", "x");
    }
    // Every OCR work folder goes here, so that none left behind can be missed.
    bool gecici_bos() const { return fs::is_empty(tmp.yol()); }

    Klasor k, tmp;
    Ortam tmpdir{"TMPDIR", tmp.yol().string()};
    Ortam motor{"TOLVA_OCR_MOTOR", "tesseract"};
    Ortam yol{"TOLVA_TESSERACT", (k / "bin" / "tesseract").string()};
    Ortam onek{"TESSDATA_PREFIX", std::nullopt};
    Ortam dil{"TOLVA_OCR_DIL", std::nullopt};
    Ortam psm{"TOLVA_OCR_PSM", std::nullopt};
    Ortam sn{"TOLVA_OCR_SN", std::nullopt};
    Ortam kopya{"SAHTE_KOPYA", (k / "kopya.png").string()};
    Ortam pid{"SAHTE_PID", (k / "pid").string()};
    Ortam omp{"OMP_THREAD_LIMIT", "8"};  // the child runs with one thread whatever the agent has
};

TEST_F(SahteTesseract, KomutSatiriVeGriPng) {
    // No case in the script matches "yaz", so it falls through to the part that reports its
    // arguments and writes the word table.
    Ortam mod("SAHTE_MOD", "yaz");
    auto s = goruntu_oku(veri("fis-duz.png"));
    ASSERT_TRUE(s) << s.hata().metin();
    // The script puts two spaces before this text and a blank line after it, so an exact match
    // also shows that the text is trimmed. The omp value is 1 although the fixture set 8 for this
    // process.
    EXPECT_EQ(s->metin, "argv: on-isleme.png|tesseract-cikti|-l|tur+eng|--psm|6\nprefix: " +
                            (k / "bin" / "tessdata").string() + "\nomp: 1");
    EXPECT_EQ(s->motor, (k / "bin" / "tesseract").string());
    EXPECT_EQ(s->guven, metin_guveni(s->metin));
    // The same run writes the word table, asked for by variables rather than configuration files.
    EXPECT_EQ(s->sozcukler,
              (std::vector<OcrSozcugu>{{"-ctessedit_create_txt=1-ctessedit_create_tsv=1", 91, 0}}));
    EXPECT_TRUE(gecici_bos());
    // The engine got the image as grey, pixel for pixel.
    EXPECT_EQ(goruntu_coz(k / "kopya.png")->p, goruntu_coz(veri("fis-duz.png"))->p);

    Ortam d("TOLVA_OCR_DIL", "eng");
    Ortam p("TOLVA_OCR_PSM", " 11 ");
    s = goruntu_oku(veri("fis-duz.png"));
    ASSERT_TRUE(s);
    EXPECT_NE(s->metin.find("|-l|eng|--psm|11\n"), std::string::npos) << s->metin;
}

TEST_F(SahteTesseract, Hatalar) {
    const fs::path g = k / "g";
    dosya_yaz(g / "bozuk.png", "bozuk");
    struct Durum { const char* mod; fs::path goruntu; OcrHatasi beklenen; };
    // The modes fail at different stages: a non-zero exit, too little text, a missing word table,
    // and an image refused before the engine starts. In the first, the script pads its error
    // output with spaces, which must be gone from the message.
    const Durum durumlar[] = {
        {"hata", veri("fis-duz.png"), OcrHatasi::motor("tesseract çıkış kodu 3: okuma bozuk")},
        {"kisa", veri("fis-duz.png"), OcrHatasi::metin_yok()},
        {"tablosuz", veri("fis-duz.png"), OcrHatasi::motor("sözcük tablosu okunamadı: No such file or directory")},
        {"yaz", g / "bozuk.png", OcrHatasi::bicim("tanınmayan görüntü biçimi")},
        {"yaz", g / "yok.png", OcrHatasi::bicim("dosya açılamadı: No such file or directory")},
    };
    for (const auto& d : durumlar) {
        Ortam mod("SAHTE_MOD", d.mod);
        auto s = goruntu_oku(d.goruntu);
        ASSERT_FALSE(s) << d.mod;
        EXPECT_EQ(s.hata(), d.beklenen) << s.hata().metin();
        // Each way of failing has to remove the work folder as well, not just the successful path.
        EXPECT_TRUE(gecici_bos()) << d.mod;
    }
    {
        // Exit code 0 with no text file is an engine error, kept apart from a file with too little
        // text, which is metin_yok.
        Ortam mod("SAHTE_MOD", "sessiz");
        auto s = goruntu_oku(veri("fis-duz.png"));
        ASSERT_FALSE(s);
        EXPECT_EQ(s.hata().metin(), "OCR motoru hata verdi: metin okunamadı: No such file or directory");
    }
    {
        Ortam t("TOLVA_TESSERACT", std::nullopt);
        Ortam p("PATH", (g / "bos").string());
        auto s = goruntu_oku(veri("fis-duz.png"));
        ASSERT_FALSE(s);
        EXPECT_EQ(s.hata(), OcrHatasi::motor_yok());
    }
    {
        Ortam t("TOLVA_TESSERACT", (g / "bozuk.png").string());  // exists, cannot be started
        baslatilamadi_denetle(goruntu_oku(veri("fis-duz.png")));
    }
    EXPECT_TRUE(gecici_bos());
}

TEST_F(SahteTesseract, SureAsiminda) {
    Ortam mod("SAHTE_MOD", "asili");
    Ortam s1("TOLVA_OCR_SN", "1");
    // The script leaves a sleep running as its own child and waits for it. Killing the script
    // alone would let that sleep live on, so the helper checks the recorded pid.
    sure_asimi_denetle(goruntu_oku(veri("fis-duz.png")), k / "pid");
    EXPECT_TRUE(gecici_bos());
}

TEST_F(SahteTesseract, DevGoruntuMotoraGitmez) {
    const fs::path g = k / "g";
    dosya_yaz(g / "dev.png", png_basligi(20000, 20000));
    Ortam mod("SAHTE_MOD", "yaz");
    auto s = goruntu_oku(g / "dev.png");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.hata().metin(), "görüntü biçimi: görüntü çok büyük (20000×20000 piksel)");
    // Copying its input is the first thing the script does, so a missing copy means it was never
    // started.
    EXPECT_FALSE(fs::exists(k / "kopya.png"));
    EXPECT_TRUE(gecici_bos());
}

// Debian's tesseract on the committed receipts.
class GercekTesseract : public ::testing::Test {
protected:
    void SetUp() override {
        tek_is_parcacigi();
        // Machines without tesseract skip these tests rather than fail them; skipping in SetUp
        // keeps the test body from running.
        if (!tesseract_bul()) GTEST_SKIP() << "tesseract yok";
    }
    Klasor tmp;
    Ortam tmpdir{"TMPDIR", tmp.yol().string()};
    Ortam motor{"TOLVA_OCR_MOTOR", std::nullopt};
    Ortam dil{"TOLVA_OCR_DIL", std::nullopt};
    Ortam psm{"TOLVA_OCR_PSM", std::nullopt};
    Ortam sn{"TOLVA_OCR_SN", std::nullopt};
};

TEST_F(GercekTesseract, TurkceFisler) {
    for (const char* ad : {"fis-duz.png", "fis-egik-2.png", "fis-soluk.png"}) {
        auto s = goruntu_oku(veri(ad));
        ASSERT_TRUE(s) << ad << ": " << s.hata().metin();
        // Single Turkish letters are looked for besides whole words, since reading with the wrong
        // language data tends to lose them.
        for (const char* kelime : {"TOPLAM", "KDV", "FİŞ NO", "Ş", "İ", "333,15"})
            EXPECT_NE(s->metin.find(kelime), std::string::npos) << ad << " içinde " << kelime << ":\n" << s->metin;
        EXPECT_EQ(s->guven, metin_guveni(s->metin)) << ad;
        EXPECT_GE(s->guven, 85) << ad;
        EXPECT_EQ(s->motor, tesseract_bul()->string());
        EXPECT_EQ(s->metin, tolva::unicode::kirp(s->metin));
        // The word table is the text's own words, line for line.
        ASSERT_TRUE(s->sozcukler) << ad;
        // Puts the text back together from the word table: words with the same line index are
        // joined by spaces and lines by newlines. For example, {TOPLAM, 0}, {*1.006,60, 0},
        // {İŞLEM, 1} become "TOPLAM *1.006,60" and "İŞLEM".
        std::vector<std::string> satirlar;
        for (const auto& w : *s->sozcukler) {
            // Grows when a new line index appears. If an index in the middle were skipped, an
            // empty line would remain and the comparison below would fail.
            if (w.satir >= satirlar.size()) satirlar.resize(w.satir + 1);
            satirlar[w.satir] += (satirlar[w.satir].empty() ? "" : " ") + w.metin;
        }
        std::string metin;
        for (const auto& satir : satirlar) metin += (metin.empty() ? "" : "\n") + satir;
        std::string dolu;
        // The table has no entries for blank lines, so they are left out of the text's side as
        // well.
        for (const auto& satir : tolva::belge::dolu_satirlar(s->metin)) dolu += (dolu.empty() ? "" : "\n") + satir;
        EXPECT_EQ(metin, dolu) << ad;
    }
    EXPECT_TRUE(fs::is_empty(tmp.yol()));
}

TEST_F(GercekTesseract, BosDilCikisKoduylaBildirilir) {
    Ortam d("TOLVA_OCR_DIL", "");
    auto s = goruntu_oku(veri("fis-duz.png"));
    ASSERT_FALSE(s);
    // The exit code and the engine's message belong to tesseract, so just the fixed start is
    // compared.
    EXPECT_EQ(s.hata().ayrinti.rfind("tesseract çıkış kodu ", 0), 0u) << s.hata().metin();
    EXPECT_TRUE(fs::is_empty(tmp.yol()));
}

}  // namespace

namespace {

// Parallel OCR jobs on small images never run more engines at once than the budget's bytes or
// its job count allow (the fake engine counts the ones alive).
TEST_F(SahteTesseract, ButceAyniAndaCalisaniSinirlar) {
    // In this mode each script drops a marker file, appends the number of markers it sees to
    // "gozlem", sleeps for 0.2 seconds and removes its marker. Both variables are set before any
    // thread starts and outlive the joins, because changing the environment while other threads
    // read it is a data race.
    Ortam mod("SAHTE_MOD", "say");
    Ortam sayac("SAHTE_SAYAC", (k / "sayac").string());
    const auto piksel = beyan_edilen_piksel(veri("fis-duz.png"));
    ASSERT_TRUE(piksel);
    struct Durum { std::uint64_t bayt; std::size_t is; int sinir; };
    // Each row lets one limit bind. The first has bytes for exactly three such images with 64 jobs
    // allowed; the second has far more bytes than needed but allows two jobs.
    const Durum durumlar[] = {{3 * ocr_maliyeti(*piksel), 64, 3}, {1ull << 40, 2, 2}};
    for (const auto& d : durumlar) {
        // Counts from the previous row would otherwise mix with this one's. The folder is made
        // again before the threads start because the script does not create it.
        fs::remove_all(k / "sayac");
        fs::create_directories(k / "sayac");
        ocr_butcesi().ayarla(d.bayt, d.is);
        std::vector<std::thread> isler;
        std::atomic<int> basarili{0};
        for (int i = 0; i < 10; ++i)
            isler.emplace_back([&] {
                if (goruntu_oku(veri("fis-duz.png"))) ++basarili;
            });
        for (auto& t : isler) t.join();
        // Jobs over the limit must wait for their turn, not fail, so all ten succeed in both rows.
        EXPECT_EQ(basarili.load(), 10);
        std::ifstream f(k / "sayac" / "gozlem");
        int en_cok = 0, n = 0;
        while (f >> n) en_cok = std::max(en_cok, n);
        EXPECT_LE(en_cok, d.sinir);
        EXPECT_GE(en_cok, 2);  // they did run side by side
    }
    // The budget is shared by the whole process, so it is widened again to 2 GiB to keep later
    // tests from running under the two-job limit. hardware_concurrency may return 0, hence the
    // floor of one job.
    ocr_butcesi().ayarla(2ull << 30, std::max(1u, std::thread::hardware_concurrency()));
}

// A job larger than the whole budget waits until nothing else runs and then runs alone; a
// small job that asks after it waits behind it.
TEST(OcrButcesi, BuyukIsYalnizVeSirayla) {
    OcrButcesi b(100, 4);
    std::mutex m;
    std::vector<std::string> olaylar;
    auto yaz = [&](std::string s) {
        std::lock_guard<std::mutex> l(m);
        olaylar.push_back(std::move(s));
    };
    // Held in an optional so that the share can be given back in the middle of the test by
    // reset().
    std::optional<OcrButcesi::Pay> ilk(b.al(60));
    std::thread buyuk([&] {
        auto p = b.al(500);
        yaz("buyuk");
        std::this_thread::sleep_for(50ms);
        // Logged while the share p is still held; it is released when the lambda ends. The small
        // job can therefore not be logged before this entry if the large one really runs alone.
        yaz("buyuk bitti");
    });
    // Gives the large job time to join the queue first; the order of the requests is what the test
    // depends on.
    std::this_thread::sleep_for(100ms);
    std::thread kucuk([&] {
        // 60 + 10 = 70 would fit into 100 at once, so the large job waiting ahead is the one thing
        // holding this request back.
        auto p = b.al(10);
        yaz("kucuk");
    });
    std::this_thread::sleep_for(100ms);
    // Written before the share is released, since the large job may log its start the moment
    // reset() runs.
    yaz("ilk bitti");
    ilk.reset();
    buyuk.join();
    kucuk.join();
    EXPECT_EQ(olaylar, (std::vector<std::string>{"ilk bitti", "buyuk", "buyuk bitti", "kucuk"}));
}

}  // namespace

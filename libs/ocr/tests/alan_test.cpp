/*
 * Tests the reading of invoice fields from the settings up to whole images. The first tests feed
 * environment variables, readings and JSON straight to the functions and compare the results with
 * worked values. The fixture tests run alanlari_oku on image files, with a shell script on PATH
 * playing PowerShell, and check that the temporary folder is empty afterwards. The last one needs
 * a real tesseract and is skipped without it.
 */
#include "tolva/ocr/alan.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "ocr_test_ortak.hpp"

namespace fs = std::filesystem;
using namespace tolva::ocr;
using namespace tolva::ocr::test;
using onisleme::Esikleme;
using onisleme::Olcek;
using Opt = std::optional<std::string>;

namespace {

// Checks the defaults with the variables unset, then one table of values for each list variable.
TEST(AlanAyarlari, DegiskenlerTablosu) {
    // Held unset from the start, so the default checks do not depend on the machine's own
    // settings.
    Ortam dil("TOLVA_OCR_DIL", std::nullopt), psm("TOLVA_OCR_PSM", std::nullopt);
    {
        // These three live in a block of their own, as the tables below set the same variables
        // again.
        Ortam m("TOLVA_OCR_ALAN_MOTORLARI", std::nullopt), o("TOLVA_OCR_ONISLEM", std::nullopt),
            d("TOLVA_OCR_DUZELT", std::nullopt);
        const AlanOcrAyarlari a = alan_ayarlarini_oku();
        EXPECT_EQ(a.motorlar, std::vector<MotorTuru>{MotorTuru::Tesseract});
        EXPECT_EQ(a.onisleme, onisleme::OnIslemeAyari{});
        EXPECT_EQ(a.duzelt, DuzeltmeAyari{});
        EXPECT_EQ(a.dil, std::nullopt);
        EXPECT_EQ(a.psm, 6);
    }
    struct Motor {
        const char* deger;
        std::vector<MotorTuru> beklenen;
    };
    // Names are split at commas and plus signs and matched without regard to case. A repeated name
    // keeps its first place, unknown names are dropped, and a list with no known name falls back
    // to tesseract.
    for (const Motor& m : {Motor{"tesseract, windows,tesseract", {MotorTuru::Tesseract, MotorTuru::Windows}},
                           Motor{" WINDOWS+Tesseract", {MotorTuru::Windows, MotorTuru::Tesseract}},
                           Motor{"abbyy, ,google", {MotorTuru::Tesseract}}, Motor{"", {MotorTuru::Tesseract}}}) {
        Ortam e("TOLVA_OCR_ALAN_MOTORLARI", m.deger);
        EXPECT_EQ(alan_ayarlarini_oku().motorlar, m.beklenen) << m.deger;
    }
    struct On {
        const char* deger;
        onisleme::OnIslemeAyari beklenen;
    };
    // Where two words set the same thing the later one wins: uyarlamali over otsu, x1 over icerik.
    // What is not named stays off or standard, and a blank value gives the defaults.
    for (const On& o : {On{"otsu,uyarlamali", {false, false, Esikleme::Uyarlamali, Olcek::Standart}},
                        On{"x1", {false, false, Esikleme::Yok, Olcek::Yok}},
                        On{" Kontrast+EGIM icerik ", {true, true, Esikleme::Yok, Olcek::Icerik}},
                        On{"icerik x1 bilinmez", {false, false, Esikleme::Yok, Olcek::Yok}},
                        On{"   ", {}}}) {
        Ortam e("TOLVA_OCR_ONISLEM", o.deger);
        EXPECT_EQ(alan_ayarlarini_oku().onisleme, o.beklenen) << o.deger;
    }
    struct Duz {
        const char* deger;
        DuzeltmeAyari beklenen;
    };
    // A value that is not blank turns on only the repairs it names, so hicbiri, which names none,
    // turns all four off. A blank value gives the defaults instead.
    for (const Duz& d : {Duz{"oy", {false, false, false, true}}, Duz{" ", {}}, Duz{"VKN+tutar", {true, true, false, false}},
                         Duz{"hicbiri", {false, false, false, false}}}) {
        Ortam e("TOLVA_OCR_DUZELT", d.deger);
        EXPECT_EQ(alan_ayarlarini_oku().duzelt, d.beklenen) << d.deger;
    }
    Ortam d2("TOLVA_OCR_DIL", " tur "), p2("TOLVA_OCR_PSM", "4");
    // The blanks around the language are kept, unlike those around the names in the lists above.
    EXPECT_EQ(alan_ayarlarini_oku().dil, Opt(" tur "));
    EXPECT_EQ(alan_ayarlarini_oku().psm, 4);
}

TEST(Uzlasma, OylarVeVaryantlar) {
    EXPECT_EQ(uzlasma::metin_oyu(std::vector<Opt>{}, true), std::nullopt);
    // An empty reading neither votes nor counts as the first: b wins with two votes, and with the
    // vote off the answer is a, not the empty value before it.
    EXPECT_EQ(uzlasma::metin_oyu(std::vector<Opt>{std::nullopt, "a", "b", "b"}, true), Opt("b"));
    EXPECT_EQ(uzlasma::metin_oyu(std::vector<Opt>{std::nullopt, "a", "b", "b"}, false), Opt("a"));
    EXPECT_EQ(uzlasma::metin_oyu(std::vector<Opt>{"w", "t"}, true), Opt("w"));  // a tie: the first engine
    EXPECT_EQ(uzlasma::tutar_oyu(std::vector<std::optional<Kurus>>{5, std::nullopt, 7, 7}, true), 7);

    EXPECT_EQ(uzlasma::rakam_varyantlari("a10"), (std::vector<std::string>{"a70", "a40", "a18", "a16", "a19"}));
    EXPECT_TRUE(uzlasma::rakam_varyantlari("abc").empty());
    // 80: "00" starts with a zero and is dropped; 88 is kept once; the amounts as read come first.
    using F = uzlasma::FiyatliTutar;
    // The -5 stays as a candidate but gets no variants. From 88 the first digit gives 38, 68, 98
    // and 58; the second adds only 83 and 85, because 80, 86 and 89 are already listed.
    EXPECT_EQ(uzlasma::tutar_adaylari(std::vector<Kurus>{80, 80, -5, 88}),
              (std::vector<F>{{80, 0}, {-5, 0}, {88, 0}, {30, 2}, {60, 2}, {90, 2}, {50, 2}, {86, 2}, {89, 2},
                              {38, 2}, {68, 2}, {98, 2}, {58, 2}, {83, 2}, {85, 2}}));
    // A variant beyond 64 bits is not a number.
    const Kurus en_buyuk = std::numeric_limits<Kurus>::max();
    // Replacing the second digit, 2, with 7 gives a number starting with 97, above the limit,
    // which has to be dropped and not wrap to a negative value.
    for (const F& f : uzlasma::tutar_adaylari(std::vector<Kurus>{en_buyuk})) EXPECT_GE(f.tutar, 0);
}

TEST(Uzlasma, TutarUclusuMaliyetleri) {
    using U = uzlasma::TutarUclusu;
    using V = std::vector<Kurus>;
    struct Durum {
        const char* ad;
        V matrah, kdv, toplam;
        std::optional<U> beklenen;
    };
    // With this value in all three lists the VAT can shrink to about 4.2e18 at the least, still
    // far above a fifth of the largest base, so no pair passes.
    const Kurus en_buyuk = std::numeric_limits<Kurus>::max();
    // The last number of an expected triple is its cost. Three readings that fit 20 % give -1, and
    // 18 % earns no bonus, so 0. A total of 170000 repaired to 120000 costs 2 less the bonus, 1.
    // Two repaired figures without a fitting rate give 4.
    const Durum durumlar[] = {
        {"iki motor toplamda ayrışır, %20", V{100000}, V{20000}, V{120000, 110000}, U{100000, 20000, 120000, -1}},
        {"%18 dört orandan değil", V{100000}, V{18000}, V{118000, 110000}, U{100000, 18000, 118000, 0}},
        {"2 yerine 7 okunmuş", V{100000}, V{20000}, V{170000}, U{100000, 20000, 120000, 1}},
        // The VAT read is above a fifth of the base read: only a base and total with a 1 read
        // as 7 can carry it.
        {"KDV matrahın beşte birinden büyük", V{100000}, V{20100}, V{120100}, U{700000, 20100, 720100, 4}},
        {"sınırda: beşte bir artı 2 kuruş", V{100000}, V{20002}, V{120002}, U{100000, 20002, 120002, 0}},
        {"64 bit sınırında çöp tutarlar", V{en_buyuk}, V{en_buyuk}, V{en_buyuk}, std::nullopt},
        {"negatif okuma", V{-100000}, V{-20000}, V{-120000}, std::nullopt},
    };
    for (const auto& d : durumlar)
        EXPECT_EQ(uzlasma::tutar_uclusu_bul(d.matrah, d.kdv, d.toplam), d.beklenen) << d.ad;
}

TEST(Uzlasma, FaturaNoVeVkn) {
    // The first three places turn into capitals; after them O becomes 0, while digits stay as they
    // are.
    EXPECT_EQ(uzlasma::fatura_no_onar("abc2O24OOOOOOO12"), "ABC2024000000012");
    EXPECT_EQ(uzlasma::fatura_no_onar(" 8s1 024I|lsSzZBQ "), "BSI 024111552280");  // 16 after trimming
    EXPECT_EQ(uzlasma::fatura_no_onar(" abc2O24OOOOOO12 "), "abc2O24OOOOOO12");     // 15: only trimmed

    EXPECT_TRUE(vkn_gecerli_mi("1234567890"));
    EXPECT_FALSE(vkn_gecerli_mi("12345678901"));  // a valid-looking TCKN length is not a VKN
    EXPECT_FALSE(vkn_gecerli_mi(" 1234567890"));
    // The empty entry and the number with a wrong last digit are both passed over.
    EXPECT_EQ(ilk_gecerli_vkn(std::vector<Opt>{std::nullopt, "1234567891", "1234567890"}), Opt("1234567890"));

    const DuzeltmeAyari acik;
    struct Durum {
        const char* ad;
        std::vector<Opt> okumalar;
        std::vector<std::string> ham;
        DuzeltmeAyari duzelt;
        Opt beklenen;
    };
    // The cases follow the steps of vkn_sec. IOOOOBOOI4 would read as the valid 1000080014, but
    // only its 4 is a real digit; 1000O8OO14 has seven and is accepted. The reading 1000000014
    // becomes 1000080014 by turning a single 0 into 8. With the repair off, the invalid number
    // wins by two votes to one over the valid one.
    const Durum durumlar[] = {
        {"geçerli okuma kazanır", {"1234567891", "1234567890"}, {}, acik, "1234567890"},
        {"ham metinde O ile yazılmış", {"1234567891", "1234567899"}, {"x", "VKN: 123456789O\n"}, acik, "1234567890"},
        {"harfi çok koşu sayılmaz", {std::nullopt}, {"VKN: IOOOOBOOI4"}, acik, std::nullopt},
        {"rakamı çok koşu sayılır", {std::nullopt}, {"VKN: 1000O8OO14"}, acik, "1000080014"},
        {"tek varyant onarılır", {"1000000014"}, {}, acik, "1000080014"},
        // 1000000007 has three passing variants: not repaired; the reading as read stays.
        {"birden çok varyant onarılmaz", {"1000000007"}, {}, acik, "1000000007"},
        {"kapalı: yalnız oy", {"1000000014", "1000000014", "1234567890"}, {}, {false, true, true, true}, "1000000014"},
    };
    for (const auto& d : durumlar) EXPECT_EQ(uzlasma::vkn_sec(d.okumalar, d.ham, d.duzelt), d.beklenen) << d.ad;
    // A number found in two texts beats one found in a single text.
    EXPECT_EQ(uzlasma::vkn_taramasi(std::vector<std::string>{"1000080014 ve 1234567890", "vkn 1234567890 1234567890"}),
              (std::vector<std::string>{"1000080014", "1234567890", "1234567890"}));
}

TEST(Uzlasma, MetinlerdenAlanlar) {
    // Builds the text of a small invoice with a fixed base of 1.000,00 and VAT of 200,00, so that
    // only the number, the VKN and the total vary.
    auto metin = [](const char* no, const char* vkn, const char* toplam) {
        return std::string("Fatura No: ") + no + "\nFatura Tarihi: 15.03.2026\nVKN: " + vkn +
               "\nMal Hizmet Toplam Tutarı: 1.000,00 TL\nHesaplanan KDV Toplamı: 200,00 TL\nÖdenecek Tutar: " + toplam +
               " TL\n";
    };
    // The first text has letters among the digits of its invoice number and a total that does not
    // add up; both tax numbers fail the check.
    const std::vector<std::string> iki = {metin("abc2O24OOOOOOO12", "1234567891", "1.100,00"),
                                          metin("ABC2024000000012", "1234567899", "1.200,00")};
    const AlanOcrSonucu s = alanlari_uzlastir(iki, DuzeltmeAyari{});
    EXPECT_EQ(s.fatura_no, Opt("ABC2024000000012"));
    EXPECT_EQ(s.tarih, Opt("2026-03-15"));
    EXPECT_EQ(s.matrah, 100000);
    EXPECT_EQ(s.kdv, 20000);
    // The totals tie at one vote each, and the vote alone would give 110000 from the first text.
    // The triple decides for 120000, the sum of base and VAT.
    EXPECT_EQ(s.toplam, 120000);
    EXPECT_EQ(s.tahmin_edilmeden, std::nullopt);  // every figure of the triple was read
    // A total of 1.700,00 alone: the triple proposes 1.200,00, and what was read stays beside it.
    const AlanOcrSonucu t = alanlari_uzlastir(std::vector<std::string>{metin("X", "1", "1.700,00")}, DuzeltmeAyari{});
    EXPECT_EQ(t.toplam, 120000);
    // All three voted readings are kept, including the base and VAT that did not change.
    EXPECT_EQ(t.tahmin_edilmeden, (OkunanTutarlar{100000, 20000, 170000}));
    // Both readings fail the check and each has several passing variants: the vote keeps the
    // first engine's reading, invalid as it is.
    EXPECT_EQ(s.vkn, Opt("1234567891"));

    // Repairs off: the first engine's readings as read.
    const AlanOcrSonucu k = alanlari_uzlastir(iki, DuzeltmeAyari{false, false, false, false});
    EXPECT_EQ(k.fatura_no, Opt("abc2O24OOOOOOO12"));
    // Without the triple and the vote, the first total stays although it does not match base plus
    // VAT.
    EXPECT_EQ(k.toplam, 110000);
    EXPECT_EQ(k.vkn, Opt("1234567891"));
    // A text without any known field gives an empty result, not an error.
    EXPECT_EQ(alanlari_uzlastir(std::vector<std::string>{"merhaba dünya"}, DuzeltmeAyari{}), AlanOcrSonucu{});
}

TEST(KonumluKelimeler, SatirKurma) {
    // One line as a single object, words out of order, a word with a tab and a line feed
    // around it, and a control character inside.
    auto tek = konumlu_kelimeler(
        R"({"satir":"yok sayılır","kelimeler":[{"m":"*333,15","x":250,"y":470,"g":77,"y2":16},{"m":"\tTOPLAM\n","x":24.0,"y":471,"g":66,"y2":16}]})");
    ASSERT_TRUE(tek) << tek.hata().metin();
    // The centres 478 and 479 share a line, and x = 24 puts TOPLAM before x = 250. The text under
    // satir plays no part, and the tab and line feed around the word are gone.
    EXPECT_EQ(satirlari_kur(*tek), "TOPLAM *333,15");

    auto dizi = konumlu_kelimeler(
        "[{\"kelimeler\":[{\"m\":\"KDV\x01%20\",\"x\":10,\"y\":40,\"g\":30,\"y2\":10},{\"m\":\"20,00\",\"x\":90,\"y\":41,\"g\":30,\"y2\":12}]},"
        "{\"kelimeler\":[{\"m\":\"FİŞ\",\"x\":10,\"y\":0,\"g\":30,\"y2\":10},{\"m\":\"   \",\"x\":50,\"y\":0},{\"m\":7,\"x\":1},"
        "{\"m\":\"NO:\",\"x\":\"50\",\"y\":3,\"g\":30,\"y2\":10}]},"
        "{\"satir\":\"kelimesiz\"},7]");
    ASSERT_TRUE(dizi) << dizi.hata().metin();
    // Four words remain: the blank one and the one whose text is a number are dropped, and so are
    // the object without words and the bare 7.
    ASSERT_EQ(dizi->size(), 4u);
    // The control character inside the word is read as a blank.
    EXPECT_EQ((*dizi)[0].m, "KDV %20");
    EXPECT_EQ((*dizi)[3], (KonumluKelime{"NO:", 0, 3, 30, 10}));  // a text x counts as 0
    // Centres 5 and 8 within the tolerance 6 (0.6 × median 10) form one line, sorted by x.
    EXPECT_EQ(satirlari_kur(*dizi), "NO: FİŞ\nKDV %20 20,00");

    // A word is compared with the mean centre of the line: 0 and 5 give 2.5, so 10 opens a line.
    std::vector<KonumluKelime> kayan = {{"c", 6, 5, 1, 10}, {"a", 0, -5, 1, 10}, {"b", 3, 0, 1, 10}};
    // The tolerance is 6. Measured from the mean 2.5, c at 10 is 7.5 away and starts a new line;
    // measured from the last word, at 5, it would be only 5 away and would join.
    EXPECT_EQ(satirlari_kur(kayan), "a b\nc");

    struct Hata {
        const char* cikti;
        OcrHatasi::Tur tur;
    };
    // Well-formed JSON without any word text is MetinYok. Bicim stands for JSON that is neither an
    // object nor an array, that breaks off, or that has a raw line feed inside a string.
    for (const Hata& h : {Hata{"[{\"satir\":\"TOPLAM\",\"kelimeler\":[{\"m\":\" \"}]}]", OcrHatasi::Tur::MetinYok},
                          Hata{"[]", OcrHatasi::Tur::MetinYok}, Hata{"\"metin\"", OcrHatasi::Tur::Bicim},
                          Hata{"{\"kelimeler\":[", OcrHatasi::Tur::Bicim},
                          Hata{"{\"kelimeler\":[{\"m\":\"A\nB\"}]}", OcrHatasi::Tur::Bicim}}) {
        auto r = konumlu_kelimeler(h.cikti);
        ASSERT_FALSE(r) << h.cikti;
        EXPECT_EQ(r.hata().tur, h.tur) << h.cikti;
    }
    EXPECT_EQ(konumlu_kelimeler("7").hata().metin(), "görüntü biçimi: beklenmeyen JSON");
}

// A PowerShell that prints word positions as the Windows script does, or lines without words.
const char* sahte_powershell = R"SH(#!/bin/sh
[ "$TOLVA_OCR_KONUM" = 1 ] || { echo "konum istenmedi" >&2; exit 9; }
[ -f "$7" ] || { echo "görüntü yok: $7" >&2; exit 9; }
case "$SAHTE_MOD" in
  kelimesiz) printf '[{"satir":"Fatura No: X","kelimeler":[]}]\r\n' ;;
  *) printf '[{"kelimeler":[{"m":"Ödenecek","x":10,"y":100,"g":80,"y2":14},{"m":"Tutar:","x":95,"y":100,"g":50,"y2":14},{"m":"1.200,00","x":150,"y":101,"g":70,"y2":14}]},{"kelimeler":[{"m":"Fatura","x":10,"y":10,"g":50,"y2":14},{"m":"No:","x":65,"y":10,"g":30,"y2":14},{"m":"abc2O24OOOOOOO12","x":100,"y":11,"g":150,"y2":14}]},{"kelimeler":[{"m":"VKN:","x":10,"y":40,"g":40,"y2":14},{"m":"1234567890","x":55,"y":40,"g":90,"y2":14}]}]\r\n' ;;
esac
)SH";

class AlanMotorlari : public ::testing::Test {
protected:
    void SetUp() override {
        // The file must bear the name powershell, because the program is looked up by that name on
        // PATH.
        dosya_yaz(k / "bin" / "powershell", sahte_powershell, true);
        tek_is_parcacigi();
    }
    // TMPDIR points at this folder, so anything a reading leaves behind shows up here.
    bool gecici_bos() const { return fs::is_empty(tmp.yol()); }
    AlanOcrAyarlari ayar(std::vector<MotorTuru> motorlar) {
        AlanOcrAyarlari a;
        a.motorlar = std::move(motorlar);
        return a;
    }

    // Members are built in the order they are declared, so tmp must stand before tmpdir, which
    // takes its path. They are destroyed in reverse, so the variable objects go before the
    // folders.
    Klasor k, tmp;
    Ortam tmpdir{"TMPDIR", tmp.yol().string()};
    // Unset, the script prints its words; the value kelimesiz makes it print a line without words.
    Ortam mod{"SAHTE_MOD", std::nullopt};
    Ortam sn{"TOLVA_OCR_SN", std::nullopt};
};

TEST_F(AlanMotorlari, WindowsKelimeleriVeHatalari) {
    // The script manages with this narrow PATH because it names /bin/sh in full and uses only what
    // the shell has built in.
    Ortam yol("PATH", (k / "bin").string());  // no tesseract on this path
    Ortam t("TOLVA_TESSERACT", std::nullopt);
    auto s = alanlari_oku(veri("fis-duz.png"), ayar({MotorTuru::Windows, MotorTuru::Tesseract}));
    // One engine that answers is enough: the missing tesseract does not fail the reading.
    ASSERT_TRUE(s) << s.hata().metin();
    // The script prints the line with the total first and the letter O for zeros, so this covers
    // both the sorting of lines by position and the repair of the number.
    EXPECT_EQ(s->fatura_no, Opt("ABC2024000000012"));
    // No base or VAT was printed, so no triple is tried and the total is the one read.
    EXPECT_EQ(s->toplam, 120000);
    EXPECT_EQ(s->vkn, Opt("1234567890"));
    EXPECT_TRUE(gecici_bos());

    // Lines without word text: Windows gives MetinYok, tesseract is missing; the first error wins.
    Ortam m("SAHTE_MOD", "kelimesiz");
    auto h = alanlari_oku(veri("fis-duz.png"), ayar({MotorTuru::Windows, MotorTuru::Tesseract}));
    ASSERT_FALSE(h);
    EXPECT_EQ(h.hata(), OcrHatasi::metin_yok());
    // The same two failures in the other order, so now the missing tesseract is reported.
    auto t2 = alanlari_oku(veri("fis-duz.png"), ayar({MotorTuru::Tesseract, MotorTuru::Windows}));
    ASSERT_FALSE(t2);
    EXPECT_EQ(t2.hata(), OcrHatasi::motor_yok());
    // An image that cannot be decoded is Bicim before any engine runs.
    dosya_yaz(k / "bozuk.png", "PNG değil");
    auto b = alanlari_oku(k / "bozuk.png", ayar({MotorTuru::Windows}));
    ASSERT_FALSE(b);
    EXPECT_EQ(b.hata().tur, OcrHatasi::Tur::Bicim);
    EXPECT_TRUE(gecici_bos());
}

TEST_F(AlanMotorlari, PowershellYoksaWindowsCalismaz) {
    // This folder does not exist, so the script the fixture wrote in bin is not found.
    Ortam yol("PATH", (k / "yok").string());
    auto h = alanlari_oku(veri("fis-duz.png"), ayar({MotorTuru::Windows}));
    ASSERT_FALSE(h);
    EXPECT_EQ(h.hata(), OcrHatasi::motor("powershell bulunamadı"));
    EXPECT_TRUE(gecici_bos());
}

TEST_F(AlanMotorlari, GercekTesseractFatura) {
    // Without the program there is nothing to measure, so the test is skipped instead of failing.
    if (!tesseract_bul()) GTEST_SKIP() << "tesseract yok";
    auto s = alanlari_oku(veri("fatura.png"), ayar({MotorTuru::Tesseract}));
    ASSERT_TRUE(s) << s.hata().metin();
    EXPECT_EQ(s->fatura_no, Opt("ABC2026000000123"));
    EXPECT_EQ(s->tarih, Opt("2026-03-15"));
    EXPECT_EQ(s->vkn, Opt("1234567890"));
    // The three amounts fit together at 20 %, so any correct triple matches the printed figures.
    EXPECT_EQ(s->matrah, 100000);
    EXPECT_EQ(s->kdv, 20000);
    EXPECT_EQ(s->toplam, 120000);
    EXPECT_TRUE(gecici_bos());
}

}  // namespace

// The image reader's pure parts: how field-OCR results are merged into the text fields, which
// readings hold a document for a person (the engine's word confidences, the date), the
// old-path switch and the extensions it takes.
#include <cstdlib>

#include <gtest/gtest.h>

#include "belge_isle/gorsel.hpp"
#include "ortak/yardimci.hpp"

using namespace tolva;
using belge::MetinAlanlari;
using belge_isle::alanlari_birlestir;
using ocr::AlanOcrSonucu;
using Opt = std::optional<std::string>;
using Liste = std::vector<std::string>;

namespace {

// Amounts are whole hundredths: 60000 is printed as 600,00 in the findings further down.
MetinAlanlari metin_alanlari(Opt no, Opt tarih, Opt vkn, std::optional<belge::Kurus> m, std::optional<belge::Kurus> k,
                             std::optional<belge::Kurus> t) {
    MetinAlanlari a;
    a.fatura_no = std::move(no);
    a.tarih = std::move(tarih);
    a.vkn = std::move(vkn);
    a.matrah = m;
    a.kdv = k;
    a.toplam = t;
    return a;
}

TEST(GorselBirlestirme, MetinAlanlari) {
    struct Durum {
        const char* ad;
        Opt eski, yeni;
        bool degistirilebilir;
        Opt beklenen;
        bool degisti;
    };
    // The result tells whether the field really changed, not whether a value was offered: writing
    // "A" over "A" gives false. A blank or absent reading never erases a value, even with
    // permission to replace. The text is stored as it came, so " X1 " keeps its spaces.
    const Durum durumlar[] = {
        {"boş alan dolar", std::nullopt, " X1 ", false, " X1 ", true},
        {"izinsiz değişmez", "A", "B", false, "A", false},
        {"izinle değişir", "A", "B", true, "B", true},
        {"aynısı kayıt değil", "A", "A", true, "A", false},
        {"boşluk yok sayılır", "A", "  ", true, "A", false},
        {"yok yok sayılır", "A", std::nullopt, true, "A", false},
    };
    for (const auto& d : durumlar) {
        Opt alan = d.eski;
        EXPECT_EQ(belge_isle::alan_metin_yaz(alan, d.yeni, d.degistirilebilir), d.degisti) << d.ad;
        EXPECT_EQ(alan, d.beklenen) << d.ad;
    }
    // The three calls build on each other: -5 is refused and leaves the field empty, 0 fills it,
    // and 7 is then refused because a stored zero counts as filled.
    std::optional<belge::Kurus> t;
    EXPECT_FALSE(belge_isle::alan_tutar_yaz(t, -5));
    EXPECT_TRUE(belge_isle::alan_tutar_yaz(t, 0));
    EXPECT_FALSE(belge_isle::alan_tutar_yaz(t, 7));
    EXPECT_EQ(t, 0);
}

TEST(GorselBirlestirme, AlanOcrSonucuTablosu) {
    const MetinAlanlari f = metin_alanlari("ABC2026000000001", "2026-03-15", "1234567891", 100000, 20000, 120000);
    const MetinAlanlari bos = metin_alanlari(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt);
    struct Durum {
        const char* ad;
        MetinAlanlari f;
        AlanOcrSonucu o;
        MetinAlanlari beklenen;
        Liste duzeltilen;
    };
    // A reading replaces an existing value only if it passes a check of its form; otherwise it can
    // only fill an empty field. So "2026-03-16" replaces a date while "16.03.2026" merely fills
    // one. Amounts are judged as a set: 100000 + 20000 = 120000 holds, so all three are taken and
    // listed, though only the total differed. 90000 + 20000 is not 170000, so the existing base of
    // 100000 stays and just the two empty fields are filled.
    const Durum durumlar[] = {
        {"hiçbir şey değişmez", f, {100000, 20000, 120000, "ABC2026000000001", "2026-03-15", std::nullopt}, f, {}},
        {"16 karakterlik no, biçimli tarih, geçerli VKN değiştirir",
         f,
         {std::nullopt, std::nullopt, std::nullopt, "XYZ2026000000009", "2026-03-16", "1234567890"},
         metin_alanlari("XYZ2026000000009", "2026-03-16", "1234567890", 100000, 20000, 120000),
         {"fatura_no", "tarih", "satici_vkn"}},
        {"başka biçim yalnız boşu doldurur",
         f,
         {std::nullopt, std::nullopt, std::nullopt, "xyz2026000000009", "16.03.2026", "1234567899"},
         f,
         {}},
        {"başka biçim boş alanı doldurur",
         bos,
         {std::nullopt, std::nullopt, std::nullopt, "XY-12", "16.03.2026", "1234567899"},
         metin_alanlari("XY-12", "16.03.2026", "1234567899", std::nullopt, std::nullopt, std::nullopt),
         {"fatura_no", "tarih", "satici_vkn"}},
        {"denetimi geçen tutarlar üçünü de değiştirir",
         metin_alanlari("N", "2026-03-15", std::nullopt, 100000, 20000, 170000),
         {100000, 20000, 120000, std::nullopt, std::nullopt, std::nullopt},
         metin_alanlari("N", "2026-03-15", std::nullopt, 100000, 20000, 120000),
         {"matrah", "kdv", "toplam"}},
        {"tutmayan tutarlar yalnız boşu doldurur",
         metin_alanlari("N", "2026-03-15", std::nullopt, 100000, std::nullopt, std::nullopt),
         {90000, 20000, 170000, std::nullopt, std::nullopt, std::nullopt},
         metin_alanlari("N", "2026-03-15", std::nullopt, 100000, 20000, 170000),
         {"kdv", "toplam"}},
        {"sıfır matrah denemeye girmez, negatif doldurmaz",
         bos,
         {0, -1, 0, std::nullopt, std::nullopt, std::nullopt},
         metin_alanlari(std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt, 0),
         {"matrah", "toplam"}},
    };
    for (const auto& d : durumlar) {
        const auto b = alanlari_birlestir(d.f, d.o);
        EXPECT_EQ(b.alanlar, d.beklenen) << d.ad;
        // Compared as a vector, so the order of the field names counts too.
        EXPECT_EQ(b.duzeltilen, d.duzeltilen) << d.ad;
    }
}

// Words as tesseract reports them: "{text}/{confidence}", lines split by "|".
std::optional<std::vector<ocr::OcrSozcugu>> sozcukler(std::string_view metin) {
    // Each word in the input must carry its confidence; without a number after the last slash,
    // std::stoi throws.
    std::vector<ocr::OcrSozcugu> h;
    std::uint32_t satir = 0;
    std::string sozcuk;
    auto bitir = [&] {
        // Separators come in runs, as in " | ", and this guard keeps the empty words between them
        // from reaching std::stoi.
        if (sozcuk.empty()) return;
        // The last slash is the one that splits, since dates hold slashes themselves:
        // "05/04/2026/91" becomes "05/04/2026" with confidence 91.
        const auto b = sozcuk.rfind('/');
        h.push_back({sozcuk.substr(0, b), static_cast<std::uint8_t>(std::stoi(sozcuk.substr(b + 1))), satir});
        sozcuk.clear();
    };
    for (char c : metin) {
        // The word is closed before the line number rises, so a word directly followed by "|"
        // still belongs to the line it stands on.
        if (c == ' ' || c == '|') bitir();
        if (c == '|') ++satir;
        if (c != ' ' && c != '|') sozcuk.push_back(c);
    }
    // The last word has no separator after it and would be lost without this call.
    bitir();
    return h;
}

// The amounts agree with each other, so a row reports only what it changes: 5250 + 1050 = 6300,
// the tax is 20 % of 5250, and the items 4500 + 1800 also make 6300.
belge::okc::OkcFisi fis(Opt tarih, Opt fis_no) {
    belge::okc::OkcFisi f;
    f.toplam = 6300;
    f.tarih = std::move(tarih);
    f.fis_no = std::move(fis_no);
    f.kdv_satirlari = {{5250, 1050, 20}};
    f.kalemler = {{"DEFTER", std::nullopt, 20, 4500}, {"SİLGİ", std::nullopt, 20, 1800}};
    return f;
}

TEST(OkumaBulgulari, Fis) {
    // The three texts differ in what is weak. In the first only the rate is (62), in the second
    // the receipt number glued to its label (64) and the rate (40), and in the third the date is
    // cut into pieces of 93 and 70, of which the lower is reported.
    const auto net = sozcukler("TARİH:05/04/2026/91 SAAT:15:47/90 | FİŞ/93 NO:/95 0099/96 | DEFTER/95 %20/62 *45,00/90");
    const auto soluk = sozcukler("TARİH:05/04/2026/91 | FİŞ/93 NO:0099/64 | DEFTER/95 %20/40 *45,00/90");
    const auto bolunmus = sozcukler("TARİH:/96 05/93 /04/2026/70 | FİŞ/93 NO:/95 0099/96");
    auto tutmayan = fis("05/04/2026", "0099");  // the VAT line holds the 20 % items, one read at 10 %
    // Moves the item of 1800 to a rate that has no VAT line, while the only line still stands for
    // 20 %.
    tutmayan.kalemler.back().oran = 10;
    // With no VAT line to confirm the rates, the confidence of the rate's own word decides: 40 is
    // reported below, 91 is not.
    auto kdvsiz = fis("05/04/2026", "0099");
    kdvsiz.kdv_satirlari.clear();
    struct Durum {
        const char* ad;
        belge::okc::OkcFisi fis;
        std::optional<std::vector<ocr::OcrSozcugu>> sozcukler;
        const char* bugun;
        Liste beklenen;
    };
    // Confidences up to 70 are reported in this table and those from 91 pass. The current day is
    // passed in as an ISO date, which keeps the rows independent of the clock: a receipt of 5
    // April passes on 2026-04-05 and is reported on 2026-04-04. A value found in no word is
    // reported without a confidence.
    const Durum durumlar[] = {
        {"okunan ve güvenilen", fis("05/04/2026", "0099"), net, "2026-04-05", {}},
        // the rate's word is weak, but the VAT line confirms the rates
        {"etiketine yapışık, az güvenilen fiş no", fis("05/04/2026", "0099"), soluk, "2026-04-30",
         {"OCR okuması belirsiz: fiş no 0099 (güven 64)"}},
        {"hiçbir sözcükte olmayan fiş no", fis("05/04/2026", "0098"), net, "2026-04-30",
         {"OCR okuması belirsiz: fiş no 0098 (sözcüğü bulunamadı)"}},
        {"iki sözcüğe bölünmüş tarih, zayıf parçası", fis("05/04/2026", "0099"), bolunmus, "2026-04-30",
         {"OCR okuması belirsiz: tarih 05/04/2026 (güven 70)"}},
        {"tarihsiz", fis(std::nullopt, "0099"), net, "2026-04-30", {"tarih okunamadı"}},
        {"takvimde olmayan tarih", fis("31/02/2026", "0099"), sozcukler("31/02/2026/96 0099/96"), "2026-04-30",
         {"tarih geçersiz: 31/02/2026"}},
        {"bugünden sonraki tarih", fis("05/04/2026", "0099"), net, "2026-04-04",
         {"tarih bugünden sonra: 05/04/2026"}},
        // without word confidences (the Windows engine) only the date is looked at
        {"sözcük güvensiz motor", fis("05/04/2026", "0098"), std::nullopt, "2026-04-30", {}},
        {"sözcük güvensiz motor, ileri tarih", fis("05/04/2027", "0098"), std::nullopt, "2026-04-30",
         {"tarih bugünden sonra: 05/04/2027"}},
        // a rate the VAT lines contradict is misread, however sure the engine was of its word
        {"KDV satırının tutmadığı oran", tutmayan, net, "2026-04-30",
         {"kalemlerin KDV oranları KDV satırlarıyla tutmuyor"}},
        {"KDV satırı yok: oranın sözcüğü zayıf", kdvsiz, soluk, "2026-04-30",
         {"OCR okuması belirsiz: fiş no 0099 (güven 64)", "OCR okuması belirsiz: KDV oranı %20 (güven 40)"}},
        {"KDV satırı yok: oran güvenle okunmuş", kdvsiz, sozcukler("05/04/2026/91 0099/96 %20/91"), "2026-04-30", {}},
    };
    for (const auto& d : durumlar)
        EXPECT_EQ(belge_isle::fis_okuma_bulgulari(d.fis, false, d.sozcukler, d.bugun), d.beklenen) << d.ad;
}

TEST(OkumaBulgulari, ZRaporuPosFatura) {
    belge::okc::OkcFisi z;
    z.tarih = "03.04.2026";
    z.z_no = "0208";
    z.toplam = 60000;
    z.nakit = 60000;
    // The leading asterisk in "*600,00" does not stop the word from matching the cash amount.
    const auto z_sozcukleri = sozcukler("TARİH:/95 03.04.2026/96 | ZNO:/81 0208/6 | NAKİT/96 *600,00/70");
    EXPECT_EQ(belge_isle::fis_okuma_bulgulari(z, true, z_sozcukleri, "2026-04-30"),
              (Liste{"OCR okuması belirsiz: Z no 0208 (güven 6)", "OCR okuması belirsiz: nakit 600,00 (güven 70)"}));
    // Cash and card together are checked by the total; the receipt number is no Z report's.
    z.kart = 0;
    // This number stands in none of the words, so it would be reported if it were looked up for a
    // Z report. With the card amount at 0, cash and card add up to the total of 60000, and the
    // weak cash word (70) is no longer reported.
    z.fis_no = "0001";
    EXPECT_EQ(belge_isle::fis_okuma_bulgulari(z, true, z_sozcukleri, "2026-04-30"),
              (Liste{"OCR okuması belirsiz: Z no 0208 (güven 6)"}));

    belge::okc::PosGunSonu p;
    p.tarih = "04.04.2026";
    p.terminal = "PAS82913";
    p.toplam = 245000;
    const auto pos_sozcukleri = sozcukler("NO:/93 PAS82913/50 | 04.04.2026/94 | TOPLAMI:/96 2.450,00/63");
    EXPECT_EQ(belge_isle::pos_okuma_bulgulari(p, pos_sozcukleri, "2026-04-30"),
              (Liste{"OCR okuması belirsiz: terminal PAS82913 (güven 50)",
                     "OCR okuması belirsiz: toplam 2.450,00 (güven 63)"}));
    // Net and total are now equal, so the total's weak word (63) drops out of the findings, while
    // the terminal, which no other field confirms, stays.
    p.net = 245000;  // the net checks the total
    // The words still hold a well-read date, yet the missing field alone brings the finding, and
    // it comes before the others.
    p.tarih.reset();
    EXPECT_EQ(belge_isle::pos_okuma_bulgulari(p, pos_sozcukleri, "2026-04-30"),
              (Liste{"tarih okunamadı", "OCR okuması belirsiz: terminal PAS82913 (güven 50)"}));

    // An invoice's date is checked as a receipt's, with or without word confidences.
    const auto guvenli = sozcukler("No:/93 YLD2026000000216/91 | Tarihi:/96 20.03.2026/95");
    // The invoice holds its date as 2026-03-20 while the words show 20.03.2026, so the match has
    // to work across both notations. It also ignores letter case and a bracket stuck to the front
    // of the word. A date equal to the current day passes.
    const struct {
        const char* ne;
        const char* tarih;
        std::optional<std::vector<ocr::OcrSozcugu>> sozcukler;
        const char* bugun;
        Liste beklenen;
    } faturalar[] = {
        {"az güvenilen numara", "2026-03-20", sozcukler("No:/93 YLD2026000000216/67 | Tarihi:/96 20.03.2026/95"),
         "2026-04-30", {"OCR okuması belirsiz: fatura no YLD2026000000216 (güven 67)"}},
        {"küçük harfli numara, yapışık tarih", "2026-03-20", sozcukler("No:/93 yld2026000000216/91 | (20.03.2026/95"),
         "2026-04-30", {}},
        {"hiçbir sözcükte olmayan tarih", "2026-03-20", sozcukler("No:/93 YLD2026000000216/91"), "2026-04-30",
         {"OCR okuması belirsiz: tarih 2026-03-20 (sözcüğü bulunamadı)"}},
        {"sözcük güvensiz motor", "2026-03-20", std::nullopt, "2026-04-30", {}},
        {"bugünden sonraki tarih", "2026-03-20", guvenli, "2026-03-19", {"tarih bugünden sonra: 2026-03-20"}},
        {"sözcük güvensiz motor, ileri tarih", "2026-03-20", std::nullopt, "2026-03-19",
         {"tarih bugünden sonra: 2026-03-20"}},
        {"bugünün tarihi", "2026-03-20", guvenli, "2026-03-20", {}},
        {"tarihsiz", "", std::nullopt, "2026-04-30", {"tarih okunamadı"}},
        {"takvimde olmayan tarih", "2026-02-31", std::nullopt, "2026-04-30", {"tarih geçersiz: 2026-02-31"}},
    };
    for (const auto& d : faturalar) {
        // Only the number and date are set; the other fields keep their defaults and must bring no
        // finding.
        belge::FaturaBilgisi f;
        f.fatura_no = "YLD2026000000216";
        f.tarih = d.tarih;
        EXPECT_EQ(belge_isle::fatura_okuma_bulgulari(f, d.sozcukler, d.bugun), d.beklenen) << d.ne;
    }
}

TEST(GorselBirlestirme, EskiYolVeUzantilar) {
    struct Durum {
        const char* deger;
        bool eski;
    };
    // Surrounding spaces and letter case are ignored, but only certain words switch the old path
    // on: "yes" does not.
    for (const Durum& d : {Durum{" TRUE ", true}, Durum{"Evet", true}, Durum{"1", true}, Durum{"0", false},
                           Durum{"yes", false}, Durum{"", false}}) {
        // The object needs a name: an unnamed temporary would be destroyed at the end of this
        // statement, before the next line reads the variable.
        test::OrtamDegiskeni e("TOLVA_OCR_ESKI", d.deger);
        EXPECT_EQ(belge_isle::eski_ocr_yolu_mu(), d.eski) << d.deger;
    }
    test::OrtamDegiskeni e("TOLVA_OCR_ESKI", nullptr);
    EXPECT_FALSE(belge_isle::eski_ocr_yolu_mu());
    // Letter case does not matter, and only the part after the last dot counts: "c.png.txt" is
    // refused, as is "png", which has no dot.
    for (const char* ad : {"a.JPG", "b.jpeg", "c.png", "d.webp", "e.tif", "f.TIFF", "g.bmp"})
        EXPECT_TRUE(belge_isle::gorsel_mi(ad)) << ad;
    for (const char* ad : {"a.pdf", "b.heic", "png", "c.png.txt"}) EXPECT_FALSE(belge_isle::gorsel_mi(ad)) << ad;
}

}  // namespace

// Draws the OCR test images once; the tests read the committed PNGs, never this program.
//   ocr_fis_ciz <output folder> [font file]
// fis-duz.png:        a cash-register receipt, upright, black on white
// fis-egik-2.png:     the same page turned by 2 degrees (lines falling to the right)
// fis-soluk.png:      the same page in low contrast (grey 150 text on grey 205)
// okc-fis.png:        a market receipt with a Z number, items and two VAT-rate lines
// pos-gun-sonu.png:   a bank's POS end-of-day slip with commission and net amount
// z-raporu.png:       a Z report: one VAT-rate line, cash and card, no items
// fis-toplamsiz.png:  a receipt's head with its number but no total
// fatura.png:         an invoice page (number, date, tax number, amounts); its number is
//                     printed in small letters, which field OCR repairs
// Receipts as OCR read them on other renderings (the misreadings printed, so that every
// engine version reads them alike):
// fis-bolunmus-toplam.png: a total split by a space ("*192 ,40")
// fis-oran-isareti.png:    rate signs read as "*", "4", "9" on items whose rates the VAT lines confirm
// fis-oran-tutmaz.png:     the same with one sign read as a wrong rate ("420" for "%10")
// kafe-fisi.png:           a café receipt with a Z number whose item line OCR split in two
// fis-kalemsiz.png:        a receipt whose items did not come out at all
// z-eku.png:               a Z report with its Z and EKÜ numbers on one line
// fatura-vknsiz.png:       an invoice without a tax number (its PDF twin is built by the test)
// fatura-1700.png:         an invoice whose total is printed 1.700,00 for a base 1.000,00 + VAT 200,00
// pos-netsiz.png:          a POS slip with its total misread (1.009,08 for 1.000,00) and its net
//                          amount read without decimals ("759")
// Whose document a reading is, and which rates OCR bends:
// z-kendi.png:             the firm's own Z report, its tax number printed
// z-baska.png:             another business's Z report with the same Z number and date
// x-raporu.png:            an interim X report printing the next Z number
// fis-nosuz.png:           a purchase receipt with a Z number, a VAT line and no readable receipt
//                          number or item (its item's name and amount on two lines)
// fis-dukkan-a.png, fis-dukkan-b.png: two shops' receipts alike in number, date and total
// fis-dukkan-a-vknsiz.png: shop A's receipt with its tax number misprinted (check digit)
// fis-iki-nokta.png:       a receipt numbered "FİŞ : 0058"
// pos-pa.png, pos-yk.png:  two banks' slips whose terminals share their digits
// fatura-limited.png:      an invoice whose words hold "tid", "kart" and "z no" ("LİMİTED",
//                          "Kartal", "Yılmaz Sok. No")
// fis-bukuk.png:           rate signs as tesseract bends them: dropped ("10"), read as two
//                          characters ("9610"), and an item amount split ("*120 ,00"); the VAT
//                          lines and the total confirm them
// fis-bukuk-tutmaz.png:    the same items under VAT lines that do not confirm them
// Dates and words as OCR splits them, and readings tesseract is unsure of (drawn in the fonts
// and blur of the reading-quality benchmark's held-out renderings, whose misreadings and low
// word confidences they keep):
// fis-genis.png:           a receipt whose date is read "05 /04/2026" and total label "TOP LAM"
// pos-tarihsiz.png:        a POS slip without commission, net or date
// pos-bulanik.png:         a blurred POS slip whose terminal PA482913 is read "PAS82913" with
//                          low confidence (DejaVu Sans Condensed 17 px)
// z-bulanik.png:           a blurred Z report whose Z number is read with low confidence
//                          (C059 23 px, columns closed up)
// fatura-kdv-orani.png:    an invoice whose "Hesaplanan KDV (%20)" is read "(9620)"
// fatura-bulanik.png:      a blurred, turned invoice whose number ends "216" for "210", read
//                          with low confidence (DejaVu Sans Mono 17 px)
#include <cstdio>
#include <string>
#include <vector>

#include "cizim.hpp"

using namespace tolva::ocr::cizim;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "kullanım: ocr_fis_ciz <klasör> [yazı tipi]\n");
        return 2;
    }
    std::string klasor = argv[1];
    const char* yazi_tipi = argc > 2 ? argv[2] : "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    FT_Library ft;
    FT_Face yuz;
    if (FT_Init_FreeType(&ft) || FT_New_Face(ft, yazi_tipi, 0, &yuz)) {
        std::fprintf(stderr, "yazı tipi açılamadı: %s\n", yazi_tipi);
        return 1;
    }
    FT_Set_Pixel_Sizes(yuz, 0, 22);

    const std::vector<std::string> satirlar = {
        "      ŞENGÜL GIDA LTD. ŞTİ.",
        "    ATATÜRK CAD. NO:17 İZMİR",
        "   V.D. KARŞIYAKA 1234567890",
        "",
        "TARİH: 14.03.2026   SAAT: 18:42",
        "FİŞ NO: 0047",
        "--------------------------------",
        "EKMEK               *12,50",
        "SÜT 1 LT            *34,90",
        "PEYNİR ŞİŞLİ        *189,00",
        "ÇAY 500 GR          *96,75",
        "--------------------------------",
        "KDV %1              *3,33",
        "KDV %10             *9,22",
        "TOPLAM              *333,15",
        "NAKİT               *333,15",
        "",
        "   TEŞEKKÜR EDERİZ İYİ GÜNLER",
    };
    const Sayfa s = sayfa(yuz, satirlar, 560);
    bool tamam = png_kaydet(s, 255, 0, klasor + "/fis-duz.png") &&
                 png_kaydet(dondur(s, 2.0), 255, 0, klasor + "/fis-egik-2.png") &&
                 png_kaydet(s, 205, 150, klasor + "/fis-soluk.png");
    const std::vector<std::string> okc = {
        "    MİGROS TİCARET A.Ş.",
        "TEL: 0216 555 44 33",
        "TARİH: 14.03.2026   SAAT: 18:42",
        "FİŞ NO: 0042",
        "EKMEK %1            *10,00",
        "SÜT 1 LT %1         *50,00",
        "DETERJAN %20        *120,00",
        "TOPKDV              *20,59",
        "TOPLAM              *180,00",
        "NAKİT               *200,00",
        "KDV %1 59,41 0,59",
        "KDV %20 100,00 20,00",
        "Z NO: 0123",
    };
    const std::vector<std::string> pos = {
        "   AKBANK POS GÜN SONU",
        "TERMİNAL NO: 00123456",
        "14.03.2026 23:59",
        "İŞLEM ADEDİ: 42",
        "İŞLEM TOPLAMI: 1.000,00",
        "KOMİSYON: 25,00",
        "NET TUTAR: 975,00",
    };
    const std::vector<std::string> z = {
        "    ÖRNEK GIDA LTD",
        "Z RAPORU",
        "TARİH: 14.03.2026",
        "Z NO: 0012",
        "KDV %18 1.000,00 180,00",
        "TOPKDV              *180,00",
        "TOPLAM              *1.180,00",
        "NAKİT               *500,00",
        "KREDİ KARTI         *680,00",
    };
    const std::vector<std::string> fatura = {
        "YILDIZ TİCARET A.Ş.",
        "VKN: 1234567890",
        "Fatura No: abc2026000000123",
        "Fatura Tarihi: 15.03.2026",
        "",
        "Mal Hizmet Toplam Tutarı: 1.000,00 TL",
        "Hesaplanan KDV Toplamı: 200,00 TL",
        "Vergiler Dahil Toplam Tutar: 1.200,00 TL",
    };
    const std::vector<std::string> toplamsiz = {
        "    BAKKAL KARDEŞLER",
        "TARİH: 03.02.2026",
        "FİŞ NO: 0099",
        "SİMİT               *25,00",
    };
    const std::vector<std::string> bolunmus = {
        "    KÖŞE BÜFE",
        "TARİH: 21.03.2026   SAAT: 08:10",
        "FİŞ NO: 0051",
        "SİMİT %10           *22,00",
        "AYRAN %10           *18,00",
        "DETERJAN %20        *152,40",
        "KDV %10 36,36 3,64",
        "KDV %20 127,00 25,40",
        "TOPLAM              *192 ,40",
        "NAKİT               *192,40",
    };
    auto oranli = [](const char* fis_no, const char* ekmek, const char* sut, const char* deterjan) {
        return std::vector<std::string>{
            "    YILDIZ MARKET",
            "TARİH: 22.03.2026   SAAT: 12:30",
            std::string("FİŞ NO: ") + fis_no,
            std::string("EKMEK ") + ekmek + "           *22,00",
            std::string("SÜT ") + sut + "             *33,00",
            std::string("DETERJAN ") + deterjan + "        *120,00",
            "KDV %10 50,00 5,00",
            "KDV %20 100,00 20,00",
            "TOPLAM              *175,00",
            "NAKİT               *175,00",
        };
    };
    const std::vector<std::string> kafe = {
        "    PAPATYA KAFE",
        "TARİH: 23.03.2026   SAAT: 09:05",
        "FİŞ NO: 0012",
        "POĞAÇA %10",
        "                    *110,00",
        "KDV %10 100,00 10,00",
        "TOPLAM              *110,00",
        "NAKİT               *110,00",
        "Z NO: 0345",
    };
    const std::vector<std::string> kalemsiz = {
        "    ÇINAR ECZA DEPOSU",
        "TARİH: 24.03.2026   SAAT: 17:45",
        "FİŞ NO: 0088",
        "TOPLAM              *45,00",
        "NAKİT               *45,00",
    };
    const std::vector<std::string> z_eku = {
        "    ÖRNEK GIDA LTD",
        "Z RAPORU",
        "TARİH: 15.03.2026",
        "Z NO: 0013   EKÜ NO: 0001",
        "KDV %20 500,00 100,00",
        "TOPKDV              *100,00",
        "TOPLAM              *600,00",
        "NAKİT               *600,00",
    };
    const std::vector<std::string> vknsiz = {
        "DERE LOJİSTİK",
        "Fatura No: DRL2026000000045",
        "Fatura Tarihi: 18.03.2026",
        "",
        "Mal Hizmet Toplam Tutarı: 500,00 TL",
        "Hesaplanan KDV Toplamı: 100,00 TL",
        "Vergiler Dahil Toplam Tutar: 600,00 TL",
    };
    const std::vector<std::string> fatura_1700 = {
        "YILDIZ TİCARET A.Ş.",
        "VKN: 1234567890",
        "Fatura No: YLD2026000000170",
        "Fatura Tarihi: 19.03.2026",
        "",
        "Mal Hizmet Toplam Tutarı: 1.000,00 TL",
        "Hesaplanan KDV Toplamı: 200,00 TL",
        "Vergiler Dahil Toplam Tutar: 1.700,00 TL",
    };
    const std::vector<std::string> pos_netsiz = {
        "   AKBANK POS GÜN SONU",
        "TERMİNAL NO: 00123456",
        "16.03.2026 23:59",
        "İŞLEM ADEDİ: 42",
        "İŞLEM TOPLAMI: 1.009,08",
        "KOMİSYON: 25,00",
        "NET TUTAR: 759",
    };
    tamam = tamam && png_kaydet(sayfa(yuz, bolunmus, 480), 255, 0, klasor + "/fis-bolunmus-toplam.png") &&
            png_kaydet(sayfa(yuz, oranli("0063", "*10", "410", "920"), 480), 255, 0, klasor + "/fis-oran-isareti.png") &&
            png_kaydet(sayfa(yuz, oranli("0064", "420", "410", "920"), 480), 255, 0, klasor + "/fis-oran-tutmaz.png") &&
            png_kaydet(sayfa(yuz, kafe, 480), 255, 0, klasor + "/kafe-fisi.png") &&
            png_kaydet(sayfa(yuz, kalemsiz, 480), 255, 0, klasor + "/fis-kalemsiz.png") &&
            png_kaydet(sayfa(yuz, z_eku, 460), 255, 0, klasor + "/z-eku.png") &&
            png_kaydet(sayfa(yuz, vknsiz, 620), 255, 0, klasor + "/fatura-vknsiz.png") &&
            png_kaydet(sayfa(yuz, fatura_1700, 620), 255, 0, klasor + "/fatura-1700.png") &&
            png_kaydet(sayfa(yuz, pos_netsiz, 420), 255, 0, klasor + "/pos-netsiz.png");
    auto z_raporu = [](const char* isletme, const char* vkn, const char* kdv, const char* toplam) {
        return std::vector<std::string>{
            std::string("    ") + isletme,
            std::string("VKN: ") + vkn,
            "Z RAPORU",
            "TARİH: 17.03.2026",
            "Z NO: 0031",
            kdv,
            std::string("TOPLAM              *") + toplam,
            std::string("NAKİT               *") + toplam,
        };
    };
    const std::vector<std::string> x_raporu = {
        "    ÖRNEK GIDA LTD",
        "X RAPORU",
        "TARİH: 17.03.2026   SAAT: 14:05",
        "Z NO: 0032",
        "KDV %20 250,00 50,00",
        "TOPLAM              *300,00",
        "NAKİT               *300,00",
    };
    const std::vector<std::string> nosuz = {
        "    DERE BÜFE",
        "TARİH: 18.03.2026   SAAT: 10:20",
        "TOST %10",
        "                    *110,00",
        "KDV %10 100,00 10,00",
        "TOPLAM              *110,00",
        "NAKİT               *110,00",
        "Z NO: 0077",
    };
    auto dukkan = [](const char* ad, const char* vkn, const char* bir, const char* iki) {
        return std::vector<std::string>{
            std::string("    ") + ad,
            std::string("VKN: ") + vkn,
            "TARİH: 19.03.2026   SAAT: 11:15",
            "FİŞ NO: 0042",
            std::string(bir) + " %1            *10,00",
            std::string(iki) + " %20        *120,00",
            "KDV %1 9,90 0,10",
            "KDV %20 100,00 20,00",
            "TOPLAM              *130,00",
            "NAKİT               *130,00",
        };
    };
    const std::vector<std::string> iki_nokta = {
        "    GÜNEŞ KIRTASİYE",
        "TARİH: 20.03.2026   SAAT: 16:40",
        "FİŞ : 0058",
        "DEFTER %20          *60,00",
        "SİLGİ %20           *24,00",
        "KDV %20 70,00 14,00",
        "TOPLAM              *84,00",
        "KREDİ KARTI         *84,00",
    };
    auto pos_terminal = [](const char* banka, const char* terminal) {
        return std::vector<std::string>{
            std::string("   ") + banka + " POS GÜN SONU",
            std::string("TERMİNAL NO: ") + terminal,
            "16.03.2026 23:59",
            "İŞLEM ADEDİ: 12",
            "İŞLEM TOPLAMI: 1.000,00",
            "KOMİSYON: 20,00",
            "NET TUTAR: 980,00",
        };
    };
    const std::vector<std::string> limited = {
        "YILDIZ GIDA TİCARET LİMİTED ŞİRKETİ",
        "Yılmaz Sok. No: 12 Kartal / İSTANBUL",
        "Ticaret Sicil No: 45678  Kapı: 4/B",
        "VKN: 3456789014",
        "Fatura No: YLD2026000000210",
        "Fatura Tarihi: 20.03.2026",
        "",
        "Mal Hizmet Toplam Tutarı: 8.100,00 TL",
        "Hesaplanan KDV: 1.620,00 TL",
        "Vergiler Dahil Toplam Tutar: 9.720,00 TL",
    };
    auto bukuk = [](const char* fis_no, const char* kdv10, const char* kdv20) {
        return std::vector<std::string>{
            "    YILDIZ MARKET",
            "TARİH: 22.03.2026   SAAT: 12:30",
            std::string("FİŞ NO: ") + fis_no,
            "EKMEK 10            *22,00",
            "SÜT 9610            *33,00",
            "DETERJAN %20        *120 ,00",
            kdv10,
            kdv20,
            "TOPLAM              *175,00",
            "NAKİT               *175,00",
        };
    };
    tamam = tamam &&
            png_kaydet(sayfa(yuz, z_raporu("ÖRNEK GIDA LTD", "1234567890", "KDV %20 500,00 100,00", "600,00"), 460), 255, 0,
                       klasor + "/z-kendi.png") &&
            png_kaydet(sayfa(yuz, z_raporu("KÖŞE BÜFE", "9876543217", "KDV %10 400,00 40,00", "440,00"), 460), 255, 0,
                       klasor + "/z-baska.png") &&
            png_kaydet(sayfa(yuz, x_raporu, 460), 255, 0, klasor + "/x-raporu.png") &&
            png_kaydet(sayfa(yuz, nosuz, 480), 255, 0, klasor + "/fis-nosuz.png") &&
            png_kaydet(sayfa(yuz, dukkan("ÇINAR MARKET", "9876543217", "EKMEK", "DETERJAN"), 480), 255, 0,
                       klasor + "/fis-dukkan-a.png") &&
            png_kaydet(sayfa(yuz, dukkan("PINAR ŞARKÜTERİ", "4567890128", "SİMİT", "ŞAMPUAN"), 480), 255, 0,
                       klasor + "/fis-dukkan-b.png") &&
            png_kaydet(sayfa(yuz, dukkan("ÇINAR MARKET", "9876543210", "EKMEK", "DETERJAN"), 480), 255, 0,
                       klasor + "/fis-dukkan-a-vknsiz.png") &&
            png_kaydet(sayfa(yuz, iki_nokta, 480), 255, 0, klasor + "/fis-iki-nokta.png") &&
            png_kaydet(sayfa(yuz, pos_terminal("GARANTİ", "PA123456"), 420), 255, 0, klasor + "/pos-pa.png") &&
            png_kaydet(sayfa(yuz, pos_terminal("YAPI KREDİ", "YK123456"), 420), 255, 0, klasor + "/pos-yk.png") &&
            png_kaydet(sayfa(yuz, limited, 620), 255, 0, klasor + "/fatura-limited.png") &&
            png_kaydet(sayfa(yuz, bukuk("0071", "KDV %10 50,00 5,00", "KDV %20 100,00 20,00"), 480), 255, 0,
                       klasor + "/fis-bukuk.png") &&
            png_kaydet(sayfa(yuz, bukuk("0072", "KDV %10 45,45 4,55", "KDV %20 104,17 20,83"), 480), 255, 0,
                       klasor + "/fis-bukuk-tutmaz.png");
    const std::vector<std::string> genis = {
        "    ŞAHİN KIRTASİYE",
        "VD: MERKEZ  VKN: 3456789014",
        "TARİH: 05 /04/2026   SAAT: 15:47",
        "FİŞ NO: 0099",
        "DEFTER %20          *45,00",
        "SİLGİ %20           *18,00",
        "KDV %20 52,50 10,50",
        "TOP LAM             *63,00",
        "KREDİ KARTI         *63,00",
    };
    const std::vector<std::string> pos_tarihsiz = {
        "   ZİRAAT POS GÜN SONU",
        "TERMİNAL NO: ZR731904",
        "İŞLEM ADEDİ: 9",
        "İŞLEM TOPLAMI: 1.250,00",
    };
    const std::vector<std::string> kdv_orani = {
        "ANKARA KARTUŞ SANAYİ A.Ş.",
        "VKN: 5678901233",
        "Fatura No: AKS2026000000042",
        "Fatura Tarihi: 02.04.2026",
        "",
        "Mal Hizmet Toplam Tutarı: 2.500,00 TL",
        "Hesaplanan KDV (9620): 500,00 TL",
        "Vergiler Dahil Toplam Tutar: 3.000,00 TL",
    };
    tamam = tamam && png_kaydet(sayfa(yuz, genis, 480), 255, 0, klasor + "/fis-genis.png") &&
            png_kaydet(sayfa(yuz, pos_tarihsiz, 420), 255, 0, klasor + "/pos-tarihsiz.png") &&
            png_kaydet(sayfa(yuz, kdv_orani, 620), 255, 0, klasor + "/fatura-kdv-orani.png");
    // The benchmark's renderings: its page widths (26 or 34 times the size), spacings and blur.
    auto baska_yazi = [&](const char* yol, int boy, const std::vector<std::string>& satirlar, int genislik_kati,
                          int aralik, double egim, const std::string& ad) {
        FT_Face y;
        if (FT_New_Face(ft, yol, 0, &y)) {
            std::fprintf(stderr, "yazı tipi açılamadı: %s\n", yol);
            return false;
        }
        FT_Set_Pixel_Sizes(y, 0, boy);
        const bool yazildi = png_kaydet(bulaniklastir(dondur(sayfa(y, satirlar, boy * genislik_kati, aralik), egim), 2),
                                        255, 0, klasor + "/" + ad);
        FT_Done_Face(y);
        return yazildi;
    };
    tamam = tamam &&
            baska_yazi("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf", 17,
                       {"   YAPI KREDİ POS GÜN SONU", "TERMİNAL NO: PA482913", "04.04.2026 23:59", "İŞLEM ADEDİ: 17",
                        "İŞLEM TOPLAMI: 2.450,00", "KOMİSYON: 39,20", "NET TUTAR: 2.410,80"},
                       26, 23, 0.0, "pos-bulanik.png") &&
            baska_yazi("/usr/share/fonts/opentype/urw-base35/C059-Roman.otf", 23,
                       {" BEREKET GIDA PAZARLAMA", "VERGİ NO: 4567890128", "Z RAPORU", "TARİH: 03.04.2026 SAAT: 23:58",
                        "Z NO: 0208", "KDV %01 990,00 9,90", "KDV %10 2.500,00 250,00", "KDV %20 1.250,00 250,00",
                        "TOPKDV *509,90", "TOPLAM *5.249,90", "NAKİT *2.249,90", "KREDİ KARTI *3.000,00"},
                       26, 30, 0.0, "z-bulanik.png") &&
            baska_yazi("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 17, limited, 34, 23, 1.0,
                       "fatura-bulanik.png");
    tamam = tamam && png_kaydet(sayfa(yuz, okc, 480), 255, 0, klasor + "/okc-fis.png") &&
            png_kaydet(sayfa(yuz, toplamsiz, 420), 255, 0, klasor + "/fis-toplamsiz.png") &&
            png_kaydet(sayfa(yuz, pos, 420), 255, 0, klasor + "/pos-gun-sonu.png") &&
            png_kaydet(sayfa(yuz, z, 460), 255, 0, klasor + "/z-raporu.png") &&
            png_kaydet(sayfa(yuz, fatura, 620), 255, 0, klasor + "/fatura.png");
    FT_Done_Face(yuz);
    FT_Done_FreeType(ft);
    if (!tamam) {
        std::fprintf(stderr, "PNG yazılamadı\n");
        return 1;
    }
    return 0;
}

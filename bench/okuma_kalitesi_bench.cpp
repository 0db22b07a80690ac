// Reading quality of the image road: receipts, Z reports, X reports, POS slips and invoices drawn
// at run time by the fixture drawer, each read by the agent (`belge_isle::gorseli_isle` into a
// store of its own, the document filed under a firm whose tax number is the Z reports') with
// the true figures beside it. Two sets: the renderings the reading rules were tuned on (three
// documents in three DejaVu fonts, two sizes, upright and turned by 1.5 degrees, clean,
// blurred and speckled), and held-out renderings the rules never saw: other documents (rate
// signs with leading zeros, set apart by a space or missing, three rates, a single rate,
// terminals with letters, an X report, invoices whose words hold labels), other fonts (URW
// and DejaVu faces), other sizes and line spacings, and columns closed up to one space.
//
// Prints per set and kind the share read right (total, date, VAT lines, tax number, the
// number, and the items with their rates, the payment split, the commission or the invoice's
// amounts; goal: at least 95 % of the clean renderings wholly right, and as many "Hazır"), the
// share that ended "Hazır" with a wrong figure and that ended as another kind (goal 0 for
// both), each such rendering with its summary; then, for the figures only the engine's word
// confidence vouches for, how many read right and wrong fall on each side of thresholds (the
// agent's is `belge_isle::kOkumaGuveni`), and the agent's time beside raw tesseract on the same
// images with the same options at the same concurrency. Asserts nothing.
//
//   okuma_kalitesi_bench [concurrent readings] [folder]   default 4; the drawings stay in the
//                                                         folder when one is named
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "belge_isle/gorsel.hpp"
#include "cizim.hpp"
#include "db/belge.hpp"
#include "db/db.hpp"
#include "db/kalem.hpp"
#include "tolva/belge/metin.hpp"
#include "tolva/belge/okc.hpp"
#include "tolva/ocr/ocr.hpp"
#include "tolva/ocr/sozcuk_guveni.hpp"
#include "tolva/ortak/surec.hpp"

// The document table names only the fields a document prints.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace fs = std::filesystem;
using Saat = std::chrono::steady_clock;
using namespace tolva;
using belge::Kurus;
using belge::okc::OkcKdvSatiri;

namespace {

double saniye(Saat::time_point bas) { return std::chrono::duration<double>(Saat::now() - bas).count(); }

enum class Tur { Fis, Z, X, Pos, Fatura };
constexpr Tur kTurler[] = {Tur::Fis, Tur::Z, Tur::X, Tur::Pos, Tur::Fatura};
const char* tur_adi(Tur t) {
    switch (t) {
        case Tur::Fis: return "ÖKC fişi";
        case Tur::Z: return "Z raporu";
        case Tur::X: return "X raporu";
        case Tur::Pos: return "POS gün sonu";
        case Tur::Fatura: return "fatura";
    }
    return "";
}

struct Kalem {
    Kurus tutar;
    std::uint32_t oran;  // the rate it is booked at
    friend bool operator==(const Kalem&, const Kalem&) = default;
};

// One drawn document and what it really says.
struct Belge {
    Tur tur;
    bool ayarli;  // among the documents the reading rules were tuned on
    std::vector<std::string> satirlar;
    Kurus toplam = 0;
    std::string tarih;                // as printed; invoices "YYYY-AA-GG"
    std::vector<OkcKdvSatiri> kdv;    // receipts, Z and X reports
    std::optional<std::string> vkn;   // when printed
    std::string no;                   // receipt, Z or invoice number, terminal
    std::vector<Kalem> kalemler;      // receipts
    std::vector<std::string> adlar;   // the receipt's item names, taught an account
    std::optional<Kurus> nakit, kart;  // Z reports as printed
    Kurus komisyon = 0, net = 0;       // POS slips
    Kurus matrah = 0, kdv_tutari = 0;  // invoices
};

const std::vector<Belge>& belgeler() {
    static const std::vector<Belge> b = [] {
        std::vector<Belge> v;
        // The three the rules were tuned on.
        v.push_back({.tur = Tur::Fis, .ayarli = true,
                     .satirlar = {"  ŞENGÜL GIDA LTD. ŞTİ.", "VD: KARŞIYAKA VKN: 1234567890",
                                  "TARİH: 14.03.2026  SAAT: 18:42", "FİŞ NO: 0047", "EKMEK %1          *10,00",
                                  "SÜT 1 LT %1       *50,00", "DETERJAN %20      *120,00", "TOPKDV            *20,59",
                                  "TOPLAM            *180,00", "NAKİT             *180,00", "KDV %1 59,41 0,59",
                                  "KDV %20 100,00 20,00", "Z NO: 0123"},
                     .toplam = 18000, .tarih = "14.03.2026", .kdv = {{5941, 59, 1}, {10000, 2000, 20}},
                     .vkn = "1234567890", .no = "0047", .kalemler = {{1000, 1}, {5000, 1}, {12000, 20}},
                     .adlar = {"ekmek", "sut", "deterjan"}});
        v.push_back({.tur = Tur::Z, .ayarli = true,
                     .satirlar = {"  ÖRNEK GIDA LTD", "VKN: 6220529513", "Z RAPORU", "TARİH: 15.03.2026", "Z NO: 0012",
                                  "KDV %10 500,00 50,00", "KDV %20 1.000,00 200,00", "TOPKDV            *250,00",
                                  "TOPLAM            *1.750,00", "NAKİT             *750,00",
                                  "KREDİ KARTI       *1.000,00"},
                     .toplam = 175000, .tarih = "15.03.2026", .kdv = {{50000, 5000, 10}, {100000, 20000, 20}},
                     .vkn = "6220529513", .no = "0012", .nakit = 75000, .kart = 100000});
        v.push_back({.tur = Tur::Pos, .ayarli = true,
                     .satirlar = {"  AKBANK POS GÜN SONU", "TERMİNAL NO: 00123456", "16.03.2026 23:59",
                                  "İŞLEM ADEDİ: 42", "İŞLEM TOPLAMI: 1.000,00", "KOMİSYON: 25,00", "NET TUTAR: 975,00"},
                     .toplam = 100000, .tarih = "16.03.2026", .no = "00123456", .komisyon = 2500, .net = 97500});
        // Held out: shapes the rules were not tuned on.
        v.push_back({.tur = Tur::Fis, .ayarli = false,
                     .satirlar = {"   BEREKET GIDA PAZARLAMA", "VERGİ NO: 4567890128", "TARİH: 03.04.2026    SAAT: 09:12",
                                  "FİŞ NO: 0315", "EKMEK              %01    *12,50", "SÜT 1 LT           %01    *37,50",
                                  "ÇAY 500 GR         %10    *99,00", "PEYNİR             %10    *176,00",
                                  "DETERJAN           %20    *150,00", "TOPKDV                    *50,50",
                                  "TOPLAM                    *475,00", "NAKİT                     *500,00",
                                  "PARA ÜSTÜ                 *25,00", "KDV %01   49,50   0,50", "KDV %10   250,00  25,00",
                                  "KDV %20   125,00  25,00"},
                     .toplam = 47500, .tarih = "03.04.2026", .kdv = {{4950, 50, 1}, {25000, 2500, 10}, {12500, 2500, 20}},
                     .vkn = "4567890128", .no = "0315",
                     .kalemler = {{1250, 1}, {3750, 1}, {9900, 10}, {17600, 10}, {15000, 20}},
                     .adlar = {"ekmek", "sut", "cay", "peynir", "deterjan"}});
        v.push_back({.tur = Tur::Fis, .ayarli = false,
                     .satirlar = {"  ŞAHİN KIRTASİYE LTD. ŞTİ.", "VD: MERKEZ  VKN: 3456789014",
                                  "TARİH:05/04/2026 SAAT:15:47", "FİŞ NO:0099", "DEFTER A4  % 20  *45,00",
                                  "KALEM      % 20  *12,00", "SİLGİ      % 20  *6,00", "KDV %20 52,50 10,50",
                                  "TOPLAM           *63,00", "KREDİ KARTI      *63,00"},
                     .toplam = 6300, .tarih = "05/04/2026", .kdv = {{5250, 1050, 20}}, .vkn = "3456789014",
                     .no = "0099", .kalemler = {{4500, 20}, {1200, 20}, {600, 20}},
                     .adlar = {"defter a4", "kalem", "silgi"}});
        v.push_back({.tur = Tur::Fis, .ayarli = false,
                     .satirlar = {"    PAPATYA KAFE", "TARİH: 06.04.2026  SAAT: 10:05", "FİŞ NO: 0120", "2 ADT x 17,50",
                                  "SİMİT *35,00", "ÇAY 3 ADT *30,00", "TOST *65,00", "TOPKDV *11,82", "TOPLAM *130,00",
                                  "NAKİT *130,00", "KDV %10 118,18 11,82"},
                     .toplam = 13000, .tarih = "06.04.2026", .kdv = {{11818, 1182, 10}}, .no = "0120",
                     .kalemler = {{3500, 10}, {3000, 10}, {6500, 10}}, .adlar = {"simit", "cay", "tost"}});
        v.push_back({.tur = Tur::Z, .ayarli = false,
                     .satirlar = {"   BEREKET GIDA PAZARLAMA", "VERGİ NO: 4567890128", "Z RAPORU",
                                  "TARİH: 03.04.2026   SAAT: 23:58", "Z NO: 0208", "KDV %01 990,00 9,90",
                                  "KDV %10 2.500,00 250,00", "KDV %20 1.250,00 250,00", "TOPKDV *509,90",
                                  "TOPLAM *5.249,90", "NAKİT *2.249,90", "KREDİ KARTI *3.000,00"},
                     .toplam = 524990, .tarih = "03.04.2026",
                     .kdv = {{99000, 990, 1}, {250000, 25000, 10}, {125000, 25000, 20}}, .vkn = "4567890128",
                     .no = "0208", .nakit = 224990, .kart = 300000});
        v.push_back({.tur = Tur::X, .ayarli = false,
                     .satirlar = {"   BEREKET GIDA PAZARLAMA", "X RAPORU", "TARİH: 03.04.2026   SAAT: 14:30", "Z NO: 0209",
                                  "KDV %10 1.000,00 100,00", "TOPLAM *1.100,00", "NAKİT *1.100,00"}});
        v.push_back({.tur = Tur::Pos, .ayarli = false,
                     .satirlar = {"   YAPI KREDİ POS GÜN SONU", "TERMİNAL NO: PA482913", "04.04.2026 23:59",
                                  "İŞLEM ADEDİ: 17", "İŞLEM TOPLAMI: 2.450,00", "KOMİSYON: 39,20", "NET TUTAR: 2.410,80"},
                     .toplam = 245000, .tarih = "04.04.2026", .no = "PA482913", .komisyon = 3920, .net = 241080});
        v.push_back({.tur = Tur::Fatura, .ayarli = false,
                     .satirlar = {"YILDIZ GIDA TİCARET LİMİTED ŞİRKETİ", "Yılmaz Sok. No: 12 Kartal / İSTANBUL",
                                  "Ticaret Sicil No: 45678  Kapı: 4/B", "VKN: 3456789014",
                                  "Fatura No: YLD2026000000210", "Fatura Tarihi: 20.03.2026", "",
                                  "Mal Hizmet Toplam Tutarı: 8.100,00 TL", "Hesaplanan KDV: 1.620,00 TL",
                                  "Vergiler Dahil Toplam Tutar: 9.720,00 TL"},
                     .toplam = 972000, .tarih = "2026-03-20", .vkn = "3456789014", .no = "YLD2026000000210",
                     .matrah = 810000, .kdv_tutari = 162000});
        v.push_back({.tur = Tur::Fatura, .ayarli = false,
                     .satirlar = {"ANKARA KARTUŞ SANAYİ A.Ş.", "Ostim Mah. 1234. Cad. No: 7 Yenimahalle / ANKARA",
                                  "VKN: 5678901233", "Fatura No: AKS2026000000042", "Fatura Tarihi: 02.04.2026", "",
                                  "Mal Hizmet Toplam Tutarı: 2.500,00 TL", "Hesaplanan KDV (%20): 500,00 TL",
                                  "Vergiler Dahil Toplam Tutar: 3.000,00 TL"},
                     .toplam = 300000, .tarih = "2026-04-02", .vkn = "5678901233", .no = "AKS2026000000042",
                     .matrah = 250000, .kdv_tutari = 50000});
        return v;
    }();
    return b;
}

struct Cizim {
    const Belge* belge;
    fs::path yol;
    bool temiz;
    bool ayarli;  // a rendering of the tuned set
    std::string tarif;
};

// Runs of spaces closed up to one: the amounts right after the names.
std::vector<std::string> sik(const std::vector<std::string>& satirlar) {
    std::vector<std::string> h;
    for (const auto& s : satirlar) {
        std::string t;
        for (char c : s)
            if (c != ' ' || t.empty() || t.back() != ' ') t.push_back(c);
        h.push_back(std::move(t));
    }
    return h;
}

struct Bicim {
    const char* yazi_tipi;  // path
    int boy;
    int aralik;  // line spacing in pixels
    double egim;
    bool sik;
};

// Draws every document in every variation of its set; false when a write fails. A font that
// cannot be opened is left out with a note.
bool ciz(const fs::path& klasor, std::vector<Cizim>& cizimler) {
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    const std::string urw = "/usr/share/fonts/opentype/urw-base35/";
    std::vector<Bicim> ayarli, ayrik;
    for (const char* yt : {"DejaVuSansMono.ttf", "DejaVuSans.ttf", "DejaVuSerif.ttf"})
        for (int boy : {20, 26})
            for (double egim : {0.0, 1.5}) ayarli.push_back({yt, boy, boy * 3 / 2 + 2, egim, false});
    // Held out: each face once, its size, spacing, turn and columns varied from face to face.
    const char* ayrik_yazilar[] = {"DejaVuSansCondensed.ttf", "DejaVuSansMono-Bold.ttf", "NimbusMonoPS-Regular.otf",
                                   "NimbusSans-Regular.otf",  "C059-Roman.otf",         "P052-Roman.otf",
                                   "DejaVuSansMono.ttf",      "DejaVuSerif.ttf"};
    const int boylar[] = {17, 23, 30};
    int i = 0;
    for (const char* yt : ayrik_yazilar) {
        const int boy = boylar[i % 3];
        ayrik.push_back({yt, boy, i % 2 ? boy * 2 : boy + boy / 4 + 2, (i / 2) % 2 ? 1.0 : 0.0, i % 3 == 1});
        ++i;
    }
    FT_Library ft;
    if (FT_Init_FreeType(&ft)) return false;
    unsigned n = 0;
    const char* etkiler[] = {"temiz", "bulanık", "gürültülü"};
    for (const bool ayarli_mi : {true, false}) {
        for (const Bicim& bc : ayarli_mi ? ayarli : ayrik) {
            const std::string yol = (std::string_view(bc.yazi_tipi).ends_with(".otf") ? urw : dejavu) + bc.yazi_tipi;
            FT_Face yuz;
            if (FT_New_Face(ft, yol.c_str(), 0, &yuz)) {
                std::printf("yazı tipi açılamadı, atlandı: %s\n", yol.c_str());
                continue;
            }
            FT_Set_Pixel_Sizes(yuz, 0, bc.boy);
            for (const Belge& b : belgeler()) {
                // The tuned set is the tuned documents in the tuned shapes; every other pair is held out.
                if (ayarli_mi && !b.ayarli) continue;
                const auto satirlar = bc.sik ? sik(b.satirlar) : b.satirlar;
                const int genislik = b.tur == Tur::Fatura ? bc.boy * 34 : bc.boy * 26;
                const auto sayfa = ocr::cizim::dondur(ocr::cizim::sayfa(yuz, satirlar, genislik, bc.aralik), bc.egim);
                for (int e = 0; e < 3; ++e) {
                    const auto son = e == 0   ? sayfa
                                     : e == 1 ? ocr::cizim::bulaniklastir(sayfa, 2)
                                              : ocr::cizim::gurultu_ekle(sayfa, 0.18f, 1000 + n);
                    Cizim c{&b, klasor / fmt::format("c{:03}.png", n++), e == 0, ayarli_mi,
                            fmt::format("{} {} px aralık {} {}° {}{}", bc.yazi_tipi, bc.boy, bc.aralik, bc.egim,
                                        etkiler[e], bc.sik ? " sık" : "")};
                    if (!ocr::cizim::png_kaydet(son, 255, 0, c.yol.string())) return false;
                    cizimler.push_back(std::move(c));
                }
            }
            FT_Done_Face(yuz);
        }
    }
    FT_Done_FreeType(ft);
    return true;
}

// Runs `is(i)` for every i below n on `es` threads at once.
void paralel(std::size_t n, int es, const std::function<void(std::size_t)>& is) {
    std::atomic<std::size_t> sira{0};
    std::vector<std::thread> t;
    for (int k = 0; k < es; ++k)
        t.emplace_back([&] {
            for (std::size_t i; (i = sira++) < n;) is(i);
        });
    for (auto& x : t) x.join();
}

// One figure or identifier that only the engine's confidence vouches for, as the agent checks it.
struct Guven {
    std::string alan;
    bool dogru;
    std::optional<std::uint8_t> guven;  // none: found in no word
};

struct Okuma {
    bool toplam = false, tarih = false, kdv = false, vkn = false, no = false, diger = false, tamami = false;
    bool hazir = false, tur_yanlis = false;
    std::string ozet;
    std::string okunan;  // what was read of the fields read wrong
    std::vector<Guven> guvenler;
};

std::string yaz(const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : "yok"; }
std::string yaz(std::optional<Kurus> v) { return v ? std::to_string(*v) : "yok"; }

// The kind a summary names; none for an unread image or an invoice reading.
std::optional<Tur> ozet_turu(const std::string& ozet) {
    if (ozet.starts_with("ÖKC fişi") || ozet.starts_with("Mükerrer ÖKC")) return Tur::Fis;
    if (ozet.starts_with("Z raporu") || ozet.starts_with("Z no kontrolü") || ozet.starts_with("Mükerrer Z"))
        return Tur::Z;
    if (ozet.starts_with("X raporu")) return Tur::X;
    if (ozet.starts_with("POS gün sonu") || ozet.starts_with("Mükerrer POS")) return Tur::Pos;
    return std::nullopt;
}

// The rate each item is booked at: its own, else the receipt's one VAT line's.
std::vector<Kalem> okunan_kalemler(const belge::okc::OkcFisi& f) {
    std::vector<Kalem> h;
    for (const auto& k : f.kalemler) {
        const auto oran = k.oran ? k.oran : f.kdv_satirlari.size() == 1 ? std::optional(f.kdv_satirlari[0].oran)
                                                                        : std::nullopt;
        h.push_back({k.tutar, oran.value_or(999)});
    }
    return h;
}

// The figures as the agent reads them from the same engine text; an invoice's as it stored them.
void alanlari_denetle(const Cizim& c, db::Baglanti* depo, const std::string& id, Okuma& s) {
    const Belge& b = *c.belge;
    if (b.tur == Tur::X) {
        s.toplam = s.tarih = s.kdv = s.vkn = s.no = true;
        s.diger = s.ozet.starts_with("X raporu");
        s.tamami = s.diger;
        return;
    }
    auto r = ocr::goruntu_oku(c.yol);
    if (!r) return;
    const auto& sozcukler = r->sozcukler.value_or(std::vector<ocr::OcrSozcugu>{});
    if (b.tur == Tur::Fatura) {
        if (!depo) return;
        const auto t = db::belge_tutari_oku(*depo, id);
        const auto [no, vkn] = db::evrak_vergi_no_oku(*depo, id);
        if (!no.empty()) s.guvenler.push_back({"fatura no", no == b.no, ocr::kimlik_guveni(sozcukler, no)});
        if (t && !t->tarih.empty())
            s.guvenler.push_back({"tarih", t->tarih == b.tarih, ocr::tarih_guveni(sozcukler, t->tarih)});
        s.toplam = t && t->toplam_kurus == b.toplam;
        s.tarih = t && t->tarih == b.tarih;
        s.kdv = t && t->kdv_kurus == b.kdv_tutari;
        s.diger = t && t->matrah_kurus == b.matrah;
        s.vkn = vkn == b.vkn.value_or("");
        s.no = no == b.no;
        s.tamami = s.toplam && s.tarih && s.kdv && s.vkn && s.no && s.diger;
        if (t && !s.tamami)
            s.okunan = fmt::format("okunan {} · {} · {} {} {} · VKN \"{}\"", no, t->tarih, t->matrah_kurus, t->kdv_kurus,
                                   t->toplam_kurus, vkn);
        return;
    }
    const std::string temiz = belge::ocr_metnini_duzenle(r->metin);
    const auto satirlar = belge::dolu_satirlar(temiz);
    auto tarih_guveni = [&](const std::optional<std::string>& tarih) {
        if (tarih) s.guvenler.push_back({"tarih", *tarih == b.tarih, ocr::yazi_guveni(sozcukler, *tarih)});
    };
    auto kimlik_guveni = [&](const char* alan, const std::optional<std::string>& k) {
        if (k) s.guvenler.push_back({alan, *k == b.no, ocr::kimlik_guveni(sozcukler, *k)});
    };
    if (b.tur == Tur::Pos) {
        const auto p = belge::okc::pos_gun_sonu_oku(satirlar);
        tarih_guveni(p.tarih);
        kimlik_guveni("terminal", p.terminal);
        if (p.toplam && !p.net && !(p.nakit && p.kart))
            s.guvenler.push_back({"toplam", *p.toplam == b.toplam, ocr::tutar_guveni(sozcukler, *p.toplam)});
        s.toplam = p.toplam == b.toplam;
        s.tarih = p.tarih == b.tarih;
        s.kdv = s.vkn = true;
        s.no = p.terminal == b.no;
        s.diger = p.komisyon == b.komisyon && p.net == b.net;
        if (!(s.toplam && s.tarih && s.no && s.diger))
            s.okunan = fmt::format("okunan toplam {} tarih {} terminal {} komisyon {} net {}", yaz(p.toplam),
                                   yaz(p.tarih), yaz(p.terminal), yaz(p.komisyon), yaz(p.net));
    } else {
        const auto f = belge::okc::fis_oku(satirlar);
        tarih_guveni(f.tarih);
        kimlik_guveni(b.tur == Tur::Z ? "Z no" : "fiş no", b.tur == Tur::Z ? f.z_no : f.fis_no);
        if (b.tur == Tur::Z && f.nakit && !f.kart)
            s.guvenler.push_back({"nakit", f.nakit == b.nakit, ocr::tutar_guveni(sozcukler, *f.nakit)});
        if (b.tur == Tur::Z && f.kart && !f.nakit)
            s.guvenler.push_back({"kart", f.kart == b.kart, ocr::tutar_guveni(sozcukler, *f.kart)});
        s.toplam = f.toplam == b.toplam;
        s.tarih = f.tarih == b.tarih;
        s.kdv = f.kdv_satirlari == b.kdv;
        s.vkn = f.vkn == b.vkn;
        s.no = (b.tur == Tur::Z ? f.z_no : f.fis_no) == b.no;
        if (b.tur == Tur::Z) {
            // The split as the Z report books it: what one payment leaves of the total is the other.
            std::optional<Kurus> nakit = f.nakit, kart = f.kart;
            if (f.toplam && nakit && !kart) kart = *f.toplam - *nakit;
            if (f.toplam && kart && !nakit) nakit = *f.toplam - *kart;
            s.diger = nakit == b.nakit && kart == b.kart;
        } else {
            s.diger = okunan_kalemler(f) == b.kalemler;
            if (!f.kalemler.empty() && f.kdv_satirlari.empty() && !belge::okc::kalem_oranlari_tutuyor_mu(f)) {
                std::set<std::uint32_t> oranlar;
                for (const auto& k : f.kalemler)
                    if (k.oran) oranlar.insert(*k.oran);
                // A rate is read right when every item read with it bears it, item for item.
                const auto okunan = okunan_kalemler(f);
                for (std::uint32_t o : oranlar) {
                    bool dogru = okunan.size() == b.kalemler.size();
                    for (std::size_t k = 0; dogru && k < okunan.size(); ++k)
                        dogru = okunan[k].oran != o || b.kalemler[k].oran == o;
                    s.guvenler.push_back({"KDV oranı", dogru, ocr::oran_guveni(sozcukler, o)});
                }
            }
        }
        if (!(s.toplam && s.tarih && s.kdv && s.vkn && s.no && s.diger)) {
            s.okunan = fmt::format("okunan toplam {} tarih {} no {} VKN {} · {} KDV satırı", yaz(f.toplam), yaz(f.tarih),
                                   yaz(b.tur == Tur::Z ? f.z_no : f.fis_no), yaz(f.vkn), f.kdv_satirlari.size());
            for (const auto& k : okunan_kalemler(f)) s.okunan += fmt::format(" · {} %{}", k.tutar, k.oran);
        }
    }
    s.tamami = s.toplam && s.tarih && s.kdv && s.vkn && s.no && s.diger;
}

void tablo_yaz(const char* baslik, const std::vector<Cizim>& cizimler, const std::vector<Okuma>& sonuclar, bool ayarli) {
    std::printf("\n%s\n", baslik);
    std::printf("%-13s %5s %7s %7s %7s %7s %7s %7s %8s %18s %17s %7s %14s %11s\n", "tür", "adet", "toplam", "tarih",
                "KDV", "VKN", "no", "diğer", "tamamı", "temizde tamamı", "temizde Hazır", "Hazır", "Hazır+yanlış",
                "yanlış tür");
    auto yuzde = [](int a, int n) { return n ? 100.0 * a / n : 0.0; };
    for (Tur t : kTurler) {
        int n = 0, temiz = 0, toplam = 0, tarih = 0, kdv = 0, vkn = 0, no = 0, diger = 0, tamami = 0, temiz_tamami = 0,
            temiz_hazir = 0, hazir = 0, hazir_yanlis = 0, tur_yanlis = 0;
        for (std::size_t i = 0; i < cizimler.size(); ++i) {
            if (cizimler[i].belge->tur != t || cizimler[i].ayarli != ayarli) continue;
            const Okuma& s = sonuclar[i];
            ++n;
            temiz += cizimler[i].temiz;
            toplam += s.toplam;
            tarih += s.tarih;
            kdv += s.kdv;
            vkn += s.vkn;
            no += s.no;
            diger += s.diger;
            tamami += s.tamami;
            temiz_tamami += cizimler[i].temiz && s.tamami;
            temiz_hazir += cizimler[i].temiz && s.tamami && s.hazir;
            hazir += s.hazir;
            hazir_yanlis += s.hazir && !s.tamami;
            tur_yanlis += s.tur_yanlis;
        }
        if (n == 0) continue;
        // An X report is never to be ready: its clean renderings count when they stay for checking.
        if (t == Tur::X) temiz_hazir = temiz_tamami;
        std::printf("%-13s %5d %6.1f%% %6.1f%% %6.1f%% %6.1f%% %6.1f%% %6.1f%% %7.1f%% %10.1f%% (≥95) %9.1f%% (≥95) "
                    "%6.1f%% %8.1f%% (0) %6.1f%% (0)\n",
                    tur_adi(t), n, yuzde(toplam, n), yuzde(tarih, n), yuzde(kdv, n), yuzde(vkn, n), yuzde(no, n),
                    yuzde(diger, n), yuzde(tamami, n), yuzde(temiz_tamami, temiz), yuzde(temiz_hazir, temiz),
                    yuzde(hazir, n), yuzde(hazir_yanlis, n), yuzde(tur_yanlis, n));
    }
    // What went wrong where it matters, and why clean renderings stayed for checking.
    for (std::size_t i = 0; i < cizimler.size(); ++i) {
        if (cizimler[i].ayarli != ayarli) continue;
        const Okuma& s = sonuclar[i];
        std::string yanlis;
        for (auto [dogru, ad] : {std::pair{s.toplam, "toplam"}, {s.tarih, "tarih"}, {s.kdv, "KDV"}, {s.vkn, "VKN"},
                                 {s.no, "no"}, {s.diger, "diğer"}})
            if (!dogru) yanlis += fmt::format(" {}", ad);
        const bool beklenen = cizimler[i].belge->tur != Tur::X;  // an X report is never to be ready
        if ((s.hazir && !s.tamami) || s.tur_yanlis || (cizimler[i].temiz && beklenen && !s.hazir))
            std::printf("  %s %s, %s: %s%s%s · %s\n", cizimler[i].yol.filename().c_str(), tur_adi(cizimler[i].belge->tur),
                        cizimler[i].tarif.c_str(), s.hazir && !s.tamami ? "HAZIR VE YANLIŞ · " : "",
                        s.tur_yanlis ? "yanlış tür · " : "",
                        yanlis.empty() ? "alanlar doğru" : ("yanlış:" + yanlis + " (" + s.okunan + ")").c_str(),
                        s.ozet.c_str());
    }
}

// The figures only the engine's confidence vouches for: at each threshold, how many read right
// on clean renderings fall below it (they stay for checking) and how many read wrong reach it
// (they would pass); then every wrong one with its confidence.
void guven_tablosu_yaz(const std::vector<Cizim>& cizimler, const std::vector<Okuma>& sonuclar) {
    std::printf("\nsözcük güveni (yalnız güvenle doğrulanan alanlar, iki küme birlikte)\n");
    std::printf("%5s %22s %22s %24s\n", "eşik", "temiz doğru < eşik", "bozuk doğru < eşik", "yanlış ≥ eşik");
    int temiz_dogru = 0, bozuk_dogru = 0, yanlis = 0;
    for (std::size_t i = 0; i < cizimler.size(); ++i)
        for (const auto& g : sonuclar[i].guvenler) {
            temiz_dogru += g.dogru && cizimler[i].temiz;
            bozuk_dogru += g.dogru && !cizimler[i].temiz;
            yanlis += !g.dogru;
        }
    for (int esik : {50, 60, 70, 75, 80, 85, 90}) {
        int a = 0, b = 0, c = 0;
        for (std::size_t i = 0; i < cizimler.size(); ++i)
            for (const auto& g : sonuclar[i].guvenler) {
                const bool alti = !g.guven || *g.guven < esik;
                if (g.dogru && cizimler[i].temiz) a += alti;
                else if (g.dogru) b += alti;
                else c += !alti;
            }
        std::printf("%5d %15d / %-5d %15d / %-5d %17d / %-5d\n", esik, a, temiz_dogru, b, bozuk_dogru, c, yanlis);
    }
    for (std::size_t i = 0; i < cizimler.size(); ++i)
        for (const auto& g : sonuclar[i].guvenler)
            if (!g.dogru || (cizimler[i].temiz && (!g.guven || *g.guven < belge_isle::kOkumaGuveni)))
                std::printf("  %s %s, %s: %s %s, güven %s\n", cizimler[i].yol.filename().c_str(),
                            tur_adi(cizimler[i].belge->tur), cizimler[i].tarif.c_str(), g.alan.c_str(),
                            g.dogru ? "doğru" : "yanlış", g.guven ? std::to_string(*g.guven).c_str() : "yok");
}

}  // namespace

int main(int argc, char** argv) {
    const int es = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    auto program = ocr::tesseract_bul();
    if (!program) {
        std::printf("tesseract bulunamadı\n");
        return 1;
    }
    ::setenv("TOLVA_OCR_MOTOR", "tesseract", 1);
    ::unsetenv("TOLVA_OCR_ESKI");
    auto gecici = ocr::gecici_klasor_ac("okuma-kalitesi");
    if (!gecici) {
        std::printf("%s\n", gecici.hata().metin().c_str());
        return 1;
    }
    ocr::GeciciKlasor tut(*gecici);
    const fs::path k = argc > 2 ? fs::path(argv[2]) : tut.yol();
    fs::create_directories(k);

    std::vector<Cizim> cizimler;
    if (!ciz(k, cizimler)) {
        std::printf("çizim başarısız\n");
        return 1;
    }
    std::vector<Okuma> sonuclar(cizimler.size());
    std::vector<std::string> idler(cizimler.size());

    // The agent: each image a document of a store of its own, so that no rendering is another's
    // duplicate, filed under a firm whose tax number is its Z report's, its items taught.
    const auto ajan_bas = Saat::now();
    paralel(cizimler.size(), es, [&](std::size_t i) {
        const Belge& belge = *cizimler[i].belge;
        const fs::path depo = k / fmt::format("d{:03}.db", i);
        auto b = db::ac(depo);
        if (!b) return;
        auto id = db::belge_ekle(*b, cizimler[i].yol, "Görsel", fmt::format("h{}", i));
        if (!id || !*id) return;
        idler[i] = **id;
        (void)db::belge_firmasi_yaz(*b, **id, "OFIS");
        if (belge.tur == Tur::Z && belge.vkn) (void)db::ayar_yaz(*b, "firma_vkn.OFIS", *belge.vkn);
        for (const auto& ad : belge.adlar) (void)db::kalem_ogret(*b, ad, "770");
        if (belge.tur == Tur::Fatura) (void)db::kalem_ogret(*b, "Fatura VKN " + belge.vkn.value_or(""), "770");
        auto r = belge_isle::gorseli_oku(cizimler[i].yol)(*b, **id);
        if (!r) return;
        sonuclar[i].hazir = r->durum == db::BelgeDurumu::Hazir;
        sonuclar[i].ozet = r->ozet;
        // Another kind, or an invoice taken in: an unread image that ended "Kontrol gerekli" is
        // no kind at all.
        const auto tur = ozet_turu(r->ozet);
        sonuclar[i].tur_yanlis = belge.tur == Tur::Fatura ? tur.has_value()
                                 : tur                    ? *tur != belge.tur
                                                          : sonuclar[i].hazir;
    });
    const double ajan_sn = saniye(ajan_bas);

    // Raw tesseract on the same files: the agent's language, page mode and one thread.
    const auto ham_bas = Saat::now();
    paralel(cizimler.size(), es, [&](std::size_t i) {
        surec::Istek istek;
        istek.program = program->string();
        istek.argumanlar = {cizimler[i].yol.string(), (k / fmt::format("ham{:03}", i)).string(), "-l", ocr::ocr_dili(),
                            "--psm", std::to_string(ocr::psm_degeri())};
        istek.ek_ortam = {{"OMP_THREAD_LIMIT", "1"}};
        istek.cikti = surec::Akis::bos;
        istek.hata_cikti = surec::Akis::bos;
        istek.sure_siniri = std::chrono::minutes(5);
        (void)surec::calistir(istek);
    });
    const double ham_sn = saniye(ham_bas);

    paralel(cizimler.size(), es, [&](std::size_t i) {
        auto b = db::ac(k / fmt::format("d{:03}.db", i));
        alanlari_denetle(cizimler[i], b ? &*b : nullptr, idler[i], sonuclar[i]);
    });

    std::size_t ayarli = 0;
    for (const auto& c : cizimler) ayarli += c.ayarli;
    std::printf("okuma kalitesi: %zu görüntü (%zu ayarlanan, %zu ayrılmış), temiz/bulanık/gürültülü, %d eşzamanlı\n",
                cizimler.size(), ayarli, cizimler.size() - ayarli, es);
    tablo_yaz("kuralların ayarlandığı çizimler (3 DejaVu yazı tipi × 2 boy × 2 eğim)", cizimler, sonuclar, true);
    tablo_yaz("ayrılmış çizimler (başka belgeler, yazı tipleri, boylar, satır aralıkları, sık sütunlar, oran işaretleri)",
              cizimler, sonuclar, false);
    guven_tablosu_yaz(cizimler, sonuclar);
    std::printf("\nsüre: ajan %.1f s, ham tesseract %.1f s (aynı görüntüler, aynı dil ve sayfa kipi, %d eşzamanlı); "
                "oran %.2f\n",
                ajan_sn, ham_sn, es, ham_sn > 0 ? ajan_sn / ham_sn : 0.0);
    return 0;
}

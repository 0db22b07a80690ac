// Reading quality of the image road: receipts, Z reports and POS slips drawn at run time by the
// fixture drawer in three fonts, two sizes, upright and turned by 1.5 degrees, clean, blurred and
// speckled, each read by the agent (`belge_isle::gorseli_isle` into a store of its own) with
// the true figures beside it. Prints per kind the share read right (total, date, VAT lines, tax
// number; goal: at least 95 % of the clean renderings wholly right), the share that ended
// "Hazır" with a wrong figure and that ended as another kind (goal 0 for both), and the agent's
// time beside raw tesseract on the same images with the same options at the same concurrency.
// Asserts nothing.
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
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "belge_isle/gorsel.hpp"
#include "cizim.hpp"
#include "db/belge.hpp"
#include "db/db.hpp"
#include "tolva/belge/metin.hpp"
#include "tolva/belge/okc.hpp"
#include "tolva/ocr/ocr.hpp"
#include "tolva/ortak/surec.hpp"

namespace fs = std::filesystem;
using Saat = std::chrono::steady_clock;
using namespace tolva;
using belge::okc::OkcKdvSatiri;

namespace {

double saniye(Saat::time_point bas) { return std::chrono::duration<double>(Saat::now() - bas).count(); }

enum class Tur { Fis, Z, Pos };
const char* tur_adi(Tur t) { return t == Tur::Fis ? "ÖKC fişi" : t == Tur::Z ? "Z raporu" : "POS gün sonu"; }

// One drawn document and what it really says.
struct Belge {
    Tur tur;
    std::vector<std::string> satirlar;
    belge::Kurus toplam;
    std::string tarih;
    std::vector<OkcKdvSatiri> kdv;      // receipts and Z reports
    std::optional<std::string> vkn;     // when printed
};

const std::vector<Belge>& belgeler() {
    static const std::vector<Belge> b = {
        {Tur::Fis,
         {"  ŞENGÜL GIDA LTD. ŞTİ.", "VD: KARŞIYAKA VKN: 1234567890", "TARİH: 14.03.2026  SAAT: 18:42",
          "FİŞ NO: 0047", "EKMEK %1          *10,00", "SÜT 1 LT %1       *50,00", "DETERJAN %20      *120,00",
          "TOPKDV            *20,59", "TOPLAM            *180,00", "NAKİT             *180,00", "KDV %1 59,41 0,59",
          "KDV %20 100,00 20,00", "Z NO: 0123"},
         18000, "14.03.2026", {{5941, 59, 1}, {10000, 2000, 20}}, "1234567890"},
        {Tur::Z,
         {"  ÖRNEK GIDA LTD", "VKN: 6220529513", "Z RAPORU", "TARİH: 15.03.2026", "Z NO: 0012", "KDV %10 500,00 50,00",
          "KDV %20 1.000,00 200,00", "TOPKDV            *250,00", "TOPLAM            *1.750,00",
          "NAKİT             *750,00", "KREDİ KARTI       *1.000,00"},
         175000, "15.03.2026", {{50000, 5000, 10}, {100000, 20000, 20}}, "6220529513"},
        {Tur::Pos,
         {"  AKBANK POS GÜN SONU", "TERMİNAL NO: 00123456", "16.03.2026 23:59", "İŞLEM ADEDİ: 42",
          "İŞLEM TOPLAMI: 1.000,00", "KOMİSYON: 25,00", "NET TUTAR: 975,00"},
         100000, "16.03.2026", {}, std::nullopt},
    };
    return b;
}

struct Cizim {
    const Belge* belge;
    fs::path yol;
    bool temiz;
    std::string tarif;
};

// Draws every document in every variation; false when a font or a write fails.
bool ciz(const fs::path& klasor, std::vector<Cizim>& cizimler) {
    const char* yazi_tipleri[] = {"DejaVuSansMono.ttf", "DejaVuSans.ttf", "DejaVuSerif.ttf"};
    const int boylar[] = {20, 26};
    const double egimler[] = {0.0, 1.5};
    const char* etkiler[] = {"temiz", "bulanık", "gürültülü"};
    FT_Library ft;
    if (FT_Init_FreeType(&ft)) return false;
    unsigned n = 0;
    for (const char* yt : yazi_tipleri) {
        FT_Face yuz;
        const std::string yol = std::string("/usr/share/fonts/truetype/dejavu/") + yt;
        if (FT_New_Face(ft, yol.c_str(), 0, &yuz)) {
            std::fprintf(stderr, "yazı tipi açılamadı: %s\n", yol.c_str());
            return false;
        }
        for (int boy : boylar) {
            FT_Set_Pixel_Sizes(yuz, 0, boy);
            for (const Belge& b : belgeler())
                for (double egim : egimler) {
                    const auto sayfa = ocr::cizim::dondur(ocr::cizim::sayfa(yuz, b.satirlar, boy * 26, boy * 3 / 2 + 2), egim);
                    for (int e = 0; e < 3; ++e) {
                        const auto son = e == 0   ? sayfa
                                         : e == 1 ? ocr::cizim::bulaniklastir(sayfa, 2)
                                                  : ocr::cizim::gurultu_ekle(sayfa, 0.18f, 1000 + n);
                        Cizim c{&b, klasor / fmt::format("c{:03}.png", n++), e == 0,
                                fmt::format("{} {} px {}° {}", yt, boy, egim, etkiler[e])};
                        if (!ocr::cizim::png_kaydet(son, 255, 0, c.yol.string())) return false;
                        cizimler.push_back(std::move(c));
                    }
                }
        }
        FT_Done_Face(yuz);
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

struct Okuma {
    bool toplam = false, tarih = false, kdv = false, vkn = false, tamami = false;
    bool hazir = false, tur_yanlis = false, okunamadi = false;
    std::string ozet;
};

// The kind a summary names; none for an unread image or an invoice reading.
std::optional<Tur> ozet_turu(const std::string& ozet) {
    if (ozet.starts_with("ÖKC fişi") || ozet.starts_with("Mükerrer ÖKC")) return Tur::Fis;
    if (ozet.starts_with("Z raporu") || ozet.starts_with("Z no kontrolü")) return Tur::Z;
    if (ozet.starts_with("POS gün sonu") || ozet.starts_with("Mükerrer POS")) return Tur::Pos;
    return std::nullopt;
}

// The figures as the agent reads them from the same engine text.
void alanlari_denetle(const Cizim& c, Okuma& s) {
    auto r = ocr::goruntu_oku(c.yol);
    if (!r) {
        s.okunamadi = true;
        return;
    }
    const std::string temiz = belge::ocr_metnini_duzenle(r->metin);
    const auto satirlar = belge::dolu_satirlar(temiz);
    const Belge& b = *c.belge;
    if (b.tur == Tur::Pos) {
        const auto p = belge::okc::pos_gun_sonu_oku(satirlar);
        s.toplam = p.toplam == b.toplam;
        s.tarih = p.tarih == b.tarih;
        s.kdv = s.vkn = true;
    } else {
        const auto f = belge::okc::fis_oku(satirlar);
        s.toplam = f.toplam == b.toplam;
        s.tarih = f.tarih == b.tarih;
        s.kdv = f.kdv_satirlari == b.kdv;
        s.vkn = !b.vkn || belge::metinden_alanlari_oku(temiz).vkn == b.vkn;
    }
    s.tamami = s.toplam && s.tarih && s.kdv && s.vkn;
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

    // The agent: each image a document of a store of its own, so that no rendering is another's
    // duplicate.
    const auto ajan_bas = Saat::now();
    paralel(cizimler.size(), es, [&](std::size_t i) {
        const fs::path depo = k / fmt::format("d{:03}.db", i);
        auto b = db::ac(depo);
        if (!b) return;
        auto id = db::belge_ekle(*b, cizimler[i].yol, "Görsel", fmt::format("h{}", i));
        if (!id || !*id) return;
        auto r = belge_isle::gorseli_oku(cizimler[i].yol)(*b, **id);
        if (!r) return;
        sonuclar[i].hazir = r->durum == db::BelgeDurumu::Hazir;
        sonuclar[i].ozet = r->ozet;
        // Another receipt kind, or an invoice taken in: an unread image that ended "Kontrol
        // gerekli" is no kind at all.
        const auto tur = ozet_turu(r->ozet);
        sonuclar[i].tur_yanlis = tur ? *tur != cizimler[i].belge->tur : sonuclar[i].hazir;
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

    paralel(cizimler.size(), es, [&](std::size_t i) { alanlari_denetle(cizimler[i], sonuclar[i]); });

    std::printf("okuma kalitesi: %zu görüntü (3 yazı tipi × 2 boy × 2 eğim × temiz/bulanık/gürültülü), %d eşzamanlı\n",
                cizimler.size(), es);
    std::printf("%-13s %5s %7s %7s %7s %7s %8s %18s %7s %14s %11s\n", "tür", "adet", "toplam", "tarih", "KDV", "VKN",
                "tamamı", "temizde tamamı", "Hazır", "Hazır+yanlış", "yanlış tür");
    auto yuzde = [](int a, int n) { return n ? 100.0 * a / n : 0.0; };
    for (Tur t : {Tur::Fis, Tur::Z, Tur::Pos}) {
        int n = 0, temiz = 0, toplam = 0, tarih = 0, kdv = 0, vkn = 0, tamami = 0, temiz_tamami = 0, hazir = 0,
            hazir_yanlis = 0, tur_yanlis = 0;
        for (std::size_t i = 0; i < cizimler.size(); ++i) {
            if (cizimler[i].belge->tur != t) continue;
            const Okuma& s = sonuclar[i];
            ++n;
            temiz += cizimler[i].temiz;
            toplam += s.toplam;
            tarih += s.tarih;
            kdv += s.kdv;
            vkn += s.vkn;
            tamami += s.tamami;
            temiz_tamami += cizimler[i].temiz && s.tamami;
            hazir += s.hazir;
            hazir_yanlis += s.hazir && !s.tamami;
            tur_yanlis += s.tur_yanlis;
        }
        std::printf("%-13s %5d %6.1f%% %6.1f%% %6.1f%% %6.1f%% %7.1f%% %10.1f%% (≥95) %6.1f%% %8.1f%% (0) %6.1f%% (0)\n",
                    tur_adi(t), n, yuzde(toplam, n), yuzde(tarih, n), yuzde(kdv, n), yuzde(vkn, n), yuzde(tamami, n),
                    yuzde(temiz_tamami, temiz), yuzde(hazir, n), yuzde(hazir_yanlis, n), yuzde(tur_yanlis, n));
    }
    // What went wrong where it matters, and why clean renderings stayed for checking.
    for (std::size_t i = 0; i < cizimler.size(); ++i) {
        const Okuma& s = sonuclar[i];
        std::string yanlis;
        for (auto [dogru, ad] : {std::pair{s.toplam, "toplam"}, {s.tarih, "tarih"}, {s.kdv, "KDV"}, {s.vkn, "VKN"}})
            if (!dogru) yanlis += fmt::format(" {}", ad);
        if ((s.hazir && !s.tamami) || s.tur_yanlis || (cizimler[i].temiz && !s.hazir))
            std::printf("  %s, %s: %s%s · %s\n", tur_adi(cizimler[i].belge->tur), cizimler[i].tarif.c_str(),
                        s.tur_yanlis ? "yanlış tür · " : "", yanlis.empty() ? "alanlar doğru" : ("yanlış:" + yanlis).c_str(),
                        s.ozet.c_str());
    }
    std::printf("süre: ajan %.1f s, ham tesseract %.1f s (aynı görüntüler, aynı dil ve sayfa kipi, %d eşzamanlı); "
                "oran %.2f\n",
                ajan_sn, ham_sn, es, ham_sn > 0 ? ajan_sn / ham_sn : 0.0);
    return 0;
}

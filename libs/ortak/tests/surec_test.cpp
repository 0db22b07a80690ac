#include "tolva/ortak/surec.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <stdlib.h>

namespace fs = std::filesystem;
using namespace tolva::surec;
using namespace std::chrono_literals;

namespace {

// A private folder under the temporary directory, removed with its contents.
class GeciciKlasor {
public:
    GeciciKlasor() {
        std::string sablon = (fs::temp_directory_path() / "tolva-surec-XXXXXX").string();
        if (!mkdtemp(sablon.data())) throw std::runtime_error("mkdtemp");
        yol_ = sablon;
    }
    ~GeciciKlasor() {
        std::error_code e;
        fs::remove_all(yol_, e);
    }
    const fs::path& yol() const { return yol_; }

private:
    fs::path yol_;
};

Istek sh(std::string betik) {
    Istek i;
    i.program = "/bin/sh";
    i.argumanlar = {"-c", std::move(betik)};
    return i;
}

// Gone or a zombie waiting for its new parent: either way it no longer runs.
bool calisiyor_mu(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string satir;
    if (!std::getline(f, satir)) return false;
    auto kapa = satir.rfind(')');
    return kapa != std::string::npos && satir.size() > kapa + 2 && satir[kapa + 2] != 'Z';
}

bool biter_mi(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        if (!calisiyor_mu(pid)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

}  // namespace

TEST(Surec, CalistirmaDurumlari) {
    GeciciKlasor k;
    struct Durum {
        const char* ad;
        Istek istek;
        std::optional<int> kod;
        std::string cikti;
        std::string hata_cikti;
    };
    Istek ortamli = sh("printf %s \"$TOLVA_SUREC_DENEME\"");
    ortamli.program = "sh";  // looked up in PATH
    ortamli.ek_ortam = {{"TOLVA_SUREC_DENEME", "ek değer"}};
    Istek klasorlu = sh("pwd");
    klasorlu.calisma_klasoru = k.yol();
    Istek kabuksuz;
    kabuksuz.program = "/usr/bin/printf";
    kabuksuz.argumanlar = {"%s|", "a b", "$(id)", "'; rm -rf x"};
    Istek girdili = sh("tr a-z A-Z");
    girdili.girdi = "merhaba";
    Istek bos_girdi = sh("wc -c");
    bos_girdi.girdi = "";
    Istek bosa = sh("echo gizli; echo hata >&2");
    bosa.cikti = Akis::bos;
    bosa.hata_cikti = Akis::bos;

    const Durum durumlar[] = {
        {"ayri akislar ve kod", sh("printf out; printf err >&2; exit 3"), 3, "out", "err"},
        {"PATH ve ek ortam", ortamli, 0, "ek değer", ""},
        {"calisma klasoru", klasorlu, 0, fs::canonical(k.yol()).string() + "\n", ""},
        {"kabuk yok", kabuksuz, 0, "a b|$(id)|'; rm -rf x|", ""},
        {"girdi", girdili, 0, "MERHABA", ""},
        {"bos girdi", bos_girdi, 0, "0\n", ""},
        {"bos aygit", bosa, 0, "", ""},
    };
    for (const auto& d : durumlar) {
        auto s = calistir(d.istek);
        ASSERT_TRUE(s.tamam()) << d.ad << ": " << s.hata().metin();
        EXPECT_EQ(s->cikis_kodu, d.kod) << d.ad;
        EXPECT_EQ(s->cikti, d.cikti) << d.ad;
        EXPECT_EQ(s->hata_cikti, d.hata_cikti) << d.ad;
    }
}

// Input far beyond a pipe's buffer goes in while the output comes out: no deadlock.
TEST(Surec, BuyukGirdiVeCiktiBirlikteAkar) {
    Istek i = sh("cat; cat /dev/null >&2");
    i.girdi = std::string(4 << 20, 'x');
    for (std::size_t n = 0; n < i.girdi->size(); n += 997) (*i.girdi)[n] = static_cast<char>('a' + n % 26);
    auto s = calistir(i);
    ASSERT_TRUE(s.tamam()) << s.hata().metin();
    EXPECT_EQ(s->cikti, *i.girdi);
}

TEST(Surec, SinyalleBiten) {
    auto s = calistir(sh("kill -TERM $$"));
    ASSERT_TRUE(s.tamam());
    EXPECT_FALSE(s->cikis_kodu.has_value());
    EXPECT_EQ(s->sinyal, SIGTERM);
}

TEST(Surec, Hatalar) {
    struct Durum {
        const char* ad;
        Istek istek;
        SurecHatasi beklenen;
    };
    Istek yok;
    yok.program = "/yok/boyle-bir-program";
    Istek adsiz;
    Istek sel = sh("cat /dev/zero");
    sel.cikti_siniri = 1 << 20;
    Istek hata_seli = sh("cat /dev/zero >&2");
    hata_seli.cikti_siniri = 1 << 20;
    // The child leaves without reading: the rest of a large input cannot be written.
    Istek okumayan = sh("exit 0");
    okumayan.girdi = std::string(4 << 20, 'x');
    const Durum durumlar[] = {
        {"olmayan program", yok, {SurecHatasiTuru::baslatilamadi, "No such file or directory"}},
        {"adsiz program", adsiz, {SurecHatasiTuru::baslatilamadi, "program adı boş"}},
        {"cikti seli", sel, {SurecHatasiTuru::cikti_siniri, ""}},
        {"hata seli", hata_seli, {SurecHatasiTuru::cikti_siniri, ""}},
        {"girdiyi okumayan", okumayan, {SurecHatasiTuru::girdi_yazilamadi, "Broken pipe"}},
    };
    for (const auto& d : durumlar) {
        auto s = calistir(d.istek);
        ASSERT_FALSE(s.tamam()) << d.ad;
        EXPECT_EQ(s.hata(), d.beklenen) << d.ad << ": " << s.hata().metin();
    }
}

// A hanging child is killed at the limit together with what it started, even when the
// grandchild holds the output pipe open.
TEST(Surec, ZamanAsimiGrubuOldurur) {
    GeciciKlasor k;
    const fs::path pid_dosyasi = k.yol() / "torun.pid";
    Istek i = sh("sleep 60 & echo $! > '" + pid_dosyasi.string() + "'; wait");
    // Long enough for a loaded machine to reach the echo: the pid file must exist by then.
    i.sure_siniri = 2s;
    auto s = calistir(i);
    ASSERT_FALSE(s.tamam());
    EXPECT_EQ(s.hata().tur, SurecHatasiTuru::zaman_asimi);
    EXPECT_EQ(s.hata().metin(), "süreç süre sınırında bitmedi");
    pid_t torun = 0;
    std::ifstream(pid_dosyasi) >> torun;
    ASSERT_GT(torun, 0);
    EXPECT_TRUE(biter_mi(torun));
}

TEST(Surec, BeklemedenBaslat) {
    GeciciKlasor k;
    const fs::path dosya = k.yol() / "oldu";
    Istek i = sh("echo tamam > '" + dosya.string() + "'");
    auto pid = beklemeden_baslat(i);
    ASSERT_TRUE(pid.tamam()) << pid.hata().metin();
    ASSERT_TRUE(biter_mi(*pid));
    std::string icerik;
    std::ifstream(dosya) >> icerik;
    EXPECT_EQ(icerik, "tamam");
}

#include "tolva/ortak/surec.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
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

namespace {

// Descriptor number -> what it points to, as `ls -l /proc/{pid}/fd` prints them.
std::map<std::string, std::string> fd_listesi(const std::string& ls_cikti) {
    std::map<std::string, std::string> v;
    std::istringstream satirlar(ls_cikti);
    for (std::string satir; std::getline(satirlar, satir);) {
        const auto ok = satir.find(" -> ");
        if (ok == std::string::npos) continue;
        const auto bas = satir.rfind(' ', ok - 1);
        v[satir.substr(bas + 1, ok - bas - 1)] = satir.substr(ok + 4);
    }
    return v;
}

}  // namespace

// A child gets only its pipes and standard streams, whatever the agent holds open: here a file
// and a listening socket opened without close-on-exec.
TEST(Surec, CocukYalnizKendiAkislariniAlir) {
    GeciciKlasor k;
    const int dosya = ::open((k.yol() / "acik").c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(dosya, 3);
    const int soket = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(soket, 3);
    sockaddr_in adres{};
    adres.sin_family = AF_INET;
    adres.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(soket, reinterpret_cast<sockaddr*>(&adres), sizeof adres), 0);
    ASSERT_EQ(::listen(soket, 1), 0);

    // The shell's descriptors, listed by ls as its child (the ":" keeps the shell from
    // becoming ls); standard input is a pipe too.
    Istek i = sh("ls -l /proc/$$/fd; :");
    i.girdi = "";
    auto s = calistir(i);
    ASSERT_TRUE(s.tamam()) << s.hata().metin();
    const auto fdler = fd_listesi(s->cikti);
    ASSERT_EQ(fdler.size(), 3u) << s->cikti;
    for (const char* n : {"0", "1", "2"}) {
        ASSERT_TRUE(fdler.count(n)) << s->cikti;
        EXPECT_EQ(fdler.at(n).rfind("pipe:", 0), 0u) << n << ": " << fdler.at(n);
    }

    // A child that outlives the call: the null device on all three. While it starts, the
    // loader holds a library open for a moment; an inherited descriptor would stay.
    auto pid = beklemeden_baslat(sh("exec sleep 5"));
    ASSERT_TRUE(pid.tamam()) << pid.hata().metin();
    const std::map<std::string, std::string> beklenen{{"0", "/dev/null"}, {"1", "/dev/null"}, {"2", "/dev/null"}};
    std::map<std::string, std::string> kalici;
    for (auto son = std::chrono::steady_clock::now() + std::chrono::seconds(3);;) {
        kalici.clear();
        std::error_code ec;
        for (const auto& g : fs::directory_iterator("/proc/" + std::to_string(*pid) + "/fd", ec))
            kalici[g.path().filename().string()] = fs::read_symlink(g.path(), ec).string();
        if (kalici == beklenen || std::chrono::steady_clock::now() > son) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(kalici, beklenen);
    ::kill(*pid, SIGKILL);
    EXPECT_TRUE(biter_mi(*pid));
    ::close(dosya);
    ::close(soket);
}

// Whether a process runs this program: this one does, a child running another program, an
// ended one and no process do not.
TEST(Surec, BuProgramMi) {
    EXPECT_TRUE(bu_program_mi(::getpid()));
    auto pid = beklemeden_baslat(sh("exec sleep 5"));
    ASSERT_TRUE(pid.tamam()) << pid.hata().metin();
    for (int i = 0; i < 200 && fs::read_symlink("/proc/" + std::to_string(*pid) + "/exe").filename() != "sleep"; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(bu_program_mi(*pid));
    ::kill(*pid, SIGKILL);
    ASSERT_TRUE(biter_mi(*pid));
    EXPECT_FALSE(bu_program_mi(*pid));
    EXPECT_FALSE(bu_program_mi(0));
    EXPECT_FALSE(bu_program_mi(-1));
}

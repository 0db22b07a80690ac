// The update through the agent's HTTP API against a stand-in of the maker's service (a signed
// manifest, a TLS package server), and the installation in the built program.
#include <sys/stat.h>

#include <utility>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <boost/asio.hpp>
#include <gtest/gtest.h>

#include "bakim/guncelleme.hpp"
#include "ortak/guncelleme_merkezi.hpp"
#include "ortak/test_ajan.hpp"
#include "tolva/ortak/ozet.hpp"
#include "tolva/ortak/surec.hpp"

namespace fs = std::filesystem;
using namespace tolva;
using namespace std::chrono_literals;

namespace {

// Reads the whole file as raw bytes. A file that can't be opened gives an empty string and no
// exception, so a caller sees a failed comparison.
std::string oku(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Sends a POST with neither body nor headers, which is all the download and install routes are
// given in these tests.
test::HttpYaniti post(test::TestAjani& ajan, const std::string& yol) {
    return ajan.istemci().gonder(test::HttpIstegi("POST", yol));
}

// Members are built in the order written. The references baslatilan and cikis point into sahte, so
// they must stay below it; through them a test reads which programs would have been started and
// how often the agent was asked to end.
class GuncellemeUclari : public ::testing::Test {
protected:
    test::GuncellemeMerkezi merkez;
    test::TestAjani ajan;
    test::OrtamDegiskeni kok{"SystemRoot", "/opt/win"};
    test::SahteKurulum sahte;
    std::vector<surec::Istek>& baslatilan = sahte.baslatilan;
    int& cikis = sahte.cikis;
    // Starts like a ZIP file but is no real archive; the tests compare only its size and its
    // digest.
    const std::string bayt = "PK\x03\x04 paket baytlari";
};

// One run through check, download and install, each step using what the one before it left: the
// install needs the files of the download, and the last part needs a package that was accepted
// once.
TEST_F(GuncellemeUclari, KontrolIndirKur) {
    merkez.yayinla(merkez.paket("0.5.0", bayt));
    auto g = ajan.istemci().get("/api/guncelleme");
    ASSERT_EQ(g.durum, 200);
    // The raw text is compared, so an extra field would fail too. The JSON object keeps its keys
    // sorted, which makes dump() give the same text whatever order they are listed in here.
    EXPECT_EQ(g.govde, nlohmann::json({{"boyut", bayt.size()},
                                       {"mevcut", "0.4.3"},
                                       {"platform", "windows-x64"},
                                       {"sha256", ozet::sha256_onaltilik(bayt)},
                                       {"url", merkez.paket_sunucusu->adres() + "/paket/0.5.0.zip"},
                                       {"yeni", "0.5.0"}})
                           .dump());

    auto i = post(ajan, "/api/guncelleme/indir");
    ASSERT_EQ(i.durum, 200);
    const auto paket = ajan.klasor() / "guncelleme" / "tolva-ajan-0.5.0.zip";
    EXPECT_EQ(i.json(), nlohmann::json({{"boyut", bayt.size()},
                                        {"dosya", paket.string()},
                                        {"durum", "hazir"},
                                        {"mevcut", "0.4.3"},
                                        {"sha256", ozet::sha256_onaltilik(bayt)},
                                        {"yeni", "0.5.0"}}));
    // The empty suffix stands for the package itself. The two files beside it carry its full name
    // plus a suffix, such as tolva-ajan-0.5.0.zip.token.
    for (const char* ek : {"", ".sha256", ".token"}) EXPECT_TRUE(fs::exists(paket.string() + ek)) << ek;
    // The status route names the ready package without its .zip ending.
    EXPECT_EQ(ajan.istemci().get("/api/durum").json()["guncelleme"]["hazir"], "tolva-ajan-0.5.0");

    auto k = post(ajan, "/api/guncelleme/kur");
    ASSERT_EQ(k.durum, 200);
    EXPECT_EQ(k.json(), nlohmann::json({{"durum", "kuruluyor"},
                                        {"mesaj", "Ajan kapaniyor, yeni surum birkac saniye icinde acilacak."},
                                        {"paket", paket.string()}}));
    // Must stop the test on failure: the lines below index into the list, which is undefined when
    // it is empty.
    ASSERT_EQ(baslatilan.size(), 1u);
    // The SystemRoot value set by the fixture is joined with backslashes even where the test runs
    // on another system, hence the mixed separators.
    EXPECT_EQ(baslatilan[0].program, "/opt/win\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    EXPECT_EQ(baslatilan[0].argumanlar.back(), ozet::sha256_onaltilik(bayt));
    EXPECT_EQ(cikis, 1);

    // A package swapped in the folder afterwards is refused.
    std::ofstream(paket, std::ios::binary) << "baska";
    // The digest file is rewritten to match the swapped bytes, so comparing those two would find
    // nothing wrong. Only the .token file still belongs to the downloaded package. Each temporary
    // stream closes at the end of its statement, so both files are complete before the request.
    std::ofstream(paket.string() + ".sha256") << ozet::sha256_onaltilik("baska");
    EXPECT_EQ(post(ajan, "/api/guncelleme/kur").json(),
              nlohmann::json({{"durum", "hata"}, {"mesaj", "paket imzası doğrulanamadı; yeniden indirin"}}));
    // Both counts stay at the value of the first install: the refusal starts no program and
    // doesn't end the agent.
    EXPECT_EQ(baslatilan.size(), 1u);
    EXPECT_EQ(cikis, 1);
}

TEST_F(GuncellemeUclari, GuncelVeHata) {
    // The published version equals the running one, so there is nothing to offer: the check
    // answers with nulls, the download with "guncel", and the install finds no package.
    merkez.yayinla(merkez.paket("0.4.3", bayt));
    EXPECT_EQ(ajan.istemci().get("/api/guncelleme").govde,
              R"({"boyut":null,"mevcut":"0.4.3","platform":"windows-x64","sha256":null,"url":null,"yeni":null})");
    EXPECT_EQ(post(ajan, "/api/guncelleme/indir").json(), nlohmann::json({{"durum", "guncel"}, {"mevcut", "0.4.3"}}));
    EXPECT_EQ(post(ajan, "/api/guncelleme/kur").json(),
              nlohmann::json({{"durum", "yok"}, {"mesaj", "kurulacak guncel paket bulunamadi"}}));

    auto eski = merkez.paket("0.4.2", bayt);
    merkez.yayinla(eski);
    auto g = ajan.istemci().get("/api/guncelleme");
    // A refused manifest is still a 200 reply; a caller has to look for "hata" in the body.
    EXPECT_EQ(g.durum, 200);
    EXPECT_EQ(g.govde, R"({"hata":"manifest sürümü geriye dönük: 0.4.2 < 0.4.3","mevcut":"0.4.3","yeni":null})");
    EXPECT_EQ(post(ajan, "/api/guncelleme/indir").json(),
              nlohmann::json({{"durum", "hata"}, {"mesaj", "manifest sürümü geriye dönük: 0.4.2 < 0.4.3"}}));
    // Neither download attempt may leave a file. The existence test has to come first, because
    // fs::is_empty throws for a path that does not exist.
    EXPECT_TRUE(!fs::exists(ajan.klasor() / "guncelleme") || fs::is_empty(ajan.klasor() / "guncelleme"));

    // Download and install are for this computer only, even with the pairing token.
    {
        auto j = ajan.durum().eslesme->kilitle();
        **j = ajan::EslesmeJetonu{"123456", zaman::saat().simdi() + 1h};
    }
    // From here on the agent takes the requests as coming from this network address, though they
    // still travel over loopback.
    ajan.es_adresi("192.168.1.20");
    for (const char* yol : {"/api/guncelleme/indir", "/api/guncelleme/kur"}) {
        auto y = ajan.istemci().gonder(test::HttpIstegi("POST", yol, {{"x-tolva-jeton", "123456"}}));
        EXPECT_EQ(y.durum, 403) << yol;
        EXPECT_EQ(y.hata(), "bu işlem yalnız bu bilgisayardan yapılabilir");
    }
    // The same address and token are accepted for the plain check, so the 403 replies above are
    // about the two routes and not about a wrong token.
    EXPECT_EQ(ajan.istemci().get("/api/guncelleme", {{"x-tolva-jeton", "123456"}}).durum, 200);
}

// Binding to port 0 lets the system pick a free port. The acceptor closes on return, which frees
// that port for the program to listen on.
std::uint16_t bos_port() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port();
}

TEST(GuncellemeProgrami, KurulumdanSonraCikar) {
    // The built program with a ready package and a fake PowerShell where the built-in path
    // points: the installer is started with the agent's own pid and the agent ends with 0.
    test::GuncellemeMerkezi merkez;
    test::GeciciKlasor k;
    const std::string bayt = "PK\x03\x04 yeni surum";
    merkez.hazir_paket_koy(k.yol() / "ajan" / "guncelleme", "0.5.0", bayt);
    const fs::path kok = k.yol() / "win";
    // Built by joining strings, not with the path operator. Where a backslash is an ordinary
    // character, this is one long file name starting with "win\System32" directly in the temporary
    // folder, so no folders have to be created for it.
    const fs::path sahte = kok.string() + "\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
    // Writes one argument per line to a side file and then renames it, so once the .args file
    // exists its content is complete.
    std::ofstream(sahte) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.yeni\"\nmv \"$0.args.yeni\" \"$0.args\"\n";
    fs::permissions(sahte, fs::perms::owner_all);
    const std::uint16_t port = bos_port();

    surec::Istek i;
    i.program = TOLVA_AJAN_PROGRAMI;
    // The public key comes from the same merkez that prepared the package, and SystemRoot is the
    // prefix used for the fake PowerShell above; both must match for the install to get as far as
    // starting it.
    i.ek_ortam = {{"TOLVA_AJAN_KLASOR", (k.yol() / "ajan").string()},
                  {"TOLVA_AJAN_ADRES", "127.0.0.1:" + std::to_string(port)},
                  {"TOLVA_ACIK_ANAHTAR", merkez.anahtar.acik_anahtar()},
                  {"SystemRoot", kok.string()},
                  {"TOLVA_SENKRON_SN", "0"}, {"TOLVA_GUNCELLEME_SN", "0"}, {"TOLVA_YEDEK_SN", "0"}};
    i.sure_siniri = 30s;
    std::optional<Sonuc<surec::SurecSonucu, surec::SurecHatasi>> sonuc;
    // The call returns only when the program has ended, so it needs its own thread. That thread
    // uses i and sonuc by reference: read sonuc only after the join, and put no ASSERT before it,
    // since returning with a joinable thread ends the whole test program.
    std::thread calisan([&] { sonuc = surec::calistir(i); });

    std::optional<test::HttpYaniti> y;
    // The program needs time before it listens, and until then the client throws. Up to 400 tries
    // with 25 ms between them give it about 10 seconds; the first reply ends the loop.
    for (int n = 0; n < 400 && !y; ++n) {
        try {
            y = test::HttpIstemci(port).gonder(test::HttpIstegi("POST", "/api/guncelleme/kur"));
        } catch (const std::exception&) {
            std::this_thread::sleep_for(25ms);
        }
    }
    const auto gonderildi = std::chrono::steady_clock::now();
    calisan.join();
    const auto sure = std::chrono::steady_clock::now() - gonderildi;
    ASSERT_TRUE(y);
    EXPECT_EQ(y->json()["durum"], "kuruluyor") << y->govde;
    ASSERT_TRUE(sonuc && *sonuc) << (sonuc ? sonuc->hata().metin() : "");
    EXPECT_EQ((*sonuc)->cikis_kodu, 0) << (*sonuc)->hata_cikti;
    // The agent must stay up for a while after its reply, not end at once; the time runs from the
    // reply to the end of the process.
    EXPECT_GE(sure, 1200ms);

    const fs::path argumanlar = sahte.string() + ".args";
    // The installer is a separate process and may still be writing when the agent has ended, so
    // this waits up to 200 × 25 ms, or 5 seconds.
    for (int n = 0; n < 200 && !fs::exists(argumanlar); ++n) std::this_thread::sleep_for(25ms);
    const std::string metin = oku(argumanlar);
    const auto paket = k.yol() / "ajan" / "guncelleme" / "tolva-ajan-0.5.0.zip";
    // The text is cut at -BeklePid because the number after it differs in each run. If the option
    // were missing, substr would return everything and the comparison would fail.
    EXPECT_EQ(metin.substr(0, metin.find("-BeklePid")),
              "-NoProfile\n-ExecutionPolicy\nBypass\n-File\n" + (k.yol() / "ajan" / "guncelle.ps1").string() + "\n");
    EXPECT_NE(metin.find("-Zip\n" + paket.string() + "\n-HedefExe\n" +
                         fs::canonical(TOLVA_AJAN_PROGRAMI).string() + "\n-Ozet\n" + ozet::sha256_onaltilik(bayt) + "\n"),
              std::string::npos)
        << metin;
}

}  // namespace

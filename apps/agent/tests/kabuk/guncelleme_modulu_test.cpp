/*
 * Follows an update from its version text to the start of the installer, largely against a test
 * update centre with its own signing key, manifest server and package server. A signed manifest is
 * fetched and checked; the package it names is downloaded and left beside a digest file and its
 * token; the installation checks those files again before it starts a script and has the agent
 * exit. The fixtures mirror these stages, and the one for installation builds on the one for
 * downloads. The running version is 0.4.3, and the versions in the tables are chosen around it.
 */
#include "bakim/guncelleme.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "cerceve/kayit.hpp"
#include "kabuk/donguler.hpp"
#include "kabuk/durum_ucu.hpp"
#include "ortak/gecici_ajan.hpp"
#include "ortak/guncelleme_merkezi.hpp"
#include "tolva/ortak/base64.hpp"
#include "tolva/ortak/ozet.hpp"
#include "tolva/ortak/unicode.hpp"

namespace fs = std::filesystem;
using namespace tolva;
using guncelleme::surum_karsilastir;
using guncelleme::surum_parcala;

namespace {

TEST(Surum, Parcalama) {
    struct Durum {
        const char* girdi;
        std::vector<std::uint64_t> beklenen;
    };
    // This parser splits at dots, and a part that is not wholly a number becomes 0: "3-rc1" gives
    // 0, and so does " 1" with its blank. A leading "+" is accepted before digits. The largest
    // 64-bit value passes and one more becomes 0. Empty text still gives one group.
    const Durum durumlar[] = {
        {"0.4.10", {0, 4, 10}},
        {"v0.5.0", {0, 5, 0}},
        {"0.4.3-rc1", {0, 4, 0}},
        {"+1..2", {1, 0, 2}},
        {"", {0}},
        {"+", {0}},
        {"18446744073709551615.18446744073709551616", {18446744073709551615u, 0}},
        {" 1", {0}},
    };
    for (const auto& d : durumlar) EXPECT_EQ(surum_parcala(d.girdi), d.beklenen) << '"' << d.girdi << '"';
}

TEST(Surum, Karsilastirma) {
    struct Durum {
        const char* a;
        const char* b;
        std::strong_ordering beklenen;
    };
    // Groups compare as numbers from the left, so 10 beats 3 where text order would not, and "1"
    // beats "0.4.3" on its first group. "0.4.3-rc1" is read as 0.4.0 and therefore sorts before
    // 0.4.3.
    const Durum durumlar[] = {
        {"0.4.10", "0.4.3", std::strong_ordering::greater},
        {"1", "0.4.3", std::strong_ordering::greater},
        {"0.4.3-rc1", "0.4.3", std::strong_ordering::less},
        {"v0.5.0", "0.4.3", std::strong_ordering::greater},
        {"0.4.3", "0.4.3", std::strong_ordering::equal},
    };
    for (const auto& d : durumlar) EXPECT_TRUE(surum_karsilastir(d.a, d.b) == d.beklenen) << d.a << " / " << d.b;
}

class HazirPaket : public ::testing::Test {
protected:
    fs::path klasor() { return ajan.klasor / "guncelleme"; }
    // The content is a single letter, which is enough here because finding a ready package goes by
    // names and by which files exist. The digest and the token are not checked until installation.
    void dosya(const std::string& ad) {
        fs::create_directories(klasor());
        std::ofstream(klasor() / ad) << "x";
    }
    // A package with its side file and its token.
    void paket(const std::string& ad) {
        dosya(ad);
        dosya(ad + ".sha256");
        dosya(ad + ".token");
    }
    // The status endpoint has to agree with a direct look into the folder; it shows null when
    // nothing is ready.
    nlohmann::json durumdaki_hazir() {
        return test::govde(ajan::durum_ucu(ajan.durum, test::istek("GET")))["guncelleme"]["hazir"];
    }

    test::GeciciAjan ajan;
};

// Each entry lacks something a ready package needs: a regular .zip file with a three-part version
// above the running one, a digest file and a token. All of them lie in the folder together, so one
// wrongly accepted name would already change the answer.
TEST_F(HazirPaket, HicbiriHazirDegil) {
    EXPECT_EQ(guncelleme::hazir_surum(klasor()), std::nullopt);  // no folder
    dosya("tolva-ajan-0.9.0.zip");                                 // no side file
    paket("tolva-ajan-0.5.zip");                                   // two groups
    paket("tolva-ajan-0.4.3.zip");                                 // not newer
    paket("tolva-ajan-0.6.0.tar");                                 // not a zip
    dosya("tolva-ajan-0.7.0.zip.sha256");                          // side file alone
    fs::create_directories(klasor() / "tolva-ajan-0.8.0.zip");     // a folder, not a file
    dosya("tolva-ajan-0.8.0.zip.sha256");
    dosya("tolva-ajan-0.9.1.zip");  // side file without the token
    dosya("tolva-ajan-0.9.1.zip.sha256");
    dosya("tolva-ajan-0.9.2.zip");  // token without the side file
    dosya("tolva-ajan-0.9.2.zip.token");
    EXPECT_EQ(guncelleme::hazir_surum(klasor()), std::nullopt);
    EXPECT_EQ(durumdaki_hazir(), nullptr);
}

TEST_F(HazirPaket, EnYenisiSecilir) {
    paket("tolva-ajan-0.5.0.zip");
    paket("tolva-ajan-0.10.0.zip");
    paket("eski-0.9.9-1.2.3.zip");  // the first three-part piece is its version
    dosya("tolva-ajan-0.11.0.zip");
    // 0.10.0 beats 0.5.0 only when groups compare as numbers. The "eski" file counts as 0.9.9;
    // read as 1.2.3 it would win. 0.11.0 is the highest but has no side files and is passed over.
    const auto p = guncelleme::hazir_paket_bul(klasor());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->yol, klasor() / "tolva-ajan-0.10.0.zip");
    EXPECT_EQ(p->surum, "0.10.0");
    // The ready version is reported as the file name without ".zip", while the package itself
    // carries the bare "0.10.0".
    EXPECT_EQ(guncelleme::hazir_surum(klasor()), "tolva-ajan-0.10.0");
    EXPECT_EQ(durumdaki_hazir(), "tolva-ajan-0.10.0");
}


TEST(Surum, Ayristirma) {
    struct Durum {
        const char* girdi;
        std::vector<std::uint32_t> beklenen;
    };
    // This second parser differs from surum_parcala: it drops every leading "v", splits at "-" and
    // "+" as well as at dots, and takes the digits a group starts with. "3x" gives 3, "rc1" and
    // "V0" give 0, and a number above 32 bits gives 0. So "0.4.3-rc1" has four groups here, not
    // three.
    const Durum durumlar[] = {
        {"0.4.10", {0, 4, 10}},
        {"vv0.5.0", {0, 5, 0}},
        {"V0.5.0", {0, 5, 0}},  // only the lower-case letter goes
        {"0.4.3-rc1", {0, 4, 3, 0}},
        {"1.2+3x", {1, 2, 3}},
        {"4294967296.1", {0, 1}},
        {"", {0}},
    };
    for (const auto& d : durumlar) EXPECT_EQ(guncelleme::surum_ayristir(d.girdi), d.beklenen) << d.girdi;
}

TEST(Surum, DahaYeniMi) {
    const std::pair<const char*, bool> durumlar[] = {
        {"0.4.10", true}, {"v0.5.0", true}, {"1", true},
        {"0.4.3", false}, {"0.4.3-rc1", false}, {"0.4.3.0", false}, {"0.4.2", false},
    };
    for (const auto& [surum, yeni] : durumlar) {
        guncelleme::GuncellemeManifesti m;
        m.surum = surum;
        m.url = "https://x/p.zip";
        m.sha256 = std::string(64, 'a');
        m.boyut = 7;
        const auto d = guncelleme::guncelleme_durumu(m);
        EXPECT_EQ(d.mevcut, "0.4.3");
        // The new version and its size are filled in together, and only when there is something
        // newer to offer.
        EXPECT_EQ(d.yeni.has_value(), yeni) << surum;
        EXPECT_EQ(d.boyut.has_value(), yeni) << surum;
    }
}

// ---- The manifest ---------------------------------------------------------------------------

class Manifest : public ::testing::Test {
protected:
    // A manifest that passes every check. Tests change one field at a time, so a refusal can be
    // traced to that field.
    nlohmann::json gecerli(const std::string& surum = "0.5.0") {
        return {{"surum", surum}, {"platform", "windows-x64"}, {"url", "https://paket.invalid/p.zip"},
                {"sha256", std::string(64, 'a')}, {"boyut", 10}, {"yayin", 0}};
    }
    // The manifest address answers this body.
    Sonuc<guncelleme::GuncellemeManifesti, std::string> govdeyle(const std::string& govde, int durum = 200) {
        test::BetikYanit y;
        y.durum = durum;
        y.govde = govde;
        merkez.manifest_sunucusu.yanitla("GET", "/v1/ajan/manifest", y);
        return guncelleme::manifest_al(guncelleme::manifest_adresi());
    }
    // Folds success into the text "(kabul)", so that one table can list accepted and refused
    // bodies side by side.
    std::string hata(const std::string& govde) {
        auto m = govdeyle(govde);
        return m ? std::string("(kabul)") : m.hata();
    }
    std::string b64(std::string_view s) { return base64::url_kodla(s); }

    test::GuncellemeMerkezi merkez;
};

TEST_F(Manifest, BelirtecBicimleri) {
    const std::string tok = merkez.anahtar.belirtec(gecerli());
    // A token is two base64url parts joined by a dot, first the payload and then its signature.
    const auto nokta = tok.find('.');
    const std::string yuk = gecerli().dump(), imza = merkez.anahtar.imzala(yuk);
    // A payload long enough that its base64url holds "-" or "_" at any alignment.
    nlohmann::json tildeli = gecerli();
    tildeli["x"] = "~~~~~~~~~??????????";
    const std::string t2 = merkez.anahtar.belirtec(tildeli);
    std::string standart = t2;
    for (auto& c : standart) c = c == '-' ? '+' : c == '_' ? '/' : c;
    // Guards the case below: had the token held neither "-" nor "_", the swap would have changed
    // nothing and a valid token would be expected to fail.
    ASSERT_NE(standart, t2);
    std::string degisik = yuk;
    // Flips one bit inside a key. The keys are written in sorted order, so index 5 is the "u" of
    // "boyut", which becomes "boytt". The payload stays valid JSON but lacks a field, and the
    // answer is still the signature message: the signature is checked before the fields.
    degisik[5] = static_cast<char>(degisik[5] ^ 1);

    const std::string kBozuk = "güncelleme belirteci bozuk", kImza = "güncelleme imzası doğrulanamadı";
    struct Durum { std::string govde, beklenen; };
    // The body is either the bare token, with blanks around it allowed, or a JSON object with a
    // "token" text and possibly other fields. The rows signed through string_view put their text
    // into the payload as it is; they carry a good signature and fail only because the payload
    // does not parse.
    const Durum durumlar[] = {
        {"\n  " + tok + " \r\n", "(kabul)"},
        {nlohmann::json{{"token", tok}, {"baska", 1}}.dump(), "(kabul)"},
        {" {\"token\": 5}", "yanıtta 'token' yok"},
        {"[1,2]", "yanıtta 'token' yok"},
        {tok.substr(0, nokta), kBozuk},                          // no "."
        {b64(yuk) + "=." + b64(imza), kBozuk},                   // padding
        {b64(yuk) + "." + b64(imza) + "==", kBozuk},
        {standart, kBozuk},                                      // "+" and "/"
        {tok + ".x", kBozuk},                                    // a second "." in the signature
        {b64(yuk) + "." + b64(imza.substr(0, 63)), kBozuk},      // short signature
        {b64(degisik) + "." + b64(imza), kImza},                 // payload changed after signing
        {merkez.anahtar.belirtec(std::string_view(yuk + " x")), kBozuk},  // more than whitespace after
        {merkez.anahtar.belirtec(std::string_view(yuk + " \n")), "(kabul)"},
        {merkez.anahtar.belirtec(std::string_view("\xff{}")), kBozuk},
    };
    for (const auto& d : durumlar) EXPECT_EQ(hata(d.govde), d.beklenen) << d.govde;
}

TEST_F(Manifest, Denetimler) {
    test::SabitSaat saat(zaman::SistemAni(std::chrono::seconds(1'800'000'000)));
    // The clock lives on the stack, so the shared pointer gets a deleter that does nothing. It has
    // to be taken out again before this test returns, or the program would keep a pointer to a
    // dead object.
    zaman::saat_degistir(std::shared_ptr<const zaman::Saat>(&saat, [](const zaman::Saat*) {}));
    // Signs the changed manifest anew, so a refusal comes from the field and not from the
    // signature. A discarded JSON value serves as the mark for "leave this field out", since null
    // would be a value of its own.
    auto degistir = [&](const char* alan, nlohmann::json deger) {
        auto m = gecerli();
        if (deger.is_discarded()) m.erase(alan);
        else m[alan] = deger;
        return merkez.anahtar.belirtec(m);
    };
    const auto yok = nlohmann::json(nlohmann::json::value_t::discarded);
    const std::string kBozuk = "güncelleme belirteci bozuk";
    struct Durum { std::string belirtec, beklenen; };
    // Wrong types, missing fields, blank texts and a digest of the wrong length all count as a
    // broken token; a digest of 64 characters with a "g" in it gets its own message. The
    // publishing time is signed, so -5 passes and the largest unsigned value does not. It may lie
    // up to 604800 seconds, seven days, ahead of the clock, and one second more is refused. The
    // same version as the running one passes, an older one does not.
    const Durum durumlar[] = {
        {degistir("surum", yok), kBozuk},
        {degistir("boyut", -1), kBozuk},
        {degistir("boyut", 1.5), kBozuk},
        {degistir("yayin", "1"), kBozuk},
        {degistir("yayin", 18446744073709551615u), kBozuk},
        {degistir("surum", " \t"), kBozuk},
        {degistir("sha256", std::string(63, 'a')), kBozuk},
        {degistir("url", ""), kBozuk},
        {degistir("sha256", std::string(63, 'a') + "g"), "manifestteki sha256 geçersiz"},
        {degistir("sha256", std::string(64, 'A')), "(kabul)"},
        {degistir("url", "http://paket.invalid/p.zip"), "paket adresi https olmalı"},
        {degistir("url", "HTTPS://paket.invalid/p.zip"), "paket adresi https olmalı"},
        {degistir("platform", " windows-x64 "), "(kabul)"},
        {degistir("platform", ""), "(kabul)"},
        {degistir("platform", " Windows-x64"), "manifest platformu farklı: Windows-x64 (bu cihaz windows-x64)"},
        {degistir("yayin", 1'800'000'000 + 604800), "(kabul)"},
        {degistir("yayin", 1'800'000'000 + 604801), "manifest yayın zamanı gelecekte"},
        {degistir("yayin", -5), "(kabul)"},
        {degistir("yayin", 1), "(kabul)"},
        {degistir("boyut", 0), "(kabul)"},
        {degistir("surum", "0.4.3"), "(kabul)"},
        {degistir("surum", "0.4.3-rc1"), "manifest sürümü geriye dönük: 0.4.3-rc1 < 0.4.3"},
        {degistir("surum", "0.4.2"), "manifest sürümü geriye dönük: 0.4.2 < 0.4.3"},
    };
    for (const auto& d : durumlar) EXPECT_EQ(hata(d.belirtec), d.beklenen) << d.belirtec;
    // Only EXPECT checks stand above, so this line is reached even when some of them fail. An
    // ASSERT in between could return early and leave the clock installed.
    zaman::saat_degistir(nullptr);

    // Accepted texts come back as sent.
    auto m = govdeyle(degistir("platform", " windows-x64 "));
    ASSERT_TRUE(m) << m.hata();
    EXPECT_EQ(m->platform, " windows-x64 ");
    EXPECT_EQ(m->boyut, 10u);
    // Compares with a token signed a second time, which works only because the same payload and
    // key give the same signature.
    EXPECT_EQ(m->belirtec, degistir("platform", " windows-x64 "));
}

TEST_F(Manifest, AnahtarVeSunucu) {
    const std::string tok = merkez.anahtar.belirtec(gecerli());
    {
        // No key: the request is still made, then refused.
        test::OrtamDegiskeni o("TOLVA_ACIK_ANAHTAR", nullptr);
        merkez.manifest_sunucusu.temizle();
        EXPECT_EQ(hata(tok), "TOLVA_ACIK_ANAHTAR tanımlı değil");
        EXPECT_EQ(merkez.manifest_sunucusu.istek_sayisi(), 1u);
    }
    test::TestImzaAnahtari baska;
    std::string y2(32, '\0');
    y2[0] = 2;  // 32 bytes, but not a point
    // Blanks around the key are dropped. 32 bytes take 43 base64url characters, so padding or a
    // cut to 42 makes the key invalid, as does a well-sized value that is no curve point. Empty
    // text is invalid, whereas an unset variable was reported above as not defined. Another
    // well-formed key gets as far as the signature and fails there.
    const std::pair<std::string, std::string> anahtarlar[] = {
        {"  " + merkez.anahtar.acik_anahtar() + "\n", "(kabul)"},
        {baska.acik_anahtar(), "güncelleme imzası doğrulanamadı"},
        {merkez.anahtar.acik_anahtar() + "=", "TOLVA_ACIK_ANAHTAR geçersiz"},
        {merkez.anahtar.acik_anahtar().substr(0, 42), "TOLVA_ACIK_ANAHTAR geçersiz"},
        {base64::url_kodla(y2), "TOLVA_ACIK_ANAHTAR geçersiz"},
        {"", "TOLVA_ACIK_ANAHTAR geçersiz"},
    };
    for (const auto& [anahtar, beklenen] : anahtarlar) {
        test::OrtamDegiskeni o("TOLVA_ACIK_ANAHTAR", anahtar);
        EXPECT_EQ(hata(tok), beklenen) << anahtar;
    }

    auto m = govdeyle("bakim", 503);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.hata(), "güncelleme sunucusu 503 Service Unavailable döndü");
    // A server that is started and at once destroyed leaves an address of the right form on which
    // nothing listens any more.
    std::string kapali;
    { test::TestSunucu gecici; kapali = gecici.adres(); }
    auto m2 = guncelleme::manifest_al(kapali + "/v1/ajan/manifest");
    ASSERT_FALSE(m2);
    EXPECT_EQ(m2.hata().rfind("güncelleme sunucusuna ulaşılamadı: ", 0), 0u) << m2.hata();
    {
        // Without the variable the built-in address is used. The scope ends the change, so the
        // centre's own address applies again afterwards.
        test::OrtamDegiskeni o("TOLVA_GUNCELLEME_URL", nullptr);
        EXPECT_EQ(guncelleme::manifest_adresi(), "https://merkez.tolva.invalid/v1/ajan/manifest");
    }
}

// ---- Download -------------------------------------------------------------------------------

class Indirme : public ::testing::Test {
protected:
    fs::path klasor() { return ajan.klasor / "guncelleme"; }
    // Names in the update folder. A folder that does not exist sets the error code and gives an
    // empty set, so tests can ask for "nothing left behind" before the folder was ever made.
    std::set<std::string> dosyalar() {
        std::set<std::string> adlar;
        std::error_code ec;
        for (fs::directory_iterator it(klasor(), ec), son; !ec && it != son; it.increment(ec))
            adlar.insert(it->path().filename().string());
        return adlar;
    }
    // Builds the request directly from the manifest fields without going through manifest_al. That
    // way values which the manifest checks would refuse still reach paket_indir, and its own
    // checks are the ones tested.
    guncelleme::IndirmeIstegi istek(const nlohmann::json& m) {
        guncelleme::GuncellemeManifesti g;
        g.surum = m["surum"];
        g.url = m["url"];
        g.sha256 = m["sha256"];
        g.boyut = m["boyut"];
        g.belirtec = merkez.anahtar.belirtec(m);
        return guncelleme::indirme_istegi(g, ajan.durum.db_yolu);
    }
    // Reads in binary, so that comparisons are byte for byte. A file that cannot be opened gives
    // empty text.
    static std::string oku(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    test::GuncellemeMerkezi merkez;
    test::GeciciAjan ajan;
    const std::string bayt = std::string(3000, 'z') + "paket";
};

TEST_F(Indirme, HazirPaketBirakir) {
    auto durumdaki_hazir = [&] {
        return test::govde(ajan::durum_ucu(ajan.durum, test::istek("GET")))["guncelleme"]["hazir"];
    };
    EXPECT_EQ(durumdaki_hazir(), nullptr);
    auto m = merkez.paket("0.5.0", bayt);
    m["sha256"] = unicode::buyuk(m["sha256"].get<std::string>());  // either case matches
    auto s = guncelleme::paket_indir(istek(m));
    ASSERT_TRUE(s) << s.hata();
    EXPECT_EQ(durumdaki_hazir(), "tolva-ajan-0.5.0");  // its own download shows at once
    const auto paket = klasor() / "tolva-ajan-0.5.0.zip";
    EXPECT_EQ(s->dosya, paket);
    EXPECT_EQ(s->surum, "0.5.0");
    EXPECT_EQ(s->sha256, ozet::sha256_onaltilik(bayt));
    EXPECT_EQ(s->boyut, bayt.size());
    EXPECT_EQ(dosyalar(), (std::set<std::string>{"tolva-ajan-0.5.0.zip", "tolva-ajan-0.5.0.zip.sha256",
                                                 "tolva-ajan-0.5.0.zip.token"}));
    EXPECT_EQ(oku(paket), bayt);
    // The side file holds the lower-case digest, two blanks, the absolute path and a line end,
    // although the manifest gave the digest in upper case. The token beside it is kept exactly as
    // signed, upper case included.
    EXPECT_EQ(oku(paket.string() + ".sha256"), s->sha256 + "  " + fs::absolute(paket).string() + "\n");
    EXPECT_EQ(oku(paket.string() + ".token"), merkez.anahtar.belirtec(m));
    EXPECT_EQ(guncelleme::hazir_surum(klasor()), "tolva-ajan-0.5.0");
    // No credentials go with the request.
    const auto alinan = merkez.paket_sunucusu->alinanlar();
    ASSERT_EQ(alinan.size(), 1u);
    EXPECT_FALSE(alinan[0].baslik("authorization"));
}

TEST_F(Indirme, HatalardaDosyaKalmaz) {
    auto m = merkez.paket("0.5.0", bayt);
    auto degis = [&](const char* alan, nlohmann::json deger) {
        auto k = m;
        k[alan] = deger;
        return k;
    };
    // Served without a Content-Length, so the size is known only after the body has been read.
    test::BetikYanit uzunluksuz;
    uzunluksuz.govde = bayt;
    uzunluksuz.uzunluk_yok = true;
    merkez.paket_sunucusu->yanitla("GET", "/uzunluksuz", uzunluksuz);
    // The header is written by hand and the server's own is switched off, so the client sees a
    // length one byte over the cap while the body is a single letter. The refusal has to come from
    // the header.
    test::BetikYanit dev;  // announces more than 512 MiB
    dev.basliklar = {{"Content-Length", "536870913"}};
    dev.uzunluk_yok = true;
    dev.govde = "x";
    merkez.paket_sunucusu->yanitla("GET", "/dev", dev);
    merkez.paket_sunucusu->yanitla("GET", "/yok", test::BetikYanit{404, {}, "", {}, false, ""});
    const std::string adres = merkez.paket_sunucusu->adres();
    std::string kapali;
    { test::TestSunucu gecici; kapali = gecici.adres(); }
    const std::string ozet = m["sha256"];

    struct Durum { nlohmann::json manifest; std::string beklenen; };
    // Digest form and version form are refused before any request. The size is compared with the
    // header, before the digest: one byte too many in the manifest gives the "başlık" message. The
    // last address is that of the closed server with "http" turned into "https".
    const Durum durumlar[] = {
        {degis("sha256", std::string(63, 'a') + "g"), "manifestteki sha256 geçersiz"},
        {degis("surum", "v0.5.0"), "paket sürümü X.Y.Z biçiminde olmalı: v0.5.0"},
        {degis("surum", "0.5"), "paket sürümü X.Y.Z biçiminde olmalı: 0.5"},
        {degis("sha256", std::string(64, '0')),
         "sha256 uyuşmuyor: beklenen " + std::string(64, '0') + ", hesaplanan " + ozet},
        {degis("boyut", bayt.size() + 1), fmt::format("boyut uyuşmuyor: başlık {}, beklenen {}", bayt.size(), bayt.size() + 1)},
        {degis("url", adres + "/dev"), "paket çok büyük: 536870913 bayt (sınır 536870912)"},
        {degis("url", adres + "/yok"), "paket sunucusu 404 Not Found döndü"},
        {degis("url", "https" + kapali.substr(4) + "/p"), "paket indirilemedi: "},
    };
    // Four of the eight rows reach the package server: the zero digest, the wrong size, "/dev" and
    // "/yok". Together with the download without a length below that makes the five requests
    // counted at the end.
    for (const auto& d : durumlar) {
        auto s = guncelleme::paket_indir(istek(d.manifest));
        ASSERT_FALSE(s) << d.manifest.dump() << " " << s->dosya;
        // Only the beginning is compared, because the text after "paket indirilemedi: " comes from
        // the failed connection.
        EXPECT_EQ(s.hata().substr(0, d.beklenen.size()), d.beklenen) << s.hata();
        EXPECT_TRUE(dosyalar().empty()) << d.manifest.dump();
    }
    // Without a stated length the size is compared once the body is in.
    auto u = degis("url", adres + "/uzunluksuz");
    // States 3004 bytes for a body of 3005. With no header to check, the message names what
    // arrived.
    u["boyut"] = bayt.size() - 1;
    auto s = guncelleme::paket_indir(istek(u));
    ASSERT_FALSE(s);
    EXPECT_EQ(s.hata(), fmt::format("boyut uyuşmuyor: beklenen {}, gelen {}", bayt.size() - 1, bayt.size()));
    // The malformed digest and the names without a version were refused before any request.
    EXPECT_EQ(merkez.paket_sunucusu->istek_sayisi(), 5u);
    EXPECT_TRUE(dosyalar().empty());
}

TEST_F(Indirme, BoyutSiniri) {
    // The cap with and without a stated length (a smaller cap than the real one).
    guncelleme::araclar().paket_siniri = bayt.size() - 1;
    test::BetikYanit uzunluksuz;
    uzunluksuz.govde = bayt;
    uzunluksuz.uzunluk_yok = true;
    merkez.paket_sunucusu->yanitla("GET", "/uzunluksuz", uzunluksuz);
    auto m = merkez.paket("0.5.0", bayt);
    m["boyut"] = 0;  // 0 skips the size comparisons, not the cap
    auto s1 = guncelleme::paket_indir(istek(m));
    m["url"] = merkez.paket_sunucusu->adres() + "/uzunluksuz";
    auto s2 = guncelleme::paket_indir(istek(m));
    // Put back before the first ASSERT, since a failing one leaves the test at once and the
    // lowered cap would then apply to later tests too.
    guncelleme::araclar().paket_siniri = guncelleme::kPaketSiniri;
    ASSERT_FALSE(s1);
    EXPECT_EQ(s1.hata(), fmt::format("paket çok büyük: {} bayt (sınır {})", bayt.size(), bayt.size() - 1));
    ASSERT_FALSE(s2);
    // The number of bytes is left open here: without a stated length the limit is met while
    // reading, and the count at that moment is not fixed by the test.
    EXPECT_EQ(s2.hata().rfind("paket çok büyük: ", 0), 0u) << s2.hata();
    EXPECT_TRUE(dosyalar().empty());
    // The same manifest, still with size 0, goes through under the real cap, so it was the cap
    // that refused it before.
    m["url"] = merkez.paket("0.5.0", bayt)["url"];
    EXPECT_TRUE(guncelleme::paket_indir(istek(m)));
}

TEST_F(Indirme, GuvenilmeyenSertifika) {
    // Production trusts the system roots only: the test CA's server is refused.
    guncelleme::araclar().ek_ca_dosyasi.reset();
    auto s = guncelleme::paket_indir(istek(merkez.paket("0.5.0", bayt)));
    ASSERT_FALSE(s);
    EXPECT_EQ(s.hata().rfind("paket indirilemedi: ", 0), 0u) << s.hata();
    EXPECT_TRUE(dosyalar().empty());
}

TEST_F(Indirme, YanDosyaYazilamazsaHazirDegil) {
    // A folder where the token or the side file would go: the download is a failure and
    // takes its package with it.
    for (const char* engel : {"tolva-ajan-0.5.0.zip.token", "tolva-ajan-0.5.0.zip.sha256"}) {
        fs::create_directories(klasor() / engel);
        auto s = guncelleme::paket_indir(istek(merkez.paket("0.5.0", bayt)));
        ASSERT_FALSE(s) << engel;
        EXPECT_EQ(s.hata().rfind("paket hazırlanamadı: ", 0), 0u) << s.hata();
        // Only the obstacle itself remains, so the package and whichever side file had already
        // been written are gone. It is an empty folder, which lets the remove below clear it for
        // the next round.
        EXPECT_EQ(dosyalar(), std::set<std::string>{engel});
        fs::remove(klasor() / engel);
    }
}

TEST_F(Indirme, GuvenliAd) {
    // Blanks, brackets, slashes and letters outside ASCII are dropped while dots stay, so the name
    // cannot lead out of the folder. The version part is cut at 40 characters and may end up
    // empty.
    EXPECT_EQ(guncelleme::paket_adi("0.5.0 (yeni)/../x"), "tolva-ajan-0.5.0yeni..x.zip");
    EXPECT_EQ(guncelleme::paket_adi(std::string(50, '1')), "tolva-ajan-" + std::string(40, '1') + ".zip");
    EXPECT_EQ(guncelleme::paket_adi("çğ"), "tolva-ajan-.zip");
    EXPECT_EQ(guncelleme::ozet_hesapla("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// ---- Installation ---------------------------------------------------------------------------

class Kurulum : public Indirme {
protected:
    guncelleme::Kurulum kur() { return guncelleme::paketi_kur(ajan.durum.db_yolu); }
    fs::path paket() { return klasor() / "tolva-ajan-0.5.0.zip"; }
    // Expects a refusal with no side effect: no process started, no exit asked for. The recorder
    // collects over the whole test, so this helper fits only before the first installation that
    // succeeds.
    void hata_bekle(const std::string& mesaj) {
        auto k = kur();
        EXPECT_EQ(k.tur, guncelleme::Kurulum::Tur::hata) << k.mesaj;
        EXPECT_EQ(k.mesaj, mesaj);
        EXPECT_TRUE(baslatilan.empty());
        EXPECT_EQ(cikis, 0);
    }

    std::unique_ptr<test::SahteKurulum> sahte = std::make_unique<test::SahteKurulum>();
    // These two refer into the object held by sahte, so they must be declared after it and must
    // not be used once it has been reset.
    std::vector<surec::Istek>& baslatilan = sahte->baslatilan;
    int& cikis = sahte->cikis;
};

TEST_F(Kurulum, ArgumanlarVeBetik) {
    test::OrtamDegiskeni kok("SystemRoot", "/opt/win");
    merkez.hazir_paket_koy(klasor(), "0.5.0", bayt);
    auto k = kur();
    ASSERT_EQ(k.tur, guncelleme::Kurulum::Tur::kuruluyor) << k.mesaj;
    EXPECT_EQ(k.mesaj, "Ajan kapaniyor, yeni surum birkac saniye icinde acilacak.");
    EXPECT_EQ(k.paket, fs::absolute(paket()));
    ASSERT_EQ(baslatilan.size(), 1u);
    const auto& i = baslatilan[0];
    // The path is put together with backslashes whatever the platform, hence the mixture after the
    // "/opt/win" set above.
    EXPECT_EQ(i.program, "/opt/win\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    const auto betik = fs::absolute(ajan.klasor / "guncelle.ps1");
    // The script gets the process id to wait for, the package, the program to replace (here the
    // test binary itself) and the digest to check once more. The script lies in the agent's
    // folder, beside the update folder and not in it.
    EXPECT_EQ(i.argumanlar, (std::vector<std::string>{
                                "-NoProfile", "-ExecutionPolicy", "Bypass", "-File", betik.string(), "-BeklePid",
                                std::to_string(::getpid()), "-Zip", fs::absolute(paket()).string(), "-HedefExe",
                                fs::read_symlink("/proc/self/exe").string(), "-Ozet", ozet::sha256_onaltilik(bayt)}));
    EXPECT_EQ(cikis, 1);
    // The script as checked in, byte for byte; it checks the digest before unpacking.
    const std::string yazilan = oku(betik), altin = oku(fs::path(TOLVA_TEST_VERI) / "guncelle.ps1");
    EXPECT_EQ(yazilan, altin);
    const auto ozet_denetimi = yazilan.find("Get-FileHash"), acma = yazilan.find("Expand-Archive");
    ASSERT_NE(ozet_denetimi, std::string::npos);
    EXPECT_LT(ozet_denetimi, acma);
    EXPECT_NE(yazilan.find("Yaz 'HATA: paket ozeti uyusmuyor'\n    Remove-Item -LiteralPath $acma -Recurse -Force "
                           "-ErrorAction SilentlyContinue\n    exit 2"),
              std::string::npos);
    // The package stays for the installer.
    EXPECT_TRUE(fs::exists(paket()));
}

TEST_F(Kurulum, Reddedilenler) {
    test::OrtamDegiskeni kok("SystemRoot", "/opt/win");
    {
        // With no package there is nothing to install, which is reported as "yok" and not as an
        // error.
        auto k = kur();
        EXPECT_EQ(k.tur, guncelleme::Kurulum::Tur::yok);
        EXPECT_EQ(k.mesaj, "kurulacak guncel paket bulunamadi");
    }
    const std::string kImza = "paket imzası doğrulanamadı; yeniden indirin";
    const std::string yan = paket().string() + ".sha256", belirtec = paket().string() + ".token";
    auto yaz = [](const std::string& yol, const std::string& icerik) { std::ofstream(yol, std::ios::binary) << icerik; };
    const std::string baska = bayt + "!";

    merkez.hazir_paket_koy(klasor(), "0.5.0", bayt);
    // Three things have to agree: the package bytes, the digest in the side file and the signed
    // token. Changing the bytes alone fails at the side file. Changing both gets past that
    // comparison and fails at the token, which was signed for the first digest.
    yaz(paket(), baska);  // swapped in the folder
    hata_bekle("paket ozeti uyusmuyor; yeniden indirin");
    yaz(yan, ozet::sha256_onaltilik(baska) + "\n");  // swapped with a matching side file
    hata_bekle(kImza);

    merkez.hazir_paket_koy(klasor(), "0.5.0", bayt);
    fs::remove(belirtec);  // without its token it is no ready package at all
    {
        auto k = kur();
        EXPECT_EQ(k.tur, guncelleme::Kurulum::Tur::yok);
        EXPECT_EQ(k.mesaj, "kurulacak guncel paket bulunamadi");
        EXPECT_TRUE(baslatilan.empty());
    }
    // A token of another version, for the very same bytes.
    yaz(belirtec, merkez.anahtar.belirtec(merkez.paket("0.6.0", bayt)));
    hata_bekle(kImza);
    // A token signed by another key.
    test::TestImzaAnahtari yabanci;
    yaz(belirtec, yabanci.belirtec(merkez.paket("0.5.0", bayt)));
    hata_bekle(kImza);

    merkez.hazir_paket_koy(klasor(), "0.5.0", bayt);
    {
        // Without a public key no token can be checked. The installation refuses with the same
        // message as for a bad signature and does not skip the check.
        test::OrtamDegiskeni o("TOLVA_ACIK_ANAHTAR", nullptr);
        hata_bekle(kImza);
    }
    // Empty text, 63 characters, bytes that are not UTF-8 and a non-hex letter all count as "no
    // digest found", which is another message than a digest that differs.
    for (const std::string& bozuk : {std::string(""), std::string(63, 'a'), std::string("\xff\xfe"),
                                     std::string(64, 'g')}) {
        yaz(yan, bozuk);
        hata_bekle("paket ozeti bulunamadi; yeniden indirin");
    }
    // Upper case and a leading blank are fine.
    yaz(yan, "\n " + unicode::buyuk(ozet::sha256_onaltilik(bayt)) + "  elle yazildi");
    auto son = kur();
    EXPECT_EQ(son.tur, guncelleme::Kurulum::Tur::kuruluyor) << son.mesaj;
    // Refusals keep the package and its files.
    EXPECT_EQ(dosyalar(), (std::set<std::string>{"tolva-ajan-0.5.0.zip", "tolva-ajan-0.5.0.zip.sha256",
                                                 "tolva-ajan-0.5.0.zip.token"}));
}

TEST_F(Kurulum, LinuxtaPowershellYok) {
    // The real start: on Linux the built-in PowerShell path is not a path here.
    sahte.reset();
    test::OrtamDegiskeni kok("SystemRoot", nullptr);
    merkez.hazir_paket_koy(klasor(), "0.5.0", bayt);
    auto k = kur();
    EXPECT_EQ(k.tur, guncelleme::Kurulum::Tur::hata);
    EXPECT_EQ(k.mesaj.rfind("guncelleme baslatilamadi: ", 0), 0u) << k.mesaj;
    // A path that exists but cannot be run.
    test::OrtamDegiskeni kok2("SystemRoot", (ajan.klasor / "yok").string());
    auto k2 = kur();
    EXPECT_EQ(k2.mesaj.rfind("guncelleme baslatilamadi: ", 0), 0u) << k2.mesaj;
}

// ---- The loop's run -------------------------------------------------------------------------

TEST_F(Indirme, DonguCalismasi) {
    // Collects the event log in memory. The pattern keeps only level and text, because a time
    // would make the lines impossible to compare.
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(20);
    sink->set_pattern("%l %v");
    auto& olay = ajan::olay();
    const auto eski_duzey = olay.level();
    olay.sinks().push_back(sink);
    // The skipped check is logged at debug level and would be missing at a higher one. The old
    // level is kept so that it can be put back.
    olay.set_level(spdlog::level::debug);
    auto satirlar = [&] {
        auto s = sink->last_formatted();
        for (auto& x : s)
            while (!x.empty() && (x.back() == '\n' || x.back() == '\r')) x.pop_back();
        return s;
    };

    // The same version is on offer: the run must write no line and must not ask the package server
    // for anything.
    auto esit = merkez.paket("0.4.3", bayt);
    merkez.yayinla(esit);
    ajan::guncelleme_kontrol_calistir(ajan.durum.db_yolu);
    EXPECT_TRUE(satirlar().empty());
    EXPECT_EQ(merkez.paket_sunucusu->istek_sayisi(), 0u);

    merkez.yayinla(merkez.paket("0.5.0", bayt));
    ajan::guncelleme_kontrol_calistir(ajan.durum.db_yolu);
    // A signed manifest for a newer version whose digest does not fit the bytes, so the manifest
    // is accepted and the download fails. That is a warning, whereas an unanswered manifest
    // request below is only a debug line.
    auto bozuk = merkez.paket("0.6.0", bayt);
    bozuk["sha256"] = std::string(64, '0');
    merkez.yayinla(bozuk);
    ajan::guncelleme_kontrol_calistir(ajan.durum.db_yolu);
    merkez.manifest_sunucusu.yanitla("GET", "/v1/ajan/manifest", test::BetikYanit{500, {}, "", {}, false, ""});
    ajan::guncelleme_kontrol_calistir(ajan.durum.db_yolu);

    // Takes off the last sink, which is the one added above as long as nothing else has added one
    // since. Only EXPECT checks come before, so the log is restored on failure too.
    olay.sinks().pop_back();
    olay.set_level(eski_duzey);
    EXPECT_EQ(satirlar(), (std::vector<std::string>{
                              fmt::format("info guncelleme indirildi (arka plan) surum=0.5.0 boyut={}", bayt.size()),
                              "warning guncelleme indirilemedi hata=sha256 uyuşmuyor: beklenen " + std::string(64, '0') +
                                  ", hesaplanan " + ozet::sha256_onaltilik(bayt),
                              "debug guncelleme kontrolu atlandi hata=güncelleme sunucusu 500 Internal Server Error döndü"}));
    // The failed 0.6.0 download left the 0.5.0 package ready.
    EXPECT_EQ(guncelleme::hazir_surum(klasor()), "tolva-ajan-0.5.0");
}

}  // namespace

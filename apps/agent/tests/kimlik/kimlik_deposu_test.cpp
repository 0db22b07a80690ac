/*
 * Checks a JSON file that stores credential records by name, the protectors that turn a record's
 * fields into its blob, and the helpers that take the maker's access token from the environment
 * into the settings database. The fixture freezes the shared clock and gives each test its own
 * folder, so whole files can be compared byte for byte, timestamps included. Fields pass through a
 * protector into the file and come back through oku, and the tests look at the raw text in between
 * as well. The DPAPI route is driven with shell scripts in place of PowerShell.
 */
#include "kimlik/kimlik_deposu.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "db/db.hpp"
#include "ortak/gecici_klasor.hpp"
#include "ortak/yardimci.hpp"
#include "tolva/ortak/base64.hpp"
#include "tolva/ortak/zaman.hpp"

namespace fs = std::filesystem;
using namespace tolva::kimlik_deposu;
using tolva::test::GeciciKlasor;
using tolva::test::OrtamDegiskeni;
using namespace std::chrono_literals;

namespace {

// Compared as a result: an optional on the right would pick std::optional's own operator==.
using Okuma = KimlikSonucu<std::optional<AlanHaritasi>>;

// Freezes wall time only. The monotonic clock keeps running, so a wait or timeout measured on it
// still comes to an end under this clock.
class SabitSaat final : public tolva::zaman::Saat {
public:
    explicit SabitSaat(tolva::zaman::SistemAni an) : an_(an) {}
    tolva::zaman::SistemAni simdi() const override { return an_; }
    std::chrono::steady_clock::time_point tekduze() const override { return std::chrono::steady_clock::now(); }

private:
    tolva::zaman::SistemAni an_;
};

// Installs a clock fixed at 2024-03-05 08:15:02 UTC plus the given offset: 0ms is written as
// "08:15:02+00:00" and 1500ms as "08:15:03.500+00:00". The clock is shared by the whole process,
// so calling this again in mid-test moves time for stores that already exist.
void saati_kur(std::chrono::milliseconds ek) {
    using namespace std::chrono;
    auto an = sys_days{year{2024} / 3 / 5} + 8h + 15min + 2s + ek;
    tolva::zaman::saat_degistir(std::make_shared<SabitSaat>(time_point_cast<system_clock::duration>(an)));
}

// Reads in binary mode so that comparisons are exact. A file that cannot be opened gives an empty
// string, so an empty result does not prove that the file exists.
std::string dosya_oku(const fs::path& yol) {
    std::ifstream f(yol, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Creates missing parent folders and replaces old content. The unnamed stream is closed at the end
// of the statement, so the bytes are in the file before the caller goes on.
void dosya_yaz(const fs::path& yol, std::string_view metin) {
    fs::create_directories(yol.parent_path());
    std::ofstream(yol, std::ios::binary) << metin;
}

// Keeps the nine permission bits only. The struct starts zeroed, so a path that cannot be examined
// gives 0 and fails a comparison with 0600 or 0700.
unsigned izinler(const fs::path& yol) {
    struct stat st {};
    ::stat(yol.c_str(), &st);
    return st.st_mode & 0777;
}

// A stand-in for powershell.exe: a shell script in the temporary folder.
fs::path sahte_program(const fs::path& klasor, std::string_view govde) {
    fs::path yol = klasor / "powershell";
    // The stream has to be closed before the script is run, since the system can refuse to execute
    // a file that is still open for writing. Each call overwrites the script of the call before it
    // in the same folder.
    std::ofstream(yol) << "#!/bin/sh\n" << govde << "\n";
    fs::permissions(yol, fs::perms::owner_all);
    return yol;
}

// Protect prepends "x" to the bytes, Unprotect takes it off; the arguments are kept beside it.
constexpr std::string_view kSahteDpapi = R"(printf '%s\n' "$@" > "$(dirname "$0")/argv.txt"
case "$6" in
  *::Protect\(*) { printf x; base64 -d; } | base64 -w0 ;;
  *::Unprotect\(*) base64 -d | tail -c +2 | base64 -w0 ;;
esac
echo)";

class KimlikDeposuTest : public testing::Test {
protected:
    void SetUp() override { saati_kur(0ms); }
    // Takes the fixed clock out again; left in place it would leak into later tests in the same
    // process.
    void TearDown() override { tolva::zaman::saat_degistir(nullptr); }

    // Each call builds a new store object over the same file, so a test can change the protector
    // while the records on disk stay.
    KimlikDeposu depo(std::shared_ptr<const Koruyucu> k = std::make_shared<TestKoruyucu>()) {
        return KimlikDeposu(dosya, std::move(k));
    }

    // Must be declared before dosya, whose initialiser calls k.yol(); members are initialised in
    // order of declaration.
    GeciciKlasor k;
    fs::path dosya = k.yol() / "ajan" / "kimlik" / "kimlik.json";
};

}  // namespace

TEST_F(KimlikDeposuTest, YasamDongusu) {
    auto d = depo();
    EXPECT_EQ(d.oku("mikro"), Okuma(std::nullopt));
    EXPECT_EQ(d.kayit_var_mi("mikro"), KayitDurumu{});
    // Noting a use of an unknown record succeeds without doing anything, and deleting one reports
    // false. Neither may create the folder, which is checked below.
    ASSERT_TRUE(d.son_kullanimi_yaz("mikro").tamam());
    EXPECT_EQ(d.sil("mikro"), false);
    EXPECT_FALSE(fs::exists(dosya.parent_path())) << "nothing is written for a missing record";

    const AlanHaritasi ilk{{"kullanici", "ali"}, {"sifre", "çok \"gizli\" ş"}, {"eski", "x"}};
    ASSERT_TRUE(d.kaydet("mikro", ilk).tamam());
    // The folder and the file are both closed to group and others, whatever the protector does
    // with the content.
    EXPECT_EQ(izinler(dosya.parent_path()), 0700u);
    EXPECT_EQ(izinler(dosya), 0600u);
    auto depo_dosyasi = d.dosyayi_oku();
    ASSERT_TRUE(depo_dosyasi.tamam());
    EXPECT_EQ(depo_dosyasi->surum, 1u);
    EXPECT_EQ(depo_dosyasi->koruma, "test");
    EXPECT_EQ(dosya_oku(dosya).find("gizli"), std::string::npos) << "the blob holds the protected bytes";
    EXPECT_EQ(d.oku("mikro"), Okuma(ilk));

    // Moves time on by 1.5 seconds, so the noted use can be told from the time of saving.
    saati_kur(1500ms);
    ASSERT_TRUE(d.son_kullanimi_yaz("mikro").tamam());
    EXPECT_EQ(d.kayit_var_mi("mikro"), (KayitDurumu{true, "2024-03-05T08:15:03.500+00:00"}));

    // A put replaces the whole record and forgets its last use.
    const AlanHaritasi ikinci{{"kullanici", "veli"}};
    ASSERT_TRUE(d.kaydet("mikro", ikinci).tamam());
    EXPECT_EQ(d.kayit_var_mi("mikro"), (KayitDurumu{true, std::nullopt}));
    EXPECT_EQ(d.oku("mikro"), Okuma(ikinci));

    EXPECT_EQ(d.sil("mikro"), true);
    EXPECT_EQ(d.sil("mikro"), false);
    // Deleting the last record keeps the file, with an empty kayitlar object and no newline at its
    // end.
    EXPECT_EQ(dosya_oku(dosya), "{\n  \"surum\": 1,\n  \"koruma\": \"test\",\n  \"kayitlar\": {}\n}");
}

// Pins the exact text on disk. The records come out in name order although mikro was saved first,
// son_kullanim is null until a use is noted, and a time shows a fraction only when it has one:
// "08:15:02" beside "08:15:03.500".
TEST_F(KimlikDeposuTest, DosyaDuzeni) {
    auto d = depo(std::make_shared<ZayifDosyaKoruyucu>());
    ASSERT_TRUE(d.kaydet("mikro", {{"sifre", "s3/cr"}, {"kullanici", "ali"}}).tamam());
    ASSERT_TRUE(d.kaydet("entegrator", {{"parola", "p"}}).tamam());
    saati_kur(1500ms);
    ASSERT_TRUE(d.son_kullanimi_yaz("mikro").tamam());
    EXPECT_EQ(dosya_oku(dosya), R"({
  "surum": 1,
  "koruma": "zayif-dosya-0600",
  "kayitlar": {
    "entegrator": {
      "blob": "eyJwYXJvbGEiOiJwIn0=",
      "kayit": "2024-03-05T08:15:02+00:00",
      "son_kullanim": null
    },
    "mikro": {
      "blob": "eyJrdWxsYW5pY2kiOiJhbGkiLCJzaWZyZSI6InMzL2NyIn0=",
      "kayit": "2024-03-05T08:15:02+00:00",
      "son_kullanim": "2024-03-05T08:15:03.500+00:00"
    }
  }
})");
}

// What an older or foreign writer left is read, kept where the format names it, and the rest
// is dropped on the next save.
TEST_F(KimlikDeposuTest, BaskaYazarinDosyasi) {
    // The members fazla and ek are unknown to the format, the record has no son_kullanim, and its
    // blob has white space around it. Reading copes with all of this. The next save keeps surum 7
    // and the blob text exactly, replaces koruma with the name of the protector in use, and writes
    // the absent time as null.
    dosya_yaz(dosya, R"({"surum": 7, "koruma": "dpapi-kullanici", "fazla": [1],
        "kayitlar": {"logo": {"blob": " eyJhIjoiYiJ9\n", "kayit": "2023-01-01T00:00:00+00:00", "ek": 1}}})");
    auto d = depo(std::make_shared<ZayifDosyaKoruyucu>());
    EXPECT_EQ(d.kayit_var_mi("logo"), (KayitDurumu{true, std::nullopt}));
    EXPECT_EQ(d.oku("logo"), Okuma(AlanHaritasi{{"a", "b"}}));
    ASSERT_TRUE(d.kaydet("mikro", {{"k", "v"}}).tamam());
    EXPECT_EQ(dosya_oku(dosya), R"({
  "surum": 7,
  "koruma": "zayif-dosya-0600",
  "kayitlar": {
    "logo": {
      "blob": " eyJhIjoiYiJ9\n",
      "kayit": "2023-01-01T00:00:00+00:00",
      "son_kullanim": null
    },
    "mikro": {
      "blob": "eyJrIjoidiJ9",
      "kayit": "2024-03-05T08:15:02+00:00",
      "son_kullanim": null
    }
  }
})");
}

TEST_F(KimlikDeposuTest, BozukDosya) {
    const std::string bozuk = "kimlik deposu okunamadı: dosya biçimi bozuk";
    struct Durum {
        std::string metin;
        std::string beklenen;  // empty: loads
    };
    // The version must be a whole number in the unsigned 32-bit range: 4294967295 loads,
    // 4294967296 does not. Repeated members are refused at the top level and inside a record, as
    // are missing members, wrong types and text after the closing brace. Bytes that are not UTF-8
    // get a message of their own.
    const Durum durumlar[] = {
        {R"({"surum":4294967295,"koruma":"","kayitlar":{}})", ""},
        {R"({"surum":1,"koruma":"test"})", bozuk},
        {R"({"surum":1,"surum":1,"koruma":"test","kayitlar":{}})", bozuk},
        {R"({"surum":1,"koruma":"t","kayitlar":{"m":{"blob":"","blob":"","kayit":"t"}}})", bozuk},
        {R"({"surum":"1","koruma":"test","kayitlar":{}})", bozuk},
        {R"({"surum":-1,"koruma":"test","kayitlar":{}})", bozuk},
        {R"({"surum":4294967296,"koruma":"test","kayitlar":{}})", bozuk},
        {R"({"surum":1.5,"koruma":"test","kayitlar":{}})", bozuk},
        {R"({"surum":1,"koruma":null,"kayitlar":{}})", bozuk},
        {R"({"surum":1,"koruma":"test","kayitlar":[]})", bozuk},
        {R"({"surum":1,"koruma":"test","kayitlar":{}} x)", bozuk},
        {R"({"surum":1,"koruma":"test","kayitlar":{"m":{"kayit":"t"}}})", bozuk},
        {R"({"surum":1,"koruma":"test","kayitlar":{"m":{"blob":"","kayit":"t","son_kullanim":5}}})", bozuk},
        {R"({"surum":1,"koruma":"test","kayitlar":{"m":"x"}})", bozuk},
        {"[]", bozuk},
        {"", bozuk},
        {"{\"surum\":1,\"koruma\":\"\xff\",\"kayitlar\":{}}", "kimlik deposu okunamadı: dosya geçerli UTF-8 değil"},
    };
    // One store object serves all rows while the file is replaced underneath it, so the results
    // hold only if each call reads the disk again.
    auto d = depo();
    for (const auto& durum : durumlar) {
        dosya_yaz(dosya, durum.metin);
        auto okunan = d.dosyayi_oku();
        if (durum.beklenen.empty()) {
            EXPECT_TRUE(okunan.tamam()) << durum.metin;
            // The row that loads skips the write checks below, because a save would succeed there
            // and change the file.
            continue;
        }
        ASSERT_FALSE(okunan.tamam()) << durum.metin;
        EXPECT_EQ(okunan.hata().metin(), durum.beklenen) << durum.metin;
        // A save reads the existing file first and has to fail with the same error. If it started
        // from an empty store instead, one damaged byte would cost all the other records.
        auto yazim = d.kaydet("mikro", {{"k", "v"}});
        ASSERT_FALSE(yazim.tamam());
        EXPECT_EQ(yazim.hata().metin(), durum.beklenen);
        EXPECT_EQ(dosya_oku(dosya), durum.metin) << "a refused file is left as it was";
    }
}

// The file itself is well formed here and only the blob varies. Text that is not strict base64
// gives "kayıt bozuk"; bytes that decode but are not a flat object of strings give "kayıt
// çözülemedi"; a protector that cannot undo its own step reports its own kind of error.
TEST_F(KimlikDeposuTest, KayitCozme) {
    struct Durum {
        std::string blob;
        std::shared_ptr<const Koruyucu> koruyucu;
        Okuma beklenen;
    };
    auto zayif = std::make_shared<ZayifDosyaKoruyucu>();
    const auto okunamadi = [](std::string a) {
        return tolva::hata(EntegrasyonHatasi{EntegrasyonHatasiTuru::depo_okunamadi, std::move(a)});
    };
    const Durum durumlar[] = {
        {"eyJhIjoiYiJ9", zayif, Okuma(AlanHaritasi{{"a", "b"}})},
        {"!!", zayif, okunamadi("kayıt bozuk")},
        {"eyJhIjoiYiJ9=", zayif, okunamadi("kayıt bozuk")},  // padding where none belongs
        {"WzFd", zayif, okunamadi("kayıt çözülemedi")},                  // [1]
        {"eyJhIjoxfQ==", zayif, okunamadi("kayıt çözülemedi")},          // {"a":1}
        {"eyJhIjoiYiJ9IHg=", zayif, okunamadi("kayıt çözülemedi")},      // {"a":"b"} x
        {"eyJhIjoiYiJ9", std::make_shared<TestKoruyucu>(),
         tolva::hata(EntegrasyonHatasi{EntegrasyonHatasiTuru::korunamadi, "test koruyucusu çözemedi"})},
    };
    for (const auto& durum : durumlar) {
        // The koruma value "x" names neither protector, yet the first row reads well, so reading
        // depends on the protector in hand and not on the name in the file.
        dosya_yaz(dosya, R"({"surum":1,"koruma":"x","kayitlar":{"mikro":{"blob":")" + durum.blob +
                             R"(","kayit":"t"}}})");
        EXPECT_EQ(depo(durum.koruyucu).oku("mikro"), durum.beklenen) << durum.blob;
    }
}

// A save that died between writing the temporary file and the rename leaves the old store
// readable, and the next save clears the leftover.
TEST_F(KimlikDeposuTest, YarimKalanKayit) {
    auto d = depo();
    ASSERT_TRUE(d.kaydet("mikro", {{"k", "1"}}).tamam());
    const std::string onceki = dosya_oku(dosya);
    // The temporary file lies in the same folder as the store, as a rename replaces its target in
    // one step only within one file system.
    const fs::path gecici = dosya.parent_path() / "kimlik.json.tmp";
    dosya_yaz(gecici, R"({"surum": 1, "koruma": "te)");

    EXPECT_EQ(dosya_oku(dosya), onceki);
    EXPECT_EQ(d.oku("mikro"), Okuma(AlanHaritasi{{"k", "1"}}));
    // A save has to cope with the leftover name. If an existing temporary file made it fail, one
    // interrupted save would block all later ones.
    ASSERT_TRUE(d.kaydet("logo", {{"k", "2"}}).tamam());
    EXPECT_FALSE(fs::exists(gecici));
    EXPECT_EQ(d.oku("mikro"), Okuma(AlanHaritasi{{"k", "1"}}));
    EXPECT_EQ(d.oku("logo"), Okuma(AlanHaritasi{{"k", "2"}}));
}

TEST_F(KimlikDeposuTest, YazimHatalari) {
    ASSERT_TRUE(depo().kaydet("mikro", {{"k", "1"}}).tamam());
    const std::string onceki = dosya_oku(dosya);

    // Protection fails before anything is touched.
    auto bozuk = depo(std::make_shared<TestKoruyucu>(true)).kaydet("mikro", {{"k", "2"}});
    ASSERT_FALSE(bozuk.tamam());
    EXPECT_EQ(bozuk.hata().metin(), "kimlik bilgisi korunamadı: test koruyucusu bozuk");
    EXPECT_EQ(dosya_oku(dosya), onceki);

    // Prepares two bad targets: a plain file where the parent folder should be, and a folder where
    // the store file should be.
    const fs::path dosya_olan_klasor = k.yol() / "duz-dosya";
    dosya_yaz(dosya_olan_klasor, "x");
    const fs::path klasor_olan_dosya = k.yol() / "klasor" / "kimlik.json";
    fs::create_directories(klasor_olan_dosya);
    struct Durum {
        fs::path yol;
        std::string beklenen;
    };
    // A bare file name has no parent folder and is refused with the store's own words. The other
    // two rows carry the system's error text after the same prefix.
    const Durum durumlar[] = {
        {"kimlik.json", "kimlik deposu yazılamadı: klasör yok"},
        {dosya_olan_klasor / "kimlik.json", "kimlik deposu yazılamadı: Not a directory"},
        {klasor_olan_dosya, "kimlik deposu yazılamadı: Is a directory"},
    };
    for (const auto& d : durumlar) {
        auto s = KimlikDeposu(d.yol, std::make_shared<TestKoruyucu>()).kaydet("mikro", {{"k", "v"}});
        ASSERT_FALSE(s.tamam()) << d.yol;
        EXPECT_EQ(s.hata().metin(), d.beklenen) << d.yol;
    }
    // A save that could not replace its target must not leave its temporary file behind.
    EXPECT_FALSE(fs::exists(klasor_olan_dosya.parent_path() / "kimlik.json.tmp"));
}

// Read-modify-write sequences from many threads lose no record.
TEST_F(KimlikDeposuTest, EszamanliYazimlar) {
    auto d = depo();
    std::vector<std::thread> isler;
    // Each thread saves its own record five times and notes a use of its neighbour's; thread 7
    // wraps round to k0. Both calls rewrite the whole file, so without a lock around read and
    // write, one thread would put back an old copy of another's record.
    for (int i = 0; i < 8; ++i)
        isler.emplace_back([&d, i] {
            for (int j = 0; j < 5; ++j) {
                EXPECT_TRUE(d.kaydet("k" + std::to_string(i), {{"j", std::to_string(j)}}).tamam());
                // The neighbour's record may not have been saved yet; that counts as success too,
                // so the order in which the threads run does not matter.
                EXPECT_TRUE(d.son_kullanimi_yaz("k" + std::to_string((i + 1) % 8)).tamam());
            }
        });
    for (auto& t : isler) t.join();
    auto son = d.dosyayi_oku();
    ASSERT_TRUE(son.tamam());
    EXPECT_EQ(son->kayitlar.size(), 8u);
    // j runs from 0 to 4, so "4" is the last value each thread saved. A smaller one would mean
    // that a neighbour's rewrite brought back an older state.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(d.oku("k" + std::to_string(i)), Okuma(AlanHaritasi{{"j", "4"}}));
}

TEST_F(KimlikDeposuTest, VarsayilanDepo) {
    auto d = KimlikDeposu::varsayilan(k.yol());
    EXPECT_EQ(d->dosya(), k.yol() / "kimlik" / "kimlik.json");
    // The default chosen on the platform of this test is the protector that relies on file
    // permissions alone.
    EXPECT_EQ(d->koruyucu().tur(), KorumaTuru::zayif_dosya_0600);
}

// ---- the PowerShell runner against stand-in executables ------------------------------------

TEST_F(KimlikDeposuTest, DpapiIleGidisDonus) {
    // Unsets the variable, so that the built-in entropy is the one expected in the script text
    // below.
    OrtamDegiskeni entropi("TOLVA_KIMLIK_ENTROPI", std::nullopt);
    auto koruyucu = std::make_shared<DpapiKoruyucu>(PowershellAyari{sahte_program(k.yol(), kSahteDpapi), 10s});
    auto d = depo(koruyucu);
    const AlanHaritasi alanlar{{"kullanici", "ali"}, {"parola", "p@ss 'x'"}};
    ASSERT_TRUE(d.kaydet("logo", alanlar).tamam());

    // Has to be read before d.oku below, because the Unprotect call writes argv.txt again. The
    // script stores one argument per line, so the comparison also requires the generated script to
    // be a single line.
    std::ifstream argv(k.yol() / "argv.txt");
    std::vector<std::string> satirlar;
    for (std::string s; std::getline(argv, s);) satirlar.push_back(s);
    const std::vector<std::string> beklenen{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
                                            dpapi_betigi("morel-suzgec-dora-v3", DpapiIslemi::koru)};
    EXPECT_EQ(satirlar, beklenen);

    auto depo_dosyasi = d.dosyayi_oku();
    ASSERT_TRUE(depo_dosyasi.tamam());
    EXPECT_EQ(depo_dosyasi->koruma, "dpapi-kullanici");
    EXPECT_EQ(tolva::base64::coz(depo_dosyasi->kayitlar.at("logo").blob),
              std::optional<std::string>(R"(x{"kullanici":"ali","parola":"p@ss 'x'"})"));
    EXPECT_EQ(d.oku("logo"), Okuma(alanlar));
}

TEST_F(KimlikDeposuTest, DpapiHatalari) {
    OrtamDegiskeni entropi("TOLVA_KIMLIK_ENTROPI", std::nullopt);
    struct Durum {
        const char* govde;  // nullptr: no executable at all
        std::string beklenen;
    };
    // The first row prints rubbish and exits with 1, and the exit code is what gets reported. Most
    // scripts drain their input first, so that they do not end while the data is still being
    // written to them. "exec" puts sleep in the shell's place, so that ending the child ends the
    // sleep as well. The endless output has to hit the size limit before the timeout.
    const Durum durumlar[] = {
        {"cat >/dev/null; echo ne olursa; exit 1", "powershell hata koduyla bitti"},
        {"cat >/dev/null; printf 'bu base64 değil'", "dpapi çıktısı çözülemedi"},
        {"cat >/dev/null", "dpapi çıktısı çözülemedi"},
        {"cat >/dev/null; printf '\\377\\376'", "dpapi çıktısı çözülemedi"},
        {"cat >/dev/null; exec sleep 60", "powershell zaman aşımı"},
        {"cat /dev/zero", "powershell çıktısı sınırı aştı"},
        {nullptr, "powershell başlatılamadı: No such file or directory"},
    };
    for (const auto& d : durumlar) {
        std::string program = d.govde ? sahte_program(k.yol(), d.govde).string() : (k.yol() / "yok").string();
        // The 300ms limit keeps the row that sleeps for 60 seconds short, but still has to leave
        // the other scripts time to finish.
        auto s = dpapi_calistir(DpapiIslemi::koru, "veri", PowershellAyari{program, 300ms});
        ASSERT_FALSE(s.tamam()) << d.beklenen;
        EXPECT_EQ(s.hata(), (EntegrasyonHatasi{EntegrasyonHatasiTuru::korunamadi, d.beklenen}));
    }
}

// The value becomes part of the PowerShell script text, so it is limited to printable ASCII
// without a single quote. An unset variable means the built-in value, whereas an empty one is an
// error and does not fall back to it.
TEST(KimlikEntropisi, OrtamDegeri) {
    struct Durum {
        std::optional<std::string> deger;
        std::optional<std::string> beklenen;  // none: refused
    };
    const Durum durumlar[] = {
        {std::nullopt, "morel-suzgec-dora-v3"},
        {"baska entropi-1", "baska entropi-1"},
        {"", std::nullopt},
        {"a'b", std::nullopt},
        {"şifre", std::nullopt},
        {"a\tb", std::nullopt},
        {"a\x7f", std::nullopt},
    };
    for (const auto& d : durumlar) {
        OrtamDegiskeni o("TOLVA_KIMLIK_ENTROPI", d.deger);
        auto e = kimlik_entropisi();
        if (d.beklenen) {
            EXPECT_EQ(e, (KimlikSonucu<std::string>(*d.beklenen))) << d.deger.value_or("<yok>");
        } else {
            ASSERT_FALSE(e.tamam()) << *d.deger;
            EXPECT_EQ(e.hata().metin(), "kimlik bilgisi korunamadı: TOLVA_KIMLIK_ENTROPI geçersiz");
            // Refused before any child is started.
            auto s = dpapi_calistir(DpapiIslemi::coz, "x", PowershellAyari{"/yok/powershell", 1s});
            EXPECT_EQ(s.hata().metin(), e.hata().metin());
        }
    }
}

// An empty SystemRoot is treated like an unset one; otherwise the path would begin at "\System32"
// with no drive. The path is put together as plain text with backslashes, so the result is the
// same on any platform.
TEST(PowershellYolu, SystemRoot) {
    const std::string ek = "\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
    const std::pair<std::optional<std::string>, std::string> durumlar[] = {
        {std::nullopt, "C:\\Windows" + ek},
        {"", "C:\\Windows" + ek},
        {"D:\\WINNT", "D:\\WINNT" + ek},
    };
    for (const auto& [deger, beklenen] : durumlar) {
        OrtamDegiskeni o("SystemRoot", deger);
        EXPECT_EQ(powershell_yolu(), beklenen);
    }
}

// ---- the maker's access token --------------------------------------------------------------

TEST(MerkezAnahtari, KodlaCoz) {
    TestKoruyucu koruyucu;
    auto kodlu = merkez_anahtari_kodla(koruyucu, "jeton-123");
    ASSERT_TRUE(kodlu.tamam());
    EXPECT_TRUE(kodlu->starts_with("korumali:"));
    EXPECT_EQ(kodlu->find("jeton-123"), std::string::npos);
    EXPECT_EQ(merkez_anahtari_coz(koruyucu, *kodlu), std::optional<std::string>("jeton-123"));

    // Each of these gives no token instead of an error, so a caller cannot tell an unusable
    // setting from an absent one. Encoding an empty token succeeds, but it reads back as none.
    const std::string hicbiri[] = {
        "jeton-123",                                          // stored before protection
        "korumali:!!",                                        // not base64
        "korumali:" + tolva::base64::kodla("jeton"),          // not the protector's bytes
        *merkez_anahtari_kodla(koruyucu, ""),                 // an empty token
    };
    for (const auto& s : hicbiri) EXPECT_EQ(merkez_anahtari_coz(koruyucu, s), std::nullopt) << s;
    // A protector that fails while decoding gives no token either, even for a value that was
    // encoded correctly.
    EXPECT_EQ(merkez_anahtari_coz(TestKoruyucu(true), *kodlu), std::nullopt);
}

TEST(MerkezAnahtari, OrtamdanIceAlma) {
    GeciciKlasor k;
    auto b = tolva::db::ac(k.yol() / "ajan.db");
    ASSERT_TRUE(b.tamam()) << b.hata();
    TestKoruyucu koruyucu;
    // Returns what a reader of the setting would get: nothing both when the setting is absent and
    // when its value yields no token.
    auto saklanan = [&] {
        auto s = tolva::db::ayar_oku(*b, kMerkezAnahtariAyari);
        return s ? merkez_anahtari_coz(koruyucu, *s) : std::nullopt;
    };
    // yazar is the expected return value, true when the call changed the stored setting; sonra is
    // the token that can be read afterwards.
    struct Adim {
        std::optional<std::string> ortam;
        bool yazar;
        std::optional<std::string> sonra;
    };
    // The rows run in order on one database, and each starts from what the row before left. An
    // unset variable leaves the stored token alone, the same token is not written twice, and a
    // different one replaces it. An empty variable clears the token once, and repeating it writes
    // nothing.
    const Adim adimlar[] = {
        {std::nullopt, false, std::nullopt},
        {"tok1", true, "tok1"},
        {"tok1", false, "tok1"},
        {std::nullopt, false, "tok1"},
        {"tok2", true, "tok2"},
        {"", true, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const auto& a : adimlar) {
        OrtamDegiskeni o(kMerkezAnahtariOrtami, a.ortam);
        EXPECT_EQ(merkez_anahtari_ice_al(*b, koruyucu), (tolva::Sonuc<bool, std::string>(a.yazar)))
            << a.ortam.value_or("<yok>");
        EXPECT_EQ(saklanan(), a.sonra) << a.ortam.value_or("<yok>");
    }
    // After the empty variable the setting is still there: clearing stores a protected empty token
    // and does not delete the entry.
    auto ham = tolva::db::ayar_oku(*b, kMerkezAnahtariAyari);
    ASSERT_TRUE(ham.has_value());
    EXPECT_TRUE(ham->starts_with("korumali:"));
}

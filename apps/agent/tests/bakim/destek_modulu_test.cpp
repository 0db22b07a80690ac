// The support snapshot, its checks, the temporary-folder clean-up and the package vetting.
#include "bakim/destek.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ortak/gecici_ajan.hpp"
#include "ortak/yardimci.hpp"
#include "tolva/ortak/zaman.hpp"

namespace fs = std::filesystem;
using namespace tolva;
using destek::BulguSiddeti;
using destek::DestekDurumu;

namespace {

// A snapshot that raises nothing.
DestekDurumu sakin() {
    // Fields not set here keep their defaults, and those must raise nothing either: with no
    // documents counted, the missing backup is no finding, while the row "yedek yok, belge var"
    // shows that one document is enough to make it one.
    DestekDurumu d;
    d.db_denetim = "ok";
    d.ocr_motoru = destek::OcrMotoru::tesseract;
    // Zero would mean that update checks are off and would raise GUNCELLEME_KAPALI. 21600 is also
    // what the snapshot reports when the environment gives no usable value.
    d.guncelleme_kontrol_sn = 21600;
    // These four lines silence the hints about an agent that is not set up yet; the row "bos ajan"
    // takes them back again.
    d.klasor_secili = true;
    d.hesap_sayisi = 10;
    d.kutuphane_sayisi = 10;
    d.zirve_ayarli = true;
    return d;
}

// Joins code and severity, as in "DISK_AZ:uyari", and keeps the order, so one vector comparison
// catches a wrong severity, a surplus finding and a wrong order at once.
std::vector<std::string> kodlar(const std::vector<destek::Bulgu>& b) {
    std::vector<std::string> k;
    for (const auto& x : b) k.push_back(x.kod + ":" + std::string(destek::metin(x.siddet)));
    return k;
}

// Each row changes a fresh calm snapshot and names the complete list of findings expected, mostly
// with one value exactly on a limit and a second one just past it.
TEST(Bulgular, EsiklerTablosu) {
    EXPECT_TRUE(destek::bulgulari_topla(sakin()).empty());
    struct Durum {
        const char* ad;
        // A plain function pointer: the lambdas in the table convert to it only as long as they
        // capture nothing.
        void (*degistir)(DestekDurumu&);
        std::vector<std::string> beklenen;
        // An empty title means that the title is not compared for this row; otherwise it is the
        // title of the first finding.
        std::string baslik = "";
    };
    // Free disk space warns below 2 GiB and turns critical below 500 MiB (524,288,000 bytes).
    // Sizes in titles are rounded down: 2,147,483,647 bytes are 2047 MB, and one byte over 256 MiB
    // still reads 256 MB. Temporary folders count as too many from 101, or as too large above 256
    // MiB. Documents waiting for control turn from a hint into a warning at 25, and a backup is
    // old from the fourth day.
    const Durum durumlar[] = {
        {"2 GiB", [](DestekDurumu& d) { d.disk_bos_bayt = 2'147'483'648; }, {}},
        {"2 GiB - 1", [](DestekDurumu& d) { d.disk_bos_bayt = 2'147'483'647; }, {"DISK_AZ:uyari"},
         "Diskte yalnızca 2047 MB boş yer var"},
        {"500 MiB", [](DestekDurumu& d) { d.disk_bos_bayt = 524'288'000; }, {"DISK_AZ:uyari"}},
        {"500 MiB - 1", [](DestekDurumu& d) { d.disk_bos_bayt = 524'287'999; }, {"DISK_AZ:kritik"}},
        {"kontrol 24", [](DestekDurumu& d) { d.belge_kontrol = 24; d.belge_toplam = 24; d.yedek_gun = 0; },
         {"KONTROL_BELGE:bilgi"}, "24 belge kontrol bekliyor"},
        {"kontrol 25", [](DestekDurumu& d) { d.belge_kontrol = 25; d.belge_toplam = 25; d.yedek_gun = 0; },
         {"KONTROL_BELGE:uyari"}},
        {"yarim, okunuyor", [](DestekDurumu& d) { d.belge_yarim = 2; d.isleniyor = 1; d.belge_toplam = 2; d.yedek_gun = 1; }, {}},
        {"yarim", [](DestekDurumu& d) { d.belge_yarim = 2; d.belge_toplam = 2; d.yedek_gun = 1; },
         {"YARIM_OKUMA:uyari"}, "2 belgenin okuması yarım kalmış"},
        {"yedek 3 gun", [](DestekDurumu& d) { d.yedek_gun = 3; d.belge_toplam = 1; }, {}},
        {"yedek 4 gun", [](DestekDurumu& d) { d.yedek_gun = 4; }, {"YEDEK_ESKI:uyari"}, "Son yedek 4 gün önce alınmış"},
        {"yedek yok, belge var", [](DestekDurumu& d) { d.belge_toplam = 1; }, {"YEDEK_ESKI:uyari"}, "Henüz yedek alınmamış"},
        {"gecici 256 MiB", [](DestekDurumu& d) { d.gecici_bayt = 268'435'456; d.gecici_adet = 100; }, {}},
        {"gecici +1 bayt", [](DestekDurumu& d) { d.gecici_bayt = 268'435'457; }, {"GECICI_KLASOR:bilgi"},
         "Geçici okuma klasörleri 256 MB yer tutuyor"},
        {"gecici 101", [](DestekDurumu& d) { d.gecici_adet = 101; }, {"GECICI_KLASOR:bilgi"}},
        {"guncelleme 0", [](DestekDurumu& d) { d.guncelleme_kontrol_sn = 0; }, {"GUNCELLEME_KAPALI:uyari"}},
        {"guncelleme hazir", [](DestekDurumu& d) { d.guncelleme_hazir = "tolva-ajan-0.5.0"; }, {"GUNCELLEME_HAZIR:bilgi"},
         "Yeni sürüm indirildi: tolva-ajan-0.5.0"},
        {"koruma", [](DestekDurumu& d) { d.koruma_host = 1; d.koruma_site = 2; }, {"KORUMA_ADRES:uyari"},
         "Tarayıcıdan gelen 3 istek adres kuralı nedeniyle reddedildi"},
        {"jeton", [](DestekDurumu& d) { d.koruma_jeton = 5; }, {"KORUMA_JETON:bilgi"}},
        {"ocr yok", [](DestekDurumu& d) { d.ocr_motoru = destek::OcrMotoru::yok; }, {"OCR_MOTORU_YOK:kritik"}},
        {"db", [](DestekDurumu& d) { d.db_denetim = "açılamadı: x"; }, {"DB_BUTUNLUK:kritik"}},
        {"zirve", [](DestekDurumu& d) { d.zirve_ayarli = false; d.belge_toplam = 1; d.yedek_gun = 0; }, {"ZIRVE_AYAR_YOK:bilgi"}},
        {"bos ajan", [](DestekDurumu& d) {
             // No ZIRVE_AYAR_YOK is expected although the setting is off: this snapshot has no
             // documents, while the "zirve" row, which raises it, has one. The row after this one
             // fixes the order: critical first, then warnings, then hints.
             d.klasor_secili = false; d.hesap_sayisi = 0; d.kutuphane_sayisi = 0; d.zirve_ayarli = false; },
         {"HESAP_PLANI_YOK:bilgi", "KLASOR_YOK:bilgi", "KUTUPHANE_BOS:bilgi"}},
        {"sira", [](DestekDurumu& d) { d.gecici_adet = 101; d.db_denetim = "x"; d.yedek_gun = 9; d.ocr_motoru = destek::OcrMotoru::yok; },
         {"DB_BUTUNLUK:kritik", "OCR_MOTORU_YOK:kritik", "YEDEK_ESKI:uyari", "GECICI_KLASOR:bilgi"}},
    };
    for (const auto& d : durumlar) {
        // A new copy for each row, so that a change made by one row cannot leak into the next.
        auto s = sakin();
        d.degistir(s);
        const auto b = destek::bulgulari_topla(s);
        EXPECT_EQ(kodlar(b), d.beklenen) << d.ad;
        // The comparison above does not stop the test when it fails, so the emptiness check is
        // needed before the first element is read.
        if (!d.baslik.empty() && !b.empty()) EXPECT_EQ(b[0].baslik, d.baslik) << d.ad;
        for (const auto& x : b) {
            // The flag and the fix must agree for each finding: a finding marked as fixable
            // without naming a fix, or the reverse, fails here.
            EXPECT_EQ(x.otomatik_duzeltilebilir, x.duzeltme.has_value());
            EXPECT_GE(x.cozum_adimlari.size(), 2u);
            EXPECT_LE(x.cozum_adimlari.size(), 5u);
        }
    }
    // The lambda is called on the spot to build a snapshot with a backup four days old, the first
    // age that raises a finding; index 0 relies on that.
    const auto j = destek::bulgu_json(destek::bulgulari_topla([] { auto s = sakin(); s.yedek_gun = 4; return s; }())[0]);
    // The whole text is compared, so renaming, adding or dropping a field breaks this check. The
    // keys stand in alphabetical order.
    EXPECT_EQ(j.dump(),
              R"({"baslik":"Son yedek 4 gün önce alınmış","cozum_adimlari":["Otomatik düzelt şimdi bir yedek alır.",)"
              R"("Ajan günde bir yedek alır; bilgisayar gece kapalıysa yedek atlanır."],"duzeltme":"yedek_al",)"
              R"("kod":"YEDEK_ESKI","otomatik_duzeltilebilir":true,"siddet":"uyari"})");
}

// ---- Temporary folders -----------------------------------------------------------------------

class GeciciKlasorler : public ::testing::Test {
protected:
    // Makes a folder holding one file of 1000 bytes, the unit in which the size checks below
    // count.
    fs::path klasor(const std::string& ad, bool eski = true) {
        const auto p = kok.yol() / ad;
        fs::create_directories(p);
        std::ofstream(p / "sayfa.png") << std::string(1000, 'x');
        // Ageing has to come last: creating a file in a folder renews the folder's modification
        // time and would make it look young again.
        if (eski) yaslandir(p);
        return p;
    }
    static void yaslandir(const fs::path& p) {
        // Two hours lie well past the limit of one hour below which a folder is left alone as
        // possibly still in use.
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(2));
    }
    // Returned as a set because a directory is read in no fixed order. Only the last part of each
    // path is kept, so the expectations need no temporary root.
    std::set<std::string> listelenen() {
        std::set<std::string> s;
        for (const auto& p : destek::gecici_klasorleri_listele(kok.yol(), zaman::saat().simdi()))
            s.insert(p.filename().string());
        return s;
    }
    test::GeciciKlasor kok;
};

TEST_F(GeciciKlasorler, ListeVeTemizlik) {
    klasor("tolva-ocr-12-34-56");
    // The part between the prefix and the three numbers may be empty, which gives the double
    // hyphen.
    klasor("tolva--1-2-3");
    // That part may also contain hyphens itself; what counts is that the name ends in three groups
    // of digits.
    klasor("tolva-ocr-bolge-1-22-333");
    klasor("tolva-ocr-12-34-57", false);  // younger than an hour
    // The next three names each miss the pattern in one point: capital letters in the middle part,
    // no middle part at all, and a last group that is not purely digits. They are aged, so their
    // age cannot be what saves them.
    klasor("tolva-OCR-12-34-56");
    klasor("tolva-12-34-56");
    klasor("tolva-ocr-12-34-5x");
    // A regular file with a fitting name. It is aged as well, so nothing but its not being a
    // folder keeps it off the list.
    std::ofstream(kok.yol() / "tolva-ocr-1-2-4") << "dosya";
    yaslandir(kok.yol() / "tolva-ocr-1-2-4");
    // A link of the pattern pointing at a folder outside: neither listed nor followed.
    test::GeciciKlasor disari;
    std::ofstream(disari.yol() / "degerli.txt") << "kalmali";
    fs::create_directory_symlink(disari.yol(), kok.yol() / "tolva-ocr-9-9-9");
    // Another user's folder.
    const auto baska = klasor("tolva-ocr-7-7-7");
    // Giving a folder to another user needs root rights or the matching capability; without them
    // the test stops here. The call leaves the modification time alone, so the folder is still old
    // and is spared for its owner only.
    ASSERT_EQ(::chown(baska.c_str(), 65534, 65534), 0);
    // Inside a folder to delete: a link to the outside folder.
    const auto icinde = klasor("tolva-ocr-5-5-5");
    fs::create_directory_symlink(disari.yol(), icinde / "baglanti");
    fs::create_directories(icinde / "a" / "b");
    std::ofstream(icinde / "a" / "b" / "c.txt") << "12345";
    // Ageing again is necessary, since the link and the subfolder added above have renewed the
    // folder's time.
    yaslandir(icinde);

    EXPECT_EQ(listelenen(), (std::set<std::string>{"tolva-ocr-12-34-56", "tolva--1-2-3", "tolva-ocr-bolge-1-22-333",
                                                   "tolva-ocr-5-5-5"}));
    // A link counts with its own size (the length of its target), not the target's.
    const std::uint64_t baglanti = disari.yol().string().size();
    // 1000 bytes of sayfa.png, 5 bytes of the file two levels down and the link itself; the
    // folders add nothing to the sum.
    EXPECT_EQ(destek::klasor_boyutu(icinde, 0), 1000 + 5 + baglanti);

    const auto t = destek::gecici_temizle(kok.yol());
    EXPECT_EQ(t.adet, 4u);
    // Four folders with 1000 bytes each, plus the 5 bytes and the link in the last one: the bytes
    // reported must equal what the size function measured before deletion.
    EXPECT_EQ(t.bayt, 4000 + 5 + baglanti);
    // The names left out of the list must survive the clean-up. The status is taken without
    // following links, so for the 9-9-9 entry the link itself is checked and not its target.
    for (const char* kalan : {"tolva-ocr-12-34-57", "tolva-OCR-12-34-56", "tolva-12-34-56", "tolva-ocr-12-34-5x",
                              "tolva-ocr-1-2-4", "tolva-ocr-9-9-9", "tolva-ocr-7-7-7"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(kok.yol() / kalan))) << kalan;
    EXPECT_FALSE(fs::exists(fs::symlink_status(icinde)));
    // The deleted folder held a link to this one: removal has to drop the link without descending
    // through it.
    EXPECT_TRUE(fs::exists(disari.yol() / "degerli.txt"));
    EXPECT_TRUE(listelenen().empty());
    EXPECT_EQ(destek::gecici_temizle(kok.yol()).adet, 0u);
}

TEST_F(GeciciKlasorler, BoyutDerinligi) {
    // Four levels below the folder are counted, the fifth is not.
    fs::path p = kok.yol() / "k";
    // Builds k, k/alt, k/alt/alt and so on, six folders in a chain with a one-byte file in each,
    // so the size in bytes equals the number of levels visited.
    for (int i = 0; i < 6; ++i) {
        fs::create_directories(p);
        std::ofstream(p / "f") << "x";
        p /= "alt";
    }
    // The start folder and four levels below it give 5; the sixth file is too deep to be counted.
    EXPECT_EQ(destek::klasor_boyutu(kok.yol() / "k", 0), 5u);
    // The second argument is the depth already reached, so starting at 5 is past the limit and
    // counts nothing.
    EXPECT_EQ(destek::klasor_boyutu(kok.yol() / "k", 5), 0u);
    // A path that does not exist gives zero instead of an error.
    EXPECT_EQ(destek::klasor_boyutu(kok.yol() / "yok", 0), 0u);
}

// ---- The snapshot on a prepared agent folder -------------------------------------------------

TEST(Goruntu, HazirlanmisKlasor) {
    test::GeciciAjan ajan;
    test::GeciciKlasor tmp;
    // Points the temporary directory at a private folder; leftovers on the machine would otherwise
    // upset the exact count of 101 below.
    test::OrtamDegiskeni t("TMPDIR", tmp.yol().string());
    test::OrtamDegiskeni g("TOLVA_GUNCELLEME_SN", nullptr);
    for (int i = 0; i < 25; ++i)
        ajan.sql(fmt::format("insert into belge (id, dosya, dosya_adi, tur, durum, ozet_hash, olusturma) values "
                             "('b{0}', '/x/{0}.pdf', '{0}.pdf', 'PDF', 'Kontrol gerekli', 'h{0}', 'z')", i));
    // 101 is the first number of folders over the limit. They are empty, so the finding can come
    // from the count alone and not from the size.
    for (int i = 0; i < 101; ++i) {
        const auto p = tmp.yol() / fmt::format("tolva-ocr-1-{}-0", i);
        fs::create_directory(p);
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(3));
    }
    auto d = destek::durum_goruntusu_al(ajan.durum);
    ASSERT_TRUE(d) << d.hata();
    EXPECT_EQ(d->belge_toplam, 25);
    EXPECT_EQ(d->belge_kontrol, 25);
    EXPECT_EQ(d->gecici_adet, 101u);
    EXPECT_EQ(d->db_denetim, "ok");
    // There is no backup folder yet. Together with the 25 documents, the missing age is what
    // raises YEDEK_ESKI below.
    EXPECT_EQ(d->yedek_gun, std::nullopt);
    EXPECT_EQ(d->platform, "linux");
    EXPECT_EQ(d->guncelleme_kontrol_sn, 21600u);
    EXPECT_TRUE(d->disk_bos_bayt.has_value());
    auto b = destek::bulgulari_topla(*d);
    std::vector<std::string> k;
    // Disk space and the text recognition engine depend on the machine running the test, so only
    // the findings caused by the prepared folder are compared, still in their order.
    for (const auto& x : b)
        if (x.kod == "KONTROL_BELGE" || x.kod == "YEDEK_ESKI" || x.kod == "GECICI_KLASOR") k.push_back(x.kod);
    EXPECT_EQ(k, (std::vector<std::string>{"KONTROL_BELGE", "YEDEK_ESKI", "GECICI_KLASOR"}));

    // The backup age from the newest backup's name; the update period as the environment has it.
    fs::create_directories(ajan.klasor / "yedek");
    // Cuts year, month and day out of the local date without the separators: 2024-03-05 becomes
    // 20240305 in the file name, and the age is then 0 days.
    const auto bugun = zaman::yerel_tarih(zaman::saat().simdi());
    std::ofstream(ajan.klasor / "yedek" / ("ajan-" + bugun.substr(0, 4) + bugun.substr(5, 2) + bugun.substr(8, 2) +
                                           "-000000.db")) << "x";
    // "0" is a valid value and turns checking off. A leading blank or letters make the value
    // unusable and the default 21600 applies, while a leading plus sign is accepted.
    for (const std::pair<const char*, std::uint64_t> p : {std::pair{"0", 0ull}, {" 0", 21600ull}, {"abc", 21600ull}, {"+60", 60ull}}) {
        test::OrtamDegiskeni o("TOLVA_GUNCELLEME_SN", p.first);
        auto s = destek::durum_goruntusu_al(ajan.durum);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->guncelleme_kontrol_sn, p.second) << p.first;
        EXPECT_EQ(s->yedek_gun, 0);
    }
    std::ofstream(ajan.klasor / "yedek" / "ajan-2099x.db") << "x";  // newest by name, no date
    // The newest backup is picked by name first and its date read afterwards; when that fails
    // there is no falling back to the older file with a proper date.
    EXPECT_EQ(destek::durum_goruntusu_al(ajan.durum)->yedek_gun, std::nullopt);
    // It has to go before the next step: "ajan-2099x.db" sorts after "ajan-20991231-000000.db" and
    // would remain the newest.
    fs::remove(ajan.klasor / "yedek" / "ajan-2099x.db");
    std::ofstream(ajan.klasor / "yedek" / "ajan-20991231-000000.db") << "x";  // in the future: 0
    EXPECT_EQ(destek::durum_goruntusu_al(ajan.durum)->yedek_gun, 0);
}

TEST(Goruntu, KilitBozuk) {
    test::GeciciAjan ajan;
    try {
        auto b = ajan.durum.db->kilitle();
        // Thrown while the guard is alive, so unwinding destroys it during an exception, which is
        // what marks the lock as poisoned.
        throw std::runtime_error("kilidi boz");
    } catch (const std::runtime_error&) {
    }
    // Makes sure that the failure below stems from the poisoned lock and not from something else
    // in the snapshot.
    ASSERT_TRUE(ajan.durum.db->zehirli());
    auto d = destek::durum_goruntusu_al(ajan.durum);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.hata(), "kilit");
}

// ---- The package -----------------------------------------------------------------------------

TEST(Paket, UzunSayi) {
    // Ten digits are the limit, and one blank or hyphen between digits does not interrupt the
    // count. Two separators do: "12 34  56 78 90" falls into 4 and 6 digits. A date standing free
    // is left out, or the two dates in a row would count 16; "12024-01-1512" is no date and counts
    // 11.
    const std::pair<const char*, bool> durumlar[] = {
        {"1234567890", true},
        {"123 456 7890", true},
        {"TR12 3456 7890 1234", true},
        {"0532-123-45-67", true},
        {"2024-01-15", false},
        {"2024-01-15 2025-02-16", false},
        {"12 34  56 78 90", false},
        {"123456789", false},
        {"tarih 20240115 ve 12", false},
        {"1-2-3-4-5-6-7-8-9-0", true},
        {"1--234567890", false},
        {"12024-01-1512", true},  // not a date: digits on both sides
        {"çğ2024-01-15ü", false},
    };
    for (const auto& [m, beklenen] : durumlar) EXPECT_EQ(destek::uzun_sayi_var_mi(m), beklenen) << m;
}

TEST(Paket, MetinTemizle) {
    // The expected text is the cleaned input when the row is valid and the error message when it
    // is not.
    struct Durum { std::string girdi; bool satir; std::string beklenen; bool gecerli; };
    // Blanks at both ends go before the length is checked. Tabs and other control characters are
    // dropped, and line breaks as well unless the flag allows several lines.
    const Durum durumlar[] = {
        {"ab", false, "konu 3-120 karakter olmalı", false},
        {"  abc  ", false, "abc", true},
        {"a\nb\tc", false, "abc", true},
        {"a\nb\u0085c", true, "a\nbc", true},
        {std::string(121, 'x'), false, "konu 3-120 karakter olmalı", false},
        {"çağrı", false, "çağrı", true},  // characters, not bytes
        {"no 1234567890", false,
         "konu içinde vergi numarası, kimlik numarası ya da IBAN gibi uzun bir sayı var; çıkarıp tekrar gönderin", false},
        {"2024-01-15 tarihli", false, "2024-01-15 tarihli", true},
    };
    for (const auto& d : durumlar) {
        auto r = destek::metin_temizle(d.girdi, 3, 120, "konu", d.satir);
        // A hard stop, because the next line reads either the value or the error and both depend
        // on this answer.
        ASSERT_EQ(r.tamam(), d.gecerli) << d.girdi;
        EXPECT_EQ(r ? *r : r.hata(), d.beklenen) << d.girdi;
    }
}

TEST(Paket, Denetim) {
    using nlohmann::json;
    json derin = 1;
    for (int i = 0; i < 9; ++i) derin = json::array({derin});  // the number at depth 9
    // Eight nested lists put the number at depth 8, the deepest level still accepted; one list
    // more is refused.
    json sinirda = 1;
    for (int i = 0; i < 8; ++i) sinirda = json::array({sinirda});
    struct Durum { json deger; std::optional<std::string> beklenen; };
    // An empty expectation means accepted. Forbidden names are matched without regard to ASCII
    // case, also in nested objects, and the message repeats the name as it was sent. Long numbers
    // are refused as integers, in text and in field names, with db_boyut_bayt as an exempt field.
    // Lists and texts may have 200 elements or characters.
    const Durum durumlar[] = {
        {{{"Dosya", 1}}, "yasak alan: Dosya"},
        {{{"a", {{"MERKEZ_ERISIM_ANAHTARI", "x"}}}}, "yasak alan: MERKEZ_ERISIM_ANAHTARI"},
        {{{"İBAN", 1}}, std::nullopt},  // Unicode lowercase of İ is not ASCII i
        {{{"Iban", 1}}, "yasak alan: Iban"},
        {{{"x", 1234567890}}, "pakette uzun sayı var"},
        {{{"db_boyut_bayt", 12345678901}}, std::nullopt},
        {{{"x", "TR12 3456 7890 1234"}}, "pakette uzun sayı var"},
        {{{"x", "0532 123 45 67"}}, "pakette uzun sayı var"},
        {{{"x", "2024-01-15"}}, std::nullopt},
        {{{"k1234567890", 1}}, "alan adında uzun sayı var"},
        {derin, "paket çok derin"},
        {sinirda, std::nullopt},
        {json::array_t(201, 1), "paket listesi çok uzun"},
        {json::array_t(200, 1), std::nullopt},
        {std::string(201, 'a'), "paket metni çok uzun"},
        {std::string(200, 'a'), std::nullopt},
        {{{"a", nullptr}, {"b", true}}, std::nullopt},
    };
    for (const auto& d : durumlar)
        EXPECT_EQ(destek::paket_denetle(d.deger, std::nullopt, 0), d.beklenen) << d.deger.dump().substr(0, 80);
    // Ties an entry to its position; inserting or removing a name before it in the list makes this
    // fail.
    EXPECT_EQ(destek::kYasakAlanlar[20], "merkez_erisim_anahtari");
}

TEST(Paket, Olustur) {
    auto d = sakin();
    // Ten digits, which would be refused as a long number under an ordinary field name; the last
    // check of this test relies on that.
    d.db_boyut_bayt = 1'500'000'000;
    d.disk_bos_bayt = 3 * 1'048'576 + 5;
    // One byte short of 2 MiB is reported as 1, since megabytes are rounded down here too.
    d.gecici_bayt = 2 * 1'048'576 - 1;
    d.guncelleme_hazir = "tolva-ajan-0.5.0";
    d.db_denetim = "*** in database main ***";
    // Seven log entries. "tarama" counts twice and "yedek-alindi" once; "Tarama", "onay2", "firma"
    // and the name of 25 letters are gathered under "diger", which gives 4.
    for (const char* tur : {"tarama", "tarama", "Tarama", "onay2", "firma", "yedek-alindi", "abcdefghijklmnopqrstuvwxy"})
        d.gunluk_kayitlari.push_back({"z", tur, "gizli metin"});
    const auto b = destek::bulgulari_topla(d);
    const auto p = destek::paket_olustur(d, b);
    EXPECT_EQ(p["gunluk_ozet"], nlohmann::json({{"diger", 4}, {"tarama", 2}, {"yedek-alindi", 1}}));
    // Any text other than "ok" becomes the single word "hata", so the wording of the database
    // report stays out of the package.
    EXPECT_EQ(p["db_butunluk"], "hata");
    EXPECT_EQ(p["disk_bos_mb"], 3);
    EXPECT_EQ(p["gecici"], nlohmann::json({{"adet", 0}, {"mb", 1}}));
    EXPECT_EQ(p["guncelleme"], nlohmann::json({{"hazir", true}, {"kontrol_sn", 21600}}));
    // Findings are cut down to code and severity; their titles could carry details such as the
    // name of the waiting update, which the check on "0.5.0" below looks for.
    EXPECT_EQ(p["bulgular"], nlohmann::json::parse(R"([{"kod":"DB_BUTUNLUK","siddet":"kritik"},{"kod":"DISK_AZ","siddet":"kritik"},{"kod":"GUNCELLEME_HAZIR","siddet":"bilgi"}])"));
    // Log entries leave the machine as counts by kind: their message text must not appear anywhere
    // in the package.
    EXPECT_EQ(p.dump().find("gizli"), std::string::npos);
    EXPECT_EQ(p.dump().find("0.5.0"), std::string::npos);
    EXPECT_EQ(destek::paket_denetle(p, std::nullopt, 0), std::nullopt);  // the big database size is exempt
}

}  // namespace

/*
 * Builds ZIP archives byte by byte in memory and holds the workbook reader to exact results on
 * them, then checks the CSV and cell helpers on literal inputs. A test lists `Girdi` entries in a
 * `Zip`, `yap` lays them out as an archive, and `hata_metni` reduces what `zip_ac` returns to one
 * comparable string. Damage comes from builder options or from patching a finished archive, so the
 * tests depend on the field order `yap` writes. The reader can go through the directory or scan
 * local headers, and the cases tell these paths apart by folder entries and message text.
 */
#include "tolva/belge/xlsx.hpp"

#include <optional>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

namespace xlsx = tolva::belge::xlsx;

std::string sikistir(const std::string& veri) {
    z_stream z{};
    // Window bits of -15 give a raw deflate stream, the form ZIP method 8 holds; a positive 15
    // would wrap it in a zlib header and trailer.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The bound is large enough for a single `Z_FINISH` call to complete the stream, so no output
    // loop is needed.
    std::string h(deflateBound(&z, veri.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(veri.data()));
    z.avail_in = static_cast<uInt>(veri.size());
    z.next_out = reinterpret_cast<Bytef*>(h.data());
    z.avail_out = static_cast<uInt>(h.size());
    deflate(&z, Z_FINISH);
    h.resize(z.total_out);
    deflateEnd(&z);
    return h;
}

struct Girdi {
    Girdi(std::string a, std::string i, std::uint16_t y = 0, std::optional<std::uint32_t> b = std::nullopt)
        : ad(std::move(a)), icerik(std::move(i)), yontem(y), beyan(b) {}
    std::string ad;
    std::string icerik;
    // 0 stores the bytes as they are and 8 deflates them; another number reaches the headers while
    // the data stays uncompressed.
    std::uint16_t yontem;
    std::optional<std::uint32_t> beyan;  // declared uncompressed size, else the real one
};

// Low byte first, as ZIP fields are: 4097 (0x1001) becomes 01 10.
void u16(std::string& s, unsigned v) { s += static_cast<char>(v & 0xFF), s += static_cast<char>((v >> 8) & 0xFF); }
void u32(std::string& s, std::uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); }

struct Zip {
    // Declared because the other constructor suppresses the implicit one, which
    // `GirdiSayisiSiniri` needs to start from an empty archive.
    Zip() = default;
    Zip(std::vector<Girdi> g, std::string y = "", bool a = false) : girdiler(std::move(g)), yorum(std::move(y)), ayni_ofset(a) {}
    std::vector<Girdi> girdiler;
    std::string yorum;
    // Makes every directory record point at the first local header, for the repeated offset case.
    bool ayni_ofset = false;

    std::string yap() const {
        std::string s, cd;
        std::uint32_t ilk_ofset = 0;
        for (std::size_t i = 0; i < girdiler.size(); ++i) {
            const Girdi& g = girdiler[i];
            // Compressed before the header is written, since the header in front of the data
            // carries the compressed length.
            const std::string veri = g.yontem == 8 ? sikistir(g.icerik) : g.icerik;
            const std::uint32_t ofset = static_cast<std::uint32_t>(s.size());
            if (i == 0) ilk_ofset = ofset;
            s += "PK\x03\x04";
            u16(s, 20), u16(s, 0), u16(s, g.yontem), u16(s, 0), u16(s, 0);
            // The CRC is 0 here and in the directory, so the archives expected to open do so only
            // while the reader does not compare checksums.
            u32(s, 0), u32(s, static_cast<std::uint32_t>(veri.size())), u32(s, static_cast<std::uint32_t>(g.icerik.size()));
            u16(s, static_cast<unsigned>(g.ad.size())), u16(s, 0);
            s += g.ad + veri;
            cd += "PK\x01\x02";
            u16(cd, 20), u16(cd, 20), u16(cd, 0), u16(cd, g.yontem), u16(cd, 0), u16(cd, 0);
            u32(cd, 0), u32(cd, static_cast<std::uint32_t>(veri.size()));
            // A false size goes into the directory alone; the local header keeps the real one.
            u32(cd, g.beyan.value_or(static_cast<std::uint32_t>(g.icerik.size())));
            u16(cd, static_cast<unsigned>(g.ad.size())), u16(cd, 0), u16(cd, 0), u16(cd, 0), u16(cd, 0);
            u32(cd, 0), u32(cd, ayni_ofset ? ilk_ofset : ofset);
            cd += g.ad;
        }
        const std::uint32_t cd_ofset = static_cast<std::uint32_t>(s.size());
        s += cd;
        s += "PK\x05\x06";
        u16(s, 0), u16(s, 0), u16(s, static_cast<unsigned>(girdiler.size())), u16(s, static_cast<unsigned>(girdiler.size()));
        u32(s, static_cast<std::uint32_t>(cd.size())), u32(s, cd_ofset), u16(s, static_cast<unsigned>(yorum.size()));
        return s + yorum;
    }
};

constexpr std::size_t MiB = 1024 * 1024;

std::string hata_metni(const std::string& bayt) {
    auto r = xlsx::zip_ac(bayt);
    return r ? "TAMAM" : r.hata();
}

Zip ornek() {
    return Zip{{{"xl/workbook.xml", "<workbook/>", 0}, {"klasor/", "", 0}, {"xl/sheet1.xml", std::string(5000, 'x'), 8}},
               "bir yorum"};
}

TEST(Zip, DizindenVeTaramayla) {
    const std::string tam = ornek().yap();
    auto r = xlsx::zip_ac(tam);
    ASSERT_TRUE(r) << r.hata();
    EXPECT_EQ(r->size(), 2u);  // the folder is skipped on the directory path
    EXPECT_EQ(r->at("xl/workbook.xml"), "<workbook/>");
    EXPECT_EQ(r->at("xl/sheet1.xml"), std::string(5000, 'x'));

    // Trailing bytes the comment length does not cover, and an end record cut off: both fall
    // back to the local-header scan, which keeps folder entries.
    for (const std::string& bozuk : {tam + "fazla", tam.substr(0, tam.size() - 12)}) {
        // "fazla" leaves 14 bytes behind a record that announces a 9-byte comment. Cutting 12
        // bytes removes that comment and the last 3 of the record's 22 fixed bytes.
        auto t = xlsx::zip_ac(bozuk);
        ASSERT_TRUE(t) << t.hata();
        EXPECT_EQ(t->size(), 3u);
        EXPECT_EQ(t->at("xl/sheet1.xml"), std::string(5000, 'x'));
    }
}

TEST(Zip, Bozulmalar) {
    const std::string tam = ornek().yap();
    // 22 is the fixed size of the end record and 9 the length of "bir yorum"; changing the comment
    // in `ornek` means changing this number.
    const std::size_t son = tam.size() - 22 - 9;        // end record
    const std::size_t cd = tam.find("PK\x01\x02");     // first directory entry
    // Patches a fresh copy, so damage does not add up between cases. The value goes in low byte
    // first: 500 in two bytes is F4 01.
    auto yama = [&](std::size_t konum, std::uint32_t deger, int boy) {
        std::string s = tam;
        for (int i = 0; i < boy; ++i) s[konum + i] = static_cast<char>((deger >> (8 * i)) & 0xFF);
        return s;
    };
    struct Durum {
        std::string ad, bayt, beklenen;
    };
    // In a directory record, offset 10 is the method, 20 the compressed size, 32 the comment
    // length and 42 the local header offset; 16 in the end record is the directory offset. A
    // comment length of 500 stretches the first record to 46 + 15 + 500 = 561 bytes, while the
    // whole directory has 173. Offset 7 falls inside the first local header, where no signature
    // starts.
    const Durum durumlar[] = {
        {"dizin girdi dışında", yama(son + 16, 0xFFFFFF, 4), "bozuk merkezi dizin sınırı"},
        {"dizin kaydının imzası", yama(cd, 0, 1), "bozuk merkezi dizin kaydı"},
        {"kayıt dizini aşar", yama(cd + 32, 500, 2), "CD kaydı dizin sınırını aşıyor"},
        {"yerel başlık yok", yama(cd + 42, 7, 4), "bozuk yerel başlık (xl/workbook.xml)"},
        {"veri sınır dışı", yama(cd + 20, 0xFFFFF, 4), "ZIP verisi sınır dışı (xl/workbook.xml)"},
        {"yöntem 12", yama(cd + 10, 12, 2), "desteklenmeyen sıkıştırma: 12 (xl/workbook.xml)"},
        {"yalnız klasörler", Zip{{{"a/", "", 0}, {"a/b/", "", 0}}}.yap(), "zip içeriği bulunamadı"},
        {"aynı yerel başlık", Zip{{{"a", "1", 0}, {"b", "2", 0}}, "", true}.yap(), "tekrarlayan ZIP yerel başlık ofseti"},
        {"boş girdi", "", "zip içeriği bulunamadı"},
    };
    for (const auto& d : durumlar) EXPECT_EQ(hata_metni(d.bayt), d.beklenen) << d.ad;

    std::string bozuk_sis = Zip{{{"x.bin", std::string(100, 'a'), 8}}}.yap();
    bozuk_sis[30 + 5] = static_cast<char>(0xFF);  // first byte of the deflate data: reserved block type
    // Compares the prefix alone, leaving the detail after the colon open.
    EXPECT_EQ(hata_metni(bozuk_sis).rfind("açma hatası (x.bin): ", 0), 0u) << hata_metni(bozuk_sis);
}

TEST(Zip, GirdiSayisiSiniri) {
    Zip z;
    for (int i = 0; i < 4096; ++i) z.girdiler.push_back({"g" + std::to_string(i), "v", 0});
    EXPECT_EQ(hata_metni(z.yap()), "TAMAM");
    z.girdiler.push_back({"fazla", "v", 0});
    const std::string s = z.yap();
    EXPECT_EQ(hata_metni(s), "çok fazla ZIP girdisi: 4097");
    // Without the 22-byte end record the reader has no announced total, so the scan reports ">
    // 4096" where the directory path names 4097.
    EXPECT_EQ(hata_metni(s.substr(0, s.size() - 22)), "çok fazla ZIP girdisi: > 4096");
}

TEST(Zip, BoyutSinirlari) {
    const std::string sifir64(64 * MiB, '\0');
    {
        auto r = xlsx::zip_ac(Zip{{{"tam.bin", sifir64, 8}}}.yap());
        ASSERT_TRUE(r) << r.hata();
        EXPECT_EQ(r->at("tam.bin").size(), 64 * MiB);
    }
    // The content is five bytes, so the declared size by itself must cause the refusal.
    EXPECT_EQ(hata_metni(Zip{{{"beyan.bin", "kucuk", 0, 64 * MiB + 1}}}.yap()), "dosya boyutu sınırı aşıyor");
    const std::string sifir33(33 * MiB, '\0');
    // Each entry is under the 64 MiB limit for one file, but 33 + 33 = 66 MiB exceeds what the
    // archive may hold in total.
    EXPECT_EQ(hata_metni(Zip{{{"a.bin", sifir33, 8}, {"b.bin", sifir33, 8}}}.yap()), "toplam açık boyut sınırı aşıldı");
    // A bomb: declares 1 KiB, inflates past the cap.
    EXPECT_EQ(hata_metni(Zip{{{"bomba.bin", sifir64 + "!", 8, 1024}}}.yap()),
              "açma hatası (bomba.bin): çıktı sınırı aşıldı");
    EXPECT_EQ(xlsx::girdi_oku("s.bin", 0, sifir64).deger().size(), 64 * MiB);
    EXPECT_EQ(xlsx::girdi_oku("s.bin", 0, sifir64 + "!").hata(), "dosya çok büyük (s.bin)");
}

TEST(Hucre, CsvSatirlari) {
    // Covers a separator inside quotes, a doubled quote, a line of blanks that yields no row,
    // trimmed cells, an empty last cell after a trailing separator, and a final line without a
    // newline.
    auto satirlar = tolva::belge::csv_satiri_ayir("a;\"b;c\";\"d\"\"e\"\r\n   \n x ;y;\nson", ';');
    std::vector<std::vector<std::string>> hepsi;
    while (auto s = satirlar.sonraki()) hepsi.push_back(*s);
    const std::vector<std::vector<std::string>> beklenen = {{"a", "b;c", "d\"e"}, {"x", "y", ""}, {"son"}};
    EXPECT_EQ(hepsi, beklenen);
    auto acik = tolva::belge::csv_satiri_ayir("a,\"b,c\nd", ',');
    EXPECT_EQ(*acik.sonraki(), (std::vector<std::string>{"a", "b,c"}));  // a quote never spans lines
    EXPECT_EQ(*acik.sonraki(), (std::vector<std::string>{"d"}));
}

TEST(Hucre, KucukIslemler) {
    EXPECT_EQ(xlsx::sutun_harfleri("AB12", 3), "AB");
    EXPECT_EQ(xlsx::sutun_harfleri("ABCD1", 3), "ABC");
    // A header matches when it contains the wanted text: "Tutar" is found within "İşlem Tutarı",
    // giving column 1 although column 2 equals "Bakiye". The next case shows that letter case
    // counts.
    EXPECT_EQ(xlsx::baslik_sutunu_bul({"Tarih", "İşlem Tutarı", "Bakiye"}, {"Tutar", "Bakiye"}), 1u);
    EXPECT_EQ(xlsx::baslik_sutunu_bul({"tarih"}, {"Tarih"}), std::nullopt);
    EXPECT_EQ(xlsx::hucre_metni({" a ", "b"}, 0), "a");
    EXPECT_EQ(xlsx::hucre_metni({"a"}, 3), "");
    EXPECT_EQ(xlsx::hucre_metni({"a"}, std::nullopt), "");
    EXPECT_EQ(xlsx::noktadan_bol("35.1200"), (std::pair<std::string_view, std::string_view>{"35", "1200"}));
    EXPECT_EQ(xlsx::noktadan_bol("35"), std::nullopt);

    struct Durum {
        const char* girdi;
        const char* beklenen;
    };
    // Long fractions are rounded to two decimals, with the carry reaching the whole part in
    // 2.999999999 → 3.00. A short fraction stays as written, and so does text that is not plain
    // digits, point, digits with at most one sign: a comma, a second point, an exponent or a
    // missing whole part.
    const Durum durumlar[] = {
        {"1234.5600000000001", "1234.56"}, {"-0.1000000001", "-0.10"}, {" 2.999999999 ", "3.00"},
        {"1234.5", "1234.5"},              {"1.234,56", "1.234,56"},  {"12.34.56", "12.34.56"},
        {"1e5", "1e5"},                    {"--1.0000001", "--1.0000001"}, {".1234567", ".1234567"},
    };
    for (const auto& d : durumlar) EXPECT_EQ(xlsx::ondalik_duzelt(d.girdi), d.beklenen) << d.girdi;
}

}  // namespace

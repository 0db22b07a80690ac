/*
 * Tests how the check input is read from JSON and how its free-text choices are interpreted. The
 * reading tests go through oku, which parses the text and hands it to girdi::girdi_oku, then
 * compare the record or the error. The others call the girdi helpers directly on values built in
 * the test. Error messages are compared in full, so a change of wording fails here.
 */
#include "tolva/masak/girdi.hpp"

#include <gtest/gtest.h>

namespace tolva::masak {
namespace {

using json::Json;

// A text that does not parse is recorded with EXPECT and replaced by an empty Json, because the
// fatal ASSERT macros work only in functions returning void. The test thus reports the broken text
// without reading an empty result.
Sonuc<KontrolGirdisi, std::string> oku(const char* metin) {
    auto j = json::kati_oku(metin);
    EXPECT_TRUE(j) << metin;
    return girdi::girdi_oku(j ? *j : Json());
}

// The smallest accepted input: a customer with name, number and kind. Everything else may be
// absent and takes its default.
TEST(MasakGirdi, YalnizMusteriVarsayilanlarlaOkunur) {
    auto g = oku(R"({"musteri":{"ad":"Ali","vkn_tckn":"1","tur":"gercek"}})");
    ASSERT_TRUE(g) << g.hata();
    EXPECT_EQ(g->musteri.ad, "Ali");
    EXPECT_EQ(g->musteri.tur, KisiTuru::Gercek);
    EXPECT_FALSE(g->musteri.kimlik_dogrulandi);
    EXPECT_FALSE(g->musteri.gercek_faydalanici_bilgisi);
    EXPECT_TRUE(g->islemler.empty());
    EXPECT_FALSE(g->yukumlu);
    EXPECT_TRUE(g->secilen_islem_indeksleri.empty());
    EXPECT_FALSE(g->tur);
    EXPECT_FALSE(g->taslak_bicimi);
    EXPECT_EQ(g->aciklama, "");
    EXPECT_FALSE(g->indir);
}

// In array form the position picks the field: the sixth element "R-1" becomes the previous
// reference, the seventh the type and the twelfth indir. An enum may also be written as a map with
// one null value, as in {"tuzel":null}.
TEST(MasakGirdi, DiziBicimiVeTanimsizAnahtarlar) {
    // Records as arrays of their values; a shorter array leaves the rest at their defaults.
    auto g = oku(R"([["Ali","10000000146",{"tuzel":null},true], [["2026-01-02",-5,"TRY"]], ["Ofis","123"],
                    [0], null, "R-1", " aklama ", null, ["SK-1"], "açıklama", "JSON", true])");
    ASSERT_TRUE(g) << g.hata();
    EXPECT_EQ(g->musteri.tur, KisiTuru::Tuzel);
    EXPECT_TRUE(g->musteri.kimlik_dogrulandi);
    ASSERT_EQ(g->islemler.size(), 1u);
    // Reading accepts a negative amount; it is the rules that later report it as an invalid
    // record.
    EXPECT_EQ(g->islemler[0].tutar_kurus, -5);
    EXPECT_FALSE(g->islemler[0].nakit_mi);
    ASSERT_TRUE(g->yukumlu);
    EXPECT_EQ(g->yukumlu->kimlik_no, "123");
    EXPECT_FALSE(g->yukumlu->temsilci_ad_soyad);
    EXPECT_EQ(g->onceki_referans_no, "R-1");
    // The blanks survive reading, because trimming and matching are left to the later conversion
    // of the text.
    EXPECT_EQ(g->tur, " aklama ");
    EXPECT_TRUE(g->indir);

    // Unknown keys are ignored at each level tried here: the top, the customer and a transaction.
    auto h = oku(R"({"musteri":{"ad":"A","vkn_tckn":"1","tur":"gercek","yeni":{"x":1}},"fazla":[1,2],
                    "islemler":[{"tarih":"t","tutar_kurus":1,"para_birimi":"TRY","bilinmeyen":true}]})");
    ASSERT_TRUE(h) << h.hata();
    EXPECT_EQ(h->islemler.size(), 1u);
}

// Pairs each refused body with its exact message. An explicit null is refused even where the key
// could be left out, as with "islemler" or "aciklama". 9223372036854775808 is one more than the
// largest signed 64-bit value, so it is an integer but out of range. Arrays fail both when
// required elements are missing (two of six) and when there are extra ones (seven).
TEST(MasakGirdi, Reddedilenler) {
    struct Durum {
        const char* govde;
        const char* hata;
    };
    const Durum durumlar[] = {
        {R"({})", "missing field `musteri`"},
        {R"({"musteri":{"ad":"A","tur":"gercek"}})", "missing field `vkn_tckn`"},
        {R"({"musteri":{"ad":"A","vkn_tckn":"1","tur":"Gercek"}})",
         "unknown variant `Gercek`, expected `gercek` or `tuzel`"},
        {R"({"musteri":{"ad":"A","vkn_tckn":"1","tur":5}})", "invalid type: integer `5`, expected string or map"},
        {R"({"musteri":{"ad":"A","vkn_tckn":"1","tur":{"gercek":null,"tuzel":null}}})",
         "invalid value: map, expected map with a single key"},
        {R"({"musteri":null})", "invalid type: null, expected struct MusteriKaydi"},
        {R"({"musteri":{"ad":null,"vkn_tckn":"1","tur":"gercek"}})", "invalid type: null, expected a string"},
        {R"({"musteri":{"ad":"A","vkn_tckn":"1","tur":"gercek","kimlik_dogrulandi":null}})",
         "invalid type: null, expected a boolean"},
        {R"({"musteri":{"ad":"A","vkn_tckn":"1","tur":"gercek","risk_notlari":"not"}})",
         "invalid type: string \"not\", expected a sequence"},
        {R"({"musteri":{"ad":"A","vkn_tckn":"1","tur":"gercek"},"islemler":null})",
         "invalid type: null, expected a sequence"},
        {R"({"musteri":{"ad":"A","vkn_tckn":"1","tur":"gercek"},"islemler":["x"]})",
         "invalid type: string \"x\", expected struct IslemKaydi"},
        {R"({"musteri":{"ad":"A","vkn_tckn":"1","tur":"gercek"},
             "islemler":[{"tarih":"t","tutar_kurus":1500.5,"para_birimi":"TRY"}]})",
         "invalid type: floating point `1500.5`, expected i64"},
        {R"({"musteri":{"ad":"A","vkn_tckn":"1","tur":"gercek"},
             "islemler":[{"tarih":"t","tutar_kurus":"1500","para_birimi":"TRY"}]})",
         "invalid type: string \"1500\", expected i64"},
        {R"({"musteri":{"ad":"A","vkn_tckn":"1","tur":"gercek"},
             "islemler":[{"tarih":"t","tutar_kurus":9223372036854775808,"para_birimi":"TRY"}]})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"musteri":{"ad":"A","vkn_tckn":"1","tur":"gercek"},"secilen_islem_indeksleri":[-1]})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"musteri":{"ad":"A","vkn_tckn":"1","tur":"gercek"},"aciklama":null})",
         "invalid type: null, expected a string"},
        {R"({"musteri":["A","1"]})", "invalid length 2, expected struct MusteriKaydi with 6 elements"},
        {R"({"musteri":["A","1","gercek",false,null,[],"fazla"]})",
         "invalid length 7, expected fewer elements in array"},
        {R"({"musteri":{"ad":"A","vkn_tckn":"1","tur":"gercek"},"islemler":[["2026-01-01",1,"TRY",false,null,"",1]]})",
         "invalid length 7, expected fewer elements in array"},
        {R"([])", "invalid length 0, expected struct KontrolGirdisi with 12 elements"},
        {R"("metin")", "invalid type: string \"metin\", expected struct KontrolGirdisi"},
    };
    for (const auto& d : durumlar) {
        auto g = oku(d.govde);
        // Fatal, because the next line reads the error, which an accepted body would not have.
        ASSERT_FALSE(g) << d.govde;
        EXPECT_EQ(g.hata(), d.hata) << d.govde;
    }
}

// The limit itself passes and one more record is refused. The records are default-constructed,
// since only their number matters here.
TEST(MasakGirdi, IslemSiniri) {
    KontrolGirdisi g;
    g.islemler.resize(girdi::kEnFazlaIslem);
    EXPECT_TRUE(girdi::islem_sayisi_denetle(g));
    g.islemler.emplace_back();
    auto s = girdi::islem_sayisi_denetle(g);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.hata(), "en fazla 5000 işlem kontrol edilir");
}

// Absent and empty format texts both select Markdown. Other texts are trimmed and lower-cased
// before matching, and the message quotes that form, so " PDF" is reported as "pdf".
TEST(MasakGirdi, SecimMetinleri) {
    using O = std::optional<std::string>;
    EXPECT_EQ(*girdi::taslak_bicimi_coz(std::nullopt), TaslakBicimi::Markdown);
    EXPECT_EQ(*girdi::taslak_bicimi_coz(O("")), TaslakBicimi::Markdown);
    EXPECT_EQ(*girdi::taslak_bicimi_coz(O(" MD ")), TaslakBicimi::Markdown);
    EXPECT_EQ(*girdi::taslak_bicimi_coz(O("  JSON ")), TaslakBicimi::Json);
    EXPECT_EQ(girdi::taslak_bicimi_coz(O(" PDF")).hata(), "taslak biçimi markdown veya json olmalı: pdf");

    // The star unwraps a successful result whose content is an empty optional: blank text means no
    // choice was made, not an error.
    EXPECT_EQ(*girdi::tur_coz(O("   ")), std::nullopt);
    EXPECT_EQ(*girdi::tur_coz(O("Kitle-Imha")), BildirimTuru::KitleImhaSilahlarininYayilmasininFinansmani);
    EXPECT_EQ(girdi::tur_coz(O("Rüşvet")).hata(), "tur aklama, terorizm veya kitle-imha olmalı: rüşvet");

    EXPECT_EQ(*girdi::aciliyet_coz(O("IVEDI")), BildirimAciliyeti::Ivedi);
    EXPECT_EQ(*girdi::aciliyet_coz(O("erteleme")), BildirimAciliyeti::IslemininErtelenmesiTalepli);
    // General lower-casing turns the dotted capital I into i and a combining dot.
    EXPECT_EQ(girdi::aciliyet_coz(O("İVEDİ")).hata(),
              "aciliyet normal, ivedi, cok-ivedi veya erteleme olmalı: i\u0307vedi\u0307");
}

// The category depends on the previous reference alone, and blanks count as no reference.
TEST(MasakGirdi, Kategori) {
    KontrolGirdisi g;
    EXPECT_EQ(girdi::kategori(g), BildirimKategorisi::Yeni);
    g.onceki_referans_no = "   ";
    EXPECT_EQ(girdi::kategori(g), BildirimKategorisi::Yeni);
    g.onceki_referans_no = "R-9";
    EXPECT_EQ(girdi::kategori(g), BildirimKategorisi::Ek);
}

}  // namespace
}  // namespace tolva::masak

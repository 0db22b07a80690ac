// POST /api/masak/kontrol through the agent's HTTP server: the findings and the draft of the
// console's sample body, the download form, the refusals in their order, the local-only guard,
// and that the check leaves the store untouched.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cerceve/durum.hpp"
#include "ortak/test_ajan.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Posts check requests to a running test agent and compares the replies with golden files. Most
// bodies start from the sample that ornek() loads, with single fields replaced; they go out
// through kontrol(), or as raw text where a JSON object could not hold them. The replies are then
// checked as the JSON form, the download form or a refusal. For requests from another address the
// pairing token has to be stored first, so that the refusal comes from the local-only guard.
constexpr const char* kYol = "/api/masak/kontrol";

// Reads in binary so that the bytes compare exactly. A file that cannot be opened gives an empty
// string and no error; the failure then shows in the comparison or, for the sample body, as a
// parse exception.
std::string dosya(const std::filesystem::path& yol) {
    std::ifstream f(yol, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The sample body and its golden drafts live beside the MASAK library's tests.
std::string veri(const char* ad) { return dosya(std::filesystem::path(TOLVA_KAYNAK_KOK) / "libs/masak/tests/veri" / ad); }

// Parses the file anew on each call, so a test can change its copy without affecting another.
Json ornek() { return Json::parse(veri("ornek_girdi.json")); }

// Every file of the agent folder with its bytes.
std::map<std::string, std::string> klasor_icerigi(const std::filesystem::path& klasor) {
    // A map sorted by relative path makes two snapshots comparable whatever order the directory
    // walk returns. Folders are not recorded, so a new empty folder would go unnoticed.
    std::map<std::string, std::string> icerik;
    for (const auto& g : std::filesystem::recursive_directory_iterator(klasor))
        if (g.is_regular_file()) icerik[g.path().lexically_relative(klasor).string()] = dosya(g.path());
    return icerik;
}

class MasakKontrol : public ::testing::Test {
protected:
    // Has to stay above istemci, whose initialiser uses it: members are built in the order of
    // declaration.
    test::TestAjani ajan;
    test::HttpIstemci istemci = ajan.istemci();

    // Only for bodies a Json value can hold. Repeated keys or broken JSON have to be posted as raw
    // text.
    test::HttpYaniti kontrol(const Json& govde) { return istemci.post_json(kYol, govde.dump()); }
};

TEST_F(MasakKontrol, OrnekGirdiBulgularVeTaslak) {
    // Taken before the first request and compared after the last, so it covers both draft formats.
    const auto once = klasor_icerigi(ajan.klasor());
    auto y = kontrol(ornek());
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.baslik("content-type"), "application/json");
    // Keys in byte order, bulgu_sayisi first; a finding's keys too.
    EXPECT_EQ(y.govde.rfind(R"({"bulgu_sayisi":3,"bulgular":[{"aciklama":)", 0), 0u) << y.govde.substr(0, 80);
    const auto j = y.json();
    std::vector<std::string> kodlar, siddetler;
    for (const auto& b : j["bulgular"]) {
        kodlar.push_back(b["kural_kodu"]);
        siddetler.push_back(b["siddet"]);
    }
    EXPECT_EQ(kodlar, (std::vector<std::string>{"ISL-003", "KYC-004", "ISL-004"}));
    EXPECT_EQ(siddetler, (std::vector<std::string>{"Orta", "Orta", "Bilgi"}));
    // Positions in the request's transaction list, counted from 0.
    EXPECT_EQ(j["bulgular"][0]["islem_indeksleri"], Json::parse("[0,1,2]"));
    EXPECT_EQ(j["bulgular"][0]["gosterge_kodu"], "T-018-2.3");
    EXPECT_EQ(j["bulgular"][0]["kaynak"]["durum"], "IkincilKaynaklaDogrulandi");
    // A finding without an indicator text carries null, and the key stays in place.
    EXPECT_TRUE(j["bulgular"][2]["gosterge_metni"].is_null());
    EXPECT_EQ(j["en_yuksek_siddet"], "Orta");
    EXPECT_EQ(j["durum"], "TASLAK - gonderilmedi");
    EXPECT_EQ(j["eksikler"].size(), 8u);
    EXPECT_EQ(j["not"].get<std::string>().rfind("MASAK şüpheli işlem bildirimi yalnız yükümlü mali müşavirin", 0), 0u);
    EXPECT_EQ(j["taslak"]["dosya_adi"], "sib-taslagi.taslak.md");
    EXPECT_EQ(j["taslak"]["icerik_turu"], "text/markdown; charset=utf-8");
    // The draft travels as a JSON string and must match the golden file byte for byte once it is
    // unescaped.
    EXPECT_EQ(j["taslak"]["icerik"], veri("ornek_taslak.md"));

    auto govde = ornek();
    // The format is trimmed and lower-cased before it is compared, so " JSON " selects json.
    govde["taslak_bicimi"] = " JSON ";
    y = kontrol(govde);
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.json()["taslak"]["dosya_adi"], "sib-taslagi.taslak.json");
    EXPECT_EQ(y.json()["taslak"]["icerik_turu"], "text/plain; charset=utf-8");
    EXPECT_EQ(y.json()["taslak"]["icerik"], veri("ornek_taslak.json.txt"));

    // The check stores, logs and writes nothing.
    EXPECT_EQ(klasor_icerigi(ajan.klasor()), once);
}

// With "indir" set the reply body is the draft itself. It is held against the same golden files as
// the embedded draft, so the two forms cannot drift apart.
TEST_F(MasakKontrol, TaslakIndirme) {
    auto govde = ornek();
    govde["indir"] = true;
    auto y = kontrol(govde);
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.govde, veri("ornek_taslak.md"));
    EXPECT_EQ(y.baslik("content-type"), "text/markdown; charset=utf-8");
    EXPECT_EQ(y.baslik("content-disposition"), "attachment; filename=\"sib-taslagi.taslak.md\"");
    // The download has no JSON around it to say that the draft was not sent, so a header does.
    EXPECT_EQ(y.baslik("x-tolva-taslak"), "gonderilmedi");

    govde["taslak_bicimi"] = "json";
    y = kontrol(govde);
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.govde, veri("ornek_taslak.json.txt"));
    EXPECT_EQ(y.baslik("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(y.baslik("content-disposition"), "attachment; filename=\"sib-taslagi.taslak.json\"");
}

// Only the customer is given, which shows that the other fields are optional. Without findings the
// list is empty and the highest severity null.
TEST_F(MasakKontrol, BulgusuzGirdi) {
    auto y = kontrol(Json::parse(R"({"musteri":{"ad":"Ali Veli","vkn_tckn":"10000000146","tur":"gercek",
                                                 "kimlik_dogrulandi":true}})"));
    ASSERT_EQ(y.durum, 200) << y.govde;
    const auto j = y.json();
    EXPECT_EQ(j["bulgu_sayisi"], 0);
    EXPECT_EQ(j["bulgular"], Json::array());
    EXPECT_TRUE(j["en_yuksek_siddet"].is_null());
    EXPECT_EQ(j["eksikler"].size(), 8u);  // A, B, C, F and G are still to be filled in
}

// Each refusal has its exact message, and bodies with two faults pin down which check comes first.
TEST_F(MasakKontrol, Retler) {
    // Transactions as arrays of their values, so that 5001 of them fit the 256 KiB body limit.
    auto islemler = [](std::size_t n) {
        Json d = Json::array();
        // One entry is 24 bytes, 25 with its comma, so 5001 of them take about 125 KB.
        for (std::size_t i = 0; i < n; ++i) d.push_back(Json::array({"2026-01-02", 100, "TRY"}));
        return d;
    };
    auto ile = [](std::initializer_list<std::pair<const char*, Json>> alanlar) {
        // Starts from a fresh sample each time, so only the named fields differ from a body that
        // passes.
        auto g = ornek();
        for (const auto& [ad, deger] : alanlar) g[ad] = deger;
        return g.dump();
    };
    struct Durum {
        const char* ad;
        std::string govde;
        std::string hata;
    };
    // The format is checked before "tur", and "tur" before "aciliyet": where two are wrong, the
    // message names the earlier one. The messages repeat the value in lower case. For "İVEDİ" that
    // gives an i followed by a combining dot, which is not the plain "ivedi", so it is refused.
    const Durum durumlar[] = {
        {"tekrarlanan anahtar", R"({"musteri":{"ad":"A","ad":"B","vkn_tckn":"1","tur":"gercek"}})",
         "MASAK kontrol girdisi geçersiz: duplicate field `ad`"},
        {"fazla degerli dizi", R"({"musteri":["A","1","tuzel",true,null,[],"fazla"]})",
         "MASAK kontrol girdisi geçersiz: invalid length 7, expected fewer elements in array"},
        {"musteri yok", R"({"islemler":[]})", "MASAK kontrol girdisi geçersiz: missing field `musteri`"},
        {"5001 islem", ile({{"islemler", islemler(5001)}, {"secilen_islem_indeksleri", Json::array()}}),
         "en fazla 5000 işlem kontrol edilir"},
        {"bicim ve tur birlikte", ile({{"taslak_bicimi", "PDF"}, {"tur", "rüşvet"}}),
         "taslak biçimi markdown veya json olmalı: pdf"},
        {"tur", ile({{"tur", "Rüşvet"}, {"aciliyet", "yarın"}}), "tur aklama, terorizm veya kitle-imha olmalı: rüşvet"},
        {"aciliyet", ile({{"aciliyet", "İVEDİ"}}),
         "aciliyet normal, ivedi, cok-ivedi veya erteleme olmalı: i\u0307vedi\u0307"},
        {"secilen konum yok", ile({{"secilen_islem_indeksleri", Json::parse("[0,4]")}}),
         "seçilen işlem indeksi kayıt listesinde yok: 4"},
    };
    for (const auto& d : durumlar) {
        // Sent as raw text, because going through Json would merge the repeated key of the first
        // case.
        auto y = istemci.post_json(kYol, d.govde);
        EXPECT_EQ(y.durum, 400) << d.ad << ": " << y.govde;
        EXPECT_EQ(y.hata(), d.hata) << d.ad;
        EXPECT_EQ(y.govde.find("bulgular"), std::string::npos) << d.ad;
    }
    // The limit is inclusive: 5000 transactions pass where 5001 were refused above.
    auto y = istemci.post_json(kYol, ile({{"islemler", islemler(5000)}, {"secilen_islem_indeksleri", Json::array()}}));
    EXPECT_EQ(y.durum, 200) << y.govde.substr(0, 200);

    // The frame's own replies come first.
    y = istemci.post_json(kYol, R"({"musteri":)");
    EXPECT_EQ(y.durum, 400);
    EXPECT_EQ(y.govde.rfind("Failed to parse the request body as JSON: ", 0), 0u) << y.govde;
    // The body is valid; the content type alone brings the 415.
    y = istemci.gonder({"POST", kYol, {{"Content-Type", "text/plain"}}, ornek().dump()});
    EXPECT_EQ(y.durum, 415);
}

TEST_F(MasakKontrol, BaskaBilgisayardanReddedilir) {
    // Makes the agent see the following requests as coming from this address.
    ajan.es_adresi("192.168.1.20");
    {
        // The inner block releases the lock before the requests go out, so the slot is free when
        // the token is checked. The expiry uses the agent's own clock, 30 minutes ahead.
        auto slot = ajan.durum().eslesme->kilitle();
        **slot = ajan::EslesmeJetonu{"000042", zaman::saat().simdi() + 30min};
    }
    auto uzak = ajan.istemci();
    const std::vector<std::pair<std::string, std::string>> jeton = {{"x-tolva-jeton", "000042"}};
    // A repeated key is examined only after the guard, malformed JSON before it.
    for (const std::string& govde : {ornek().dump(), std::string(R"({"musteri":{"ad":"A","ad":"B"}})")}) {
        auto y = uzak.post_json(kYol, govde, jeton);
        EXPECT_EQ(y.durum, 403) << y.govde;
        EXPECT_EQ(y.hata(), "entegrasyon işlemleri yalnız bu bilgisayardan yapılabilir");
    }
    auto y = uzak.post_json(kYol, "[1", jeton);
    EXPECT_EQ(y.durum, 400);
    EXPECT_EQ(y.govde.rfind("Failed to parse the request body as JSON: ", 0), 0u) << y.govde;
}

}  // namespace
}  // namespace tolva

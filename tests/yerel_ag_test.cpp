// The office network: the agent listens on every address and is asked from this machine's own
// network address, so the peer is a real non-loopback one. Every route then needs the pairing
// token, reads included; the routes that name a folder of this computer stay this computer's.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "belge_isle/yukleme.hpp"
#include "ortak/depo.hpp"
#include "ortak/gecici_klasor.hpp"
#include "ortak/test_ajan.hpp"
#include "tolva/ortak/zaman.hpp"

namespace {

using namespace tolva;
using test::HttpIstemci;
using test::TestAjani;

constexpr const char* kJetonGerekli = "bu bilgisayar dışından erişim için geçerli eşleştirme jetonu gerekir";
constexpr const char* kJeton = "314159";

// The first IPv4 address of an interface that is up and not loopback.
std::optional<std::string> ag_adresi() {
    for (const auto& a : ajan::ag_arayuzleri())
        if (a.acik && !a.geri_donus && !a.ipv4.starts_with("127.")) return a.ipv4;
    return std::nullopt;
}

// A GET route's path with its parameters filled: the one document, the one firm.
std::string ornek_yol(std::string yol) {
    if (yol == "/api/belgeler/degerler") return yol + "?alan=durum";
    for (auto [kalip, deger] : {std::pair{"{id}", "d1"}, std::pair{"{firma}", "ACME"}, std::pair{"{ad}", "entegrator"}})
        if (auto n = yol.find(kalip); n != std::string::npos) yol.replace(n, std::string_view(kalip).size(), deger);
    return yol;
}

class YerelAg : public ::testing::Test {
protected:
    void SetUp() override {
        adres_ = ag_adresi();
        if (!adres_) GTEST_SKIP() << "bu makinede loopback dışında açık bir IPv4 adresi yok";
        ajan_.emplace(ajan::rota_tablosu(), ajan::SunucuAyari{}, "0.0.0.0:0");
        ajan_->depoda([](db::Baglanti& b) {
            test::TestBelgesi belge;
            belge.id = "d1";
            belge.durum = "Hazır";
            belge.firma = "ACME";
            test::belge_yaz(b, belge);
            return 0;
        });
        ajan_->sql("insert into firma (kod, ad, olusturma) values ('ACME', 'Acme', '2024-01-01T00:00:00Z')");
        **ajan_->durum().eslesme->kilitle() = ajan::EslesmeJetonu{kJeton, zaman::saat().simdi() + std::chrono::minutes(30)};
    }
    HttpIstemci agdan() { return HttpIstemci(ajan_->port(), *adres_); }
    HttpIstemci yerelden() { return ajan_->istemci(); }

    std::optional<std::string> adres_;
    std::optional<TestAjani> ajan_;
};

TEST_F(YerelAg, HerOkumaJetonIster) {
    // The routes kept for this computer answer their own refusal once the token is shown.
    const std::set<std::string> yalniz_yerel = {
        "/api/entegrasyon", "/api/entegrasyon/{ad}/kimlik", "/api/belge/{id}/gecmis", "/api/onay-ayari",
        "/api/zirve/parmak-izi"};
    auto ag = agdan();
    auto yerel = yerelden();
    std::size_t denenen = 0;
    for (const auto& r : ajan::rota_tablosu()) {
        if (r.yontem != "GET") continue;
        ++denenen;
        const std::string yol = ornek_yol(r.yol);
        const auto jetonsuz = ag.get(yol);
        EXPECT_EQ(jetonsuz.durum, 401) << yol;
        EXPECT_EQ(jetonsuz.hata(), kJetonGerekli) << yol;
        const auto jetonlu = ag.get(yol, {{"x-tolva-jeton", kJeton}});
        EXPECT_EQ(jetonlu.durum, yalniz_yerel.contains(r.yol) ? 403 : 200) << yol << "\n" << jetonlu.govde;
        // This computer needs no token.
        EXPECT_EQ(yerel.get(yol).durum, 200) << yol;
    }
    EXPECT_GE(denenen, 25u);
    // A missing token is never counted; the lookups above left the token as it was.
    EXPECT_EQ((**ajan_->durum().eslesme->kilitle())->hatali_deneme, 0);

    // Another route or method is no way around it, nor is the page itself.
    EXPECT_EQ(ag.get("/").durum, 401);
    EXPECT_EQ(ag.gonder({"HEAD", "/api/belgeler"}).durum, 401);
    EXPECT_EQ(ag.get("/api/yok").durum, 401);
    EXPECT_EQ(ag.get("/api/yukle").durum, 401);
}

TEST_F(YerelAg, YanlisJetonOkumadaDaSayilir) {
    auto ag = agdan();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ag.get("/api/belgeler", {{"x-tolva-jeton", "000000"}}).durum, 401);
    EXPECT_EQ((**ajan_->durum().eslesme->kilitle())->hatali_deneme, 4);
    EXPECT_EQ(ag.get("/api/belgeler", {{"x-tolva-jeton", kJeton}}).durum, 200);
    EXPECT_EQ(ag.get("/api/belge/d1/plan", {{"x-tolva-jeton", "000000"}}).durum, 401);
    EXPECT_FALSE((**ajan_->durum().eslesme->kilitle()).has_value());
    EXPECT_EQ(ag.get("/api/belgeler", {{"x-tolva-jeton", kJeton}}).durum, 401);
}

TEST_F(YerelAg, KlasorTaramasiYalnizBuBilgisayardan) {
    test::GeciciKlasor klasor;
    const std::string govde = nlohmann::json{{"klasor", klasor.yol().string()}}.dump();
    auto ag = agdan();
    const auto jetonsuz = ag.post_json("/api/tara", govde);
    EXPECT_EQ(jetonsuz.durum, 401);
    const auto jetonlu = ag.post_json("/api/tara", govde, {{"x-tolva-jeton", kJeton}});
    EXPECT_EQ(jetonlu.durum, 403);
    EXPECT_EQ(jetonlu.hata(), "bu işlem yalnız bu bilgisayardan yapılabilir");
    const auto yerel = yerelden().post_json("/api/tara", govde);
    EXPECT_EQ(yerel.durum, 200) << yerel.govde;
    // The phone's own doors stay open to it: the upload checks the token in its body.
    EXPECT_EQ(ag.post_json("/api/yukle", R"({"jeton":"000000","dosya_adi":"a.png","veri":"aGVsbG8="})").durum, 401);
    EXPECT_EQ(ag.post_json("/api/eslesme", "").durum, 403);
}

}  // namespace

// PDF invoices end to end over loopback: a scan folder with a text-layer invoice, a scanned
// page without text and an encrypted file, read in the background into a real store.
#include <chrono>
#include <map>
#include <string>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "../libs/belge/tests/pdf_uret.hpp"
#include "ortak/test_ajan.hpp"
#include "ortak/yardimci.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace tolva::test_pdf;
using tolva::test::GeciciKlasor;
using tolva::test::OrtamDegiskeni;
using tolva::test::dosya_yaz;
using tolva::test::kosul_bekle;
using tolva::test::TestAjani;



std::vector<std::string> fatura(const std::string& no, const std::string& toplam) {
    return {"ÖRNEK TİCARET A.Ş.", "VKN: 1234567890", "Fatura No: " + no, "Fatura Tarihi: 15.03.2026",
            "Mal Hizmet Toplam Tutarı: 1.000,00 TL", "Hesaplanan KDV Toplamı: 200,00 TL",
            "Ödenecek Tutar: " + toplam + " TL"};
}

TEST(PdfAlim, TaramaKlasorundenPdfFaturalari) {
    OrtamDegiskeni ocr("TOLVA_PDF_OCR", nullptr);
    TestAjani ajan;
    GeciciKlasor kaynak;
    auto c = ajan.istemci();
    ASSERT_EQ(c.post_json("/api/kalem", R"({"kalem":"Fatura VKN 1234567890","hesap":"770"})").durum, 200);

    const fs::path k = kaynak.yol();
    dosya_yaz(k / "fatura.pdf", metin_pdf(fatura("PDF2026000000001", "1.200,00")));
    dosya_yaz(k / "tutmuyor.pdf", metin_pdf(fatura("PDF2026000000002", "1.900,00")));
    dosya_yaz(k / "tarama.pdf", goruntu_pdf({std::string("\xFF\xD8\xFF\xE0", 4) + std::string(5000, 'x')}));
    dosya_yaz(k / "sifreli.pdf", pdf_dosyasi({flate_akis(metin_sayfasi(fatura("PDF2026000000003", "1.200,00")))},
                                       "/Encrypt 9 0 R"));

    auto y = c.post_json("/api/tara", json{{"klasor", k.string()}}.dump());
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.json()["yeni"], 4);
    ASSERT_TRUE(kosul_bekle([&] {
        const json j = c.get("/api/belgeler?boyut=50").json();
        for (const auto& b : j["kayitlar"])
            if (b["durum"] == "Yüklendi") return false;
        return j["kayitlar"].size() == 4;
    }));

    std::map<std::string, std::pair<std::string, std::string>> durumlar;
    const json liste = c.get("/api/belgeler?boyut=50").json();
    for (const auto& b : liste["kayitlar"])
        durumlar[b["dosya_adi"].get<std::string>()] = {b["durum"].get<std::string>(), b["ozet"].get<std::string>()};
    EXPECT_EQ(durumlar.size(), 4u) << liste.dump();
    using Cift = std::pair<std::string, std::string>;
    EXPECT_EQ(durumlar["fatura.pdf"], Cift("Hazır", "PDF2026000000001 · 2026-03-15 · 1.200,00 · 1 sayfa · 770"));
    EXPECT_EQ(durumlar["tutmuyor.pdf"],
              Cift("Kontrol gerekli", "PDF alanları eksik/uyumsuz: matrah + KDV toplamı belgedeki toplamla tutmuyor"));
    EXPECT_EQ(durumlar["tarama.pdf"],
              Cift("Kontrol gerekli", "metin katmanı yok (0 akış) — taranmış PDF; TOLVA_PDF_OCR=1 ile deneysel OCR"));
    EXPECT_EQ(durumlar["sifreli.pdf"], Cift("Kontrol gerekli", "PDF şifreli, metin okunamadı"));
}

// The scan reads PDFs on its preparing threads and commits in short groups, letting a waiting
// write in after each: a settings write made meanwhile waits a moment for the store, never the
// whole wait. A trigger makes each document's storing slower, so that the reading outlasts the
// wait.
TEST(PdfAlim, TaramaSurerkenAyarYazmalariGecer) {
    OrtamDegiskeni ocr("TOLVA_PDF_OCR", nullptr);
    TestAjani ajan;
    GeciciKlasor kaynak;
    auto c = ajan.istemci();
    ASSERT_EQ(c.post_json("/api/firma", R"({"kod":"ACME"})").durum, 200);
    ajan.depoda([](tolva::db::Baglanti& b) {
        ASSERT_TRUE(b.calistir(
            "create trigger yavaslat after update of durum on belge begin "
            "select sum(x) from (with recursive r(x) as (select 1 union all select x + 1 from r where x < 20000) "
            "select x from r); end;"));
    });
    constexpr int kBelge = 1500;
    for (int i = 0; i < kBelge; ++i)
        dosya_yaz(kaynak.yol() / fmt::format("{:02}", i % 20) / fmt::format("f{:05}.pdf", i),
                  metin_pdf(fatura(fmt::format("PDF2026{:09}", i), "1.200,00")));

    auto y = c.post_json("/api/tara", json{{"klasor", kaynak.yol().string()}, {"firma", "ACME"}}.dump());
    ASSERT_EQ(y.durum, 200) << y.govde;
    auto yazan = ajan.istemci();
    int yazilan = 0;
    std::chrono::steady_clock::duration en_uzun{};
    while (ajan.durum().isleniyor->load() > 0) {
        const auto once = std::chrono::steady_clock::now();
        const auto firma = yazan.post_json("/api/firma", json{{"kod", fmt::format("F{}", yazilan)}}.dump());
        const auto ayar = yazan.post_json("/api/kural-ayari", json{{"firma", "ACME"}, {"vergi_kurali", yazilan % 2 == 0}}.dump());
        en_uzun = std::max(en_uzun, std::chrono::steady_clock::now() - once);
        ASSERT_EQ(firma.durum, 200) << firma.govde;
        ASSERT_EQ(ayar.durum, 200) << ayar.govde;
        ++yazilan;
    }
    // About six seconds here: longer than the store's wait. A write waits for one group at most.
    EXPECT_LT(en_uzun, std::chrono::seconds(1));
    EXPECT_GT(yazilan, 20);
    const json j = c.get("/api/belgeler?boyut=1&durum=Y%C3%BCklendi").json();
    EXPECT_EQ(j["toplam"], 0) << j.dump();
}

}  // namespace

// PDF invoices end to end over loopback: a scan folder with a text-layer invoice, a scanned
// page without text and an encrypted file, read in the background into a real store.
#include <chrono>
#include <map>
#include <string>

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

}  // namespace

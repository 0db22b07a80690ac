/*
 * Checks how JSON input is read into the sales, payroll and report structs and written back. One
 * test starts from a minimal invoice, looks at the defaults it receives, compares the written text
 * exactly and reads it again to prove the round trip. The other runs small report bodies through
 * the reader and records which are accepted. Together they fix the input contract: unknown fields
 * are ignored, while wrong types and absent required fields are errors.
 */
#include "tolva/kontrol/girdi.hpp"

#include <gtest/gtest.h>

namespace tolva::kontrol::girdi {
namespace {

// Dereferences the parse result directly, so the text passed in must be valid JSON.
json::Json J(const char* metin) { return *json::kati_oku(metin); }

TEST(Girdi, VarsayilanlarVeSaklananBicim) {
    // Holds the required fields plus one unknown field, which the reader must skip without an
    // error.
    const auto liste = satis_listesi_oku(J(R"([{"fatura_no":"F1","tarih":"2025-03-01","matrah":"100","toplam":"120",
        "odenecek":"120","bilinmeyen":5}])"));
    ASSERT_TRUE(liste) << liste.hata();
    const auto& f = liste->at(0);
    EXPECT_EQ(f.kdv, "0");
    EXPECT_EQ(f.tevkifat, "0");
    EXPECT_EQ(f.alici_ulke, "TR");
    EXPECT_EQ(f.tipi, "satis");
    EXPECT_EQ(f.kaynak, "xml");
    EXPECT_TRUE(f.kdv_satirlari.empty());
    EXPECT_FALSE(f.istisna_kodu);
    const std::string yazili = satis_listesi_yaz(*liste);
    // The whole string is compared, so field order counts as well. Optional values that were
    // absent are written as null, and a missing alici_vkn becomes "".
    EXPECT_EQ(yazili,
              R"([{"fatura_no":"F1","tarih":"2025-03-01","alici_vkn":"","alici_ulke":"TR","tipi":"satis","matrah":"100",)"
              R"("kdv_satirlari":[],"kdv":"0","toplam":"120","tevkifat":"0","tevkifat_ubl_kodu":null,)"
              R"("tevkifat_pay_ondalik":null,"odenecek":"120","istisna_kodu":null,"iptal":false,"kaynak":"xml"}])");
    // Reading the written text must give an equal list, so the defaults now spelled out mean the
    // same as leaving the fields out.
    EXPECT_EQ(*satis_listesi_oku(J(yazili.c_str())), *liste);

    const auto m = muhsgk_girdisi_oku(J(R"({"bordro":[{"tc":"1","brut":"10","huzur_hakki":true}],
        "ozet":{"satirlar":[{"kod":"012"}]},"tahakkuk":{"donem_yil":2025,"donem_ay":3,"vkn":"ğ"}})"));
    ASSERT_TRUE(m) << m.hata();
    const std::string mt = muhsgk_girdisi_yaz(*m);
    EXPECT_EQ(*muhsgk_girdisi_oku(J(mt.c_str())), *m);
    EXPECT_NE(mt.find(R"("vkn":"ğ")"), std::string::npos);
    EXPECT_EQ(muhsgk_girdisi_yaz(MuhsgkGirdisi{}), R"({"bordro":[],"ozet":null,"tahakkuk":null})");
}

TEST(Girdi, KatiOkuma) {
    struct Durum {
        const char* govde;
        bool gecerli;
    };
    // Small numbers are checked for their 0 to 255 width and not for meaning, so saat 24 passes
    // while 256 and -1 fail. Null is not the same as absent: kdv may be left out, yet "kdv":null
    // is refused. "kaydett" passes as an unknown field.
    const Durum durumlar[] = {
        {R"({})", true},
        {R"({"donem":null})", false},
        {R"({"bugun":null})", true},
        {R"({"saat":24})", true},
        {R"({"saat":256})", false},
        {R"({"saat":-1})", false},
        {R"({"kaydet":"true"})", false},
        {R"({"kaydett":true})", true},
        {R"({"satis":null})", true},
        {R"({"satis":[]})", true},
        {R"({"satis":{}})", false},
        {R"({"satis":[{"fatura_no":"F","tarih":"t","matrah":100,"toplam":"1","odenecek":"1"}]})", false},
        {R"({"satis":[{"fatura_no":"F","tarih":"t","matrah":"100","odenecek":"1"}]})", false},
        {R"({"satis":[{"fatura_no":"F","tarih":"t","matrah":"1","toplam":"1","odenecek":"1","tevkifat_pay_ondalik":256}]})", false},
        {R"({"satis":[{"fatura_no":"F","tarih":"t","matrah":"1","toplam":"1","odenecek":"1","tevkifat_pay_ondalik":5.0}]})", false},
        {R"({"satis":[{"fatura_no":"F","tarih":"t","matrah":"1","toplam":"1","odenecek":"1","tevkifat_pay_ondalik":"5"}]})", false},
        {R"({"satis":[{"fatura_no":"F","tarih":"t","matrah":"1","toplam":"1","odenecek":"1","tevkifat_pay_ondalik":null}]})", true},
        {R"({"satis":[{"fatura_no":"F","tarih":"t","matrah":"1","toplam":"1","odenecek":"1","kdv":null}]})", false},
        {R"({"satis":[{"fatura_no":"F","tarih":"t","matrah":"1","toplam":"1","odenecek":"1","kdv_satirlari":[{"yuzde":20,"matrah":"1"}]}]})", false},
        {R"({"muhsgk":{"tahakkuk":{"donem_yil":2025}}})", false},
        {R"({"muhsgk":{"tahakkuk":{"donem_ay":3}}})", false},
        {R"({"muhsgk":{"bordro":[{"brut":"1"}]}})", false},
        {R"({"muhsgk":{"ozet":null,"tahakkuk":null}})", true},
    };
    for (const auto& d : durumlar) EXPECT_EQ(rapor_girdisi_oku(J(d.govde)).tamam(), d.gecerli) << d.govde;
    // The error text names the missing field, so changing its wording breaks this line.
    EXPECT_EQ(rapor_girdisi_oku(J(R"({"muhsgk":{"tahakkuk":{"donem_yil":2025}}})")).hata(), "missing field `donem_ay`");
    const auto g = rapor_girdisi_oku(J(R"({"satis":[],"saat":7})"));
    ASSERT_TRUE(g);
    // An empty list must stay distinct from an absent one: satis is set and empty here, while
    // muhsgk, which was not sent, stays unset.
    EXPECT_TRUE(g->satis && g->satis->empty());
    EXPECT_EQ(g->saat, 7);
    EXPECT_FALSE(g->muhsgk);
}

}  // namespace
}  // namespace tolva::kontrol::girdi

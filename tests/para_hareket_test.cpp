// Money in its own currency, each movement posted once, every tax on its own account: e-invoices
// and bank statements scanned through POST /api/tara into a real store, each with the status
// it reaches, its blocking findings, its planned voucher and what the export writes for it.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "muhasebe/fis_plani.hpp"
#include "ortak/test_ajan.hpp"
#include "ortak/yardimci.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tolva::test::GeciciKlasor;
using tolva::test::TestAjani;

const fs::path kVeri = fs::path(TOLVA_TEST_VERI) / "para_hareket";

std::string oku(const fs::path& yol) {
    std::ifstream f(yol, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class ParaHareket : public ::testing::Test {
protected:
    TestAjani ajan;
    tolva::test::HttpIstemci c = ajan.istemci();
    std::vector<std::unique_ptr<GeciciKlasor>> klasorler;  // documents are read again from their files

    void SetUp() override {
        ASSERT_EQ(c.post_json("/api/firma", R"({"kod":"ACME","ad":"Acme Muhasebe"})").durum, 200);
        kural(false);
    }
    void kural(bool vergi) {
        const auto y = c.post_json("/api/kural-ayari", json{{"firma", "ACME"}, {"firma_vkn", "3141592650"},
                                                             {"vergi_kurali", vergi}}.dump());
        ASSERT_EQ(y.durum, 200) << y.govde;
    }
    void ogret(const std::map<std::string, std::string>& kalemler) {
        for (const auto& [kalem, hesap] : kalemler)
            ASSERT_EQ(c.post_json("/api/kalem", json{{"kalem", kalem}, {"hesap", hesap}}.dump()).durum, 200) << kalem;
    }

    // Scans a fresh folder holding the fixture for the firm and waits until it is read; its id.
    std::string tara(const std::string& ad) {
        const GeciciKlasor& k = *klasorler.emplace_back(std::make_unique<GeciciKlasor>());
        tolva::test::dosya_yaz(k.yol() / ad, oku(kVeri / ad));
        auto y = c.post_json("/api/tara", json{{"klasor", k.yol().string()}, {"firma", "ACME"}}.dump());
        EXPECT_EQ(y.durum, 200) << y.govde;
        bekle();
        return kimlik(ad);
    }
    std::string kimlik(const std::string& ad) {
        std::string id = tek("select id from belge where dosya_adi = '" + ad + "'");
        if (!id.empty()) id.pop_back();
        return id;
    }
    void bekle() {
        ASSERT_TRUE(tolva::test::kosul_bekle([&] {
            return tek("select count(*) from belge where durum = 'Yüklendi'") == "0\n" && !ajan.durum().isleniyor->load();
        }));
    }
    void yeniden_oku(const std::string& durum) {
        auto y = c.post_json("/api/belgeler/yeniden-isle", json{{"durumlar", {durum}}}.dump());
        ASSERT_EQ(y.durum, 200) << y.govde;
        ASSERT_EQ(y.json()["islenecek"], 1);
        bekle();
    }
    // The rows of the query, each followed by a line end.
    std::string tek(const std::string& sql) {
        std::string s;
        for (const auto& satir : ajan.depoda([&](tolva::db::Baglanti& b) { return tolva::test::sorgu_satirlari(b, sql); }))
            s += satir + "\n";
        return s;
    }
    std::string durum(const std::string& id) {
        std::string d = tek("select durum from belge where id = '" + id + "'");
        return d.empty() ? d : d.substr(0, d.size() - 1);
    }
    std::string ozet(const std::string& id) {
        std::string d = tek("select ozet from belge where id = '" + id + "'");
        return d.empty() ? d : d.substr(0, d.size() - 1);
    }
    std::string engelleyen(const std::string& id) {
        return tek("select kural, mesaj from baglama_bulgu where engeller = 1 and belge_id = '" + id + "' order by tur, sira");
    }
    std::string bulgular(const std::string& id) { return tek("select mesaj from baglama_bulgu where belge_id = '" + id + "'"); }
    // The planned lines of the document's first voucher, "hesap|borç|alacak|açıklama".
    std::vector<std::string> plan(const std::string& id) {
        const json p = c.get("/api/belge/" + id + "/plan").json();
        std::vector<std::string> v;
        if (p["durum"] != "hazir") return {"plan yok: " + p.value("mesaj", std::string())};
        for (const auto& s : p["satirlar"])
            v.push_back(s["hesap"].get<std::string>() + "|" + s["borc"].get<std::string>() + "|" +
                        s["alacak"].get<std::string>() + "|" + s["aciklama"].get<std::string>());
        return v;
    }
};

// Export lines of one document, each without its voucher number.
std::vector<std::string> aktarilan(const std::string& csv, const std::string& id) {
    const std::string no = tolva::ajan::fis_numarasi(id);
    std::vector<std::string> satirlar;
    for (std::size_t bas = 0; bas < csv.size();) {
        const std::size_t son = std::min(csv.find('\n', bas), csv.size());
        std::string satir = csv.substr(bas, son - bas);
        if (!satir.empty() && satir.back() == '\r') satir.pop_back();
        if (satir.starts_with(no + ";") || satir.starts_with(no + "-")) satirlar.push_back(satir.substr(satir.find(';') + 1));
        bas = son + 1;
    }
    return satirlar;
}

TEST_F(ParaHareket, GercekYolTablosu) {
    ogret({{"Telefon hizmeti", "770"},          {"Temizlik hizmeti", "770"},      {"Hukuki danışmanlık", "770"},
           {"Yazılım lisansı", "770"},          {"LIRA SAYFA KIRA", "770"},       {"BA HARF KIRA", "770"},
           {"BA HARF TAHSILAT", "120"},         {"BA HARF ELEKTRIK", "770"},      {"BA SUTUN AIDAT", "770"},
           {"BA SUTUN IADE", "120"},            {"BAKIYE SOLDA KIRA", "770"},     {"BAKIYE SOLDA TAHSILAT", "120"},
           {"IKIZ MT ELEKTRIK", "770"},         {"IKIZ MT EFT UCRETI", "770"},    {"ELEKTRIK FATURASI HAZIRAN", "770"},
           {"EFT MASRAFI", "770"},              {"MUSTERI ODEMESI VEGA", "120"},  {"POS KOMISYONU", "770"},
           {"IKIZ2 VEGA TAHSILAT", "120"},      {"IKIZ2 POS KOMISYON", "770"},    {"IKIZ3 SU FATURASI", "770"},
           {"IKIZ3 HAVALE GELEN", "120"},       {"Su faturası", "770"},           {"Gelen havale", "120"},
           {"Kırtasiye ödemesi", "770"},        {"Faiz geliri", "642"},           {"IKIZ4 KIRTASIYE", "770"},
           {"IKIZ4 FAIZ", "642"},               {"BEKLEYEN YANINDA TAHSILAT", "120"}, {"OFX LIRA TAHSILAT", "120"},
           {"OFX DOLAR ODEME", "770"},          {"DOVIZ SAYFA TAHSILAT", "120"},  {"PARASIZ EKSTRE ODEME", "770"}});

    struct Durum {
        const char* ad;
        std::vector<std::string> onceki;  // fixtures scanned first, one scan each
        std::string dosya;
        std::string durum;
        std::string ozet_sonu;   // the summary line ends so ("" unchecked)
        std::string engelleyen;  // blocking findings, "kural|mesaj" a line
        std::string bulguda;     // a text one of its findings holds ("" unchecked)
        std::vector<std::string> plan;  // the first planned voucher ({} unchecked)
        std::map<std::string, std::vector<std::string>> aktarim;  // file → its export lines
        std::function<void()> hazirla = nullptr;
    };
    const std::string oiv_plani_999 = "999|7.50|0.00|KDV dışı vergi (4080)";
    const Durum durumlar[] = {
        // ---- The currency of an e-invoice.
        {"kodsuz, tutarlar avro: avro faturası", {}, "eur-kodsuz.xml", "Kontrol gerekli",
         " · dövizli belge: kur ve TL karşılığı elle girilmeli", "", "", {}, {{"eur-kodsuz.xml", {}}}},
        {"kod lira, tutarlar dolar", {}, "usd-tutarli-try.xml", "Kontrol gerekli",
         " · para birimi tutarsız: belge TRY, tutarlar USD", "", "", {}, {{"usd-tutarli-try.xml", {}}}},
        {"avro faturası lira eşleriyle avro kalır", {}, "eur-lira-esli.xml", "Kontrol gerekli",
         " · dövizli belge: kur ve TL karşılığı elle girilmeli", "", "", {}, {{"eur-lira-esli.xml", {}}}},
        {"TL kodlu, tutarlar TRY: vergi satırları kalır", {}, "tl-oivli.xml", "Kontrol gerekli",
         " · KDV dışı vergi (4080) var; vergi kuralı kapalı", "", "",
         {"770|100.00|0.00|Örnek İletişim A.Ş.", "191|20.00|0.00|KDV", oiv_plani_999,
          "320|0.00|127.50|Örnek İletişim A.Ş."},
         {{"tl-oivli.xml", {}}}},
        // ---- Taxes other than VAT.
        {"ÖİV, vergi kuralı kapalı", {}, "oiv.xml", "Kontrol gerekli",
         " · KDV dışı vergi (4080) var; vergi kuralı kapalı", "", "",
         {"770|100.00|0.00|Örnek İletişim A.Ş.", "191|20.00|0.00|KDV", oiv_plani_999,
          "320|0.00|127.50|Örnek İletişim A.Ş."},
         {{"oiv.xml", {}}}},
        {"stopaj, vergi kuralı kapalı", {}, "stopaj.xml", "Kontrol gerekli",
         " · KDV dışı vergi (0003) var; vergi kuralı kapalı", "", "",
         {"770|1000.00|0.00|Av. Deniz Kaya", "191|200.00|0.00|KDV", "320|0.00|1000.00|Av. Deniz Kaya",
          "999|0.00|200.00|KDV dışı vergi (0003)"},
         {{"stopaj.xml", {}}}},
        {"KDV tevkifatı tek başına: bugünkü fiş", {}, "tevkifat.xml", "Hazır", "", "", "",
         {"770|100.00|0.00|Örnek İletişim A.Ş.", "191|20.00|0.00|KDV", "320|0.00|110.00|Örnek İletişim A.Ş.",
          "360|0.00|10.00|KDV tevkifatı"},
         {{"tevkifat.xml",
           {"08.05.2024;770;Örnek İletişim A.Ş.;PRA2024000000007;1234567890;100,00;0,00",
            "08.05.2024;191;KDV;PRA2024000000007;1234567890;20,00;0,00",
            "08.05.2024;320;Örnek İletişim A.Ş.;PRA2024000000007;1234567890;0,00;110,00",
            "08.05.2024;360;KDV tevkifatı;PRA2024000000007;1234567890;0,00;10,00"}}}},
        {"KDV dışı vergili satış", {}, "satis-oiv.xml", "Kontrol gerekli",
         " · KDV dışı vergi (4080) var; vergi kuralı kapalı", "|KDV dışı vergi (4080) var; vergi kuralı kapalı\n", "",
         {"120|127.50|0.00|Satış SAT2024000000001", "600|0.00|100.00|satış geliri", "391|0.00|20.00|hesaplanan kdv",
          "999|0.00|7.50|KDV dışı vergi (4080)"},
         {{"satis-oiv.xml", {}}}},
        // ---- The currency of a statement.
        {"başlıkta dolar adlı sayfa", {}, "doviz-sayfa.csv", "Kontrol gerekli", "",
         "|dövizli ekstre (USD): hareketler TL karşılığı olmadan kaydedilmez\n", "", {}, {{"doviz-sayfa.csv", {}}}},
        {"para birimi adlanmayan sayfa liradır", {}, "lira-sayfa.csv", "Hazır", "", "", "", {},
         {{"lira-sayfa.csv", {"03.06.2024;770;LIRA SAYFA KIRA;;;2500,00;0,00", "03.06.2024;102;LIRA SAYFA KIRA;;;0,00;2500,00"}}}},
        {"kendi parası olan OFX hareketi", {}, "ofx-dolar.ofx", "Kontrol gerekli", "",
         "|dövizli ekstre (TR77 0001: USD): hareketler TL karşılığı olmadan kaydedilmez\n", "", {},
         {{"ofx-dolar.ofx", {}}}},
        {"bakiyeleri para birimi taşımayan MT940", {}, "mt940-parasiz.sta", "Kontrol gerekli", "",
         "|ekstrenin para birimi okunamadı (TR560006400000112345679001): hareketler TL olduğu bilinmeden kaydedilmez\n", "",
         {}, {{"mt940-parasiz.sta", {}}}},
        // ---- Signs and columns of a sheet.
        {"B/A harfli tutarlar", {}, "ba-harfli.csv", "Hazır", "", "", "", {},
         {{"ba-harfli.csv",
           {"05.06.2024;770;BA HARF KIRA;;;750,25;0,00", "05.06.2024;102;BA HARF KIRA;;;0,00;750,25",
            "06.06.2024;102;BA HARF TAHSILAT;;;1500,00;0,00", "06.06.2024;120;BA HARF TAHSILAT;;;0,00;1500,00",
            "07.06.2024;770;BA HARF ELEKTRIK;;;125,50;0,00", "07.06.2024;102;BA HARF ELEKTRIK;;;0,00;125,50"}}}},
        {"yalnız B/A başlıklı işaret sütunu", {}, "ba-sutunu.csv", "Hazır", "", "", "", {},
         {{"ba-sutunu.csv",
           {"08.06.2024;770;BA SUTUN AIDAT;;;320,00;0,00", "08.06.2024;102;BA SUTUN AIDAT;;;0,00;320,00",
            "09.06.2024;102;BA SUTUN IADE;;;80,00;0,00", "09.06.2024;120;BA SUTUN IADE;;;0,00;80,00"}}}},
        {"solda bakiye tutarı, Borç/Alacak sütunu", {}, "bakiye-solda.csv", "Hazır", "", "", "", {},
         {{"bakiye-solda.csv",
           {"11.06.2024;770;BAKIYE SOLDA KIRA;;;900,00;0,00", "11.06.2024;102;BAKIYE SOLDA KIRA;;;0,00;900,00",
            "12.06.2024;102;BAKIYE SOLDA TAHSILAT;;;200,00;0,00", "12.06.2024;120;BAKIYE SOLDA TAHSILAT;;;0,00;200,00"}}}},
        // ---- The same movements in two formats, in both orders. Two equal fees of a day pair
        // once: the second fee of the MT940 has no twin.
        {"MT940 sonra camt.053", {"ikiz1.sta"}, "ikiz1.xml", "Kontrol gerekli", "",
         "B-045|2 hareket: aynı hareket 'ikiz1.sta' belgesinde de kayıtlı, iki kez fişe girer; inceleme gerekli\n",
         "ekstre dönemleri 1 gün çakışıyor\n", {},
         {{"ikiz1.xml", {}},
          {"ikiz1.sta",
           {"14.06.2024;770;IKIZ MT ELEKTRIK;;;45,00;0,00", "14.06.2024;102;IKIZ MT ELEKTRIK;;;0,00;45,00",
            "14.06.2024;770;IKIZ MT EFT UCRETI;;;5,00;0,00", "14.06.2024;102;IKIZ MT EFT UCRETI;;;0,00;5,00",
            "14.06.2024;770;IKIZ MT EFT UCRETI;;;5,00;0,00", "14.06.2024;102;IKIZ MT EFT UCRETI;;;0,00;5,00"}}}},
        {"camt.053 sonra MT940", {"ikiz2.xml"}, "ikiz2.sta", "Kontrol gerekli", "",
         "B-045|2 hareket: aynı hareket 'ikiz2.xml' belgesinde de kayıtlı, iki kez fişe girer; inceleme gerekli\n", "",
         {},
         {{"ikiz2.sta", {}},
          {"ikiz2.xml",
           {"20.06.2024;102;MUSTERI ODEMESI VEGA;;;300,00;0,00", "20.06.2024;120;MUSTERI ODEMESI VEGA;;;0,00;300,00",
            "20.06.2024;770;POS KOMISYONU;;;30,00;0,00", "20.06.2024;102;POS KOMISYONU;;;0,00;30,00"}}}},
        {"MT940 sonra bankanın CSV'si", {"ikiz3.sta"}, "ikiz3.csv", "Kontrol gerekli", "",
         "B-045|2 hareket: aynı hareket 'ikiz3.sta' belgesinde de kayıtlı, iki kez fişe girer; inceleme gerekli\n", "",
         {},
         {{"ikiz3.csv", {}},
          {"ikiz3.sta",
           {"24.06.2024;770;IKIZ3 SU FATURASI;;;410,00;0,00", "24.06.2024;102;IKIZ3 SU FATURASI;;;0,00;410,00",
            "24.06.2024;102;IKIZ3 HAVALE GELEN;;;620,00;0,00", "24.06.2024;120;IKIZ3 HAVALE GELEN;;;0,00;620,00"}}}},
        {"CSV sonra MT940", {"ikiz4.csv"}, "ikiz4.sta", "Kontrol gerekli", "",
         "B-045|2 hareket: aynı hareket 'ikiz4.csv' belgesinde de kayıtlı, iki kez fişe girer; inceleme gerekli\n", "",
         {},
         {{"ikiz4.sta", {}},
          {"ikiz4.csv",
           {"27.06.2024;770;Kırtasiye ödemesi;;;77,70;0,00", "27.06.2024;102;Kırtasiye ödemesi;;;0,00;77,70",
            "27.06.2024;102;Faiz geliri;;;12,30;0,00", "27.06.2024;642;Faiz geliri;;;0,00;12,30"}}}},
        // ---- A pending camt.053 entry is no lost row.
        {"bekleyen kayıt", {}, "bekleyen.xml", "Hazır", "", "", "bekleyen hareket, fişe girmez", {},
         {{"bekleyen.xml",
           {"28.06.2024;102;BEKLEYEN YANINDA TAHSILAT;;;200,00;0,00",
            "28.06.2024;120;BEKLEYEN YANINDA TAHSILAT;;;0,00;200,00"}}}},
        // Last: the tax rules switched on.
        {"ÖİV, vergi kuralı açık", {}, "oiv-kurali.xml", "Hazır", " · stopaj/vergi fişi hazır [K-021]", "", "",
         {"770|100.00|0.00|Örnek İletişim A.Ş.", "770 08 001|7.50|0.00|özel iletişim vergisi KKEG",
          "191|20.00|0.00|indirilecek KDV", "320|0.00|127.50|Örnek İletişim A.Ş."},
         {{"oiv-kurali.xml",
           {"07.05.2024;770;Örnek İletişim A.Ş.;PRA2024000000006;1234567890;100,00;0,00",
            "07.05.2024;770.08.001;özel iletişim vergisi KKEG;PRA2024000000006;1234567890;7,50;0,00",
            "07.05.2024;191;indirilecek KDV;PRA2024000000006;1234567890;20,00;0,00",
            "07.05.2024;320;Örnek İletişim A.Ş.;PRA2024000000006;1234567890;0,00;127,50"}}},
         [&] { kural(true); }},
        {"KDV dışı vergili satış, vergi kuralı açık", {}, "satis-oiv-kurali.xml", "Kontrol gerekli",
         " · KDV dışı vergi (4080) var; satış faturasında vergi kuralı yok, elle girilmeli",
         "|KDV dışı vergi (4080) var; satış faturasında vergi kuralı yok, elle girilmeli\n", "",
         {"120|127.50|0.00|Satış SAT2024000000002", "600|0.00|100.00|satış geliri", "391|0.00|20.00|hesaplanan kdv",
          "999|0.00|7.50|KDV dışı vergi (4080)"},
         {{"satis-oiv-kurali.xml", {}}}},
    };

    for (const auto& d : durumlar) {
        SCOPED_TRACE(d.ad);
        for (const auto& dosya : d.onceki) {
            const std::string id = tara(dosya);
            ASSERT_EQ(durum(id), "Hazır") << ozet(id);
        }
        if (d.hazirla) d.hazirla();
        const std::string id = tara(d.dosya);
        ASSERT_FALSE(id.empty());
        EXPECT_EQ(durum(id), d.durum) << ozet(id);
        if (!d.ozet_sonu.empty()) {
            EXPECT_TRUE(ozet(id).ends_with(d.ozet_sonu)) << ozet(id);
        }
        EXPECT_EQ(engelleyen(id), d.engelleyen);
        if (!d.bulguda.empty()) {
            EXPECT_NE(bulgular(id).find(d.bulguda), std::string::npos) << bulgular(id);
        }
        if (!d.plan.empty()) {
            EXPECT_EQ(plan(id), d.plan);
        }
    }

    // The export of every ready document: each movement once, each tax on its account.
    auto y = c.get("/api/fis-disa-aktar?bicim=notr-csv&isaretle=hayir");
    ASSERT_EQ(y.durum, 200) << y.govde;
    for (const auto& d : durumlar) {
        SCOPED_TRACE(d.ad);
        for (const auto& [dosya, satirlar] : d.aktarim) EXPECT_EQ(aktarilan(y.govde, kimlik(dosya)), satirlar) << dosya;
    }
}

// The document registered later is the one held back, whichever is read last: reading the
// earlier one again does not hold it back, and once the later one has been read first, reading
// the earlier one moves the finding onto the later one; a later one that has left already
// holds the earlier one back instead.
TEST_F(ParaHareket, SonrakiKayitliBelgeBekletilir) {
    ogret({{"IKIZ MT ELEKTRIK", "770"}, {"IKIZ MT EFT UCRETI", "770"}, {"ELEKTRIK FATURASI HAZIRAN", "770"},
           {"EFT MASRAFI", "770"}});
    const std::string mt = tara("ikiz1.sta"), camt = tara("ikiz1.xml");
    const std::string camt_bulgusu =
        "B-045|2 hareket: aynı hareket 'ikiz1.sta' belgesinde de kayıtlı, iki kez fişe girer; inceleme gerekli\n";
    const std::string mt_bulgusu =
        "B-045|2 hareket: aynı hareket 'ikiz1.xml' belgesinde de kayıtlı, iki kez fişe girer; inceleme gerekli\n";
    ASSERT_EQ(durum(mt), "Hazır");
    ASSERT_EQ(durum(camt), "Kontrol gerekli");
    EXPECT_EQ(engelleyen(camt), camt_bulgusu);

    yeniden_oku("Hazır");
    EXPECT_EQ(durum(mt), "Hazır") << ozet(mt);
    EXPECT_EQ(engelleyen(camt), camt_bulgusu);

    // As if the camt.053 file had been registered first but read after the MT940.
    ajan.sql("update belge set olusturma = '2000-01-01T00:00:00Z' where id = '" + camt + "'");
    yeniden_oku("Kontrol gerekli");
    EXPECT_EQ(durum(camt), "Hazır") << ozet(camt);
    EXPECT_EQ(engelleyen(camt), "");
    EXPECT_EQ(durum(mt), "Kontrol gerekli");
    EXPECT_EQ(engelleyen(mt), mt_bulgusu);
    EXPECT_TRUE(ozet(mt).ends_with("3 banka hareketi · tümü eşleşti · kontrol: [B-045] 2 hareket: aynı hareket "
                                   "'ikiz1.xml' belgesinde de kayıtlı, iki kez fişe girer; inceleme gerekli"))
        << ozet(mt);

    // The later one was approved: it cannot be held back any more, so the earlier one is.
    ajan.sql("update belge set durum = 'Onaylandı' where id = '" + mt + "'");
    yeniden_oku("Hazır");
    EXPECT_EQ(durum(camt), "Kontrol gerekli");
    EXPECT_EQ(engelleyen(camt), "B-045|2 hareket: aynı hareket 'ikiz1.sta' belgesinde de kayıtlı, iki kez fişe girer; "
                                "inceleme gerekli\n");
    EXPECT_EQ(durum(mt), "Onaylandı");
}

// A document exported or sent while "Hazır" keeps its status but has left: when it is the one
// registered later, the earlier one is held back in its place. A transfer taken back no longer
// counts. (The CSV was read and exported first; the MT940, registered first as if by a scan
// running beside it, is read after.)
TEST_F(ParaHareket, AyrilmisBelgeBekletilmez) {
    ogret({{"IKIZ3 SU FATURASI", "770"}, {"IKIZ3 HAVALE GELEN", "120"}, {"Su faturası", "770"},
           {"Gelen havale", "120"}});
    const std::string csv = tara("ikiz3.csv");
    ASSERT_EQ(durum(csv), "Hazır") << ozet(csv);
    auto y = c.get("/api/fis-disa-aktar?bicim=notr-csv");
    ASSERT_EQ(y.durum, 200) << y.govde;
    ASSERT_EQ(y.baslik("x-tolva-isaretlenen"), "1");
    const std::string mt = tara("ikiz3.sta");
    ajan.sql("update belge set olusturma = '2000-01-01T00:00:00Z' where id = '" + mt + "'");
    const std::string mt_bulgusu =
        "B-045|2 hareket: aynı hareket 'ikiz3.csv' belgesinde de kayıtlı, iki kez fişe girer; inceleme gerekli\n";
    const std::string csv_bulgusu =
        "B-045|2 hareket: aynı hareket 'ikiz3.sta' belgesinde de kayıtlı, iki kez fişe girer; inceleme gerekli\n";

    // Exported: the export mark and its ledger row.
    yeniden_oku("Kontrol gerekli");
    EXPECT_EQ(durum(mt), "Kontrol gerekli");
    EXPECT_EQ(engelleyen(mt), mt_bulgusu);
    EXPECT_EQ(durum(csv), "Hazır") << ozet(csv);
    EXPECT_EQ(engelleyen(csv), "");
    // Nor when the exported one is read again.
    yeniden_oku("Hazır");
    EXPECT_EQ(durum(csv), "Hazır") << ozet(csv);
    EXPECT_EQ(engelleyen(csv), "");
    EXPECT_EQ(durum(mt), "Kontrol gerekli");
    EXPECT_EQ(engelleyen(mt), mt_bulgusu);

    // The export taken back: the later one is held back again.
    y = c.post_json("/api/belge/" + csv + "/onay", json{{"islem", "geri_al"}, {"neden", "dosya kullanılmadı"}}.dump());
    ASSERT_EQ(y.durum, 200) << y.govde;
    yeniden_oku("Kontrol gerekli");
    EXPECT_EQ(durum(mt), "Hazır") << ozet(mt);
    EXPECT_EQ(durum(csv), "Kontrol gerekli");
    EXPECT_EQ(engelleyen(csv), csv_bulgusu);

    // Sent to an ERP: a ledger row alone, no export mark.
    ajan.sql("insert into aktarim (belge_id, hedef, birim, referans, zaman, kim) values ('" + csv +
             "', 'erp:logo', 'fis:0', 'L-1', '2024-07-01T10:00:00Z', 'test')");
    yeniden_oku("Hazır");
    EXPECT_EQ(durum(mt), "Kontrol gerekli");
    EXPECT_EQ(engelleyen(mt), mt_bulgusu);
    EXPECT_EQ(engelleyen(csv), "");
    EXPECT_EQ(durum(csv), "Hazır") << ozet(csv);

    // Nothing of the MT940 goes out beside the CSV's movements.
    y = c.get("/api/fis-disa-aktar?bicim=notr-csv&isaretle=hayir&yalniz_yeni=hayir");
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(aktarilan(y.govde, mt), std::vector<std::string>{});
}

// An IBAN and a local account number name two accounts: the same amounts on the same day are
// no twins there, and a movement within one cent is not the same movement.
TEST_F(ParaHareket, HesapVeTutarTamTutmali) {
    ogret({{"IKIZ MT ELEKTRIK", "770"}, {"IKIZ MT EFT UCRETI", "770"}, {"ELEKTRIK FATURASI HAZIRAN", "770"},
           {"EFT MASRAFI", "770"}});
    tara("ikiz1.sta");
    const GeciciKlasor& k = *klasorler.emplace_back(std::make_unique<GeciciKlasor>());
    const auto degistir = [](std::string metin, const std::vector<std::pair<std::string, std::string>>& ciftler) {
        for (const auto& [eski, yeni] : ciftler) metin.replace(metin.find(eski), eski.size(), yeni);
        return metin;
    };
    const std::string camt = oku(kVeri / "ikiz1.xml");
    const std::string yerel =
        degistir(camt, {{"<IBAN>TR560006400000112345679011</IBAN>", "<Othr><Id>0011 2345 6790 11</Id></Othr>"}});
    const std::string kurus = degistir(camt, {{">45.00<", ">45.01<"}, {">5.00<", ">5.01<"}, {">950.00<", ">949.98<"}});
    tolva::test::dosya_yaz(k.yol() / "yerel.xml", yerel);
    tolva::test::dosya_yaz(k.yol() / "kurus.xml", kurus);
    ASSERT_EQ(c.post_json("/api/tara", json{{"klasor", k.yol().string()}, {"firma", "ACME"}}.dump()).durum, 200);
    bekle();
    EXPECT_EQ(durum(kimlik("yerel.xml")), "Hazır") << ozet(kimlik("yerel.xml"));
    EXPECT_EQ(durum(kimlik("kurus.xml")), "Hazır") << ozet(kimlik("kurus.xml"));
}

}  // namespace

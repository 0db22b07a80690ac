// The main road in first real use, over loopback against a real store: generated invoices
// scanned through POST /api/tara, read in the background, then approved, rejected and
// exported. Each case is one invoice a new office meets in its first folders.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "belge_isle/tarama.hpp"
#include "db/belge.hpp"
#include "db/db.hpp"
#include "ortak/test_ajan.hpp"
#include "ortak/ubl_uret.hpp"
#include "ortak/yardimci.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tolva::test::GeciciKlasor;
using tolva::test::TestAjani;
using tolva::test::UblFaturasi;
using tolva::test::dosya_yaz;
using tolva::test::kosul_bekle;
using tolva::test::UblSatiri;

const std::string kFirmaVkn = tolva::test::gecerli_vkn("271828182");



class IlkKullanim : public ::testing::Test {
public:
    TestAjani ajan;
    GeciciKlasor kaynak;
    tolva::test::HttpIstemci c = ajan.istemci();

    void SetUp() override {
        ASSERT_EQ(c.post_json("/api/firma", R"({"kod":"ACME"})").durum, 200);
        ajan.sql("insert into ayar (anahtar, deger) values ('firma_vkn.ACME', '" + kFirmaVkn + "')");
        ASSERT_EQ(c.post_json("/api/kalem", R"({"kalem":"Kırtasiye","hesap":"770"})").durum, 200);
        // Foreign-currency vouchers are built by the firm's currency rule.
        auto y = c.post_json("/api/kural-ayari", R"({"firma":"ACME","doviz_kurali":true})");
        ASSERT_EQ(y.durum, 200) << y.govde;
    }

    std::string tek(const std::string& sql) {
        return ajan.depoda([&](tolva::db::Baglanti& b) {
            auto k = b.hazirla(sql);
            EXPECT_TRUE(k) << sql;
            if (!k) return std::string();
            auto r = k->adim();
            return r && *r ? k->metin(0) : std::string("(yok)");
        });
    }
    void tara_ve_bekle() {
        auto y = c.post_json("/api/tara", json{{"klasor", kaynak.yol().string()}, {"firma", "ACME"}}.dump());
        ASSERT_EQ(y.durum, 200) << y.govde;
        EXPECT_NE(y.json()["yeni"], 0) << y.govde;
        ASSERT_TRUE(kosul_bekle([&] { return ajan.durum().isleniyor->load() == 0; }));
    }
    // dosya_adi → id of every document.
    std::map<std::string, std::string> kimlikler() {
        std::map<std::string, std::string> h;
        const auto y = c.get("/api/belgeler?boyut=200");
        EXPECT_EQ(y.durum, 200) << y.govde;
        const json j = y.json();
        for (const auto& k : j["kayitlar"]) h[k["dosya_adi"].get<std::string>()] = k["id"].get<std::string>();
        return h;
    }
    std::string alan(const std::string& id, const std::string& sutun) {
        return tek("select " + sutun + " from belge where id = '" + id + "'");
    }
};

UblFaturasi alis(const std::string& no, std::vector<UblSatiri> satirlar) {
    UblFaturasi f;
    f.no = no;
    f.satici_vkn = tolva::test::gecerli_vkn("123456789");
    f.alici_vkn = kFirmaVkn;
    f.satirlar = std::move(satirlar);
    return f;
}

TEST_F(IlkKullanim, FaturaTablosu) {
    struct Durum {
        const char* dosya;
        UblFaturasi fatura;
        const char* durum;
        const char* ozette;  // a text the summary holds
        std::function<void(IlkKullanim&, const std::string& id)> ek = nullptr;
    };
    UblSatiri yuzdesiz{"Kırtasiye", 10000, 8};
    yuzdesiz.yuzdesiz = true;
    UblFaturasi hastane = alis("HST2024000000001", {yuzdesiz});
    hastane.belge_yuzde = 8;

    UblSatiri dovizli_satir{"Kırtasiye", 100000, 20};
    dovizli_satir.yuzdesiz = true;
    UblFaturasi istisna = alis("USD2024000000001", {dovizli_satir});
    istisna.para_birimi = "USD";
    istisna.kur = "35.5";
    istisna.kdv = 0;

    UblFaturasi tutmayan_kdv = alis("USD2024000000002", {{"Kırtasiye", 100000, 20}});
    tutmayan_kdv.para_birimi = "USD";
    tutmayan_kdv.kur = "35.5";
    tutmayan_kdv.kdv = 5000;

    UblFaturasi kurus_farki = alis("KRS2024000000001", {{"Kırtasiye", 100000, 20}});
    kurus_farki.toplam = 120300;  // 3 TL over: within half a percent, beyond 2 kuruş

    UblFaturasi tutmayan_kalemler = alis("KLM2024000000001", {{"Kırtasiye", 10000, 20}, {"Bilinmez", 10000, 20}});
    tutmayan_kalemler.matrah = 30000;
    tutmayan_kalemler.kdv = 6000;

    UblFaturasi ihracat;
    ihracat.no = "IHR2024000000001";
    ihracat.profil = "IHRACAT";
    ihracat.satici_vkn = kFirmaVkn;
    ihracat.alici_vkn = tolva::test::gecerli_vkn("555666777");
    ihracat.satirlar = {{"Danışmanlık", 100000, 0}};

    UblFaturasi kisi = alis("KSI2024000000001", {{"Kırtasiye", 10000, 20}});
    kisi.kisi_satici = true;
    kisi.satici = "Ayşe Yılmaz";

    UblFaturasi satici_2222 = alis("VKN2024000000001", {{"Kırtasiye", 10000, 20}});
    satici_2222.satici_vkn = "2222222222";

    const Durum durumlar[] = {
        {"hastane.xml", hastane, "Hazır", "1/1 kalem eşleşti",
         [](IlkKullanim& t, const std::string& id) {
             EXPECT_EQ(t.tek("select kdv_kurus from belge_kalem where belge_id = '" + id + "'"), "800");
         }},
        {"istisna-usd.xml", istisna, "Hazır", "USD",
         [](IlkKullanim& t, const std::string& id) {
             EXPECT_EQ(t.tek("select kdv_kurus || '/' || toplam_kurus from belge_tutar where belge_id = '" + id + "'"),
                       "0/3550000");
             EXPECT_EQ(t.tek("select count(*) from belge_satir where hesap = '191' and belge_id = '" + id + "'"), "0");
             EXPECT_EQ(t.tek("select max(alacak_kurus) from belge_satir where belge_id = '" + id + "'"), "3550000");
         }},
        {"tutmayan-kdv.xml", tutmayan_kdv, "Kontrol gerekli",
         "dövizli belgede KDV oranı faturadaki KDV ile tutmuyor; elle girilmeli"},
        {"kurus-farki.xml", kurus_farki, "Kontrol gerekli", "matrah + KDV - tevkifat toplamla tutmuyor"},
        {"tutmayan-kalemler.xml", tutmayan_kalemler, "Kontrol gerekli",
         "kalem tutarları belge matrahıyla tutmuyor; matrahın tümü 999'a yazılırdı"},
        {"ihracat.xml", ihracat, "Kontrol gerekli", "yurt dışı satış: gelir hesabı elle seçilmeli",
         [](IlkKullanim& t, const std::string& id) {
             EXPECT_EQ(t.c.get("/api/belge/" + id).json()["kontrol_nedeni"],
                       "[K-080] yurt dışı satış: gelir hesabı elle seçilmeli");
         }},
        {"kisi.xml", kisi, "Hazır", "Ayşe Yılmaz",
         [](IlkKullanim& t, const std::string& id) {
             EXPECT_EQ(t.tek("select satici from belge_tutar where belge_id = '" + id + "'"), "Ayşe Yılmaz");
         }},
        {"satici-2222.xml", satici_2222, "Kontrol gerekli", "VKN/TCKN geçersiz"},
    };
    for (const auto& d : durumlar) dosya_yaz(kaynak.yol() / d.dosya, tolva::test::ubl_metni(d.fatura));
    dosya_yaz(kaynak.yol() / "utf8-degil.xml", "<?xml version=\"1.0\"?><Invoice><cbc:ID>\xff\xfe</cbc:ID></Invoice>");
    tara_ve_bekle();

    auto idler = kimlikler();
    for (const auto& d : durumlar) {
        SCOPED_TRACE(d.dosya);
        const std::string id = idler[d.dosya];
        ASSERT_FALSE(id.empty());
        EXPECT_EQ(alan(id, "durum"), d.durum);
        EXPECT_NE(alan(id, "ozet").find(d.ozette), std::string::npos) << alan(id, "ozet");
        EXPECT_EQ(alan(id, "ozet").find("Türkiye"), std::string::npos);
        if (d.ek) d.ek(*this, id);
    }

    // A reading that fails says so.
    const std::string bozuk = idler["utf8-degil.xml"];
    EXPECT_EQ(alan(bozuk, "durum"), "Kontrol gerekli");
    EXPECT_EQ(alan(bozuk, "ozet"), "utf8-degil.xml · okuma hatası: dosya okunamadı: dosya geçerli UTF-8 metni değil");
    EXPECT_EQ(tek("select count(*) from gunluk where tur = 'okuma' and mesaj like 'utf8-degil.xml okunamadı:%'"), "1");

    // A document made "Hazır" whose voucher the builder refuses is not approved.
    const std::string fark = idler["kurus-farki.xml"];
    ajan.sql("update belge set durum = 'Hazır' where id = '" + fark + "'");
    auto y = c.post_json("/api/belge/" + fark + "/onay", R"({"islem":"onayla"})");
    EXPECT_EQ(y.durum, 409);
    EXPECT_EQ(y.json()["hata"], "matrah + KDV - tevkifat toplamla tutmuyor");
    EXPECT_EQ(alan(fark, "durum"), "Hazır");
    // The export leaves it out and names it with its reason.
    y = c.get("/api/fis-disa-aktar?isaretle=hayir");
    EXPECT_EQ(y.durum, 200);
    const std::string satir = tek("select mesaj from gunluk where mesaj like 'dışa aktarımda%' order by id desc limit 1");
    EXPECT_NE(satir.find(fark + " (matrah + KDV - tevkifat toplamla tutmuyor)"), std::string::npos) << satir;
}

TEST_F(IlkKullanim, OgretmedenSonraOzetSayisiylaTutarli) {
    // Three lines none of which is known; while any of them stays on "999" the document waits and
    // says why, once; teaching the last makes it "Hazır", and its summary's count tells the three,
    // not the count of the first reading.
    dosya_yaz(kaynak.yol() / "yeni.xml", tolva::test::ubl_metni(alis("OGR2024000000001", {{"Toner", 10000, 20},
                                                                                           {"Zımba", 10000, 20},
                                                                                           {"Klasör", 10000, 20}})));
    tara_ve_bekle();
    const std::string id = kimlikler()["yeni.xml"];
    ASSERT_EQ(alan(id, "durum"), "Kontrol gerekli");
    ASSERT_NE(alan(id, "ozet").find(" · 0/3 kalem eşleşti · hesap planı boş ya da eşleşme yok"), std::string::npos)
        << alan(id, "ozet");
    for (const char* kalemler : {R"(["Toner"])", R"(["Toner","Zımba"])"}) {
        auto y = c.post_json("/api/kalem/toplu", std::string(R"({"hesap":"770","kalemler":)") + kalemler + "}");
        ASSERT_EQ(y.durum, 200) << y.govde;
        EXPECT_EQ(alan(id, "durum"), "Kontrol gerekli") << kalemler;
        EXPECT_TRUE(alan(id, "ozet").ends_with(" · hesap planı boş ya da eşleşme yok · kalem hesabı belirsiz (999)"))
            << alan(id, "ozet");
    }
    auto y = c.post_json("/api/kalem", R"({"kalem":"Klasör","hesap":"770"})");
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(alan(id, "durum"), "Hazır");
    const std::string ozet = alan(id, "ozet");
    EXPECT_TRUE(ozet.ends_with(" · 3/3 kalem eşleşti · kalemler eşleşti")) << ozet;
    EXPECT_EQ(ozet.find("0/3"), std::string::npos) << ozet;
    EXPECT_EQ(ozet.find("999"), std::string::npos) << ozet;
}

// One item taught, one not: the voucher would carry a line on "999", which neither the export
// nor Zirve takes, so the document is not "Hazır" (nor selectable or approvable) until the
// second item is taught; then it is, and it leaves.
TEST_F(IlkKullanim, KalemlerindenBiri999iseHazirOlmaz) {
    dosya_yaz(kaynak.yol() / "iki.xml",
              tolva::test::ubl_metni(alis("IKI2024000000001", {{"Kırtasiye", 10000, 20}, {"Bilinmez", 5000, 20}})));
    tara_ve_bekle();
    const std::string id = kimlikler()["iki.xml"];
    ASSERT_EQ(alan(id, "durum"), "Kontrol gerekli");
    EXPECT_TRUE(alan(id, "ozet").ends_with(" · 1/2 kalem eşleşti · kalem hesabı belirsiz (999)")) << alan(id, "ozet");
    EXPECT_EQ(tek("select count(*) from gunluk where mesaj = 'iki.xml → Kontrol gerekli: kalem hesabı belirsiz (999)'"),
              "1");
    auto onay = c.post_json("/api/belge/" + id + "/onay", R"({"islem":"onayla"})");
    EXPECT_EQ(onay.durum, 409);
    EXPECT_EQ(c.get("/api/fis-disa-aktar?isaretle=hayir").json()["durum"], "yok");

    ASSERT_EQ(c.post_json("/api/kalem", R"({"kalem":"Bilinmez","hesap":"770"})").durum, 200);
    EXPECT_EQ(alan(id, "durum"), "Hazır");
    EXPECT_TRUE(alan(id, "ozet").ends_with(" · 2/2 kalem eşleşti")) << alan(id, "ozet");
    auto aktar = c.get("/api/fis-disa-aktar");
    ASSERT_EQ(aktar.durum, 200) << aktar.govde;
    EXPECT_EQ(aktar.baslik("x-tolva-fis"), "1");
    EXPECT_EQ(aktar.baslik("x-tolva-isaretlenen"), "1");
}

// A foreign invoice booked at a rate of the rate table waits for a person to check that rate:
// approving it is that check (named in its history, whether or not the firm asks for approval),
// and it then leaves. Taking the approval back makes it wait again; a rate changed since the
// reading is not confirmed.
TEST_F(IlkKullanim, TabloKuruOnaylaninceAktarilir) {
    auto kur = c.json_gonder("PUT", "/api/kur-cetveli",
                             R"({"kurlar":[{"tarih":"2024-03-04","para_birimi":"USD","alis_kuru":"32.1234",)"
                             R"("kaynak":"TCMB döviz alış"}]})");
    ASSERT_EQ(kur.durum, 200) << kur.govde;
    for (const char* no : {"USD2024000000011", "USD2024000000012"}) {
        UblFaturasi f = alis(no, {{"Kırtasiye", 10000, 20}});
        f.para_birimi = "USD";
        dosya_yaz(kaynak.yol() / (std::string(no) + ".xml"), tolva::test::ubl_metni(f));
    }
    tara_ve_bekle();
    const std::string id = kimlikler()["USD2024000000011.xml"];
    const std::string ikinci = kimlikler()["USD2024000000012.xml"];
    ASSERT_EQ(alan(id, "durum"), "Kontrol gerekli");
    ASSERT_TRUE(alan(id, "ozet").ends_with(" · kur cetvelinden USD 04.03.2024 32.123400 · onay gerekir")) << alan(id, "ozet");
    EXPECT_EQ(c.get("/api/fis-disa-aktar?isaretle=hayir").json()["durum"], "yok");
    // Choosing it among the ready ones is no person's check of its rate.
    EXPECT_EQ(c.post_json("/api/belgeler/toplu-onay", json{{"idler", {id}}}.dump()).durum, 409);

    auto y = c.post_json("/api/belge/" + id + "/onay", R"({"islem":"onayla"})");
    ASSERT_EQ(y.durum, 200) << y.govde;
    EXPECT_EQ(y.json()["durum"], "Onaylandı");
    EXPECT_EQ(y.json()["onceki"], "Kontrol gerekli");
    const json gecmis = c.get("/api/belge/" + id + "/gecmis").json()["gecmis"];
    ASSERT_FALSE(gecmis.empty());
    EXPECT_EQ(gecmis.back()["eski"], "Kontrol gerekli");
    EXPECT_EQ(gecmis.back()["yeni"], "Onaylandı");
    EXPECT_EQ(gecmis.back()["islem"], "onayla");
    EXPECT_EQ(gecmis.back()["neden"], "kur cetvelinden USD 04.03.2024 32.123400 · kaynak: TCMB döviz alış");

    auto aktar = c.get("/api/fis-disa-aktar");
    ASSERT_EQ(aktar.durum, 200) << aktar.govde;
    EXPECT_EQ(aktar.baslik("x-tolva-fis"), "1");
    EXPECT_EQ(aktar.baslik("x-tolva-isaretlenen"), "1");
    EXPECT_EQ(alan(id, "durum"), "Aktarıldı");

    // Taken back past the export and the approval, it waits for the check again.
    ASSERT_EQ(c.post_json("/api/belge/" + id + "/onay", R"({"islem":"geri_al","neden":"kur yanlış"})").json()["durum"],
              "Onaylandı");
    ASSERT_EQ(c.post_json("/api/belge/" + id + "/onay", R"({"islem":"geri_al","neden":"kur yanlış"})").json()["durum"],
              "Kontrol gerekli");
    EXPECT_EQ(c.get("/api/fis-disa-aktar?isaretle=hayir").json()["durum"], "yok");

    // The table's rate for that day changed after the second invoice was read: its booking is
    // not what the table says now.
    kur = c.json_gonder("PUT", "/api/kur-cetveli",
                        R"({"kurlar":[{"tarih":"2024-03-04","para_birimi":"USD","alis_kuru":"33","kaynak":"düzeltme"}]})");
    ASSERT_EQ(kur.durum, 200) << kur.govde;
    auto red = c.post_json("/api/belge/" + ikinci + "/onay", R"({"islem":"onayla"})");
    EXPECT_EQ(red.durum, 409);
    EXPECT_EQ(red.hata(), "kur cetvelinde USD 04.03.2024 için 32.123400 kuru artık yok; belgeyi 'Kontrol gerekenleri "
                          "yeniden oku' ile yeniden okuyun");
    EXPECT_EQ(alan(ikinci, "durum"), "Kontrol gerekli");
    // Any other "Kontrol gerekli" document is still refused as before.
    dosya_yaz(kaynak.yol() / "bilinmez.xml", tolva::test::ubl_metni(alis("BLN2024000000001", {{"Bilinmez", 10000, 20}})));
    tara_ve_bekle();
    auto baska = c.post_json("/api/belge/" + kimlikler()["bilinmez.xml"] + "/onay", R"({"islem":"onayla"})");
    EXPECT_EQ(baska.durum, 409);
    EXPECT_EQ(baska.hata(), "Yalnız 'Hazır' belge onaylanır; bu belge 'Kontrol gerekli' durumunda");
}

TEST_F(IlkKullanim, AktarilmisBelgeReddedilmez) {
    dosya_yaz(kaynak.yol() / "a.xml", tolva::test::ubl_metni(alis("AKT2024000000001", {{"Kırtasiye", 10000, 20}})));
    tara_ve_bekle();
    const std::string id = kimlikler()["a.xml"];
    ASSERT_EQ(alan(id, "durum"), "Hazır");
    // Approval is off: the export records the transfer of a "Hazır" document.
    ASSERT_EQ(c.get("/api/fis-disa-aktar").durum, 200);
    ASSERT_EQ(tek("select count(*) from aktarim where geri_alindi = 0 and belge_id = '" + id + "'"), "1");

    auto y = c.post_json("/api/belge/" + id + "/onay", R"({"islem":"reddet","neden":"yanlış firma"})");
    EXPECT_EQ(y.durum, 409);
    EXPECT_EQ(y.json()["hata"], "aktarılmış belge reddedilemez; önce aktarım geri alınmalı");
    EXPECT_EQ(alan(id, "durum"), "Hazır");
}

TEST_F(IlkKullanim, YarimKalanOkumaBaslangictaSurer) {
    // A stop after the scan registered its files: every document is still "Yüklendi".
    std::vector<fs::path> dosyalar;
    for (int i = 0; i < 12; ++i) {
        const fs::path yol = kaynak.yol() / fmt::format("y{:02}.xml", i);
        dosya_yaz(yol, tolva::test::ubl_metni(alis(fmt::format("YRM20240000000{:02}", i), {{"Kırtasiye", 10000 + i, 20}})));
        dosyalar.push_back(yol);
    }
    ajan.depoda([&](tolva::db::Baglanti& b) {
        for (const auto& yol : dosyalar) {
            auto ozet = tolva::db::dosya_sha256(yol);
            EXPECT_TRUE(ozet);
            EXPECT_TRUE(tolva::db::belge_ekle(b, yol, "e-Fatura", *ozet));
        }
        return 0;
    });
    ASSERT_EQ(tek("select count(*) from belge where durum = 'Yüklendi'"), "12");

    auto n = tolva::ajan::yuklenenleri_kuyruga_al(ajan.durum());
    ASSERT_TRUE(n) << n.hata();
    EXPECT_EQ(*n, 12u);
    ASSERT_TRUE(kosul_bekle([&] { return ajan.durum().isleniyor->load() == 0; }));
    EXPECT_EQ(tek("select count(*) from belge where durum = 'Hazır'"), "12");
    EXPECT_EQ(*tolva::ajan::yuklenenleri_kuyruga_al(ajan.durum()), 0u);
}

TEST_F(IlkKullanim, ZorlanmisHataOkumadanIzBirakmaz) {
    dosya_yaz(kaynak.yol() / "zorla.xml",
        tolva::test::ubl_metni(alis("ZRL2024000000001", {{"Kırtasiye", 10000, 20}, {"Bilinmez", 5000, 20}})));
    // The header amounts are written after the items: failing there must take the items back.
    ajan.sql(
        "create trigger zorla before insert on belge_tutar "
        "when new.belge_id in (select id from belge where dosya_adi = 'zorla.xml') "
        "begin select raise(abort, 'zorlanan hata'); end");
    tara_ve_bekle();
    const std::string id = kimlikler()["zorla.xml"];
    EXPECT_EQ(alan(id, "durum"), "Kontrol gerekli");
    EXPECT_NE(alan(id, "ozet").find("zorlanan hata"), std::string::npos) << alan(id, "ozet");
    for (const char* tablo : {"belge_kalem", "belge_tutar", "belge_satir", "belge_anahtar"})
        EXPECT_EQ(tek(std::string("select count(*) from ") + tablo + " where belge_id = '" + id + "'"), "0") << tablo;
}

}  // namespace

// The document pipeline on a real store: account suggestion from its four sources, purchase
// and sales storage with their keys, findings and planned lines, and the dispatch by file kind.
#include "belge_isle/isle.hpp"

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "belge_isle/alis.hpp"
#include "belge_isle/oneri.hpp"
#include "db/belge.hpp"
#include "db/hesap.hpp"
#include "db/kalem.hpp"
#include "ortak/gecici_ajan.hpp"
#include "ortak/ubl_uret.hpp"

namespace {

namespace fs = std::filesystem;
using tolva::belge_isle::KalemOnerisi;
using tolva::db::BelgeDurumu;
using tolva::test::UblFaturasi;
using tolva::test::UblSatiri;

// Works on one connection that stays locked for the whole test. Documents are registered through
// kaydet, processed through isle, and then checked by what the store holds.
class Boru : public ::testing::Test {
protected:
    tolva::test::GeciciAjan ajan;
    // Declared after the agent and before the reference: the guard must exist when the reference
    // is bound, and it is released before the agent is destroyed. Code in a test that took the
    // lock again would meet its own guard, so the helpers use b.
    std::optional<tolva::ajan::Kilitli<tolva::db::Baglanti>::Tutucu> tutucu = ajan.durum.db->kilitle();
    tolva::db::Baglanti& b = **tutucu;
    // Makes the content hash of each registered file different, so duplicates in these tests are
    // found by the invoice's own keys and not by the hash.
    int sayac = 0;

    // A failing assertion leaves just this helper; the test itself runs on, with the failure
    // recorded together with the statement.
    void sql(const std::string& s) { ASSERT_TRUE(b.calistir(s)) << s << ": " << b.son_hata(); }

    // First column of the first row. "(yok)" stands for no row at all and so differs from an empty
    // text in an existing row.
    std::string tek(const std::string& s) {
        auto k = b.hazirla(s);
        EXPECT_TRUE(k) << s;
        if (!k) return {};
        auto r = k->adim();
        return r && *r ? k->metin(0) : std::string("(yok)");
    }

    // Writes the file and registers it as a new document; gives its id.
    std::string kaydet(const std::string& ad, const std::string& icerik, const std::string& firma = "") {
        const fs::path yol = ajan.klasor / ad;
        std::ofstream(yol, std::ios::binary) << icerik;
        auto id = tolva::db::belge_ekle(b, yol, "e-Fatura", "ozet-" + std::to_string(++sayac));
        // Two questions: whether the call succeeded and whether it gave an id, that is, whether
        // the file was taken as a new document.
        EXPECT_TRUE(id && *id);
        if (!firma.empty()) {
            EXPECT_TRUE(tolva::db::belge_firmasi_yaz(b, **id, firma));
        }
        return **id;
    }

    tolva::Sonuc<tolva::belge_isle::IslemeSonucu, std::string> isle(const std::string& id) {
        // The path comes from the document's row, so the file is processed under the path it was
        // registered with.
        return tolva::belge_isle::belgeyi_isle(b, id, tek("select dosya from belge where id = '" + id + "'"));
    }

    std::string durum(const std::string& id) { return tek("select durum from belge where id = '" + id + "'"); }
    std::string ozet(const std::string& id) { return tek("select ozet from belge where id = '" + id + "'"); }
    std::string son_gunluk(const std::string& tur) {
        // Newest entry of this kind; the row id decides, since entries written in quick succession
        // may share a time.
        return tek("select mesaj from gunluk where tur = '" + tur + "' order by id desc limit 1");
    }
    // Writes each planned line as "account debit/credit text rule; " in stored order, so one
    // string comparison covers amounts, sides, rule codes and the number of lines.
    std::string satirlar(const std::string& id) {
        std::string h;
        auto k = b.hazirla(
            "select hesap, borc_kurus, alacak_kurus, aciklama, kural from belge_satir where belge_id = ?1 order by sira");
        k->bagla(1, id);
        while (true) {
            auto r = k->adim();
            if (!r || !*r) break;
            h += k->metin(0) + " " + std::to_string(k->tam(1)) + "/" + std::to_string(k->tam(2)) + " " + k->metin(3) +
                 " " + k->metin(4) + "; ";
        }
        return h;
    }
};

TEST_F(Boru, KalemHesabiOnerisi) {
    // The taught account 770 contradicts the history row for 1111111111, which says 760 nine
    // times; the first case shows which of the two wins.
    ASSERT_TRUE(tolva::db::kalem_ogret(b, "Kırtasiye Malzemesi", "770"));
    // The tax numbers differ in how clearly their postings point to one account: 7 of 8, 4 of 5, 3
    // of 4, 1 of 1 and 5 of 10. The rows without a firm test the lookup across firms.
    sql("insert into tedarikci_gecmis (firma, vkn, hesap, adet, kaynak) values "
        "('', '1111111111', '760', 9, 'x'), "
        "('ABC', '2222222221', '770', 7, 'x'), ('ABC', '2222222221', '760', 1, 'x'), "
        "('ABC', '3333333331', '770', 4, 'x'), ('ABC', '3333333331', '760', 1, 'x'), "
        "('ABC', '4444444441', '770', 3, 'x'), ('ABC', '4444444441', '760', 1, 'x'), "
        "('ABC', '5555555551', '770', 1, 'x'), "
        "('ABC', '6666666661', '770', 5, 'x'), ('ABC', '6666666661', '760', 5, 'x'), "
        "('', '7777777771', '740', 8, 'x')");
    // One entry on each side of the confidence limit of 70. The keys are written the way the
    // lookup normalises names, without Turkish letters.
    sql("insert into kutuphane (kalem_normal, hesap, guven, guncelleme) values "
        "('kagit havlu', '760', 80, ''), ('zayif kalem', '780', 60, '')");
    // Account codes are given with a blank, and the suggestion comes out without it: "770 01"
    // becomes "77001".
    tolva::db::hesap_plani_yukle(b, "PLN", {{"770 01", "Genel Yönetim Giderleri"}, {"770 02", "Kira Giderleri"}});

    auto sozluk = tolva::db::kalem_ara(b);
    ASSERT_TRUE(sozluk) << sozluk.hata();
    struct Durum { const char* kalem; const char* firma; std::optional<std::string> vkn; KalemOnerisi beklenen; };
    // The sources are tried in the order dictionary, supplier history, library, chart of accounts.
    // History needs a share of at least 0.8, so 3 of 4 (0.75) falls through to the library, and a
    // single posting is too little although its share is 1. "999" with source "yok" means that
    // nothing was found.
    const Durum durumlar[] = {
        {"Kırtasiye malzemesi", "ABC", "111 111 11 11", {"770", "sozluk"}},  // the dictionary beats history
        {"Kağıt Havlu", "ABC", "2222222221", {"770", "tedarikci"}},          // 7 of 8
        {"Kağıt Havlu", "ABC", "3333333331", {"770", "tedarikci"}},          // 4 of 5, exactly 0.8
        {"Kağıt Havlu", "ABC", "4444444441", {"760", "kutuphane"}},          // 3 of 4: the library
        {"Bilinmez", "ABC", "5555555551", {"999", "yok"}},                   // a single posting
        {"Bilinmez", "ABC", "6666666661", {"999", "yok"}},                   // 5 and 5
        {"Bilinmez", "ABC", "7777777771", {"740", "tedarikci"}},             // booked without a firm
        {"Bilinmez", "", "2222222221", {"770", "tedarikci"}},                // no firm: all firms
        {"Kağıt Havlu", "ABC", std::nullopt, {"760", "kutuphane"}},          // sales line: no history
        {"Zayıf Kalem", "ABC", std::nullopt, {"999", "yok"}},                // confidence below 70
        {"Genel Yönetim Giderleri", "PLN", std::nullopt, {"77001", "yok"}},  // chart by name alone
        {"Uçak Bileti", "PLN", std::nullopt, {"999", "yok"}},
    };
    for (const auto& d : durumlar) {
        // The chart is loaded for the firm of each row; for firms without one it adds no
        // candidates.
        const auto plan = tolva::db::hesap_gosterimleri(b, d.firma).deger_veya(tolva::domain::HesapPlani{});
        EXPECT_EQ(tolva::belge_isle::kalem_hesabi_oner(b, *sozluk, plan, d.kalem, d.firma, d.vkn), d.beklenen)
            << d.kalem << " " << d.vkn.value_or("-");
    }
}

// The readers match item lines through the kept copy's word index: the same suggestions as the
// linear match, ties included, and an unchanged dictionary is neither loaded nor indexed again.
TEST_F(Boru, DizinliOneriDogrusalEslesmeyleAyni) {
    // Written straight to the table, so the keys are already in normalised form. The three
    // "kartus" items have equal counts and different accounts, which sets up the ties that both
    // ways of matching must resolve alike.
    sql("insert into kalem (kalem, hesap, sayi, guncelleme) values "
        "('cay', '770', 3, ''), ('cay bardagi', '760', 1, ''), ('bardak', '153', 2, ''), "
        "('toner kartus', '770', 1, ''), ('kartus siyah', '760', 1, ''), ('kartus renkli', '780', 1, ''), "
        "('a4 kagit', '770', 2, ''), ('kagit havlu', '760', 2, ''), ('kira', '770', 5, '')");
    auto d = tolva::db::dizinli_sozluk_al(b);
    ASSERT_TRUE(d) << d.hata();
    // The linear match runs over the index's own records, so both sides see the same entries in
    // the same order.
    const auto sozluk = (*d)->dizin.kayitlar();
    ASSERT_EQ(sozluk.size(), 9u);
    // Includes exact names, changed word order, partial hits, unknown words, an empty text and one
    // without any word.
    const char* kalemler[] = {"Çay", "ÇAY BARDAĞI", "bardak çay", "Toner Kartuş", "Kartuş", "kartuş mavi",
                              "A4 Kağıt 500", "Kağıt", "Kira Ödemesi Mart", "Bilinmez", "", "  --  "};
    const auto plan = tolva::db::hesap_gosterimleri(b, "").deger_veya(tolva::domain::HesapPlani{});
    for (const char* k : kalemler) {
        EXPECT_EQ((*d)->dizin.esle(k), tolva::domain::eslesme::sozlukte_esle(sozluk, k)) << k;
        EXPECT_EQ(tolva::belge_isle::kalem_hesabi_oner(b, (*d)->dizin.esle(k), plan, k, "", std::nullopt),
                  tolva::belge_isle::kalem_hesabi_oner(b, sozluk, plan, k, "", std::nullopt))
            << k;
    }
    auto tekrar = tolva::db::dizinli_sozluk_al(b);
    ASSERT_TRUE(tekrar) << tekrar.hata();
    // The same address means the kept copy was handed out again, without reading the table anew.
    EXPECT_EQ(tekrar->get(), d->get());
    // Only a count changes here, neither a key nor the number of rows: the kept copy must notice
    // that too, since counts take part in the ranking.
    sql("update kalem set sayi = 4 where kalem = 'bardak'");
    auto yeni = tolva::db::dizinli_sozluk_al(b);
    ASSERT_TRUE(yeni) << yeni.hata();
    // The first result is still held, so the new copy cannot have been placed at the old address
    // by chance.
    EXPECT_NE(yeni->get(), d->get());
    EXPECT_EQ((*yeni)->dizin.esle("bardak çay"), tolva::domain::eslesme::sozlukte_esle((*yeni)->dizin.kayitlar(), "bardak çay"));
}

// Every taught item is applied however large the dictionary is: the row that sorts last (least
// taught, greatest key) behind more than 100,000 others gives an invoice line its account.
TEST_F(Boru, BuyukSozlugunSonKalemiUygulanir) {
    // Generates 100,008 rows in one statement. The padded numbers keep the keys distinct and in
    // order, and the count of 2 ranks them above the row added next.
    sql("with recursive n(i) as (select 1 union all select i + 1 from n where i < 100008) "
        "insert into kalem (kalem, hesap, sayi, guncelleme) select printf('kalem %06d', i), '770', 2, '' from n");
    sql("insert into kalem (kalem, hesap, sayi, guncelleme) values ('zzz son kalem', '760', 1, '')");
    auto sozluk = tolva::db::kalem_ara(b);
    ASSERT_TRUE(sozluk) << sozluk.hata();
    EXPECT_EQ(sozluk->size(), 100009u);
    // Needed before going on: if the row were cut off while loading, the failure would otherwise
    // show up as a wrong account later.
    ASSERT_TRUE(sozluk->contains("zzz son kalem"));

    UblFaturasi f;
    // The name is written differently from the stored key, so it is found only after normalising.
    // 100,00 at 20 % gives the tax of 2000 kurus checked at the end.
    f.satirlar = {{"ZZZ Son Kalem", 10000, 20}};
    const std::string id = kaydet("buyuk.xml", tolva::test::ubl_metni(f));
    auto r = isle(id);
    ASSERT_TRUE(r) << r.hata();
    EXPECT_EQ(r->durum, BelgeDurumu::Hazir) << r->ozet;
    EXPECT_EQ(tolva::db::belge_kalemleri_oku(b, id),
              (std::vector<tolva::db::BelgeKalemi>{{"zzz son kalem", "760", 10000, 2000, "sozluk"}}));
}

TEST_F(Boru, AlisFaturasi) {
    ASSERT_TRUE(tolva::db::kalem_ogret(b, "A4 Kağıt", "770"));
    UblFaturasi f;
    f.no = "ABC2024000000010";
    f.ettn = "f47ac10b-58cc-4372-a567-0e02b2c3d410";
    f.tip = "TICARIFATURA";
    // The repeated "Toner" is deliberate: three invoice lines become two stored items.
    f.satirlar = {{"A4 Kağıt", 1005, 18}, {"Toner", 10000, 20}, {"Toner", 5000, 20}};
    const std::string id = kaydet("alis.xml", tolva::test::ubl_metni(f));
    auto r = isle(id);
    ASSERT_TRUE(r) << r.hata();
    // Two lines of one text leave items that do not carry the base: the voucher would debit it
    // all to "999", so the document is not "Hazır".
    const std::string beklenen_ozet =
        "ABC2024000000010 · 2024-03-05 · Örnek Kırtasiye Ticaret A.Ş. · 191,86 · 1/3 kalem eşleşti · "
        "kalem tutarları belge matrahıyla tutmuyor; matrahın tümü 999'a yazılırdı";
    // The total is 160,05 plus taxes of 1,81, 20,00 and 10,00, which makes 191,86. The stored
    // items add up to 60,05 only, as one of the toner lines is lost, and that differs from the
    // base. The 1/3 counts invoice lines, not items.
    EXPECT_EQ(r->ozet, beklenen_ozet);
    EXPECT_EQ(r->durum, BelgeDurumu::KontrolGerekli);
    // Carries the text as printed on the invoice, whereas the stored item uses the normalised
    // form.
    EXPECT_EQ(r->eslesenler, (std::vector<std::pair<std::string, std::string>>{{"A4 Kağıt", "770"}}));
    EXPECT_EQ(durum(id), "Kontrol gerekli");
    EXPECT_EQ(ozet(id), beklenen_ozet);
    // 10,05 at 18 % is 1,809 → 1,81; two lines of one text leave the later one.
    EXPECT_EQ(tolva::db::belge_kalemleri_oku(b, id),
              (std::vector<tolva::db::BelgeKalemi>{{"a4 kagit", "770", 1005, 181, "sozluk"}, {"toner", "999", 5000, 1000, "yok"}}));
    EXPECT_EQ(tolva::db::evrak_vergi_no_oku(b, id), (std::pair<std::string, std::string>{"ABC2024000000010", "1234567890"}));
    // One key from the invoice number with the seller's tax number and one from the ETTN; each of
    // them alone can expose a duplicate.
    EXPECT_EQ(tek("select count(*) from belge_anahtar where belge_id = '" + id + "'"), "2");
    EXPECT_EQ(tek("select yon from belge_tutar where belge_id = '" + id + "'"), "alis");
    EXPECT_EQ(son_gunluk("okuma"),
              "alis.xml → Kontrol gerekli: kalem tutarları belge matrahıyla tutmuyor; matrahın tümü 999'a yazılırdı");

    // Reading again finds its own keys.
    ASSERT_TRUE(isle(id));
    // Its keys are already in the store but belong to this same document, so it must not be
    // declared a duplicate of itself.
    EXPECT_EQ(durum(id), "Kontrol gerekli");

    // The same invoice under another name, its number in lower case with blanks around it.
    UblFaturasi kopya = f;
    kopya.no = "  abc2024000000010 ";
    // With the ETTN gone, only the invoice number is left to reveal the copy, which is what this
    // step is about.
    kopya.ettn.reset();
    const std::string ikinci = kaydet("kopya.xml", tolva::test::ubl_metni(kopya));
    ASSERT_TRUE(isle(ikinci));
    EXPECT_EQ(durum(ikinci), "Mükerrer");
    // The summary names the earlier document by the first eight characters of its id.
    EXPECT_EQ(ozet(ikinci), "Mükerrer: aynı belge daha önce alınmış (" + id.substr(0, 8) + ")");
    // The key loses the surrounding blanks but keeps the small letters as written; the comparison
    // with the first invoice is what ignores case.
    EXPECT_EQ(son_gunluk("mukerrer"), "kopya.xml · F:abc2024000000010|1234567890");

    // Caught by the ETTN after a free number: that number is then held by the second one.
    UblFaturasi ettn = f;
    // The reverse case: a number not seen before with the ETTN of the first invoice.
    ettn.no = "XYZ2024000000099";
    const std::string ucuncu = kaydet("ettn.xml", tolva::test::ubl_metni(ettn));
    ASSERT_TRUE(isle(ucuncu));
    EXPECT_EQ(durum(ucuncu), "Mükerrer");
    EXPECT_EQ(tek("select belge_id from belge_anahtar where anahtar = 'F:XYZ2024000000099|1234567890'"), ucuncu);
}

TEST_F(Boru, AlisDurumKarari) {
    struct Durum { UblFaturasi f; const char* durum; const char* ozet_sonu; };
    UblFaturasi eslesmeyen;
    eslesmeyen.no = "N1";
    // None of the three names is taught or in a library, so each line ends without an account.
    eslesmeyen.satirlar = {{"Birinci", 100, 20}, {"İkinci", 200, 20}, {"Üçüncü", 300, 20}};
    UblFaturasi satirsiz;
    satirsiz.no = "N2";
    // Amounts without any line: 10,00 plus 2,00 tax gives the 12,00 in the expected summary.
    satirsiz.matrah = 1000;
    satirsiz.kdv = 200;
    UblFaturasi iade = eslesmeyen;
    iade.no = "N3";
    // A copy of the unmatched invoice, so the summary could end with the missing accounts; the row
    // expects the return notice to come last.
    iade.tip = "IADE";
    UblFaturasi vkn_bozuk = satirsiz;
    vkn_bozuk.no = "N4";
    // Differs from the seller number used above, 1234567890, in its last digit, the check digit,
    // and thus fails validation.
    vkn_bozuk.satici_vkn = "1234567891";
    const Durum durumlar[] = {
        {eslesmeyen, "Kontrol gerekli", "0/3 kalem eşleşti · hesap planı boş ya da eşleşme yok"},
        // Without item lines the base has no account: never "Hazır".
        {satirsiz, "Kontrol gerekli", "Örnek Kırtasiye Ticaret A.Ş. · 12,00 · kalem hesabı belirsiz (999)"},
        {iade, "Kontrol gerekli",
         "iade faturası: kaynak fatura numarası belgede yok; ters kayıt için kaynak fiş gerekir (K-112/K-133), elle "
         "kontrol edin"},
        {vkn_bozuk, "Kontrol gerekli", "· VKN/TCKN geçersiz"},
    };
    for (const auto& d : durumlar) {
        const std::string id = kaydet(d.f.no + ".xml", tolva::test::ubl_metni(d.f));
        ASSERT_TRUE(isle(id));
        EXPECT_EQ(durum(id), d.durum) << d.f.no;
        // Compares the end of the summary, where the reason for the decision stands; number, date
        // and amounts come before it.
        EXPECT_TRUE(ozet(id).ends_with(d.ozet_sonu)) << ozet(id);
    }
}

class Satis : public Boru {
protected:
    // Completes nine digits with a check digit that fits; an invalid number would bring its own
    // warning and disturb the expected states.
    const std::string firma_vkn = tolva::test::gecerli_vkn("314159265");
    void SetUp() override {
        // Tells the store the firm's own tax number. An invoice whose seller carries this number
        // is a sale of the firm and not a purchase.
        sql("insert into ayar (anahtar, deger) values ('firma_vkn.ACME', '" + firma_vkn + "')");
        ASSERT_TRUE(tolva::db::kalem_ogret(b, "Yazılım Hizmeti", "601 01"));
        // An expense account on purpose: it cannot receive income, so sales lines with this item
        // must fall back to the general account 600.
        ASSERT_TRUE(tolva::db::kalem_ogret(b, "Kargo", "770"));
    }
    UblFaturasi satis(const std::string& no) {
        UblFaturasi f;
        f.no = no;
        f.satici_vkn = firma_vkn;
        return f;
    }
};

TEST_F(Satis, FisVeBulgular) {
    struct Durum {
        UblFaturasi f;
        const char* durum;
        const char* ozet_sonu;
        const char* satirlar;  // nullptr: not checked
    };
    auto f1 = satis("S1");
    f1.satirlar = {{"Yazılım Hizmeti", 60000}, {"Kargo", 40000}};
    auto f2 = satis("S2");
    // The lines add up to 999,97 against a base of 1.000,00. With that gap the income is not split
    // by item and the whole base goes to 600.
    f2.satirlar = {{"Yazılım Hizmeti", 59997}, {"Kargo", 40000}};
    f2.matrah = 100000;
    f2.kdv = 20000;
    auto f3 = satis("S3");
    f3.satirlar = {{"Kargo", 100000}};
    // This buyer number makes the sale count as one abroad, for which the income account has to be
    // chosen by hand.
    f3.alici_vkn = "2222222222";
    auto f4 = satis("S4");
    // The mention of 4691 in the line text triggers the rule. f5 has the same zero tax without it
    // and gets the general exemption message instead.
    f4.satirlar = {{"Yazılım (4691 sayılı kanun)", 100000, 0}};
    auto f5 = satis("S5");
    f5.satirlar = {{"Kargo", 100000, 0}};
    // The buyer withholds 36,00 of the 180,00 tax, so the consistent total is 1.000,00 + 180,00 -
    // 36,00 = 1.144,00. The three uses probe the tolerance: 5 kurus too much is accepted, 6 is
    // not.
    auto tevkifatli = [&](const char* no, std::int64_t toplam) {
        auto f = satis(no);
        f.satirlar = {{"Kargo", 100000, 18}};
        f.tevkifat = 3600;
        f.toplam = toplam;
        return f;
    };
    const Durum durumlar[] = {
        {f1, "Hazır", "Satış faturası · S1 · 2024-03-05 · 1.200,00 · 120/600/391 fişi hazır [K-034]",
         "120 120000/0 Satış S1 K-034; 60101 0/60000 satış geliri K-034; 600 0/40000 satış geliri K-034; "
         "391 0/20000 hesaplanan kdv K-034; "},
        {f2, "Hazır", "[K-034]", "120 120000/0 Satış S2 K-034; 600 0/100000 satış geliri K-034; 391 0/20000 hesaplanan kdv K-034; "},
        {f3, "Kontrol gerekli", " · [K-080] yurt dışı satış: gelir hesabı elle seçilmeli", nullptr},
        {f4, "Kontrol gerekli", " · [K-035] 4691 teknokent satışı: gelir hesabı proje kodundan seçilmeli", nullptr},
        {f5, "Kontrol gerekli", " · [K-034] KDV'siz (istisna) satış: gelir hesabı kullanıcı kuralıyla seçilmeli", nullptr},
        {tevkifatli("S6", 114400), "Hazır", "[K-092]", nullptr},
        {tevkifatli("S7", 114405), "Hazır", "[K-092]", nullptr},
        {tevkifatli("S8", 114406), "Kontrol gerekli", "satış fişi kurulamadı: belge tutarları birbirini tutmuyor", ""},
    };
    for (const auto& d : durumlar) {
        // The firm must be set on the document, since the seller number is compared with the
        // setting stored for that firm.
        const std::string id = kaydet(d.f.no + ".xml", tolva::test::ubl_metni(d.f), "ACME");
        auto r = isle(id);
        ASSERT_TRUE(r) << r.hata();
        EXPECT_EQ(durum(id), d.durum) << d.f.no;
        EXPECT_TRUE(ozet(id).ends_with(d.ozet_sonu)) << ozet(id);
        // A null pointer skips the check, whereas the empty string of S8 demands that no lines
        // were planned at all.
        if (d.satirlar) {
            EXPECT_EQ(satirlar(id), d.satirlar) << d.f.no;
        }
        // Sales report no matched items and store none, even when a taught item chose the income
        // account as in S1.
        EXPECT_TRUE(r->eslesenler.empty());
        EXPECT_TRUE(tolva::db::belge_kalemleri_oku(b, id).empty());
    }
    // S3, S4 and S5. S8 waits as well, but because its voucher could not be built, which leaves no
    // finding of this kind.
    EXPECT_EQ(tek("select count(*) from baglama_bulgu where tur = 'satis' and engeller = 1"), "3");
    // Every sale keeps its direction, also the one whose voucher could not be built.
    EXPECT_EQ(tek("select count(*) from belge_tutar where yon = 'satis'"), "8");
    // For a sale the stored tax number is the other party's, here the buyer's, and not the firm's
    // own.
    EXPECT_EQ(tek("select evrak_no || '|' || vergi_no from belge_tutar t join belge d on d.id = t.belge_id "
                  "where d.dosya_adi = 'S3.xml'"),
              "S3|2222222222");
    EXPECT_EQ(tek("select mesaj from gunluk where tur = 'okuma' and mesaj like 'S1 %'"), "S1 → satış (K-034)");

    // The same sale once more under another name.
    const std::string id = kaydet("S1-kopya.xml", tolva::test::ubl_metni(f1) + "\n", "ACME");
    // A different file name and an added line break do not hide it: the sale is recognised by what
    // the invoice says.
    ASSERT_TRUE(isle(id));
    EXPECT_EQ(durum(id), "Mükerrer");
    EXPECT_EQ(son_gunluk("mukerrer"), "S1-kopya.xml · satış");
}

TEST_F(Boru, DosyaTuruneGoreDagitim) {
    UblFaturasi f;
    f.no = "D1";
    const std::string fatura = tolva::test::ubl_metni(f);
    // The root and its child mark this as a bank statement, although the ending is the same as
    // that of an invoice.
    const std::string ekstre = "<?xml version=\"1.0\"?><Document><BkToCstmrStmt/></Document>";
    struct Durum {
        const char* ad;
        std::string icerik;
        // Removes the file after it has been registered, so the row exists while reading must
        // fail.
        bool sil;
        const char* durum;
        const char* ozet_basi;
        const char* hata = nullptr;  // the reading's error, when it fails
    };
    // Capital letters in the ending make no difference, and XML is sorted by content. Kinds
    // without a reader stay "Okundu" and wait. A file that opens but makes no sense ends with a
    // reason and counts as processed; one that cannot be read as text, being gone or not valid
    // UTF-8, is an error.
    const Durum durumlar[] = {
        {"liste.xls", "x", false, "Okundu", "liste.xls · okuma hattı sırada (görsel/PDF OCR)"},
        {"BENIOKU", "x", false, "Okundu", "BENIOKU · okuma hattı sırada (görsel/PDF OCR)"},
        {"fatura.pdf", "%PDF-1.4", false, "Kontrol gerekli", "metin katmanı yok (0 akış) — taranmış PDF"},
        {"silindi.PDF", "%PDF-1.4", true, "Kontrol gerekli", "silindi.PDF · okuma hatası: dosya okunamadı: ",
         "dosya okunamadı: "},
        {"ekstre.XML", ekstre, false, "Kontrol gerekli", "Banka dosyası"},
        {"bos.sta", "", false, "Kontrol gerekli", "Banka dosyası okunamadı: banka dosyası boş"},
        {"not.940", "merhaba", false, "Kontrol gerekli", "Banka dosyası okunamadı: banka dosyası biçimi tanınmadı"},
        {"liste.csv", "a;b\n1;2\n", false, "Kontrol gerekli", "Ekstre"},
        {"Fatura.XML", fatura, false, "Hazır", "D1 · 2024-03-05"},
        {"bozuk.xml", "<Invoice><a></Invoice>", false, "Kontrol gerekli", "UBL okunamadı: "},
        {"yanit.xml", "<ApplicationResponse/>", false, "Kontrol gerekli", "UBL okunamadı: Invoice düğümü yok (UBL değil)"},
        {"win1254.xml", "<Invoice><cbc:Note>\xFE\xFD</cbc:Note></Invoice>", false, "Kontrol gerekli",
         "win1254.xml · okuma hatası: dosya okunamadı: ", "dosya okunamadı: "},
        {"silindi.xml", fatura, true, "Kontrol gerekli", "silindi.xml · okuma hatası: dosya okunamadı: ",
         "dosya okunamadı: "},
    };
    for (const auto& d : durumlar) {
        const std::string id = kaydet(d.ad, d.icerik);
        if (d.sil) fs::remove(ajan.klasor / d.ad);
        // Taken after registration, so that a difference later on can come from the reading alone.
        const std::string gunluk_once = tek("select count(*) from gunluk where tur <> 'belge'");
        auto r = isle(id);
        // Checked before looking at the result, because a failed reading must also leave the
        // document in a proper state.
        EXPECT_EQ(durum(id), d.durum) << d.ad;
        if (d.hata) {
            // A failed reading says so in the document and in the log.
            ASSERT_FALSE(r) << d.ad;
            EXPECT_TRUE(r.hata().starts_with(d.hata)) << r.hata();
            EXPECT_TRUE(ozet(id).starts_with(d.ozet_basi)) << ozet(id);
            EXPECT_TRUE(son_gunluk("okuma").starts_with(std::string(d.ad) + " okunamadı: dosya okunamadı: "))
                << son_gunluk("okuma");
            // The log rules below apply to readings that returned a result; the failure entry has
            // been checked already.
            continue;
        }
        ASSERT_TRUE(r) << d.ad << ": " << r.hata();
        EXPECT_TRUE(ozet(id).starts_with(d.ozet_basi)) << ozet(id);
        // A statement always leaves its "ekstre" row; otherwise only a read invoice and every
        // read PDF leave one.
        const bool ekstre_mi = std::string_view(d.ozet_basi).starts_with("Banka") ||
                               std::string_view(d.ozet_basi).starts_with("Ekstre");
        if (ekstre_mi) {
            // The log line repeats the stored summary word for word, so changing one without the
            // other fails here.
            EXPECT_EQ(son_gunluk("ekstre"), std::string(d.ad) + " → " + ozet(id));
        } else if (std::string(d.durum) != "Hazır" && !std::string_view(d.ad).ends_with(".pdf")) {
            // An XML file that is no usable invoice, or a kind that only waits, must not add a log
            // row.
            EXPECT_EQ(tek("select count(*) from gunluk where tur <> 'belge'"), gunluk_once) << d.ad;
        }
    }
}


// The reader table names the kind a file is registered as and the kind of the row that reads
// it; they differ where a kind is registered but not read, or read but not scanned.
TEST(OkuyucuTablosu, TarananVeOkunanTurler) {
    tolva::test::GeciciKlasor k;
    const fs::path camt = k.yol() / "hesap.xml";
    // The one real file in the table: its kind depends on what is inside. For the other rows the
    // name decides, so they need not exist.
    std::ofstream(camt) << "<Document><BkToCstmrStmt/></Document>";
    // No value in the first field means that the scan passes the file over; an empty text in the
    // second means that no reader takes it.
    struct Durum { fs::path ad; std::optional<std::string> taranan; std::string_view okuyan; };
    const Durum durumlar[] = {
        {"a.PDF", "PDF", "PDF"},
        {"b.xls", "Ekstre", ""},  // registered, waits as "Okundu"
        {"c.xlsx", "Ekstre", "Ekstre"},
        {"d.mt940", "Ekstre", "Ekstre"},
        {"e.xml", "e-Fatura", "e-Fatura"},
        {camt, "e-Fatura", "Ekstre"},  // told by its content
        {"f.webp", "Görsel", "Görsel"},
        {"g.tif", std::nullopt, "Görsel"},  // read when registered otherwise, not scanned
        {"h.txt", std::nullopt, ""},
    };
    for (const auto& d : durumlar) {
        // The scan goes by the ending alone, which is why the statement in hesap.xml is registered
        // as "e-Fatura".
        EXPECT_EQ(tolva::belge_isle::belge_turu_bul(d.ad), d.taranan) << d.ad;
        // Here the content is consulted too, so the same path gives "Ekstre". The two answers must
        // not be used in place of each other.
        EXPECT_EQ(tolva::belge_isle::okuyan_tur(d.ad), d.okuyan) << d.ad;
    }
}

}  // namespace

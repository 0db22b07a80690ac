#include "tolva/banka/dosya.hpp"

#include <gtest/gtest.h>

#include "altin.hpp"

namespace {

namespace banka = tolva::banka;
using banka::BankaDosyaHatasi;
using banka::Ekstre;
using banka::EkstreHareketi;

Ekstre ekstre(std::vector<std::string> hesaplar, std::vector<EkstreHareketi> hareketler) {
    Ekstre e;
    e.hesap_nolari = std::move(hesaplar);
    e.hareketler = std::move(hareketler);
    return e;
}

TEST(HareketKimligi, ParcaAyiracla) {
    std::string a;
    banka::kimlik_parcasi_ekle(a, "2024-01-15");
    banka::kimlik_parcasi_ekle(a, "");
    EXPECT_EQ(a, std::string("2024-01-15\x1F\x1F"));
}

TEST(HareketKimligi, HareketKimlikleri) {
    const EkstreHareketi h{"2024-01-15", "EFT GELEN", 123456, true};
    // FNV-1a 64 of "2024-01-15␟123456␟G␟EFT GELEN␟TR123456␟", worked out apart from the code.
    EXPECT_EQ(banka::hareket_kimlikleri(ekstre({"TR123456"}, {h})), std::vector<std::string>{"ddeda71b91cd8760"});

    struct Durum {
        const char* ad;
        Ekstre a, b;
        bool ayni;
    };
    const Durum durumlar[] = {
        {"hesap boşluk ve harf büyüklüğü", ekstre({" tr12 3456 "}, {h}), ekstre({"TR123456"}, {h}), true},
        {"hesap sırası ve tekrarı", ekstre({"TR2", "TR1", "", "TR2"}, {h}), ekstre({"TR1", "TR2"}, {h}), true},
        {"iki hesaplı dosya", ekstre({"TR1", "TR2"}, {h}), ekstre({"TR1"}, {h}), false},
        {"açıklamada boşluk farkı", ekstre({"TR1"}, {{"2024-01-15", "EFT   GELEN ", 123456, true}}),
         ekstre({"TR1"}, {h}), true},
        {"yön", ekstre({"TR1"}, {{"2024-01-15", "EFT GELEN", 123456, false}}), ekstre({"TR1"}, {h}), false},
        {"tutar", ekstre({"TR1"}, {{"2024-01-15", "EFT GELEN", 123457, true}}), ekstre({"TR1"}, {h}), false},
        {"tarih", ekstre({"TR1"}, {{"2024-01-16", "EFT GELEN", 123456, true}}), ekstre({"TR1"}, {h}), false},
        // The separator keeps field edges apart: "A" + "B C" is not "A B" + "C".
        {"alan sınırı", ekstre({"B"}, {{"2024-01-15", "A", 1, true}}), ekstre({""}, {{"2024-01-15", "A\x1F" "B", 1, true}}),
         false},
    };
    for (const auto& d : durumlar) {
        const auto ka = banka::hareket_kimlikleri(d.a), kb = banka::hareket_kimlikleri(d.b);
        ASSERT_EQ(ka.size(), 1u) << d.ad;
        EXPECT_EQ(ka == kb, d.ayni) << d.ad << ": " << ka[0] << " / " << kb[0];
        EXPECT_EQ(ka[0].size(), 16u) << d.ad;
    }
}

TEST(HareketKimligi, TekrarlarSiraNumarasiAlir) {
    const EkstreHareketi h{"2024-01-15", "POS", 500, false}, g{"2024-01-15", "POS", 600, false};
    const auto k = banka::hareket_kimlikleri(ekstre({"TR1"}, {h, g, h, h}));
    ASSERT_EQ(k.size(), 4u);
    EXPECT_EQ(k[2], k[0] + "-2");
    EXPECT_EQ(k[3], k[0] + "-3");
    EXPECT_NE(k[1], k[0]);
    EXPECT_EQ(banka::hareket_kimlikleri(ekstre({"TR1"}, {h, g, h, h})), k);
    EXPECT_TRUE(banka::hareket_kimlikleri(Ekstre{}).empty());
}

// Each movement carries the account and currency of its own statement, in every format.
TEST(DosyaOku, HareketKaynaklari) {
    using K = banka::HareketKaynagi;
    struct Durum {
        const char* ad;
        std::string metin;
        std::vector<K> kaynaklar;
    };
    const std::string ofx_ekstre = "<STMTRS><CURDEF>{}<BANKACCTFROM><ACCTID>{}</BANKACCTFROM><BANKTRANLIST>"
                                   "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240301<TRNAMT>10.00<NAME>A</STMTTRN>"
                                   "</BANKTRANLIST></STMTRS>";
    auto ofx = [&](const char* para, const char* hesap) {
        std::string s = ofx_ekstre;
        for (const char* p : {para, hesap}) s.replace(s.find("{}"), 2, p);
        return s;
    };
    const Durum durumlar[] = {
        // Two statements; the second opening :60F: without :20: starts a third that carries the
        // account on; a closing-only statement whose amount is unreadable still names its
        // currency.
        {"iki.sta",
         ":20:A\n:25:TR11 1111/TRY\n:60F:C240301TRY100,00\n:61:240301C10,00NTRFNONREF\n:86:X\n"
         ":62F:C240301TRY110,00\n-\n"
         ":20:B\n:25:TR22\n:60F:C240301EUR100,00\n:61:240301D5,00NTRFREF\n:60F:C240302USD1,00\n"
         ":61:240302D1,00NTRFREF\n-\n"
         ":20:C\n:61:240303C2,00NTRFREF\n:62F:C240303GBP2\n-\n",
         {{"TR11 1111", "TRY"}, {"TR22", "EUR"}, {"TR22", "USD"}, {"", "GBP"}}},
        // The entry's own amount currency, else the account's, else the statement's first amount.
        {"c.xml",
         "<?xml version=\"1.0\"?><Document><BkToCstmrStmt>"
         "<Stmt><Acct><Id><IBAN>TR1</IBAN></Id><Ccy>try</Ccy></Acct>"
         "<Ntry><Amt>1.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt></Ntry>"
         "<Ntry><Amt Ccy=\"USD\">2.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt></Ntry></Stmt>"
         "<Stmt><Acct><Id><Othr><Id>H2</Id></Othr></Id></Acct><Bal><Amt Ccy=\"EUR\">0.00</Amt></Bal>"
         "<Ntry><Amt>3.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt></Ntry></Stmt>"
         "</BkToCstmrStmt></Document>",
         {{"TR1", "TRY"}, {"TR1", "USD"}, {"H2", "EUR"}}},
        {"uc.ofx", "<OFX>" + ofx("TRY", "A1") + ofx("EUR", "A 2") + "<CCSTMTRS><CURDEF>USD<CCACCTFROM><ACCTID>K3" +
                       "</CCACCTFROM><BANKTRANLIST><STMTTRN><DTPOSTED>20240301<TRNAMT>-1.00</STMTTRN>"
                       "<STMTTRN><DTPOSTED>20240302<TRNAMT>-2.00</STMTTRN></BANKTRANLIST></CCSTMTRS></OFX>",
         {{"A1", "TRY"}, {"A 2", "EUR"}, {"K3", "USD"}, {"K3", "USD"}}},
        // Balances whose currency letters cannot be read (or no balance at all) leave the
        // statement's currency unreadable, whatever its account field names.
        {"okunamayan.sta",
         ":20:A\n:25:TR33/TRY\n:60F:C24030\n:61:240301C10,00NTRFNONREF\n:62F:C2403011RY10,00\n-\n"
         ":20:B\n:25:TR44\n:61:240301C10,00NTRFNONREF\n-\n"
         ":20:C\n:25:TR55\n:60F:C240301try0,00\n:61:240301C10,00NTRFNONREF\n-\n",
         {{"TR33", "", true}, {"TR44", "", true}, {"TR55", "TRY"}}},
        // A transaction's own currency (CURRENCY or ORIGCURRENCY) is its movement's; one without
        // a code cannot be read; its rate converts nothing.
        {"kendi.ofx",
         "<OFX><STMTRS><CURDEF>TRY<BANKACCTFROM><ACCTID>A1</BANKACCTFROM><BANKTRANLIST>"
         "<STMTTRN><DTPOSTED>20240301<TRNAMT>-10.00<CURRENCY><CURRATE>32.5<CURSYM>usd</CURRENCY></STMTTRN>"
         "<STMTTRN><DTPOSTED>20240301<TRNAMT>-11.00<ORIGCURRENCY><CURRATE>1</ORIGCURRENCY></STMTTRN>"
         "<STMTTRN><DTPOSTED>20240301<TRNAMT>-12.00<ORIGCURRENCY><CURSYM>TL</ORIGCURRENCY></STMTTRN>"
         "<STMTTRN><DTPOSTED>20240301<TRNAMT>-13.00</STMTTRN></BANKTRANLIST></STMTRS></OFX>",
         {{"A1", "USD"}, {"A1", "", true}, {"A1", "TRY"}, {"A1", "TRY"}}},
    };
    for (const auto& d : durumlar) {
        const auto e = banka::dosya_oku(d.metin, d.ad);
        ASSERT_TRUE(e.tamam()) << d.ad;
        EXPECT_EQ(e.deger().kaynaklar, d.kaynaklar) << d.ad;
        EXPECT_EQ(e.deger().kaynaklar.size(), e.deger().hareketler.size()) << d.ad;
    }
    const auto kendi = banka::dosya_oku(durumlar[std::size(durumlar) - 1].metin, "kendi.ofx").deger();
    EXPECT_EQ(kendi.hareketler[0].kurus, 1000);
}

// A movement keeps its identity whether its file names one account or several; the earlier
// whole-file form stays reachable, and a one-account file's identities are what they were.
TEST(HareketKimligi, KendiEkstresininHesabi) {
    const std::string tek = ":20:A\n:25:TR11 1111\n:60F:C240301TRY0,00\n:61:240301C10,00NTRFREF\n:86:KIRA\n-\n";
    const std::string ikinci = ":20:B\n:25:TR22\n:60F:C240301TRY0,00\n:61:240301C10,00NTRFREF\n:86:KIRA\n-\n";
    const auto a = banka::dosya_oku(tek, "a.sta").deger(), ab = banka::dosya_oku(tek + ikinci, "ab.sta").deger();
    ASSERT_EQ(ab.hareketler.size(), 2u);
    const auto ka = banka::hareket_kimlikleri(a), kab = banka::hareket_kimlikleri(ab);
    EXPECT_EQ(kab[0], ka[0]);
    EXPECT_NE(kab[1], ka[0]);  // the same text and amount in the other account is another movement
    EXPECT_NE(kab[1], kab[0] + "-2");
    EXPECT_EQ(banka::dosya_hesapli_kimlikler(a), ka);
    // Before, the two-account file keyed both by "TR111111,TR22", the second as a repeat.
    const auto eski = banka::dosya_hesapli_kimlikler(ab);
    EXPECT_NE(eski[0], ka[0]);
    EXPECT_EQ(eski[1], eski[0] + "-2");
    // The one-account form as worked out apart from the code (see HareketKimlikleri).
    Ekstre elle = ekstre({"TR123456"}, {{"2024-01-15", "EFT GELEN", 123456, true}});
    elle.kaynaklar = {{"tr12 3456", "TRY"}};
    EXPECT_EQ(banka::hareket_kimlikleri(elle), std::vector<std::string>{"ddeda71b91cd8760"});
}

TEST(DosyaOku, HatalarVeOzetler) {
    EXPECT_EQ(banka::dosya_oku("", "a.sta").hata(), (BankaDosyaHatasi{BankaDosyaHatasi::Tur::Bos, {}}));
    EXPECT_EQ(banka::dosya_oku("merhaba", "a.sta").hata().tur, BankaDosyaHatasi::Tur::BicimTaninmadi);
    const auto bozuk = banka::dosya_oku("<?xml version=\"1.0\"?><Document><BkToCstmrStmt>", "a.xml");
    ASSERT_FALSE(bozuk.tamam());
    EXPECT_EQ(bozuk.hata().tur, BankaDosyaHatasi::Tur::Ayristirilamadi);
    EXPECT_TRUE(banka::ekstre_ozetleri("<?xml version=\"1.0\"?><Document><BkToCstmrStmt>", "a.xml").empty());

    struct Durum {
        const char* dosya;
        std::size_t hareket, ozet;
    };
    const Durum durumlar[] = {
        {"mt940_yalin.sta", 5, 2}, {"mt940_swift.sta", 0, 1}, {"camt053.xml", 0, 2}, {"ofx_sgml.ofx", 0, 0},
    };
    for (const auto& d : durumlar) {
        const std::string bayt = banka::test::dosya(std::string("banka/") + d.dosya);
        const auto e = banka::dosya_oku(bayt, d.dosya);
        ASSERT_TRUE(e.tamam()) << d.dosya;
        EXPECT_FALSE(e.deger().hareketler.empty()) << d.dosya;
        if (d.hareket) {
            EXPECT_EQ(e.deger().hareketler.size(), d.hareket) << d.dosya;
        }
        const auto ozetler = banka::ekstre_ozetleri(bayt, d.dosya);
        EXPECT_EQ(ozetler.size(), d.ozet) << d.dosya;
        const auto k = banka::hareket_kimlikleri(e.deger());
        EXPECT_EQ(k.size(), e.deger().hareketler.size()) << d.dosya;
    }
}

}  // namespace

/*
 * Checks the camt.053 reader at three depths: the DTD check on raw text, the entry reader on one
 * parsed Ntry element, and the statement readers on whole documents. The helpers wrap a fragment
 * in just enough XML for the reader, so a row shows only the elements it is about. Entry rows are
 * parsed first and then read into a fresh movement list, whose counters tell taken, refused and
 * pending entries apart. Amounts are expected in hundredths, so 2.00 becomes 200.
 */
#include "tolva/banka/camt053.hpp"

#include <gtest/gtest.h>

namespace {

namespace banka = tolva::banka;
namespace camt = tolva::banka::camt053;

std::string belge(const std::string& stmt_ici) {
    return "<?xml version=\"1.0\"?><Document><BkToCstmrStmt><Stmt>" + stmt_ici + "</Stmt></BkToCstmrStmt></Document>";
}

std::string kayit(const std::string& ic) { return "<Ntry>" + ic + "</Ntry>"; }

TEST(Camt053, DtdDenetimi) {
    // The inner parentheses stop the macro from splitting its arguments at the comma between the
    // template arguments.
    EXPECT_EQ(camt::dtd_denetle("<a/>"), (tolva::Sonuc<std::string, std::string>(std::string("<a/>"))));
    EXPECT_EQ(camt::dtd_denetle("<?xml?><!DOCTYPE Document SYSTEM \"x.dtd\"><Document/>").deger(),
              "<?xml?><Document/>");
    EXPECT_EQ(camt::dtd_denetle("<!DOCTYPE D [<!ENTITY x \"y\">]><D>&x;</D>").hata(), "DTD varlık tanımı desteklenmiyor");
    EXPECT_EQ(camt::dtd_denetle("<D/><!ENTITY").deger(), "<D/><!ENTITY");  // no DOCTYPE: not looked at
    EXPECT_EQ(camt::dtd_denetle("<!DOCTYPE Document").hata(), "DOCTYPE kapanmıyor");

    // The DOCTYPE stands before the XML declaration here, yet the expected error is the entity
    // refusal: the DTD check has its say before the parser, and its message follows the general
    // prefix.
    const auto e = camt::oku("<!DOCTYPE D [<!ENTITY x \"y\">]>" + belge(""));
    ASSERT_FALSE(e);
    EXPECT_EQ(banka::hata_metni(e.hata()), "banka dosyası ayrıştırılamadı: DTD varlık tanımı desteklenmiyor");
    const auto bozuk = camt::oku("<Document><BkToCstmrStmt>");
    ASSERT_FALSE(bozuk);
    EXPECT_EQ(bozuk.hata().tur, banka::BankaDosyaHatasi::Tur::Ayristirilamadi);
    // This call returns a plain list, so a document that cannot be parsed shows up as an empty
    // one.
    EXPECT_TRUE(camt::ekstreler("<Document><BkToCstmrStmt>").empty());
}

TEST(Camt053, KayitKurallari) {
    const std::string tarih = "<BookgDt><Dt>2024-01-15</Dt></BookgDt>";
    struct Durum {
        std::string ntry;
        // An unknown status, a missing or unknown direction, a comma amount and a zero all count
        // under atlanan_tutar; atlanan_tarih is for the entry without a date.
        std::size_t alinan, atlanan_tarih, atlanan_tutar;
        std::string metin;
        std::size_t bekleyen = 0;  // pending entries: neither taken nor refused
    };
    // A missing or blank status is treated as booked. If BookgDt cannot be read, ValDt takes its
    // place. In the last row the references join with a space and the transactions with "; ",
    // while the empty TxDtls adds nothing.
    const Durum durumlar[] = {
        {"<Amt>1.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts><Cd>BOOK</Cd></Sts>" + tarih, 1, 0, 0, ""},
        {"<Amt>1.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>book</Sts>" + tarih, 1, 0, 0, ""},
        {"<Amt>1.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts> </Sts>" + tarih, 1, 0, 0, ""},
        {"<Amt>1.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>PDNG</Sts>" + tarih, 0, 0, 0, "", 1},
        {"<Amt>1.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts><Cd>pdng</Cd></Sts>" + tarih, 0, 0, 0, "", 1},
        {"<Amt>1.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts><Cd>INFO</Cd></Sts>" + tarih, 0, 0, 1, ""},
        {"<Amt>1.00</Amt><CdtDbtInd>XX</CdtDbtInd>" + tarih, 0, 0, 1, ""},
        {"<Amt>1.00</Amt>" + tarih, 0, 0, 1, ""},
        {"<Amt>1234,56</Amt><CdtDbtInd>DBIT</CdtDbtInd>" + tarih, 0, 0, 1, ""},
        {"<Amt>0.00</Amt><CdtDbtInd>DBIT</CdtDbtInd>" + tarih, 0, 0, 1, ""},
        {"<Amt>1.00</Amt><CdtDbtInd>DBIT</CdtDbtInd>", 0, 1, 0, ""},
        {"<Amt>1.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><BookgDt><DtTm>2024-01-15T10:30:00+03:00</DtTm></BookgDt>", 1, 0, 0, ""},
        {"<Amt>1.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><BookgDt><Dt>bozuk</Dt></BookgDt><ValDt><DtTm>2024-01-16T00:00</DtTm></ValDt>",
         1, 0, 0, ""},
        {"<Amt>1.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><RvslInd>true</RvslInd>" + tarih, 1, 0, 0, "İPTAL:"},
        {"<Amt>1.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><RvslInd>1</RvslInd><AddtlNtryInf>X</AddtlNtryInf>" + tarih, 1, 0, 0,
         "İPTAL: X"},
        {"<Amt>1.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><RvslInd>false</RvslInd><AddtlNtryInf>X</AddtlNtryInf>" + tarih, 1, 0,
         0, "X"},
        // An outflow names the creditor; without remittance lines the references, then AddtlTxInf.
        {"<Amt>1.00</Amt><CdtDbtInd>DBIT</CdtDbtInd>" + tarih +
             "<NtryDtls><TxDtls><RltdPties><Dbtr><Nm>BORCLU</Nm></Dbtr><Cdtr><Nm>ALACAKLI</Nm></Cdtr></RltdPties>"
             "<RmtInf><Strd><CdtrRefInf><Ref>R1</Ref></CdtrRefInf></Strd><Strd><CdtrRefInf><Ref>R2</Ref></CdtrRefInf>"
             "</Strd></RmtInf></TxDtls><TxDtls><AddtlTxInf>EK BILGI</AddtlTxInf></TxDtls><TxDtls/></NtryDtls>"
             "<AddtlNtryInf>KULLANILMAZ</AddtlNtryInf>",
         1, 0, 0, "ALACAKLI - R1 R2; EK BILGI"},
    };
    for (const auto& d : durumlar) {
        banka::HareketListesi l;
        const auto kok = tolva::belge::xml::ayristir(kayit(d.ntry));
        ASSERT_TRUE(kok) << d.ntry;
        camt::kayit_oku(*kok, l);
        EXPECT_EQ(l.hareketler.size(), d.alinan) << d.ntry;
        EXPECT_EQ(l.atlanan_tarih, d.atlanan_tarih) << d.ntry;
        EXPECT_EQ(l.atlanan_tutar, d.atlanan_tutar) << d.ntry;
        // Pending entries stay out of this total.
        EXPECT_EQ(l.atlanan, d.atlanan_tarih + d.atlanan_tutar) << d.ntry;
        EXPECT_EQ(l.bekleyen, d.bekleyen) << d.ntry;
        if (!l.hareketler.empty()) EXPECT_EQ(l.hareketler[0].aciklama, d.metin) << d.ntry;
    }
}

TEST(Camt053, BakiyelerVeParaBirimi) {
    const std::string bal = "<Bal><Tp><CdOrPrtry><Cd>{}</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">{}</Amt>"
                            "<CdtDbtInd>{}</CdtDbtInd><Dt><Dt>2024-01-31</Dt></Dt></Bal>";
    // Each value fills the first {} still left, so the list must follow the template's order:
    // code, amount, direction.
    auto b = [&](const char* kod, const char* tutar, const char* yon) {
        std::string s = bal;
        for (const char* p : {kod, tutar, yon}) s.replace(s.find("{}"), 2, p);
        return s;
    };
    // The unreadable OPBD is passed over, so the lower-case opbd supplies the opening: 2.00 DBIT
    // gives -200, and the later PRCD does not replace it. Of the two CLBD balances the first one
    // stays, 400 and not 500.
    const auto l = camt::ekstreler(belge(b("ITBD", "1.00", "CRDT") + b("OPBD", "bozuk", "CRDT") + b("opbd", "2.00", "DBIT") +
                                         b("PRCD", "3.00", "CRDT") + b("CLBD", "4.00", "CRDT") + b("CLBD", "5.00", "CRDT")));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].acilis, (banka::Bakiye{"2024-01-31", -200}));
    EXPECT_EQ(l[0].kapanis, (banka::Bakiye{"2024-01-31", 400}));
    EXPECT_EQ(l[0].hesap_no, "");
    EXPECT_FALSE(l[0].donem);

    // No Acct/Ccy: the first amount's currency.
    const auto e = camt::oku(belge(b("CLBD", "4.00", "CRDT")));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->para_birimi, "EUR");
    const auto yok = camt::oku(belge("<Ntry><Amt>1.00</Amt></Ntry>"));
    ASSERT_TRUE(yok);
    EXPECT_EQ(yok->para_birimi, "");
}

}  // namespace

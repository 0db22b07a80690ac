/*
 * Feeds UBL invoice XML to ubl_fatura_oku and checks the record or the error message that comes
 * back. The golden test dumps whole sample files through dok() and compares them with stored text.
 * Most other tests take the minimal invoice from fatura(), or a local builder, change one part and
 * check the field it decides, so a failure points to one rule. Currency conflicts are followed
 * further, into the finding that faturayi_denetle makes of them, and the small readers are called
 * directly at the end. Amounts in the record are whole kuruş, so "5" in the XML is 500.
 */
#include "tolva/belge/ubl.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tolva/belge/denetim.hpp"

namespace {

namespace b = tolva::belge;
using b::Kurus;

// TOLVA_TEST_VERI has to be defined by the build as the test data directory. A file that can't be
// opened gives an empty string, so a missing golden file shows up as a failed comparison.
std::string dosya(const std::string& ad) {
    std::ifstream f(std::string(TOLVA_TEST_VERI) + "/" + ad, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

template <class T>
std::string ops(const std::optional<T>& o) {
    // An absent value prints as "yok", which keeps it apart from a real 0 in the golden files.
    if (!o) return "yok";
    // The branch has to be chosen at compile time, because std::to_string has no overload for a
    // string and the other branch wouldn't compile for one.
    if constexpr (std::is_same_v<T, std::string>) return *o;
    else return std::to_string(*o);
}

// The record as text, one field a line in declaration order: the form of the golden files.
std::string dok(const b::FaturaBilgisi& f) {
    // The order and spelling of the fields are the file format: adding, renaming or moving one
    // here changes each golden file, which then has to be written again.
    std::ostringstream s;
    s << "kur: " << ops(f.kur) << "\nmatrah_tl: " << ops(f.matrah_tl) << "\nkdv_tl: " << ops(f.kdv_tl)
      << "\ntoplam_tl: " << ops(f.toplam_tl) << "\n";
    // Tax lines and invoice items print one line each and nothing when there are none, so a lost
    // or doubled line shows as a difference.
    for (const auto& v : f.vergi_satirlari) s << "vergi: " << v.kod << " " << v.matrah << " " << v.tutar << "\n";
    s << "iade_fatura_no: " << f.iade_fatura_no << "\nstopaj: " << f.stopaj << "\ntip: " << f.tip
      << "\npara_birimi: " << f.para_birimi << "\nfatura_no: " << f.fatura_no << "\ntarih: " << f.tarih
      << "\nsatici_vkn: " << f.satici_vkn << "\nsatici: " << f.satici << "\nalici_vkn: " << f.alici_vkn << "\n";
    for (const auto& k : f.kalemler)
        s << "kalem: " << k.ad << " | " << k.miktar << " | " << k.birim_fiyat << " | " << k.tutar << " | "
          << static_cast<int>(k.kdv_orani) << "\n";
    s << "ettn: " << ops(f.ettn) << "\nmatrah: " << f.matrah << "\nkdv: " << f.kdv << "\ntevkifat: " << f.tevkifat
      << "\ntoplam: " << f.toplam << "\n";
    // The audit's verdict is part of the dump, so the golden files also pin what faturayi_denetle
    // says about each sample.
    auto bulgu = b::faturayi_denetle(f);
    s << "denetim: " << (bulgu ? b::fatura_bulgusu_metni(*bulgu) : "yok") << "\n";
    return s.str();
}

TEST(UblFatura, AltinDosyalar) {
    for (const char* ad : {"satis", "iade", "tevkifat", "tevkifat_satir", "ihracat", "doviz"}) {
        auto f = b::ubl_fatura_oku(dosya(std::string("ubl/") + ad + ".xml"));
        ASSERT_TRUE(f) << ad << ": " << f.hata();
        const std::string altin = std::string("ubl/") + ad + ".txt";
        // With the variable set, the file is written first and then compared with what was just
        // written, so such a run passes for any readable sample. The changes in the golden files
        // themselves have to be looked at. The unnamed stream closes the file before the next line
        // reads it.
        if (std::getenv("TOLVA_ALTIN_GUNCELLE"))  // rewrites the golden files after a deliberate change
            std::ofstream(std::string(TOLVA_TEST_VERI) + "/" + altin, std::ios::binary) << dok(*f);
        EXPECT_EQ(dok(*f), dosya(altin)) << ad;
    }
}

TEST(UblFatura, BomVeBuyukEk) {
    const std::string satis = dosya("ubl/satis.xml");
    const auto beklenen = b::ubl_fatura_oku(satis);
    // The baseline has to be a real record, since comparing two failed reads would prove nothing
    // about the byte order mark or the attachment.
    ASSERT_TRUE(beklenen);
    EXPECT_EQ(b::ubl_fatura_oku("\xEF\xBB\xBF" + satis), beklenen);

    std::string ek;
    // Grows the attachment past 3 MiB, broken into short lines, so one text node is far larger
    // than the rest of the invoice.
    for (int i = 0; ek.size() < 3 * 1024 * 1024; ++i) ek += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=\n";
    std::string ekli = satis;
    // The search text includes the two leading spaces, so satis.xml must keep this indentation;
    // otherwise find gives npos and insert throws. The attachment comes before the supplier and
    // has its own cbc:ID, "ek-1", which must not be taken for the invoice number.
    ekli.insert(ekli.find("  <cac:AccountingSupplierParty>"),
                "  <cac:AdditionalDocumentReference>\n    <cbc:ID>ek-1</cbc:ID>\n    <cac:Attachment>\n"
                "      <cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/xml\" encodingCode=\"Base64\" "
                "filename=\"fatura.xslt\">" + ek + "</cbc:EmbeddedDocumentBinaryObject>\n    </cac:Attachment>\n"
                "  </cac:AdditionalDocumentReference>\n");
    EXPECT_EQ(b::ubl_fatura_oku(ekli), beklenen);
}

// A minimal invoice with the given parts, for the rules one at a time.
std::string fatura(const std::string& ic, const std::string& para = "TRY", bool vergi = true) {
    // The base is 100.00, the VAT 20.00 and the total 120.00. The extra parts go last, so a second
    // total or tax node given in ic comes after the built-in one. Tests that need a supplier
    // search for the exact text "<cac:Party/>" and replace it, so it can't be reformatted freely.
    // The cbc and cac prefixes are not declared, which the reader accepts.
    return "<Invoice><cbc:ID>F1</cbc:ID><cbc:DocumentCurrencyCode>" + para +
           "</cbc:DocumentCurrencyCode><cac:AccountingSupplierParty><cac:Party/></cac:AccountingSupplierParty>" +
           (vergi ? "<cac:TaxTotal><cbc:TaxAmount>20.00</cbc:TaxAmount></cac:TaxTotal>" : "") +
           "<cac:LegalMonetaryTotal><cbc:LineExtensionAmount>100.00</cbc:LineExtensionAmount>"
           "<cbc:PayableAmount>120.00</cbc:PayableAmount></cac:LegalMonetaryTotal>" + ic + "</Invoice>";
}

TEST(UblFatura, Hatalar) {
    struct Durum {
        std::string girdi, beklenen;
    };
    // A supplier node without a Party gives the same message as no supplier at all. Leaving out
    // TaxTotal makes the amounts unreadable instead of counting the VAT as zero, and an error of
    // the XML parser comes through with its own text.
    const Durum durumlar[] = {
        {"<ApplicationResponse><cbc:ID>1</cbc:ID></ApplicationResponse>", "Invoice düğümü yok (UBL değil)"},
        {"<Invoice><cbc:ID>1</cbc:ID></Invoice>", "tedarikçi tarafı yok"},
        {"<Invoice><cac:AccountingSupplierParty/></Invoice>", "tedarikçi tarafı yok"},
        {fatura("", "TRY", false), "tutar okunamadı"},
        {"<Invoice>", "kapanmamış etiket: Invoice"},
    };
    for (const auto& d : durumlar) {
        auto r = b::ubl_fatura_oku(d.girdi);
        ASSERT_FALSE(r) << d.girdi;
        EXPECT_EQ(r.hata(), d.beklenen);
    }
    // The Invoice node is found below other elements too, here two levels down.
    auto sarili = b::ubl_fatura_oku("<Zarf><Govde>" + fatura("") + "</Govde></Zarf>");
    ASSERT_TRUE(sarili) << sarili.hata();
    EXPECT_EQ(sarili->matrah, 10000);  // the base from LegalMonetaryTotal's LineExtensionAmount
    EXPECT_EQ(sarili->toplam, 12000);
    // Without a UUID node the field stays absent; it does not become an empty string.
    EXPECT_FALSE(sarili->ettn);
}

TEST(UblFatura, TedarikciVergiNumarasi) {
    struct Durum {
        std::string parti, vkn, ad;
    };
    const std::string tic = "<cac:PartyIdentification><cbc:ID schemeID=\"TICARETSICILNO\">55</cbc:ID></cac:PartyIdentification>";
    // The first usable identification wins: a trade registry number and an empty node are passed
    // over, an ID without a schemeID is accepted (111 comes before 222), and "tckn" matches in
    // lower case. With only a registry number the result is empty. For the name, a blank PartyName
    // is not replaced by a cbc:Name lying directly under Party, and the tax office "Üsküdar" is
    // not taken either.
    const Durum durumlar[] = {
        {tic + "<cac:PartyIdentification><cbc:ID schemeID=\"VKN\">1234567890</cbc:ID></cac:PartyIdentification>",
         "1234567890", ""},
        {"<cac:PartyIdentification><cbc:ID>111</cbc:ID></cac:PartyIdentification>"
         "<cac:PartyIdentification><cbc:ID schemeID=\"VKN\">222</cbc:ID></cac:PartyIdentification>", "111", ""},
        {"<cac:PartyIdentification/><cac:PartyIdentification><cbc:ID schemeID=\"tckn\">10000000146</cbc:ID>"
         "</cac:PartyIdentification><cac:Person><cbc:FirstName>Ayşe</cbc:FirstName></cac:Person>"
         "<cac:PartyTaxScheme><cac:TaxScheme><cbc:Name>Üsküdar</cbc:Name></cac:TaxScheme></cac:PartyTaxScheme>",
         "10000000146", "Ayşe"},
        {tic + "<cac:PartyName><cbc:Name> </cbc:Name></cac:PartyName><cbc:Name>Başka</cbc:Name>", "", ""},
    };
    for (const auto& d : durumlar) {
        std::string x = fatura("");
        // 12 is the length of "<cac:Party/>", so exactly the empty party is replaced.
        x.replace(x.find("<cac:Party/>"), 12, "<cac:Party>" + d.parti + "</cac:Party>");
        auto f = b::ubl_fatura_oku(x);
        ASSERT_TRUE(f) << f.hata();
        EXPECT_EQ(f->satici_vkn, d.vkn) << d.parti;
        EXPECT_EQ(f->satici, d.ad) << d.parti;
    }
}

TEST(UblFatura, KdvOrani) {
    using tolva::domain::KdvOrani;
    struct Durum {
        const char* yuzde;
        KdvOrani oran;
    };
    // Comma and dot both work as decimal mark, and a percent sign may stand on either side. 8.004
    // still counts as 8, but 18.5 and 7 match no known rate and fall back to 20, as do unreadable,
    // missing and oversized values. 0 is a rate of its own and must not be treated as missing.
    const Durum durumlar[] = {
        {"18", KdvOrani::Yuzde18}, {"18,00", KdvOrani::Yuzde18}, {"18.00", KdvOrani::Yuzde18},
        {"18.5", KdvOrani::Yuzde20}, {"7", KdvOrani::Yuzde20},   {"0", KdvOrani::Yuzde0},
        {"%1", KdvOrani::Yuzde1},    {"8.004", KdvOrani::Yuzde8}, {"10 %", KdvOrani::Yuzde10},
        {"abc", KdvOrani::Yuzde20},  {nullptr, KdvOrani::Yuzde20},
        // Beyond the 64-bit range (found by the XML fuzzer).
        {"1800000000000000000000", KdvOrani::Yuzde20}, {"-99999999999999999999.0", KdvOrani::Yuzde20},
    };
    for (const auto& d : durumlar) {
        // A null percentage leaves only the empty TaxSubtotal that comes first in the line. In the
        // other cases the reader has to go past that empty one to find the Percent in the second.
        const std::string alt = d.yuzde ? std::string("<cac:TaxSubtotal><cbc:Percent>") + d.yuzde + "</cbc:Percent></cac:TaxSubtotal>" : "";
        auto f = b::ubl_fatura_oku(fatura("<cac:InvoiceLine><cac:TaxTotal><cac:TaxSubtotal/>" + alt +
                                          "</cac:TaxTotal><cbc:LineExtensionAmount>5</cbc:LineExtensionAmount>"
                                          "</cac:InvoiceLine>"));
        ASSERT_TRUE(f);
        ASSERT_EQ(f->kalemler.size(), 1u);
        EXPECT_EQ(f->kalemler[0].kdv_orani, d.oran) << (d.yuzde ? d.yuzde : "(yok)");
        EXPECT_EQ(f->kalemler[0].tutar, 500);
    }
}

// A line without a readable Percent takes the invoice's one VAT rate; a person's name is
// first and family name, never an address or tax office name.
TEST(UblFatura, BelgeOraniVeKisiAdi) {
    using tolva::domain::KdvOrani;
    // A null percentage leaves the Percent node out, and the tax code is 0015 unless the row gives
    // another.
    const auto alt = [](const char* yuzde, const char* kod = "0015") {
        return std::string("<cac:TaxSubtotal>") + (yuzde ? std::string("<cbc:Percent>") + yuzde + "</cbc:Percent>" : "") +
               "<cac:TaxCategory><cac:TaxScheme><cbc:TaxTypeCode>" + kod +
               "</cbc:TaxTypeCode></cac:TaxScheme></cac:TaxCategory></cac:TaxSubtotal>";
    };
    struct Durum {
        std::string belge_alt, satir_yuzdesi;
        KdvOrani oran;
    };
    // "8" and "8,00" are the same rate, so the document still has one; 8 and 18 together leave
    // none to choose and the line gets 20. A subtotal without a Percent doesn't count as a second
    // rate, so the 0 beside it is used. Code 9015 is not considered. A readable Percent on the
    // line, 18 in the sixth row, beats the document's 8.
    const Durum durumlar[] = {
        {alt("8"), "", KdvOrani::Yuzde8},
        {alt("8") + alt("8,00"), "abc", KdvOrani::Yuzde8},
        {alt("8") + alt("18"), "", KdvOrani::Yuzde20},
        {alt(nullptr) + alt("0"), "", KdvOrani::Yuzde0},
        {alt("10", "9015"), "", KdvOrani::Yuzde20},
        {alt("8"), "18", KdvOrani::Yuzde18},
        {"", "", KdvOrani::Yuzde20},
    };
    for (const auto& d : durumlar) {
        const std::string satir_alt =
            d.satir_yuzdesi.empty() ? "<cac:TaxSubtotal/>"
                                    : "<cac:TaxSubtotal><cbc:Percent>" + d.satir_yuzdesi + "</cbc:Percent></cac:TaxSubtotal>";
        std::string x = fatura("<cac:InvoiceLine><cac:TaxTotal>" + satir_alt +
                               "</cac:TaxTotal><cbc:LineExtensionAmount>5</cbc:LineExtensionAmount></cac:InvoiceLine>");
        // Replacing zero characters is an insertion. The subtotals land in a second TaxTotal at
        // the end of the invoice, and since the built-in first one has no subtotals, the reader
        // has to look beyond it.
        x.replace(x.find("</Invoice>"), 0, "<cac:TaxTotal><cbc:TaxAmount>0</cbc:TaxAmount>" + d.belge_alt + "</cac:TaxTotal>");
        auto f = b::ubl_fatura_oku(x);
        ASSERT_TRUE(f) << f.hata();
        ASSERT_EQ(f->kalemler.size(), 1u);
        EXPECT_EQ(f->kalemler[0].kdv_orani, d.oran) << d.belge_alt << " / " << d.satir_yuzdesi;
    }

    std::string x = fatura("");
    // The country name comes first in the party, so a search for any cbc:Name would find "Türkiye"
    // before reaching the person.
    x.replace(x.find("<cac:Party/>"), 12,
              "<cac:Party><cac:PostalAddress><cac:Country><cbc:Name>Türkiye</cbc:Name></cac:Country>"
              "</cac:PostalAddress><cac:Person><cbc:FirstName>Ayşe</cbc:FirstName><cbc:FamilyName>Yılmaz"
              "</cbc:FamilyName></cac:Person></cac:Party>");
    auto f = b::ubl_fatura_oku(x);
    ASSERT_TRUE(f) << f.hata();
    EXPECT_EQ(f->satici, "Ayşe Yılmaz");
}

TEST(UblFatura, DovizVeStopaj) {
    const std::string kur = "<cac:PricingExchangeRate><cbc:SourceCurrencyCode>USD</cbc:SourceCurrencyCode>"
                            "<cbc:TargetCurrencyCode>TRY</cbc:TargetCurrencyCode>"
                            "<cbc:CalculationRate>32.5</cbc:CalculationRate></cac:PricingExchangeRate>";
    auto eur = b::ubl_fatura_oku(fatura(kur, "EUR"));
    ASSERT_TRUE(eur);
    EXPECT_FALSE(eur->kur);  // the rate converts another currency
    // The document's currency is matched with the spaces removed and without regard to case, so "
    // usd " fits the rate's USD.
    auto usd = b::ubl_fatura_oku(fatura(kur, " usd "));
    ASSERT_TRUE(usd);
    // The rate is stored in millionths: 32.5 * 1,000,000 = 32500000.
    EXPECT_EQ(usd->kur, 32500000);
    // A lira invoice keeps neither the rate nor lira equivalents, even with both a USD rate and a
    // second total in TRY present.
    auto tl = b::ubl_fatura_oku(fatura(kur + "<cac:LegalMonetaryTotal><cbc:PayableAmount currencyID=\"TRY\">9</cbc:PayableAmount></cac:LegalMonetaryTotal>"));
    ASSERT_TRUE(tl);
    EXPECT_FALSE(tl->kur || tl->matrah_tl || tl->kdv_tl || tl->toplam_tl);

    auto stopaj = b::ubl_fatura_oku(fatura(
        "<cac:WithholdingTaxTotal><cbc:TaxAmount> </cbc:TaxAmount><cbc:TaxAmount>7.00</cbc:TaxAmount>"
        "<cac:TaxSubtotal><cbc:TaxAmount>3.00</cbc:TaxAmount><cbc:TaxTypeCode>0003</cbc:TaxTypeCode></cac:TaxSubtotal>"
        "<cac:TaxSubtotal><cbc:TaxAmount>4.00</cbc:TaxAmount><cbc:TaxTypeCode>602</cbc:TaxTypeCode></cac:TaxSubtotal>"
        "</cac:WithholdingTaxTotal>"
        "<cac:InvoiceLine><cac:WithholdingTaxTotal><cbc:TaxAmount>1.00</cbc:TaxAmount></cac:WithholdingTaxTotal></cac:InvoiceLine>"));
    ASSERT_TRUE(stopaj);
    // Only the 3.00 under code 0003 is counted here; the 4.00 under 602 is not. The 7.00 in the
    // second TaxAmount isn't used for the tevkifat field either, which takes the line's 1.00.
    EXPECT_EQ(stopaj->stopaj, 300);
    // The document's container gives no amount (its first TaxAmount is empty), so the lines count.
    EXPECT_EQ(stopaj->tevkifat, 100);
}

// The invoice's currency is that of its amounts (base, VAT, total, tax subtotals): a code they
// contradict or amounts in several currencies are a finding; without a code their currency is
// the invoice's; "TL" is lira; amounts without a currency and the lira equivalents a foreign
// invoice carries beside its own amounts are not compared.
TEST(UblFatura, ParaBirimi) {
    // An empty currency leaves the currencyID attribute out altogether, which is a different case
    // from an attribute with an empty value.
    const auto tutar = [](const char* ad, const char* para, const char* deger) {
        const std::string nitelik = *para ? std::string(" currencyID=\"") + para + "\"" : "";
        return std::string("<cbc:") + ad + nitelik + ">" + deger + "</cbc:" + ad + ">";
    };
    // One currency, p, goes on each amount of the base document, so a row sets the code against
    // the amounts with two arguments. A null code omits the node. Extra subtotals go inside the
    // same TaxTotal, after the first.
    const auto belge = [&](const char* kod, const char* p, std::string ek = "") {
        const std::string kod_dugumu = kod ? std::string("<cbc:DocumentCurrencyCode>") + kod + "</cbc:DocumentCurrencyCode>" : "";
        return "<Invoice><cbc:ID>F1</cbc:ID>" + kod_dugumu +
               "<cac:AccountingSupplierParty><cac:Party/></cac:AccountingSupplierParty><cac:TaxTotal>" +
               tutar("TaxAmount", p, "20.00") + "<cac:TaxSubtotal>" + tutar("TaxableAmount", p, "100.00") +
               tutar("TaxAmount", p, "20.00") +
               "<cac:TaxCategory><cac:TaxScheme><cbc:TaxTypeCode>0015</cbc:TaxTypeCode></cac:TaxScheme></cac:TaxCategory>"
               "</cac:TaxSubtotal>" + ek + "</cac:TaxTotal><cac:LegalMonetaryTotal>" + tutar("TaxExclusiveAmount", p, "100.00") +
               tutar("PayableAmount", p, "120.00") + "</cac:LegalMonetaryTotal></Invoice>";
    };
    // A 700.00 lira subtotal: beside euro amounts it is an equivalent to be left out, while in a
    // lira invoice it is a tax line like the others.
    const std::string lira_alt =
        "<cac:TaxSubtotal><cbc:TaxAmount currencyID=\"TRY\">700.00</cbc:TaxAmount><cac:TaxCategory><cac:TaxScheme>"
        "<cbc:TaxTypeCode>0015</cbc:TaxTypeCode></cac:TaxScheme></cac:TaxCategory></cac:TaxSubtotal>";
    struct Durum {
        const char* ad;
        std::string metin;
        std::string para_birimi, tutarsizlik;
        std::size_t vergi_satiri;
    };
    // The record keeps the code as written ("eur", "TL"), but the message uses the normalised
    // form, "EUR". Tax lines in a currency other than the invoice's are left out: a TRY code over
    // USD amounts keeps 0. Without a code, the first of EUR and USD becomes the currency and one
    // line stays. In the last row the amount without a currency and the lira one make 2, and only
    // the USD subtotal is reported.
    const Durum durumlar[] = {
        {"kodsuz, tutarlar avro", belge(nullptr, "EUR"), "EUR", "", 1},
        {"kod lira, tutarlar dolar", belge("TRY", "USD"), "TRY", "belge TRY, tutarlar USD", 0},
        {"kod avro, tutarlar lira", belge("eur", "TRY"), "eur", "belge EUR, tutarlar TRY", 0},
        {"kodsuz, iki para", belge(nullptr, "EUR", "<cac:TaxSubtotal>" + tutar("TaxAmount", "USD", "1.00") + "</cac:TaxSubtotal>"),
         "EUR", "belge yok, tutarlar EUR, USD", 1},
        {"TL kodu, tutarlar TRY", belge("TL", "TRY"), "TL", "", 1},
        {"TRY kodu, tutarlar TL", belge("TRY", "tl"), "TRY", "", 1},
        {"tutarlarda para yok", belge("EUR", ""), "EUR", "", 1},
        {"kodsuz, para yok", belge(nullptr, ""), "", "", 1},
        {"avro faturanın lira eşleri", belge("EUR", "EUR", lira_alt), "EUR", "", 1},
        {"lira faturada dolar ve lira alt toplamı", belge("TRY", "", lira_alt + "<cac:TaxSubtotal>" + tutar("TaxAmount", "USD", "1.00") + "</cac:TaxSubtotal>"),
         "TRY", "belge TRY, tutarlar USD", 2},
    };
    for (const auto& d : durumlar) {
        auto f = b::ubl_fatura_oku(d.metin);
        ASSERT_TRUE(f) << d.ad << ": " << f.hata();
        EXPECT_EQ(f->para_birimi, d.para_birimi) << d.ad;
        EXPECT_EQ(f->para_tutarsizligi, d.tutarsizlik) << d.ad;
        EXPECT_EQ(f->vergi_satirlari.size(), d.vergi_satiri) << d.ad;
        const auto bulgu = b::faturayi_denetle(*f);
        if (!d.tutarsizlik.empty()) {
            ASSERT_TRUE(bulgu) << d.ad;
            EXPECT_EQ(b::fatura_bulgusu_metni(*bulgu), "para birimi tutarsız: " + d.tutarsizlik) << d.ad;
            // The check of the fields alone has to give the same finding as the full audit.
            EXPECT_EQ(b::fatura_alanlarini_denetle(*f), bulgu) << d.ad;
        }
    }

    // A rate into "TL" converts into lira.
    auto kurlu = b::ubl_fatura_oku(belge("USD", "USD").insert(std::string("<Invoice>").size(),
                                   "<cac:PricingExchangeRate><cbc:SourceCurrencyCode>usd</cbc:SourceCurrencyCode>"
                                   "<cbc:TargetCurrencyCode>TL</cbc:TargetCurrencyCode>"
                                   "<cbc:CalculationRate>32.5</cbc:CalculationRate></cac:PricingExchangeRate>"));
    ASSERT_TRUE(kurlu) << kurlu.hata();
    EXPECT_EQ(kurlu->kur, 32500000);
}

TEST(UblAlanlari, KucukOkuyucular) {
    const std::vector<b::VergiSatiri> v = {{"0015", 0, 1800}, {"0015", 0, 200}, {"4080", 0, 50}};
    // Adds the amounts, the third value, of the lines with this code: 1800 + 200 = 2000, leaving
    // out the 50 under 4080. The code must match exactly, so the leading space in the next call
    // finds nothing.
    EXPECT_EQ(b::vergi_toplami(v, "0015"), 2000);
    EXPECT_EQ(b::vergi_toplami(v, " 0015"), 0);
    EXPECT_TRUE(b::kdv_satiri_var_mi(v));
    // A lone 0015 line of 1 kuruş does not count as a VAT line, and neither does an empty list.
    EXPECT_FALSE(b::kdv_satiri_var_mi({{"0015", 0, 1}}));
    EXPECT_FALSE(b::kdv_satiri_var_mi({}));
    // An empty code counts as lira, and case and outer spaces are ignored. "TLX" below shows that
    // the whole code is compared, not its beginning.
    for (const char* s : {"try", " TRY ", "", "TL", " tl "}) EXPECT_FALSE(b::dovizli_mi(s)) << s;
    for (const char* s : {"USD", "EUR", "TLX"}) EXPECT_TRUE(b::dovizli_mi(s)) << s;

    using N = tolva::belge::xml::Nitelikler;
    // An amount without a currencyID fits any currency, and a blank wanted currency accepts any
    // amount. Only two stated and different currencies conflict, with TL and TRY taken as the same
    // one.
    EXPECT_TRUE(b::ek_alanlar::para_birimi_uyar_mi(N{}, "TRY"));
    EXPECT_TRUE(b::ek_alanlar::para_birimi_uyar_mi(N{{"currencyID", "EUR"}}, "  "));
    EXPECT_TRUE(b::ek_alanlar::para_birimi_uyar_mi(N{{"currencyID", "try"}}, "TRY"));
    EXPECT_FALSE(b::ek_alanlar::para_birimi_uyar_mi(N{{"currencyID", "EUR"}}, "TRY"));
    EXPECT_TRUE(b::ek_alanlar::para_birimi_uyar_mi(N{{"currencyID", "TRY"}}, " tl"));

    auto kok = tolva::belge::xml::ayristir(
        "<T><PayableAmount currencyID='EUR'>1.00</PayableAmount><PayableAmount currencyID=' try '>2.50</PayableAmount>"
        "<X currencyID='TRY'>abc</X><X currencyID='TRY'>3.00</X><Z currencyID='USD'>1</Z><Z currencyID='TL'>4</Z></T>");
    ASSERT_TRUE(kok);
    // The EUR amount in front is passed over, and ' try ' matches after trimming: 2.50 gives 250.
    // For Z below, "TL" is accepted in the same way.
    EXPECT_EQ(b::ek_alanlar::try_tutari_bul(kok->cocuklar, "PayableAmount"), 250);
    EXPECT_EQ(b::ek_alanlar::try_tutari_bul(kok->cocuklar, "Z"), 400);
    // The search ends at the first lira node even if its amount can't be read: "abc" gives no
    // value, and the 3.00 after it is not used instead.
    EXPECT_EQ(b::ek_alanlar::try_tutari_bul(kok->cocuklar, "X"), std::nullopt);
    EXPECT_EQ(b::ek_alanlar::tutar_oku(" 1250.50 "), 125050);
    // A third decimal is refused, not rounded, because it doesn't fit into whole kuruş. The
    // negative amount below is refused as well.
    EXPECT_EQ(b::ek_alanlar::tutar_oku("1250.505"), std::nullopt);
    EXPECT_EQ(b::ek_alanlar::tutar_oku("-5.00"), std::nullopt);
    // With several children of the same name the first one's text is returned; a missing child
    // gives an empty string, not an error.
    EXPECT_EQ(b::dugum_metni(*kok, "X"), "abc");
    EXPECT_EQ(b::dugum_metni(*kok, "Y"), "");
}

}  // namespace

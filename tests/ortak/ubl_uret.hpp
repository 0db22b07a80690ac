/*
 * Turns a plain description of an invoice into UBL XML text by filling string templates in
 * document order. ubl_metni first adds up the net and VAT amounts of the lines, lets the given
 * totals replace the sums, and then appends the header, the parties, the taxes, the totals and the
 * lines. Amounts stay whole kuruş until ubl_tutar prints them, so no floating-point rounding
 * enters. Because totals can be overridden apart from the lines, a test can also build invoices
 * whose figures disagree.
 */
#pragma once
// UBL-TR e-invoice texts built from a few fields, for tests and benchmarks that need many
// distinct invoices: totals are computed from the lines unless given, tax numbers get valid
// check digits from `gecerli_vkn`.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tolva/belge/vergi_no.hpp"

namespace tolva::test {

// yuzdesiz affects only the text: the line's VAT is still computed with yuzde and counted in the
// invoice total.
struct UblSatiri {
    std::string ad;
    std::int64_t tutar = 0;  // net, kuruş
    int yuzde = 20;          // VAT percent as written in the file
    bool yuzdesiz = false;   // the line's tax subtotal carries no Percent
};

struct UblFaturasi {
    std::string no = "ABC2024000000001";
    std::optional<std::string> ettn;
    std::string tarih = "2024-03-05";
    std::string tip = "SATIS";
    std::string para_birimi = "TRY";
    std::string satici_vkn = "1234567890";
    std::string satici = "Örnek Kırtasiye Ticaret A.Ş.";
    std::string alici_vkn = "9876543217";
    std::vector<UblSatiri> satirlar;
    // Computed from the lines when absent (toplam = matrah + kdv - tevkifat).
    std::optional<std::int64_t> matrah, kdv, toplam;
    std::int64_t tevkifat = 0;  // VAT withholding, kuruş; 0 writes none
    std::string profil = "TICARIFATURA";
    std::optional<int> belge_yuzde;  // Percent of the invoice's VAT subtotal; none writes none
    std::optional<std::string> kur;  // CalculationRate of a PricingExchangeRate into TRY
    bool kisi_satici = false;        // seller as a person (first and family name), with an address
};

// Nine digits completed with the check digit that makes a valid ten-digit tax number.
inline std::string gecerli_vkn(const std::string& dokuz) {
    // The check digit is found by trial: all ten endings are offered to vergi_no_gecerli and the
    // first one accepted is returned.
    for (char c = '0'; c <= '9'; ++c)
        if (belge::vergi_no_gecerli(dokuz + c)) return dokuz + c;
    // Reached only when every ending was refused, the 0 included, so the result is then no valid
    // number. This happens with input that is not nine digits, for instance.
    return dokuz + "0";
}

inline std::string ubl_tutar(std::int64_t kurus) {
    const char* isaret = kurus < 0 ? "-" : "";
    // The sign is taken off first because integer division would lose it for small amounts: -5 /
    // 100 is 0, yet the text must be "-0.05". In the same way 123456 becomes "1234.56", and 7
    // becomes "0.07" through the two-digit padding.
    const std::int64_t m = kurus < 0 ? -kurus : kurus;
    return fmt::format("{}{}.{:02}", isaret, m / 100, m % 100);
}

// Quotes are left alone, so the result suits element text but not attribute values.
inline std::string xml_kacir(const std::string& s) {
    std::string h;
    for (char c : s) {
        switch (c) {
            case '&': h += "&amp;"; break;
            case '<': h += "&lt;"; break;
            case '>': h += "&gt;"; break;
            default: h.push_back(c);
        }
    }
    return h;
}

inline std::string ubl_metni(const UblFaturasi& f) {
    std::int64_t matrah = 0, kdv = 0;
    for (const auto& s : f.satirlar) {
        matrah += s.tutar;
        // Adding 50 before the division rounds a non-negative amount to the nearest kuruş: 1003 at
        // 20 percent gives 20060, then 20110 / 100 = 201. Rounding is done per line, so two such
        // lines add up to 402, where rounding their sum once would give 401.
        kdv += (s.tutar * s.yuzde + 50) / 100;
    }
    // Each override stands alone: a given matrah does not change kdv, which still comes from the
    // lines, but both feed the computed toplam below.
    if (f.matrah) matrah = *f.matrah;
    if (f.kdv) kdv = *f.kdv;
    // A line of 10000 at 20 percent with a tevkifat of 1000 gives 10000 + 2000 - 1000 = 11000. A
    // given toplam is used unchanged.
    const std::int64_t toplam = f.toplam.value_or(matrah + kdv - f.tevkifat);
    const std::string pb = f.para_birimi;

    // The readers never interpret namespace URIs (prefixes are dropped), so the generated
    // invoices bind their prefixes to short local ones.
    std::string x = fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Invoice xmlns=\"urn:tolva:test:ubl:Invoice-2\" "
        "xmlns:cac=\"urn:tolva:test:ubl:CommonAggregateComponents-2\" "
        "xmlns:cbc=\"urn:tolva:test:ubl:CommonBasicComponents-2\">\n"
        "  <cbc:UBLVersionID>2.1</cbc:UBLVersionID>\n  <cbc:CustomizationID>TR1.2</cbc:CustomizationID>\n"
        "  <cbc:ProfileID>{}</cbc:ProfileID>\n  <cbc:ID>{}</cbc:ID>\n",
        xml_kacir(f.profil), xml_kacir(f.no));
    // Written without escaping, as are the date, type, currency, tax numbers and rate below, so
    // these fields must hold no markup characters.
    if (f.ettn) x += fmt::format("  <cbc:UUID>{}</cbc:UUID>\n", *f.ettn);
    std::string satici_adi = fmt::format("    <cac:PartyName><cbc:Name>{}</cbc:Name></cac:PartyName>\n", xml_kacir(f.satici));
    if (f.kisi_satici) {
        // The name is split at its first space: "Örnek Kırtasiye Ticaret" gives "Örnek" as first
        // name and "Kırtasiye Ticaret" as family name. Without a space the whole text is the first
        // name and the family name stays empty.
        const auto bosluk = f.satici.find(' ');
        satici_adi = fmt::format(
            "    <cac:PostalAddress><cbc:CityName>Ankara</cbc:CityName><cac:Country><cbc:Name>Türkiye</cbc:Name>"
            "</cac:Country></cac:PostalAddress>\n"
            "    <cac:Person><cbc:FirstName>{}</cbc:FirstName><cbc:FamilyName>{}</cbc:FamilyName></cac:Person>\n",
            xml_kacir(f.satici.substr(0, bosluk)),
            bosluk == std::string::npos ? std::string() : xml_kacir(f.satici.substr(bosluk + 1)));
    }
    // This percent is not derived from the lines, so it can be left out or made to contradict
    // them.
    const std::string belge_yuzdesi =
        f.belge_yuzde ? fmt::format("<cbc:Percent>{}</cbc:Percent>", *f.belge_yuzde) : std::string();
    // The document carries a single VAT subtotal, even when the lines have different rates, so the
    // same kdv appears both as the total and in the subtotal. satici_adi goes in unescaped because
    // it is already markup whose texts were escaped above.
    x += fmt::format(
        "  <cbc:IssueDate>{}</cbc:IssueDate>\n  <cbc:InvoiceTypeCode>{}</cbc:InvoiceTypeCode>\n"
        "  <cbc:DocumentCurrencyCode>{}</cbc:DocumentCurrencyCode>\n"
        "  <cac:AccountingSupplierParty><cac:Party>\n"
        "    <cac:PartyIdentification><cbc:ID schemeID=\"VKN\">{}</cbc:ID></cac:PartyIdentification>\n"
        "{}"
        "  </cac:Party></cac:AccountingSupplierParty>\n"
        "  <cac:AccountingCustomerParty><cac:Party>\n"
        "    <cac:PartyIdentification><cbc:ID schemeID=\"VKN\">{}</cbc:ID></cac:PartyIdentification>\n"
        "    <cac:PartyName><cbc:Name>Deniz Muhasebe Ltd. Şti.</cbc:Name></cac:PartyName>\n"
        "  </cac:Party></cac:AccountingCustomerParty>\n"
        "  <cac:TaxTotal>\n    <cbc:TaxAmount currencyID=\"{}\">{}</cbc:TaxAmount>\n"
        "    <cac:TaxSubtotal><cbc:TaxableAmount currencyID=\"{}\">{}</cbc:TaxableAmount>"
        "<cbc:TaxAmount currencyID=\"{}\">{}</cbc:TaxAmount>{}"
        "<cac:TaxCategory><cac:TaxScheme><cbc:Name>KDV</cbc:Name><cbc:TaxTypeCode>0015</cbc:TaxTypeCode>"
        "</cac:TaxScheme></cac:TaxCategory></cac:TaxSubtotal>\n  </cac:TaxTotal>\n",
        f.tarih, f.tip, pb, f.satici_vkn, satici_adi, f.alici_vkn, pb, ubl_tutar(kdv), pb, ubl_tutar(matrah),
        pb, ubl_tutar(kdv), belge_yuzdesi);
    if (f.kur)
        x += fmt::format(
            "  <cac:PricingExchangeRate><cbc:SourceCurrencyCode>{}</cbc:SourceCurrencyCode>"
            "<cbc:TargetCurrencyCode>TRY</cbc:TargetCurrencyCode><cbc:CalculationRate>{}</cbc:CalculationRate>"
            "</cac:PricingExchangeRate>\n",
            pb, *f.kur);
    // The amount written here is the one already subtracted in the computed toplam.
    if (f.tevkifat > 0)
        x += fmt::format(
            "  <cac:WithholdingTaxTotal><cbc:TaxAmount currencyID=\"{}\">{}</cbc:TaxAmount>"
            "<cac:TaxSubtotal><cbc:TaxAmount currencyID=\"{}\">{}</cbc:TaxAmount><cac:TaxCategory><cac:TaxScheme>"
            "<cbc:TaxTypeCode>602</cbc:TaxTypeCode></cac:TaxScheme></cac:TaxCategory></cac:TaxSubtotal>"
            "</cac:WithholdingTaxTotal>\n",
            pb, ubl_tutar(f.tevkifat), pb, ubl_tutar(f.tevkifat));
    // The numbered placeholders repeat the currency and use matrah for both net totals. An
    // overridden matrah shows here, while the lines below keep their own amounts.
    x += fmt::format(
        "  <cac:LegalMonetaryTotal><cbc:LineExtensionAmount currencyID=\"{0}\">{1}</cbc:LineExtensionAmount>"
        "<cbc:TaxExclusiveAmount currencyID=\"{0}\">{1}</cbc:TaxExclusiveAmount>"
        "<cbc:PayableAmount currencyID=\"{0}\">{2}</cbc:PayableAmount></cac:LegalMonetaryTotal>\n",
        pb, ubl_tutar(matrah), ubl_tutar(toplam));
    int sira = 0;
    // Lines are numbered from 1. The quantity is fixed at 1, so the unit price equals the line's
    // net amount. With yuzdesiz the TaxSubtotal element is still written, only empty.
    for (const auto& s : f.satirlar)
        x += fmt::format(
            "  <cac:InvoiceLine><cbc:ID>{}</cbc:ID><cbc:InvoicedQuantity unitCode=\"C62\">1</cbc:InvoicedQuantity>"
            "<cbc:LineExtensionAmount currencyID=\"{}\">{}</cbc:LineExtensionAmount>"
            "<cac:TaxTotal><cac:TaxSubtotal>{}</cac:TaxSubtotal></cac:TaxTotal>"
            "<cac:Item><cbc:Name>{}</cbc:Name></cac:Item>"
            "<cac:Price><cbc:PriceAmount currencyID=\"{}\">{}</cbc:PriceAmount></cac:Price></cac:InvoiceLine>\n",
            ++sira, pb, ubl_tutar(s.tutar),
            s.yuzdesiz ? std::string() : fmt::format("<cbc:Percent>{}</cbc:Percent>", s.yuzde), xml_kacir(s.ad), pb,
            ubl_tutar(s.tutar));
    x += "</Invoice>\n";
    return x;
}

}  // namespace tolva::test

// Throughput of the documents' XML reader beside pugixml on generated UBL-TR invoices: a small
// one, one with many lines, and one carrying a few MB of base64 attachment. Prints MB/s and the
// ratio, each the median of five rounds; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "tolva/belge/ubl.hpp"
#include "tolva/belge/xml.hpp"

namespace {

// One invoice line of 3 pieces at 50.00, so 150.00 before tax and 30.00 of tax at 20 percent.
// fatura multiplies these amounts for its totals, so a change here must be made there too. The
// escaped ampersand in the name gives the readers an entity to decode.
std::string satir(int no) {
    const std::string n = std::to_string(no);
    return "  <cac:InvoiceLine>\n    <cbc:ID>" + n +
           "</cbc:ID>\n    <cbc:InvoicedQuantity unitCode=\"C62\">3</cbc:InvoicedQuantity>\n"
           "    <cbc:LineExtensionAmount currencyID=\"TRY\">150.00</cbc:LineExtensionAmount>\n"
           "    <cac:TaxTotal>\n      <cbc:TaxAmount currencyID=\"TRY\">30.00</cbc:TaxAmount>\n"
           "      <cac:TaxSubtotal>\n        <cbc:TaxableAmount currencyID=\"TRY\">150.00</cbc:TaxableAmount>\n"
           "        <cbc:TaxAmount currencyID=\"TRY\">30.00</cbc:TaxAmount>\n        <cbc:Percent>20</cbc:Percent>\n"
           "        <cac:TaxCategory><cac:TaxScheme><cbc:Name>KDV</cbc:Name><cbc:TaxTypeCode>0015</cbc:TaxTypeCode>"
           "</cac:TaxScheme></cac:TaxCategory>\n      </cac:TaxSubtotal>\n    </cac:TaxTotal>\n"
           "    <cac:Item><cbc:Name>Ürün &amp; hizmet " + n + "</cbc:Name></cac:Item>\n"
           "    <cac:Price><cbc:PriceAmount currencyID=\"TRY\">50.00</cbc:PriceAmount></cac:Price>\n  </cac:InvoiceLine>\n";
}

// Builds a whole invoice whose totals agree with its lines: 400 lines give 12000.00 of tax,
// 60000.00 before tax and 72000.00 payable. An ek_boyu of 0 leaves the attachment out.
std::string fatura(int satir_sayisi, std::size_t ek_boyu) {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Invoice xmlns=\"urn:tolva:test:ubl:Invoice-2\" "
        "xmlns:cac=\"urn:tolva:test:ubl:CommonAggregateComponents-2\" "
        "xmlns:cbc=\"urn:tolva:test:ubl:CommonBasicComponents-2\">\n"
        "  <cbc:UBLVersionID>2.1</cbc:UBLVersionID>\n  <cbc:CustomizationID>TR1.2</cbc:CustomizationID>\n"
        "  <cbc:ProfileID>TICARIFATURA</cbc:ProfileID>\n  <cbc:ID>ABC2024000000001</cbc:ID>\n"
        "  <cbc:UUID>f47ac10b-58cc-4372-a567-0e02b2c3d479</cbc:UUID>\n  <cbc:IssueDate>2024-03-05</cbc:IssueDate>\n"
        "  <cbc:InvoiceTypeCode>SATIS</cbc:InvoiceTypeCode>\n  <cbc:DocumentCurrencyCode>TRY</cbc:DocumentCurrencyCode>\n";
    if (ek_boyu) {
        s += "  <cac:AdditionalDocumentReference>\n    <cbc:ID>xslt</cbc:ID>\n    <cac:Attachment>\n"
             "      <cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/xml\" encodingCode=\"Base64\">";
        // Repeated until the whole text so far, header included, reaches ek_boyu, so the
        // attachment itself is slightly smaller than asked and the text passes the limit by less
        // than one such line.
        const std::string parca = "PHhzbDpzdHlsZXNoZWV0IHZlcnNpb249IjEuMCIgeG1sbnM6eHNsPSJodHRwOi8vd3d3LnczLm9yZy8=\n";
        while (s.size() < ek_boyu) s += parca;
        s += "</cbc:EmbeddedDocumentBinaryObject>\n    </cac:Attachment>\n  </cac:AdditionalDocumentReference>\n";
    }
    s += "  <cac:AccountingSupplierParty><cac:Party>\n"
         "    <cac:PartyIdentification><cbc:ID schemeID=\"VKN\">1234567890</cbc:ID></cac:PartyIdentification>\n"
         "    <cac:PartyName><cbc:Name>Örnek Ticaret A.Ş.</cbc:Name></cac:PartyName>\n"
         "  </cac:Party></cac:AccountingSupplierParty>\n"
         "  <cac:AccountingCustomerParty><cac:Party>\n"
         "    <cac:PartyIdentification><cbc:ID schemeID=\"VKN\">9876543217</cbc:ID></cac:PartyIdentification>\n"
         "  </cac:Party></cac:AccountingCustomerParty>\n"
         "  <cac:TaxTotal><cbc:TaxAmount currencyID=\"TRY\">" + std::to_string(30 * satir_sayisi) +
         ".00</cbc:TaxAmount></cac:TaxTotal>\n"
         "  <cac:LegalMonetaryTotal>\n    <cbc:TaxExclusiveAmount currencyID=\"TRY\">" +
         std::to_string(150 * satir_sayisi) + ".00</cbc:TaxExclusiveAmount>\n"
         "    <cbc:PayableAmount currencyID=\"TRY\">" + std::to_string(180 * satir_sayisi) +
         ".00</cbc:PayableAmount>\n  </cac:LegalMonetaryTotal>\n";
    for (int i = 1; i <= satir_sayisi; ++i) s += satir(i);
    return s + "</Invoice>\n";
}

// Returns the time of all the repeats together, not of one call; the throughput in main therefore
// multiplies the size by the same repeat count.
template <class F>
double saniye(F&& f, int tekrar) {
    const auto bas = std::chrono::steady_clock::now();
    for (int i = 0; i < tekrar; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - bas).count();
}

// Takes a copy because nth_element reorders its input. Five values give index 2, the third
// smallest; an even count would give the upper of the middle two. The vector must not be empty.
double ortanca(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    struct Ornek {
        const char* ad;
        std::string metin;
        int tekrar;
    };
    // Larger documents get fewer repeats, which keeps a round long enough to time without making
    // the big ones dominate the run: 20 repeats of 3 MB are already about 60 MB per round.
    std::vector<Ornek> ornekler = {
        {"küçük (3 kalem)", fatura(3, 0), 5000},
        {"çok kalemli (400 kalem)", fatura(400, 0), 60},
        {"3 MB base64 ekli", fatura(5, 3 * 1024 * 1024), 20},
    };
    std::printf("%-26s %12s %12s %12s %8s\n", "belge", "bayt", "tolva MB/s", "pugixml MB/s", "oran");
    for (auto& o : ornekler) {
        // Same answer first: the invoice number and the reader's totals.
        auto kok = tolva::belge::xml::ayristir(o.metin);
        pugi::xml_document pd;
        if (!kok || !pd.load_buffer(o.metin.data(), o.metin.size())) {
            std::printf("%s: ayrıştırılamadı\n", o.ad);
            return 1;
        }
        // The two lookups name the same element differently: pugixml knows no namespaces and wants
        // the prefix as part of the name, while this reader is asked for the local name.
        const std::string bizim = tolva::belge::dugum_metni(*kok, "ID");
        const std::string onlarin = pd.child("Invoice").child("cbc:ID").text().get();
        // A reader that is fast but wrong would make the comparison meaningless, so a differing
        // number ends the run before anything is timed. ubl_fatura_oku is only asked whether it
        // accepts the invoice; its values are not compared.
        if (bizim != onlarin || !tolva::belge::ubl_fatura_oku(o.metin)) {
            std::printf("%s: sonuçlar farklı (%s / %s)\n", o.ad, bizim.c_str(), onlarin.c_str());
            return 1;
        }
        // Five rounds, the two readers taking turns, so that other work on the machine counts
        // alike for both; the medians of the rounds are printed, the ratio of each round's pair.
        std::size_t cop = 0;
        std::vector<double> t1, t2, oran;
        for (int tur = 0; tur < 5; ++tur) {
            // The tree is a temporary, so building and freeing it are both timed. The pugixml
            // callback does the same with a document local to each call.
            t1.push_back(saniye([&] { cop += tolva::belge::xml::ayristir(o.metin)->cocuklar.size(); }, o.tekrar));
            t2.push_back(saniye(
                [&] {
                    pugi::xml_document d;
                    d.load_buffer(o.metin.data(), o.metin.size());
                    cop += d.first_child().empty() ? 0 : 1;
                },
                o.tekrar));
            // Time against time within one round: 0.1 s for pugixml and 0.2 s here give 0.5. The
            // median of these need not equal the quotient of the two printed throughputs, whose
            // medians may come from different rounds.
            oran.push_back(t2.back() / t1.back());
        }
        // Binary megabytes over all the repeats of a round: 3 MB read 20 times is 60 MB, and a
        // median of 0.5 s then prints as 120 MB/s.
        const double mb = static_cast<double>(o.metin.size()) * o.tekrar / (1024.0 * 1024.0);
        std::printf("%-26s %12zu %12.1f %12.1f %8.2f\n", o.ad, o.metin.size(), mb / ortanca(t1), mb / ortanca(t2),
                    ortanca(oran));
        // Reading the sum here keeps the parsing results in use, so the compiler cannot drop the
        // timed work as having no effect.
        if (cop == 0) std::printf("(boş)\n");
    }
    std::printf("beş turun ortancası; oran: pugixml süresi / tolva süresi (1 eşit, 0.5 yarı hız)\n");
    return 0;
}

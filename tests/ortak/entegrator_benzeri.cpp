/*
 * Answers HTTP requests the way two e-invoice services do, one with JSON and a bearer token, the
 * other with SOAP and a session id, both serving invoices from a faturalar list. A request first
 * passes the araya_gir hook, which may answer in its place, and then, under the mutex, the
 * credential check and the lookup. A client has to log in before it can list or download. Tests
 * can invalidate the token or session midway to make the client log in again.
 */
#include "ortak/entegrator_benzeri.hpp"

#include <nlohmann/json.hpp>

#include "../../libs/banka/tests/zip_yap.hpp"
#include "tolva/ortak/base64.hpp"

namespace tolva::test {

// The text file comes before the invoice, so a reader that simply takes the first entry gets the
// wrong one.
std::string xml_zipi(const std::string& xml) { return banka::test::zip_yap({{"oku.txt", "bilgi"}, {"fatura.xml", xml}}); }

// The body is inserted without escaping, so it must already be well-formed XML.
std::string soap_zarfi(const std::string& govde) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" +
           govde + "</s:Body></s:Envelope>";
}

// Returns the text between the first <ad> and the next </ad>. For "<UUID>ab</UUID>" and "UUID",
// bas is 0, ic is 0 + 4 + 2 = 6 and son is 8, which gives "ab". The tag must match exactly,
// without attributes. A missing, unclosed or empty element all give an empty string.
std::string oge_arasi(const std::string& metin, const std::string& ad) {
    const auto bas = metin.find("<" + ad + ">");
    if (bas == std::string::npos) return {};
    const auto ic = bas + ad.size() + 2;
    const auto son = metin.find("</" + ad + ">", ic);
    return son == std::string::npos ? std::string() : metin.substr(ic, son - ic);
}

// ---- Elpo ------------------------------------------------------------------------------------

ElpoBenzeri::ElpoBenzeri() {
    // The three paths share one handler, which tells them apart by i.yol. The lambda keeps this,
    // so the object must stay in place while the server runs.
    for (const char* yol : {"/token", "/api/v1/EInvoice/inbox/invoices", "/api/v1/EInvoice/download"})
        sunucu.isle("POST", yol, [this](const AlinanIstek& i) { return yanit(i); });
}

void ElpoBenzeri::tokeni_yenile() {
    std::lock_guard<std::mutex> k(m_);
    // "bayat" is a marker, not an issued token: requests with the old token now get 401, and the
    // next login sees the marker and issues a new one.
    gecerli_token_ = "bayat";
}

BetikYanit ElpoBenzeri::yanit(const AlinanIstek& i) {
    // Runs before the lock is taken, so a hook may itself call tokeni_yenile without blocking on
    // m_. An empty result lets the request go on as usual.
    if (araya_gir)
        if (auto y = araya_gir(i)) return *y;
    std::lock_guard<std::mutex> k(m_);
    if (i.yol == "/token") {
        if (i.baslik("content-type") != "application/x-www-form-urlencoded" ||
            i.govde.rfind("grant_type=password&username=", 0) != 0)
            return BetikYanit::json(400, R"({"error":"invalid_request"})");
        // The counter advances only when the token was marked stale; otherwise a repeated login
        // gets the same token again.
        if (gecerli_token_ == "bayat") gecerli_token_ = "tok-" + std::to_string(++token_sirasi_);
        return BetikYanit::json(200, nlohmann::json{{"access_token", gecerli_token_}, {"token_type", "bearer"}}.dump());
    }
    if (i.baslik("authorization") != "Bearer " + gecerli_token_) return BetikYanit::json(401, R"({"message":"token"})");
    // With exceptions turned off, broken JSON gives a discarded value, which is answered with 400
    // instead of throwing inside the server.
    auto govde = nlohmann::json::parse(i.govde, nullptr, false);
    if (govde.is_discarded()) return BetikYanit::json(400, R"({"success":false,"message":"json"})");
    if (i.yol == "/api/v1/EInvoice/download") {
        std::string ettn;
        // Only the first uuid of the array is served. With another shape ettn stays empty, and an
        // unmatched ettn ends in a successful answer with an empty list, not an error.
        if (auto u = govde.find("uuid"); u != govde.end() && u->is_array() && !u->empty() && u->front().is_string())
            ettn = u->front().get<std::string>();
        for (const auto& f : faturalar)
            if (f.ettn == ettn) {
                // For icerik_yok the entry is still there but has no documentData, so the client
                // meets a success without content.
                nlohmann::json oge = f.icerik_yok ? nlohmann::json::object()
                                                  : nlohmann::json{{"documentData", {{"data", base64::kodla(f.icerik)}}}};
                return BetikYanit::json(200, nlohmann::json{{"success", true}, {"data", {oge}}}.dump());
            }
        return BetikYanit::json(200, R"({"success":true,"data":[]})");
    }
    std::size_t boyut = 100, sayfa = 1;
    // Paging arrives as key/data pairs with the numbers as text. Without them the first page of
    // 100 is served.
    for (const auto& p : govde.value("externalParameters", nlohmann::json::array())) {
        if (p.value("key", "") == "PageSize") boyut = std::stoul(p.value("data", "100"));
        if (p.value("key", "") == "PageNumber") sayfa = std::stoul(p.value("data", "1"));
    }
    auto data = nlohmann::json::array();
    // Pages count from 1. With 5 invoices and a size of 2, page 3 starts at n = 4 and holds one
    // invoice; a page past the end is empty.
    for (std::size_t n = (sayfa - 1) * boyut; n < faturalar.size() && n < sayfa * boyut; ++n) {
        const auto& f = faturalar[n];
        data.push_back({{"uuid", f.ettn},
                        {"invoiceNo", f.no},
                        {"invoiceDate", f.tarih + "T00:00:00"},
                        {"senderIdentifier", f.karsi},
                        {"receiverIdentifier", "9876543217"},
                        {"payableAmount", std::stod(f.tutar)}});
    }
    // Rounds up: 5 invoices at 2 per page give (5 + 2 - 1) / 2 = 3 pages, and no invoices give 0.
    // The page size is the divisor, so it must not be zero.
    const std::size_t sayfa_sayisi = (faturalar.size() + boyut - 1) / boyut;
    return BetikYanit::json(200, nlohmann::json{{"success", true},
                                                {"data", data},
                                                {"page",
                                                 {{"pageNumber", sayfa},
                                                  {"totalCount", faturalar.size()},
                                                  {"pageCount", sayfa_sayisi}}}}
                                     .dump());
}

// ---- izibiz ----------------------------------------------------------------------------------

IzibizBenzeri::IzibizBenzeri() {
    sunucu.isle("POST", "/AuthenticationWS", [this](const AlinanIstek& i) { return giris(i); });
    sunucu.isle("POST", "/EInvoiceWS", [this](const AlinanIstek& i) { return fatura(i); });
}

void IzibizBenzeri::oturumu_dusur() {
    std::lock_guard<std::mutex> k(m_);
    // Takes effect on the next invoice request and only once. A login in between does not clear
    // it, so even a new session is refused that one time.
    dusur_ = true;
}

BetikYanit IzibizBenzeri::giris(const AlinanIstek& i) {
    if (araya_gir)
        if (auto y = araya_gir(i)) return *y;
    std::lock_guard<std::mutex> k(m_);
    // Looks for the literal wsdl: prefix, so a request that names the element with another prefix
    // gets the fault.
    if (oge_arasi(i.govde, "USER_NAME").empty() || i.govde.find("<wsdl:LoginRequest>") == std::string::npos)
        return {500, {}, soap_zarfi("<s:Fault><faultcode>s:Client</faultcode><faultstring>istek</faultstring></s:Fault>")};
    return {200, {{"content-type", "text/xml; charset=utf-8"}},
            soap_zarfi("<LoginResponse><SESSION_ID>oturum-" + std::to_string(++oturum_sirasi_) +
                       "</SESSION_ID></LoginResponse>")};
}

BetikYanit IzibizBenzeri::fatura(const AlinanIstek& i) {
    if (araya_gir)
        if (auto y = araya_gir(i)) return *y;
    std::lock_guard<std::mutex> k(m_);
    const std::string beklenen = "oturum-" + std::to_string(oturum_sirasi_);
    if (dusur_ || oge_arasi(i.govde, "SESSION_ID") != beklenen) {
        // Cleared as it is used, so a retry with the latest session id succeeds.
        dusur_ = false;
        return {500, {}, soap_zarfi("<s:Fault><faultcode>s:Server</faultcode><faultstring>Oturum geçersiz</faultstring></s:Fault>")};
    }
    const bool baslik = oge_arasi(i.govde, "HEADER_ONLY") == "Y";
    const std::string uuid = oge_arasi(i.govde, "UUID");
    std::string govde = "<GetInvoiceResponse>";
    std::size_t adet = 0;
    for (const auto& f : faturalar) {
        // Without a UUID in the request, the whole list is returned.
        if (!uuid.empty() && f.ettn != uuid) continue;
        ++adet;
        govde += "<INVOICE ID=\"" + f.no + "\" UUID=\"" + f.ettn + "\"><HEADER><SENDER>" + f.karsi +
                 "</SENDER><RECEIVER>9876543217</RECEIVER><ISSUE_DATE>" + f.tarih + "</ISSUE_DATE><PAYABLE_AMOUNT>" +
                 f.tutar + "</PAYABLE_AMOUNT></HEADER>";
        // Content is left out only when HEADER_ONLY is exactly "Y". For icerik_yok the CONTENT
        // element is present but empty, whereas the JSON service drops the field.
        if (!baslik) govde += "<CONTENT>" + (f.icerik_yok ? std::string() : base64::kodla(f.icerik)) + "</CONTENT>";
        govde += "</INVOICE>";
    }
    // No match is a fault here, also when the invoice list itself is empty, so a client has to
    // tell code 10013 from a real failure.
    if (adet == 0)
        return {500, {}, soap_zarfi("<s:Fault><faultcode>10013</faultcode><faultstring>kayıt yok</faultstring></s:Fault>")};
    return {200, {{"content-type", "text/xml; charset=utf-8"}}, soap_zarfi(govde + "</GetInvoiceResponse>")};
}

}  // namespace tolva::test

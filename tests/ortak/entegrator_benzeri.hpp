#pragma once
// Scripted stand-ins for the two e-invoice integrators, on TestSunucu: an Elpo-like REST peer
// (token form, list and download bodies, the JSON envelope) and an izibiz-like SOAP peer (log-in
// and GetInvoice envelopes). Each holds a list of invoices and serves them the way the
// connectors expect; `araya_gir` answers a request first when it returns a reply (faults,
// limits, delays).
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ortak/test_sunucu.hpp"

namespace tolva::test {

struct SahteFatura {
    std::string ettn;            // a 36-character GUID
    std::string no;
    std::string tarih;           // YYYY-MM-DD
    std::string karsi = "1234567890";
    std::string tutar = "118.00";  // as written in the listing
    std::string icerik;          // what the download carries, before base64 (XML or a ZIP)
    bool icerik_yok = false;     // the download answers without content
};

using Aradaki = std::function<std::optional<BetikYanit>(const AlinanIstek&)>;

class ElpoBenzeri {
public:
    ElpoBenzeri();
    std::string api_adresi() const { return sunucu.adres(); }
    std::string token_adresi() const { return sunucu.adres() + "/token"; }
    // Makes the current token stale: the next API call answers 401 and a new log-in gets a new one.
    void tokeni_yenile();

    TestSunucu sunucu;
    std::vector<SahteFatura> faturalar;
    Aradaki araya_gir;

private:
    BetikYanit yanit(const AlinanIstek& i);
    mutable std::mutex m_;
    int token_sirasi_ = 1;
    std::string gecerli_token_ = "tok-1";
};

class IzibizBenzeri {
public:
    IzibizBenzeri();
    std::string kimlik_adresi() const { return sunucu.adres() + "/AuthenticationWS"; }
    std::string fatura_adresi() const { return sunucu.adres() + "/EInvoiceWS"; }
    // The next GetInvoice answers a fault naming the session, once.
    void oturumu_dusur();

    TestSunucu sunucu;
    std::vector<SahteFatura> faturalar;
    Aradaki araya_gir;

private:
    BetikYanit giris(const AlinanIstek& i);
    BetikYanit fatura(const AlinanIstek& i);
    mutable std::mutex m_;
    int oturum_sirasi_ = 0;
    bool dusur_ = false;
};

// A ZIP archive holding `xml` as "fatura.xml" behind a text entry.
std::string xml_zipi(const std::string& xml);
// A SOAP reply envelope around `govde`.
std::string soap_zarfi(const std::string& govde);
// The text between <ad> and </ad> (first occurrence, no prefix handling); "" when absent.
std::string oge_arasi(const std::string& metin, const std::string& ad);

}  // namespace tolva::test

/*
 * Builds a two-certificate chain in memory with OpenSSL: a self-signed CA, then a server
 * certificate signed with the CA's key. Each certificate gets its names, serial, validity and
 * public key first, then its extensions, and is signed last, because the signature covers all of
 * them. The finished objects are turned into PEM text, and the CA into DER as well, so the caller
 * receives plain strings and owns no OpenSSL handle.
 */
#include "ortak/test_sertifika.hpp"

#include <arpa/inet.h>

#include <memory>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tolva::test {
namespace {

// One deleter serves all three handle types: overload resolution on the pointer type picks the
// matching OpenSSL free function.
struct Silici {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};
template <class T>
using Sahip = std::unique_ptr<T, Silici>;

void denetle(bool ok, const char* ne) {
    if (!ok) throw std::runtime_error(std::string("test sertifikası: ") + ne);
}

Sahip<EVP_PKEY> anahtar_uret() {
    Sahip<EVP_PKEY> k(EVP_EC_gen("P-256"));
    denetle(k != nullptr, "anahtar");
    return k;
}

// Adds one extension, parsed from OpenSSL's configuration syntax. The context names both
// certificates because some values are computed: "hash" comes from the public key of x, and
// "keyid" from the subject key identifier of veren. So the key must be set first, and the CA needs
// its identifier before the server certificate asks for it.
void uzanti(X509* x, X509* veren, int nid, const char* deger) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, veren, x, nullptr, nullptr, 0);
    X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, deger);
    denetle(e != nullptr, "uzantı");
    // X509_add_ext stores a copy, so e is still ours to free.
    X509_add_ext(x, e, -1);
    X509_EXTENSION_free(e);
}

Sahip<X509> sertifika(const char* ad, EVP_PKEY* anahtar, X509* veren, long seri) {
    Sahip<X509> x(X509_new());
    // The field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(x.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), seri);
    X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 86400);
    X509_set_pubkey(x.get(), anahtar);
    X509_NAME* n = X509_get_subject_name(x.get());
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(ad), -1, -1, 0);
    // With no veren the certificate names itself as issuer, which makes it the root.
    X509_set_issuer_name(x.get(), veren ? X509_get_subject_name(veren) : n);
    return x;
}

std::string pem(X509* x) {
    Sahip<BIO> b(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(b.get(), x);
    char* v = nullptr;
    const long n = BIO_get_mem_data(b.get(), &v);
    // The memory belongs to the BIO, so the text is copied out before b goes away.
    return std::string(v, static_cast<std::size_t>(n));
}

}  // namespace

TestSertifikasi test_sertifikasi_uret(const std::vector<std::string>& adlar) {
    auto ca_anahtar = anahtar_uret();
    auto ca = sertifika("Tolva Test CA", ca_anahtar.get(), nullptr, 1);
    uzanti(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    uzanti(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    uzanti(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    denetle(X509_sign(ca.get(), ca_anahtar.get(), EVP_sha256()) > 0, "CA imzası");

    auto anahtar = anahtar_uret();
    auto x = sertifika(adlar.empty() ? "localhost" : adlar.front().c_str(), anahtar.get(), ca.get(), 2);
    std::string san;
    for (const auto& a : adlar) {
        unsigned char tampon[16];
        const bool ip = inet_pton(AF_INET, a.c_str(), tampon) == 1 || inet_pton(AF_INET6, a.c_str(), tampon) == 1;
        if (!san.empty()) san += ",";
        san += (ip ? "IP:" : "DNS:") + a;
    }
    uzanti(x.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    uzanti(x.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    uzanti(x.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    if (!san.empty()) uzanti(x.get(), ca.get(), NID_subject_alt_name, san.c_str());
    uzanti(x.get(), ca.get(), NID_authority_key_identifier, "keyid");
    denetle(X509_sign(x.get(), ca_anahtar.get(), EVP_sha256()) > 0, "sertifika imzası");

    TestSertifikasi s;
    s.ca_pem = pem(ca.get());
    // A null pointer makes i2d_X509 allocate the buffer itself, which OPENSSL_free must then
    // release.
    unsigned char* der = nullptr;
    const int n = i2d_X509(ca.get(), &der);
    denetle(n > 0, "DER");
    s.ca_der.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
    OPENSSL_free(der);
    s.sertifika_pem = pem(x.get());
    Sahip<BIO> b(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(b.get(), anahtar.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* v = nullptr;
    const long m = BIO_get_mem_data(b.get(), &v);
    s.anahtar_pem.assign(v, static_cast<std::size_t>(m));
    return s;
}

}  // namespace tolva::test

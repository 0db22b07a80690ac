#pragma once
// Certificates for TLS tests, made at test time: a throw-away CA and a server certificate it
// signs, so that no key or certificate is ever checked in. EC P-256 keys, valid from an hour
// ago for a day.
#include <string>
#include <vector>

namespace tolva::test {

struct TestSertifikasi {
    std::string ca_pem;           // the CA certificate (to trust)
    std::string ca_der;           // the same in DER
    std::string sertifika_pem;    // the server certificate
    std::string anahtar_pem;      // its private key (PKCS#8)
};

// A new CA and a server certificate for `adlar`: each a DNS name, or an IPv4/IPv6 address
// (written as an IP subject alternative name). Throws std::runtime_error when OpenSSL fails.
TestSertifikasi test_sertifikasi_uret(const std::vector<std::string>& adlar = {"localhost", "127.0.0.1"});

}  // namespace tolva::test

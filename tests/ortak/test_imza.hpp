#pragma once
// A throw-away Ed25519 key made at test time, and the signed update tokens of the maker's
// service made with it: base64url (no padding) of the payload, ".", base64url of the signature.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolva::test {

class TestImzaAnahtari {
public:
    TestImzaAnahtari();  // throws std::runtime_error when OpenSSL fails
    ~TestImzaAnahtari();
    TestImzaAnahtari(const TestImzaAnahtari&) = delete;
    TestImzaAnahtari& operator=(const TestImzaAnahtari&) = delete;

    // The public key as TOLVA_ACIK_ANAHTAR takes it (base64url of the 32 raw bytes).
    std::string acik_anahtar() const;
    // The 64-byte signature of `mesaj`.
    std::string imzala(std::string_view mesaj) const;
    // The token for exactly these payload bytes.
    std::string belirtec(std::string_view yuk) const;
    // The token for a manifest object (compact JSON).
    std::string belirtec(const nlohmann::json& manifest) const { return belirtec(std::string_view(manifest.dump())); }

private:
    void* anahtar_;  // EVP_PKEY
};

}  // namespace tolva::test

#pragma once
// Digests and random values (OpenSSL).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::ozet {

// Lower-case hex SHA-256 of the bytes: the one form of a file digest in the agent.
std::string sha256_onaltilik(std::string_view bayt);
// Raw 32-byte SHA-256.
std::string sha256_ham(std::string_view bayt);

// Incremental SHA-256 for files read in pieces.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void ekle(std::string_view parca);
    std::string onaltilik();  // finishes; call once
private:
    void* ctx_;
};

// Lower-case hex MD5.
std::string md5_onaltilik(std::string_view bayt);

// Lower-case hex of any bytes.
std::string onaltilik(std::string_view bayt);

// Cryptographically strong random bytes (throws std::runtime_error when the source fails).
std::string rastgele_bayt(std::size_t adet);

// Random version-4 UUID, lower-case "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string uuid_v4();

// HMAC-free helpers live elsewhere; Ed25519 verification: true when `imza` (64 bytes) is a
// valid signature of `mesaj` under the 32-byte raw public key.
bool ed25519_dogrula(std::string_view acik_anahtar, std::string_view mesaj, std::string_view imza);
// Whether 32 bytes are an Ed25519 public key: a canonical y below 2^255-19 whose point
// decompresses (RFC 8032 5.1.3). Verification alone cannot tell a bad key from a bad signature.
bool ed25519_anahtar_gecerli(std::string_view acik_anahtar);

}  // namespace tolva::ozet

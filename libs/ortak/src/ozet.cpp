/*
 * Computes digests, random bytes and Ed25519 checks with OpenSSL. Whole buffers pass through one
 * helper that yields raw digest bytes, which the hex writer then turns into text. Data that
 * arrives in pieces uses the Sha256 object instead: its constructor sets up the context, each
 * piece is added in order, and the hex call finishes it. Hashing and random failures throw, while
 * the signature and key checks answer false.
 */
#include "tolva/ortak/ozet.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/err.h>
#include <openssl/rand.h>

namespace tolva::ozet {

namespace {

struct MdSil {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct AnahtarSil {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

std::string tek_seferde(const EVP_MD* md, std::string_view bayt) {
    unsigned char cikti[EVP_MAX_MD_SIZE];
    unsigned int uzunluk = 0;
    // OpenSSL sets the real length, 32 for SHA-256 and 16 for MD5; the buffer has room for its
    // largest digest.
    if (EVP_Digest(bayt.data(), bayt.size(), cikti, &uzunluk, md, nullptr) != 1)
        throw std::runtime_error("özet hesaplanamadı");
    return std::string(reinterpret_cast<const char*>(cikti), uzunluk);
}

EVP_MD_CTX* baglam(void* p) { return static_cast<EVP_MD_CTX*>(p); }

}  // namespace

std::string sha256_ham(std::string_view bayt) { return tek_seferde(EVP_sha256(), bayt); }
std::string sha256_onaltilik(std::string_view bayt) { return onaltilik(sha256_ham(bayt)); }
std::string md5_onaltilik(std::string_view bayt) { return onaltilik(tek_seferde(EVP_md5(), bayt)); }

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(baglam(ctx_), EVP_sha256(), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed here;
        // freeing null does nothing.
        EVP_MD_CTX_free(baglam(ctx_));
        throw std::runtime_error("SHA-256 başlatılamadı");
    }
}

Sha256::~Sha256() { EVP_MD_CTX_free(baglam(ctx_)); }

void Sha256::ekle(std::string_view parca) {
    if (EVP_DigestUpdate(baglam(ctx_), parca.data(), parca.size()) != 1)
        throw std::runtime_error("SHA-256 güncellenemedi");
}

// Finishes the context, so call it once and after the last `ekle`.
std::string Sha256::onaltilik() {
    unsigned char cikti[EVP_MAX_MD_SIZE];
    unsigned int uzunluk = 0;
    if (EVP_DigestFinal_ex(baglam(ctx_), cikti, &uzunluk) != 1)
        throw std::runtime_error("SHA-256 bitirilemedi");
    // Qualified, because the plain name would find this member instead of the free function.
    return ozet::onaltilik(std::string_view(reinterpret_cast<const char*>(cikti), uzunluk));
}

std::string onaltilik(std::string_view bayt) {
    static constexpr char kRakam[] = "0123456789abcdef";
    std::string s;
    s.reserve(bayt.size() * 2);
    for (const char c : bayt) {
        // A plain char may be negative from 0x80 up, and the shift would then index before the
        // table.
        const auto b = static_cast<unsigned char>(c);
        s += kRakam[b >> 4];
        s += kRakam[b & 15];
    }
    return s;
}

// Throws rather than return weaker or fewer bytes; a count of 0 gives an empty string.
std::string rastgele_bayt(std::size_t adet) {
    std::string s(adet, '\0');
    // RAND_bytes takes an int count; fill in bounded steps.
    for (std::size_t i = 0; i < adet;) {
        const std::size_t parca = std::min<std::size_t>(adet - i, 1 << 20);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(s.data() + i), static_cast<int>(parca)) != 1)
            throw std::runtime_error("rastgele bayt üretilemedi");
        i += parca;
    }
    return s;
}

std::string uuid_v4() {
    std::string b = rastgele_bayt(16);
    // The high four bits become version 4 (0xFF turns into 0x4F), and the next line sets the top
    // two bits of byte 8 to the variant 10 (0xFF turns into 0xBF).
    b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0F) | 0x40);
    b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3F) | 0x80);
    const std::string h = onaltilik(b);
    return h.substr(0, 8) + '-' + h.substr(8, 4) + '-' + h.substr(12, 4) + '-' + h.substr(16, 4) + '-' +
           h.substr(20);
}

bool ed25519_dogrula(std::string_view acik_anahtar, std::string_view mesaj, std::string_view imza) {
    // The key call below reads exactly 32 bytes, so the sizes must be checked before it.
    if (acik_anahtar.size() != 32 || imza.size() != 64) return false;
    std::unique_ptr<EVP_PKEY, AnahtarSil> anahtar(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(acik_anahtar.data()), 32));
    if (!anahtar) return false;
    std::unique_ptr<EVP_MD_CTX, MdSil> ctx(EVP_MD_CTX_new());
    // The digest stays null because Ed25519 does its own hashing, and it takes the message only in
    // one call.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, anahtar.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(imza.data()), imza.size(),
                            reinterpret_cast<const unsigned char*>(mesaj.data()), mesaj.size()) == 1;
}

// Tells whether the bytes decode to a point of the curve: takes y, computes x^2 from the curve
// equation and asks whether a square root exists modulo p.
bool ed25519_anahtar_gecerli(std::string_view acik_anahtar) {
    if (acik_anahtar.size() != 32) return false;
    // Little-endian y with the sign of x in the top bit.
    unsigned char be[32];
    // BN_bin2bn reads big-endian, so the bytes are reversed and the sign bit lands in be[0].
    for (int i = 0; i < 32; ++i) be[i] = static_cast<unsigned char>(acik_anahtar[31 - i]);
    const bool x_tek = (be[0] & 0x80) != 0;
    be[0] &= 0x7f;
    struct BnSil { void operator()(BIGNUM* b) const { BN_free(b); } };
    struct CtxSil { void operator()(BN_CTX* c) const { BN_CTX_free(c); } };
    using Bn = std::unique_ptr<BIGNUM, BnSil>;
    std::unique_ptr<BN_CTX, CtxSil> ctx(BN_CTX_new());
    Bn p(BN_new()), y(BN_bin2bn(be, 32, nullptr)), d(BN_new()), t(BN_new()), u(BN_new()), v(BN_new());
    if (!ctx || !p || !y || !d || !t || !u || !v) return false;
    // p = 2^255 - 19, d = -121665 / 121666 mod p.
    if (!BN_set_bit(p.get(), 255) || !BN_sub_word(p.get(), 19)) return false;
    // Such a y would be a second spelling of a smaller one: p itself would stand for 0.
    if (BN_cmp(y.get(), p.get()) >= 0) return false;
    // BN_sub can go below zero, as the product before it is not reduced; BN_nnmod brings d back
    // into 0 to p-1.
    if (!BN_set_word(t.get(), 121666) || !BN_mod_inverse(d.get(), t.get(), p.get(), ctx.get()) ||
        !BN_mul_word(d.get(), 121665) || !BN_sub(d.get(), p.get(), d.get()) ||
        !BN_nnmod(d.get(), d.get(), p.get(), ctx.get()))
        return false;
    // x^2 = (y^2 - 1) / (d y^2 + 1)
    if (!BN_mod_sqr(t.get(), y.get(), p.get(), ctx.get())) return false;
    if (!BN_copy(u.get(), t.get()) || !BN_sub_word(u.get(), 1) || !BN_nnmod(u.get(), u.get(), p.get(), ctx.get()))
        return false;
    if (!BN_mod_mul(v.get(), d.get(), t.get(), p.get(), ctx.get()) || !BN_add_word(v.get(), 1) ||
        !BN_nnmod(v.get(), v.get(), p.get(), ctx.get()))
        return false;
    if (!BN_mod_inverse(v.get(), v.get(), p.get(), ctx.get())) return false;
    if (!BN_mod_mul(t.get(), u.get(), v.get(), p.get(), ctx.get())) return false;
    // x = 0 (for y = 1, say) has no negative twin, so a set sign bit is invalid. For other x both
    // roots exist and either sign will do.
    if (BN_is_zero(t.get())) return !x_tek;
    Bn x(BN_mod_sqrt(nullptr, t.get(), p.get(), ctx.get()));
    // A missing root leaves an error in the thread's OpenSSL queue, where later calls could take
    // it for their own.
    ERR_clear_error();
    return x != nullptr;
}

}  // namespace tolva::ozet

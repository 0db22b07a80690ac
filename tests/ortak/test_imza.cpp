/*
 * Generates an Ed25519 key pair with OpenSSL and signs byte strings with it. belirtec() has
 * imzala() sign the raw payload, not its base64url form, and joins the two encoded parts with a
 * dot. The key is held as a void pointer and cast back here, so the header needs no OpenSSL
 * include.
 */
#include "ortak/test_imza.hpp"

#include <stdexcept>

#include <openssl/evp.h>

#include "tolva/ortak/base64.hpp"

namespace tolva::test {

namespace {
EVP_PKEY* anahtar(void* p) { return static_cast<EVP_PKEY*>(p); }
}  // namespace

TestImzaAnahtari::TestImzaAnahtari() {
    EVP_PKEY* k = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    const bool tamam = ctx && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_keygen(ctx, &k) == 1;
    // Freeing a null context does nothing, so this one call covers success and failure.
    EVP_PKEY_CTX_free(ctx);
    if (!tamam) throw std::runtime_error("test anahtarı üretilemedi");
    anahtar_ = k;
}

TestImzaAnahtari::~TestImzaAnahtari() { EVP_PKEY_free(anahtar(anahtar_)); }

std::string TestImzaAnahtari::acik_anahtar() const {
    unsigned char ham[32];
    std::size_t boy = sizeof ham;
    if (EVP_PKEY_get_raw_public_key(anahtar(anahtar_), ham, &boy) != 1 || boy != 32)
        throw std::runtime_error("açık anahtar okunamadı");
    return base64::url_kodla(std::string_view(reinterpret_cast<const char*>(ham), boy));
}

std::string TestImzaAnahtari::imzala(std::string_view mesaj) const {
    unsigned char imza[64];
    std::size_t boy = sizeof imza;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 takes no separate digest, so the digest argument is null and the one-shot
    // EVP_DigestSign is used; boy enters as the buffer size, 64, and leaves as the signature
    // length.
    const bool tamam = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, anahtar(anahtar_)) == 1 &&
                       EVP_DigestSign(ctx, imza, &boy, reinterpret_cast<const unsigned char*>(mesaj.data()),
                                      mesaj.size()) == 1;
    EVP_MD_CTX_free(ctx);
    if (!tamam) throw std::runtime_error("imzalanamadı");
    return std::string(reinterpret_cast<const char*>(imza), boy);
}

std::string TestImzaAnahtari::belirtec(std::string_view yuk) const {
    return base64::url_kodla(yuk) + "." + base64::url_kodla(imzala(yuk));
}

}  // namespace tolva::test

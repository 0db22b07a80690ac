/*
 * Checks hashing, hex output, random identifiers and Ed25519 verification, using published values
 * where they exist and properties elsewhere. The functions under test take raw bytes, so keys and
 * signatures written in hex are first decoded by a local helper. Malformed keys and signatures are
 * expected to give false, not an exception.
 */
#include "tolva/ortak/ozet.hpp"

#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "tolva/ortak/base64.hpp"

namespace oz = tolva::ozet;

namespace {
std::string hexten(const std::string& h) {
    std::string b;
    // Takes two digits at a time, so "ff" becomes the byte 255; an odd last digit is ignored.
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) b += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return b;
}
}  // namespace

TEST(Ozet, BilinenDegerler) {
    EXPECT_EQ(oz::sha256_onaltilik(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(oz::sha256_onaltilik("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(oz::onaltilik(oz::sha256_ham("abc")), oz::sha256_onaltilik("abc"));
    EXPECT_EQ(oz::sha256_ham("abc").size(), 32u);
    EXPECT_EQ(oz::md5_onaltilik("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The explicit length is needed because the literal starts with a zero byte, which would
    // otherwise end it.
    EXPECT_EQ(oz::onaltilik(std::string("\x00\xff\x10", 3)), "00ff10");
}

TEST(Ozet, ParcaParcaTekSeferleAyni) {
    std::string veri;
    for (int i = 0; i < 100000; ++i) veri += static_cast<char>(i * 7);
    oz::Sha256 s;
    // 4099 is 64 * 64 + 3, so the pieces drift by 3 bytes against SHA-256's 64-byte blocks and
    // partial blocks must be carried between calls. The 25th and last piece has just 1624 bytes,
    // as `substr` stops at the end.
    for (std::size_t i = 0; i < veri.size(); i += 4099) s.ekle(std::string_view(veri).substr(i, 4099));
    EXPECT_EQ(s.onaltilik(), oz::sha256_onaltilik(veri));
}

TEST(Ozet, UuidBicimi) {
    // The fixed 4 is the version digit, and the digit 8, 9, a or b carries the variant bits.
    const std::regex bicim("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> gorulen;
    for (int i = 0; i < 200; ++i) {
        const std::string u = oz::uuid_v4();
        EXPECT_TRUE(std::regex_match(u, bicim)) << u;
        gorulen.insert(u);
    }
    // A repeated identifier would collapse in the set and lower the count.
    EXPECT_EQ(gorulen.size(), 200u);
    EXPECT_EQ(oz::rastgele_bayt(0).size(), 0u);
    EXPECT_EQ(oz::rastgele_bayt(33).size(), 33u);
}

TEST(Ozet, Ed25519) {
    // RFC 8032, test vectors 1 and 2.
    const std::string a1 = hexten("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const std::string i1 = hexten(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    const std::string a2 = hexten("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    const std::string i2 = hexten(
        "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
    std::string bozuk = i2;
    // Flips one bit in the first half of the 64-byte signature and keeps its length.
    bozuk[10] = static_cast<char>(bozuk[10] ^ 1);
    struct Durum { std::string anahtar, mesaj, imza; bool gecerli; };
    const Durum durumlar[] = {
        {a1, "", i1, true},
        {a2, "\x72", i2, true},
        {a2, "\x73", i2, false},          // another message
        {a1, "\x72", i2, false},          // another key
        {a2, "\x72", bozuk, false},       // altered signature
        {a2, "\x72", i2.substr(0, 63), false},
        {a2.substr(0, 31), "\x72", i2, false},
    };
    // The last two table rows are one byte short, in the signature and in the key.
    for (const auto& d : durumlar)
        EXPECT_EQ(oz::ed25519_dogrula(d.anahtar, d.mesaj, d.imza), d.gecerli) << oz::onaltilik(d.mesaj);
}

TEST(Ozet, Ed25519AnahtarGecerliligi) {
    const std::string a1 = hexten("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const std::string a2 = hexten("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    // Keys store y in little-endian order, and these bytes are p = 2^255 - 19 itself. That is a
    // second spelling of y = 0, and y must be below p.
    std::string p_kendisi = hexten("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");  // y = p
    std::string sifir_isaretli(32, '\0');
    sifir_isaretli[0] = 1;  // y = 1: x = 0, sign bit clear passes
    std::string x_sifir_tek = sifir_isaretli;
    // The top bit of the last byte holds the sign of x. Zero has no negative, so setting it here
    // makes the encoding invalid.
    x_sifir_tek[31] = static_cast<char>(0x80);  // x = 0 with its sign bit set
    std::string kare_degil(32, '\0');
    kare_degil[0] = 2;  // y = 2: (y^2-1)/(dy^2+1) has no square root
    struct Durum { std::string anahtar; bool gecerli; };
    const Durum durumlar[] = {
        {a1, true}, {a2, true}, {sifir_isaretli, true},
        {p_kendisi, false}, {x_sifir_tek, false}, {kare_degil, false},
        {a1.substr(0, 31), false}, {a1 + "x", false},
    };
    for (const auto& d : durumlar)
        EXPECT_EQ(oz::ed25519_anahtar_gecerli(d.anahtar), d.gecerli) << oz::onaltilik(d.anahtar);
}

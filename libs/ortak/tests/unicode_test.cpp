/*
 * Compares UTF-8 text helpers with tables of literal inputs and expected results, from case
 * mapping and normalization to trimming, decoding and ASCII tests. The tests share no state and
 * can run in any order; a table row holds one input and what the helpers should make of it.
 * Malformed input is a common thread: case mapping, decoding and gecerli_metin put U+FFFD in place
 * of a broken sequence, whereas kirp leaves the bytes as they are and gecerli_utf8 reports them.
 */
#include "tolva/ortak/unicode.hpp"

#include <gtest/gtest.h>

namespace uc = tolva::unicode;

// The same letter maps differently under the general and the Turkish rules: "i" rises to "I" or
// "İ", and "I" falls to "i" or "ı". Results may also grow: "ß" becomes "SS", and the general lower
// case of "İ" is two code points, i and U+0307.
TEST(Unicode, BuyukKucukHarf) {
    struct Durum { const char* girdi; const char* buyuk; const char* kucuk; const char* tr_buyuk; const char* tr_kucuk; };
    const Durum durumlar[] = {
        {"i", "I", "i", "İ", "i"},
        {"İ", "İ", "i\u0307", "İ", "i"},
        {"ı", "I", "ı", "I", "ı"},
        {"I", "I", "i", "I", "ı"},
        {"ß", "SS", "ß", "SS", "ß"},
        {"Işık İzmir", "IŞIK İZMIR", "işık i\u0307zmir", "IŞIK İZMİR", "ışık izmir"},
        {"abc-123", "ABC-123", "abc-123", "ABC-123", "abc-123"},
        {"ΟΔΟΣ", "ΟΔΟΣ", "\u03BF\u03B4\u03BF\u03C2", "ΟΔΟΣ", "\u03BF\u03B4\u03BF\u03C2"},  // final sigma
    };
    for (const auto& d : durumlar) {
        EXPECT_EQ(uc::buyuk(d.girdi), d.buyuk) << d.girdi;
        EXPECT_EQ(uc::kucuk(d.girdi), d.kucuk) << d.girdi;
        EXPECT_EQ(uc::tr_buyuk(d.girdi), d.tr_buyuk) << d.girdi;
        EXPECT_EQ(uc::tr_kucuk(d.girdi), d.tr_kucuk) << d.girdi;
    }
    // Broken bytes become U+FFFD, never vanish silently.
    EXPECT_EQ(uc::buyuk("a\xff" "b"), "A\uFFFDB");
}

// NFC joins a base letter and its combining mark, so s and U+0327 become the single ş, and
// composed text stays as it is. NFKC also replaces compatibility forms: full-width letters, the fi
// ligature and the superscript two turn into plain ASCII.
TEST(Unicode, NfcVeSiniflar) {
    EXPECT_EQ(uc::nfc("s\u0327"), "ş");
    EXPECT_EQ(uc::nfc("I\u0307"), "İ");
    EXPECT_EQ(uc::nfc("ş"), "ş");
    EXPECT_EQ(uc::nfkc("ｓｅｌｅｃｔ ﬁ²"), "select fi2");
    EXPECT_EQ(uc::nfkc("ş"), "ş");

    // harf_rakam is a class of its own, not just harf or rakam: ½ is neither, yet counts there.
    // para defaults to false so that rows without a currency sign may leave it out.
    struct Durum { char32_t c; bool bosluk, harf, rakam, harf_rakam, kontrol, para = false; };
    const Durum durumlar[] = {
        {U' ', true, false, false, false, false},
        {U'\u00A0', true, false, false, false, false},
        {U'\u3000', true, false, false, false, false},
        {U'\t', true, false, false, false, true},
        {U'\u0085', true, false, false, false, true},
        {U'ğ', false, true, false, true, false},
        {U'7', false, false, true, true, false},
        {U'\u0663', false, false, true, true, false},  // Arabic-Indic three
        {U'\u00BD', false, false, false, true, false},  // ½: numeric, not a decimal digit
        {U'_', false, false, false, false, false},
        {U'\u007F', false, false, false, false, true},
        {U'\u200B', false, false, false, false, false},  // zero width space is not White_Space
        {U'$', false, false, false, false, false, true},
        {U'€', false, false, false, false, false, true},
        {U'£', false, false, false, false, false, true},
        {U'¥', false, false, false, false, false, true},
        {U'₺', false, false, false, false, false, true},
        {U'\uFFE5', false, false, false, false, false, true},  // full-width yen
        {U'¤', false, false, false, false, false, true},
        {U'%', false, false, false, false, false, false},
        {U'#', false, false, false, false, false, false},
    };
    for (const auto& d : durumlar) {
        EXPECT_EQ(uc::bosluk_mu(d.c), d.bosluk) << std::hex << uint32_t(d.c);
        EXPECT_EQ(uc::harf_mi(d.c), d.harf) << std::hex << uint32_t(d.c);
        EXPECT_EQ(uc::rakam_mi(d.c), d.rakam) << std::hex << uint32_t(d.c);
        EXPECT_EQ(uc::harf_rakam_mi(d.c), d.harf_rakam) << std::hex << uint32_t(d.c);
        EXPECT_EQ(uc::kontrol_mu(d.c), d.kontrol) << std::hex << uint32_t(d.c);
        EXPECT_EQ(uc::para_simgesi_mu(d.c), d.para) << std::hex << uint32_t(d.c);
    }
}

// Counting covers the untrimmed input, in code points: no-break space, space, ç, a, y, space and
// U+3000 give 7. Trimming takes White_Space off both ends and leaves inner spaces, so "a b" is
// unchanged.
TEST(Unicode, KirpmaVeSayma) {
    struct Durum { std::string girdi; std::string kirpik; std::size_t sayi; };
    const Durum durumlar[] = {
        {"", "", 0},
        {" \t\n", "", 3},
        {"\u00A0 çay \u3000", "çay", 7},
        {"a b", "a b", 3},
        {"\u200Bx\u200B", "\u200Bx\u200B", 3},
        {"ab\xff", "ab\xff", 3},
        {"\xe2\x82", "\xe2\x82", 1},  // truncated sequence: one replacement
    };
    for (const auto& d : durumlar) {
        EXPECT_EQ(uc::kirp(d.girdi), d.kirpik) << d.girdi;
        EXPECT_EQ(uc::karakter_sayisi(d.girdi), d.sayi) << d.girdi;
    }
}

TEST(Unicode, Utf8GecerliligiVeKodlama) {
    // bayt is a std::string because one row holds a zero byte; a C string would end after "a".
    struct Durum { std::string bayt; bool gecerli; };
    const Durum durumlar[] = {
        {"", true},
        {"ağaç €𝄞", true},
        {"\xc0\xaf", false},                  // overlong
        {"\xe0\x80\xaf", false},              // overlong
        {"\xed\xa0\x80", false},              // surrogate
        {"\xf4\x90\x80\x80", false},          // above U+10FFFF
        {"\xe2\x82", false},                  // truncated
        {"\x80", false},
        {std::string("a\0b", 3), true},
    };
    for (const auto& d : durumlar) EXPECT_EQ(uc::gecerli_utf8(d.bayt), d.gecerli) << d.bayt;

    // Decoding walks maximal subparts: "\xe2\x82" is one U+FFFD, then "x".
    const std::string s = "\xe2\x82x\xf0\x9d\x84\x9e";
    // i is a byte offset that sonraki moves past what it has read: from 0 to 2 for the cut
    // sequence, to 3 after x, and to 7, the end, after the four-byte character.
    std::size_t i = 0;
    EXPECT_EQ(uc::sonraki(s, i), U'\uFFFD');
    EXPECT_EQ(i, 2u);
    EXPECT_EQ(uc::sonraki(s, i), U'x');
    EXPECT_EQ(uc::sonraki(s, i), U'\U0001D11E');
    EXPECT_EQ(i, s.size());

    std::string hedef;
    // A surrogate and a value above U+10FFFF have no UTF-8 form; ekle writes U+FFFD for them, so
    // the target stays valid.
    for (char32_t c : {U'a', U'ç', U'€', U'\U0001D11E', char32_t(0xD800), char32_t(0x110000)}) uc::ekle(hedef, c);
    EXPECT_EQ(hedef, "aç€𝄞\uFFFD\uFFFD");
}

TEST(Unicode, GecerliMetinVeAsciiKucuk) {
    struct Durum { std::string bayt; std::string beklenen; };
    const Durum durumlar[] = {
        {"Fatura-ş.xml", "Fatura-ş.xml"},
        {"a\xff" "b", "a\uFFFDb"},
        {"\xe2\x82x", "\uFFFDx"},  // one maximal subpart, one replacement
        {"son\xc3", "son\uFFFD"},
        {"", ""},
    };
    for (const auto& d : durumlar) {
        const std::string g = uc::gecerli_metin(d.bayt);
        EXPECT_EQ(g, d.beklenen) << d.bayt;
        EXPECT_TRUE(uc::gecerli_utf8(g)) << d.bayt;
    }
    // Only A to Z change: no Unicode case rules for protocol texts.
    EXPECT_EQ(uc::ascii_kucuk("Host: LOCALHOST İ Ş"), "host: localhost İ Ş");
}

// Empty text gives true, so a caller that needs a number has to check for emptiness too. The
// Arabic-Indic three is refused here although rakam_mi accepts it.
TEST(Unicode, AsciiRakamlar) {
    struct Durum {
        const char* metin;
        bool beklenen;
    };
    const Durum durumlar[] = {
        {"", true},  // nothing that is not a digit
        {"0123456789", true},
        {"12a", false},
        {" 12", false},
        {"-1", false},
        {"1.5", false},
        {"\xd9\xa3", false},      // Arabic-Indic three
        {"\xef\xbc\x91", false},  // full-width one
    };
    for (const auto& d : durumlar) EXPECT_EQ(uc::ascii_rakamlar_mi(d.metin), d.beklenen) << d.metin;
    EXPECT_TRUE(uc::ascii_rakam('0') && uc::ascii_rakam('9'));
    // '/' and ':' are the direct neighbours of '0' and '9' in ASCII, so a bound that is off by one
    // shows here.
    EXPECT_FALSE(uc::ascii_rakam('/') || uc::ascii_rakam(':'));
}

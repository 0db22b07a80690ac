/*
 * Checks that secret field values are replaced by *** in free text, in plain, URL-encoded and
 * JSON-escaped form, and that kelime_karakteri_mi tells word characters from others beyond ASCII.
 * Values of one or two characters are masked only where no word character stands beside them, a
 * longer one also inside a word. Empty values and an empty field map leave the text as it is.
 */
#include "kimlik/sir_maske.hpp"

#include <gtest/gtest.h>

using tolva::kimlik_deposu::kelime_karakteri_mi;
using tolva::kimlik_deposu::sirlari_maskele;
using Alanlar = std::map<std::string, std::string>;

TEST(SirMaske, Bicimler) {
    struct Durum {
        const char* ad;
        std::string metin;
        Alanlar alanlar;
        std::string beklenen;
    };
    // With ali and ali123 both secret, the longer one has to go first; the other order would turn
    // ali123 into ***123 and show part of it.
    const Durum durumlar[] = {
        {"kayit yok", "parola: gizli", {}, "parola: gizli"},
        {"bos degerler", "parola: gizli", {{"parola", ""}, {"kullanici", ""}}, "parola: gizli"},
        {"iki yerde", "gizli ve yine gizli", {{"p", "gizli"}}, "*** ve yine ***"},
        {"bosluk ve @ uc bicimde", "a=ali veli@x b=ali+veli%40x c=ali%20veli%40x", {{"k", "ali veli@x"}},
         "a=*** b=*** c=***"},
        {"JSON icinde tirnak ve ters bolu", R"({"parola":"pa\"s\\s/1"} ham pa"s\s/1)", {{"parola", "pa\"s\\s/1"}},
         R"({"parola":"***"} ham ***)"},
        {"JSON denetim karakterleri", R"(x="a\nb\tc\u0001")", {{"p", "a\nb\tc\x01"}}, R"(x="***")"},
        {"Turkce harf ve form kodlamasi", "sifre=%C5%9Fifre+1 ya da şifre 1", {{"p", "şifre 1"}},
         "sifre=*** ya da ***"},
        {"uzun olan once", "ali123 ali", {{"kullanici", "ali"}, {"parola", "ali123"}}, "*** ***"},
        {"kisa deger kelime basinda", "ab, (ab) ab-ab", {{"k", "ab"}}, "***, (***) ***-***"},
        {"kisa deger kelime icinde", "abc xab ab1 _ab 1ab şab", {{"k", "ab"}}, "abc xab ab1 _ab 1ab şab"},
        {"tek Turkce harf", "ş şu aş ş.", {{"k", "ş"}}, "*** şu aş ***."},
        {"uc karakter kelime icinde de", "xabcx", {{"k", "abc"}}, "x***x"},
    };
    for (const auto& d : durumlar) EXPECT_EQ(sirlari_maskele(d.metin, d.alanlar), d.beklenen) << d.ad;
}

TEST(SirMaske, KelimeKarakteri) {
    struct Durum {
        std::optional<char32_t> c;
        bool beklenen;
    };
    // Numeric signs such as the Roman twelve and the one-half count as word characters, as does
    // the underscore. No character at all gives false.
    const Durum durumlar[] = {
        {U'a', true},  {U'ş', true},  {U'İ', true}, {U'7', true}, {U'٣', true},  // Arabic-Indic three
        {U'Ⅻ', true}, {U'½', true},  {U'_', true}, {U' ', false}, {U'-', false},
        {U'@', false}, {U'\u00a0', false}, {std::nullopt, false},
    };
    for (const auto& d : durumlar)
        EXPECT_EQ(kelime_karakteri_mi(d.c), d.beklenen) << (d.c ? static_cast<std::uint32_t>(*d.c) : 0u);
}

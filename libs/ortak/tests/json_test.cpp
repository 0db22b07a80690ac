/*
 * Checks strict and loose JSON reading, compact writing, typed field access and integer ranges.
 * Most cases sit in tables that pair an input with the expected error text, where an empty text or
 * an empty optional means success. Messages are compared in full, so their wording is part of what
 * is tested. Results are asked with `tamam()` first, then opened with `*` or read through
 * `hata()`.
 */
#include "tolva/ortak/json.hpp"

#include <gtest/gtest.h>

namespace js = tolva::json;
using Tur = js::OkumaHatasi::Tur;

// Each text goes through both readers. The loose one must accept them all, which shows that the
// texts are sound JSON and that the strict refusal comes from the repeated name alone.
TEST(Json, KatiOkumaYinelemeyiHerDuzeydeBulur) {
    struct Durum { const char* metin; std::optional<std::string> yinelenen; };
    const Durum durumlar[] = {
        {R"({"a":1,"b":2})", std::nullopt},
        {R"({"a":{"a":1},"b":[{"a":1},{"a":2}]})", std::nullopt},  // same name in other objects
        {R"({"a":1,"a":1})", "a"},
        {R"({"x":{"y":[{"k":1,"k":2}]}})", "k"},
        {R"([{"a":1},{"b":1,"c":{"d":0,"d":0}}])", "d"},
        {R"({"\u0061":1,"a":2})", "a"},  // escapes are compared after decoding
        {R"({"ç":1,"ç":2})", "ç"},
    };
    for (const auto& d : durumlar) {
        const auto kati = js::kati_oku_ayrintili(d.metin);
        const auto gevsek = js::gevsek_oku(d.metin);
        ASSERT_TRUE(gevsek.tamam()) << d.metin;
        if (!d.yinelenen) {
            ASSERT_TRUE(kati.tamam()) << d.metin;
            // Strictness may refuse a text but must not change the value read from an accepted
            // one.
            EXPECT_EQ(*kati, *gevsek);
            continue;
        }
        ASSERT_FALSE(kati.tamam()) << d.metin;
        // The detailed reader gives a kind and a message, the plain one below only the same
        // message. The extra parentheses keep the commas inside the braces from splitting the
        // macro's arguments.
        EXPECT_EQ(kati.hata(), (js::OkumaHatasi{Tur::Yineleme, "duplicate field `" + *d.yinelenen + "`"}));
        EXPECT_EQ(js::kati_oku(d.metin).hata(), "duplicate field `" + *d.yinelenen + "`");
    }
    // Loose reading keeps the last value.
    EXPECT_EQ((*js::gevsek_oku(R"({"a":1,"a":{"b":2}})"))["a"]["b"], 2);
}

TEST(Json, SozdizimiHatalari) {
    // One level more than allowed. It is closed again where it is used, so depth is the only thing
    // wrong with it.
    const std::string derin_dizi(129, '[');
    // Besides broken structure, the list holds a raw byte that isn't UTF-8, an escaped surrogate
    // without its partner, a number too large for a double, and a comment, which JSON doesn't
    // have.
    const char* hatalilar[] = {
        "", "{", R"({"a":1} x)", R"({"a":1}{})", "[1,]", R"({'a':1})", "\"\xff\"", R"("\ud800")", "1e400",
        "// yorum\n{}",
    };
    for (const char* m : hatalilar) {
        const auto r = js::kati_oku_ayrintili(m);
        ASSERT_FALSE(r.tamam()) << m;
        EXPECT_EQ(r.hata().tur, Tur::Sozdizimi) << m;
        // `rfind` with position 0 can match only at the start, so this requires that the library's
        // own exception prefix does not lead the message.
        EXPECT_NE(r.hata().mesaj.rfind("[json.exception", 0), 0u) << r.hata().mesaj;
        EXPECT_FALSE(js::gevsek_oku(m).tamam()) << m;
    }
    // Nesting: 128 levels pass, the 129th is refused before anything deeper is built.
    EXPECT_TRUE(js::kati_oku(std::string(128, '[') + std::string(128, ']')).tamam());
    EXPECT_EQ(js::kati_oku(derin_dizi + std::string(129, ']')).hata(), "recursion limit exceeded");
    std::string derin_nesne;
    for (int i = 0; i < 200000; ++i) derin_nesne += "{\"a\":";
    // The objects are never closed, yet the depth error is expected and not a syntax error: the
    // limit has to act on the way down, long before the 200000 levels are read. The loose reader
    // has the limit too.
    EXPECT_EQ(js::gevsek_oku(derin_nesne).hata(), "recursion limit exceeded");
    EXPECT_TRUE(js::kati_oku(" \t\r\n{}\n ").tamam());
}

TEST(Json, YazmaSikiVeUtf8) {
    // Keys are given as b, a, c and expected in sorted order. The stray 0xFF must be written as
    // U+FFFD and not make the call fail.
    const js::Json j = {{"b", "ağaç"}, {"a", {1, 2.5, nullptr, true}}, {"c", std::string("x\xff" "y")}};
    EXPECT_EQ(js::yaz(j), "{\"a\":[1,2.5,null,true],\"b\":\"ağaç\",\"c\":\"x\uFFFDy\"}");
    EXPECT_EQ(js::yaz("tırnak \" ve \n"), R"("tırnak \" ve \n")");
}

TEST(Json, AlanErisimi) {
    // One field for each JSON type. `buyuk` is 2^64 - 1, an integer that fits an unsigned 64-bit
    // value but not i64, so reading it as i64 is an invalid value where other mismatches are an
    // invalid type. `s` shows that a string of digits is not converted.
    const js::Json g = *js::kati_oku(
        R"({"m":"x","t":-5,"b":true,"n":null,"f":1.5,"buyuk":18446744073709551615,"d":[1],"o":{},"s":"5"})");
    // The last three columns are the errors expected from `metin_alani`, `tam_alani` and
    // `mantik_alani`, in that order.
    struct Durum { const char* alan; std::string metin, tam, mantik; };
    const Durum durumlar[] = {
        {"m", "", "invalid type: string \"x\", expected i64", "invalid type: string \"x\", expected a boolean"},
        {"t", "invalid type: integer `-5`, expected a string", "", "invalid type: integer `-5`, expected a boolean"},
        {"b", "invalid type: boolean `true`, expected a string", "invalid type: boolean `true`, expected i64", ""},
        {"n", "invalid type: null, expected a string", "invalid type: null, expected i64", "invalid type: null, expected a boolean"},
        {"f", "invalid type: floating point `1.5`, expected a string", "invalid type: floating point `1.5`, expected i64", "invalid type: floating point `1.5`, expected a boolean"},
        {"buyuk", "invalid type: integer `18446744073709551615`, expected a string", "invalid value: integer `18446744073709551615`, expected i64", "invalid type: integer `18446744073709551615`, expected a boolean"},
        {"d", "invalid type: sequence, expected a string", "invalid type: sequence, expected i64", "invalid type: sequence, expected a boolean"},
        {"o", "invalid type: map, expected a string", "invalid type: map, expected i64", "invalid type: map, expected a boolean"},
        {"s", "", "invalid type: string \"5\", expected i64", "invalid type: string \"5\", expected a boolean"},
        {"yok", "missing field `yok`", "missing field `yok`", "missing field `yok`"},
    };
    for (const auto& d : durumlar) {
        const auto m = js::metin_alani(g, d.alan);
        const auto t = js::tam_alani(g, d.alan);
        const auto b = js::mantik_alani(g, d.alan);
        // Success is mapped to an empty string, so one comparison covers both outcomes; the values
        // themselves are checked after the loop.
        EXPECT_EQ(m.tamam() ? "" : m.hata(), d.metin) << d.alan;
        EXPECT_EQ(t.tamam() ? "" : t.hata(), d.tam) << d.alan;
        EXPECT_EQ(b.tamam() ? "" : b.hata(), d.mantik) << d.alan;
    }
    EXPECT_EQ(*js::metin_alani(g, "m"), "x");
    EXPECT_EQ(*js::tam_alani(g, "t"), -5);
    EXPECT_EQ(*js::mantik_alani(g, "b"), true);

    // Optional fields: absent and null are none, other types are refused as above.
    EXPECT_EQ(*js::secimli_metin(g, "yok"), std::nullopt);
    // `*` opens the result and leaves an optional: the call succeeded, and the value inside is
    // none.
    EXPECT_EQ(*js::secimli_metin(g, "n"), std::nullopt);
    EXPECT_EQ(*js::secimli_metin(g, "m"), "x");
    EXPECT_EQ(js::secimli_metin(g, "t").hata(), "invalid type: integer `-5`, expected a string");
    EXPECT_EQ(*js::secimli_tam(g, "n"), std::nullopt);
    EXPECT_EQ(*js::secimli_tam(g, "t"), -5);
    EXPECT_EQ(js::secimli_tam(g, "f").hata(), "invalid type: floating point `1.5`, expected i64");
    EXPECT_EQ(*js::secimli_mantik(g, "yok"), std::nullopt);
    EXPECT_EQ(*js::secimli_mantik(g, "b"), true);
    // A root that isn't an object gives a type error, not a missing field.
    EXPECT_EQ(js::metin_alani(js::Json::array(), "m").hata(), "invalid type: sequence, expected a map");
}

TEST(Json, MetinListesi) {
    const js::Json g = *js::kati_oku(R"({"l":["a","b"],"bos":[],"n":null,"k":["a",1],"m":"x"})");
    using L = std::vector<std::string>;
    EXPECT_EQ(*js::metin_listesi_alani(g, "l"), (L{"a", "b"}));
    EXPECT_EQ(*js::metin_listesi_alani(g, "bos"), L{});
    // The error describes the element that doesn't fit, here the 1 in ["a",1], and not the list.
    EXPECT_EQ(js::metin_listesi_alani(g, "k").hata(), "invalid type: integer `1`, expected a string");
    EXPECT_EQ(js::metin_listesi_alani(g, "m").hata(), "invalid type: string \"x\", expected a sequence");
    // Null is refused for a required list, though the optional form below takes it as none.
    EXPECT_EQ(js::metin_listesi_alani(g, "n").hata(), "invalid type: null, expected a sequence");
    EXPECT_EQ(js::metin_listesi_alani(g, "yok").hata(), "missing field `yok`");
    EXPECT_EQ(js::metin_listesi_alani(js::Json::array(), "l").hata(), "invalid type: sequence, expected a map");
    // Optional: absent and null are none.
    EXPECT_EQ(*js::secimli_metin_listesi(g, "yok"), std::nullopt);
    EXPECT_EQ(*js::secimli_metin_listesi(g, "n"), std::nullopt);
    EXPECT_EQ(*js::secimli_metin_listesi(g, "l"), (L{"a", "b"}));
    // Being optional excuses absence and null only; a list with a wrong element is still an error.
    EXPECT_EQ(js::secimli_metin_listesi(g, "k").hata(), "invalid type: integer `1`, expected a string");
}

TEST(Json, TamSayiGenislikleri) {
    // `en_az` and `en_cok` are inclusive, as the 255 case shows, and `tur` is the type name
    // expected in the message.
    struct Durum { const char* deger; std::int64_t en_az, en_cok; const char* tur; std::string beklenen; };
    const Durum durumlar[] = {
        {"255", 0, 255, "u8", ""},
        {"300", 0, 255, "u8", "invalid value: integer `300`, expected u8"},
        {"-1", 0, 255, "u8", "invalid value: integer `-1`, expected u8"},
        {"-2147483648", INT32_MIN, INT32_MAX, "i32", ""},
        {"2147483648", INT32_MIN, INT32_MAX, "i32", "invalid value: integer `2147483648`, expected i32"},
        {"9223372036854775807", INT64_MIN, INT64_MAX, "i64", ""},
        {"9223372036854775808", INT64_MIN, INT64_MAX, "i64", "invalid value: integer `9223372036854775808`, expected i64"},
        {"1.0", 0, 255, "u8", "invalid type: floating point `1.0`, expected u8"},
        {"\"7\"", 0, 255, "u8", "invalid type: string \"7\", expected u8"},
    };
    for (const auto& d : durumlar) {
        // The value is parsed as a document of its own, so the parser decides its type: 1.0 is
        // refused as floating point although it is whole. 9223372036854775808 is one above the i64
        // maximum and must be refused, not wrapped to a negative number.
        const auto r = js::tam_aralikta(*js::kati_oku(d.deger), d.en_az, d.en_cok, d.tur);
        EXPECT_EQ(r.tamam() ? "" : r.hata(), d.beklenen) << d.deger;
    }
}

/*
 * Parses and writes JSON on top of nlohmann and reads typed fields out of parsed values, reporting
 * bad input as error values. Parsing runs through one function whose callback limits the nesting
 * and, in strict mode, refuses repeated names; the plain variants cut its error down to the
 * message. The field readers share one lookup that tells a wrong container, an absent field and a
 * present one apart. Required readers turn absence into an error, while optional ones take both
 * absence and null as no value.
 */
#include "tolva/ortak/json.hpp"

#include <limits>
#include <set>
#include <vector>

namespace tolva::json {

namespace {

// Deeper nesting is refused before it can exhaust the stack of a recursive walk later on.
constexpr int kEnDerin = 128;

// Thrown out of the parser callback to stop the parse at the second use of a name; `oku` catches
// it.
struct Yineleme {
    std::string ad;
};
struct CokDerin {};

// nlohmann prefixes its messages with "[json.exception.parse_error.101] "; the rest is the text.
std::string ileti(const nlohmann::json::exception& e) {
    std::string s = e.what();
    if (!s.empty() && s[0] == '[') {
        const auto son = s.find("] ");
        if (son != std::string::npos) s.erase(0, son + 2);
    }
    return s;
}

// With `kati` a repeated name within one object is an error. The callback does these checks while
// the parser builds the value, so a refused text is not read to its end.
Sonuc<Json, OkumaHatasi> oku(std::string_view metin, bool kati) {
    std::vector<std::set<std::string>> anahtarlar;  // names seen in each open object
    auto geri_cagri = [&](int derinlik, Json::parse_event_t olay, Json& ayristirilan) -> bool {
        switch (olay) {
            case Json::parse_event_t::object_start:
                // The outermost container has depth 0, so 128 levels pass and the 129th is
                // refused.
                if (derinlik >= kEnDerin) throw CokDerin{};
                if (kati) anahtarlar.emplace_back();
                break;
            case Json::parse_event_t::array_start:
                if (derinlik >= kEnDerin) throw CokDerin{};
                break;
            case Json::parse_event_t::key:
                // Only the innermost open object is checked: {"a":{"a":1}} passes, {"a":1,"a":2}
                // does not.
                if (kati && !anahtarlar.back().insert(ayristirilan.get<std::string>()).second)
                    throw Yineleme{ayristirilan.get<std::string>()};
                break;
            case Json::parse_event_t::object_end:
                // Back to the names of the enclosing object, whose later keys are checked against
                // them.
                if (kati) anahtarlar.pop_back();
                break;
            default:
                break;
        }
        // Keeps the value; false would drop it from the result.
        return true;
    };
    try {
        // The last two arguments ask for exceptions on errors and make comments in the text a
        // syntax error.
        return Json::parse(metin.begin(), metin.end(), geri_cagri, true, false);
    } catch (const Yineleme& y) {
        return hata(OkumaHatasi{OkumaHatasi::Tur::Yineleme, "duplicate field `" + y.ad + "`"});
    } catch (const CokDerin&) {
        return hata(OkumaHatasi{OkumaHatasi::Tur::Sozdizimi, "recursion limit exceeded"});
    } catch (const nlohmann::json::exception& e) {
        return hata(OkumaHatasi{OkumaHatasi::Tur::Sozdizimi, ileti(e)});
    }
}

Sonuc<Json, std::string> metne(Sonuc<Json, OkumaHatasi> s) {
    if (!s) return hata(std::move(s).hata().mesaj);
    return std::move(s).deger();
}

// The field, or none when it is absent; `nesne` that is not an object is a type error.
Sonuc<const Json*, std::string> alan(const Json& nesne, const char* ad) {
    if (!nesne.is_object()) return hata(tur_hatasi(nesne, "a map"));
    const auto it = nesne.find(ad);
    // A null pointer means absent. A field that holds JSON null is present and comes back as a
    // pointer to that value, so callers test the result, then the pointer, then the value.
    if (it == nesne.end()) return static_cast<const Json*>(nullptr);
    // Points into `nesne`, so it is good only while that object lives unchanged.
    return &*it;
}

std::string eksik(const char* ad) { return std::string("missing field `") + ad + "`"; }

Sonuc<std::string, std::string> metin_degeri(const Json& d) {
    if (!d.is_string()) return hata(tur_hatasi(d, "a string"));
    return d.get<std::string>();
}

Sonuc<bool, std::string> mantik_degeri(const Json& d) {
    if (!d.is_boolean()) return hata(tur_hatasi(d, "a boolean"));
    return d.get<bool>();
}

}  // namespace

Sonuc<Json, OkumaHatasi> kati_oku_ayrintili(std::string_view metin) { return oku(metin, true); }
Sonuc<Json, OkumaHatasi> gevsek_oku_ayrintili(std::string_view metin) { return oku(metin, false); }
Sonuc<Json, std::string> kati_oku(std::string_view metin) { return metne(oku(metin, true)); }
Sonuc<Json, std::string> gevsek_oku(std::string_view metin) { return metne(oku(metin, false)); }

// Compact and on one line, with non-ASCII text left unescaped. Invalid UTF-8 in a string becomes
// U+FFFD, where nlohmann's default would throw.
std::string yaz(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string beklenmeyen(const Json& d) {
    switch (d.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (d.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "integer `" + d.dump() + "`";
        case Json::value_t::number_float: return "floating point `" + d.dump() + "`";
        // Goes through `yaz`, so that a string with invalid bytes cannot make the error message
        // itself throw.
        case Json::value_t::string: return "string " + yaz(d);
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

// For the number 5 where a text was wanted: "invalid type: integer `5`, expected a string".
std::string tur_hatasi(const Json& d, std::string_view beklenen) {
    return "invalid type: " + beklenmeyen(d) + ", expected " + std::string(beklenen);
}

// All or nothing: the first element that is not a string fails the whole list, and the error
// describes that element. An empty array gives an empty list.
Sonuc<std::vector<std::string>, std::string> metin_listesi(const Json& deger) {
    if (!deger.is_array()) return hata(tur_hatasi(deger, "a sequence"));
    std::vector<std::string> metinler;
    metinler.reserve(deger.size());
    for (const auto& e : deger) {
        if (!e.is_string()) return hata(tur_hatasi(e, "a string"));
        metinler.push_back(e.get<std::string>());
    }
    return metinler;
}

// Only absence counts as missing; a null field is a type error from `metin_listesi`.
Sonuc<std::vector<std::string>, std::string> metin_listesi_alani(const Json& nesne, const char* ad) {
    auto a = alan(nesne, ad);
    if (!a) return hata(std::move(a).hata());
    if (!*a) return hata(eksik(ad));
    return metin_listesi(**a);
}

// Keeps "no list" apart from "empty list": absent or null gives an empty optional, [] gives an
// optional holding an empty vector.
Sonuc<std::optional<std::vector<std::string>>, std::string> secimli_metin_listesi(const Json& nesne,
                                                                                  const char* ad) {
    auto a = alan(nesne, ad);
    if (!a) return hata(std::move(a).hata());
    // The pointer test must come first, as the second half dereferences it.
    if (!*a || (*a)->is_null()) return std::optional<std::vector<std::string>>{};
    auto l = metin_listesi(**a);
    if (!l) return hata(std::move(l).hata());
    return std::optional<std::vector<std::string>>(std::move(l).deger());
}

Sonuc<std::string, std::string> metin_alani(const Json& nesne, const char* ad) {
    auto a = alan(nesne, ad);
    if (!a) return hata(std::move(a).hata());
    if (!*a) return hata(eksik(ad));
    return metin_degeri(**a);
}

Sonuc<std::optional<std::string>, std::string> secimli_metin(const Json& nesne, const char* ad) {
    auto a = alan(nesne, ad);
    if (!a) return hata(std::move(a).hata());
    if (!*a || (*a)->is_null()) return std::optional<std::string>{};
    auto m = metin_degeri(**a);
    if (!m) return hata(std::move(m).hata());
    return std::optional<std::string>(std::move(m).deger());
}

// The bounds are the whole int64 range, so among integers only those above 9223372036854775807 are
// refused.
Sonuc<std::int64_t, std::string> tam_alani(const Json& nesne, const char* ad) {
    auto a = alan(nesne, ad);
    if (!a) return hata(std::move(a).hata());
    if (!*a) return hata(eksik(ad));
    return tam_aralikta(**a, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                        "i64");
}

Sonuc<std::optional<std::int64_t>, std::string> secimli_tam(const Json& nesne, const char* ad) {
    auto a = alan(nesne, ad);
    if (!a) return hata(std::move(a).hata());
    if (!*a || (*a)->is_null()) return std::optional<std::int64_t>{};
    auto t = tam_aralikta(**a, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                          "i64");
    if (!t) return hata(std::move(t).hata());
    return std::optional<std::int64_t>(*t);
}

// Takes true and false only; 0, 1 and "true" are type errors.
Sonuc<bool, std::string> mantik_alani(const Json& nesne, const char* ad) {
    auto a = alan(nesne, ad);
    if (!a) return hata(std::move(a).hata());
    if (!*a) return hata(eksik(ad));
    return mantik_degeri(**a);
}

Sonuc<std::optional<bool>, std::string> secimli_mantik(const Json& nesne, const char* ad) {
    auto a = alan(nesne, ad);
    if (!a) return hata(std::move(a).hata());
    if (!*a || (*a)->is_null()) return std::optional<bool>{};
    auto m = mantik_degeri(**a);
    if (!m) return hata(std::move(m).hata());
    return std::optional<bool>(*m);
}

// nlohmann stores parsed integers without a minus sign as unsigned and negative ones as signed,
// hence the two branches. A float is a type error even when whole, such as 1.0.
Sonuc<std::int64_t, std::string> tam_aralikta(const Json& deger, std::int64_t en_az, std::int64_t en_cok,
                                              const char* tur_adi) {
    auto aralik_disi = [&] {
        return hata("invalid value: integer `" + deger.dump() + "`, expected " + tur_adi);
    };
    if (deger.is_number_unsigned()) {
        const auto u = deger.get<std::uint64_t>();
        // The sign test comes first because a negative `en_cok` cast to unsigned becomes a huge
        // bound: -1 would turn into 18446744073709551615.
        if (en_cok < 0 || u > static_cast<std::uint64_t>(en_cok)) return aralik_disi();
        return static_cast<std::int64_t>(u);
    }
    // Also true for unsigned values, so it must follow the branch above; read as int64 here,
    // 18446744073709551615 would become -1.
    if (deger.is_number_integer()) {
        const auto i = deger.get<std::int64_t>();
        if (i < en_az || i > en_cok) return aralik_disi();
        return i;
    }
    return hata(tur_hatasi(deger, tur_adi));
}

}  // namespace tolva::json

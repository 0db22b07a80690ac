/*
 * Builds the replies that handlers give and reads a request's JSON body and query string. The
 * extractors return either the value or a finished rejection: both JSON readers share json_oku,
 * while sorgu_alanlari builds on the pairs from sorgu_ciftleri and sorgu_tam turns one value into
 * a number. Rejections of malformed input are plain text, whereas hata_yaniti answers in JSON. The
 * two memory functions stand apart and serve the request body's allocator.
 */
#include "cerceve/http.hpp"

#include <sys/mman.h>

#include <charconv>
#include <new>

#include "db/baglanti.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::ajan {

namespace {
// Allocation and release both choose their path by this size, so a block must be released with the
// byte count it was requested with. 131072 bytes is mapped, 131071 comes from operator new.
constexpr std::size_t kEslemeEsigi = 128 * 1024;
}  // namespace

void* govde_bellegi_al(std::size_t bayt) {
    if (bayt < kEslemeEsigi) return ::operator new(bayt);
    void* p = ::mmap(nullptr, bayt, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED rather than null; the exception is what a standard
    // container expects from its allocator.
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
}

void govde_bellegi_ver(void* p, std::size_t bayt) noexcept {
    if (bayt < kEslemeEsigi) {
        ::operator delete(p);
        return;
    }
    ::munmap(p, bayt);
}

Yanit Yanit::json(int durum, const nlohmann::json& j) {
    Yanit y;
    y.durum = durum;
    y.govde = tolva::json::yaz(j);
    return y;
}

Yanit Yanit::duz(int durum, std::string metin) {
    Yanit y;
    y.durum = durum;
    y.icerik_turu = "text/plain; charset=utf-8";
    y.govde = std::move(metin);
    return y;
}

Yanit Yanit::bos(int durum) {
    Yanit y;
    y.durum = durum;
    y.icerik_turu.clear();
    return y;
}

Yanit hata_yaniti(int durum, std::string_view mesaj) {
    // Whatever the route made of a store that stayed busy, it is the same temporary answer.
    if (db::mesgul_hatasi_mi(mesaj)) return Yanit::json(503, nlohmann::json{{"hata", std::string(db::kDepoMesgul)}});
    return Yanit::json(durum, nlohmann::json{{"hata", std::string(mesaj)}});
}

// Passing through hata_yaniti keeps the busy check, so the status can be 503 here too.
Yanit ic_hata_yaniti(std::string mesaj) { return hata_yaniti(500, mesaj); }

namespace {

std::string_view kirp_ascii(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The essence of the content type is application/json or application/<x>+json.
bool json_icerik_turu_mu(const Istek& istek) {
    auto tur = istek.baslik("content-type");
    if (!tur) return false;
    std::string_view s = *tur;
    if (auto n = s.find(';'); n != std::string_view::npos) s = s.substr(0, n);
    s = kirp_ascii(s);
    // Lower-cased because media types compare without regard to case: "Application/JSON;
    // charset=utf-8" ends up as "application/json".
    const std::string k = unicode::ascii_kucuk(s);
    constexpr std::string_view on = "application/";
    if (k.rfind(on, 0) != 0) return false;
    std::string_view alt = std::string_view(k).substr(on.size());
    if (alt == "json") return true;
    // The length test demands at least one character before the suffix, so "application/+json" is
    // refused, and it keeps the subtraction from wrapping.
    return alt.size() > 5 && alt.substr(alt.size() - 5) == "+json";
}

// The checks run in a fixed order that decides which rejection wins: content type, then a body
// that could not be read whole, then syntax. The strict pass comes last and parses the body again,
// so that broken syntax has already been answered with 400.
Sonuc<nlohmann::json, Yanit> json_oku(const Istek& istek, bool kati) {
    if (!json_icerik_turu_mu(istek))
        return hata(Yanit::duz(415, "Expected request with `Content-Type: application/json`"));
    if (istek.govde_hatasi) return hata(*istek.govde_hatasi);
    auto gevsek = tolva::json::gevsek_oku(istek.govde);
    if (!gevsek)
        return hata(Yanit::duz(400, "Failed to parse the request body as JSON: " + gevsek.hata()));
    if (!kati) return std::move(gevsek).deger();
    // Well-formed but with a repeated member: a shape error, not a syntax error.
    auto sonuc = tolva::json::kati_oku(istek.govde);
    if (!sonuc) return hata(govde_tur_hatasi(sonuc.hata()));
    return std::move(sonuc).deger();
}

// Returns -1 for a character that is not a hex digit, which form_coz uses to recognise a malformed
// escape.
int onaltilik(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding of one key or value.
std::string form_coz(std::string_view s) {
    std::string bayt;
    bayt.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            bayt += ' ';
        } else if (c == '%' && i + 2 < s.size() && onaltilik(s[i + 1]) >= 0 && onaltilik(s[i + 2]) >= 0) {
            // "%2B" gives 2 * 16 + 11 = 43, the code of '+'. Decoded bytes are not scanned again,
            // so this plus does not turn into a blank.
            bayt += static_cast<char>(onaltilik(s[i + 1]) * 16 + onaltilik(s[i + 2]));
            i += 2;
        } else {
            bayt += c;
        }
    }
    // Validated only after all bytes are joined, since one UTF-8 character may be spread over
    // several escapes, as in "%C3%BC".
    return unicode::gecerli_metin(bayt);
}

}  // namespace

Sonuc<nlohmann::json, Yanit> json_govdesi(const Istek& istek) { return json_oku(istek, true); }

Sonuc<nlohmann::json, Yanit> gevsek_json_govdesi(const Istek& istek) { return json_oku(istek, false); }

Yanit govde_tur_hatasi(const std::string& mesaj) {
    return Yanit::duz(422, "Failed to deserialize the JSON body into the target type: " + mesaj);
}

Sonuc<std::vector<std::pair<std::string, std::string>>, Yanit> sorgu_ciftleri(const Istek& istek) {
    std::vector<std::pair<std::string, std::string>> ciftler;
    std::string_view s = istek.sorgu;
    // Splitting comes before decoding, so an escaped "%26" or "%3D" stays part of its key or
    // value. "a=1&&b" gives (a, 1) and (b, ""), and "a=b=c" gives (a, "b=c").
    while (!s.empty()) {
        auto son = s.find('&');
        std::string_view parca = s.substr(0, son);
        s = son == std::string_view::npos ? std::string_view{} : s.substr(son + 1);
        if (parca.empty()) continue;
        auto esit = parca.find('=');
        if (esit == std::string_view::npos)
            ciftler.emplace_back(form_coz(parca), std::string{});
        else
            ciftler.emplace_back(form_coz(parca.substr(0, esit)), form_coz(parca.substr(esit + 1)));
    }
    return ciftler;
}

Yanit sorgu_hatasi(const std::string& mesaj) {
    return Yanit::duz(400, "Failed to deserialize query string: " + mesaj);
}

Sonuc<SorguAlanlari, Yanit> sorgu_alanlari(const Istek& istek, std::initializer_list<std::string_view> alanlar) {
    auto ciftler = sorgu_ciftleri(istek);
    if (!ciftler) return hata(std::move(ciftler).hata());
    SorguAlanlari sonuc;
    for (auto& [anahtar, deger] : *ciftler) {
        bool bilinen = false;
        for (auto a : alanlar) bilinen = bilinen || a == anahtar;
        // Skipped before the duplicate test, so an unknown key may be repeated freely.
        if (!bilinen) continue;
        if (sonuc.count(anahtar)) return hata(sorgu_hatasi("duplicate field `" + anahtar + "`"));
        sonuc.emplace(anahtar, deger);
    }
    return sonuc;
}

Sonuc<std::int64_t, Yanit> sorgu_tam(std::string_view deger) {
    if (deger.empty()) return hata(sorgu_hatasi("cannot parse integer from empty string"));
    std::string_view rakamlar = deger;
    // std::from_chars takes a minus but no plus, so the plus is removed here. The minus test stops
    // "+-5" from then being read as -5.
    if (rakamlar.front() == '+') {
        rakamlar.remove_prefix(1);
        if (!rakamlar.empty() && rakamlar.front() == '-') return hata(sorgu_hatasi("invalid digit found in string"));
    }
    if (rakamlar.empty() || rakamlar.front() == '+' || rakamlar == "-")
        return hata(sorgu_hatasi("invalid digit found in string"));
    std::int64_t n = 0;
    auto [son, hata_kodu] = std::from_chars(rakamlar.data(), rakamlar.data() + rakamlar.size(), n);
    if (hata_kodu == std::errc::result_out_of_range)
        return hata(sorgu_hatasi(rakamlar.front() == '-' ? "number too small to fit in target type"
                                                        : "number too large to fit in target type"));
    // Parsing stops at the first character that is not a digit: "12a" yields 12 with the end
    // pointer at 'a', so the whole text must have been consumed.
    if (hata_kodu != std::errc{} || son != rakamlar.data() + rakamlar.size())
        return hata(sorgu_hatasi("invalid digit found in string"));
    return n;
}

}  // namespace tolva::ajan

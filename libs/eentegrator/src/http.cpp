/*
 * Vets configured addresses, sends POST requests with retries and turns failures into typed errors
 * for the integrator clients. A client runs adresi_denetle and istemci_kur while being set up,
 * then denemeli_gonder for each request. That loop takes its pause from Retry-After or, failing
 * that, from bekleme_suresi, which grows and randomises it; statuses the loop does not handle go
 * back to the caller to judge. The other helpers encode form fields, extract error messages and
 * require text fields. The only changing state kept between calls is the atomic counter in
 * rastgele_sayi.
 */
#include "tolva/eentegrator/http.hpp"

#include <arpa/inet.h>

#include <array>
#include <atomic>
#include <limits>
#include <thread>

#include <nlohmann/json.hpp>

#include "tolva/ortak/unicode.hpp"

namespace tolva::eentegrator::http {

namespace {

using namespace std::chrono_literals;

EntegratorHatasi girdi(std::string metin) { return EntegratorHatasi::yap(HataTuru::GecersizGirdi, std::move(metin)); }

const char* const kGecersizAdres = "entegratör adresi geçerli bir https adresi olmalı";
const char* const kYasakAdres = "entegratör adresi izin verilmeyen bir sunucuya işaret ediyor";
const char* const kHttpsOlmali = "entegratör adresi https olmalı";

// Cloud instance-metadata endpoints, compared with the lower-cased host.
constexpr std::array<std::string_view, 6> kYasakSunucular = {
    "metadata",                  // single-label metadata name
    "instance-data",             // single-label metadata name
    "metadata.google.internal",  // fully qualified metadata name
    "instance-data.ec2.internal",
    "169.254.169.254",  // metadata address
    "168.63.129.16",    // platform-service address
};
// The IPv6 metadata address (unique-local), compared after parsing.
constexpr std::string_view kYasakIpv6 = "fd00:ec2::254";

bool rakamlar(std::string_view s) { return !s.empty() && unicode::ascii_rakamlar_mi(s); }

// Exactly four decimal parts 0-255 without leading zeros.
std::optional<std::array<unsigned, 4>> noktali_dortlu(std::string_view h) {
    std::array<unsigned, 4> p{};
    for (int i = 0; i < 4; ++i) {
        const auto n = h.find('.');
        // The fourth part takes the whole rest, so 1.2.3.4.5 is refused because 4.5 is not all
        // digits.
        const std::string_view parca = i < 3 ? h.substr(0, n) : h;
        if (i < 3 && n == std::string_view::npos) return std::nullopt;
        // 010 is refused because some address parsers read a leading zero as octal.
        if (!rakamlar(parca) || parca.size() > 3 || (parca.size() > 1 && parca[0] == '0')) return std::nullopt;
        unsigned v = 0;
        for (char c : parca) v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > 255) return std::nullopt;
        p[static_cast<std::size_t>(i)] = v;
        if (i < 3) h.remove_prefix(n + 1);
    }
    return p;
}

// Expects the host lower-cased and without brackets, as adresi_denetle passes it. Listed names are
// tested first, then IPv6 literals, then hosts whose last label looks numeric.
bool sunucu_yasak_mi(const std::string& host) {
    for (auto y : kYasakSunucular)
        if (host == y) return true;
    if (host.find(':') != std::string::npos) {
        unsigned char a[16];
        // A host with a colon that does not parse as IPv6 is refused. Working on the 16 bytes
        // makes different spellings of one address compare equal.
        if (inet_pton(AF_INET6, host.c_str(), a) != 1) return true;
        // Link-local range fe80::/10: the mask keeps the top two bits, so second bytes 0x80 to
        // 0xbf match.
        if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return true;
        bool eslenik = a[10] == 0xff && a[11] == 0xff;
        for (int i = 0; i < 10; ++i) eslenik = eslenik && a[i] == 0;
        if (eslenik && a[12] == 169 && a[13] == 254) return true;
        unsigned char m[16];
        inet_pton(AF_INET6, std::string(kYasakIpv6).c_str(), m);
        return std::equal(a, a + 16, m);
    }
    const auto nokta = host.rfind('.');
    const std::string_view son = nokta == std::string::npos ? std::string_view(host) : std::string_view(host).substr(nokta + 1);
    if (son.starts_with("0x") || rakamlar(son)) {
        auto d = noktali_dortlu(host);
        return !d || ((*d)[0] == 169 && (*d)[1] == 254);
    }
    return false;
}

std::uint64_t su_an_ns() {
    const auto n = std::chrono::system_clock::now().time_since_epoch();
    return n.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(n).count());
}

// uyu, when set, replaces the real sleep, so retries can run without delay.
void bekle(const HttpAyari& ayar, std::chrono::nanoseconds sure) {
    if (ayar.uyu) ayar.uyu(sure);
    else std::this_thread::sleep_for(sure);
}

}  // namespace

// Three attempts mean at most two pauses: 250 to 499 ms after the first and 500 to 999 ms after
// the second, unless the server sends Retry-After.
HttpAyari varsayilan_ayar() {
    HttpAyari a;
    a.kullanici_araci = "TOLVA/0.4.3 (Pelvor Yazilim)";
    a.zaman_asimi = 20s;
    a.bekleme_tabani = 500ms;
    a.bekleme_ust_siniri = 30s;
    a.deneme_sayisi = 3;
    return a;
}

EntegratorSonucu<http_istemci::Istemci> istemci_kur(const HttpAyari& ayar) {
    http_istemci::Ayar a;
    // A timeout under one millisecond would truncate to 0, so 1 ms is the floor. Connecting and
    // the whole request share the same limit.
    const auto ms = std::max<std::chrono::milliseconds>(
        std::chrono::duration_cast<std::chrono::milliseconds>(ayar.zaman_asimi), 1ms);
    a.toplam_sure = ms;
    a.baglanti_suresi = ms;
    a.en_cok_govde = kAzamiYanit;
    a.kullanici_araci = ayar.kullanici_araci;
    auto i = http_istemci::Istemci::kur(std::move(a));
    if (!i) return hata(EntegratorHatasi::yap(HataTuru::AgHatasi, i.hata().metin()));
    return std::move(i).deger();
}

// The five-digit cap comes before the sum, which therefore stays at 99999 or less and cannot
// overflow.
bool port_ayristir(std::string_view m) {
    if (m.empty() || m.size() > 5 || !rakamlar(m)) return false;
    unsigned v = 0;
    for (char c : m) v = v * 10 + static_cast<unsigned>(c - '0');
    return v >= 1 && v <= 65535;
}

bool onaltilik_mi(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Accepts https, and plain http for three loopback hosts only. The forbidden-host test runs before
// the scheme test, so a metadata host under http gives kYasakAdres, not kHttpsOlmali.
EntegratorSonucu<void> adresi_denetle(std::string_view adres) {
    bool https;
    if (adres.starts_with("https://")) https = true, adres.remove_prefix(8);
    else if (adres.starts_with("http://")) https = false, adres.remove_prefix(7);
    else return hata(girdi(kGecersizAdres));
    const std::string_view yetki = adres.substr(0, adres.find_first_of("/?#"));
    if (yetki.empty()) return hata(girdi(kGecersizAdres));
    // Without @, % and the backslash there is no user-info or escaped host on which two URL
    // parsers could disagree.
    for (char c : yetki) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 33 || u > 126 || c == '%' || c == '@' || c == '\\') return hata(girdi(kGecersizAdres));
    }
    std::string_view host, port;
    // Separates a missing port from an empty one: a host ending in a bare colon is refused, since
    // port_ayristir rejects empty text.
    bool port_var = false;
    if (yetki.front() == '[') {
        const auto kapa = yetki.find(']');
        if (kapa == std::string_view::npos) return hata(girdi(kGecersizAdres));
        host = yetki.substr(1, kapa - 1);
        const auto kalan = yetki.substr(kapa + 1);
        if (!kalan.empty()) {
            if (kalan.front() != ':') return hata(girdi(kGecersizAdres));
            port = kalan.substr(1), port_var = true;
        }
    } else {
        const auto iki = yetki.find(':');
        host = yetki.substr(0, iki);
        if (iki != std::string_view::npos) {
            port = yetki.substr(iki + 1), port_var = true;
            // A second colon means an IPv6 literal without brackets, where host and port cannot be
            // told apart.
            if (port.find(':') != std::string_view::npos) return hata(girdi(kGecersizAdres));
        }
    }
    if (host.empty() || (port_var && !port_ayristir(port))) return hata(girdi(kGecersizAdres));
    const std::string h = unicode::ascii_kucuk(host);
    if (sunucu_yasak_mi(h)) return hata(girdi(kYasakAdres));
    if (https || h == "127.0.0.1" || h == "localhost" || h == "::1") return {};
    return hata(girdi(kHttpsOlmali));
}

// Reads the seconds form. A date, sign, fraction or empty value gives no value, and the retry loop
// then picks its own pause.
std::optional<std::uint64_t> retry_after_oku(std::optional<std::string_view> deger) {
    if (!deger) return std::nullopt;
    for (char c : *deger)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) return std::nullopt;
    std::string_view s = *deger;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (!rakamlar(s)) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        const auto r = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so v * 10 + r cannot wrap.
        if (v > (std::numeric_limits<std::uint64_t>::max() - r) / 10) return std::nullopt;
        v = v * 10 + r;
    }
    return v;
}

// Doubles the base for each attempt, caps it, and returns half of that plus random whole
// milliseconds below the other half. With a 500 ms base and a 30 s cap, attempt 3 gives d = 2000
// ms and a pause of 1000 to 1999 ms; from attempt 7 on, 32000 ms is cut to 30000 ms.
std::chrono::nanoseconds bekleme_suresi(const HttpAyari& ayar, std::uint32_t deneme, std::uint64_t rastgele) {
    using ns = std::chrono::nanoseconds;
    const std::uint32_t k = deneme == 0 ? 0 : std::min<std::uint32_t>(deneme - 1, 16);
    const auto taban = static_cast<std::uint64_t>(std::max<ns::rep>(ayar.bekleme_tabani.count(), 0));
    const auto tavan = static_cast<std::uint64_t>(std::max<ns::rep>(ayar.bekleme_ust_siniri.count(), 0));
    // Comparing with max >> k detects bits the shift would push out; the value then saturates and
    // the cap takes over.
    std::uint64_t d = taban > (std::numeric_limits<std::uint64_t>::max() >> k) ? std::numeric_limits<std::uint64_t>::max()
                                                                              : taban << k;
    d = std::min(d, tavan);
    const std::uint64_t yarim = d / 2;
    std::uint64_t m = yarim / 1'000'000;
    // A half under 1 ms would otherwise make the modulo divide by zero.
    if (m == 0) m = 1;
    return ns(static_cast<ns::rep>(yarim + (rastgele % m) * 1'000'000));
}

// Spreads retry pauses. The counter gives two calls in the same clock tick different inputs, and
// the mixing steps keep them different.
std::uint64_t rastgele_sayi() {
    static std::atomic<std::uint64_t> sayac{0x9e3779b97f4a7c15ull};
    std::uint64_t x = sayac.fetch_add(0x9e3779b97f4a7c15ull) ^ su_an_ns();
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

EntegratorHatasi iletim_hatasi(const http_istemci::HttpHatasi& h, std::string_view adres) {
    using http_istemci::HataTuru;
    if (h.tur == HataTuru::ZamanAsimi) return EntegratorHatasi::yap(eentegrator::HataTuru::ZamanAsimi);
    if (h.tur == HataTuru::CokBuyuk)
        return EntegratorHatasi::yap(eentegrator::HataTuru::YanitAnlasilamadi, "yanıt gövdesi çok büyük");
    std::string metin = h.metin();
    // An empty address would match without erasing anything, and the loop would not end. Erasing
    // keeps the address out of the returned error text.
    if (!adres.empty())
        for (auto p = metin.find(adres); p != std::string::npos; p = metin.find(adres, p)) metin.erase(p, adres.size());
    return EntegratorHatasi::yap(eentegrator::HataTuru::AgHatasi, std::move(metin));
}

// Retries transport failures and statuses 502, 503, 504 and 429 when yeniden is set; otherwise one
// attempt is made. Other statuses return at once, errors such as 401 included, so callers must
// check durum.
EntegratorSonucu<HamYanit> denemeli_gonder(const http_istemci::Istemci& istemci, const GonderimIstegi& istek,
                                           bool yeniden, const HttpAyari& ayar) {
    const std::uint32_t deneme_sayisi = yeniden ? std::max<std::uint32_t>(ayar.deneme_sayisi, 1) : 1;
    const auto tavan = ayar.bekleme_ust_siniri;
    const auto tavan_sn = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(tavan).count());
    for (std::uint32_t n = 1;; ++n) {
        http_istemci::Istek i;
        i.yontem = "POST";
        i.url = istek.adres;
        i.basliklar = istek.basliklar;
        i.govde = istek.govde;
        const bool kalan = n < deneme_sayisi;
        auto y = istemci.gonder(i);
        if (!y) {
            auto e = iletim_hatasi(y.hata(), istek.adres);
            // An oversized body is the peer's answer, not a lost one: no retry.
            if (!kalan || y.hata().tur == http_istemci::HataTuru::CokBuyuk) return hata(std::move(e));
            bekle(ayar, bekleme_suresi(ayar, n, rastgele_sayi()));
            continue;
        }
        const auto ra = retry_after_oku(y->baslik("retry-after"));
        if (y->durum == 502 || y->durum == 503 || y->durum == 504) {
            // On the last attempt the reply falls through to the return below, so the caller sees
            // its status and body.
            if (kalan) {
                // A long Retry-After is shortened to the cap. The inner min comes first because a
                // huge count of seconds would overflow as nanoseconds: with a 30 s cap, 100
                // becomes 31 s and then 30 s.
                bekle(ayar, ra ? std::min<std::chrono::nanoseconds>(std::chrono::seconds(std::min<std::uint64_t>(*ra, tavan_sn + 1)), tavan)
                               : bekleme_suresi(ayar, n, rastgele_sayi()));
                continue;
            }
        } else if (y->durum == 429) {
            // Here a wait beyond the cap fails at once and is handed to the caller: with a 30 s
            // cap, 31 gives up and 30 waits.
            if (ra && *ra > tavan_sn) return hata(EntegratorHatasi::hiz(ra));
            if (!kalan) return hata(EntegratorHatasi::hiz(ra));
            bekle(ayar, ra ? std::chrono::nanoseconds(std::chrono::seconds(*ra)) : bekleme_suresi(ayar, n, rastgele_sayi()));
            continue;
        }
        return HamYanit{y->durum, std::move(y->govde)};
    }
}

// Counts characters instead of bytes, so a multi-byte character is not split: 300 letters ş take
// 600 bytes.
std::string karakterle_kes(std::string_view metin, std::size_t n) {
    std::size_t i = 0, sayi = 0;
    while (i < metin.size() && sayi < n) {
        (void)unicode::sonraki(metin, i);
        ++sayi;
    }
    return unicode::gecerli_metin(metin.substr(0, i));
}

// The text a b&ş becomes a+b%26%C5%9F. The loop variable is unsigned so that bytes above 127 give
// a valid index into hex.
std::string form_kodla(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string o;
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            o.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            o.push_back('+');
        } else {
            o.push_back('%');
            o.push_back(hex[c >> 4]);
            o.push_back(hex[c & 15]);
        }
    }
    return o;
}

// A body that is no JSON object, such as an HTML error page, gives empty text; the false argument
// makes parse report failure without throwing. message wins if it is a string, even an empty one.
std::string hata_mesaji_cikar(std::string_view govde) {
    auto j = nlohmann::json::parse(govde, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return {};
    for (const char* ad : {"message", "error_description"}) {
        auto it = j.find(ad);
        if (it != j.end() && it->is_string()) return karakterle_kes(it->get<std::string>(), 300);
    }
    return {};
}

// Blank text counts as missing, and a value with outer spaces is returned trimmed.
EntegratorSonucu<std::string> zorunlu_metin(std::string_view alan, const std::optional<std::string>& deger) {
    if (deger) {
        std::string k = unicode::kirp(*deger);
        if (!k.empty()) return k;
    }
    return hata(EntegratorHatasi::yap(HataTuru::YanitAnlasilamadi, "yanıtta " + std::string(alan) + " yok"));
}

}  // namespace tolva::eentegrator::http

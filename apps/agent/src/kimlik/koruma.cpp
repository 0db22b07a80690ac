/*
 * Decides from a request's headers, its peer address and the stored pairing token whether the
 * request may go on. A guard either passes or hands back the finished refusal reply, so its caller
 * has nothing left to build. Header values come through baslik_metni and are cut down to a host
 * name by host_ana_makinesi, or to a host with its port by origin_ana_makinesi, before they are
 * compared. Requests share two things: the four refusal counters, and the token slot in
 * AjanDurumu, which eslesme_jetonu_denetle reads and changes under the slot's lock. The local-only
 * guards refuse without counting.
 */
#include "kimlik/koruma.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <vector>

#include "cerceve/durum.hpp"
#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::koruma {

std::atomic<std::uint64_t> REDDEDILEN_HOST{0};
std::atomic<std::uint64_t> REDDEDILEN_KAYNAK{0};
std::atomic<std::uint64_t> REDDEDILEN_SITE{0};
std::atomic<std::uint64_t> REDDEDILEN_JETON{0};

namespace {

using unicode::ascii_kucuk;

bool adres_mi(const std::string& s) {
    unsigned char tampon[16];
    return inet_pton(AF_INET, s.c_str(), tampon) == 1 || inet_pton(AF_INET6, s.c_str(), tampon) == 1;
}

// Extra host names, rebuilt from the environment on every request.
std::vector<std::string> izinli_adlar() {
    std::vector<std::string> adlar;
    if (auto d = ortam::oku("TOLVA_IZINLI_HOST")) {
        std::string_view s = *d;
        while (true) {
            // On the last piece n is npos and substr takes all that is left. Blank pieces are
            // dropped, so "Ofis, ,b" gives "ofis" and "b".
            auto n = s.find(',');
            auto parca = ascii_kucuk(unicode::kirp(s.substr(0, n)));
            if (!parca.empty()) adlar.push_back(std::move(parca));
            if (n == std::string_view::npos) break;
            s.remove_prefix(n + 1);
        }
    }
    // The authority may still carry a port, which the inner call removes: "ofis:8443" is added as
    // "ofis". A value without an http or https scheme adds nothing.
    if (auto d = ortam::oku("TOLVA_DIS_ADRES"))
        if (auto yetki = origin_ana_makinesi(*d)) adlar.push_back(host_ana_makinesi(*yetki));
    return adlar;
}

bool ascii_esit_buyuk_kucuk(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_kucuk(a) == ascii_kucuk(b);
}

constexpr std::string_view kJetonGerekli = "bu bilgisayar dışından erişim için geçerli eşleştirme jetonu gerekir";

ajan::Yanit ret(std::atomic<std::uint64_t>& sayac, int durum, std::string_view mesaj) {
    // Relaxed order is enough because the counter is a plain tally and no other data is published
    // through it.
    sayac.fetch_add(1, std::memory_order_relaxed);
    return ajan::hata_yaniti(durum, mesaj);
}

Sonuc<void, ajan::Yanit> yerel_denetle(const ajan::Istek& istek, std::string_view mesaj) {
    // Both halves are needed: a loopback peer that names the host "ofis" is refused, and so is a
    // remote peer that sends "localhost".
    if (yerel_es_mi(istek.es_adresi) && yerel_host_mu(istek)) return Tamam{};
    return hata(ajan::hata_yaniti(403, mesaj));
}

}  // namespace

std::optional<std::string> baslik_metni(const ajan::Istek& istek, std::string_view ad) {
    auto d = istek.baslik(ad);
    if (!d) return std::nullopt;
    for (unsigned char c : *d)
        if (c != '\t' && (c < 32 || c > 126)) return std::nullopt;
    return d;
}

std::string host_ana_makinesi(std::string_view metin) {
    std::string s = ascii_kucuk(unicode::kirp(metin));
    // Brackets are handled before the port search, because the colons of an IPv6 address would be
    // taken for a port separator. "[::1]:8080" has its closing bracket at 4, so three characters
    // from 1 give "::1". Without a closing bracket the rest of the text is taken.
    if (!s.empty() && s.front() == '[') {
        auto son = s.find(']', 1);
        return s.substr(1, son == std::string::npos ? std::string::npos : son - 1);
    }
    // Only an all-digit tail counts as a port: "ofis:8080" gives "ofis", while "ofis:x" stays
    // whole. IPv6 literals have to arrive in brackets, since a bare "::1" would be cut to ":".
    if (auto n = s.rfind(':'); n != std::string::npos) {
        bool rakam = true;
        for (std::size_t i = n + 1; i < s.size(); ++i) rakam = rakam && s[i] >= '0' && s[i] <= '9';
        if (rakam) return s.substr(0, n);
    }
    return s;
}

std::optional<std::string> origin_ana_makinesi(std::string_view metin) {
    std::string s = unicode::kirp(metin);
    auto n = s.find("://");
    if (n == std::string::npos) return std::nullopt;
    // The scheme is compared as written, so "HTTP" gives none. Only the authority is lower-cased,
    // and it keeps its port because callers compare it with the full Host value.
    std::string_view sema = std::string_view(s).substr(0, n);
    if (sema != "http" && sema != "https") return std::nullopt;
    std::string_view geri = std::string_view(s).substr(n + 3);
    auto yetki = ascii_kucuk(unicode::kirp(geri.substr(0, geri.find('/'))));
    if (yetki.empty()) return std::nullopt;
    return yetki;
}

bool yerel_es_mi(std::string_view ip_metni) {
    // inet_pton reads up to a terminating zero, which a string_view does not promise, hence the
    // copy.
    std::string s(ip_metni);
    unsigned char t[16];
    if (inet_pton(AF_INET, s.c_str(), t) == 1) return t[0] == 127;
    if (inet_pton(AF_INET6, s.c_str(), t) == 1) {
        // A socket listening on all IPv6 addresses sees an IPv4 peer as ::ffff:a.b.c.d.
        constexpr unsigned char kEslenmis[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        if (std::equal(t, t + 12, kEslenmis)) return t[12] == 127;
        for (int i = 0; i < 15; ++i)
            if (t[i] != 0) return false;
        return t[15] == 1;
    }
    return false;
}

bool yerel_host_mu(const ajan::Istek& istek) {
    auto host = baslik_metni(istek, "host");
    if (!host) return false;
    auto ad = host_ana_makinesi(*host);
    // Unlike the host test in kaynak_denetle, other IP addresses do not count here: a request to
    // this computer's own network address is not local by Host.
    return ad == "localhost" || ad == "127.0.0.1" || ad == "::1";
}

std::optional<ajan::Yanit> kaynak_denetle(const ajan::Istek& istek) {
    auto host = baslik_metni(istek, "host");
    auto origin = baslik_metni(istek, "origin");
    auto site = baslik_metni(istek, "sec-fetch-site");
    auto adlar = izinli_adlar();

    // Two forms of the host are kept. tam_host has the port and is compared with Origin and
    // Referer; ad has none and is compared with the allowed names. With Host "ofis:8080", an
    // Origin on "ofis:9090" passes the name test but fails the origin test.
    std::string tam_host = ascii_kucuk(unicode::kirp(host.value_or("")));
    std::string ad = host_ana_makinesi(tam_host);
    bool izinli = adres_mi(ad) || ad == "localhost";
    for (const auto& a : adlar) izinli = izinli || ascii_esit_buyuk_kucuk(ad, a);
    if (!izinli) return ret(REDDEDILEN_HOST, 421, "bu ana makine adıyla erişime izin verilmiyor");

    if (origin) {
        auto deger = unicode::kirp(*origin);
        auto yetki = origin_ana_makinesi(deger);
        // Browsers send "null" for a page with an opaque origin. An Origin that yields no
        // authority is refused, whereas a Referer that yields none is passed over below.
        if (ascii_esit_buyuk_kucuk(deger, "null") || !yetki || *yetki != tam_host)
            return ret(REDDEDILEN_KAYNAK, 403, "istek başka bir kaynaktan geldi");
    }
    // A browser that sends neither Origin nor Sec-Fetch-Site still names the page in Referer.
    if (auto referer = baslik_metni(istek, "referer"); referer && !origin) {
        auto yetki = origin_ana_makinesi(*referer);
        if (yetki && *yetki != tam_host)
            return ret(REDDEDILEN_KAYNAK, 403, "istek başka bir kaynaktan geldi");
    }
    // Clients that are not browsers usually leave this header out, so its absence passes. "none"
    // means the user opened the address directly; "same-site" is refused along with "cross-site".
    if (site) {
        auto deger = ascii_kucuk(unicode::kirp(*site));
        if (deger != "same-origin" && deger != "none")
            return ret(REDDEDILEN_SITE, 403, "başka bir siteden gelen istek reddedildi");
    }
    return std::nullopt;
}

std::optional<ajan::Yanit> eslesme_jetonu_denetle(const ajan::Istek& istek, const ajan::AjanDurumu* durum) {
    // A peer whose address could not be read is not known to be this computer.
    if (yerel_es_mi(istek.es_adresi)) return std::nullopt;
    std::string_view yol = istek.yol.empty() ? std::string_view("/") : std::string_view(istek.yol);
    // The upload carries its token in the body; the pairing endpoint refuses other computers itself.
    if (istek.yontem == "POST" && (yol == "/api/yukle" || yol == "/api/eslesme")) return std::nullopt;

    std::string gelen;
    if (auto b = baslik_metni(istek, "x-tolva-jeton")) gelen = unicode::kirp(*b);

    // Stays false when there is no state, no slot or no stored token, so each of these cases ends
    // in the 401 below.
    bool gecti = false;
    if (durum && durum->eslesme) {
        if (auto slot = durum->eslesme->kilitle(); slot && (**slot).has_value()) {
            // A reference into the locked slot, not a copy: raising the count or resetting it here
            // changes the token that other requests see.
            auto& jeton = **slot;
            std::string saklanan = unicode::kirp(jeton->jeton);
            // The mismatch is tested before the expiry, so wrong tries also count against an
            // expired token. A request without a token is refused but not counted, and a correct
            // one leaves the count as it is.
            if (!gelen.empty() && gelen != saklanan) {
                // Counted like a wrong upload, so the six digits cannot be guessed here.
                if (++jeton->hatali_deneme > 4) jeton.reset();
            } else if (!gelen.empty() && !saklanan.empty() && zaman::saat().simdi() < jeton->bitis) {
                gecti = true;
            }
        }
    }
    if (gecti) return std::nullopt;
    // One reply serves a missing, wrong, expired or removed token, so the answer does not tell
    // which it was.
    return ret(REDDEDILEN_JETON, 401, kJetonGerekli);
}

Sonuc<void, ajan::Yanit> onay_yerel_denetle(const ajan::Istek& istek) {
    return yerel_denetle(istek, "onay işlemleri yalnız bu bilgisayardan yapılabilir");
}

Sonuc<void, ajan::Yanit> entegrasyon_yerel_denetle(const ajan::Istek& istek) {
    return yerel_denetle(istek, "entegrasyon işlemleri yalnız bu bilgisayardan yapılabilir");
}

Sonuc<void, ajan::Yanit> yalniz_yerel_denetle(const ajan::Istek& istek) {
    return yerel_denetle(istek, "bu işlem yalnız bu bilgisayardan yapılabilir");
}

}  // namespace tolva::koruma

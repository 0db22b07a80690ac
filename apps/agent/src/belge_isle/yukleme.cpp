/*
 * Issues and checks the pairing token, names uploaded pictures and works out the address a phone
 * should open. The token lives in an optional owned by the caller; the checks change it in place
 * and empty it on expiry or after too many wrong tries. Time, random text and interface list come
 * in as arguments where a result depends on them, so the naming and address choice can be run with
 * fixed inputs.
 */
#include "belge_isle/yukleme.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <fmt/format.h>

#include "tolva/ortak/ortam.hpp"
#include "tolva/ortak/ozet.hpp"
#include "tolva/ortak/unicode.hpp"

namespace fs = std::filesystem;

namespace tolva::ajan {

namespace {

constexpr std::size_t kEtiketSiniri = 100;  // ASCII only: characters are bytes

bool ascii_harf_rakam(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'); }

}  // namespace

std::string eslesme_kodu(std::string_view uuid) {
    unsigned __int128 n = 0;
    for (char c : uuid) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else continue;  // the hyphens
        // Each hex digit shifts in four bits, so a UUID's 32 digits fill the 128 bits exactly. The
        // text "f4241" is 1,000,001 and gives "000001".
        n = (n << 4) | static_cast<unsigned>(d);
    }
    return fmt::format("{:06}", static_cast<unsigned>(n % 1'000'000));
}

EslesmeJetonu yeni_jeton(zaman::SistemAni simdi) {
    EslesmeJetonu j;
    j.jeton = eslesme_kodu(ozet::uuid_v4());
    j.bitis = simdi + std::chrono::duration_cast<zaman::SistemAni::duration>(kJetonSuresi);
    j.kalan_yukleme = kJetonYuklemeHakki;
    j.hatali_deneme = 0;
    return j;
}

bool jeton_yasiyor_mu(std::optional<EslesmeJetonu>& saklanan, zaman::SistemAni simdi) {
    if (!saklanan) return false;
    // The end instant itself counts as expired: a token issued at 10:00:00 for 30 minutes is
    // refused at 10:30:00.
    if (saklanan->bitis <= simdi) {
        saklanan.reset();
        return false;
    }
    return true;
}

bool jetonla_yukle(std::optional<EslesmeJetonu>& saklanan, std::string_view gelen, zaman::SistemAni simdi) {
    // Must come first: it rules out an empty optional, which the lines below dereference.
    if (!jeton_yasiyor_mu(saklanan, simdi)) return false;
    if (gelen != saklanan->jeton) {
        // A correct token does not reset the count, so four wrong tries are tolerated over the
        // token's whole life and the fifth removes it.
        if (++saklanan->hatali_deneme > 4) saklanan.reset();
        return false;
    }
    // The count is unsigned, so zero must be caught before the decrement. A used-up token stays
    // stored until it expires or wrong tries remove it.
    if (saklanan->kalan_yukleme == 0) return false;
    --saklanan->kalan_yukleme;
    return true;
}

std::string yukleme_adi(std::string_view dosya_adi, zaman::SistemAni an, std::string_view rastgele) {
    // Only the last dot separates the extension: "a b.c.jpeg" has the stem "a b.c", which becomes
    // "a_b_c", and is stored with the ending "jpg".
    const auto nokta = dosya_adi.rfind('.');
    const std::string_view govde = nokta == std::string_view::npos ? dosya_adi : dosya_adi.substr(0, nokta);
    const std::string_view uzanti = nokta == std::string_view::npos ? std::string_view() : dosya_adi.substr(nokta + 1);

    std::string kok;
    for (std::size_t i = 0; i < govde.size();) {
        // Advances i past the character it decodes; the loop has no other step.
        const char32_t c = unicode::sonraki(govde, i);
        kok.push_back(ascii_harf_rakam(c) || c == U'_' || c == U'-' ? static_cast<char>(c) : '_');
    }
    const auto bas = kok.find_first_not_of('_');
    // The length runs from the first to the last character that is not "_": "__ab_" gives
    // positions 2 and 3, so two characters, "ab". A stem of underscores alone becomes empty and
    // takes the fallback label.
    kok = bas == std::string::npos ? std::string() : kok.substr(bas, kok.find_last_not_of('_') - bas + 1);
    const std::string etiket = kok.empty() ? std::string("goruntu") : ("tolva_" + kok).substr(0, kEtiketSiniri);

    const std::string u = unicode::kucuk(uzanti);
    const char* son = u == "png" ? "png" : u == "webp" ? "webp" : "jpg";
    return fmt::format("TEL_{}_{}_{}.{}", zaman::utc_bicimle(an, "%Y%m%d_%H%M%S"), rastgele, etiket, son);
}

fs::path yukleme_klasoru([[maybe_unused]] const fs::path& ajan_klasoru) {
    if (auto d = ortam::oku("TOLVA_YUKLEME")) return fs::path(*d);
#ifdef _WIN32
    const auto yerel = ortam::oku("LOCALAPPDATA");
    return (yerel ? fs::path(*yerel) : fs::path(".")) / "tolva-ajan" / "gelen";
#else
    return ajan_klasoru / "gelen";
#endif
}

std::vector<AgArayuzu> ag_arayuzleri() {
    std::vector<AgArayuzu> liste;
    ifaddrs* bas = nullptr;
    if (getifaddrs(&bas) != 0) return liste;
    for (const ifaddrs* a = bas; a; a = a->ifa_next) {
        // An interface can be listed without an address, so the null test must precede the family
        // test.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        char metin[INET_ADDRSTRLEN] = {};
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (!inet_ntop(AF_INET, &v4->sin_addr, metin, sizeof metin)) continue;
        liste.push_back({a->ifa_name ? a->ifa_name : "", metin, (a->ifa_flags & IFF_UP) != 0,
                         (a->ifa_flags & IFF_LOOPBACK) != 0});
    }
    // The entries hold copies of the names and addresses, so the system's list can be released
    // here.
    freeifaddrs(bas);
    return liste;
}

EslesmeAdresi eslesme_adresi(const std::optional<std::string>& dis, const DinlemeUcu& dinleme,
                             const std::vector<AgArayuzu>& arayuzler) {
    if (dis) return {*dis, std::nullopt};
    const bool v6 = dinleme.ip.find(':') != std::string::npos;
    const auto adres = [&](std::string_view ip, bool koseli) {
        return koseli ? fmt::format("http://[{}]:{}", ip, dinleme.port) : fmt::format("http://{}:{}", ip, dinleme.port);
    };
    const auto geri_donus_mu = [](std::string_view ip) { return ip.starts_with("127.") || ip == "::1"; };
    if (dinleme.ip == "0.0.0.0" || dinleme.ip == "::") {
        // The first match in list order wins. The address is tested as well as the loopback flag,
        // and it is IPv4 even when listening on "::", hence no brackets.
        for (const auto& a : arayuzler)
            if (a.acik && !a.geri_donus && !geri_donus_mu(a.ipv4)) return {adres(a.ipv4, false), std::nullopt};
        return {adres("127.0.0.1", false), kAgYokUyarisi};
    }
    if (geri_donus_mu(dinleme.ip)) return {adres(dinleme.ip, v6), kYalnizYerelUyarisi};
    return {adres(dinleme.ip, v6), std::nullopt};
}

}  // namespace tolva::ajan

/*
 * Turns the text payload of a download into invoice XML. The clients call base64_coz first and
 * pass its bytes to icerigi_coz, which unpacks a ZIP if it finds one, checks size, encoding and
 * well-formedness, and returns the XML without a byte order mark.
 */
#include "tolva/eentegrator/icerik.hpp"

#include "tolva/belge/xlsx.hpp"
#include "tolva/belge/xml.hpp"
#include "tolva/ortak/unicode.hpp"

namespace tolva::eentegrator::icerik {

namespace {

int deger(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool bosluk(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

EntegratorHatasi anlasilamadi(std::string m) { return EntegratorHatasi::yap(HataTuru::YanitAnlasilamadi, std::move(m)); }

}  // namespace

// Collects six bits per character and emits three bytes after four of them. Whitespace is skipped,
// padding may be missing, and after the first = only = and whitespace are accepted.
std::optional<std::string> base64_coz(std::string_view metin) {
    std::string cikti;
    cikti.reserve(metin.size() / 4 * 3 + 3);
    std::uint32_t tampon = 0;
    int adet = 0;
    std::size_t veri = 0;
    bool bitti = false;
    for (char c : metin) {
        if (bosluk(c)) continue;
        if (c == '=') {
            bitti = true;
            continue;
        }
        if (bitti) return std::nullopt;
        const int v = deger(c);
        if (v < 0) return std::nullopt;
        tampon = (tampon << 6) | static_cast<std::uint32_t>(v);
        ++veri;
        if (++adet == 4) {
            cikti.push_back(static_cast<char>((tampon >> 16) & 0xff));
            cikti.push_back(static_cast<char>((tampon >> 8) & 0xff));
            cikti.push_back(static_cast<char>(tampon & 0xff));
            tampon = 0;
            adet = 0;
        }
    }
    // One leftover character holds six bits, too few for a byte. Two hold 12 and three hold 18, so
    // the shifts drop 4 or 2 spare bits: TQ gives 19 * 64 + 16 = 1232, and 1232 >> 4 is 77, the
    // letter M.
    if (veri % 4 == 1) return std::nullopt;
    if (adet == 2) cikti.push_back(static_cast<char>((tampon >> 4) & 0xff));
    if (adet == 3) {
        cikti.push_back(static_cast<char>((tampon >> 10) & 0xff));
        cikti.push_back(static_cast<char>((tampon >> 2) & 0xff));
    }
    return cikti;
}

EntegratorSonucu<std::string> icerigi_coz(std::string bayt) {
    if (bayt.empty()) return hata(EntegratorHatasi::yap(HataTuru::Bulunamadi, "belge içeriği boş"));
    if (bayt.size() >= 4 && bayt.compare(0, 4, "PK\x03\x04", 4) == 0) {
        auto zip = belge::xlsx::zip_sirali_ac(bayt);
        if (!zip) return hata(EntegratorHatasi::yap(HataTuru::SikistirmaHatasi, zip.hata()));
        const std::string* secilen = nullptr;
        for (const auto& [ad, icerik] : *zip)
            if (ad.ends_with(".xml")) {
                secilen = &icerik;
                break;
            }
        // A lone entry is accepted under another name; with several entries, one must end in .xml.
        if (!secilen && zip->size() == 1) secilen = &zip->front().second;
        if (!secilen)
            return hata(EntegratorHatasi::yap(HataTuru::SikistirmaHatasi, "zip içinde XML dosyası bulunamadı"));
        bayt = *secilen;
    }
    if (bayt.size() > kAzamiBelge) return hata(anlasilamadi("belge XML boyutu sınırı aşıyor"));
    if (!unicode::gecerli_utf8(bayt)) return hata(anlasilamadi("belge UTF-8 değil"));
    if (bayt.starts_with("\xEF\xBB\xBF")) bayt.erase(0, 3);
    if (auto x = belge::xml::ayristir(bayt); !x) return hata(anlasilamadi("belge XML değil: " + x.hata()));
    return bayt;
}

}  // namespace tolva::eentegrator::icerik

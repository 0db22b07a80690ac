/*
 * Unpacks ZIP archives held in memory and offers helpers for table cells and CSV lines. An archive
 * enters through zip_sirali_ac, which looks for the end record and reads by the central directory,
 * or walks the local headers when none fits. Both ways pass each file entry to ekle, which
 * extracts it with girdi_oku and keeps one running total of the extracted size. Failures travel up
 * as message strings. The cell helpers and the CSV reader repair invalid UTF-8 before trimming,
 * since the trimming needs valid input.
 */
#include "tolva/belge/xlsx.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include <fmt/format.h>
#include <zlib.h>

#include "tolva/ortak/unicode.hpp"
#include "sis_ac.hpp"
#include "utf8_ic.hpp"

namespace tolva::belge::xlsx {

namespace {

// Little-endian read: bytes 34 12 give 0x1234. The casts stop bytes from 0x80 up being
// sign-extended; the caller must have checked that i + 1 is within b.
std::uint16_t u16(std::string_view b, std::size_t i) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[i]) | (static_cast<unsigned char>(b[i + 1]) << 8));
}
std::uint32_t u32(std::string_view b, std::size_t i) {
    return static_cast<std::uint32_t>(u16(b, i)) | (static_cast<std::uint32_t>(u16(b, i + 2)) << 16);
}
bool imza(std::string_view b, std::size_t i, char c, char d) {
    return b[i] == 'P' && b[i + 1] == 'K' && b[i + 2] == c && b[i + 3] == d;
}

std::string ad_coz(std::string_view ham) {
    return unicode::gecerli_metin(ham);
}

// Extracts and adds one entry under the running total; a later entry of the same name
// replaces the earlier one in its place.
std::string ekle(ZipGirdileri& girdiler, std::uint64_t& toplam, std::string ad, std::uint16_t yontem,
                 std::string_view veri) {
    // An empty return value means success, any other text is the error.
    auto icerik = girdi_oku(ad, yontem, veri);
    if (!icerik) return std::move(icerik).hata();
    // The total also keeps the size of entries that are later replaced, so repeated names still
    // use up the limit.
    toplam += icerik->size();
    if (toplam > kAzamiBoyut) return "toplam açık boyut sınırı aşıldı";
    for (auto& [a, b] : girdiler)
        if (a == ad) {
            b = std::move(icerik).deger();
            return {};
        }
    girdiler.emplace_back(std::move(ad), std::move(icerik).deger());
    return {};
}

// Reads the entries listed in the central directory; son is the offset of the end record, whose 22
// bytes the caller has already found to be inside b.
Sonuc<ZipGirdileri, std::string> dizinden_oku(std::string_view b, std::size_t son) {
    const std::uint16_t adet = u16(b, son + 10);
    const std::uint64_t cd_boy = u32(b, son + 12);
    const std::uint64_t cd_bas = u32(b, son + 16);
    if (adet > kAzamiGirdi) return hata(fmt::format("çok fazla ZIP girdisi: {}", adet));
    // The offsets are 64-bit, so adding two 32-bit fields cannot wrap round and slip past the
    // check.
    if (cd_bas >= b.size() || cd_bas + cd_boy > son) return hata(std::string("bozuk merkezi dizin sınırı"));
    const std::uint64_t cd_son = cd_bas + cd_boy;

    ZipGirdileri harita;
    std::uint64_t toplam = 0;
    std::unordered_set<std::uint32_t> ofsetler;
    std::uint64_t p = cd_bas;
    for (unsigned k = 0; k < adet; ++k) {
        // The length test must come first, because imza reads without checking bounds.
        if (p + 46 > cd_son || !imza(b, p, 1, 2)) return hata(std::string("bozuk merkezi dizin kaydı"));
        const std::uint16_t yontem = u16(b, p + 10);
        const std::uint64_t sikisik = u32(b, p + 20);
        const std::uint64_t acik = u32(b, p + 24);
        const std::uint64_t ad_boy = u16(b, p + 28);
        const std::uint64_t ek_boy = u16(b, p + 30);
        const std::uint64_t not_boy = u16(b, p + 32);
        const std::uint32_t yerel = u32(b, p + 42);
        if (acik > kAzamiBoyut) return hata(std::string("dosya boyutu sınırı aşıyor"));
        // Two records may not share a local header, otherwise the same stored data could be
        // extracted once per record.
        if (!ofsetler.insert(yerel).second) return hata(std::string("tekrarlayan ZIP yerel başlık ofseti"));
        const std::uint64_t kayit_son = p + 46 + ad_boy + ek_boy + not_boy;
        if (kayit_son > cd_son) return hata(std::string("CD kaydı dizin sınırını aşıyor"));
        std::string ad = ad_coz(b.substr(p + 46, ad_boy));
        p = kayit_son;

        if (std::uint64_t{yerel} + 30 > b.size() || !imza(b, yerel, 3, 4))
            return hata(fmt::format("bozuk yerel başlık ({})", ad));
        // The data start is computed from the name and extra lengths of the local header, which
        // may differ from those in the directory record. A header at 100 with lengths 8 and 4 puts
        // the data at 142.
        const std::uint64_t veri_bas = std::uint64_t{yerel} + 30 + u16(b, yerel + 26) + u16(b, yerel + 28);
        if (veri_bas + sikisik > b.size()) return hata(fmt::format("ZIP verisi sınır dışı ({})", ad));
        // Folder entries carry no content to keep, but their headers have been checked like the
        // others.
        if (ad.ends_with('/')) continue;
        if (auto h = ekle(harita, toplam, std::move(ad), yontem, b.substr(veri_bas, sikisik)); !h.empty())
            return hata(std::move(h));
    }
    if (harita.empty()) return hata(std::string("zip içeriği bulunamadı"));
    return harita;
}

// Fallback that walks local headers from the start and trusts their sizes. A header or body that
// runs past the end stops the walk without an error, and the entries read so far are returned.
Sonuc<ZipGirdileri, std::string> tarayarak_oku(std::string_view b) {
    ZipGirdileri harita;
    std::uint64_t toplam = 0;
    std::size_t p = 0;
    while (true) {
        std::size_t bas = b.find("PK\x03\x04", p);
        if (bas == std::string_view::npos || bas + 30 > b.size()) break;
        const std::uint16_t yontem = u16(b, bas + 8);
        const std::uint64_t sikisik = u32(b, bas + 18);
        const std::uint64_t ad_boy = u16(b, bas + 26);
        const std::uint64_t ek_boy = u16(b, bas + 28);
        if (bas + 30 + ad_boy > b.size()) break;
        const std::uint64_t veri_bas = bas + 30 + ad_boy + ek_boy;
        if (veri_bas + sikisik > b.size()) break;
        if (harita.size() >= kAzamiGirdi) return hata(fmt::format("çok fazla ZIP girdisi: > {}", kAzamiGirdi));
        std::string ad = ad_coz(b.substr(bas + 30, ad_boy));
        if (auto h = ekle(harita, toplam, std::move(ad), yontem, b.substr(veri_bas, sikisik)); !h.empty())
            return hata(std::move(h));
        // Continuing after the data keeps a signature inside an entry's content from being taken
        // for a new entry.
        p = veri_bas + sikisik;
    }
    if (harita.empty()) return hata(std::string("zip içeriği bulunamadı"));
    return harita;
}

}  // namespace

Sonuc<std::string, std::string> girdi_oku(std::string_view ad, std::uint16_t yontem, std::string_view veri) {
    switch (yontem) {
        case 0:
            if (veri.size() > kAzamiBoyut) return hata(fmt::format("dosya çok büyük ({})", ad));
            return std::string(veri);
        case 8: {
            // ZIP stores method 8 as a bare deflate stream without a zlib header, hence the Ham
            // format.
            auto r = ic::sis_ac(veri, kAzamiBoyut, ic::SikistirmaBicimi::Ham);
            if (!r) return hata(fmt::format("açma hatası ({}): {}", ad, r.hata()));
            return std::move(r).deger();
        }
        default:
            return hata(fmt::format("desteklenmeyen sıkıştırma: {} ({})", yontem, ad));
    }
}

Sonuc<ZipIcerigi, std::string> zip_ac(std::string_view b) {
    auto girdiler = zip_sirali_ac(b);
    if (!girdiler) return hata(std::move(girdiler).hata());
    ZipIcerigi harita;
    // Names are already unique here because ekle replaced repeats, so no two entries compete for a
    // key.
    for (auto& [ad, icerik] : *girdiler) harita.emplace(std::move(ad), std::move(icerik));
    return harita;
}

Sonuc<ZipGirdileri, std::string> zip_sirali_ac(std::string_view b) {
    if (b.size() > 21) {
        const std::size_t en_alt = b.size() > kSonKayitPenceresi ? b.size() - kSonKayitPenceresi : 0;
        // Searches backwards from the last place where a 22-byte end record fits. The comment
        // length must reach exactly to the end of the input, which rules out most chance
        // signatures: in 1000 bytes with a 10-byte comment the record is at 968. Once a record is
        // accepted, its directory's errors are final and no scan follows.
        for (std::size_t aday = b.size() - 22;; --aday) {
            if (imza(b, aday, 5, 6) && std::size_t{u16(b, aday + 20)} == b.size() - aday - 22) return dizinden_oku(b, aday);
            // Tested before the decrement, since en_alt can be 0 and an unsigned aday would wrap
            // round.
            if (aday == en_alt) break;
        }
    }
    return tarayarak_oku(b);
}

// Takes the leading ASCII letters of a cell reference, at most en_cok of them: "AB12" gives "AB".
std::string_view sutun_harfleri(std::string_view hucre, std::size_t en_cok) {
    std::size_t i = 0;
    while (i < hucre.size() && i < en_cok &&
           ((hucre[i] >= 'A' && hucre[i] <= 'Z') || (hucre[i] >= 'a' && hucre[i] <= 'z')))
        ++i;
    return hucre.substr(0, i);
}

// Column order decides over label order: the first cell containing any label wins. The match is a
// case-sensitive substring search, so an empty label matches the first cell.
std::optional<std::size_t> baslik_sutunu_bul(const std::vector<std::string>& hucreler,
                                             const std::vector<std::string>& etiketler) {
    for (std::size_t i = 0; i < hucreler.size(); ++i)
        for (const auto& e : etiketler)
            if (hucreler[i].find(e) != std::string::npos) return i;
    return std::nullopt;
}

std::string hucre_metni(const std::vector<std::string>& satir, std::optional<std::size_t> sutun) {
    // Rows may be shorter than the header, so a missing column reads as empty text.
    if (!sutun || *sutun >= satir.size()) return {};
    const std::string& h = satir[*sutun];
    if (!unicode::gecerli_utf8(h)) return std::string(ic::kirp(unicode::gecerli_metin(h)));
    return std::string(ic::kirp(h));
}

// Rounds a plain decimal with more than five fraction digits to two places: "12.3456789" becomes
// "12.35". Any other text comes back exactly as given, untrimmed.
std::string ondalik_duzelt(std::string_view metin) {
    const std::string onarilmis =
        unicode::gecerli_utf8(metin) ? std::string() : unicode::gecerli_metin(metin);
    const std::string_view t = ic::kirp(onarilmis.empty() ? metin : std::string_view(onarilmis));
    if (t.find(',') != std::string_view::npos) return std::string(metin);
    const auto nokta = t.find('.');
    if (nokta == std::string_view::npos || t.find('.', nokta + 1) != std::string_view::npos) return std::string(metin);
    std::string_view tam = t.substr(0, nokta);
    const std::string_view kesir = t.substr(nokta + 1);
    std::size_t isaret = 0;
    while (isaret < tam.size() && (tam[isaret] == '-' || tam[isaret] == '+')) ++isaret;
    tam.remove_prefix(isaret);
    if (tam.empty() || !unicode::ascii_rakamlar_mi(tam) || kesir.size() <= 5 || !unicode::ascii_rakamlar_mi(kesir))
        return std::string(metin);
    // A float literal takes one sign at most.
    if (isaret > 1) return std::string(metin);
    std::string_view sayi = t;
    // std::from_chars accepts a leading minus but not a plus.
    if (sayi.starts_with('+')) sayi.remove_prefix(1);
    double v = 0;
    const auto [son, hata_kodu] = std::from_chars(sayi.data(), sayi.data() + sayi.size(), v);
    if (son != sayi.data() + sayi.size()) return std::string(metin);
    if (hata_kodu == std::errc::result_out_of_range) {
        // Beyond the double range: infinity when the whole part is not zero, else zero.
        const bool buyuk = tam.find_first_not_of('0') != std::string_view::npos;
        // On a range error from_chars leaves v untouched, so the value has to be set here.
        v = buyuk ? HUGE_VAL : 0.0;
        if (t.starts_with('-')) v = -v;
    } else if (hata_kodu != std::errc()) {
        return std::string(metin);
    }
    const double yuz = std::round(std::fabs(v) * 100.0);
    // Converting a double beyond the int64 range is undefined, so large values and infinity are
    // capped first.
    const std::int64_t n = yuz >= 9223372036854775807.0 ? INT64_MAX : static_cast<std::int64_t>(yuz);
    return fmt::format("{}{}.{:02}", v < 0 ? "-" : "", n / 100, n % 100);
}

// Splits at the first point only: "a.b.c" gives "a" and "b.c". Both parts are views into metin.
std::optional<std::pair<std::string_view, std::string_view>> noktadan_bol(std::string_view metin) {
    const auto k = metin.find('.');
    if (k == std::string_view::npos) return std::nullopt;
    return std::pair{metin.substr(0, k), metin.substr(k + 1)};
}

}  // namespace tolva::belge::xlsx

namespace tolva::belge {

// Each call returns the cells of the next line that is not blank, and nullopt once the text is
// used up.
std::optional<std::vector<std::string>> CsvSatirlari::sonraki() {
    while (konum_ < metin_.size()) {
        auto lf = metin_.find('\n', konum_);
        if (lf == std::string_view::npos) lf = metin_.size();
        std::string_view satir = metin_.substr(konum_, lf - konum_);
        // After a last line without a line feed this is one past the size, which the loop
        // condition handles.
        konum_ = lf + 1;
        if (satir.ends_with('\r')) satir.remove_suffix(1);
        // Declared outside the branch because satir may point into it while the cells are read.
        std::string onarilmis;
        if (!unicode::gecerli_utf8(satir)) {
            onarilmis = unicode::gecerli_metin(satir);
            satir = onarilmis;
        }
        if (ic::hep_bosluk(satir)) continue;
        std::vector<std::string> hucreler;
        std::string hucre;
        bool tirnakta = false;
        for (std::size_t i = 0; i < satir.size(); ++i) {
            const char c = satir[i];
            if (tirnakta) {
                if (c == '"') {
                    // A doubled quote inside quotes stands for one quote: "a""b" written in quotes
                    // yields a"b. Skipping the second keeps it from closing the cell.
                    if (i + 1 < satir.size() && satir[i + 1] == '"') {
                        hucre.push_back('"');
                        ++i;
                    } else {
                        tirnakta = false;
                    }
                } else {
                    hucre.push_back(c);
                }
            } else if (c == '"') {
                tirnakta = true;
            } else if (c == ayrac_) {
                // The trimmed view points into hucre, so it is copied into the list before the
                // buffer is cleared. Quoted cells are trimmed too.
                hucreler.emplace_back(ic::kirp(hucre));
                hucre.clear();
            } else {
                hucre.push_back(c);
            }
        }
        // The last cell has no separator after it; a line ending in one therefore yields a final
        // empty cell.
        hucreler.emplace_back(ic::kirp(hucre));
        return hucreler;
    }
    return std::nullopt;
}

}  // namespace tolva::belge

/*
 * Pulls readable text, a page count and embedded JPEG pictures out of a PDF's raw bytes, without
 * reading its cross-reference table. akislari_tara walks the bytes from front to back and hands
 * the streams it finds to a callback. metin_cikar inflates the Flate ones through sis_ac, keeps
 * those that look like page content and lets akisi_yorumla turn their operators into lines;
 * sayfa_goruntuleri uses the same walk to copy out JPEG data. A stream that fails to inflate is
 * skipped, and the others still give their text.
 */
#include "tolva/belge/pdf.hpp"

#include <algorithm>
#include <charconv>

#include "sis_ac.hpp"
#include "tolva/ortak/unicode.hpp"
#include "utf8_ic.hpp"

namespace tolva::belge::pdf {

namespace {

// Dictionary marks of streams that metin_cikar passes over. LZWDecode is a general compression
// filter, but the decoder behind sis_ac reads deflate data and could not open it.
constexpr std::string_view kGoruntuIsaretleri[] = {"/Image",         "DCTDecode",   "JPXDecode",
                                                   "CCITTFaxDecode", "JBIG2Decode", "LZWDecode"};

// The views point into the bytes given to akislari_tara, so an Akis must not outlive that buffer.
struct Akis {
    std::string_view sozluk;
    std::string_view veri;
    bool flate = false;
    bool goruntu = false;
};

// Every stream whose "endstream" is found, in file order; the first one without it ends the scan.
template <class F>
void akislari_tara(std::string_view b, F&& her_akis) {
    std::size_t konum = 0;
    for (;;) {
        const auto anahtar = bayt_ara(dilim_al(b, konum), "stream");
        if (!anahtar) return;
        const std::size_t k = konum + *anahtar;
        // The comparison keeps the unsigned subtraction from wrapping when the keyword stands
        // nearer the start than the window is long.
        const std::size_t pencere_bas = k > kSozlukPenceresi ? k - kSozlukPenceresi : 0;
        const std::string_view pencere = b.substr(pencere_bas, k - pencere_bas);
        const std::size_t acilis = pencere.rfind('<');
        Akis a;
        a.sozluk = acilis == std::string_view::npos ? pencere : pencere.substr(acilis);
        // Data starts after the 6 bytes of "stream" and its line break. A line break left in front
        // would be taken for the zlib header and spoil the inflation.
        std::size_t bas = k + 6;
        if (bas < b.size() && b[bas] == '\r') ++bas;
        if (bas < b.size() && b[bas] == '\n') ++bas;
        const auto son = bayt_ara(dilim_al(b, bas), "endstream");
        if (!son) return;
        std::string_view veri = b.substr(bas, *son);
        while (!veri.empty() && (veri.back() == '\r' || veri.back() == '\n')) veri.remove_suffix(1);
        a.veri = veri;
        a.flate = bayt_iceriyor_mu(a.sozluk, "FlateDecode");
        a.goruntu = std::any_of(std::begin(kGoruntuIsaretleri), std::end(kGoruntuIsaretleri),
                                [&](std::string_view i) { return bayt_iceriyor_mu(a.sozluk, i); });
        her_akis(a);
        // Moves past the 9 bytes of "endstream"; otherwise the "stream" inside that word would be
        // taken for a new start.
        konum = bas + *son + 9;
    }
}

bool metin_bayti(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r' || c >= 0x80; }

// Tells page content from other data by two signs: a high share of text bytes in the first 8192
// and a text operator name anywhere. Returning early on empty input also prevents a division by
// zero.
bool icerik_akisi_mi(std::string_view v) {
    if (v.empty()) return false;
    const std::string_view ornek = v.substr(0, 8192);
    const auto metin = static_cast<std::size_t>(std::count_if(
        ornek.begin(), ornek.end(), [](char c) { return metin_bayti(static_cast<unsigned char>(c)); }));
    // Integer division cuts the percentage down: of a full 8192-byte sample, 5734 text bytes give
    // 69 and fail, 5735 give 70 and pass.
    if (metin * 100 / ornek.size() < 70) return false;
    return bayt_iceriyor_mu(v, "Tj") || bayt_iceriyor_mu(v, "TJ") || bayt_iceriyor_mu(v, "BT");
}

bool sekizli(char c) { return c >= '0' && c <= '7'; }

int onaltili(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A literal string from just after its "("; `i` ends after the matching ")" or at the end.
std::string duz_dize(std::string_view v, std::size_t& i) {
    std::string d;
    int derinlik = 1;
    while (i < v.size()) {
        const char c = v[i++];
        if (c == '\\') {
            if (i >= v.size()) break;
            const char e = v[i];
            if (sekizli(e)) {
                unsigned deger = 0;
                // Takes one to three octal digits: "\101" gives 65, the letter A, and "\777",
                // which is 511, keeps its low byte, 255.
                for (int n = 0; n < 3 && i < v.size() && sekizli(v[i]); ++n) deger = deger * 8 + (v[i++] - '0');
                d.push_back(static_cast<char>(deger & 0xFF));
                continue;
            }
            ++i;
            switch (e) {
                case 'n': d.push_back('\n'); break;
                case 'r': d.push_back('\r'); break;
                case 't': d.push_back('\t'); break;
                default: d.push_back(e); break;
            }
            continue;
        }
        if (c == '(') ++derinlik;
        if (c == ')' && --derinlik == 0) break;
        d.push_back(c);
    }
    return d;
}

// A hexadecimal string from just after its "<"; `i` ends after ">" or at the end.
std::string onaltili_dize(std::string_view v, std::size_t& i) {
    std::string rakamlar;
    while (i < v.size()) {
        const char c = v[i++];
        if (c == '>') break;
        if (onaltili(c) >= 0) rakamlar.push_back(c);
    }
    // A missing last digit counts as 0, so "<417>" gives the bytes 0x41 and 0x70; the loop below
    // needs full pairs.
    if (rakamlar.size() % 2) rakamlar.push_back('0');
    std::string d;
    for (std::size_t k = 0; k < rakamlar.size(); k += 2)
        d.push_back(static_cast<char>(onaltili(rakamlar[k]) * 16 + onaltili(rakamlar[k + 1])));
    return d;
}

void satiri_bitir(std::string& satir, std::string& metin) {
    const std::string_view kirpik = ic::kirp(satir);
    if (!kirpik.empty()) {
        metin.append(kirpik);
        metin.push_back('\n');
    }
    satir.clear();
}

bool sayi_bayti(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The text of one content stream, one line per text line.
std::string akisi_yorumla(std::string_view v) {
    std::string metin, satir;
    int derinlik = 0;
    double son_sayi = 0;
    std::size_t i = 0;
    const auto dize_ekle = [&](std::string_view ham) {
        // Inside an array, a shift of -100 or less before a string reads as a word gap: [(Fat)
        // -250 (No)] gives "Fat No", while [(Fa) -20 (tura)] gives "Fatura". The number is reset
        // afterwards so that it acts on one string.
        if (derinlik >= 1 && son_sayi <= -100 && !satir.empty() && satir.back() != ' ') satir.push_back(' ');
        satir += metin_dizesi_coz(ham);
        son_sayi = 0;
    };
    while (i < v.size()) {
        const char c = v[i];
        if (c == '(') {
            ++i;
            dize_ekle(duz_dize(v, i));
        } else if (c == '<') {
            // "<<" opens a dictionary. Read as a hexadecimal string, the digits and letters a to f
            // in its keys would turn into text.
            if (i + 1 < v.size() && v[i + 1] == '<') {
                i += 2;
                continue;
            }
            ++i;
            dize_ekle(onaltili_dize(v, i));
        } else if (c == 'T' && i + 1 < v.size() && (v[i + 1] == '*' || v[i + 1] == 'J')) {
            satir.push_back(' ');
            i += 2;
        } else if (c == 'T' && i + 1 < v.size() && (v[i + 1] == 'D' || v[i + 1] == 'd' || v[i + 1] == 'j')) {
            // These end the line: Td and TD move the text position, and Tj closes the string shown
            // before it.
            satiri_bitir(satir, metin);
            i += 2;
        } else if (c == '\'' || c == '"') {
            // "next line, then show": the string before it ends its line as with Tj, or
            // writers that use it (Ghostscript) would glue lines together
            satiri_bitir(satir, metin);
            ++i;
        } else if (c == '[') {
            ++derinlik;
            ++i;
        } else if (c == ']') {
            --derinlik;
            ++i;
        } else if (derinlik >= 1 && sayi_bayti(c)) {
            std::size_t j = i;
            while (j < v.size() && sayi_bayti(v[j])) ++j;
            double d = 0;
            const auto [son, hata] = std::from_chars(v.data() + i, v.data() + j, d);
            if (hata == std::errc() && son == v.data() + j) son_sayi = d;
            i = j;
        } else {
            ++i;
        }
    }
    satiri_bitir(satir, metin);
    return metin;
}

// Takes the number after the last "/Count" that has one, or 1 when there is none or it is 0. A
// negative count is passed over, and one beyond 64 bits stays at UINT64_MAX.
std::uint64_t sayfa_sayisi_oku(std::string_view b) {
    std::optional<std::uint64_t> son;
    std::size_t konum = 0;
    while (const auto k = bayt_ara(dilim_al(b, konum), "/Count")) {
        std::size_t i = konum + *k + 6;
        while (i < b.size() && (b[i] == ' ' || b[i] == '\t')) ++i;
        if (i < b.size() && b[i] >= '0' && b[i] <= '9') {
            std::uint64_t n = 0;
            for (; i < b.size() && b[i] >= '0' && b[i] <= '9'; ++i)
                if (__builtin_mul_overflow(n, 10, &n) || __builtin_add_overflow(n, b[i] - '0', &n)) n = UINT64_MAX;
            son = n;
        }
        konum = i;
    }
    return !son || *son == 0 ? 1 : *son;
}

}  // namespace

std::optional<std::size_t> bayt_ara(std::string_view dilim, std::string_view aranan) {
    const std::size_t k = dilim.find(aranan);
    if (k == std::string_view::npos) return std::nullopt;
    return k;
}

bool bayt_iceriyor_mu(std::string_view dilim, std::string_view aranan) { return bayt_ara(dilim, aranan).has_value(); }

std::string_view dilim_al(std::string_view dilim, std::size_t konum) {
    return konum >= dilim.size() ? std::string_view() : dilim.substr(konum);
}

// Turns the bytes of a PDF string into UTF-8. The marks FE FF and FF FE select big-endian and
// little-endian UTF-16; other strings go through unicode::gecerli_metin and lose their NUL bytes.
std::string metin_dizesi_coz(std::string_view b) {
    const auto u8 = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    if (b.size() < 2 || !((u8(0) == 0xFE && u8(1) == 0xFF) || (u8(0) == 0xFF && u8(1) == 0xFE))) {
        std::string d = unicode::gecerli_metin(b);
        std::erase(d, '\0');
        return d;
    }
    const bool buyuk_uclu = u8(0) == 0xFE;
    std::vector<char16_t> birimler;
    for (std::size_t i = 2; i + 1 < b.size(); i += 2)
        birimler.push_back(static_cast<char16_t>(buyuk_uclu ? (u8(i) << 8) | u8(i + 1) : (u8(i + 1) << 8) | u8(i)));
    std::string d;
    for (std::size_t i = 0; i < birimler.size(); ++i) {
        const char32_t u = birimler[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < birimler.size() && birimler[i + 1] >= 0xDC00 &&
            birimler[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. A
            // half without its partner becomes U+FFFD.
            unicode::ekle(d, 0x10000 + ((u - 0xD800) << 10) + (birimler[i + 1] - 0xDC00));
            ++i;
        } else if (u != 0) {
            unicode::ekle(d, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
        }
    }
    return d;
}

Sonuc<PdfMetni, std::string> metin_cikar(std::string_view b) {
    if (!b.starts_with("%PDF")) return hata(std::string("PDF imzası yok"));
    PdfMetni sonuc;
    sonuc.sifreli = bayt_iceriyor_mu(b, "/Encrypt");
    // Each stream is capped, and so is the file: many small compressed streams must not
    // inflate without end.
    std::size_t kalan_butce = kToplamAcmaSiniri;
    akislari_tara(b, [&](const Akis& a) {
        if (a.goruntu) return;
        // Declared outside the branch because veri may point into it until the stream is
        // interpreted.
        std::string acik;
        std::string_view veri = a.veri;
        if (a.flate) {
            if (kalan_butce == 0) return;
            std::size_t acilan = 0;
            auto r = ic::sis_ac(a.veri, std::min(kAkisSiniri, kalan_butce), ic::SikistirmaBicimi::Zlib, &acilan);
            // Charged before the result is checked, since a stream that fails midway has also cost
            // memory and time.
            kalan_butce -= std::min(acilan, kalan_butce);
            if (!r) return;
            acik = std::move(r).deger();
            veri = acik;
        }
        if (!icerik_akisi_mi(veri)) return;
        const std::string metin = akisi_yorumla(veri);
        if (ic::kirp(metin).empty()) return;
        sonuc.metin += metin;
        sonuc.metin.push_back('\n');
        ++sonuc.metin_akisi;
    });
    sonuc.sayfa_sayisi = sayfa_sayisi_oku(b);
    return sonuc;
}

// Copies out the larger streams that hold a bare JPEG, in file order. A JPEG opens with FF D8; one
// still wrapped in Flate does not and is left out. The size test also guards the two byte reads
// after it.
std::vector<std::string> sayfa_goruntuleri(std::string_view b) {
    std::vector<std::string_view> adaylar;
    akislari_tara(b, [&](const Akis& a) {
        if (bayt_iceriyor_mu(a.sozluk, "DCTDecode") && a.veri.size() >= 1025 &&
            static_cast<unsigned char>(a.veri[0]) == 0xFF && static_cast<unsigned char>(a.veri[1]) == 0xD8)
            adaylar.push_back(a.veri);
    });
    std::size_t en_uzun = 0;
    for (auto a : adaylar) en_uzun = std::max(en_uzun, a.size());
    // Drops pictures that are small beside the largest: with one of 500000 bytes, those under
    // 100000 go.
    const std::size_t esik = std::max<std::size_t>(1024, en_uzun / 5);
    std::vector<std::string> sayfalar;
    for (auto a : adaylar)
        if (a.size() >= esik) sayfalar.emplace_back(a);
    return sayfalar;
}

}  // namespace tolva::belge::pdf

#include "tolva/belge/xml.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "tolva/ortak/unicode.hpp"
#include "utf8_ic.hpp"

namespace tolva::belge::xml {

namespace havuz {

namespace {

// Size classes of 16 bytes up to 1 KiB; larger lists are few and go to the allocator.
constexpr std::size_t kAdim = 16;
constexpr std::size_t kSinifSayisi = 64;
// Bytes kept per thread: a few large trees' worth.
constexpr std::size_t kAzamiTutulan = std::size_t{4} << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAcik = false;  // the sanitizer sees every block come and go
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAcik = false;
#else
constexpr bool kAcik = true;
#endif
#else
constexpr bool kAcik = true;
#endif

// Kept blocks by class, each holding the next in its first bytes. Plain data, so that it is
// there without a guard for the whole life of the thread; `Bosaltici` gives the blocks back
// when the thread ends and closes the cache for anything freed after it.
struct Veri {
    std::array<void*, kSinifSayisi> bas;
    std::size_t tutulan;
    bool kayitli;
    bool kapali;
};
thread_local constinit Veri veri{};

void bosalt() noexcept {
    for (void*& b : veri.bas)
        while (b) {
            void* sonraki = *static_cast<void**>(b);
            ::operator delete(b);
            b = sonraki;
        }
    veri.tutulan = 0;
}

struct Bosaltici {
    ~Bosaltici() {
        bosalt();
        veri.kapali = true;
    }
};

[[gnu::noinline]] void kaydol() {
    thread_local Bosaltici b;
    (void)b;
    veri.kayitli = true;
}

}  // namespace

void* al(std::size_t bayt) {
    const std::size_t k = (bayt - 1) / kAdim;  // a request of 0 bytes wraps round to the allocator
    if (!kAcik || k >= kSinifSayisi) return ::operator new(bayt);
    if (void* b = veri.bas[k]) {
        veri.bas[k] = *static_cast<void**>(b);
        veri.tutulan -= (k + 1) * kAdim;
        return b;
    }
    return ::operator new((k + 1) * kAdim);
}

void birak(void* p, std::size_t bayt) noexcept {
    const std::size_t k = (bayt - 1) / kAdim;
    const std::size_t boy = (k + 1) * kAdim;
    if (!kAcik || k >= kSinifSayisi || veri.kapali || veri.tutulan + boy > kAzamiTutulan) {
        ::operator delete(p);
        return;
    }
    if (!veri.kayitli) kaydol();
    *static_cast<void**>(p) = veri.bas[k];
    veri.bas[k] = p;
    veri.tutulan += boy;
}

}  // namespace havuz

namespace {

// Byte classes of the scanners: ASCII white space, "=", and the lead or continuation bytes of
// a non-ASCII character (which may still be white space and is decoded to tell).
enum : std::uint8_t { kBosluk = 1, kEsit = 2, kYuksek = 4 };

constexpr std::array<std::uint8_t, 256> sinif_tablosu() {
    std::array<std::uint8_t, 256> t{};
    for (int b = 0x09; b <= 0x0D; ++b) t[b] = kBosluk;
    t[0x20] = kBosluk;
    t['='] = kEsit;
    for (int b = 0x80; b < 0x100; ++b) t[b] = kYuksek;
    return t;
}
constexpr std::array<std::uint8_t, 256> kSinif = sinif_tablosu();

inline std::uint8_t sinif(char c) { return kSinif[static_cast<unsigned char>(c)]; }
inline bool ascii_bosluk(char c) { return sinif(c) & kBosluk; }

// Length in bytes of the White_Space character at `i`, or 0 when it is something else.
inline std::size_t bosluk_boyu(std::string_view s, std::size_t i) {
    const std::uint8_t k = sinif(s[i]);
    if (!(k & kYuksek)) return k & kBosluk;
    std::size_t j = i;
    return unicode::bosluk_mu(unicode::sonraki(s, j)) ? j - i : 0;
}

inline std::size_t bosluk_gec(std::string_view s, std::size_t i) {
    while (i < s.size()) {
        const std::size_t u = bosluk_boyu(s, i);
        if (u == 0) break;
        i += u;
    }
    return i;
}

// End of the name that starts at `i` of `s`: the first White_Space, or with `esit_de` the
// first "=" too. With `iki_nokta` it also gives the position of the name's first ":" (npos when
// none). `tampon_sonu` ends the readable buffer around `s`, so that whole blocks may be loaded
// past the end of `s`; the bytes there are masked out.
template <bool esit_de, bool iki_nokta_ara>
inline std::size_t ad_sonu(std::string_view s, std::size_t i, const char* tampon_sonu, std::size_t* iki_nokta) {
    const std::size_t n = s.size();
    const char* p = s.data();
    if constexpr (iki_nokta_ara) *iki_nokta = std::string_view::npos;
#if defined(__SSE2__)
    // A block's candidates are the bytes below 0x21 or above 0x7F (signed compare) and "=";
    // a control byte that is not white space, or a non-ASCII letter, lets the scan go on.
    const __m128i sinir = _mm_set1_epi8(0x21), esit = _mm_set1_epi8('='), nokta = _mm_set1_epi8(':');
    while (i < n && p + i + 16 <= tampon_sonu) {
        const __m128i blok = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const std::size_t kalan = n - i;
        const unsigned gecerli = kalan >= 16 ? 0xFFFFu : (1u << kalan) - 1;
        unsigned dur = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(blok, sinir)));
        if constexpr (esit_de) dur |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(blok, esit)));
        dur &= gecerli;
        unsigned noktalar = 0;
        if constexpr (iki_nokta_ara) noktalar = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(blok, nokta)));
        if (dur == 0) {
            if constexpr (iki_nokta_ara) {
                noktalar &= gecerli;
                if (noktalar && *iki_nokta == std::string_view::npos)
                    *iki_nokta = i + static_cast<std::size_t>(__builtin_ctz(noktalar));
            }
            if (kalan <= 16) return n;
            i += 16;
            continue;
        }
        const unsigned ofs = static_cast<unsigned>(__builtin_ctz(dur));
        if constexpr (iki_nokta_ara) {
            noktalar &= (1u << ofs) - 1;
            if (noktalar && *iki_nokta == std::string_view::npos)
                *iki_nokta = i + static_cast<std::size_t>(__builtin_ctz(noktalar));
        }
        const std::size_t k = i + ofs;
        const std::uint8_t sn = sinif(p[k]);
        if (sn & (esit_de ? (kBosluk | kEsit) : kBosluk)) return k;
        if (sn & kYuksek) {
            std::size_t j = k;
            if (unicode::bosluk_mu(unicode::sonraki(s, j))) return k;
            i = j;
        } else {
            i = k + 1;
        }
    }
#endif
    (void)tampon_sonu;
    for (; i < n; ++i) {
        const std::uint8_t k = sinif(p[i]);
        if constexpr (iki_nokta_ara)
            if (p[i] == ':' && *iki_nokta == std::string_view::npos) *iki_nokta = i;
        if (!(k & (kBosluk | kYuksek | (esit_de ? kEsit : 0)))) continue;
        if (!(k & kYuksek)) return i;
        std::size_t j = i;
        if (unicode::bosluk_mu(unicode::sonraki(s, j))) return i;
        i = j - 1;
    }
    return n;
}

// From `i` of the document `s`, the first byte that may end a tag name: one below 0x21 (white
// space or a control byte), a non-ASCII byte, ">" or "/". `iki_nokta` gets the position of
// the first ":" before it, or npos.
inline std::size_t etiket_adi_tara(std::string_view s, std::size_t i, std::size_t& iki_nokta) {
    const std::size_t n = s.size();
    const char* p = s.data();
    iki_nokta = std::string_view::npos;
#if defined(__SSE2__)
    const __m128i sinir = _mm_set1_epi8(0x21), buyuk = _mm_set1_epi8('>'), egik = _mm_set1_epi8('/'),
                  nokta = _mm_set1_epi8(':');
    for (; i + 16 <= n; i += 16) {
        const __m128i blok = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned dur = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
            _mm_cmplt_epi8(blok, sinir), _mm_or_si128(_mm_cmpeq_epi8(blok, buyuk), _mm_cmpeq_epi8(blok, egik)))));
        unsigned noktalar = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(blok, nokta)));
        if (dur != 0) {
            const unsigned ofs = static_cast<unsigned>(__builtin_ctz(dur));
            noktalar &= (1u << ofs) - 1;
            if (noktalar) iki_nokta = i + static_cast<std::size_t>(__builtin_ctz(noktalar));
            return i + ofs;
        }
        if (noktalar) {
            iki_nokta = i + static_cast<std::size_t>(__builtin_ctz(noktalar));
            for (i += 16; i + 16 <= n; i += 16) {  // the first ":" is known: look for the end only
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                const unsigned d = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                    _mm_cmplt_epi8(b, sinir), _mm_or_si128(_mm_cmpeq_epi8(b, buyuk), _mm_cmpeq_epi8(b, egik)))));
                if (d != 0) return i + static_cast<std::size_t>(__builtin_ctz(d));
            }
            break;
        }
    }
#endif
    for (; i < n; ++i) {
        const char c = p[i];
        if (static_cast<signed char>(c) < 0x21 || c == '>' || c == '/') return i;
        if (c == ':' && iki_nokta == std::string_view::npos) iki_nokta = i;
    }
    return n;
}

// Whether the `n` bytes at `a` and `b` are equal; both may be read sixteen bytes far while they
// stay before `tampon_sonu`.
inline bool bayt_esit(const char* a, const char* b, std::size_t n, const char* tampon_sonu) {
#if defined(__SSE2__)
    if (n <= 16 && a + 16 <= tampon_sonu && b + 16 <= tampon_sonu) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        const unsigned fark = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
        return (fark & ((1u << n) - 1)) == 0;
    }
#endif
    (void)tampon_sonu;
    return std::memcmp(a, b, n) == 0;
}

// Trimming and the blank test with an ASCII fast path; other characters go the long way.
inline std::string_view hizli_kirp(std::string_view s) {
    std::size_t bas = 0, son = s.size();
    while (bas < son && ascii_bosluk(s[bas])) ++bas;
    while (son > bas && ascii_bosluk(s[son - 1])) --son;
    s = s.substr(bas, son - bas);
    if (!s.empty() && ((sinif(s.front()) | sinif(s.back())) & kYuksek)) return ic::kirp(s);
    return s;
}

// `tampon_sonu` ends the readable buffer around `s`, as for `ad_sonu`.
inline bool hizli_bos_mu(std::string_view s, const char* tampon_sonu) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i bosluk = _mm_set1_epi8(0x20), dokuz = _mm_set1_epi8(0x09), dort = _mm_set1_epi8(0x04);
    while (i < s.size() && s.data() + i + 16 <= tampon_sonu) {
        const __m128i blok = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        const __m128i fark = _mm_sub_epi8(blok, dokuz);  // tab to carriage return: 0 to 4
        const __m128i ws = _mm_or_si128(_mm_cmpeq_epi8(blok, bosluk), _mm_cmpeq_epi8(_mm_min_epu8(fark, dort), fark));
        const std::size_t kalan = s.size() - i;
        const unsigned gecerli = kalan >= 16 ? 0xFFFFu : (1u << kalan) - 1;
        const unsigned degil = ~static_cast<unsigned>(_mm_movemask_epi8(ws)) & gecerli;
        if (degil != 0) {
            i += static_cast<std::size_t>(__builtin_ctz(degil));
            break;
        }
        if (kalan <= 16) return true;
        i += 16;
    }
#endif
    (void)tampon_sonu;
    for (; i < s.size(); ++i) {
        const std::uint8_t k = sinif(s[i]);
        if (k & kYuksek) return ic::hep_bosluk(s.substr(i));
        if (!(k & kBosluk)) return false;
    }
    return true;
}

// Position of the first `c` (or `d`) from `i`, or the end; sixteen bytes at a time where the
// processor allows it, since every byte of a document passes through here. `tampon_sonu`
// ends the readable buffer around `s`, as for `ad_sonu`, so that a short part of the
// document is scanned in one block too.
inline std::size_t ozel_bul(std::string_view s, std::size_t i, char c, char d, const char* tampon_sonu) {
    const std::size_t n = s.size();
    const char* p = s.data();
#if defined(__SSE2__)
    const __m128i vc = _mm_set1_epi8(c), vd = _mm_set1_epi8(d);
    while (i < n && p + i + 16 <= tampon_sonu) {
        const __m128i blok = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned maske = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(blok, vc), _mm_cmpeq_epi8(blok, vd))));
        const std::size_t kalan = n - i;
        if (kalan < 16) maske &= (1u << kalan) - 1;
        if (maske != 0) return i + static_cast<std::size_t>(__builtin_ctz(maske));
        if (kalan <= 16) return n;
        i += 16;
    }
#endif
    (void)tampon_sonu;
    for (; i < n; ++i)
        if (p[i] == c || p[i] == d) return i;
    return n;
}
inline std::size_t ozel_bul(std::string_view s, std::size_t i, char c, char d) {
    const std::size_t n = s.size();
    const char* p = s.data();
#if defined(__SSE2__)
    const __m128i vc = _mm_set1_epi8(c), vd = _mm_set1_epi8(d);
    for (; i + 16 <= n; i += 16) {
        const __m128i blok = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int maske = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(blok, vc), _mm_cmpeq_epi8(blok, vd)));
        if (maske != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(maske)));
    }
#endif
    for (; i < n; ++i)
        if (p[i] == c || p[i] == d) return i;
    return n;
}
inline std::size_t ozel_bul(std::string_view s, std::size_t i, char c) { return ozel_bul(s, i, c, c); }

// Gives the empty string `hedef` the text `metin` by constructing it anew in place: one copy,
// where assigning goes through the general replace and assigning a temporary copies twice.
inline void yeniden_kur(std::string& hedef, std::string_view metin) {
    std::destroy_at(&hedef);
    try {
        std::construct_at(&hedef, metin);
    } catch (...) {
        std::construct_at(&hedef);
        throw;
    }
}

// The bytes [bas, son) of `s`; the bounds are the caller's (substr would check them again).
inline std::string_view dilim(std::string_view s, std::size_t bas, std::size_t son) {
    return std::string_view(s.data() + bas, son - bas);
}

inline std::string_view yerel_ad(std::string_view ad) {
    for (std::size_t k = 0; k < ad.size(); ++k)  // names are short: no library call
        if (ad[k] == ':') return ad.substr(k + 1);
    return ad;
}

inline void kod_ekle(std::string& hedef, char32_t c) {
    if (c < 0x80) hedef.push_back(static_cast<char>(c));
    else unicode::ekle(hedef, c);
}

// Appends `s` to `hedef` with entities decoded.
void varliklari_coz_ekle(std::string& hedef, std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t amp = ozel_bul(s, i, '&');
        hedef.append(s.data() + i, amp - i);
        i = amp;
        if (i >= s.size()) break;
        if (auto v = varlik_coz(s.substr(i))) {
            kod_ekle(hedef, v->first);
            i += v->second;
        } else {
            hedef.push_back('&');
            ++i;
        }
    }
}

// How many children the last element of a name had (up to kIpucuSiniri), by a hash of the
// name. When a parent's first child opens, a short list is reserved at that size and its
// children are built in their final place. A parent expected to have more than kGenisSiniri
// children gathers them in a work list kept between parses instead and takes them over at its
// closing tag, in one allocation of their exact number: a list that long is a large request
// for the allocator, and such a request made early in a parse would first merge all the small
// blocks the previous tree gave back. A collision or a wrong guess only costs a reallocation
// or some slack.
constexpr int kIpucuBiti = 10;
constexpr std::uint16_t kIpucuSiniri = 255;
constexpr std::uint16_t kGenisSiniri = 8;
// Work-list slots kept between parses, over all depths.
constexpr std::size_t kGenisTutulan = 2048;

inline std::uint32_t ipucu_yuvasi(const std::string& ad) {
    std::uint64_t a = 0, b = 0;
    if (ad.size() >= 8) {
        std::memcpy(&a, ad.data(), 8);
        std::memcpy(&b, ad.data() + ad.size() - 8, 8);
    } else {
        for (char c : ad) a = (a << 8) | static_cast<unsigned char>(c);
    }
    std::uint64_t h = (a ^ ad.size()) * 0x9E3779B97F4A7C15ULL;
    h = (h ^ b ^ (h >> 29)) * 0xBF58476D1CE4E5B9ULL;
    return static_cast<std::uint32_t>(h >> (64 - kIpucuBiti));
}

// One open element, its tag name as written (for the common closing tag that repeats it
// exactly) and the hint slot of its name (set at its first child). Stack entries are built in
// place member by member: a braced temporary copied in whole stalls the processor's store
// forwarding.
struct Acik {
    Acik(XmlDugumu* d_, const char* ham_ad_, std::size_t ham_boy_) : d(d_), ham_ad(ham_ad_), ham_boy(ham_boy_) {}
    XmlDugumu* d;
    const char* ham_ad;
    std::size_t ham_boy;
    std::uint32_t yuva = 0;
    bool genis = false;  // children gathered in the work list of its depth
};

// An attribute as read from the tag, before it is copied into its element.
struct HamNitelik {
    HamNitelik(std::string_view ad_, std::string_view deger_, bool varlikli_)
        : ad(ad_), deger(deger_), varlikli(varlikli_) {}
    std::string_view ad, deger;
    bool varlikli;
};

// Work buffers of one thread's parses, kept between documents so that a parse allocates
// only what the tree itself holds.
struct Tamponlar {
    std::vector<Acik> yigin;
    std::vector<HamNitelik> nitelikler;
    std::string bekleyen;
    std::array<std::uint16_t, 1u << kIpucuBiti> ipucu{};
    std::vector<Cocuklar> genis;  // per depth: children of a wide open element
    std::size_t genis_derinlik = 0;             // depths below this may hold something or capacity
    Tamponlar() {
        yigin.reserve(kAzamiDerinlik + 1);
        genis.resize(kAzamiDerinlik + 1);
    }
    // Leaves the buffers empty; ones grown by an unusual document are given back.
    void temizle() {
        std::size_t tutulan = 0, son = 0;
        for (std::size_t k = 0; k < genis_derinlik; ++k) {
            genis[k].clear();
            if (tutulan + genis[k].capacity() > kGenisTutulan) Cocuklar().swap(genis[k]);
            tutulan += genis[k].capacity();
            if (genis[k].capacity() != 0) son = k + 1;
        }
        genis_derinlik = son;
        yigin.clear();
        nitelikler.clear();
        if (nitelikler.capacity() > 256) std::vector<HamNitelik>().swap(nitelikler);
        bekleyen.clear();
        if (bekleyen.capacity() > 64 * 1024) std::string().swap(bekleyen);
    }
};

enum class EtiketHatasi { Yok, Bos, Derin };

// Stand-ins that convert to a new record's members where the record is built, so that each
// member is constructed in its final place and nothing else is written: the name, and the
// other members empty.
struct AdKaynagi {
    std::string_view ad;
    operator std::string() const { return std::string(ad); }
};
struct BosUye {
    template <class T>
    operator T() const {
        return T();
    }
};

class Ayristirici {
public:
    Ayristirici(std::string_view s, Tamponlar& t)
        : s_(s),
          son_(s.data() + s.size()),
          t_(t),
          yigin_(t.yigin),
          nitelikler_(t.nitelikler),
          bekleyen_(t.bekleyen),
          ipucu_(t.ipucu) {
        kok_.ad = "#kok";
        yigin_.emplace_back(&kok_, nullptr, 0);
    }
    ~Ayristirici() { t_.temizle(); }
    Ayristirici(const Ayristirici&) = delete;
    Ayristirici& operator=(const Ayristirici&) = delete;

    Sonuc<XmlDugumu, std::string> calis() {
        // Kept in locals: stores through the text buffers could otherwise alias the members.
        const std::string_view s = s_;
        const char* const son = son_;
        const std::size_t n = s.size();
        std::size_t i = 0;
        while (i < n) {
            if (s[i] != '<') {
                const std::size_t k = ozel_bul(s, i, '<', '&');
                if (k == n || s[k] == '<') {
                    metin_ekle(dilim(s, i, k), false);
                    i = k;
                } else {
                    const std::size_t lt = ozel_bul(s, k, '<');
                    metin_ekle(dilim(s, i, lt), true);
                    i = lt;
                }
                continue;
            }
            const char ikinci = i + 1 < n ? s[i + 1] : '\0';
            if (ikinci == '/') {
                Acik& a = yigin_.back();
                XmlDugumu& d = *a.d;
                std::size_t e = i + 2 + a.ham_boy;
                // Most closing tags repeat the opening tag's name exactly; anything else is
                // trimmed and compared by local name.
                const bool ayni = a.ham_boy != 0 && e < n && s[e] == '>' &&
                                  bayt_esit(s.data() + i + 2, a.ham_ad, a.ham_boy, son);
                if (!ayni) [[unlikely]] {
                    e = ozel_bul(s, i + 2, '>');
                    if (e == n) return hata(std::string("'>' bulunamadı"));
                    const std::string_view ad = yerel_ad(hizli_kirp(dilim(s, i + 2, e)));
                    if (d.ad != ad) return hata(fmt::format("kapanış uyuşmuyor: {} ≠ {}", d.ad, ad));
                }
                metni_al(d.metin);
                if (a.genis) genis_kapat(d, a.yuva);
                else if (!d.cocuklar.empty()) cocuklari_kapat(d, a.yuva);
                if (yigin_.size() == 1) return hata(std::string("kök yok"));
                yigin_.pop_back();
                i = e + 1;
                continue;
            }
            const std::string_view kalan = s.substr(i);
            if (ikinci == '?') {
                const auto e = s.find("?>", i + 2);
                if (e == std::string_view::npos) return hata(std::string("'?>' bulunamadı"));
                i = e + 2;
            } else if (ikinci == '!' && kalan.starts_with("<!--")) {
                const auto e = s.find("-->", i + 4);
                if (e == std::string_view::npos) return hata(std::string("'-->' bulunamadı"));
                i = e + 3;
            } else if (ikinci == '!' && kalan.starts_with("<![CDATA[")) {
                const auto e = s.find("]]>", i + 9);
                if (e == std::string_view::npos) return hata(std::string("']]>' bulunamadı"));
                somutlastir();
                bekleyen_.append(s.data() + i + 9, e - (i + 9));
                i = e + 3;
            } else {
                // Opening tags mostly read "<name>", "<name/>" or "<name attributes>" with an
                // ASCII name: those are taken in one pass over the name.
                const std::size_t bas = i + 1;
                std::size_t iki_nokta;
                const std::size_t k = etiket_adi_tara(s, bas, iki_nokta);
                const char c = k < n ? s[k] : '\0';
                EtiketHatasi h;
                if (k > bas && (c == '>' || (c == '/' && k + 1 < n && s[k + 1] == '>'))) [[likely]] {
                    h = yerlestir(dilim(s, bas, k), iki_nokta, {}, c == '/');
                    i = k + (c == '/' ? 2 : 1);
                } else if (k > bas && ascii_bosluk(c)) {
                    const auto e = ozel_bul(s, k, '>');
                    if (e == n) return hata(std::string("'>' bulunamadı"));
                    std::string_view ham = dilim(s, bas, e);
                    const bool kendinden_kapali = ham.ends_with('/');
                    while (ham.ends_with('/')) ham.remove_suffix(1);
                    // Trimmed at the end only: the content starts with the name, which holds no
                    // white space.
                    while (ascii_bosluk(ham.back())) ham.remove_suffix(1);
                    if (sinif(ham.back()) & kYuksek) ham = ic::sag_kirp(ham);
                    h = yerlestir(dilim(ham, 0, k - bas), iki_nokta, dilim(ham, k - bas, ham.size()), kendinden_kapali);
                    i = e + 1;
                } else {
                    const auto e = ozel_bul(s, bas, '>');
                    if (e == n) return hata(std::string("'>' bulunamadı"));
                    h = etiket_ac(dilim(s, bas, e));
                    i = e + 1;
                }
                switch (h) {
                    case EtiketHatasi::Yok: break;
                    case EtiketHatasi::Bos: return hata(std::string("boş etiket"));
                    case EtiketHatasi::Derin:
                        return hata(fmt::format("XML derinliği {} sınırını aşıyor", kAzamiDerinlik));
                }
            }
        }
        if (yigin_.size() != 1) return hata(fmt::format("kapanmamış etiket: {}", yigin_.back().d->ad));
        auto& ust = yigin_.front().genis ? t_.genis[0] : kok_.cocuklar;
        if (ust.empty()) return hata(std::string("belge boş"));
        return std::move(ust.front());
    }

private:
    // A closing parent records its child count for the next element of its name. A wide one
    // takes its children over from the work list of its depth; a short list reserved far too
    // large by a wrong hint is given back its slack.
    void genis_kapat(XmlDugumu& d, std::uint32_t yuva) {
        auto& t = t_.genis[yigin_.size() - 1];
        d.cocuklar.assign(std::make_move_iterator(t.begin()), std::make_move_iterator(t.end()));
        t.clear();
        ipucu_[yuva] = static_cast<std::uint16_t>(std::min<std::size_t>(d.cocuklar.size(), kIpucuSiniri));
    }
    void cocuklari_kapat(XmlDugumu& d, std::uint32_t yuva) {
        auto& c = d.cocuklar;
        ipucu_[yuva] = static_cast<std::uint16_t>(std::min<std::size_t>(c.size(), kIpucuSiniri));
        if (c.capacity() > 2 * c.size() + 1) c.shrink_to_fit();
    }

    // The next child of the innermost open element, built in place. Only the innermost
    // element's list grows, so the open elements above it never move.
    XmlDugumu& cocuk_ekle(std::string_view ad) {
        Acik& ust = yigin_.back();
        if (ust.genis) return yeni_dugum(t_.genis[yigin_.size() - 1], ad);
        auto& c = ust.d->cocuklar;
        if (c.capacity() == 0) {
            ust.yuva = ipucu_yuvasi(ust.d->ad);
            const std::uint16_t ipucu = ipucu_[ust.yuva];
            if (ipucu > kGenisSiniri) {
                ust.genis = true;
                t_.genis_derinlik = std::max(t_.genis_derinlik, yigin_.size());
                return yeni_dugum(t_.genis[yigin_.size() - 1], ad);
            }
            c.reserve(std::max<std::uint16_t>(1, ipucu));
        }
        return yeni_dugum(c, ad);
    }

    XmlDugumu& yeni_dugum(Cocuklar& c, std::string_view ad) {
#if defined(__cpp_aggregate_paren_init)
        // Every member is given: with any left out the compiler zeroes the whole record first.
        return c.emplace_back(AdKaynagi{ad}, BosUye{}, BosUye{}, BosUye{});
#else
        // Moving the scratch node in leaves it empty again.
        gecici_.ad = std::string(ad);
        return c.emplace_back(std::move(gecici_));
#endif
    }

    // Pending text that is one raw slice of the input stays a view until a second piece or an
    // entity arrives, so that a leaf's text is copied once.
    void metin_ekle(std::string_view parca, bool varlikli) {
        if (!varlikli && !gorunumde_ && bekleyen_.empty()) {
            gorunum_ = parca;
            gorunumde_ = true;
            return;
        }
        somutlastir();
        if (varlikli) varliklari_coz_ekle(bekleyen_, parca);
        else bekleyen_.append(parca);
    }
    void somutlastir() {
        if (!gorunumde_) return;
        bekleyen_.assign(gorunum_);
        gorunumde_ = false;
    }
    std::string_view bekleyen() const { return gorunumde_ ? gorunum_ : std::string_view(bekleyen_); }
    void bekleyeni_bosalt() {
        bekleyen_.clear();
        gorunumde_ = false;
    }

    // The pending text becomes an element's text at its closing tag; a large text is moved,
    // a small one copied so that the buffer keeps its capacity.
    void metni_al(std::string& hedef) {
        if (gorunumde_) {
            if (hedef.empty()) yeniden_kur(hedef, gorunum_);
            else hedef.assign(gorunum_);
            gorunumde_ = false;
            return;
        }
        if (bekleyen_.size() > 1024) {
            hedef = std::move(bekleyen_);
            bekleyen_.clear();
        } else {
            hedef.assign(bekleyen_);
            bekleyen_.clear();
        }
    }

    // Opens one element from the raw content between "<" and ">", in general form.
    EtiketHatasi etiket_ac(std::string_view ham) {
        const bool kendinden_kapali = ham.ends_with('/');
        while (ham.ends_with('/')) ham.remove_suffix(1);
        ham = hizli_kirp(ham);
        if (ham.empty()) return EtiketHatasi::Bos;
        std::size_t iki_nokta;
        const std::size_t ad_son = ad_sonu<false, true>(ham, 0, son_, &iki_nokta);
        if (iki_nokta != std::string_view::npos) iki_nokta += static_cast<std::size_t>(ham.data() - s_.data());
        return yerlestir(ham.substr(0, ad_son), iki_nokta, ham.substr(ad_son), kendinden_kapali);
    }

    // Places the element whose tag name is `ham_ad` (its first ":" at `iki_nokta` of the
    // document, or npos) and whose attributes are written in `nitelik_alani`.
    EtiketHatasi yerlestir(std::string_view ham_ad, std::size_t iki_nokta, std::string_view nitelik_alani,
                           bool kendinden_kapali) {
        if (const std::string_view b = bekleyen(); !hizli_bos_mu(b, gorunumde_ ? son_ : b.data() + b.size()))
            yigin_.back().d->metin.append(b);
        bekleyeni_bosalt();

        if (!kendinden_kapali && yigin_.size() >= static_cast<std::size_t>(kAzamiDerinlik))
            return EtiketHatasi::Derin;
        const std::string_view yerel =
            iki_nokta == std::string_view::npos
                ? ham_ad
                : dilim(s_, iki_nokta + 1, static_cast<std::size_t>(ham_ad.data() + ham_ad.size() - s_.data()));
        XmlDugumu& d = cocuk_ekle(yerel);
        if (!nitelik_alani.empty()) nitelikleri_oku(nitelik_alani, d.nitelikler);
        if (!kendinden_kapali) yigin_.emplace_back(&d, ham_ad.data(), ham_ad.size());
        return EtiketHatasi::Yok;
    }

    // Attributes are read into views first, so that the element's list is allocated once at
    // its exact size. Kept out of line so that placing the many elements without attributes
    // stays short.
    [[gnu::noinline]] void nitelikleri_oku(std::string_view r,
                                           Nitelikler& hedef) {
        const std::size_t n = r.size();
        // Most elements carry one attribute written ` name="value"`: that one is copied at once.
        if (n >= 4 && ascii_bosluk(r[0]) && sinif(r[1]) == 0) {
            const std::size_t j = ad_sonu<true, false>(r, 2, son_, nullptr);
            if (j + 1 < n && r[j] == '=' && (r[j + 1] == '"' || r[j + 1] == '\'')) {
                const std::size_t bit = ozel_bul(r, j + 2, r[j + 1], '&', son_);
                if (bit + 1 == n && r[bit] == r[j + 1]) {
                    hedef.reserve(1);
                    hedef.emplace_back(std::piecewise_construct, std::forward_as_tuple(dilim(r, 1, j)),
                                       std::forward_as_tuple(dilim(r, j + 2, bit)));
                    return;
                }
            }
        }
        std::size_t i = 0;
        nitelikler_.clear();
        while (true) {
            i = bosluk_gec(r, i);
            if (i >= n) break;
            const std::size_t bas = i;
            i = ad_sonu<true, false>(r, i, son_, nullptr);
            const std::string_view ad = dilim(r, bas, i);
            i = bosluk_gec(r, i);
            if (i >= n || r[i] != '=') {
                if (!ad.empty()) nitelikler_.emplace_back(ad, std::string_view(), false);
                continue;
            }
            i = bosluk_gec(r, i + 1);
            char ayrac = '"';
            if (i < n && (r[i] == '\'' || r[i] == '"')) ayrac = r[i++];
            std::size_t bit = ozel_bul(r, i, ayrac, '&', son_);
            const bool varlikli = bit < n && r[bit] == '&';
            if (varlikli) bit = ozel_bul(r, bit, ayrac, ayrac, son_);
            const std::string_view deger = dilim(r, i, bit);
            nitelikler_.emplace_back(ad, deger, varlikli);
            i = bit < n ? bit + 1 : n;
        }
        if (nitelikler_.empty()) return;
        hedef.reserve(nitelikler_.size());
        for (const HamNitelik& h : nitelikler_) {
            if (!h.varlikli) {
                hedef.emplace_back(std::piecewise_construct, std::forward_as_tuple(h.ad),
                                   std::forward_as_tuple(h.deger));
            } else {
                auto& cift = hedef.emplace_back(std::piecewise_construct, std::forward_as_tuple(h.ad),
                                                std::forward_as_tuple());
                varliklari_coz_ekle(cift.second, h.deger);
            }
        }
    }

    std::string_view s_;
    const char* son_;
    Tamponlar& t_;
    XmlDugumu kok_;
#if !defined(__cpp_aggregate_paren_init)
    XmlDugumu gecici_;
#endif
    std::vector<Acik>& yigin_;  // open elements, the root first
    std::vector<HamNitelik>& nitelikler_;
    std::string& bekleyen_;
    std::array<std::uint16_t, 1u << kIpucuBiti>& ipucu_;
    std::string_view gorunum_;
    bool gorunumde_ = false;
};

void topla(const XmlDugumu& d, std::string_view ad, std::vector<const XmlDugumu*>& h) {
    if (d.ad == ad) h.push_back(&d);
    for (const auto& c : d.cocuklar) topla(c, ad, h);
}

// Reads an unsigned 32-bit number (a leading "+" allowed, at least one digit).
std::optional<std::uint32_t> u32_oku(std::string_view s, unsigned taban) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        unsigned r;
        if (c >= '0' && c <= '9') r = static_cast<unsigned>(c - '0');
        else if (taban == 16 && c >= 'a' && c <= 'f') r = static_cast<unsigned>(c - 'a' + 10);
        else if (taban == 16 && c >= 'A' && c <= 'F') r = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        if (r >= taban) return std::nullopt;
        v = v * taban + r;
        if (v > 0xFFFFFFFFULL) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

}  // namespace

std::optional<std::pair<char32_t, std::size_t>> varlik_coz(std::string_view m) {
    if (m.empty() || m[0] != '&') return std::nullopt;
    std::size_t i = 1;
    std::size_t noktali = std::string_view::npos;
    for (int k = 0; k < 11 && i < m.size(); ++k) {
        if (m[i] == ';') {
            noktali = i;
            break;
        }
        if (static_cast<unsigned char>(m[i]) < 0x80) ++i;
        else unicode::sonraki(m, i);
    }
    if (noktali == std::string_view::npos) return std::nullopt;
    const std::string_view ad = m.substr(1, noktali - 1);
    const std::size_t boy = noktali + 1;
    if (ad == "amp") return std::pair{U'&', boy};
    if (ad == "lt") return std::pair{U'<', boy};
    if (ad == "gt") return std::pair{U'>', boy};
    if (ad == "quot") return std::pair{U'"', boy};
    if (ad == "apos") return std::pair{U'\'', boy};
    if (!ad.starts_with('#')) return std::nullopt;
    std::optional<std::uint32_t> kod;
    if (ad.starts_with("#x") || ad.starts_with("#X")) kod = u32_oku(ad.substr(2), 16);
    else kod = u32_oku(ad.substr(1), 10);
    if (!kod || (*kod >= 0xD800 && *kod <= 0xDFFF) || *kod > 0x10FFFF) return std::nullopt;
    return std::pair{static_cast<char32_t>(*kod), boy};
}

Sonuc<XmlDugumu, std::string> ayristir(std::string_view belge) {
    std::string onarilmis;
    if (!unicode::gecerli_utf8(belge)) {
        onarilmis = unicode::gecerli_metin(belge);
        belge = onarilmis;
    }
    thread_local Tamponlar tamponlar;
    return Ayristirici(belge, tamponlar).calis();
}

const XmlDugumu* dugum_ara(const XmlDugumu& kok, std::string_view ad) {
    if (kok.ad == ad) return &kok;
    for (const auto& c : kok.cocuklar)
        if (const XmlDugumu* d = dugum_ara(c, ad)) return d;
    return nullptr;
}

std::vector<const XmlDugumu*> hepsini_topla(const XmlDugumu& kok, std::string_view ad) {
    std::vector<const XmlDugumu*> h;
    topla(kok, ad, h);
    return h;
}

const XmlDugumu* cocuk_bul(const Cocuklar& cocuklar, std::string_view ad) {
    for (const auto& c : cocuklar)
        if (c.ad == ad) return &c;
    return nullptr;
}

std::optional<std::string_view> nitelik_oku(const Nitelikler& nitelikler, std::string_view ad) {
    for (const auto& [a, d] : nitelikler)
        if (a == ad) return std::string_view(d);
    return std::nullopt;
}

std::string metin(const XmlDugumu& d) { return std::string(ic::kirp(d.metin)); }

}  // namespace tolva::belge::xml

namespace tolva::belge {

std::string xml_metni_kacisla(std::string_view metin) {
    std::string h;
    h.reserve(metin.size());
    for (char c : metin) {
        switch (c) {
            case '"': h += "&quot;"; break;
            case '&': h += "&amp;"; break;
            case '<': h += "&lt;"; break;
            case '>': h += "&gt;"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
                h.push_back(c);
        }
    }
    return h;
}

}  // namespace tolva::belge

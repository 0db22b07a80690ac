#include "tolva/belge/xml.hpp"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "utf8_ic.hpp"

namespace tolva::belge::xml {

namespace {

using ic::bosluk_mu;

// White space at byte `i`: its length in bytes, or 0 when the character is not white space.
inline bool ascii_bosluk(unsigned char b) { return b == 0x20 || (b >= 0x09 && b <= 0x0D); }

inline std::size_t bosluk_boyu(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return ascii_bosluk(b) ? 1 : 0;
    std::size_t j = i;
    return bosluk_mu(ic::coz(s, j)) ? j - i : 0;
}

inline std::size_t bosluk_gec(std::string_view s, std::size_t i) {
    while (i < s.size()) {
        const std::size_t u = bosluk_boyu(s, i);
        if (u == 0) break;
        i += u;
    }
    return i;
}

// Trimming and the blank test with an ASCII fast path; other characters go the long way.
inline std::string_view hizli_kirp(std::string_view s) {
    std::size_t bas = 0, son = s.size();
    while (bas < son && ascii_bosluk(static_cast<unsigned char>(s[bas]))) ++bas;
    while (son > bas && ascii_bosluk(static_cast<unsigned char>(s[son - 1]))) --son;
    s = s.substr(bas, son - bas);
    if (!s.empty() && (static_cast<unsigned char>(s.front()) >= 0x80 || static_cast<unsigned char>(s.back()) >= 0x80))
        return ic::kirp(s);
    return s;
}

inline bool hizli_bos_mu(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x80) return ic::hep_bosluk(s.substr(i));
        if (!ascii_bosluk(b)) return false;
    }
    return true;
}

// Position of the first `c` (or `d`) from `i`, or the end; sixteen bytes at a time where the
// processor allows it, since every byte of a document passes through here.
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

inline std::string_view yerel_ad(std::string_view ad) {
    for (std::size_t k = 0; k < ad.size(); ++k)  // names are short: no library call
        if (ad[k] == ':') return ad.substr(k + 1);
    return ad;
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
            ic::ekle(hedef, v->first);
            i += v->second;
        } else {
            hedef.push_back('&');
            ++i;
        }
    }
}

// Work buffers of one thread's parses, kept between documents so that a parse allocates
// only what the tree itself holds.
struct Tamponlar {
    std::vector<std::vector<XmlDugumu>> cocuk;  // per depth: children of the open element
    std::vector<XmlDugumu*> yigin;
    std::string bekleyen;
    Tamponlar() {
        cocuk.resize(kAzamiDerinlik + 1);
        yigin.reserve(kAzamiDerinlik + 1);
    }
    // Leaves the buffers empty; ones grown by an unusually wide document are given back.
    void temizle() {
        for (auto& c : cocuk) {
            c.clear();
            if (c.capacity() > 64) std::vector<XmlDugumu>().swap(c);
        }
        yigin.clear();
        bekleyen.clear();
        if (bekleyen.capacity() > 64 * 1024) std::string().swap(bekleyen);
    }
};

class Ayristirici {
public:
    Ayristirici(std::string_view s, Tamponlar& t) : s_(s), t_(t), yigin_(t.yigin), tampon_(t.cocuk), bekleyen_(t.bekleyen) {
        kok_.ad = "#kok";
        yigin_.push_back(&kok_);
    }
    ~Ayristirici() { t_.temizle(); }
    Ayristirici(const Ayristirici&) = delete;
    Ayristirici& operator=(const Ayristirici&) = delete;

    Sonuc<XmlDugumu, std::string> calis() {
        const std::size_t n = s_.size();
        std::size_t i = 0;
        while (i < n) {
            if (s_[i] != '<') {
                const std::size_t k = ozel_bul(s_, i, '<', '&');
                if (k == n || s_[k] == '<') {
                    metin_ekle(s_.substr(i, k - i), false);
                    i = k;
                } else {
                    const std::size_t lt = ozel_bul(s_, k, '<');
                    metin_ekle(s_.substr(i, lt - i), true);
                    i = lt;
                }
                continue;
            }
            const std::string_view kalan = s_.substr(i);
            if (kalan.starts_with("<?")) {
                const auto e = s_.find("?>", i + 2);
                if (e == std::string_view::npos) return hata(std::string("'?>' bulunamadı"));
                i = e + 2;
            } else if (kalan.starts_with("<!--")) {
                const auto e = s_.find("-->", i + 4);
                if (e == std::string_view::npos) return hata(std::string("'-->' bulunamadı"));
                i = e + 3;
            } else if (kalan.starts_with("<![CDATA[")) {
                const auto e = s_.find("]]>", i + 9);
                if (e == std::string_view::npos) return hata(std::string("']]>' bulunamadı"));
                somutlastir();
                bekleyen_.append(s_.data() + i + 9, e - (i + 9));
                i = e + 3;
            } else if (kalan.starts_with("</")) {
                const auto e = ozel_bul(s_, i + 2, '>');
                if (e == n) return hata(std::string("'>' bulunamadı"));
                const std::string_view ad = yerel_ad(hizli_kirp(s_.substr(i + 2, e - (i + 2))));
                XmlDugumu& d = *yigin_.back();
                if (d.ad != ad) return hata(fmt::format("kapanış uyuşmuyor: {} ≠ {}", d.ad, ad));
                metni_al(d.metin);
                cocuklari_al(d, tampon_[yigin_.size() - 1]);
                if (yigin_.size() == 1) return hata(std::string("kök yok"));
                yigin_.pop_back();
                i = e + 1;
            } else {
                const auto e = ozel_bul(s_, i + 1, '>');
                if (e == n) return hata(std::string("'>' bulunamadı"));
                if (auto h = etiket_ac(s_.substr(i + 1, e - (i + 1))); !h.empty()) return hata(std::move(h));
                i = e + 1;
            }
        }
        if (yigin_.size() != 1) return hata(fmt::format("kapanmamış etiket: {}", yigin_.back()->ad));
        auto& ust = tampon_[0];
        if (ust.empty()) return hata(std::string("belge boş"));
        return std::move(ust.front());
    }

private:
    static void cocuklari_al(XmlDugumu& d, std::vector<XmlDugumu>& tampon) {
        if (tampon.empty()) return;
        d.cocuklar.reserve(tampon.size());
        for (auto& c : tampon) d.cocuklar.push_back(std::move(c));
        tampon.clear();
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
            hedef.assign(gorunum_);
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

    // Opens one element from the raw content between "<" and ">"; an error text or "".
    std::string etiket_ac(std::string_view ham) {
        const bool kendinden_kapali = ham.ends_with('/');
        while (ham.ends_with('/')) ham.remove_suffix(1);
        ham = hizli_kirp(ham);
        if (ham.empty()) return "boş etiket";
        std::size_t i = 0;
        while (i < ham.size()) {
            const auto b = static_cast<unsigned char>(ham[i]);
            if (b < 0x80) {
                if (ascii_bosluk(b)) break;
                ++i;
            } else {
                if (bosluk_boyu(ham, i) != 0) break;
                i += ic::uzunluk(b);
            }
        }

        if (const std::string_view b = bekleyen(); !hizli_bos_mu(b)) yigin_.back()->metin.append(b);
        bekleyeni_bosalt();

        if (!kendinden_kapali && yigin_.size() >= static_cast<std::size_t>(kAzamiDerinlik))
            return fmt::format("XML derinliği {} sınırını aşıyor", kAzamiDerinlik);
        // An element is built in place in the child buffer of its parent's depth; the buffers
        // are reused, and a parent takes its children over once, at their exact number, when
        // it closes. The buffer of an open element's depth does not grow while it is open.
        XmlDugumu& d = tampon_[yigin_.size() - 1].emplace_back(bos_);
        d.ad.assign(yerel_ad(ham.substr(0, i)));
        nitelikleri_oku(ham.substr(i), d.nitelikler);
        if (!kendinden_kapali) yigin_.push_back(&d);
        return {};
    }

    static void nitelikleri_oku(std::string_view r, std::vector<std::pair<std::string, std::string>>& hedef) {
        const std::size_t n = r.size();
        std::size_t i = 0;
        while (true) {
            i = bosluk_gec(r, i);
            if (i >= n) break;
            const std::size_t bas = i;
            while (i < n && r[i] != '=') {
                const auto b = static_cast<unsigned char>(r[i]);
                if (b < 0x80) {
                    if (ascii_bosluk(b)) break;
                    ++i;
                } else {
                    if (bosluk_boyu(r, i) != 0) break;
                    i += ic::uzunluk(b);
                }
            }
            const std::string_view ad = r.substr(bas, i - bas);
            i = bosluk_gec(r, i);
            if (i >= n || r[i] != '=') {
                if (!ad.empty()) hedef.emplace_back(std::string(ad), std::string());
                continue;
            }
            i = bosluk_gec(r, i + 1);
            char ayrac = '"';
            if (i < n && (r[i] == '\'' || r[i] == '"')) ayrac = r[i++];
            const std::size_t bit = ozel_bul(r, i, ayrac);
            auto& [nad, deger] = hedef.emplace_back();
            nad.assign(ad);
            varliklari_coz_ekle(deger, r.substr(i, bit - i));
            i = bit < n ? bit + 1 : n;
        }
    }

    std::string_view s_;
    Tamponlar& t_;
    // Copied into new elements: cheaper than value-initialising the record, which zeroes it.
    const XmlDugumu bos_;
    XmlDugumu kok_;
    std::vector<XmlDugumu*>& yigin_;  // open elements, the root first
    std::vector<std::vector<XmlDugumu>>& tampon_;
    std::string& bekleyen_;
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
        i += ic::uzunluk(static_cast<unsigned char>(m[i]));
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
    if (ic::gecersiz_konum(belge) != std::string_view::npos) {
        onarilmis = ic::onar(belge);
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

const XmlDugumu* cocuk_bul(const std::vector<XmlDugumu>& cocuklar, std::string_view ad) {
    for (const auto& c : cocuklar)
        if (c.ad == ad) return &c;
    return nullptr;
}

std::optional<std::string_view> nitelik_oku(const std::vector<std::pair<std::string, std::string>>& nitelikler,
                                            std::string_view ad) {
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

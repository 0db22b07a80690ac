#pragma once
// The documents' own small XML reader: a whole text becomes a tree of elements in memory.
// It is neither validating nor namespace-aware: prefixes are dropped from element names,
// document type declarations are not read, and only the document element is returned.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolva/ortak/sonuc.hpp"

namespace tolva::belge::xml {

// Storage of the trees' attribute and child lists. A tree holds thousands of small lists,
// more than the allocator's own per-thread cache keeps, so freeing one tree and parsing the
// next went through the allocator's slow path for most of them. Blocks of up to 1 KiB given
// back are kept here for the next lists of the same thread, up to a bound; a list may be
// freed on any thread. Otherwise the same as std::allocator.
namespace havuz {
void* al(std::size_t bayt);
void birak(void* p, std::size_t bayt) noexcept;
}  // namespace havuz

template <class T>
struct HavuzAyirici {
    using value_type = T;
    HavuzAyirici() = default;
    template <class U>
    HavuzAyirici(const HavuzAyirici<U>&) noexcept {}
    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        return static_cast<T*>(havuz::al(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { havuz::birak(p, n * sizeof(T)); }
    friend bool operator==(const HavuzAyirici&, const HavuzAyirici&) { return true; }
};

struct XmlDugumu;
// Attributes in the order written; names as written (prefixes kept), values decoded.
using Nitelikler = std::vector<std::pair<std::string, std::string>, HavuzAyirici<std::pair<std::string, std::string>>>;
using Cocuklar = std::vector<XmlDugumu, HavuzAyirici<XmlDugumu>>;

// One element of a parsed document; owns its subtree.
struct XmlDugumu {
    std::string ad;  // local name: the tag name after its first ":"
    Nitelikler nitelikler;
    // Character data, untrimmed, entities decoded, CDATA included. Text after the last child
    // element replaces text before it, so a leaf holds its full text and a parent holds the
    // layout white space that closes it. Readers trim what they take.
    std::string metin;
    Cocuklar cocuklar;
};

// Elements that may be open at once, the synthetic root included.
inline constexpr int kAzamiDerinlik = 200;

// Parses a whole document and returns its document element, or one of these Turkish
// messages (callers wrap them in their own): "'{}' bulunamadı" (a missing terminator: "?>",
// "-->", "]]>" or ">"), "boş etiket", "XML derinliği 200 sınırını aşıyor",
// "kapanış uyuşmuyor: {} ≠ {}", "kök yok", "kapanmamış etiket: {}", "belge boş".
// Elements after the document element and text around it are dropped. Invalid UTF-8 is read
// as U+FFFD. A <!DOCTYPE> is read as an element that never closes. Never throws on input.
Sonuc<XmlDugumu, std::string> ayristir(std::string_view belge);

// First node named `ad` in pre-order, the node itself first (exact, case-sensitive).
const XmlDugumu* dugum_ara(const XmlDugumu& kok, std::string_view ad);
// Every node named `ad` in the subtree, the node itself included, in document order.
std::vector<const XmlDugumu*> hepsini_topla(const XmlDugumu& kok, std::string_view ad);
// First direct child named `ad`; does not descend.
const XmlDugumu* cocuk_bul(const Cocuklar& cocuklar, std::string_view ad);
// Value of the first attribute named exactly `ad` (a prefixed attribute needs its prefix).
// The view points into the list.
std::optional<std::string_view> nitelik_oku(const Nitelikler& nitelikler, std::string_view ad);

// The entity at the start of `metin` (which begins with "&"): the five named entities and
// decimal or hexadecimal character numbers, the name at most ten characters before ";".
// Gives the character and the byte length of the reference, or none (the "&" then stays).
std::optional<std::pair<char32_t, std::size_t>> varlik_coz(std::string_view metin);

// The trimmed text of a node (the form every reader takes it in).
std::string metin(const XmlDugumu& d);

}  // namespace tolva::belge::xml

namespace tolva::belge {

// Escapes a text for XML content and attribute values: '"' "&" "<" ">" become entities,
// control characters below U+0020 other than tab, LF and CR are dropped, the apostrophe stays.
std::string xml_metni_kacisla(std::string_view metin);

}  // namespace tolva::belge
